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

  connect(endOfProject_, &QPushButton::clicked, this, [this] {
    if (const std::optional<QString> p = parts_.cards.selectedProject()) parts_.archives.requestEndOfProject(*p);
  });
  connect(job_, &QPushButton::clicked, this, [this] {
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
  connect(&parts_.disks, &DisksModel::volumesChanged, this, [this] {
    refreshedFor_.clear();
    refresh();
  });
  refresh();
}

void ProjectArchiveRows::refresh() {
  const std::optional<QString>& project = parts_.cards.selectedProject();
  const bool shown = project && !parts_.library.event();
  project_->setVisible(shown);
  if (shown) {
    if (refreshedFor_ != *project) {
      refreshedFor_ = *project;
      parts_.archives.refreshArchiveStatus(*project);
    }
    const AppSettings& s = parts_.settings.settings();
    const auto status = parts_.archives.archiveStatus().constFind(*project);
    const bool hasStatus =
        status != parts_.archives.archiveStatus().cend() && status->kind != ProjectSync::Status::Kind::notArchived;
    status_->setVisible(hasStatus);
    if (hasStatus) {
      status_->setText(QStringLiteral("Archive : ") + status->text() +
                       (s.continuousArchive.contains(*project) ? QStringLiteral(" · en continu") : QString()));
      const bool upToDate = status->kind == ProjectSync::Status::Kind::upToDate;
      status_->setStyleSheet(
          QStringLiteral("color: %1;").arg(Theme::css(upToDate ? Theme::green() : Theme::secondary())));
    }
    const auto mark = s.archivedProjects.constFind(*project);
    mark_->setVisible(mark != s.archivedProjects.cend());
    if (mark != s.archivedProjects.cend()) {
      const QString date = FrenchDates::day(mark->date);
      mark_->setText(*markText(date, mark->disk, mark->year, mark->files, mark->changedSince));
      mark_->setStyleSheet(
          QStringLiteral("color: %1;").arg(Theme::css(mark->changedSince ? Theme::orange() : Theme::green())));
    }
  }
  const std::optional<ArchiveJob>& job = parts_.archives.archiveJob();
  job_->setVisible(job.has_value());
  if (job) {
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
