/*
 * Shows how far a project's archive has come, and warns before anything is deleted from the work
 * disk. Signals from five models end in refresh, which reads them afresh and rewrites the lines.
 * For the selected project it joins two sources: the mark kept in the settings, and the status
 * measured by ArchivesModel, which it asks for once per project and mark. The job row stands apart
 * from the selection and follows whichever archive job there is.
 */
#include "app/screens/projects/project_archive_rows.h"

#include "common/french_dates.h"

#include "app/model/archives_model.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/theme.h"
#include "core/volumes/twin_disks.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* link(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

// Replaces the whole style sheet, so border, alignment and size are set again with each colour.
// The job row calls it at every change of state.
void colourLink(QPushButton* b, const QColor& c) {
  b->setStyleSheet(
      QStringLiteral("QPushButton { border: none; text-align: left; color: %1; font-size: 12px; }").arg(Theme::css(c)));
}

QLabel* line(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setWordWrap(true);
  return l;
}

}  // namespace

// Both branches return a text, and refresh relies on this when it dereferences the result
// unchecked. A disk "ARCHIVE" and the year 2026 read "ARCHIVE/2026". The count of files and the
// permission to delete appear only when nothing has changed since.
std::optional<QString> ProjectArchiveRows::markText(const QString& date, const QString& disk, qint64 year, qint64 files,
                                                    bool changedSince) {
  const QString where = disk + QLatin1Char('/') + QString::number(year);
  if (!changedSince)
    return QStringLiteral("✓ Archivé et vérifié le ") + date + QStringLiteral(" sur ") + where + QStringLiteral(" (") +
           QString::number(files) +
           QStringLiteral(" fichiers). Tu peux le supprimer du disque de travail si tu as besoin de place.");
  return QStringLiteral("Archivé le ") + date + QStringLiteral(" sur ") + where +
         QStringLiteral(
             ", mais de nouveaux fichiers ont été importés depuis : relance « Archiver » avant de supprimer "
             "quoi que ce soit.");
}

QString ProjectArchiveRows::archiveGoneText(const QString& date, const QString& disk, qint64 year) {
  return QStringLiteral("Archivé le ") + date + QStringLiteral(" sur ") + disk + QLatin1Char('/') +
         QString::number(year) +
         QStringLiteral(", mais l'archive n'y est plus : relance « Archiver » avant de supprimer quoi que ce soit.");
}

// The copied Parts holds references, so the models must outlive this widget.
ProjectArchiveRows::ProjectArchiveRows(const Parts& parts, QWidget* parent) : QWidget(parent), parts_(parts) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  project_ = new QWidget(this);
  auto* projectColumn = new QVBoxLayout(project_);
  projectColumn->setContentsMargins(0, 0, 0, 0);
  projectColumn->setSpacing(6);
  endOfProject_ = link(QStringLiteral("Fin de projet…"), project_);
  endOfProject_->setObjectName(QStringLiteral("endOfProjectButton"));
  colourLink(endOfProject_, Theme::accent());
  helpAide(endOfProject_, HelpTexts::endOfProject());
  aide(endOfProject_, QStringLiteral("endOfProject"));
  status_ = line(project_);
  status_->setObjectName(QStringLiteral("archiveStatusLine"));
  mark_ = line(project_);
  mark_->setObjectName(QStringLiteral("archiveMarkLine"));
  projectColumn->addWidget(endOfProject_, 0, Qt::AlignLeft);
  projectColumn->addWidget(status_);
  projectColumn->addWidget(mark_);
  column->addWidget(project_);
  job_ = link(QString(), this);
  job_->setObjectName(QStringLiteral("archiveJobRow"));
  column->addWidget(job_, 0, Qt::AlignLeft);

  // The project is read at the click, not when the button is made, so the request is for the one
  // selected at that moment.
  connect(endOfProject_, &QPushButton::clicked, this, [this] {
    if (const std::optional<QString> p = parts_.cards.selectedProject()) parts_.archives.requestEndOfProject(*p);
  });
  connect(job_, &QPushButton::clicked, this, [this] {
    // The job may have gone since the row was drawn, hence the test before it is read.
    const std::optional<ArchiveJob>& job = parts_.archives.archiveJob();
    if (!job) return;
    // Shown, not queued: the sheet follows the job of that project.
    parts_.archives.showEndOfProject(ArchiveQueue::Job(job->project, std::nullopt, std::nullopt,
                                                       QStringLiteral("vantel"), QDateTime::currentDateTimeUtc()));
  });
  ArchivesModel& archives = parts_.archives;
  connect(&archives, &ArchivesModel::archiveJobChanged, this, &ProjectArchiveRows::refresh);
  connect(&archives, &ArchivesModel::archiveStatusChanged, this, &ProjectArchiveRows::refresh);
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &ProjectArchiveRows::refresh);
  connect(&parts_.cards, &CardsModel::selectedProjectChanged, this, &ProjectArchiveRows::refresh);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &ProjectArchiveRows::refresh);
  // Emptying the key makes the next refresh ask for the status again: a disk plugged in or out can
  // change the answer while project and mark stay the same.
  connect(&parts_.disks, &DisksModel::volumesChanged, this, [this] {
    refreshedFor_.clear();
    refresh();
  });
  refresh();
}

void ProjectArchiveRows::refresh() {
  const std::optional<QString>& project = parts_.cards.selectedProject();
  // While the library has an event, the project's lines are hidden even with a project selected.
  // The key is left as it is, so coming back to the same project and mark asks nothing new.
  const bool shown = project && !parts_.library.event();
  project_->setVisible(shown);
  if (shown) {
    const AppSettings& s = parts_.settings.settings();
    const auto mark = s.archivedProjects.constFind(*project);
    // A new mark (an archive made here or on another computer) is measured again.
    const QString asked = *project + QLatin1Char('\n') +
                          (mark != s.archivedProjects.cend() ? mark->date.toString(Qt::ISODateWithMs) : QString());
    // Without this test each refresh would ask for a status, and each archiveStatusChanged would
    // bring another refresh. The key is stored before the call, so a signal sent during it finds
    // the key already matching.
    if (refreshedFor_ != asked) {
      refreshedFor_ = asked;
      parts_.archives.refreshArchiveStatus(*project);
    }
    const QMap<QString, ProjectSync::Status>& statuses = parts_.archives.archiveStatus();
    // Looked up after the request, so a status stored during that call is already seen.
    const auto status = statuses.constFind(*project);
    // "Not archived" gets no status line; if there is a mark, the mark line below tells it
    // instead.
    const bool hasStatus = status != statuses.cend() && status->kind != ProjectSync::Status::Kind::notArchived;
    status_->setVisible(hasStatus);
    if (hasStatus) {
      status_->setText(QStringLiteral("Archive : ") + status->text() +
                       (s.continuousArchive.contains(*project) ? QStringLiteral(" · en continu") : QString()));
      const bool upToDate = status->kind == ProjectSync::Status::Kind::upToDate;
      status_->setStyleSheet(
          QStringLiteral("color: %1;").arg(Theme::css(upToDate ? Theme::green() : Theme::secondary())));
    }
    mark_->setVisible(mark != s.archivedProjects.cend());
    if (mark != s.archivedProjects.cend()) {
      const QString date = FrenchDates::day(mark->date);
      // With the mark's own archive plugged in, its measure outweighs the mark: what it lacks now is not to be
      // deleted from the work disk.
      std::optional<ProjectSync::Status::Kind> now;
      // The status counts only when the archive target has the disk and the year of the mark. If
      // the mark says 2025 and the target is 2026, now stays empty and the mark speaks alone. An
      // empty now equals no kind in the tests below.
      if (const std::optional<ArchivesModel::Target> target = parts_.archives.archiveTarget(*project);
          target && mark->diskUUID == target->disk.uuid && mark->year == target->year && status != statuses.cend())
        now = status->kind;
      const bool gone = now == ProjectSync::Status::Kind::notArchived;
      // Any one of the three reasons turns the line orange. A mark with changedSince false still
      // warns when its own archive is measured as waiting, and so does an archive that is gone.
      const bool changed = mark->changedSince || gone || now == ProjectSync::Status::Kind::waiting;
      // A mark without a UUID passes an empty one, so the disk's stored name can still be shown.
      const QString disk =
          TwinDisks::besidePlugged(mark->disk, mark->diskUUID.value_or(QString()), parts_.disks.volumes());
      // Gone comes first: changed is true then as well, but the text about newly imported files
      // would give the wrong reason.
      mark_->setText(gone ? archiveGoneText(date, disk, mark->year)
                          : *markText(date, disk, mark->year, mark->files, changed));
      mark_->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(changed ? Theme::orange() : Theme::green())));
    }
  }
  const std::optional<ArchiveJob>& job = parts_.archives.archiveJob();
  // Outside the test on the selected project, so a running job stays in view when another project,
  // or none, is selected.
  job_->setVisible(job.has_value());
  if (job) {
    // finished is tested before ok, so the result is read only for a job that has ended.
    if (!job->finished) {
      job_->setText(QStringLiteral("Archivage de ") + job->project + QStringLiteral(" en cours…"));
      colourLink(job_, Theme::accent());
    } else if (job->ok) {
      job_->setText(QStringLiteral("✓ Archive de ") + job->project + QStringLiteral(" vérifiée"));
      colourLink(job_, Theme::green());
    } else {
      job_->setText(QStringLiteral("⚠︎ Archive de ") + job->project + QStringLiteral(" à revoir"));
      colourLink(job_, Theme::orange());
    }
  }
}
