#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The application's own crash reports: finding the recent ones and cleaning one of user, disk, project and
// computer names before the user sends it.
namespace CrashReport {

struct Found {
  QString path;
  QDateTime date;  // the file's modification date
  friend bool operator==(const Found&, const Found&) = default;
};

// At most 5 reports of the application ("<appName>…" ending ".ips" or ".crash") modified less than 30 days
// before `now`, newest first. An unreadable folder gives none.
QList<Found> recent(const QString& folder, const QString& appName, const QDateTime& now);

// Deletes the application's reports of `folder` that `recent` no longer lists, but for the newest, which the user
// may still be told of and send. A report that cannot be deleted stays.
void prune(const QString& folder, const QString& appName, const QDateTime& now);

// Moves the application's reports found in `waiting` into `folder`, never over a report of the same name there.
void takeWaiting(const QString& waiting, const QString& folder, const QString& appName);

// The title, the cleaned-by line and the cleaned report; none when the file cannot be read as UTF-8 text.
std::optional<QString> prepared(const QString& path, const QString& app, const std::optional<QString>& hostName,
                                const QString& userName, const QStringList& mountRoots, const QStringList& names = {});

// Home folders, mount roots of external disks, project folders, the computer's and user's names, identifiers,
// and the disk and project names this computer knows (`names`).
QString sanitize(const QString& text, const std::optional<QString>& hostName, const QString& userName,
                 const QStringList& mountRoots, const QStringList& names = {});

}  // namespace CrashReport
