/*
 * Draws how far one workstation has got in receiving its files, from a PosteState passed whole to
 * set(). The constructor builds the fixed frame of headline, sections and disk, then calls set()
 * with an empty state so that the frame is never left undrawn. set() redraws the parts one after
 * the other from that same state, and the sections for arrivals, folders and changed files are
 * hidden when they have nothing to list. Arrival and changed lines are rebuilt each time, while
 * folder rows are matched by folder id and reused, because they remember whether they are
 * unfolded.
 */
#include "app/screens/monitoring/poste_board.h"

#include "app/screens/monitoring/suivi_views.h"
#include "app/screens/shell/clear_layout.h"
#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"
#include "common/platform_words.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// In decimal bytes, 200 GB. The test is strict: exactly this much free is still fine, one byte
// less turns the disk's level to warning.
constexpr qint64 lowFreeBytes = 200'000'000'000;
// With 34 files missing, an unfolded row lists 30 and ends with "… et 4 autre(s)".
constexpr int shownMissing = 30;
// Changed files past this count are not listed, and no line tells how many are left out.
constexpr int shownChanged = 8;

QLabel* heading(const QString& text, QWidget* parent) {
  return Theme::label(text, {13, QFont::Bold, Theme::secondary()}, parent);
}

QLabel* symbol(const QString& name, int size, const QColor& colour, QWidget* parent) {
  auto* icon = new QLabel(parent);
  // Rendered at the parent's pixel ratio to stay sharp on dense screens, so the parent is
  // required. The name is kept as a property because the pixmap cannot tell which symbol it holds.
  icon->setPixmap(Icons::pixmap(name, size, colour, parent->devicePixelRatioF()));
  icon->setProperty("symbol", name);
  return icon;
}

// "a/b/c.mov" gives "c.mov"; a path without a slash comes back whole.
QString lastComponent(const QString& path) { return path.section(QLatin1Char('/'), -1); }

// The headline block's rounded box: the tone at 8 % behind, at 35 % around.
class HeroBox : public QWidget {
 public:
  explicit HeroBox(QWidget* parent) : QWidget(parent) {}
  void setTone(const QColor& tone) {
    tone_ = tone;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Two copies, so that tone_ keeps its own alpha for the next painting.
    QColor fill = tone_, edge = tone_;
    fill.setAlphaF(0.08);
    edge.setAlphaF(0.35);
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // A 1 px pen is centred on its path: half a pixel inwards, the whole stroke falls inside the
    // widget instead of being cut at its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }

 private:
  QColor tone_ = Theme::secondary();
};

// A button without chrome over a whole row: the row's own widgets draw it.
class PlainRowButton : public QAbstractButton {
 public:
  explicit PlainRowButton(QWidget* parent) : QAbstractButton(parent) {
    // Focus comes from the Tab key and not from a click, so the ring drawn below appears to
    // keyboard users alone.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
  }
  // The size is that of the row laid out inside the button. Without a layout the size is invalid,
  // which Qt reads as no hint.
  QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
  QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Without focus nothing is painted, and the row's labels are all that is seen.
    if (!hasFocus()) return;
    QPainter p(this);
    p.setPen(QPen(Theme::accent(), 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  }
};

}  // namespace

// ---- PosteFolderRow ----

QString PosteFolderRow::displayName(const QString& folderId) {
  // "2-RUSHS/CAM-A" becomes "CAM-A" and "7-PHOTOS/BRUTES/J1" becomes "Photos · J1"; other ids are
  // shown as they are. This is for display: matching files to folders uses the raw id.
  QString name = folderId;
  name.remove(QStringLiteral("2-RUSHS/"));
  name.replace(QStringLiteral("7-PHOTOS/BRUTES/"), QStringLiteral("Photos · "));
  return name;
}

PosteFolderRow::PosteFolderRow(PosteState::FolderCount folder, QStringList missing, QWidget* parent)
    : QWidget(parent), folder_(std::move(folder)), missing_(std::move(missing)) {
  setObjectName(QStringLiteral("folderRow"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 3, 0, 3);
  column->setSpacing(4);
  button_ = new PlainRowButton(this);
  button_->setObjectName(QStringLiteral("folderButton"));
  auto* row = new QHBoxLayout(button_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  column->addWidget(button_);
  list_ = new QWidget(this);
  list_->setObjectName(QStringLiteral("missingList"));
  auto* names = new QVBoxLayout(list_);
  // The 9 px dot plus the 10 px spacing of the row above: the file names line up under the
  // folder's name.
  names->setContentsMargins(19, 0, 0, 0);
  names->setSpacing(2);
  column->addWidget(list_);
  connect(button_, &QAbstractButton::clicked, this, [this] {
    // With nothing missing there is nothing to unfold, and redraw() shows no chevron either.
    // redraw() replaces what the button contains but keeps the button, which is needed as it runs
    // inside the button's own click.
    if (missing_.isEmpty()) return;
    open_ = !open_;
    redraw();
  });
  redraw();
}

void PosteFolderRow::set(const PosteState::FolderCount& folder, const QStringList& missing) {
  // An unchanged state leaves the widgets alone, sparing a rebuild on each status. When something
  // did change, open_ is kept as long as files are missing.
  if (folder == folder_ && missing == missing_) return;
  folder_ = folder;
  missing_ = missing;
  // A row whose files all arrived has nothing left to unfold.
  if (missing_.isEmpty()) open_ = false;
  redraw();
}

void PosteFolderRow::redraw() {
  // With 10 files on the central, 10 or more here give a green dot and "tout est là", 4 give an
  // orange dot and "6 à venir", 0 give a red dot and "pas encore arrivé". A folder empty on the
  // central counts as complete, which is why this test comes before the one on zero.
  const bool complete = folder_.mine >= folder_.central;
  QLayout* row = button_->layout();
  clearLayout(row);
  const QColor dotColour = complete ? Theme::greenDot() : folder_.mine > 0 ? Theme::orange() : Theme::red();
  auto* dot = new ColourDot(dotColour, 9, QSize(9, 9), button_);
  dot->setObjectName(QStringLiteral("dot"));
  dot->setProperty("colour", dotColour);
  row->addWidget(dot);
  auto* name = new ElidedLabel(displayName(folder_.id), Qt::ElideMiddle, button_);
  name->setObjectName(QStringLiteral("name"));
  name->setFont(Theme::font(13, QFont::DemiBold));
  // The name takes the free width, so the count stays at the right edge.
  static_cast<QHBoxLayout*>(row)->addWidget(name, 1);
  QString count;
  QColor countColour = Theme::orange();
  if (complete) {
    count = QStringLiteral("tout est là");
    countColour = Theme::green();
  } else if (folder_.mine > 0) {
    count = QString::number(folder_.central - folder_.mine) + QStringLiteral(" à venir");
  } else {
    count = QStringLiteral("pas encore arrivé");
  }
  auto* countLabel = Theme::label(count, {12, QFont::Normal, countColour}, button_);
  countLabel->setObjectName(QStringLiteral("count"));
  row->addWidget(countLabel);
  // The chevron depends on the list of missing files and not on the counts. The two can disagree
  // for a while, so a row may say "tout est là" and still unfold.
  if (!missing_.isEmpty()) {
    QLabel* chevron = symbol(open_ ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 10,
                             Theme::secondary(), button_);
    chevron->setObjectName(QStringLiteral("chevron"));
    row->addWidget(chevron);
  }
  // Measured once the new labels are in the row, so that the button is never lower than its
  // contents.
  button_->setMinimumHeight(row->sizeHint().height());
  // The button has no text of its own; a screen reader gets the name and the count, as in "CAM-A ·
  // 6 à venir".
  button_->setAccessibleName(displayName(folder_.id) + QStringLiteral(" · ") + count);

  // Emptied before the test on open_, so a folded row keeps no file labels and an unfolded one
  // does not pile up old ones.
  clearLayout(list_->layout());
  list_->setVisible(open_);
  if (!open_) return;
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(11);
  mono.setWeight(QFont::Normal);
  // std::min needs both sides of one type; the explicit qsizetype joins the list's size and the
  // int constant.
  for (qsizetype i = 0; i < std::min<qsizetype>(missing_.size(), shownMissing); ++i) {
    auto* file = Theme::label(lastComponent(missing_[i]), {11, QFont::Normal, Theme::secondary(), false, true}, list_);
    file->setFont(mono);
    file->setObjectName(QStringLiteral("missingFile"));
    list_->layout()->addWidget(file);
  }
  if (missing_.size() > shownMissing) {
    auto* more = Theme::label(QStringLiteral("… et ") + QString::number(missing_.size() - shownMissing) +
                                  QStringLiteral(" autre(s)"),
                              {11, QFont::Normal, Theme::secondary()}, list_);
    more->setObjectName(QStringLiteral("moreMissing"));
    list_->layout()->addWidget(more);
  }
}

// ---- PosteBoard ----

PosteBoard::PosteBoard(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("posteBoard"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(22);

  auto* hero = new HeroBox(this);
  // Kept as a plain widget because HeroBox is local to this source file. drawHero() casts it back
  // without a check, so nothing but a HeroBox may be stored here.
  hero_ = hero;
  hero_->setObjectName(QStringLiteral("hero"));
  auto* heroRow = new QHBoxLayout(hero_);
  heroRow->setContentsMargins(18, 18, 18, 18);
  heroRow->setSpacing(14);
  heroIcon_ = new QLabel(hero_);
  heroRow->addWidget(heroIcon_, 0, Qt::AlignVCenter);
  auto* heroText = new QVBoxLayout;
  heroText->setSpacing(3);
  headline_ = Theme::label(QString(), {24, QFont::Bold, Theme::secondary(), true}, hero_);
  headline_->setObjectName(QStringLiteral("headline"));
  subline_ = Theme::label(QString(), {12, QFont::Normal, Theme::secondary(), true}, hero_);
  subline_->setObjectName(QStringLiteral("subline"));
  heroText->addWidget(headline_);
  heroText->addWidget(subline_);
  heroRow->addLayout(heroText, 1);
  column->addWidget(hero_);

  arrivals_ = new QWidget(this);
  arrivals_->setObjectName(QStringLiteral("arrivals"));
  auto* arrivals = new QVBoxLayout(arrivals_);
  arrivals->setContentsMargins(0, 0, 0, 0);
  arrivals->setSpacing(10);
  arrivals->addWidget(heading(QStringLiteral("Arrive sur mon disque"), arrivals_));
  // The rows have a layout of their own under the heading, so emptying it leaves the heading in
  // place. The two sections below are built the same way.
  arrivalRows_ = new QVBoxLayout;
  arrivalRows_->setSpacing(10);
  arrivals->addLayout(arrivalRows_);
  column->addWidget(arrivals_);

  folders_ = new QWidget(this);
  folders_->setObjectName(QStringLiteral("folders"));
  auto* folders = new QVBoxLayout(folders_);
  folders->setContentsMargins(0, 0, 0, 0);
  folders->setSpacing(6);
  folders->addWidget(heading(QStringLiteral("Mes fichiers, par dossier"), folders_));
  folderRows_ = new QVBoxLayout;
  folderRows_->setSpacing(6);
  folders->addLayout(folderRows_);
  column->addWidget(folders_);

  changed_ = new QWidget(this);
  changed_->setObjectName(QStringLiteral("changed"));
  auto* changed = new QVBoxLayout(changed_);
  changed->setContentsMargins(0, 0, 0, 0);
  changed->setSpacing(6);
  changed->addWidget(heading(PlatformWords::apply(QStringLiteral("Modifié sur un autre Mac")), changed_));
  changedRows_ = new QVBoxLayout;
  changedRows_->setSpacing(6);
  changed->addLayout(changedRows_);
  changed->addWidget(
      Theme::label(QStringLiteral("Une version plus récente existe sur l'ordinateur central : elle "
                                  "arrivera avec la prochaine synchro. Rien n'est écrasé sans être gardé."),
                   {11, QFont::Normal, Theme::secondary(), true}, changed_));
  column->addWidget(changed_);

  disks_ = new SuiviDisks(this);
  column->addWidget(disks_);
  set(PosteState{});
}

QList<PosteFolderRow*> PosteBoard::folderRows() const {
  // In the order shown, which is that of the last state's folders. A row waiting to be deleted is
  // no longer in the layout, so it is not returned.
  QList<PosteFolderRow*> rows;
  for (int i = 0; i < folderRows_->count(); ++i)
    if (auto* row = qobject_cast<PosteFolderRow*>(folderRows_->itemAt(i)->widget())) rows.append(row);
  return rows;
}

void PosteBoard::set(const PosteState& s) {
  drawHero(s);
  drawArrivals(s);
  drawFolders(s);
  drawChanged(s);

  SuiviDisk mine;
  mine.id = QStringLiteral("mine");
  mine.role = QStringLiteral("mon disque");
  mine.name = s.disk;
  // Free space that is unknown reads "Branché" and raises no warning; 150 GB free would give a
  // warning.
  mine.state = s.free ? FrenchCounts::bytes(*s.free) + QStringLiteral(" libres") : QStringLiteral("Branché");
  mine.level = s.free && *s.free < lowFreeBytes ? SuiviDisk::Level::warning : SuiviDisk::Level::ok;
  // Comes after the lines above to override them: an unplugged disk is off, whatever free space
  // was last reported.
  if (s.unplugged) {
    mine.state = QStringLiteral("Débranché");
    mine.level = SuiviDisk::Level::off;
  }
  mine.free = s.free;
  mine.total = s.total;
  disks_->set({{QStringLiteral("Mon disque"), {mine}}});
}

// The first case that holds decides the headline, so the order of the tests is the order of
// importance. "J'ai tous les fichiers" is reached only with the disk plugged in, a comparison
// made, nothing missing or changed, and no copy under way.
void PosteBoard::drawHero(const PosteState& s) {
  QString icon, tone, text;
  QColor colour;
  // The folders' counts come with every status of the central, the comparison with its manifest less often:
  // files the counts still wait for keep the station from saying it has everything.
  qint64 toCome = 0;
  // Each folder is floored at zero before adding, so that extra files in one do not hide a lack in
  // another: 7 of 10 and 6 of 5 make 3 to come, not 2.
  for (const PosteState::FolderCount& f : s.folders) toCome += std::max(f.central - f.mine, 0);
  // The larger of the two and not their sum, as both can count the same files. With 5 from the
  // comparison and 8 from the folders, the headline says 8 and leaves out the size, which covers
  // only 5.
  const qint64 missing = std::max<qint64>(s.missingCount, toCome);
  if (s.unplugged) {
    // What the last comparison found was on a disk that is no longer here.
    icon = QStringLiteral("externaldrive.badge.xmark");
    tone = QStringLiteral("unplugged");
    colour = Theme::orange();
    text = QStringLiteral("Mon disque de travail est débranché : rebranche-le");
  } else if (!s.comparedAt) {
    // Tested before the counts: without a comparison, an empty list of missing files proves
    // nothing.
    icon = QStringLiteral("hourglass");
    tone = QStringLiteral("waiting");
    colour = Theme::secondary();
    text = QStringLiteral("Comparaison avec le central en attente");
  } else if (missing != 0 || !s.changed.isEmpty()) {
    icon = QStringLiteral("tray.and.arrow.down.fill");
    tone = QStringLiteral("incomplete");
    colour = Theme::orange();
    text = QStringLiteral("Il me manque ") + QString::number(missing) + QStringLiteral(" fichier");
    // French takes the plural from two on.
    if (missing >= 2) text += QLatin1Char('s');
    // The size is the comparison's: said only when it covers every file counted.
    if (s.missingBytes >= 1 && s.missingCount >= missing)
      text += QStringLiteral(" · ") + FrenchCounts::bytes(s.missingBytes);
  } else if (!s.incoming.isEmpty()) {
    // The comparison predates the files now being copied here: having them all waits for their copy.
    icon = QStringLiteral("arrow.down.circle.fill");
    tone = QStringLiteral("arriving");
    colour = Theme::accent();
    text = QStringLiteral("Des fichiers arrivent sur mon disque");
  } else {
    icon = QStringLiteral("checkmark.seal.fill");
    tone = QStringLiteral("complete");
    colour = Theme::greenDot();
    text = QStringLiteral("J'ai tous les fichiers");
  }
  static_cast<HeroBox*>(hero_)->setTone(colour);
  // The tone and the symbol are also kept as words, since the painted colour and pixmap do not
  // name them.
  hero_->setProperty("tone", tone);
  hero_->setProperty("symbol", icon);
  heroIcon_->setPixmap(Icons::pixmap(icon, 34, colour, devicePixelRatioF()));
  headline_->setText(text);
  Theme::setColour(headline_, colour);
  // Both times are given under any headline, so that even with the disk unplugged one can see how
  // old the last facts are.
  QStringList sub{s.lastSync ? QStringLiteral("Dernière synchro à ") + Suivi::hourFmt(*s.lastSync)
                             : QStringLiteral("Pas encore de synchro")};
  if (s.comparedAt) sub << QStringLiteral("comparé à ") + Suivi::hourFmt(*s.comparedAt);
  subline_->setText(sub.join(QStringLiteral(" · ")));
}

void PosteBoard::drawArrivals(const PosteState& s) {
  // These lines remember nothing between two states, so they are simply made again.
  clearLayout(arrivalRows_);
  arrivals_->setVisible(!s.incoming.isEmpty());
  for (const SuiviFlow& flow : s.incoming) {
    auto* line = new QWidget(arrivals_);
    line->setObjectName(QStringLiteral("arrival"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(symbol(QStringLiteral("arrow.down.circle.fill"), 22, Theme::accent(), line), 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    auto* card = new ElidedLabel(flow.card, Qt::ElideRight, line);
    card->setFont(Theme::font(14, QFont::DemiBold));
    text->addWidget(card);
    text->addWidget(new SuiviBar(flow.toWork, Theme::accent(), 8, line));
    // The same fraction feeds the bar above and this percentage, so the two agree. The finishing
    // time is added only when an estimate exists.
    QString done = Suivi::percent(flow.toWork);
    if (flow.finish) done += QStringLiteral(" · fini vers ") + Suivi::hourFmt(*flow.finish);
    auto* doneLabel = Theme::label(done, {11, QFont::Normal, Theme::secondary()}, line);
    doneLabel->setObjectName(QStringLiteral("arrivalDone"));
    text->addWidget(doneLabel);
    row->addLayout(text, 1);
    arrivalRows_->addWidget(line);
  }
}

void PosteBoard::drawFolders(const PosteState& s) {
  folders_->setVisible(!s.folders.isEmpty());
  QStringList everyMissing;
  // The files are pooled here and shared out below by path, so the grouping they came in has no
  // effect on which row lists them.
  for (const PosteState::MissingFolder& m : s.missing) everyMissing += m.files;
  // Rows are kept by folder, so that an unfolded one stays open when the state is drawn again.
  QMap<QString, PosteFolderRow*> kept;
  while (folderRows_->count() > 0) delete folderRows_->takeAt(0);
  // Emptying the layout deleted its items and not their widgets, which rows_ still holds. The rows
  // go back in the order of the new state, so a changed order is followed without rebuilding them.
  for (const PosteState::FolderCount& f : s.folders) {
    // A repeated id is skipped. Otherwise its second pass would find no row left to take, create
    // another and lose track of the first one.
    if (kept.contains(f.id)) continue;
    // The closing slash keeps "CAM-1" from claiming the files of "CAM-10/".
    const QString prefix = f.id + QLatin1Char('/');
    QStringList missing;
    for (const QString& path : everyMissing)
      if (path.startsWith(prefix)) missing.append(path);
    // take() removes the row from rows_ and gives null for a folder not seen before. What remains
    // in rows_ after the loop is therefore the rows whose folder has gone.
    PosteFolderRow* row = rows_.take(f.id);
    if (row)
      row->set(f, missing);
    else
      row = new PosteFolderRow(f, missing, folders_);
    kept.insert(f.id, row);
    folderRows_->addWidget(row);
  }
  for (PosteFolderRow* gone : std::as_const(rows_)) {
    // deleteLater() waits for the event loop; hiding first keeps the row, already out of the
    // layout, from staying painted over the others until then.
    gone->hide();
    gone->deleteLater();
  }
  // Only now, once the leftover rows have been dealt with: replacing the map earlier would lose
  // the last pointers to them.
  rows_ = kept;
}

void PosteBoard::drawChanged(const PosteState& s) {
  clearLayout(changedRows_);
  changed_->setVisible(!s.changed.isEmpty());
  // The first eight in the order of the state, so 12 changed files give 8 lines.
  for (qsizetype i = 0; i < std::min<qsizetype>(s.changed.size(), shownChanged); ++i) {
    const QString& path = s.changed[i];
    auto* line = new QWidget(changed_);
    line->setObjectName(QStringLiteral("changedFile"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(symbol(QStringLiteral("arrow.triangle.2.circlepath"), 12, Theme::orange(), line));
    row->addWidget(Theme::label(lastComponent(path), {12, QFont::Normal, Theme::orange(), false, true}, line), 1);
    // The line shows the bare file name; the full path given here tells apart files of the same
    // name in different folders.
    helpAide(line, path);
    changedRows_->addWidget(line);
  }
}
