#pragma once

#include "core/ingest/media_info.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Blackmagic RAW clips, read by the application's raw-clip tool (vantel-braw) through the maker's SDK, which this
// side only locates: the folder found is handed to the tool. Lookups happen once per run, on first use.
namespace BlackmagicRaw {

// The raw-clip tool, found like the other outside programs, and beside the application itself.
const std::optional<QString>& tool();
// The folder that holds the SDK's library, from the installs that carry it (see sdkCandidates).
const std::optional<QString>& library();
// The maker's player application, when installed.
const std::optional<QString>& player();
// Both the tool and the SDK were found.
bool available();

// The library file that marks an SDK folder on this platform.
QString sdkMarker();
// In this order: DaVinci Resolve, the Blackmagic RAW Player, the Blackmagic RAW SDK.
const QStringList& sdkCandidates();
// The first candidate that holds the marker.
std::optional<QString> libraryIn(const QStringList& candidates);

// True when the file's extension, lower-cased, is "braw".
bool isBraw(const QString& path);

// The tool's command line for a clip's facts: the SDK folder, "info", the clip. The tool answers one JSON line
// and exits 0; it exits 1 when the SDK or the clip cannot be opened and 2 when arguments are missing.
QStringList infoArguments(const QString& library, const QString& clip);

// The tool's one-line JSON answer to "info", as a record.
MediaInfo parse(const QJsonObject& answer);
// Runs the tool's "info" on a clip; nothing when it fails in any way or does not answer a JSON object.
std::optional<MediaInfo> read(const QString& tool, const QString& library, const QString& clip, double timeout);

}  // namespace BlackmagicRaw
