#pragma once

#include "core/database/file_row.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// Whether the file shown in the clip detail can be opened now and from where, and when it cannot, which disk to
// plug in. Worked out afresh from the pane's rows and what the application knows at that moment; the one disk
// fact it needs, whether a file marked missing is back, is looked up beforehand off the main thread.
namespace ClipAvailability {

struct Context {
  // Where a row's file lies on its mounted disk; none when the disk is not mounted.
  std::function<std::optional<QString>(const FileRow&)> sourcePath;
  // The work disks: the settings' work roles and the active event's work disk.
  QSet<QString> workDisks;
  // Among the places of missing files, those where something exists now.
  QSet<QString> existing;
  // The disks other computers of the team hold, with who holds them.
  QMap<QString, QString> holders;
};

struct DiskMessage {
  QString title;
  QString detail;
  friend bool operator==(const DiskMessage&, const DiskMessage&) = default;
};

// The row, then the copies (the shown file comes first, and again among the copies).
QList<FileRow> candidates(const FileRow& row, const QList<FileRow>& copies);
// The copies, or the row alone when there are none.
QList<FileRow> listed(const FileRow& row, const QList<FileRow>& copies);

// The places whose existence `existing` must tell: those of the missing candidates on mounted disks.
QStringList placesToCheck(const FileRow& row, const QList<FileRow>& copies, const Context& context);

// The place from which the file opens now: candidates not missing (or missing but back), work disks first.
std::optional<QString> availablePath(const FileRow& row, const QList<FileRow>& copies, const Context& context);
// With no place available: the first candidate missing from a mounted disk.
std::optional<FileRow> lostRow(const FileRow& row, const QList<FileRow>& copies, const Context& context);
// What to plug in to open the file.
DiskMessage diskMessage(const FileRow& row, const QList<FileRow>& copies, const Context& context);

// The nearest place that exists, climbing from `path` one component at a time, but never above the disk's `root`.
QString nearestFolder(const QString& path, const QString& root, const std::function<bool(const QString&)>& exists);

}  // namespace ClipAvailability
