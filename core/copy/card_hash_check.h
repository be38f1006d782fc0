#pragma once

#include "core/ingest/copy_progress.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>
#include <stop_token>

// Compares new copies with the digests recorded when the same files were first imported.
namespace CardHashCheck {

// The relative targets whose source digest differs, as text, from the known one; files without a known digest
// never differ.
QStringList mismatches(const QList<CopyResult>& results, const QHash<QString, QString>& known);

// Whether the digest known for the path (hexadecimal text, in either case) differs from `hash`, read from its
// bytes; a path without one, or a record that is no digest, proves nothing either way.
bool differs(const QHash<QString, QString>& known, const QString& path, quint64 hash);

// The paths whose file below `folder`, read again from the disk, differs from its known digest; a file that cannot
// be read now proves nothing. Stops reading on a stop request.
QStringList unlike(const QHash<QString, QString>& known, const QString& folder, const QStringList& paths,
                   const std::stop_token& stop = {});

// Whether the file below `folder` reads as its card gave it; none when no digest is known for it or it cannot be read
// whole. Throws CancellationError on a stop request.
std::optional<bool> readsAsItsCard(const QHash<QString, QString>& known, const QString& folder, const QString& path,
                                   const std::stop_token& stop = {});

// Of the files a sync would copy over their older copy (`changed`, paths below both folders), those that must not
// take its place: the copy would be set aside for bytes that are not the card's. A file of `source` that reads as its
// card gave it always goes; one that does not, or that a check found bad (`damaged`), is held back when the copy is
// the card's or it was found bad; one with no card behind it and found sound follows `source`. Reads the files;
// throws CancellationError on a stop request.
QStringList keptFromReplacing(const QStringList& changed, const QString& source, const QString& copy,
                              const QHash<QString, QString>& known, const QSet<QString>& damaged,
                              const std::stop_token& stop = {});

// Per XXH64, the distinct disks a recorded copy of one card file was verified on against that digest.
using DisksByDigest = QHash<quint64, QSet<QString>>;
// The XXH64 of a card file, read from the card; none when it is not known (not read, unreadable, changed).
using CardDigest = std::function<std::optional<quint64>(const FileFingerprint& file)>;

// How many of the files are not verified on two distinct disks with the bytes the card holds: a file is saved only
// when its card digest is the one its copies on two disks were verified against. A name, a size and a date say
// nothing of the bytes, so a file whose digest is not known counts, as does a file never recorded. cardDigest is
// asked only of files that have copies on two disks under one digest. Empty: 0.
int notSavedTwice(const QSet<FileFingerprint>& files, const QHash<FileFingerprint, DisksByDigest>& verifiedOn,
                  const CardDigest& cardDigest);

}  // namespace CardHashCheck
