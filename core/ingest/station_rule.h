#pragma once

#include "core/ingest/copy_progress.h"
#include "core/ingest/ingest_plan.h"

#include <QList>
#include <QString>

// At an archive station: may the card be ejected once its copies are done?
namespace StationRule {

// True only when every planned file was verified on the archive disk and no copy failed its check anywhere.
bool canEject(const IngestPlan& plan, const QList<CopyResult>& results, const QString& archive);

}  // namespace StationRule
