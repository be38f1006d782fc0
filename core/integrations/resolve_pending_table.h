#pragma once

#include "core/integrations/resolve_prep_request.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

// The Resolve preparations waiting for their project to be opened, one per project name, as kept between launches:
// one JSON object of requests by project name. An entry that does not read back is kept aside as it was, so that
// it costs only itself and is never lost by the next write; a readable entry for its project replaces it.
struct ResolvePendingTable {
  QMap<QString, ResolvePrepRequest> entries;
  QJsonObject unreadable;

  static ResolvePendingTable decode(const QByteArray& bytes);
  QByteArray encode() const;

  // Stored merged into the entry of its project, or normalised when it is the first.
  void add(const ResolvePrepRequest& request);
  // Removes the entry only when it is still the one that was run: a preparation added meanwhile stays.
  bool removeIfUnchanged(const QString& project, const ResolvePrepRequest& ran);

  friend bool operator==(const ResolvePendingTable&, const ResolvePendingTable&) = default;
};
