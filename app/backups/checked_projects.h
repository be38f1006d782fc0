#pragma once

#include "core/copy/copy_coordinator.h"
#include "core/events/project_sync.h"
#include "core/ingest/ingest_plan.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The backups of the projects checked "à sauvegarder": each project's folder on the project-backup disk is brought
// up to date with its work disk, one way, replaced versions set aside first. Stateless; run() blocks its worker.
namespace CheckedProjects {

struct Entry {
  QString project;
  QString source;  // the project's folder on its work disk
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Outcome {
  qint64 copied = 0;
  QStringList failures;  // "project/path" per file not copied, the project alone when its sync stopped
  QMap<QString, ProjectSync::Status> statuses;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// `progress` is called from the worker before each project, numbered from 1; `log` for each project that stopped.
Outcome run(const QList<Entry>& entries, const Destination& dest, const QString& diskName, CopyCoordinator& copies,
            const std::function<void(const QString& line)>& progress, const std::function<void(const QString&)>& log);

QString startLine(const QString& diskName);
QString progressLine(const QString& project, int number, int count, const QString& diskName);
// The notice's body when files were copied; the message when some failed; none otherwise.
std::optional<QString> noticeBody(qint64 copied, const QString& diskName);
std::optional<QString> failureMessage(const QStringList& failures);
// What a run the user asked for says of the checked projects it leaves out: those already on the backup disk itself
// (a copy there would protect nothing), and, when nothing is left to copy, those whose folder is on no plugged work
// disk. None when the run goes ahead and leaves none out for being on that disk.
std::optional<QString> leftOutMessage(const QString& diskName, const QStringList& onItself, const QStringList& notFound,
                                      bool nothingLeft);

}  // namespace CheckedProjects
