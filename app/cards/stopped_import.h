#pragma once

#include "app/cards/user_notices.h"
#include "core/ingest/copy_progress.h"
#include "core/ingest/ingest_plan.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <exception>

// The texts and the library rows of an import that stopped on an error before its copy was verified.
namespace StoppedImport {

// The error's own French sentence for the application's errors, the system's text for the others.
QString describe(const std::exception& error);

// What the stopped job shows: what to do about a full disk, or that nothing of the file in hand is saved.
QString jobMessage(const std::exception& error);

// The notification that offers to resume the import named by the job id.
UserNotice notice(const std::exception& error, const QUuid& job);

// One result per planned copy, copied or not, none of them verified: the stopped ingest claims nothing.
QList<CopyResult> unverifiedResults(const IngestPlan& plan);

}  // namespace StoppedImport
