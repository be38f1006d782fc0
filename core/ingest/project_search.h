#pragma once

#include "core/ingest/project_name.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// The matching behind the project field: case, accents, hyphens, underscores and spaces do not matter.
namespace ProjectSearch {

struct Item {
  QString name;  // the project's folder name
  QString disk;  // a disk that holds it, for display
  bool mounted = false;
  friend bool operator==(const Item&, const Item&) = default;
};
inline size_t qHash(const Item& i, size_t seed = 0) { return qHashMulti(seed, i.name, i.disk, i.mounted); }

// The items whose name matches the query, in their order; every item for a blank query.
QList<Item> filter(const QList<Item>& items, const QString& query);

// The folder name of a new project made from the query, or nothing when it makes no name or the project exists.
std::optional<QString> createName(const QList<Item>& items, const QString& query);

}  // namespace ProjectSearch
