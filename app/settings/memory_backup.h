#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The folders that receive the copies of the application's memory, as the disks page edits them.
namespace MemoryBackup {

// "Copiée chaque jour dans 2 dossier(s), dernière fois 3 mars 2026 14:05."
QString summary(const QStringList& folders, const std::optional<QDateTime>& last);

// The folder appended, unless the list holds exactly that text already.
void add(QStringList& folders, const QString& path);
// Every entry equal to the path taken off; the others keep their order.
void remove(QStringList& folders, const QString& path);

}  // namespace MemoryBackup
