/*
 * Turns a preparation request into JSON and back, folds a newer request into an older one, and
 * limits what a request may do while Resolve runs. Writing goes from toJsonText through toJson;
 * reading goes from fromJsonText through fromJson to the small readers above it, where one value
 * of the wrong type gives up the whole request instead of a part of it. merged and safe leave the
 * request they are called on as it is and return a changed copy. A new field has to be added to
 * toJson, fromJson and merged, or it gets lost on one of these paths.
 */
#include "core/integrations/resolve_prep_request.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <QSet>

#include <algorithm>
#include <climits>

namespace {

QJsonArray toArray(const QStringList& list) { return QJsonArray::fromStringList(list); }

QJsonObject listsToJson(const QMap<QString, QStringList>& map) {
  QJsonObject object;
  for (auto it = map.cbegin(); it != map.cend(); ++it) object.insert(it.key(), toArray(it.value()));
  return object;
}

QJsonObject textsToJson(const QMap<QString, QString>& map) {
  QJsonObject object;
  for (auto it = map.cbegin(); it != map.cend(); ++it) object.insert(it.key(), it.value());
  return object;
}

// An empty array is a valid, empty list; one element that is not a text fails the list, so a
// reader does not get a shortened one.
std::optional<QStringList> listFromJson(const QJsonValue& value) {
  if (!value.isArray()) return std::nullopt;
  QStringList list;
  for (const QJsonValue v : value.toArray()) {
    if (!v.isString()) return std::nullopt;
    list << v.toString();
  }
  return list;
}

std::optional<QMap<QString, QStringList>> listsFromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  QMap<QString, QStringList> map;
  const QJsonObject object = value.toObject();
  for (auto it = object.begin(); it != object.end(); ++it) {
    auto list = listFromJson(it.value());
    if (!list) return std::nullopt;
    map.insert(it.key(), *list);
  }
  return map;
}

std::optional<QMap<QString, QString>> textsFromJson(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  QMap<QString, QString> map;
  const QJsonObject object = value.toObject();
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().isString()) return std::nullopt;
    map.insert(it.key(), it.value().toString());
  }
  return map;
}

// JSON numbers arrive as doubles, so the whole value and its range are tested here: 1920.0 gives
// 1920, while 1920.5 (not whole) and 3000000000 (above INT_MAX) give nothing.
std::optional<int> integerFromJson(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const double d = value.toDouble();
  if (d != double(qint64(d)) || d < INT_MIN || d > INT_MAX) return std::nullopt;
  return int(d);
}

// An optional field: missing or null is absent; a value of the wrong type fails the record.
template <class T, class Read>
bool readOptional(const QJsonObject& object, const char* key, std::optional<T>& field, Read read) {
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return true;
  auto parsed = read(value);
  if (!parsed) return false;
  // Reached only with a parsed value: on a failure the field keeps what it held.
  field = std::move(*parsed);
  return true;
}

std::optional<QString> textFromJson(const QJsonValue& v) {
  return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}
std::optional<bool> boolFromJson(const QJsonValue& v) {
  return v.isBool() ? std::optional<bool>(v.toBool()) : std::nullopt;
}

}  // namespace

// Brings a side into the range instead of refusing it: 0 becomes 16, 1920 stays, 40000 becomes
// 32768.
int ResolvePrepRequest::timelineSide(int pixels) { return std::clamp(pixels, minTimelineSide, maxTimelineSide); }

QJsonObject ResolvePrepRequest::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("projectName"), projectName);
  // Resolve takes what it is given as the new project's format: a side of 0 or less never reaches it.
  o.insert(QStringLiteral("timelineWidth"), timelineSide(timelineWidth));
  o.insert(QStringLiteral("timelineHeight"), timelineSide(timelineHeight));
  o.insert(QStringLiteral("fps"), fps);
  o.insert(QStringLiteral("bins"), listsToJson(bins));
  o.insert(QStringLiteral("keywords"), listsToJson(keywords));
  // Presence is tested, not content: an empty map is still written as {} and reads back as
  // present, which keeps "none" apart from "not said".
  if (proxies) o.insert(QStringLiteral("proxies"), textsToJson(*proxies));
  if (onlyIfOpen) o.insert(QStringLiteral("onlyIfOpen"), *onlyIfOpen);
  if (projectDir) o.insert(QStringLiteral("projectDir"), *projectDir);
  if (library) o.insert(QStringLiteral("library"), *library);
  if (libraryDir) o.insert(QStringLiteral("libraryDir"), *libraryDir);
  if (libraryName) o.insert(QStringLiteral("libraryName"), *libraryName);
  if (serverHost) o.insert(QStringLiteral("serverHost"), *serverHost);
  if (serverLibrary) o.insert(QStringLiteral("serverLibrary"), *serverLibrary);
  if (marks) o.insert(QStringLiteral("marks"), textsToJson(*marks));
  if (folders) o.insert(QStringLiteral("folders"), toArray(*folders));
  if (userAsked) o.insert(QStringLiteral("userAsked"), *userAsked);
  return o;
}

QByteArray ResolvePrepRequest::toJsonText() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

std::optional<ResolvePrepRequest> ResolvePrepRequest::fromJson(const QJsonObject& o) {
  ResolvePrepRequest r;
  const QJsonValue name = o.value(QStringLiteral("projectName"));
  const auto width = integerFromJson(o.value(QStringLiteral("timelineWidth")));
  const auto height = integerFromJson(o.value(QStringLiteral("timelineHeight")));
  const QJsonValue fps = o.value(QStringLiteral("fps"));
  const auto bins = listsFromJson(o.value(QStringLiteral("bins")));
  const auto keywords = listsFromJson(o.value(QStringLiteral("keywords")));
  // A missing key yields an undefined value, which fails these type tests just as a wrong type
  // does, so no separate test for presence is needed.
  if (!name.isString() || !width || !height || !fps.isDouble() || !bins || !keywords) return std::nullopt;
  r.projectName = name.toString();
  // The sides are kept as read; the clamping happens when writing. A 0 read here stays 0 in the
  // request and leaves as 16 in toJson.
  r.timelineWidth = *width;
  r.timelineHeight = *height;
  r.fps = fps.toDouble();
  r.bins = *bins;
  r.keywords = *keywords;
  // The chain stops at the first field that fails; the half-filled request is then dropped.
  const bool ok = readOptional(o, "proxies", r.proxies, textsFromJson) &&
                  readOptional(o, "onlyIfOpen", r.onlyIfOpen, boolFromJson) &&
                  readOptional(o, "projectDir", r.projectDir, textFromJson) &&
                  readOptional(o, "library", r.library, textFromJson) &&
                  readOptional(o, "libraryDir", r.libraryDir, textFromJson) &&
                  readOptional(o, "libraryName", r.libraryName, textFromJson) &&
                  readOptional(o, "serverHost", r.serverHost, textFromJson) &&
                  readOptional(o, "serverLibrary", r.serverLibrary, textFromJson) &&
                  readOptional(o, "marks", r.marks, textsFromJson) &&
                  readOptional(o, "folders", r.folders, listFromJson) &&
                  readOptional(o, "userAsked", r.userAsked, boolFromJson);
  if (!ok) return std::nullopt;
  return r;
}

std::optional<ResolvePrepRequest> ResolvePrepRequest::fromJsonText(const QByteArray& text) {
  const QJsonDocument document = QJsonDocument::fromJson(text);
  // Text that does not parse gives a null document, which is not an object either, so broken JSON
  // and a top-level array both end here.
  if (!document.isObject()) return std::nullopt;
  return fromJson(document.object());
}

ResolvePrepRequest ResolvePrepRequest::merged(const ResolvePrepRequest& newer) const {
  // Starts blank, not as a copy: library, serverHost, serverLibrary and userAsked are set by no
  // line below and so are absent from the result, whatever the two requests held.
  ResolvePrepRequest r;
  r.projectName = projectName;
  r.timelineWidth = timelineWidth;
  r.timelineHeight = timelineHeight;
  r.fps = fps;
  r.bins = bins;
  for (auto it = newer.bins.cbegin(); it != newer.bins.cend(); ++it) {
    // A bin that only the newer request has starts from an empty list. With [a, b] here and [b, c]
    // in the newer one, the result is [a, b, c].
    QStringList list = r.bins.value(it.key());
    // The set answers whether a clip was met; the list beside it keeps the order of first
    // appearance, older clips first.
    QSet<QString> seen;
    QStringList unique;
    for (const QString& clip : list + it.value())
      if (!seen.contains(clip)) {
        seen.insert(clip);
        unique << clip;
      }
    r.bins.insert(it.key(), unique);
  }
  r.keywords = keywords;
  // A clip's keywords are replaced as a whole, not joined: [x] followed by [y] leaves [y].
  for (auto it = newer.keywords.cbegin(); it != newer.keywords.cend(); ++it) r.keywords.insert(it.key(), it.value());
  QMap<QString, QString> proxyMap = proxies.value_or(QMap<QString, QString>());
  if (newer.proxies)
    for (auto it = newer.proxies->cbegin(); it != newer.proxies->cend(); ++it) proxyMap.insert(it.key(), it.value());
  // Set even when the map is empty, unlike the marks below, which stay absent when there are none.
  r.proxies = proxyMap;
  r.onlyIfOpen = true;
  // Here and for the three fields below, a newer value wins by being present, even if it is empty;
  // folders too are replaced, not joined.
  r.projectDir = newer.projectDir ? newer.projectDir : projectDir;
  r.libraryDir = newer.libraryDir ? newer.libraryDir : libraryDir;
  r.libraryName = newer.libraryName ? newer.libraryName : libraryName;
  r.folders = newer.folders ? newer.folders : folders;
  QMap<QString, QString> markMap = marks.value_or(QMap<QString, QString>());
  if (newer.marks)
    for (auto it = newer.marks->cbegin(); it != newer.marks->cend(); ++it) markMap.insert(it.key(), it.value());
  if (!markMap.isEmpty()) r.marks = markMap;
  return r;
}

ResolvePrepRequest ResolvePrepRequest::safe(bool resolveRunning) const {
  ResolvePrepRequest r = *this;
  // Comparing the optional with true treats an absent userAsked like false. In the other cases
  // onlyIfOpen keeps its value, so a request already limited to an open project stays so.
  if (resolveRunning && userAsked != true) r.onlyIfOpen = true;
  return r;
}

int ResolvePrepRequest::pendingClips() const {
  // A set, because one clip may lie in several bins: [a, b] and [b, c] count as 3, not 4.
  QSet<QString> clips;
  for (const QStringList& bin : bins)
    for (const QString& clip : bin) clips.insert(clip);
  return int(clips.size());
}
