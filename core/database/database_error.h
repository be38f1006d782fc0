#pragma once

#include <QString>

#include <exception>
#include <optional>

// A failure of the library told in French, with what it means for the file: SQLite's own texts are English and
// do not say whether the file is damaged or the disk full.
namespace DatabaseError {

// Room left under which a disk counts as full: SQLite then fails as often with an input/output error (its
// shared-memory file cannot grow) as with a full-disk one.
inline constexpr qint64 fullBelowBytes = 4 * 1024 * 1024;

// What a SQLite result code means for the file it came from.
QString codeText(int code);

// `freeBytes`: the room left on the disk of the file, when it was read.
QString describe(const std::exception& error, std::optional<qint64> freeBytes = std::nullopt);

}  // namespace DatabaseError
