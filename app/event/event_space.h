#pragma once

#include <QtGlobal>

#include <optional>

// How full an event disk is, from what it has free and what is still to arrive on it. Pure arithmetic: the
// reading of the disk is the controller's.
namespace EventSpace {

// The alert margin in bytes: whole gigabytes, at least one.
qint64 threshold(qint64 alertGB);

// The margin below which a disk is nearly full: the alert's, but on a disk of known size never more than what the
// event may still bring to it, the larger of a tenth of the disk and two cards of the event's average size. A small
// disk with room for many cards is not nearly full because the alert is set for large ones.
qint64 margin(qint64 alertGB, std::optional<qint64> capacity = std::nullopt, qint64 averageCard = 0);

// 2 when the pending bytes (with 5 % to spare) no longer fit, 1 when less than the margin would be left, else 0.
int level(qint64 free, qint64 pending, qint64 alertGB, std::optional<qint64> capacity = std::nullopt,
          qint64 averageCard = 0);

// How many more cards of the average size fit once the pending bytes are in; none without an average.
std::optional<int> cardsLeft(qint64 free, qint64 pending, qint64 averageCard);

}  // namespace EventSpace
