/*
 * Builds a dialog with two pages, a form that prepares a project's archive and a view that follows
 * the job, and switches between them by whether the model's current job belongs to this project.
 * The form's state is the disk, the year and the continuous option; a change of disk or year
 * starts a background measure, then a redraw. Everything shown is derived again in refresh(),
 * which the models' signals, the space cache and finished measures call. Validation hands copies
 * of the choices to the archives model, and the job it creates comes back through
 * archiveJobChanged to turn the page.
 */
#include "app/screens/archives/archive_sheet.h"

#include "app/archives/archive_sheet_rules.h"
#include "app/archives/station_box.h"
#include "app/disks/disk_roles.h"
#include "app/import/card_intake_controller.h"
#include "app/model/archives_model.h"
#include "app/model/disks_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/space_cache.h"
#include "app/screens/shell/breaking_label.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/theme.h"
#include "common/french_counts.h"
#include "common/platform_words.h"
#include "core/events/project_archiver.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"
#include "platform/file_manager.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <utility>

// Widgets and connections come first, then choose(), measure() and refresh() in that order:
// measure() needs the disk and year that choose() sets, and refresh() draws what both have left.
ArchiveSheet::ArchiveSheet(SettingsModel& settings, ProjectsModel& projects, DisksModel& disks, ArchivesModel& archives,
                           ArchiveQueue::Job job, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      projects_(projects),
      disks_(disks),
      archives_(archives),
      job_(std::move(job)) {
  setObjectName(QStringLiteral("archiveSheet"));
  setWindowTitle(QStringLiteral("Fin de projet"));
  setFixedWidth(520);
  space_ = new SpaceCache(disks_, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(14);
  // The project's name goes on to further lines, also when it is one long word as the application names projects.
  auto* title = new BreakingLabel(QStringLiteral("Fin de projet · ") + job_.project);
  title->setFont(Theme::font(15, QFont::DemiBold));
  column->addWidget(title);

  stack_ = new QStackedWidget;
  // The form.
  auto* form = new QWidget;
  auto* f = new QVBoxLayout(form);
  f->setContentsMargins(0, 0, 0, 0);
  f->setSpacing(10);
  auto* rows = new QFormLayout;
  rows->addRow(QStringLiteral("Projet"), new BreakingLabel(job_.project));
  f->addLayout(rows);
  // Built without any disk to offer; refresh() fills it with the candidates and the current
  // choice.
  diskChoice_ = new DiskChoice(QStringLiteral("Disque de destination"), std::nullopt);
  diskChoice_->setObjectName(QStringLiteral("archiveDisk"));
  f->addWidget(diskChoice_);
  f->addWidget(diskChoice_->warning());
  auto* yearRow = new QHBoxLayout;
  auto* yearLabel = new QLabel(QStringLiteral("Année"));
  yearLabel->setFixedWidth(150);
  yearRow->addWidget(yearLabel);
  yearField_ = new QSpinBox;
  yearField_->setObjectName(QStringLiteral("archiveYear"));
  yearField_->setRange(1990, 2100);
  yearField_->setGroupSeparatorShown(false);
  yearField_->setAlignment(Qt::AlignCenter);
  yearField_->setFixedWidth(90);
  // The label beside it is no part of the field: a screen reader would read a bare number.
  yearLabel->setBuddy(yearField_);
  yearField_->setAccessibleName(yearLabel->text());
  yearRow->addWidget(yearField_);
  yearRow->addStretch(1);
  f->addLayout(yearRow);
  auto* figures = new QFormLayout;
  size_ = new QLabel;
  size_->setObjectName(QStringLiteral("archiveSize"));
  freeLabel_ = new QLabel;
  freeLabel_->setObjectName(QStringLiteral("archiveFree"));
  figures->addRow(QStringLiteral("Taille à copier"), size_);
  figures->addRow(QStringLiteral("Place libre"), freeLabel_);
  f->addLayout(figures);
  shortWarning_ = Theme::label(QStringLiteral("Pas assez de place sur ce disque : choisis-en un autre."),
                               {.size = 12, .colour = Theme::red(), .wrap = true});
  f->addWidget(shortWarning_);
  continuousBox_ = new QCheckBox(QStringLiteral("Archivage en continu (tant que ce disque est branché)"));
  continuousBox_->setObjectName(QStringLiteral("archiveContinuous"));
  helpAide(continuousBox_, HelpTexts::continuousArchive());
  aide(continuousBox_, QStringLiteral("continuousArchive"));
  f->addWidget(continuousBox_);
  sentence_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true});
  f->addWidget(sentence_);
  workNote_ = Theme::label(QStringLiteral("Le disque de travail de ce projet n'est pas branché."),
                           {.size = 12, .colour = Theme::orange(), .wrap = true});
  otherNote_ = Theme::label(QStringLiteral("Un autre archivage est en cours : attends qu'il soit fini."),
                            {.size = 12, .colour = Theme::orange(), .wrap = true});
  noDiskNote_ =
      Theme::label(QStringLiteral("Branche le disque d'archive. Un disque choisi ici devient un disque d'archive "
                                  "(modifiable dans les Réglages)."),
                   {.size = 12, .colour = Theme::orange(), .wrap = true});
  f->addWidget(workNote_);
  f->addWidget(otherNote_);
  f->addWidget(noDiskNote_);
  stack_->addWidget(form);

  // The progress.
  auto* progress = new QWidget;
  auto* p = new QVBoxLayout(progress);
  p->setContentsMargins(0, 0, 0, 0);
  p->setSpacing(8);
  progressDisk_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true});
  phase_ = new QLabel;
  phase_->setObjectName(QStringLiteral("archivePhase"));
  phase_->setStyleSheet(QStringLiteral("font-weight: 600;"));
  bar_ = new QProgressBar;
  bar_->setTextVisible(false);
  barText_ = Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true});
  barText_->setObjectName(QStringLiteral("archiveBarText"));
  busy_ = new QProgressBar;
  // An empty range, 0 to 0, makes Qt draw a moving busy indicator instead of a share done.
  busy_->setRange(0, 0);
  busy_->setMaximumWidth(120);
  busy_->setTextVisible(false);
  roleNote_ = Theme::label(QString(), {.size = 12, .colour = Theme::orange(), .wrap = true});
  roleNote_->setObjectName(QStringLiteral("archiveRoleNote"));
  message_ = Theme::label(QString(), {.size = 12, .colour = Theme::green(), .wrap = true});
  message_->setObjectName(QStringLiteral("archiveMessage"));
  for (QWidget* w : std::initializer_list<QWidget*>{progressDisk_, phase_, bar_, barText_, busy_, roleNote_, message_})
    p->addWidget(w);
  p->addStretch(1);
  stack_->addWidget(progress);
  column->addWidget(stack_);

  // « Afficher dans le gestionnaire de fichiers » has a line of its own: beside « Relancer l'archivage » and
  // « Fermer » it does not fit the sheet's width and would be cut.
  auto* revealRow = new QHBoxLayout;
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Adds each button to the given row in call order, so the order of the calls below is the order
  // on screen. Which ones are visible is left to refresh().
  auto button = [&](const QString& text, const char* name, QHBoxLayout* row) {
    auto* b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    row->addWidget(b);
    return b;
  };
  cancel_ = button(QStringLiteral("Annuler"), "archiveCancel", buttons);
  validate_ = button(QStringLiteral("Valider la fin de projet"), "archiveValidate", buttons);
  reveal_ = button(PlatformWords::apply(QStringLiteral("Afficher dans le Finder")), "archiveReveal", revealRow);
  revealRow->addStretch(1);
  clearJob_ = button(QStringLiteral("Effacer ce suivi"), "archiveClear", buttons);
  retry_ = button(QStringLiteral("Relancer l'archivage"), "archiveRetry", buttons);
  close_ = button(QStringLiteral("Fermer"), "archiveClose", buttons);
  background_ = button(QStringLiteral("Continuer en arrière-plan"), "archiveBackground", buttons);
  column->addLayout(revealRow);
  column->addLayout(buttons);

  // Leaving by this button answers the request as not validated; the two other closing buttons
  // appear once a job of this project exists, and answer it as validated.
  connect(cancel_, &QPushButton::clicked, this, [this] { closeRequest(false); });
  connect(validate_, &QPushButton::clicked, this, &ArchiveSheet::validate);
  // The job is read at the click, not when the sheet was built, and a job without a target reveals
  // nothing.
  connect(reveal_, &QPushButton::clicked, this, [this] {
    if (const auto& job = archives_.archiveJob(); job && job->target) FileManager::reveal(*job->target);
  });
  // Cleared, the finished job gives the form back: done, to follow no more; failed, to start again.
  for (QPushButton* b : {clearJob_, retry_})
    connect(b, &QPushButton::clicked, this, [this] { archives_.setArchiveJob(std::nullopt); });
  connect(close_, &QPushButton::clicked, this, [this] { closeRequest(true); });
  connect(background_, &QPushButton::clicked, this, [this] { closeRequest(true); });
  // The same disk chosen again starts no new measure. For another one, measure() runs before
  // refresh() because it clears the old size, which would otherwise be drawn beside the new disk.
  connect(diskChoice_, &DiskChoice::chosen, this, [this](const std::optional<QString>& uuid) {
    if (uuid == disk_) return;
    disk_ = uuid;
    measure();
    refresh();
  });
  // Same order as for the disk: the year is part of the destination path, so another year means
  // another folder to compare with.
  connect(yearField_, &QSpinBox::valueChanged, this, [this](int value) {
    if (value == year_) return;
    year_ = value;
    measure();
    refresh();
  });
  // Kept in the sheet until validate(); ticking the box writes no setting by itself.
  connect(continuousBox_, &QCheckBox::toggled, this, [this](bool on) { continuous_ = on; });
  connect(&archives_, &ArchivesModel::archiveJobChanged, this, &ArchiveSheet::refresh);
  connect(&disks_, &DisksModel::volumesChanged, this, &ArchiveSheet::refresh);
  connect(space_, &SpaceCache::changed, this, &ArchiveSheet::refresh);

  choose();
  measure();
  refresh();
}

// A project without an entry in the model's map gives nothing, not an empty identifier.
std::optional<QString> ArchiveSheet::projectDisk() const {
  const auto own = projects_.projectDisk().constFind(job_.project);
  return own == projects_.projectDisk().cend() ? std::nullopt : std::optional<QString>(*own);
}

// Worked out anew at each call from the present disks and settings, so the list follows disks that
// come and go while the sheet is open.
QList<VolumeIdentity> ArchiveSheet::candidates() const {
  return ArchiveSheetRules::candidates(disks_.externalDisks(), projectDisk(),
                                       DiskRoles::uuids(settings_.settings().workDisks));
}

// Looks the identifier up among the present candidates. disk_ may still hold a disk that has left
// the list: the result is then empty, and free() and measure() treat it like no disk at all.
std::optional<VolumeIdentity> ArchiveSheet::offered(const std::optional<QString>& uuid) const {
  return uuid ? DisksModel::firstWithUUID(candidates(), *uuid) : std::nullopt;
}

void ArchiveSheet::choose() {
  yearKnown_ = job_.year.has_value();
  year_ = job_.year.value_or(QDate::currentDate().year());
  if (!yearKnown_)
    archives_.guessYear(job_.project, this, [this](int year) {
      year_ = year;
      yearKnown_ = true;
      // The value comes from the guess, not from the user: with signals blocked, the field's
      // handler does not start a measure and a redraw of its own besides the two calls below.
      const QSignalBlocker blocked(yearField_);
      yearField_->setValue(year_);
      yearField_->setEnabled(true);
      measure();
      refresh();
    });
  disk_ = ArchiveSheetRules::initialDisk(job_.diskUUID, candidates(), disks_.mountedArchive(), projectDisk());
  continuous_ = settings_.settings().continuousArchive.contains(job_.project);
  // Both blockers last to the end of the function and cover the values set below, which are
  // already in year_ and continuous_.
  const QSignalBlocker a(yearField_), b(continuousBox_);
  yearField_->setValue(year_);
  yearField_->setEnabled(yearKnown_);
  continuousBox_->setChecked(continuous_);
}

// Room on the chosen disk, or nothing when it is not among the candidates, has no root path or its
// space is not known. refresh() then shows a dash.
std::optional<qint64> ArchiveSheet::free() const {
  const std::optional<VolumeIdentity> v = offered(disk_);
  if (!v || !v->rootPath) return std::nullopt;
  // Network volumes have their figure from the disks model; the others go through the cache, whose
  // changed signal redraws the sheet.
  if (v->isNetwork()) return disks_.networkSpace(*v).free;
  return space_->freeBytes(*v);  // measured in the background
}

// Compares the project's folder with its destination off the interface thread to learn what
// remains to copy. It leaves toCopy_ empty when the year, the source folder or the destination is
// missing.
void ArchiveSheet::measure() {
  toCopy_.reset();
  // Taken before the early returns, so that a measure still running is dropped even when the new
  // choice cannot be measured. Example: ticket 4 runs for one disk, another is chosen and the
  // counter becomes 5; the result that comes back with 4 is ignored.
  const int ticket = ++measureTicket_;
  if (!yearKnown_) return;  // measured once the year is known
  const std::optional<QString> source = disks_.projectFolderPath(job_.project);
  if (!source) return;
  const std::optional<Destination> to = disks_.destination(offered(disk_));
  if (!to) return;
  const QString dest = to->rootPath + QLatin1Char('/') + ProjectArchiver::relativeFolder(job_.project, year_);
  // The first function works on copies of the two paths and touches no member of the sheet; the
  // second one stores the result and redraws.
  Async::run(
      this,
      [source = *source, dest]() -> std::optional<ProjectSync::Pending> {
        try {
          return ProjectSync::pending(source, dest);
        } catch (const std::exception&) {
          // A comparison that fails, for instance on an unreadable folder, ends like one not made:
          // no size is known.
          return std::nullopt;
        }
      },
      [this, ticket](std::optional<ProjectSync::Pending> pending) {
        // Only the measure of the disk and year shown now is kept.
        if (ticket != measureTicket_) return;
        toCopy_ = std::move(pending);
        refresh();
      });
}

// Redraws the whole sheet from the models and its own fields. It starts no measure, so it can be
// called after any change, and a measure that ends can call it without starting another.
void ArchiveSheet::refresh() {
  // Read before anything is hidden, since Qt moves the focus away from a widget that disappears.
  // The QPointer becomes null if the redraw deletes that widget.
  const QPointer<QWidget> focused = QApplication::focusWidget();
  const bool focusHere = focused && isAncestorOf(focused);
  const std::optional<ArchiveJob>& job = archives_.archiveJob();
  // A job of another project leaves the form in place; while it runs, otherNote_ is shown and
  // validation is held back.
  const bool ours = job && job->project == job_.project;
  stack_->setCurrentIndex(ours ? 1 : 0);
  const QList<VolumeIdentity> offered = candidates();
  if (!ours) {
    diskChoice_->setChoice(
        offered, disk_, [this](const VolumeIdentity& v) { return space_->free(v); }, disks_.volumes());
    // Read once, so that the label, the warning and the button below all judge the same figure.
    const std::optional<qint64> room = free();
    size_->setText(ArchiveSheetRules::sizeText(toCopy_, disk_.has_value(), &FrenchCounts::bytes));
    freeLabel_->setText(room ? FrenchCounts::bytes(*room) : QStringLiteral("–"));
    shortWarning_->setVisible(ArchiveSheetRules::shortOfSpace(room, toCopy_));
    // The sentence needs a name even when no candidate matches: "Archive" then takes its place.
    const std::optional<VolumeIdentity> chosen = disk_ ? DisksModel::firstWithUUID(offered, *disk_) : std::nullopt;
    sentence_->setText(
        ArchiveSheetRules::sentence(chosen ? TwinDisks::besidePlugged(chosen->name, chosen->uuid, disks_.volumes())
                                           : QStringLiteral("Archive"),
                                    year_, job_.project));
    workNote_->setVisible(!disks_.projectFolderPath(job_.project));
    otherNote_->setVisible(job && !job->finished);
    noDiskNote_->setVisible(offered.isEmpty());
    // validate() tests the disk and year again, but a running job and the room on the disk are
    // weighed here.
    validate_->setEnabled(yearKnown_ && ArchiveSheetRules::canValidate(disk_, job && !job->finished, room, toCopy_));
  } else {
    progressDisk_->setText(TwinDisks::besidePlugged(job->diskName, job->diskUUID, disks_.volumes()) +
                           QStringLiteral(" · ") + QString::number(job->year));
    const bool running = !job->finished;
    phase_->setVisible(running);
    phase_->setText(job->phase);
    // While the job runs, one of three displays is shown: files compared, bytes copied, or the
    // busy indicator. Comparison wins, even if the copy's progress is still set. With toVerify at
    // 12 and verified at 3, the bar runs from 0 to 12, stands at 3 and the text begins "3 / 12".
    const bool counting = running && job->toVerify >= 1;
    // At least one byte in total is required because the bar's value is divided by it.
    const bool copying = running && !counting && job->progress && job->progress->bytesTotal >= 1;
    bar_->setVisible(counting || copying);
    barText_->setVisible(counting || copying);
    busy_->setVisible(running && !counting && !copying);
    if (counting) {
      bar_->setRange(0, int(job->toVerify));
      bar_->setValue(int(job->verified));
      barText_->setText(QString::number(job->verified) + QStringLiteral(" / ") + QString::number(job->toVerify) +
                        QStringLiteral(" fichiers comparés"));
    } else if (copying) {
      // Byte counts can exceed the int a QProgressBar takes, so the bar counts in thousandths: 3
      // GB done of 12 GB gives 1000 × 3 / 12 = 250.
      bar_->setRange(0, 1000);
      bar_->setValue(int(1000.0 * double(job->progress->bytesDone) / double(job->progress->bytesTotal)));
      QString text = FrenchCounts::bytes(job->progress->bytesDone) + QStringLiteral(" / ") +
                     FrenchCounts::bytes(job->progress->bytesTotal);
      if (job->progress->finishAt)
        text += QStringLiteral(" · fini vers ") + StationBox::hourText(*job->progress->finishAt);
      barText_->setText(text);
    }
    roleNote_->setVisible(job->roleNote.has_value());
    roleNote_->setText(job->roleNote.value_or(QString()));
    message_->setVisible(job->message.has_value());
    message_->setText(job->message.value_or(QString()));
    // The colour is set again at each redraw because the same label serves both outcomes, green
    // when the job is ok and orange otherwise.
    message_->setStyleSheet(
        QStringLiteral("font-size: 12px; color: %1;").arg(Theme::css(job->ok ? Theme::green() : Theme::orange())));
  }
  // The form shows cancel and validate; a running job, only the background button; a finished one,
  // close with either clear (ok) or retry (failed), and reveal if it has a target.
  const bool finished = ours && job->finished;
  cancel_->setVisible(!ours);
  validate_->setVisible(!ours);
  reveal_->setVisible(finished && job->target.has_value());
  clearJob_->setVisible(finished && job->ok);
  retry_->setVisible(finished && !job->ok);
  close_->setVisible(finished);
  background_->setVisible(ours && !job->finished);
  // The button that Enter triggers follows the step: validating on the form, continuing in the
  // background during the job, closing at its end.
  QPushButton* const next = ours ? (finished ? close_ : background_) : validate_;
  next->setDefault(true);
  // The keyboard was on what this step hides (« Valider… », the form): it goes to the step's own button.
  if (focusHere && focused && !focused->isVisibleTo(this)) next->setFocus(Qt::OtherFocusReason);
  // A window is not made as tall as its wrapped lines need at its width, and a stack is as tall as its tallest page,
  // hidden or not: the sheet takes the height of what it shows, so that its buttons stay on a screen at 200 %.
  const QMargins m = layout()->contentsMargins();
  // The width left to the page between the margins: 520 - 20 - 20 = 480.
  const int inner = width() - m.left() - m.right();
  const QWidget* page = stack_->currentWidget();
  const int shown = page->hasHeightForWidth() ? page->heightForWidth(inner) : page->sizeHint().height();
  // The layout's total counts the stack at its tallest page, so that share is taken out and the
  // current page's height put in. With a total of 700, a stack of 500 and a page of 200, the sheet
  // becomes 400 high.
  const int needed = layout()->totalHeightForWidth(width()) - stack_->heightForWidth(inner) + shown;
  // A fixed height is an equal minimum and maximum, so both are compared; when they already match,
  // no new layout is asked for.
  if (needed != minimumHeight() || needed != maximumHeight()) setFixedHeight(needed);
}

// Hands the choices over and leaves the sheet open: the page turns when the model announces the
// job.
void ArchiveSheet::validate() {
  if (!disk_ || !yearKnown_) return;
  // The callbacks hold this reference and copies of the choices, not the sheet, which may be
  // closed before they run. The model has to outlive them.
  ArchivesModel& archives = archives_;
  // The request is answered by the archive job once it exists: a missing disk leaves it waiting. The continuous
  // archive is set after the job has given the disk its archive role, so that its passes copy where the job does.
  disks_.withNightDisk(QStringLiteral("pour l'archive"), [&archives, project = job_.project, disk = *disk_,
                                                          year = year_, continuous = continuous_] {
    archives.archiveProject(project, disk, year, [&archives, project, disk, year, continuous] {
      // An unticked box passes no disk, which differs from passing the one just used for the job.
      archives.setContinuousArchive(project, continuous ? std::optional<QString>(disk) : std::nullopt, year);
    });
  });
}

// The flag is set before the model is told and the dialog closes, so that code reacting to either
// already reads closedByButton() as true. Cancelling ends in accept() too: the dialog's result
// does not tell the two answers apart, the argument does.
void ArchiveSheet::closeRequest(bool validated) {
  closedByButton_ = true;
  archives_.closeEndOfProject(validated);
  accept();
}
