/*
 * Keeps an event's log as one JSON array per file. fileOf picks the file name, load reads the
 * array whole and moves an unreadable file aside, and append adds an entry by rewriting only the
 * end of the file. encode and decode fix the format between them: append relies on the array
 * closing with a bracket, and decode refuses the whole array if a single entry is malformed.
 */
#include "core/events/event_journal.h"

#include "core/events/json_file.h"
#include "core/ingest/project_name.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fractions of a second are dropped, so a date read back can be slightly earlier than the one
// written.
QString dateText(const QDateTime& date) {
  return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

// Lets Qt do the escaping: a JSON document needs an array or object at its root, so the text is
// wrapped in an array and the two brackets are cut off. The quotes around the text stay.
QByteArray jsonString(const QString& text) {
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

std::optional<QDateTime> parseDate(const QString& text) {
  static const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$)"));
  if (!form.match(text).hasMatch()) return std::nullopt;
  QDateTime d = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
  // The pattern checks only the shape: 2024-02-30T10:00:00Z passes it and is stopped here.
  if (!d.isValid()) return std::nullopt;
  d.setTimeZone(QTimeZone::utc());
  return d;
}

std::optional<EventLogEntry> entryOf(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  const QJsonValue id = o.value(QLatin1String("id")), date = o.value(QLatin1String("date")),
                   text = o.value(QLatin1String("text")), level = o.value(QLatin1String("level"));
  if (!id.isString() || !date.isString() || !text.isString() || !level.isDouble()) return std::nullopt;
  const QUuid uuid(id.toString());
  const double l = level.toDouble();
  const auto when = parseDate(date.toString());
  // The level must be a whole number within ±1e9, which keeps the conversion to int in range; 2.5
  // is refused.
  if (uuid.isNull() || !when || l != std::floor(l) || std::abs(l) > 1e9) return std::nullopt;
  return EventLogEntry{uuid, *when, text.toString(), int(l)};
}

[[noreturn]] void fail(const QString& file, int code) { throw FileError(code, file); }
[[noreturn]] void fail(const QString& file, const QString& what) { throw FileError(EINVAL, file, what); }

}  // namespace

namespace EventJournal {

// Only the text goes through jsonString; the UUID and the date hold no character that JSON
// escapes.
QByteArray encode(const EventLogEntry& entry) {
  return R"({"id":")" + entry.id.toString(QUuid::WithoutBraces).toUpper().toLatin1() + R"(","date":")" +
         dateText(entry.date).toLatin1() + R"(","text":)" + jsonString(entry.text) +
         ",\"level\":" + QByteArray::number(entry.level) + '}';
}

QByteArray encode(const QList<EventLogEntry>& entries) {
  QByteArray out = "[";
  for (qsizetype i = 0; i < entries.size(); ++i) {
    if (i) out += ',';
    out += encode(entries[i]);
  }
  return out + ']';
}

// An empty array gives an empty list, which differs from nullopt, the answer for damaged content.
std::optional<QList<EventLogEntry>> decode(const QByteArray& bytes) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
  QList<EventLogEntry> entries;
  for (const auto& v : doc.array()) {
    auto e = entryOf(v);
    if (!e) return std::nullopt;
    entries.append(*e);
  }
  return entries;
}

// For a project component P, start second 1000 and id 7, the candidates are P-1000.json and
// P-1000-7.json. Without an id only the first is possible.
std::optional<QString> fileOf(const QString& folder, const EventRecord& event, bool fresh) {
  const auto project = ProjectName::pathComponent(event.project);
  if (!project || !event.startedAt.isValid()) return std::nullopt;
  const QString stem = QStringLiteral("%1-%2").arg(*project).arg(event.startedAt.toSecsSinceEpoch());
  const QString plain = folder + u'/' + stem + QStringLiteral(".json");
  if (!event.id) return plain;
  const QString own = folder + u'/' + stem + QStringLiteral("-%1.json").arg(*event.id);
  // A journal begun under the longer name must be found again on later calls, when fresh is no
  // longer set.
  if (QFileInfo::exists(own)) return own;
  // A fresh event has no journal yet: a file of its name is another event's, begun in the same second.
  if (fresh && QFileInfo::exists(plain)) return own;
  return plain;
}

Loaded load(const QString& file) {
  // exists() is false for a link whose target is gone, so links are tested apart and not taken for
  // an absent journal.
  if (!QFileInfo::exists(file) && !QFileInfo(file).isSymLink()) return {};
  const auto bytes = JsonFile::read(file);
  if (bytes) {
    if (auto entries = decode(*bytes)) return {*entries, std::nullopt};
  }
  // The damaged file is renamed, not deleted, and its new path is returned. QFile::rename refuses
  // a name already taken, so an earlier file set aside is not overwritten.
  const QString aside =
      file + QStringLiteral(".illisible-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  if (!QFile::rename(file, aside)) return {};
  return {{}, aside};
}

// Edits the file in place, without reading the earlier entries. For [A], the old bracket at offset
// 2 is overwritten by ",B]", giving [A,B]; for [] the byte before the bracket is "[", so no comma
// is added.
void append(const QString& file, const EventLogEntry& entry) {
  const QString folder = QFileInfo(file).path();
  if (!QDir().mkpath(folder)) fail(folder, EACCES);
  const QByteArray line = encode(entry);
  const QByteArray path = QFile::encodeName(file);
  // O_NOFOLLOW makes a symbolic link fail here instead of writing to its target. Only ENOENT leads
  // to creating a file.
  const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno != ENOENT) fail(file, errno);
    // The first line makes the file whole in one step.
    JsonFile::writeAtomically(file, '[' + line + ']');
    return;
  }
  // Closes the descriptor on each way out, including the exceptions thrown by fail.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) fail(file, errno);
  if (!S_ISREG(st.st_mode)) fail(file, QStringLiteral("ce n'est pas un fichier"));
  // The closing bracket, after any trailing white space.
  off_t end = st.st_size;
  char c = 0;
  while (end > 0) {
    if (::pread(fd, &c, 1, end - 1) != 1) fail(file, errno);
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') break;
    --end;
  }
  // A whole array has at least two characters; this also keeps end - 2 from going below zero.
  if (end < 2 || c != ']') fail(file, QStringLiteral("le journal est abîmé"));
  char before = 0;
  off_t at = end - 2;
  do {
    if (::pread(fd, &before, 1, at) != 1) fail(file, errno);
  } while ((before == ' ' || before == '\n' || before == '\r' || before == '\t') && at-- > 0);
  const QByteArray tail = (before == '[' ? QByteArray() : QByteArray(",")) + line + ']';
  // Written over the old bracket; a short write is undone so the file stays a whole array.
  const ssize_t written = ::pwrite(fd, tail.constData(), size_t(tail.size()), end - 1);
  if (written != tail.size() || ::fdatasync(fd) != 0) {
    // errno is saved before the undo calls, which may change it.
    const int reason = written < 0 ? errno : ENOSPC;
    [[maybe_unused]] const ssize_t undo = ::pwrite(fd, "]", 1, end - 1);
    // Cuts the file just after the restored bracket, removing any part of the new entry that was
    // written.
    [[maybe_unused]] const int cut = ::ftruncate(fd, end);
    fail(file, reason);
  }
}

}  // namespace EventJournal
