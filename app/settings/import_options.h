#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The rules of the import page that are more than a switch: the name pattern's custom mode and the RAW-only count.
namespace ImportOptions {

// Custom mode: chosen by the user, or a stored pattern that is none of the presets'.
bool customMode(bool customChosen, const QString& pattern);

// "aucun appareil", "1 appareil", "3 appareils": the cameras whose value is on.
QString rawOnlyCount(const QMap<QString, bool>& cameras);

// The camera names in ascending code-point order.
QStringList sortedCameras(const QMap<QString, bool>& cameras);

}  // namespace ImportOptions
