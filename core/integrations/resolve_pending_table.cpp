/*
 * Converts the waiting preparations to and from JSON and sorts what is read into requests and
 * entries kept as raw JSON. Adding merges by project name; removing compares the whole request
 * first.
 */
#include "core/integrations/resolve_pending_table.h"

#include <QJsonDocument>

ResolvePendingTable ResolvePendingTable::decode(const QByteArray& bytes) {
  ResolvePendingTable table;
  // Bytes that are not a JSON object give an empty object here, hence an empty table rather than
  // an error.
  const QJsonObject object = QJsonDocument::fromJson(bytes).object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    std::optional<ResolvePrepRequest> request;
    if (it.value().isObject()) request = ResolvePrepRequest::fromJson(it.value().toObject());
    if (request)
      table.entries.insert(it.key(), *request);
    else
      table.unreadable.insert(it.key(), it.value());
  }
  return table;
}

QByteArray ResolvePendingTable::encode() const {
  // The raw entries go in first, so a readable request under the same name replaces its raw one.
  QJsonObject object = unreadable;
  for (auto it = entries.cbegin(); it != entries.cend(); ++it) object.insert(it.key(), it.value().toJson());
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void ResolvePendingTable::add(const ResolvePrepRequest& request) {
  const QString key = request.projectName;
  const auto stored = entries.constFind(key);
  // A first request is merged with itself to take the same form as later merged ones.
  const ResolvePrepRequest entry = stored != entries.cend() ? stored->merged(request) : request.merged(request);
  entries.insert(key, entry);
  unreadable.remove(key);
}

bool ResolvePendingTable::removeIfUnchanged(const QString& project, const ResolvePrepRequest& ran) {
  const auto it = entries.constFind(project);
  if (it == entries.cend() || !(*it == ran)) return false;
  entries.remove(project);
  return true;
}
