#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Whether a project's two copies, on the work disk and on the backup disk, hold the same footage and photos.
namespace ProjectCompleteness {

// The folders compared, in this order.
QStringList folders();

// The sentence for the two lists of project-relative paths: those the backup lacks, then those the work disk lacks.
QString text(const QStringList& missingOnBackup, const QStringList& missingOnWork);
// The same, led by the folders of each copy that could not be read, when there are any.
QString text(const QStringList& missingOnBackup, const QStringList& missingOnWork, const QStringList& unreadableOnWork,
             const QStringList& unreadableOnBackup);

// Lists both copies of `project` under the two roots and gives the sentence. Reads the disks: off the main thread.
// A name that is not a project folder name gives nothing.
std::optional<QString> compare(const QString& workRoot, const QString& backupRoot, const QString& project);

}  // namespace ProjectCompleteness
