/*
 * Shows the running event's state as two warning banners and a light that says whether a card may
 * be formatted, and assembles the panel that chooses where the next cards go. The banners and the
 * light build their fixed labels once, connect the models' signals to their redraw and then call
 * it themselves, since a signal only comes with the next change. Each redraw reads the controller
 * and the models afresh, decides whether the widget is visible, then sets its texts and colours.
 * EventParts is copied but refers to shared models, which must outlive these widgets.
 */
#include "app/screens/event/event_dashboard.h"

#include "app/event/event_controller.h"
#include "app/event/event_follow_up.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/screens/import/folder_browser.h"
#include "app/screens/import/import_parts.h"
#include "app/screens/projects/sub_project_picker.h"
#include "app/screens/shell/breaking_label.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"
#include "common/shown_name.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The round light with its symbol, drawn in the background colour.
class Light : public QWidget {
 public:
  // The widget owns the effect once it is set; the pointer is kept only so that set() can recolour
  // it.
  explicit Light(QWidget* parent) : QWidget(parent) {
    setFixedSize(84, 84);
    shadow_ = new QGraphicsDropShadowEffect(this);
    // With no offset the shadow spreads evenly on all sides and reads as a glow around the disc.
    shadow_->setOffset(0, 0);
    shadow_->setBlurRadius(14);
    setGraphicsEffect(shadow_);
  }
  void set(const QColor& colour, bool check) {
    colour_ = colour;
    check_ = check;
    // The glow takes the light's own colour at 70 % opacity, so both change together.
    QColor glow = colour;
    glow.setAlphaF(0.7);
    shadow_->setColor(glow);
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour_);
    p.drawEllipse(rect());
    // The disc is filled without a pen; the symbol then needs one, because drawText draws in the
    // pen's colour.
    p.setPen(Theme::bg());
    p.setFont(Theme::font(38, QFont::Black));
    p.drawText(rect(), Qt::AlignCenter, check_ ? QStringLiteral("✓") : QStringLiteral("✕"));
  }

 private:
  QGraphicsDropShadowEffect* shadow_;
  QColor colour_;
  bool check_ = false;
};

}  // namespace

namespace EventDashboard {

// Without a finishAt the text stops after the two sizes, with no estimate and no separator.
QString progressText(const std::optional<CopyProgress>& progress) {
  if (!progress) return QStringLiteral("Comparaison en cours…");
  QString s =
      FrenchCounts::bytes(progress->bytesDone) + QStringLiteral(" / ") + FrenchCounts::bytes(progress->bytesTotal);
  if (progress->finishAt) s += QStringLiteral(" · fini vers ") + EventFollowUp::hourText(*progress->finishAt);
  return s;
}

}  // namespace EventDashboard

TintedBox::TintedBox(qreal radius, QWidget* parent) : QWidget(parent), radius_(radius) {
  // The style draws no background of its own here: paintEvent's rounded fill is the only one, and
  // the corners outside it stay clear.
  setAttribute(Qt::WA_StyledBackground, false);
}

void TintedBox::setFill(const QColor& fill) {
  // The banners set their fill on each redraw, so an unchanged colour ends here and costs no
  // repaint.
  if (fill == fill_) return;
  fill_ = fill;
  // The property exposes the fill as #RRGGBB text; name() leaves out any alpha.
  setProperty("colour", fill.name());
  update();
}

void TintedBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_);
  p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

// --- Space banner

SpaceBanner::SpaceBanner(EventParts parts, QWidget* parent) : TintedBox(10, parent), parts_(parts) {
  setObjectName(QStringLiteral("spaceBanner"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 12, 12, 12);
  outer->setSpacing(2);
  // The disk lines have a layout of their own, so a redraw can empty it while the advice below
  // stays in place.
  column_ = new QVBoxLayout;
  column_->setSpacing(2);
  outer->addLayout(column_);
  advice_ = Theme::label(QString(), {.size = 13, .colour = Theme::bg(), .wrap = true, .plain = true}, this);
  advice_->setObjectName(QStringLiteral("spaceAdvice"));
  outer->addWidget(advice_);
  connect(&parts_.events, &EventController::spacesChanged, this, &SpaceBanner::redraw);
  connect(&parts_.events, &EventController::changed, this, &SpaceBanner::redraw);
  // A disk of the same name plugged in or out changes how the disk short of room is named.
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &SpaceBanner::redraw);
  redraw();
}

void SpaceBanner::redraw() {
  // A level of 0 leaves the disk out, 1 words it as nearly full, 2 or more as full.
  QList<EventController::DiskSpace> short_;
  for (const EventController::DiskSpace& s : parts_.events.spaces())
    if (s.level > 0) short_ << s;
  setVisible(!short_.isEmpty());
  // A single full disk turns the whole banner red with white text and the stronger advice, even if
  // the other lines only say nearly full.
  full_ = std::any_of(short_.cbegin(), short_.cend(), [](const auto& s) { return s.level >= 2; });
  const QColor ink = full_ ? QColor(Qt::white) : Theme::bg();
  setFill(full_ ? Theme::red() : Theme::orange());
  // The line labels are made anew at each redraw. lines_ holds bare pointers to them, so it must
  // be emptied together with the layout; a caller of lines() should not keep the result across a
  // redraw.
  clearLayout(column_);
  lines_.clear();
  for (const EventController::DiskSpace& s : short_) {
    // The bracket opened here is closed by either branch below. A role "Travail" with the shown
    // name "Rush", 40 Go free and no cardsLeft gives "Travail (Rush) presque plein : 40 Go
    // libres."
    QString text = s.role + QStringLiteral(" (") + parts_.events.shownName(s.name, s.uuid);
    if (s.level >= 2) {
      text += QStringLiteral(") plein : les cartes en cours ne tiendront pas.");
    } else {
      text += QStringLiteral(") presque plein : ") + FrenchCounts::bytes(s.free) + QStringLiteral(" libres");
      if (s.cardsLeft) text += QStringLiteral(", environ ") + FrenchCounts::of(*s.cardsLeft, QStringLiteral("carte"));
      text += QLatin1Char('.');
    }
    // Laid out so that a disk's name keeps the mark that tells it from a disk of the same name on its line.
    auto* l = new BreakingLabel(ShownName::inText(text), this);
    l->setFont(Theme::font(13, QFont::Bold));
    Theme::setColour(l, ink);
    l->setObjectName(QStringLiteral("spaceLine"));
    // Disks may share a name, so the uuid is what ties a line to its disk.
    l->setProperty("uuid", s.uuid);
    column_->addWidget(l);
    lines_ << l;
  }
  advice_->setText(full_ ? QStringLiteral("Branche un autre disque avant d'importer d'autres cartes.")
                         : QStringLiteral("Prévois un autre disque bientôt."));
  Theme::setColour(advice_, ink);
}

// --- Backup-lag banner

LagBanner::LagBanner(EventParts parts, QWidget* parent) : TintedBox(10, parent), parts_(parts) {
  setObjectName(QStringLiteral("lagBanner"));
  setFill(Theme::orange());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 12, 12, 12);
  column->setSpacing(2);
  headline_ =
      Theme::label(QString(), {.size = 13, .weight = QFont::Bold, .colour = Theme::bg(), .wrap = true, .plain = true},
                   this);
  headline_->setObjectName(QStringLiteral("lagHeadline"));
  advice_ = Theme::label(QString(), {.size = 13, .colour = Theme::bg(), .wrap = true, .plain = true}, this);
  advice_->setObjectName(QStringLiteral("lagAdvice"));
  column->addWidget(headline_);
  column->addWidget(advice_);
  connect(&parts_.events, &EventController::changed, this, &LagBanner::redraw);
  // Whether Sauvegarde is plugged in is read from the mounted disks.
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &LagBanner::redraw);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &LagBanner::redraw);
  redraw();
}

void LagBanner::redraw() {
  const EventController& ev = parts_.events;
  const std::optional<EventController::Lag>& lag = ev.mirrorLag();
  // Counts the cards whose state is workOnly, that is, those the unplugged headline describes as
  // being on a single copy.
  const auto single = std::count_if(ev.cards().cbegin(), ev.cards().cend(),
                                    [](const EventCard& c) { return c.state == EventCard::State::workOnly; });
  const bool mounted = ev.mirrorMounted();
  // No lag known and a lag of zero files are treated alike: not behind.
  const bool behind = lag && lag->files >= 1;
  // Without an event the banner stays hidden. With one, any of three reasons shows it: Sauvegarde
  // unplugged, files behind, or cards on one copy, even when no lag is reported.
  const bool shown = parts_.library.event().has_value() && (!mounted || behind || single > 0);
  setVisible(shown);
  if (!shown) return;
  // The headline names one reason, in this order: unplugged, then cards on one copy if no file is
  // behind, then the file lag. Mounted with 2 single cards and no lag, it speaks of the 2 cards;
  // mounted with 2 single cards and 5 files behind, it speaks of the 5 files.
  if (!mounted)
    headline_->setText(QStringLiteral("Sauvegarde débranchée : ") + FrenchCounts::of(single, QStringLiteral("carte")) +
                       QStringLiteral(" sur une seule copie."));
  else if (!behind)
    headline_->setText(FrenchCounts::of(single, QStringLiteral("carte")) +
                       QStringLiteral(" pas encore sur Sauvegarde."));
  else
    headline_->setText(QStringLiteral("Sauvegarde en retard de ") + QString::number(lag->files) +
                       QStringLiteral(" fichier") + (lag->files == 1 ? QString() : QStringLiteral("s")) +
                       QStringLiteral(" (") + FrenchCounts::bytes(lag->bytes) + QStringLiteral(")."));
  // The advice depends only on the disk being mounted, as catching up needs it plugged in. Both
  // wordings warn against formatting orange cards.
  advice_->setText(mounted ? QStringLiteral("Rattrapage en cours. Ne formate pas les cartes orange : attends le vert "
                                            "(vérifiée sur les 2 disques).")
                           : QStringLiteral("Branche la Sauvegarde : le retard sera rattrapé tout seul. Ne formate "
                                            "pas les cartes orange avant le vert."));
}

// --- Green light

GreenLight::GreenLight(EventParts parts, QWidget* parent) : Panel(parent), parts_(parts) {
  setObjectName(QStringLiteral("greenLight"));
  auto* row = new QHBoxLayout;
  row->setSpacing(20);
  auto* light = new Light(this);
  light_ = light;
  light_->setObjectName(QStringLiteral("light"));
  row->addWidget(light_, 0, Qt::AlignVCenter);
  auto* column = new QVBoxLayout;
  column->setSpacing(4);
  title_ = new SectionLabel(QString(), this);
  title_->setObjectName(QStringLiteral("lightTitle"));
  cardLine_ = Theme::label(QString(), {.size = 18, .weight = QFont::DemiBold, .plain = true}, this);
  cardLine_->setObjectName(QStringLiteral("lightCard"));
  verdict_ =
      Theme::label(QString(), {.size = 30, .weight = QFont::Black, .colour = Theme::orange(), .plain = true}, this);
  verdict_->setObjectName(QStringLiteral("lightVerdict"));
  waitLine_ =
      Theme::label(QString(),
                   {.size = 14, .weight = QFont::DemiBold, .colour = Theme::orange(), .wrap = true, .plain = true},
                   this);
  waitLine_->setObjectName(QStringLiteral("lightWait"));
  detail_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true, .plain = true}, this);
  detail_->setObjectName(QStringLiteral("lightDetail"));
  for (QWidget* w : {static_cast<QWidget*>(title_), static_cast<QWidget*>(cardLine_), static_cast<QWidget*>(verdict_),
                     static_cast<QWidget*>(waitLine_), static_cast<QWidget*>(detail_)})
    column->addWidget(w);
  // The text column takes no share of the spare width; the stretch after it takes all of it and
  // keeps the light and its text together on the left.
  row->addLayout(column, 0);
  row->addStretch(1);
  content()->addLayout(row);
  connect(&parts_.events, &EventController::changed, this, &GreenLight::redraw);
  // The jobs matter for the detail line, which counts the other cards being copied; the event
  // decides which jobs belong in that count.
  connect(&parts_.imports, &ImportsModel::jobsChanged, this, &GreenLight::redraw);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &GreenLight::redraw);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &GreenLight::redraw);
  redraw();
}

void GreenLight::redraw() {
  const EventController& ev = parts_.events;
  const QList<EventCard>& cards = ev.cards();
  setVisible(!cards.isEmpty());
  // The code below takes the first card, so an empty list must stop here.
  if (cards.isEmpty()) return;
  // The first card is the one judged, and titled as the last imported, unless lastGreen gives the
  // id of a card in the list. An id that matches no card leaves the first one in place.
  const EventCard* judged = &cards.first();
  bool lastGreen = false;
  if (const std::optional<qint64>& id = ev.lastGreen())
    for (const EventCard& c : cards)
      if (c.id == *id) {
        judged = &c;
        lastGreen = true;
        break;
      }
  const EventCard& c = *judged;
  // The verdict comes from the card's present state, not from how the card was picked: one found
  // through lastGreen is judged again at each redraw.
  const bool green = EventCard::canFormat(c.state);
  // Red is kept for the error state; any other state that does not allow formatting is orange.
  // Both show the cross.
  colour_ = green ? Theme::greenDot() : c.state == EventCard::State::error ? Theme::red() : Theme::orange();
  symbol_ = green ? QStringLiteral("checkmark") : QStringLiteral("xmark");
  // light_ is declared as a plain QWidget because Light is local to this file. The cast holds as
  // long as the constructor puts a Light there.
  static_cast<Light*>(light_)->set(colour_, green);
  // The section title is drawn in capitals, as every section title.
  title_->setText(
      (lastGreen ? QStringLiteral("Dernière carte passée au vert") : QStringLiteral("Dernière carte importée"))
          .toUpper());
  QString who = c.label + QStringLiteral(" · ") + c.camera;
  // A card without an operator shows its label and camera only.
  if (c.cardOperator) who += QStringLiteral(" · ") + *c.cardOperator;
  cardLine_->setText(who);
  verdict_->setText(green ? QStringLiteral("CARTE FORMATABLE") : QStringLiteral("NE PAS FORMATER"));
  Theme::setColour(verdict_, colour_);
  // Only a card in the workOnly state gets the waiting line, which names the second copy still to
  // be verified. It takes the verdict's colour.
  const bool single = c.state == EventCard::State::workOnly;
  waitLine_->setVisible(single);
  if (single) {
    waitLine_->setText(QStringLiteral("(") + ev.secondCopy() +
                       QStringLiteral(" pas encore vérifiée : attends le vert)"));
    Theme::setColour(waitLine_, colour_);
  }
  // Two green wordings exist because the second copy can be elsewhere: the backup state means the
  // central computer's backup, any other green state means Sauvegarde.
  if (green) {
    detail_->setText(c.state == EventCard::State::backup
                         ? QStringLiteral("Copiée et vérifiée sur ce disque et sur la sauvegarde de l'ordinateur "
                                          "central.")
                         : QStringLiteral("Copiée et vérifiée sur Travail et Sauvegarde."));
  } else {
    // Only running jobs of this event's project count; with no event the count stays 0. Two
    // running jobs add " · 2 autres cartes en cours" to the state text, none adds nothing.
    int running = 0;
    if (const std::optional<EventRecord>& event = parts_.library.event())
      for (const ImportJob& j : parts_.imports.jobs())
        if (j.project == event->project && j.running()) ++running;
    QString text = ev.stateText(c);
    if (running > 0)
      text += QStringLiteral(" · ") +
              FrenchCounts::of(running, QStringLiteral("autre carte"), QStringLiteral("autres cartes")) +
              QStringLiteral(" en cours");
    detail_->setText(text);
  }
}

// --- Current folder

CurrentFolderPanel::CurrentFolderPanel(EventParts parts, CardIntakeController* intake, QWidget* parent)
    : Panel(parent) {
  setObjectName(QStringLiteral("currentFolder"));
  addWidget(new SubProjectPicker(parts.projects, parts.cards, parts.library, this));
  // The rush folder picker needs a card intake by reference, so a panel built with the default
  // null intake goes without it.
  if (intake) {
    const ImportParts importParts{parts.settings, parts.cards,   parts.projects, parts.library,
                                  parts.disks,    parts.imports, *intake};
    addWidget(new RushFolderPicker(importParts, false, QString(), false, false, this));
  }
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  Theme::setColour(divider, Theme::border());
  addWidget(divider);
  addWidget(new SubProjectChecklist(parts.projects, parts.settings, parts.library, this));
}
