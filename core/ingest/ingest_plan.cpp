/*
 * Holds the value types of an import plan and their stored forms. Fingerprints and the folder
 * memory go to JSON and back; reading checks types and returns nothing for a malformed entry
 * instead of guessing. Dates are stored as seconds from one reference date, through the same pair
 * of functions both ways, so a change to one needs the matching change to the other.
 */
#include "core/ingest/ingest_plan.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>

namespace {
const QDateTime& referenceDate() {
  static const QDateTime ref(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
  return ref;
}
}  // namespace

// Whole milliseconds are kept as the fraction; dates before 2001 give negative numbers.
double secondsSinceReferenceDate(const QDateTime& date) {
  return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds) {
  // Rounded, not cut: 1.005 * 1000.0 comes out just below 1005 in floating point, and cutting
  // would lose a millisecond on the way back.
  return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

QJsonObject FileFingerprint::toJsonObject() const {
  QJsonObject o;
  o.insert(QStringLiteral("name"), name);
  // JSON numbers are doubles here, exact for whole sizes up to 2^53 bytes.
  o.insert(QStringLiteral("size"), static_cast<double>(size));
  o.insert(QStringLiteral("modified"), secondsSinceReferenceDate(modified));
  return o;
}

// QJsonObject keeps its keys sorted, so equal fingerprints give the same bytes.
QByteArray FileFingerprint::toJson() const { return QJsonDocument(toJsonObject()).toJson(QJsonDocument::Compact); }

// Needs all three keys with the right types and ignores any others. The date comes back in UTC;
// QDateTime compares instants, so it still equals the same moment in another time zone.
std::optional<FileFingerprint> FileFingerprint::fromJsonObject(const QJsonObject& o) {
  const QJsonValue n = o.value(QStringLiteral("name"));
  const QJsonValue s = o.value(QStringLiteral("size"));
  const QJsonValue m = o.value(QStringLiteral("modified"));
  if (!n.isString() || !s.isDouble() || !m.isDouble()) return std::nullopt;
  const double size = s.toDouble();
  // A size with a fraction, such as 12.5, is refused rather than cut to 12.
  if (size != std::floor(size)) return std::nullopt;
  return FileFingerprint{n.toString(), static_cast<qint64>(size), dateFromReferenceSeconds(m.toDouble())};
}

std::optional<FileFingerprint> FileFingerprint::fromJson(const QByteArray& json) {
  QJsonParseError err{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return fromJsonObject(doc.object());
}

// Source "DCIM/100/A.MOV" with target "2-RUSHS/Card/DCIM/100/A.MOV" gives "2-RUSHS/Card". A target
// that does not end in the card path gives its parent folder, and one without a slash gives an
// empty string.
QString PlannedCopy::folder() const {
  // The leading slash makes the match start at a folder boundary, so "A.MOV" does not match the
  // end of "XA.MOV".
  const QString suffix = QLatin1Char('/') + source.relativePath;
  if (!source.relativePath.isEmpty() && relativeTarget.endsWith(suffix))
    return relativeTarget.left(relativeTarget.size() - suffix.size());
  const qsizetype slash = relativeTarget.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : relativeTarget.left(slash);
}

// Counts each planned copy once, however many disks it is written to.
qint64 IngestPlan::sumOfSizes(const QList<PlannedCopy>& copies) {
  qint64 total = 0;
  for (const PlannedCopy& c : copies) total += c.source.size;
  return total;
}

// The fallback serves for no project, an unknown project, or a project with no folder for this
// kind. A stored empty string is returned as it is.
QString FolderMemory::folder(const std::optional<QString>& project, bool photos, const QString& fallback) const {
  if (!project) return fallback;
  const auto it = byProject.constFind(*project);
  if (it == byProject.cend()) return fallback;
  const auto v = it->constFind(photos ? QStringLiteral("photo") : QStringLiteral("video"));
  return v == it->cend() ? fallback : *v;
}

void FolderMemory::set(const QString& folder, const QString& project, bool photos) {
  byProject[project][photos ? QStringLiteral("photo") : QStringLiteral("video")] = folder;
}

QJsonObject FolderMemory::toJson() const {
  QJsonObject projects;
  for (auto it = byProject.cbegin(); it != byProject.cend(); ++it) {
    QJsonObject kinds;
    for (auto k = it->cbegin(); k != it->cend(); ++k) kinds.insert(k.key(), k.value());
    projects.insert(it.key(), kinds);
  }
  return QJsonObject{{QStringLiteral("byProject"), projects}};
}

// One malformed project or folder rejects the whole memory. A missing kind is fine, but a project
// with neither kind gets no entry and so is gone after the next save.
std::optional<FolderMemory> FolderMemory::fromJson(const QJsonObject& object) {
  const QJsonValue by = object.value(QStringLiteral("byProject"));
  if (!by.isObject()) return std::nullopt;
  FolderMemory memory;
  const QJsonObject projects = by.toObject();
  for (auto it = projects.begin(); it != projects.end(); ++it) {
    if (!it.value().isObject()) return std::nullopt;
    const QJsonObject kinds = it.value().toObject();
    for (const QString& key : {QStringLiteral("video"), QStringLiteral("photo")}) {
      const QJsonValue v = kinds.value(key);
      if (v.isUndefined()) continue;
      if (!v.isString()) return std::nullopt;
      memory.byProject[it.key()][key] = v.toString();
    }
  }
  return memory;
}
