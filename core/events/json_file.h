#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// JSON files that other Macs and later runs read: written whole or not at all, read with a bound on their size.
namespace JsonFile {

// Files larger than this are not read: a peer's file never makes this Mac read without end.
inline constexpr qint64 maxBytes = 256LL * 1024 * 1024;
// What the files of the event exchange folder can hold, read at every pass from other computers: a status or a
// station file (a few hundred cards, imports and log lines), and a manifest or a receipt (a line per file of a
// project, half a million files).
inline constexpr qint64 statusMaxBytes = 4LL * 1024 * 1024;
inline constexpr qint64 listMaxBytes = 64LL * 1024 * 1024;

// Writes the bytes beside the file under a hidden temporary name, syncs them to the disk, renames them over the
// file and syncs the folder, so a reader sees the old file or the new one whole. The folder must exist. Throws
// FileError; the file then keeps its previous content and the temporary file is removed.
void writeAtomically(const QString& path, const QByteArray& bytes);

// The bytes of a regular file (a link is not followed, a FIFO or device is refused), or nothing when it cannot be
// read or passes `limit`. A file past its limit is skipped after `limit` bytes, with one line in the problem log
// (FileIO::reportProblem) until it reads again.
std::optional<QByteArray> read(const QString& path, qint64 limit = maxBytes);

// The object of a file that reads and parses as one JSON object; nothing otherwise.
std::optional<QJsonObject> readObject(const QString& path);

}  // namespace JsonFile
