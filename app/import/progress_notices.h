#pragma once

#include "app/cards/import_job.h"
#include "app/cards/user_notices.h"
#include "core/ingest/ingest_plan.h"

#include <QDateTime>

#include <optional>

// The two notices of a running card copy (it really started, it is half done) and the finish time of a planned
// import, from the last measured copy rate.
namespace ProgressNotices {

// The notice this progress of the job calls for, with the job's flag set; nothing when none is due. One report
// gives at most one notice, and each notice comes once per job.
std::optional<UserNotice> next(ImportJob& job, const QDateTime& now);

// When an import of the plan would end, at the rate measured on the last large import (bytes moved per second,
// counting the card's read and one write per disk); nothing without a rate.
std::optional<QDateTime> estimatedFinish(const IngestPlan& plan, std::optional<double> lastSpeed, bool twoDisks,
                                         const QDateTime& now);

// A time of day as the user's locale shows it in short form.
QString shortTime(const QDateTime& date);

}  // namespace ProgressNotices
