#pragma once

#include "core/ingest/media_info.h"

#include <QString>
#include <QStringList>

#include <optional>

// Keywords from a clip's probed facts: slow motion, frame rate, picture class, log profile, lens, camera, place.
namespace AutoKeywords {

QStringList keywords(const MediaInfo& info);

// "S-Log3", "C-Log 3", "HLG"… or nothing.
std::optional<QString> colorProfile(const QString& profile);
// "25p", "29.97p"
QString fpsLabel(double fps);
// "FE 24-70", "50mm"… or nothing when the text names no focal length.
std::optional<QString> lens(const QString& model);

}  // namespace AutoKeywords
