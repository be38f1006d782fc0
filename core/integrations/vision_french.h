#pragma once

#include <QHash>
#include <QString>

// The French words of the image classifier's labels, from the resource "vision-fr.txt" the library ships.
namespace VisionFrench {

// The resource's text; empty when it is missing.
const QString& raw();
// Label identifier ("sunset_sunrise") → French text, one "identifier=French" entry per line.
const QHash<QString, QString>& table();

// The table of a resource text; malformed lines are skipped and a later line replaces an earlier one.
QHash<QString, QString> parse(const QString& text);

}  // namespace VisionFrench
