#pragma once

#include "core/copy/copy_progress.h"

#include <QHash>
#include <QStringList>

// Compares new copies with the digests recorded when the same files were first imported.
namespace CardHashCheck {

// The relative targets whose source digest differs, as text, from the known one; files without a known digest
// never differ.
QStringList mismatches(const QList<CopyResult>& results, const QHash<QString, QString>& known);

}  // namespace CardHashCheck
