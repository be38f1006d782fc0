#pragma once

#include "core/ingest/copy_progress.h"

#include <QHash>
#include <QSet>
#include <QStringList>

// Compares new copies with the digests recorded when the same files were first imported.
namespace CardHashCheck {

// The relative targets whose source digest differs, as text, from the known one; files without a known digest
// never differ.
QStringList mismatches(const QList<CopyResult>& results, const QHash<QString, QString>& known);

// How many of the files are verified on fewer than two distinct disks, given the disks each recorded file was
// verified on; files never recorded count too. Empty: 0.
int notSavedTwice(const QSet<FileFingerprint>& files, const QHash<FileFingerprint, QSet<QString>>& verifiedOn);

}  // namespace CardHashCheck
