#pragma once

#include <QtGlobal>

#include <optional>

// How full an event disk is, from what it has free and what is still to arrive on it. Pure arithmetic: the
// reading of the disk is the controller's.
namespace EventSpace {

// The alert margin in bytes: whole gigabytes, at least one.
qint64 threshold(qint64 alertGB);

// 2 when the pending bytes (with 5 % to spare) no longer fit, 1 when less than the margin would be left, else 0.
int level(qint64 free, qint64 pending, qint64 alertGB);

// How many more cards of the average size fit once the pending bytes are in; none without an average.
std::optional<int> cardsLeft(qint64 free, qint64 pending, qint64 averageCard);

}  // namespace EventSpace
