#pragma once

#include "core/ingest/card_inspection.h"
#include "core/ingest/media_probe.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Recognises camera cards, lists their files and suggests a short camera name.
namespace CardInspector {

// (model key, short name): the key is a fragment of a camera model in lower-case letters and digits.
// The first row whose key the model contains wins.
using CameraTable = QList<QPair<QString, QString>>;

// The built-in table: r5c R5C, eosr7 R7, ilce7m5 A7V, a7v A7V, x100vi X100VI, dji DRONE.
const CameraTable& defaultShortNames();

// The folders below a volume's root that make it a camera card, in the order they are tested.
const QStringList& cameraFolders();

// True when one of the camera folders is a directory under `root`. Reads the disk afresh every time.
bool hasCardFolders(const QString& root);

// Walks everything below `root`, hidden entries too (the systems' clutter skipped with all it holds), and sorts the
// files; the camera is left unknown. Folders that cannot be read, and entries that are neither files nor folders, are
// listed on the inspection. A root that no longer exists gives an empty list. Throws CardReadError when an entry's
// properties cannot be read, or (code ETIMEDOUT) when the card has answered nothing for `stillness`: the entry then
// named is the one being read. Blocks; never call it on the main thread.
CardInspection list(const QString& root, std::chrono::milliseconds stillness = std::chrono::seconds(30));

// list(), then probes the videos and photos in their order, one at a time, until one names its camera.
CardInspection inspect(const QString& root, const MediaProbe& probe, const CameraTable& cameraTable);

// The short name of the first row whose key the normalised model (lower case, letters and digits only) contains.
std::optional<QString> shortCameraName(const QString& model, const CameraTable& table);

}  // namespace CardInspector
