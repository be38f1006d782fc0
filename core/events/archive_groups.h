#pragma once

#include "core/events/finder_order.h"

#include <QList>
#include <QString>

#include <algorithm>

// The folders at the root of an archive disk as the archives panel lists them: hidden and system folders left out
// (a name beginning with ".", "$" or "_"), year folders first, each group from the last to the first in file-browser
// order (the latest year first, other folders from Z to A), names that rank together in their given order.
namespace ArchiveGroups {

// A name that reads whole as a signed decimal integer of 64 bits: an optional "+" or "-", then ASCII digits only.
bool isYear(const QString& name);

bool isShown(const QString& name);

// Whether the folder named a comes before the one named b.
bool before(const QString& a, const QString& b);

template <class Item, class Name>
QList<Item> ordered(QList<Item> items, Name name) {
  items.removeIf([&](const Item& item) { return !isShown(name(item)); });
  std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) { return before(name(a), name(b)); });
  return items;
}

}  // namespace ArchiveGroups
