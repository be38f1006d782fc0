#pragma once

#include <QHash>
#include <QString>

// Describes clips with the on-device image classifier; here, the French words of its labels.
namespace OnDeviceDescriber {

// Built-in French words for common labels (words separated by blanks), used where the resource has none.
const QHash<QString, QString>& extraWords();

// Every resource entry with "_" written as blanks, plus the built-in entries the resource does not have.
// Built once; read-only afterwards.
const QHash<QString, QString>& frenchWords();

// The French word of one label, or the label with blanks for "_" when neither table knows it.
QString french(const QString& label);

}  // namespace OnDeviceDescriber
