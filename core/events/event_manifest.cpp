/*
 * Builds, stores and compares the list of a project's files that one computer publishes for the
 * others. On the publishing side a listing goes through fromListing, toJson and write; on the
 * reading side load finds the file, fromJson checks every field, and compare sets the result
 * against a local listing. The project name is both the file name and a field in the file, so it
 * is checked when the path is built and again when the contents are decoded.
 */
#include "core/events/event_manifest.h"

#include "core/events/exchange_date.h"
#include "core/events/json_field.h"
#include "core/events/json_file.h"
#include "core/events/path_check.h"
#include "core/events/unsafe_path_error.h"
#include "platform/file_io.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

namespace {

// The name must be a single path component, because path() puts it straight into a file name.
bool isProjectName(const QString& project) {
  return !project.isEmpty() && !project.contains(QLatin1Char('/')) && PathCheck::isSafeFolder(project);
}

}  // namespace

// The map's own size would count folders, not files.
qsizetype EventManifest::Comparison::missingCount() const {
  qsizetype n = 0;
  for (const QStringList& files : missing) n += files.size();
  return n;
}

EventManifest::EventManifest(QString project, QDateTime updated, QHash<QString, File> files)
    : project(std::move(project)), updated(std::move(updated)), files(std::move(files)) {}

EventManifest EventManifest::fromListing(const QString& project, const QDateTime& updated,
                                         const MirrorSync::Listing& entries) {
  QHash<QString, File> files;
  files.reserve(entries.size());
  for (auto it = entries.cbegin(); it != entries.cend(); ++it) files.insert(it.key(), File{it->size, it->modified});
  return EventManifest(project, updated, std::move(files));
}

// The name is checked before it is joined to the folder, so the result stays directly inside
// "manifestes".
std::optional<QString> EventManifest::path(const QString& in, const QString& project) {
  if (!isProjectName(project)) return std::nullopt;
  return in + QStringLiteral("/manifestes/") + project + QStringLiteral(".json");
}

// Walks the manifest, not the local listing, so files that exist only here are not reported. Files
// of equal size count as the same even when their dates differ.
EventManifest::Comparison EventManifest::compare(const MirrorSync::Listing& local,
                                                 const MirrorSync::PathFilter& only) const {
  Comparison out;
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    const QString& path = it.key();
    if (only && !only(path)) continue;
    // For a file listed with 100 bytes at 10:00, a local one with 80 bytes goes to newerHere if it
    // dates from 10:05, and to changed if it dates from 10:00 or before.
    const auto here = local.constFind(path);
    if (here == local.cend()) {
      const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
      // "Rushes/A/x.mov" is filed under "Rushes/A"; "x.mov" has no slash, so lastIndexOf gives -1
      // and it is filed under ".".
      const QString folder = slash <= 0 ? QStringLiteral(".") : path.left(slash);
      out.missing[folder].append(path);
      out.missingBytes += it->size;
    } else if (here->size != it->size) {
      (here->modified > it->modified ? out.newerHere : out.changed).append(path);
    }
  }
  // The files come out of a hash in no fixed order; sorting makes equal comparisons equal under
  // operator== and keeps lists steady between runs.
  for (QStringList& list : out.missing) std::sort(list.begin(), list.end());
  std::sort(out.changed.begin(), out.changed.end());
  std::sort(out.newerHere.begin(), out.newerHere.end());
  return out;
}

// Sizes are written as doubles, exact up to 2^53 bytes. QJsonObject keeps its keys sorted, so the
// hash's order does not show in the output.
QByteArray EventManifest::toJson() const {
  QJsonObject list;
  for (auto it = files.cbegin(); it != files.cend(); ++it)
    list.insert(it.key(), QJsonObject{{QStringLiteral("size"), double(it->size)},
                                      {QStringLiteral("modified"), ExchangeDate::write(it->modified)}});
  const QJsonObject root{{QStringLiteral("project"), project},
                         {QStringLiteral("updated"), ExchangeDate::write(updated)},
                         {QStringLiteral("files"), list}};
  return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<EventManifest> EventManifest::fromJson(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject root = doc.object();
  const auto project = JsonField::text(root.value(QStringLiteral("project")));
  const auto updated = ExchangeDate::read(root.value(QStringLiteral("updated")));
  const QJsonValue list = root.value(QStringLiteral("files"));
  if (!project || !isProjectName(*project) || !updated || !list.isObject()) return std::nullopt;
  QHash<QString, File> files;
  const QJsonObject entries = list.toObject();
  files.reserve(entries.size());
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    // One bad entry drops the whole manifest, since compare() would silently overlook a file left
    // out of the list.
    if (!PathCheck::isSafe(it.key()) || !it.value().isObject()) return std::nullopt;
    const QJsonObject f = it.value().toObject();
    const auto size = JsonField::byteCount(f.value(QStringLiteral("size")));
    const auto modified = ExchangeDate::read(f.value(QStringLiteral("modified")));
    if (!size || !modified) return std::nullopt;
    files.insert(it.key(), File{*size, *modified});
  }
  return EventManifest(*project, *updated, std::move(files));
}

void EventManifest::write(const QString& in) const {
  const auto file = path(in, project);
  // Refused before anything is created on disk.
  if (!file) throw UnsafePathError(project);
  FileIO::makeFolders(in + QStringLiteral("/manifestes"));
  JsonFile::writeAtomically(*file, toJson());
}

std::optional<EventManifest> EventManifest::load(const QString& in, const QString& project) {
  const auto file = path(in, project);
  if (!file) return std::nullopt;
  // The size limit is applied when reading, before any JSON is parsed.
  const auto bytes = JsonFile::read(*file, JsonFile::listMaxBytes);
  if (!bytes) return std::nullopt;
  auto manifest = fromJson(*bytes);
  // A file named after one project but holding another's list is refused, so compare() does not
  // run against the wrong project.
  if (!manifest || manifest->project != project) return std::nullopt;
  return manifest;
}
