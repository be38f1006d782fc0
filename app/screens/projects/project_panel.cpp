/*
 * Builds a column of project, storage and disk controls once, in the constructor, then only shows,
 * hides and fills those widgets from the models. Model signals carry no data into the drawing:
 * they pass through schedule() into one coalesced refresh(), which reads the models afresh and
 * hands the values to the draw functions. Clicks go the other way, into the models, whose signals
 * bring the next redraw. Two results arrive later and are tied to a key made of the project and
 * its disks: the comparison verdict and the backup status. The widgets must all exist before
 * followModels() and the first refresh(), since the draw functions use their pointers unchecked.
 */
#include "app/screens/projects/project_panel.h"
#include "app/screens/projects/project_archive_rows.h"
#include "common/french_counts.h"

#include "app/import/import_screen_services.h"
#include "app/screens/import/symbol_label.h"
#include "app/model/archives_model.h"
#include "app/model/backups_model.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/proxies_model.h"
#include "app/model/settings_model.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/projects/project_field.h"
#include "app/projects/project_completeness.h"
#include "app/screens/projects/space_cache.h"
#include "app/screens/shell/breaking_label.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/panel.h"
#include "app/screens/shell/theme.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A link whose text goes on to further lines when the panel is too narrow for it, instead of being cut; a word longer
// than a line (a project named « P-DocumentaireLaTraverseeDesPyrenees ») is broken where the line ends.
class WrappingLink : public QPushButton {
 public:
  using QPushButton::QPushButton;
  // A minimum width of zero lets the layout squeeze the link as narrow as the panel needs; passing
  // 0 to heightForWidth() gives the height of one line.
  QSize minimumSizeHint() const override { return QSize(0, heightForWidth(0)); }
  // The preferred size is the text on a single line, without the frame and padding a push button
  // would add, so the link wraps only when the panel gives it less than that width.
  QSize sizeHint() const override {
    const QSize line = fontMetrics().size(Qt::TextSingleLine, text());
    return QSize(line.width(), line.height());
  }
  bool hasHeightForWidth() const override { return true; }
  // Before a layout has given a real width, the answer is one line. After that the broken text is
  // measured, never below one line, so an empty text still keeps its place.
  int heightForWidth(int width) const override {
    if (width <= 0) return fontMetrics().height();
    return std::max(fontMetrics().height(), BreakingText::height(text(), font(), width));
  }

 protected:
  // Replaces the push button's own painting entirely, so no frame, pressed look or style sheet
  // shows here: the colour has to follow the enabled state by hand. The text is broken by the same
  // helper that heightForWidth() measures with; using another one here could cut off the last
  // line.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(isEnabled() ? Theme::accent() : Theme::secondary());
    QFont f = font();
    f.setUnderline(hasFocus());  // the keyboard's place
    BreakingText::draw(p, rect(), text(), f);
  }
};

// A flat button that looks like a link but stays on one line; texts that must wrap use
// WrappingLink instead. The parent owns the button.
QPushButton* link(const QString& t, int size, QWidget* parent) {
  auto* b = new QPushButton(t, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  QFont f = b->font();
  f.setPixelSize(size);
  b->setFont(f);
  // The first colour is for a link that can be pressed, the second for a disabled one. The
  // underline on focus is the only sign of where the keyboard is, since the border is gone.
  b->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; color: %1; }"
                                  "QPushButton:focus { text-decoration: underline; }"
                                  "QPushButton:disabled { color: %2; }")
                       .arg(Theme::css(Theme::accent()), Theme::css(Theme::secondary())));
  return b;
}

// One event disk row: a numbered badge, the disk's name over its project path, a mark. Drawn by drawDiskRow.
QWidget* diskRow(int number, QWidget* parent) {
  auto* row = new QFrame(parent);
  // The number makes the object name distinct, and the style below is limited to that name. QLabel
  // derives from QFrame, so a plain QFrame rule would also give the labels inside the row the
  // tile's background and round corners.
  row->setObjectName(QStringLiteral("eventDiskRow%1").arg(number));
  row->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border-radius: 10px; }")
                         .arg(row->objectName(), Theme::css(Theme::tile())));
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(12, 10, 12, 10);
  line->setSpacing(10);
  auto* badge = new QLabel(QString::number(number), row);
  // drawDiskRow() finds the labels again by these object names and uses what it finds without a
  // check, so a name changed here must change there too.
  badge->setObjectName(QStringLiteral("badge"));
  QFont bold = badge->font();
  bold.setPixelSize(11);
  bold.setBold(true);
  badge->setFont(bold);
  line->addWidget(badge, 0, Qt::AlignVCenter);
  auto* names = new QVBoxLayout;
  names->setSpacing(1);
  auto* name = Theme::label(QString(), {.size = 12, .colour = Theme::text(), .wrap = true}, row);
  name->setObjectName(QStringLiteral("diskName"));
  names->addWidget(name);
  auto* path = Theme::label(QString(), {.size = 11, .colour = Theme::secondary(), .wrap = true}, row);
  path->setObjectName(QStringLiteral("diskPath"));
  names->addWidget(path);
  line->addLayout(names, 1);
  auto* mark = new QLabel(row);
  mark->setObjectName(QStringLiteral("mark"));
  line->addWidget(mark, 0, Qt::AlignVCenter);
  return row;
}

// The badge is green for a disk the event knows; the mark says whether its copy has somewhere to go, so a role
// without a destination never shows a green tick.
void drawDiskRow(QWidget* row, const QString& title, const std::optional<VolumeIdentity>& volume,
                 const std::optional<Destination>& place, const std::optional<QString>& project) {
  auto* badge = row->findChild<QLabel*>(QStringLiteral("badge"));
  badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 4px; padding: 2px 6px; }")
                           .arg(Theme::css(Theme::bg()), Theme::css(volume ? Theme::green() : Theme::secondary())));
  // With no volume known, the row falls back to the role's title, such as « Travail ».
  row->findChild<QLabel*>(QStringLiteral("diskName"))->setText(volume ? volume->name : title);
  QString path = QStringLiteral("Débranché ou pas choisi");
  // The path is the project's folder under the destination's root: root « /Volumes/A » with
  // project « Film » reads « /Volumes/A/Film ». Without a project only the root is shown, and
  // without a destination the text set above stays.
  if (place) path = project ? QDir(place->rootPath).filePath(*project) : place->rootPath;
  row->findChild<QLabel*>(QStringLiteral("diskPath"))->setText(path);
  auto* mark = row->findChild<QLabel*>(QStringLiteral("mark"));
  // Both are needed: a known disk without a destination has a green badge but a grey dash as its
  // mark.
  const bool ready = volume && place;
  mark->setText(ready ? QStringLiteral("✓") : QStringLiteral("–"));
  mark->setStyleSheet(
      QStringLiteral("QLabel { color: %1; }").arg(Theme::css(ready ? Theme::green() : Theme::secondary())));
}

}  // namespace

// Five parts joined by line breaks, in a fixed order, so swapping the two disks gives another key.
// The root paths are included because the same disk with another root folder is another pair of
// copies.
QString ProjectPanel::comparisonKey(const QString& project, const Destination& work, const Destination& backup) {
  return QStringList{project, work.volumeUUID, work.rootPath, backup.volumeUUID, backup.rootPath}.join(
      QLatin1Char('\n'));
}

// Time left, rounded to the nearest minute and never under one: 90 seconds gives 2, while 20
// seconds, or a finish already past, gives 1. The text begins with its own separator so that the
// caller can append it directly; without a finish it is empty and nothing is added.
QString ProjectPanel::finishText(const std::optional<QDateTime>& finish, const QDateTime& now) {
  if (!finish) return {};
  const qint64 minutes = std::max<qint64>(1, std::llround(double(now.msecsTo(*finish)) / 60000.0));
  return QStringLiteral(" · environ ") + QString::number(minutes) + QStringLiteral(" min");
}

ProjectPanel::ProjectPanel(const Parts& parts, ImportScreenServices& services, QWidget* parent)
    : QWidget(parent), parts_(parts), services_(services), space_(new SpaceCache(parts.disks, this)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* panel = new Panel(this);
  outer->addWidget(panel);
  QVBoxLayout* column = panel->content();
  column->setSpacing(14);

  // The order of these calls is the order of the blocks on screen, from top to bottom.
  addProjectChoice(column, panel);
  addComparison(column, panel);
  addSingleCopy(column, panel);
  // No pointer is kept to these rows, since refresh() never touches them; the panel owns them as
  // its child.
  column->addWidget(
      new ProjectArchiveRows({parts_.settings, parts_.cards, parts_.library, parts_.disks, parts_.archives}, panel));

  addStorage(column, panel);
  addDisks(column, panel);
  // Left empty here: drawReadiness() throws away and rebuilds the lines inside it at each redraw.
  readiness_ = new QWidget(panel);
  readinessColumn_ = new QVBoxLayout(readiness_);
  readinessColumn_->setContentsMargins(0, 0, 0, 0);
  readinessColumn_->setSpacing(6);
  column->addWidget(readiness_);
  column->addStretch(1);

  // The first drawing is called directly rather than scheduled, so the panel has its texts and
  // hidden blocks settled when the constructor returns.
  followModels();
  refresh();
}

// "Projet": the new project's link, the field that picks one, or the card's project once a card is shown.
void ProjectPanel::addProjectChoice(QVBoxLayout* column, QWidget* panel) {
  auto* header = new QHBoxLayout;
  header->addWidget(Theme::label(QStringLiteral("Projet"),
                                 {.size = 15, .weight = QFont::Bold, .colour = Theme::text(), .wrap = true}, panel));
  header->addStretch(1);
  newProject_ = link(QStringLiteral("+ Nouveau projet"), 12, panel);
  newProject_->setObjectName(QStringLiteral("newProjectButton"));
  header->addWidget(newProject_);
  column->addLayout(header);

  field_ = new ProjectField({parts_.settings, parts_.cards, parts_.projects, parts_.disks, parts_.backups}, 220, panel);
  column->addWidget(field_);
  // The project's whole name, on more lines in the panel's width.
  projectLabel_ = new SymbolLabel(QStringLiteral("folder.fill"), QString(), 13, QFont::DemiBold, Theme::accent(),
                                  SymbolLabel::Lines::anywhere, panel);
  projectLabel_->setObjectName(QStringLiteral("projectLabel"));
  column->addWidget(projectLabel_);

  // One sheet at a time: a click while one is held does nothing. open() returns at once instead of
  // waiting for the sheet, hence the heap object that deletes itself when closed.
  connect(newProject_, &QPushButton::clicked, this, [this] {
    if (sheet_) return;
    sheet_ = new NewProjectSheet(parts_.disks, parts_.projects, this);
    sheet_->setAttribute(Qt::WA_DeleteOnClose);
    sheet_->setWindowModality(Qt::WindowModal);
    sheet_->open();
  });
}

// Whether the project's two copies hold the same footage; the text stays until the next comparison.
void ProjectPanel::addComparison(QVBoxLayout* column, QWidget* panel) {
  auto* compareBlock = new QWidget(panel);
  auto* compareColumn = new QVBoxLayout(compareBlock);
  compareColumn->setContentsMargins(0, 0, 0, 0);
  compareColumn->setSpacing(4);
  compareButton_ = new WrappingLink(compareBlock);
  {
    QFont f = compareButton_->font();
    f.setPixelSize(12);
    compareButton_->setFont(f);
    compareButton_->setCursor(Qt::PointingHandCursor);
    // A push button's default policy takes the width hint as a minimum and fixes the height.
    // Preferred in both directions lets the layout make the link narrower than its one-line width
    // and taller than one line.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    compareButton_->setSizePolicy(policy);
  }
  compareButton_->setObjectName(QStringLiteral("compareButton"));
  compareColumn->addWidget(compareButton_);
  compareText_ = Theme::label(QString(), {.size = 11, .colour = Theme::secondary(), .wrap = true}, compareBlock);
  compareText_->setObjectName(QStringLiteral("compareText"));
  compareText_->hide();
  compareColumn->addWidget(compareText_);
  column->addWidget(compareBlock);
  // Connected once, while drawComparison() swaps the function behind it: a click runs the
  // comparison for the project and disks last drawn, and does nothing when there are none to
  // compare.
  connect(compareButton_, &QPushButton::clicked, this, [this] {
    if (compareNow_) compareNow_();
  });
}

// The link and the « en cours » label share one place in this block; drawSingleCopy() shows one or
// the other.
void ProjectPanel::addSingleCopy(QVBoxLayout* column, QWidget* panel) {
  single_ = new QWidget(panel);
  auto* singleColumn = new QVBoxLayout(single_);
  singleColumn->setContentsMargins(0, 0, 0, 0);
  singleColumn->setSpacing(4);
  singleTitle_ = new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), QString(), 12, QFont::DemiBold,
                                 Theme::orange(), true, single_);
  singleTitle_->setObjectName(QStringLiteral("singleCopyWarning"));
  singleColumn->addWidget(singleTitle_);
  singleAgain_ = link(QStringLiteral("Refaire la copie de sauvegarde"), 12, single_);
  singleAgain_->setObjectName(QStringLiteral("copyAgainButton"));
  singleColumn->addWidget(singleAgain_);
  singleRunning_ = Theme::label(QStringLiteral("Copie de sauvegarde en cours…"),
                                {.size = 12, .colour = Theme::secondary(), .wrap = true}, single_);
  singleColumn->addWidget(singleRunning_);
  column->addWidget(single_);
  // The project is read at the moment of the click, not captured when the button is built, because
  // the selection changes during the panel's life.
  connect(singleAgain_, &QPushButton::clicked, this, [this] {
    if (const std::optional<QString> p = parts_.cards.selectedProject()) parts_.backups.copyProjectToBackup(*p);
  });
}

// How safely the project is stored: checked for the project backup, its state there, its double backup.
void ProjectPanel::addStorage(QVBoxLayout* column, QWidget* panel) {
  storage_ = new QWidget(panel);
  auto* storageColumn = new QVBoxLayout(storage_);
  storageColumn->setContentsMargins(0, 0, 0, 0);
  storageColumn->setSpacing(6);
  toBackUp_ = new QCheckBox(QStringLiteral("À sauvegarder"), storage_);
  toBackUp_->setObjectName(QStringLiteral("toBackUpBox"));
  toBackUp_->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(Theme::css(Theme::text())));
  helpAide(toBackUp_, HelpTexts::toBackUp());
  aide(toBackUp_, QStringLiteral("toBackUp"));
  storageColumn->addWidget(toBackUp_);
  backupStatus_ = Theme::label(QString(), {.size = 11, .colour = Theme::secondary(), .wrap = true}, storage_);
  backupStatus_->setObjectName(QStringLiteral("backupStatusLine"));
  storageColumn->addWidget(backupStatus_);
  doubleBackup_ = link(QString(), 12, storage_);
  doubleBackup_->setObjectName(QStringLiteral("doubleBackupButton"));
  storageColumn->addWidget(doubleBackup_);
  proxyCopy_ = link(QString(), 12, storage_);
  proxyCopy_->setObjectName(QStringLiteral("proxyCopyButton"));
  helpAide(proxyCopy_, HelpTexts::proxyDisk());
  aide(proxyCopy_, QStringLiteral("proxyDisk"));
  storageColumn->addWidget(proxyCopy_);
  column->addWidget(storage_);

  // clicked comes only from the user, unlike toggled. drawStorage() calls setChecked() at each
  // redraw, and with toggled that would write the drawn state back into the model.
  connect(toBackUp_, &QCheckBox::clicked, this, [this](bool on) {
    if (const std::optional<QString> p = parts_.cards.selectedProject()) parts_.backups.setBackedUp(*p, on);
  });
  connect(doubleBackup_, &QPushButton::clicked, this, [this] {
    if (const std::optional<QString> p = parts_.cards.selectedProject()) parts_.backups.doubleBackup(*p);
  });
  // The proxies model is optional, so its pointer is checked here as well as the project.
  connect(proxyCopy_, &QPushButton::clicked, this, [this] {
    if (const std::optional<QString> p = parts_.cards.selectedProject(); p && parts_.proxies)
      parts_.proxies->copyProxies(*p);
  });
}

// "Où copier": the event's own disks, or the choice of the work and backup disks.
void ProjectPanel::addDisks(QVBoxLayout* column, QWidget* panel) {
  auto* divider = new QFrame(panel);
  divider->setFrameShape(QFrame::HLine);
  Theme::setColour(divider, Theme::border());
  column->addWidget(divider);
  column->addWidget(Theme::label(QStringLiteral("Où copier"),
                                 {.size = 15, .weight = QFont::Bold, .colour = Theme::text(), .wrap = true}, panel));

  eventDisks_ = Theme::label(QStringLiteral("Tournage : Travail et Sauvegarde du tournage."),
                             {.size = 11, .colour = Theme::secondary(), .wrap = true}, panel);
  column->addWidget(eventDisks_);
  eventWork_ = diskRow(1, panel);
  column->addWidget(eventWork_);
  eventBackup_ = diskRow(2, panel);
  column->addWidget(eventBackup_);
  // No text is given for a « none » entry here, while the backup choice below gets one: an import
  // can do without a backup but not without a work disk.
  workChoice_ = new DiskChoice(QStringLiteral("Disque de travail"), std::nullopt, panel);
  workChoice_->setObjectName(QStringLiteral("workChoice"));
  column->addWidget(workChoice_);
  // The warning is made by the choice but laid out by this panel, as a separate widget. Hiding the
  // choice does not hide it, so drawDisks() sets its visibility on its own.
  column->addWidget(workChoice_->warning());
  backupChoice_ = new DiskChoice(QStringLiteral("Disque de sauvegarde"),
                                 QStringLiteral("Pas de sauvegarde (une seule copie)"), panel);
  backupChoice_->setObjectName(QStringLiteral("backupChoice"));
  column->addWidget(backupChoice_);
  noBackup_ = new QWidget(panel);
  auto* noBackupRow = new QHBoxLayout(noBackup_);
  noBackupRow->setContentsMargins(0, 0, 0, 0);
  noBackupRow->addWidget(Theme::label(QStringLiteral("Aucun disque de sauvegarde branché."),
                                      {.size = 11, .colour = Theme::orange(), .wrap = true}, noBackup_),
                         1);
  auto* oneCopyButton = new QPushButton(QStringLiteral("Importer sur une seule copie"), noBackup_);
  oneCopyButton->setObjectName(QStringLiteral("oneCopyButton"));
  QFont small = oneCopyButton->font();
  small.setPixelSize(11);
  oneCopyButton->setFont(small);
  noBackupRow->addWidget(oneCopyButton);
  column->addWidget(noBackup_);
  oneCopy_ = Theme::label(QStringLiteral("Formatable une fois vérifiée · une seule copie"),
                          {.size = 11, .colour = Theme::secondary(), .wrap = true}, panel);
  column->addWidget(oneCopy_);

  // An empty choice is ignored, so the work disk chosen before stays in the model.
  connect(workChoice_, &DiskChoice::chosen, this, [this](const std::optional<QString>& uuid) {
    if (uuid) parts_.cards.setChosenWorkUUID(uuid);
  });
  // An empty choice means a single copy: it turns the two-disk mode off and leaves the chosen
  // backup disk in the model untouched. Picking a disk turns the mode back on before naming the
  // disk.
  connect(backupChoice_, &DiskChoice::chosen, this, [this](const std::optional<QString>& uuid) {
    parts_.cards.setTwoDisks(uuid.has_value());
    if (uuid) parts_.cards.setChosenBackupUUID(uuid);
  });
  // Same effect on the model as picking the « Pas de sauvegarde » entry.
  connect(oneCopyButton, &QPushButton::clicked, this, [this] { parts_.cards.setTwoDisks(false); });
}

// Each change the panel shows asks for one coalesced redraw.
void ProjectPanel::followModels() {
  CardsModel& cards = parts_.cards;
  // The signals can share one loop because their pointers have the same type; a signal with other
  // arguments needs a connect of its own.
  for (auto signal : {&CardsModel::cardChanged, &CardsModel::selectedProjectChanged, &CardsModel::twoDisksChanged,
                      &CardsModel::chosenWorkUUIDChanged, &CardsModel::chosenBackupUUIDChanged,
                      &CardsModel::cameraNameChanged, &CardsModel::cardOperatorChanged})
    connect(&cards, signal, this, &ProjectPanel::schedule);
  connect(&parts_.disks, &DisksModel::volumesChanged, this, &ProjectPanel::schedule);
  connect(&parts_.projects, &ProjectsModel::singleDiskProjectsChanged, this, &ProjectPanel::schedule);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &ProjectPanel::schedule);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &ProjectPanel::schedule);
  connect(&parts_.backups, &BackupsModel::changed, this, &ProjectPanel::schedule);
  connect(&parts_.projects, &ProjectsModel::projectDiskChanged, this, &ProjectPanel::schedule);
  connect(&parts_.projects, &ProjectsModel::pendingBackupCountChanged, this, &ProjectPanel::schedule);
  connect(&parts_.projects, &ProjectsModel::singleCopiesChanged, this, &ProjectPanel::schedule);
  connect(space_, &SpaceCache::changed, this, &ProjectPanel::schedule);
  if (parts_.proxies) connect(parts_.proxies, &ProxiesModel::changed, this, &ProjectPanel::schedule);
  connect(&services_, &ImportScreenServices::changed, this, &ProjectPanel::schedule);
}

void ProjectPanel::schedule() { redraw_.request(); }

// Takes everything from the models and nothing from the signal that led here, so it can run at any
// time and any number of times. The two destinations are worked out once and passed on, so the
// comparison and the disk rows speak of the same folders.
void ProjectPanel::refresh() {
  const std::optional<QString>& project = parts_.cards.selectedProject();
  const bool card = parts_.cards.card().has_value();
  const bool event = parts_.library.event().has_value();
  newProject_->setEnabled(!parts_.disks.mountedWork().isEmpty());
  // The search field gives way to the project's name once a card is present. With a card but no
  // project, neither is shown.
  field_->setVisible(!card);
  projectLabel_->setVisible(card && project);
  if (project) projectLabel_->setText(*project);

  const std::optional<Destination> workPlace = parts_.disks.destination(parts_.disks.work());
  const std::optional<Destination> backupPlace = parts_.disks.destination(parts_.disks.backup());
  drawComparison(project, workPlace, backupPlace);
  drawSingleCopy(project, event);
  // During an event the project is withheld, which hides the storage block and forgets the last
  // status request.
  drawStorage(event ? std::nullopt : project);
  drawDisks(event, project, workPlace, backupPlace);
  drawReadiness(card);
}

void ProjectPanel::drawComparison(const std::optional<QString>& project, const std::optional<Destination>& workPlace,
                                  const std::optional<Destination>& backupPlace) {
  const bool comparable = project && workPlace && backupPlace;
  // A verdict is only shown beside the project and disks it was reached on: « Complet » read under another
  // project would vouch for copies nobody compared.
  const QString key = comparable ? comparisonKey(*project, *workPlace, *backupPlace) : QString();
  // Example: the verdict for project A is in. Selecting B gives another key, so the text hides;
  // going back to A with the same disks gives the old key, and the verdict shows again without a
  // new comparison.
  const bool shown = comparable && comparedFor_ == key;
  compareButton_->setVisible(comparable);
  compareText_->setVisible(shown && !compareText_->text().isEmpty());
  // The flag, not the button, remembers a running comparison, so a redraw in the middle of it does
  // not enable the link again.
  compareButton_->setEnabled(!comparing_);
  // Cleared before the early return, otherwise a click could still start the comparison of an
  // earlier project or disk pair.
  compareNow_ = nullptr;
  if (!comparable) return;
  // Two disks of one name: the link says which two.
  const QHash<QString, QString> twins = TwinDisks::marks(parts_.disks.volumes());
  // Falls back to the role's name when the disk is unknown or has an empty name, so the link never
  // reads with a gap.
  const auto nameOr = [&twins](const std::optional<VolumeIdentity>& d, const QString& role) {
    return d && !d->name.isEmpty() ? TwinDisks::among(d->name, d->uuid, twins) : role;
  };
  compareButton_->setText(QStringLiteral("Comparer ") + *project + QStringLiteral(" sur ") +
                          nameOr(parts_.disks.work(), QStringLiteral("Travail")) + QStringLiteral(" et ") +
                          nameOr(parts_.disks.backup(), QStringLiteral("Sauvegarde")));
  // Copies of the strings, since the click comes long after the arguments of this call are gone.
  // The key travels with them, so the verdict is filed under what was compared and not under what
  // is selected when it arrives.
  compareNow_ = [this, work = workPlace->rootPath, backup = backupPlace->rootPath, name = *project, key] {
    compare(work, backup, name, key);
  };
}

void ProjectPanel::compare(const QString& work, const QString& backup, const QString& project, const QString& key) {
  comparing_ = true;
  compareButton_->setEnabled(false);
  // The first function does the comparison and the second receives its result. The strings are
  // copied again because the references point into compareNow_, which a redraw can replace while
  // the comparison runs.
  Async::run(
      this, [work, backup, project] { return ProjectCompleteness::compare(work, backup, project); },
      [this, key](const std::optional<QString>& result) {
        comparing_ = false;
        compareButton_->setEnabled(true);
        // No result leaves the previous verdict and its key as they were; only the link becomes
        // usable again.
        if (!result) return;
        // The colour hangs on the first word of the verdict: rewording it in ProjectCompleteness
        // without changing it here would turn a complete result orange.
        const bool complete = result->startsWith(QLatin1String("Complet"));
        comparedFor_ = key;
        compareText_->setText(*result);
        compareText_->setStyleSheet(
            QStringLiteral("color: %1;").arg(Theme::css(complete ? Theme::green() : Theme::orange())));
        // The text is only made visible by drawComparison(), so a redraw is needed even though the
        // label is already filled.
        schedule();
      });
}

void ProjectPanel::drawSingleCopy(const std::optional<QString>& project, bool event) {
  // Only for a project on a single disk that is also checked for backup, and not during an event:
  // a project the user left unchecked gives no warning.
  const bool warn = project && !event && parts_.projects.singleDiskProjects().contains(*project) &&
                    parts_.settings.settings().backupProjects.contains(*project);
  single_->setVisible(warn);
  if (!warn) return;
  singleTitle_->setText(QStringLiteral("Une seule copie de ") + *project);
  // An empty optional equals no project, and a copy of another project does not count, so in both
  // cases the link stays on offer.
  const bool copying = parts_.backups.projectCopyRunning() == *project;
  singleRunning_->setVisible(copying);
  singleAgain_->setVisible(!copying);
}

void ProjectPanel::drawStorage(const std::optional<QString>& project) {
  storage_->setVisible(project.has_value());
  if (!project) {
    // Forgetting the last request makes the status be measured again when a project comes back,
    // even the same one. The same is done below when the box is unchecked.
    statusAskedFor_.clear();
    return;
  }
  const bool checked = parts_.settings.settings().backupProjects.contains(*project);
  toBackUp_->setChecked(checked);
  backupStatus_->setVisible(checked);
  if (checked)
    drawBackupStatus(*project);
  else
    statusAskedFor_.clear();
  const bool twice = parts_.projects.singleCopies(*project) >= 1;
  doubleBackup_->setVisible(twice);
  if (twice) doubleBackup_->setText(QStringLiteral("Faire la double sauvegarde de ") + *project);
  const std::optional<VolumeIdentity> proxyDisk =
      parts_.proxies ? parts_.proxies->proxyDiskVolume() : std::optional<VolumeIdentity>();
  // The proxy link depends on a proxy disk being known, not on whether the project is checked for
  // backup.
  proxyCopy_->setVisible(proxyDisk.has_value());
  if (proxyDisk) {
    const std::optional<QString>& running = parts_.proxies->proxyCopyRunning();
    // Only the project being copied reads « en cours ». A copy running for another project keeps
    // the usual text here, but the link is disabled just the same, so a second copy cannot be
    // started from it.
    proxyCopy_->setText(running == *project ? QStringLiteral("Copie des proxys en cours…")
                                            : QStringLiteral("Copier les nouveaux proxys sur ") +
                                                  parts_.proxies->proxyDiskName(*proxyDisk));
    proxyCopy_->setEnabled(!running);
  }
}

// Three cases in order: a running sync shows its own text, a known backup disk shows its name and
// the project's state, and otherwise the line says the disk is not plugged in. The state is read
// from the model as it stands; the request at the end only prepares a later redraw.
void ProjectPanel::drawBackupStatus(const QString& project) {
  const BackupsModel& later = parts_.backups;
  QString line;
  if (later.projectSyncRunning()) {
    line = *later.projectSyncRunning();
  } else if (const std::optional<VolumeIdentity> disk = later.projectBackupVolume()) {
    const auto status = later.projectBackupStatus().constFind(project);
    // « … » stands in until the model has a status for this project. The replacement rewords the
    // shown line alone, and « archivés » becomes « sauvegardés » by the same rule.
    const QString state = status == later.projectBackupStatus().cend()
                              ? QStringLiteral("…")
                              : status->text().replace(QStringLiteral("archivé"), QStringLiteral("sauvegardé"));
    line = QStringLiteral("Sur ") + TwinDisks::besidePlugged(disk->name, disk->uuid, parts_.disks.volumes()) +
           QStringLiteral(" · ") + state;
  } else {
    line = QStringLiteral(
        "Le disque de sauvegarde des projets n'est pas branché : la copie se fera à son "
        "branchement.");
  }
  backupStatus_->setText(line);
  // Measured again when the project, its work disk or the backup disk changes.
  const std::optional<VolumeIdentity> disk = later.projectBackupVolume();
  const QString asked = project + QLatin1Char('\n') + parts_.projects.projectDisk().value(project) + QLatin1Char('\n') +
                        (disk ? disk->uuid : QString());
  // The key is stored before the request, so the redraw that follows the answer finds it unchanged
  // and does not ask again. Without this test, each redraw would start a new measurement.
  if (statusAskedFor_ != asked) {
    statusAskedFor_ = asked;
    parts_.backups.refreshBackupStatus(project);
  }
}

// During an event the two fixed rows replace the two choices. The choices are still filled while
// hidden, so they are up to date when the event ends.
void ProjectPanel::drawDisks(bool event, const std::optional<QString>& project,
                             const std::optional<Destination>& workPlace,
                             const std::optional<Destination>& backupPlace) {
  eventDisks_->setVisible(event);
  eventWork_->setVisible(event);
  eventBackup_->setVisible(event);
  if (event) {
    drawDiskRow(eventWork_, QStringLiteral("Travail"), parts_.disks.work(), workPlace, project);
    drawDiskRow(eventBackup_, QStringLiteral("Sauvegarde"), parts_.disks.backup(), backupPlace, project);
  }
  workChoice_->setVisible(!event);
  backupChoice_->setVisible(!event);
  // Free space comes from the cache, whose changed signal brings another redraw when its figures
  // move.
  const auto free = [this](const VolumeIdentity& d) { return space_->free(d); };
  const std::optional<VolumeIdentity> work = parts_.disks.work(), backup = parts_.disks.backup();
  const bool two = parts_.cards.twoDisks();
  workChoice_->setChoice(parts_.disks.mountedWork(), work ? std::optional<QString>(work->uuid) : std::nullopt, free,
                         parts_.disks.volumes());
  workChoice_->warning()->setVisible(!event && parts_.disks.mountedWork().isEmpty());
  // The work disk is left out of the backup list, so one disk cannot be picked for both copies:
  // with A and B mounted and A as work disk, only B is offered.
  QList<VolumeIdentity> backups;
  for (const VolumeIdentity& d : parts_.disks.mountedBackup())
    if (!work || d.uuid != work->uuid) backups.append(d);
  // Three states: empty for a single copy, the disk's identifier when there is a backup, and «
  // aucun » when two copies are wanted but no backup disk is there. The last must not be left
  // empty, or it would pass for a choice of one copy.
  std::optional<QString> backupSelection;
  if (two) backupSelection = backup ? backup->uuid : QStringLiteral("aucun");
  backupChoice_->setChoice(backups, backupSelection, free, parts_.disks.volumes());
  // The two lines exclude each other: this one needs the two-disk mode, the next one needs it off.
  noBackup_->setVisible(!event && two && !backup);
  oneCopy_->setVisible(!event && !two);
}

void ProjectPanel::drawReadiness(bool card) {
  // takeAt() hands over the layout item but not the widget in it, so both need deleting. The
  // widget goes through deleteLater() so that it is destroyed only once control is back in the
  // event loop.
  while (QLayoutItem* item = readinessColumn_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  std::optional<IngestPlan> plan;
  // The flag comes from the same card in the same refresh(), so the optional holds a value here.
  if (card) plan = services_.plan(*parts_.cards.card());
  readiness_->setVisible(plan.has_value());
  if (!plan) return;
  QStringList blockers = services_.blockers(*plan);
  for (const QString& b : blockers)
    readinessColumn_->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle"), b, 12, QFont::Normal,
                                                Theme::red(), true, readiness_));
  // Disk warnings matter only if something will be written, so a plan without copies shows none;
  // blockers are shown either way.
  if (!plan->copies.isEmpty())
    for (const QString& w : services_.warnings())
      readinessColumn_->addWidget(new SymbolLabel(QStringLiteral("externaldrive.badge.exclamationmark"), w, 12,
                                                  QFont::Normal, Theme::orange(), true, readiness_));
  // The green line needs both: no blocker, and at least one copy planned. An empty plan would
  // otherwise announce enough space for nothing.
  if (blockers.isEmpty() && !plan->copies.isEmpty()) {
    auto* enough = new SymbolLabel(QStringLiteral("checkmark"),
                                   QStringLiteral("Assez de place : ") + FrenchCounts::bytes(plan->totalBytes) +
                                       QStringLiteral(" nécessaires") + finishText(services_.estimatedFinish(*plan)),
                                   12, QFont::Normal, Theme::green(), true, readiness_);
    enough->setObjectName(QStringLiteral("enoughSpace"));
    readinessColumn_->addWidget(enough);
  }
}
