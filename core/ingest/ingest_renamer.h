#pragma once

#include "core/ingest/ingest_plan.h"
#include "core/ingest/media_info.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// New names for the media files of a plan from a name pattern, numbered per folder in shooting order.
namespace IngestRenamer {

struct Token {
  QString label;
  QString token;
};
struct Preset {
  QString label;
  QString pattern;
};

extern const QString defaultPattern;  // "{date}_{camera}_{num}"
// The palette of the name editor, and ready-made patterns.
const QList<Token>& tokens();
const QList<Preset>& presets();

// True when the pattern holds a number token.
bool hasNumber(const QString& pattern);

// Called with a number skipped because another file of that name already lies at the destination.
using OnTaken = std::function<void(int number)>;
// The size of the file at a project-relative target on the work destination, nothing when there is none.
using ExistingSize = std::function<std::optional<qint64>(const QString& target)>;

// The sizes of the files under a folder of the work destination (the project's), each folder looked at once.
ExistingSize sizesUnder(const QString& root);

// The plan with its video, photo and audio files renamed and their sidecars following them; infos hold the capture
// dates (already corrected for the camera clock).
IngestPlan apply(const IngestPlan& plan, const QString& pattern, const QHash<QString, MediaInfo>& infos, int start,
                 int digits, const OnTaken& onTaken, const ExistingSize& existingSize);

}  // namespace IngestRenamer
