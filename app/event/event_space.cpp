/*
 * Judges an event disk's room from its free and pending bytes, with caps that keep very large
 * settings from overflowing.
 */
#include "app/event/event_space.h"

#include <algorithm>
#include <limits>

namespace EventSpace {

qint64 threshold(qint64 alertGB) {
  // A margin of 0 or less would never warn before the disk is full.
  const qint64 gb = std::max<qint64>(alertGB, 1);
  constexpr qint64 unit = 1'000'000'000;
  return gb > std::numeric_limits<qint64>::max() / unit ? std::numeric_limits<qint64>::max() : gb * unit;
}

qint64 margin(qint64 alertGB, std::optional<qint64> capacity, qint64 averageCard) {
  const qint64 alert = threshold(alertGB);
  if (!capacity || *capacity <= 0) return alert;
  // Compared with half the maximum before doubling, since the doubling itself could overflow.
  const qint64 cards = averageCard > std::numeric_limits<qint64>::max() / 2 ? std::numeric_limits<qint64>::max()
                                                                            : std::max<qint64>(averageCard, 0) * 2;
  // With a 100 GB alert, a 500 GB disk and 32 GB cards, a tenth is 50 and two cards 64, so the
  // margin is 64 GB.
  return std::min(alert, std::max(*capacity / 10, cards));
}

int level(qint64 free, qint64 pending, qint64 alertGB, std::optional<qint64> capacity, qint64 averageCard) {
  // With 100 GB pending, less than 105 GB free gives 2.
  if (free < qint64(double(pending) * 1.05)) return 2;
  if (free - pending < margin(alertGB, capacity, averageCard)) return 1;
  return 0;
}

std::optional<int> cardsLeft(qint64 free, qint64 pending, qint64 averageCard) {
  if (averageCard < 1) return std::nullopt;
  const qint64 room = std::max<qint64>(free - pending, 0);
  return int(std::min<qint64>(room / averageCard, std::numeric_limits<int>::max()));
}

}  // namespace EventSpace
