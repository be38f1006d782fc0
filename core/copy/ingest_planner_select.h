#pragma once

#include "core/ingest/ingest_plan.h"

#include <QSet>

namespace IngestPlanner {

// The plan narrowed to the picked card paths, keeping the sidecar files of the picked clips (same folder, stem
// beginning with the clip's stem) whether picked or not, and no sidecar of an unpicked clip.
IngestPlan select(const IngestPlan& plan, const QSet<QString>& keep);

}  // namespace IngestPlanner
