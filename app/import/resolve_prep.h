#pragma once

#include "core/ingest/copy_progress.h"
#include "core/ingest/ingest_plan.h"
#include "core/integrations/resolve_prep_request.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Building the DaVinci Resolve preparation of an import.
namespace ResolvePrep {

// The clips of the copy that Resolve receives (verified on a disk, media, not a card-mirror file), each in the bin
// of its folder relative to the base; keywords by clip path. `base` is the sub-project folder ("" for the project).
ResolvePrepRequest request(const IngestPlan& plan, const QList<CopyResult>& results, const QString& projectFolder,
                           const QHash<QString, QStringList>& keywords, int width, int height, double fps,
                           const QString& base, const std::optional<QString>& name);

}  // namespace ResolvePrep
