#pragma once

#include "core/ingest/destination_problem.h"
#include "core/ingest/ingest_plan.h"

#include <QString>

#include <functional>
#include <optional>

// Before an import: the projects folder of each destination exists, is not synchronised with a cloud, can be
// written, and its volume has room for the plan with a margin.
namespace DestinationCheck {

inline constexpr double margin = 1.05;

// The first problem of the destination for that many bytes, or nothing. `held`: bytes of its volume's free space
// that copies running now were promised. `tryAFile`: whether a disk the kernel turned read-only behind its mount
// flags is looked for by making a file (a write to the disk, see VolumeInfo::refusesWrites).
std::optional<DestinationProblem> check(const Destination& destination, qint64 bytes, qint64 held = 0,
                                        bool tryAFile = true);

// Needed bytes (with the margin, rounded up) more than available: notEnoughSpace. The room is what the bytes
// `held` for copies running now leave of the available ones, never below 0; a problem carries that room.
std::optional<DestinationProblem> spaceProblem(qint64 bytes, qint64 available, const QString& volume, qint64 held = 0);

// The bytes free for this user on the volume holding the path; nothing when they cannot be read.
std::optional<qint64> available(const QString& path);

// The French sentence of a problem; byte counts are written by bytes.
QString describe(const DestinationProblem& problem, const std::function<QString(qint64)>& bytes);

}  // namespace DestinationCheck
