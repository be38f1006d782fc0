#include "app/screens/import/import_view.h"

#include "app/screens/import/card_panel.h"
#include "app/import/import_screen_services.h"
#include "app/screens/import/job_panel.h"
#include "app/screens/import/lent_view.h"
#include "app/screens/import/queue_panel.h"
#include "app/screens/import/screen_widgets.h"
#include "app/screens/import/symbol_label.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/icons.h"
#include "platform/async.h"
#include "app/screens/shell/rounded_box.h"
#include "app/screens/shell/tab_order.h"
#include "core/copy/verified_copier.h"
#include "core/ingest/destination_check.h"
#include "app/screens/shell/theme.h"

#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QSet>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace ScreenWidgets;

namespace {

constexpr int kCardMinWidth = 560;
constexpr int kProjectWidth = 300;
constexpr int kGap = 20;

int heightFor(QLayoutItem* item, int width) {
  return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

// The card panel and the project panel side by side when the width allows it, else the project panel above.
class SideOrStacked : public QLayout {
 public:
  explicit SideOrStacked(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
  ~SideOrStacked() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }

  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int i) const override { return i >= 0 && i < items_.size() ? items_[i] : nullptr; }
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override { return QSize(kCardMinWidth + kGap + kProjectWidth, heightForWidth(880)); }
  QSize minimumSize() const override { return QSize(kCardMinWidth, heightForWidth(kCardMinWidth)); }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    arrange(rect, true);
  }

  static bool sideBySide(int width) { return width >= kCardMinWidth + kGap + kProjectWidth; }

 private:
  QLayoutItem* card() const { return items_.value(0); }
  QLayoutItem* project() const {
    QLayoutItem* p = items_.value(1);
    return p && !p->isEmpty() ? p : nullptr;
  }

  // Places the panels (when asked) and gives the height they take.
  int arrange(const QRect& r, bool place) const {
    if (!card()) return 0;
    if (!project()) {
      const int h = heightFor(card(), r.width());
      if (place) card()->setGeometry(QRect(r.x(), r.y(), r.width(), h));
      return h;
    }
    if (sideBySide(r.width())) {
      const int cardWidth = r.width() - kGap - kProjectWidth;
      const int hc = heightFor(card(), cardWidth);
      const int hp = heightFor(project(), kProjectWidth);
      if (place) {
        card()->setGeometry(QRect(r.x(), r.y(), cardWidth, hc));
        project()->setGeometry(QRect(r.right() + 1 - kProjectWidth, r.y(), kProjectWidth, hp));
      }
      return std::max(hc, hp);
    }
    const int hp = heightFor(project(), kProjectWidth);
    const int hc = heightFor(card(), r.width());
    if (place) {
      project()->setGeometry(QRect(r.x(), r.y(), kProjectWidth, hp));
      card()->setGeometry(QRect(r.x(), r.y() + hp + kGap, r.width(), hc));
    }
    return hp + kGap + hc;
  }

  QList<QLayoutItem*> items_;
};

}  // namespace

// The header's disk state: a dot and a text on a capsule.
class ImportView::Capsule : public QWidget {
 public:
  explicit Capsule(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("diskState"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(8);
    dot_ = new QWidget(this);
    dot_->setFixedSize(8, 8);
    text = label(QString(), 13, QFont::DemiBold, Theme::green(), this);
    text->setObjectName(QStringLiteral("diskStateText"));
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    row->addWidget(text, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

  void set(const DiskState& state) {
    setText(text, state.text);
    ready = state.ready;
    setColour(text, ready ? Theme::green() : Theme::orange());
    update();
  }

  QLabel* text;
  bool ready = false;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(capsule, ready ? QColor(31, 45, 36) : QColor(47, 42, 25));
    p.setPen(Qt::NoPen);
    p.setBrush(ready ? Theme::greenDot() : Theme::orange());
    p.drawEllipse(QRectF(dot_->geometry()));
  }

 private:
  QWidget* dot_;
};

ImportView::ImportView(const ImportParts& parts, ImportScreenServices& services, QWidget* parent)
    : QScrollArea(parent), parts_(parts), services_(services) {
  setObjectName(QStringLiteral("importView"));
  setFocusPolicy(Qt::NoFocus);  // no Tab stop: it follows the focused control
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("importPage"));
  page->setAutoFillBackground(true);
  QPalette background = page->palette();
  background.setColor(QPalette::Window, Theme::bg());
  page->setPalette(background);
  auto* stack = new QVBoxLayout(page);
  stack->setContentsMargins(32, 28, 32, 28);
  stack->setSpacing(20);

  // Header.
  auto* header = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(4);
  titles->addWidget(label(QStringLiteral("Importer"), 24, QFont::Bold, Theme::text(), page));
  QLabel* subtitle = label(QStringLiteral("Branche une carte, choisis le projet, l'app range et sauvegarde sur deux "
                                          "disques."),
                           13, QFont::Normal, Theme::secondary(), page);
  subtitle->setWordWrap(true);  // beside the disk capsule at the window's smallest width
  titles->addWidget(subtitle);
  header->addLayout(titles, 1);
  capsule_ = new Capsule(page);
  header->addWidget(capsule_, 0, Qt::AlignBottom);
  stack->addLayout(header);

  // The shoot-return offer.
  offer_ = new RoundedBox(10, Theme::tile(), Theme::tile(), page);
  offer_->setObjectName(QStringLiteral("shootOffer"));
  auto* offerRow = new QHBoxLayout(offer_);
  offerRow->setContentsMargins(12, 12, 12, 12);
  offerRow->setSpacing(10);
  // The disk's name, however long, goes on to further lines beside the buttons rather than widen the screen.
  offerText_ = new SymbolLabel("suitcase.rolling"_sym, QString(), 13, QFont::DemiBold, Theme::text(),
                               SymbolLabel::Lines::anywhere, offer_);
  offerRow->addWidget(offerText_, 1, Qt::AlignVCenter);
  auto* later = new QPushButton(QStringLiteral("Plus tard"), offer_);
  later->setObjectName(QStringLiteral("later"));
  connect(later, &QPushButton::clicked, this, [this] { services_.dismissShootOffer(); });
  auto* bringHome = new QPushButton(QStringLiteral("Retour de tournage…"), offer_);
  bringHome->setObjectName(QStringLiteral("openShootReturn"));
  bringHome->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; "
                                          "padding: 4px 12px; font-weight: 600; }")
                               .arg(Theme::css(Theme::accent()), Theme::css(Theme::bg())));
  connect(bringHome, &QPushButton::clicked, this, [this] { services_.openShootReturn(); });
  offerRow->addWidget(later, 0, Qt::AlignVCenter);
  offerRow->addWidget(bringHome, 0, Qt::AlignVCenter);
  offer_->setToolTip(HelpTexts::shootReturn());
  aide(offer_, QStringLiteral("shootReturn"));
  stack->addWidget(offer_);

  // The card area.
  cardArea_ = new QWidget(page);
  auto* area = new SideOrStacked(cardArea_);
  cardPanel_ = new CardPanel(parts_, services_, cardArea_);
  cardPanel_->setMinimumWidth(kCardMinWidth);
  projectPanel_ = new LentView(cardArea_);
  projectPanel_->setObjectName(QStringLiteral("projectPanel"));
  area->addWidget(cardPanel_);
  area->addWidget(projectPanel_);
  stack->addWidget(cardArea_);

  queuePanel_ = new QueuePanel(parts_.imports, parts_.cards, services_, page);
  stack->addWidget(queuePanel_);

  jobs_ = new QWidget(page);
  jobs_->setObjectName(QStringLiteral("jobs"));
  jobColumn_ = new QVBoxLayout(jobs_);
  jobColumn_->setContentsMargins(0, 0, 0, 0);
  jobColumn_->setSpacing(20);
  stack->addWidget(jobs_);
  stack->addStretch(1);
  setWidget(page);

  qApp->installEventFilter(this);  // how the keyboard came to the card: by the user, or as the window opened

  // « Importer » pressed where the keyboard is: the keyboard follows the job it starts rather than fall elsewhere
  // when the button goes.
  if (auto* start = cardPanel_->findChild<QPushButton*>(QStringLiteral("importButton")))
    connect(start, &QPushButton::pressed, this, [this, start] { followNextJob_ = start->hasFocus(); });

  for (auto signal :
       {&CardsModel::twoDisksChanged, &CardsModel::chosenWorkUUIDChanged, &CardsModel::chosenBackupUUIDChanged,
        &CardsModel::selectedProjectChanged, &CardsModel::cardChanged, &CardsModel::cardsWaitingChanged})
    connect(&parts_.cards, signal, this, &ImportView::refresh);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &ImportView::refresh);
  // Another program may have filled a disk meanwhile: its room is looked at again when the disks are read again.
  connect(&parts_.disks, &DisksModel::volumesRead, this, &ImportView::refresh);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &ImportView::refresh);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &ImportView::refresh);
  connect(&parts_.imports, &ImportsModel::jobsChanged, this, &ImportView::refresh);
  connect(&services_, &ImportScreenServices::changed, this, &ImportView::refresh);
  refreshNow();
}

ImportView::DiskState ImportView::diskState(bool work, bool backup, bool twoDisks,
                                            const QList<DestinationProblem>& problems, const QStringList& warnings) {
  if (!work) return {false, QStringLiteral("Aucun disque de travail branché")};
  if (twoDisks && !backup) return {false, QStringLiteral("Aucun disque de Sauvegarde branché")};
  if (!problems.isEmpty()) {
    const DestinationProblem& p = problems.first();
    switch (p.kind) {
      case DestinationProblem::Kind::notEnoughSpace:
        return {false, QStringLiteral("Pas assez de place sur ") + p.volume};
      case DestinationProblem::Kind::notWritable: return {false, QStringLiteral("Impossible d'écrire sur ") + p.volume};
      case DestinationProblem::Kind::inICloud: return {false, QStringLiteral("Dossier synchronisé : choisis un SSD")};
      case DestinationProblem::Kind::missing: return {false, QStringLiteral("Dossier des projets introuvable")};
    }
  }
  if (!twoDisks) return {true, QStringLiteral("Une seule copie (Travail)")};
  if (!warnings.isEmpty()) {
    // The warning's first clause, as short as the capsule wants it.
    QString first = warnings.first().section(QStringLiteral(" : "), 0, 0).trimmed();
    if (first.endsWith(QLatin1Char('.'))) first.chop(1);
    return {false, first};
  }
  return {true, QStringLiteral("Double sauvegarde prête")};
}

void ImportView::refresh() {
  if (refreshAsked_) return;
  refreshAsked_ = true;
  Async::post(this, [this] {
    refreshAsked_ = false;
    refreshNow();
  });
}

void ImportView::refreshNow() {
  // The disks as the shown card's import would find them: the card panel lists the same problems as blockers.
  QList<DestinationProblem> problems;
  if (parts_.cards.card()) {
    if (const std::optional<IngestPlan> plan = services_.plan(*parts_.cards.card()))
      problems = services_.diskProblems(*plan);
  } else if (const std::optional<Destinations> destinations = parts_.disks.importDestinations()) {
    // No card to measure against: a disk with no room left, or that cannot be written, is no ready disk either.
    if (idleLook_ && idleLook_->destinations == destinations->list()) problems = idleLook_->problems;
    lookAtDisks(destinations->list());
  }
  capsule_->set(diskState(parts_.disks.work().has_value(), parts_.disks.backup().has_value(), parts_.cards.twoDisks(),
                          problems, services_.warnings()));

  const std::optional<VolumeIdentity> offer = services_.shootOffer();
  setShown(offer_, offer && !services_.shootReturnOpen());
  if (offer) offerText_->setText(offer->name + QStringLiteral(" contient des projets P- : ramène-les à la maison ?"));

  projectPanel_->update(parts_.cards.card().has_value(), QString(), services_.views.projectPanel);
  if (QWidget* panel = projectPanel_->view()) panel->setFixedWidth(kProjectWidth);
  cardArea_->layout()->invalidate();

  syncJobs();
  syncSheet();
}

void ImportView::lookAtDisks(const QList<Destination>& destinations) {
  // One look at a time; one asked for meanwhile follows it.
  if (lookingAtDisks_) {
    lookAgain_ = true;
    return;
  }
  lookingAtDisks_ = true;
  // A file is made on each disk when the disks changed and every few minutes, and at each look while one refuses,
  // so that it is said until the disk takes files again.
  const bool refused = idleLook_ && std::any_of(idleLook_->problems.cbegin(), idleLook_->problems.cend(),
                                                [](const DestinationProblem& p) {
                                                  return p.kind == DestinationProblem::Kind::notWritable;
                                                });
  const bool tryFiles = refused || !idleLook_ || idleLook_->destinations != destinations || !fileTried_.isValid() ||
                        fileTried_.hasExpired(fileTryIntervalMs);
  if (tryFiles) fileTried_.restart();
  Async::run(
      this,
      [destinations, tryFiles] {
        IdleLook look{destinations, {}};
        // Room for the smallest file, beside what the copies running now will still write there.
        for (const Destination& d : destinations)
          if (auto problem = DestinationCheck::check(d, 1, VerifiedCopier::promisedOn(d.volumeUUID), tryFiles))
            look.problems.append(*problem);
        return look;
      },
      [this](IdleLook look) {
        lookingAtDisks_ = false;
        const bool changed =
            !idleLook_ || idleLook_->destinations != look.destinations || idleLook_->problems != look.problems;
        idleLook_ = std::move(look);
        if (changed || std::exchange(lookAgain_, false)) refresh();
      });
}

QList<JobPanel*> ImportView::jobPanels() const {
  QList<JobPanel*> panels;
  for (int i = 0; i < jobColumn_->count(); ++i)
    if (auto* panel = qobject_cast<JobPanel*>(jobColumn_->itemAt(i)->widget())) panels << panel;
  return panels;
}

void ImportView::syncJobs() {
  // The queue panel lists every card waiting for its turn; beyond the first few, a waiting job gets no panel of its
  // own, so that a queue of thousands of cards does not make thousands of panels.
  QList<QUuid> order;
  QSet<QUuid> seen;
  int waiting = 0;
  for (const ImportJob& job : parts_.imports.jobs()) {
    if (seen.contains(job.id)) continue;
    seen.insert(job.id);
    if (job.step == ImportJob::Step::waiting && ++waiting > waitingPanels) continue;
    order << job.id;
  }
  const QSet<QUuid> shown(order.cbegin(), order.cend());
  // Panels of jobs gone from the list leave once the current event is over (one of their buttons may have led here).
  for (auto it = jobPanels_.begin(); it != jobPanels_.end();) {
    if (shown.contains(it.key())) {
      ++it;
      continue;
    }
    jobColumn_->removeWidget(*it);
    (*it)->hide();
    (*it)->deleteLater();
    it = jobPanels_.erase(it);
  }
  for (int i = 0; i < order.size(); ++i) {
    JobPanel* panel = jobPanels_.value(order[i]);
    if (!panel) {
      panel = new JobPanel(parts_, services_, order[i], jobs_);
      jobPanels_.insert(order[i], panel);
    }
    if (jobColumn_->indexOf(panel) != i) {
      jobColumn_->removeWidget(panel);
      jobColumn_->insertWidget(i, panel);
    }
  }
  setShown(jobs_, !order.isEmpty());

  // A verdict reached since the last redraw, the newest first; jobs already finished when first seen are not news.
  std::optional<QUuid> verdict;
  std::optional<QUuid> started;
  QHash<QUuid, bool> finished;
  for (const ImportJob& job : parts_.imports.jobs()) {
    const bool over = job.step == ImportJob::Step::done || job.step == ImportJob::Step::failed;
    if (over && finished_.contains(job.id) && !finished_.value(job.id) && !verdict) verdict = job.id;
    if (!over && !finished_.contains(job.id) && !started) started = job.id;
    finished.insert(job.id, over);
  }
  finished_ = finished;
  if (started && std::exchange(followNextJob_, false) && isVisible()) {
    // Until the next card is drawn the started job holds the keyboard: falling from the vanished « Importer » it
    // would land on an earlier card's job, whose full bar a screen reader would read as this card's.
    if (JobPanel* panel = jobPanels_.value(*started)) {
      panel->show();
      panel->setFocus(Qt::OtherFocusReason);
    }
    // After the card panel's redraw of the card shown next, posted with the same change.
    Async::post(this, [this] { keyboardToNextCard(); });
  }
  if (verdict) followVerdict(*verdict);
}

void ImportView::keyboardToNextCard() {
  // The started job offers nothing to press until its verdict: the keyboard goes to the next card, or to the
  // invitation to bring one, rather than fall from the vanished « Importer » onto a progress bar.
  if (!isVisible()) return;
  QWidget* target = nullptr;
  if (parts_.cards.card()) {
    auto* start = cardPanel_->findChild<QPushButton*>(QStringLiteral("importButton"));
    if (start && start->isVisibleTo(window()) && start->isEnabled()) {
      start->setFocus(Qt::OtherFocusReason);
      target = start;
    } else if (TabOrder::focusFirst(cardPanel_)) {
      target = QApplication::focusWidget();
    }
    // The user is on the next card now: the first card's verdict does not take the keyboard from it.
    userInCard_ = target != nullptr;
  } else if (auto* choose = cardPanel_->findChild<QPushButton*>(QStringLiteral("chooseFolder"));
             choose && choose->isVisibleTo(window())) {
    choose->setFocus(Qt::OtherFocusReason);
    target = choose;
  }
  if (target) ensureWidgetVisible(target, 20, 20);
}

void ImportView::followVerdict(const QUuid& job) {
  JobPanel* panel = jobPanels_.value(job);
  if (!panel || !isVisible()) return;
  QWidget* focus = QApplication::focusWidget();
  if (focus && focus->window() != window()) return;
  // Elsewhere in the window (the sidebar), or on the card being prepared: the user's place stays.
  if (focus && focus != this && !isAncestorOf(focus)) return;
  if (focus && parts_.cards.card() && cardArea_->isAncestorOf(focus) && userInCard_) return;
  QWidget* focused = panel->focusVerdict();
  if (!focused) return;
  // Scrolled to once the panel's new lines are placed.
  QPointer<QWidget> target(focused);
  Async::post(this, [this, target] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (target && target->hasFocus()) ensureWidgetVisible(target, 20, 20);
  });
}

bool ImportView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn && watched->isWidgetType() &&
      cardArea_->isAncestorOf(static_cast<QWidget*>(watched))) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    userInCard_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason ||
                  reason == Qt::ShortcutFocusReason;
  }
  return QScrollArea::eventFilter(watched, event);
}

void ImportView::syncSheet() {
  const bool open = services_.shootReturnOpen();
  if (!open) {
    if (sheet_) {
      sheet_->hide();
      sheet_->deleteLater();
    }
    return;
  }
  if (sheet_ || !services_.views.shootReturnSheet) return;
  sheet_ = services_.views.shootReturnSheet(this);
  if (!sheet_) return;
  sheet_->setWindowModality(Qt::WindowModal);
  // Closing asks the model; while a shoot return runs it refuses and the sheet comes back.
  connect(sheet_, &QDialog::finished, this, [this] {
    services_.closeShootReturn();
    if (services_.shootReturnOpen() && sheet_) sheet_->open();
  });
  sheet_->open();
}
