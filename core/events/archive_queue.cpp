/*
 * Keeps archive requests as JSON files in one folder, with the progress of each in a second file
 * beside it. enqueue writes a request, pending lists those still under their first name, setStatus
 * and status write and read the progress file, and finish renames the request so that pending no
 * longer takes it. The id ties these files together, so it is checked with isID before a file is
 * touched under it. Nothing is held in memory between calls: the folder's content is the whole
 * state.
 */
#include "core/events/archive_queue.h"

#include "common/absent_disk_words.h"
#include "core/events/exchange_date.h"
#include "core/events/json_field.h"
#include "core/events/json_file.h"
#include "core/events/path_check.h"
#include "core/ingest/project_name.h"
#include "platform/app_paths.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QUuid>

#include <algorithm>
#include <cerrno>

#include <dirent.h>

namespace ArchiveQueue {

namespace {

// Written into new jobs and required by pending; decodeJob lets other text through.
const QString endOfProject = QStringLiteral("finDeProjet");

QString requestPath(const QString& in, const QString& id) {
  return in + QLatin1Char('/') + id + QStringLiteral(".json");
}
// The dot inside the stem "<id>.etat" is what makes pending pass over these files.
QString statusPath(const QString& in, const QString& id) {
  return in + QLatin1Char('/') + id + QStringLiteral(".etat.json");
}

// An array at the root counts as a failure, just like malformed JSON.
std::optional<QJsonObject> objectOf(const QByteArray& json) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

// Names of the folder's entries, in the order the folder gives them; nothing when it cannot be read to its end.
std::optional<QStringList> namesIn(const QString& in) {
  DIR* dir = ::opendir(FileIO::nativePath(in).constData());
  if (!dir) return std::nullopt;
  QStringList names;
  // readdir returns null both at the end and on an error; only errno tells them apart, so it must
  // be zero beforehand.
  errno = 0;
  while (const dirent* e = ::readdir(dir)) names.append(FsName::decode(e->d_name));
  // Taken before closedir, which may set errno itself.
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return std::nullopt;
  return names;
}

}  // namespace

// QUuid writes lower-case hexadecimal while isID takes upper-case only: without toUpper, enqueue
// would refuse the new job. validated stays unset, so encode leaves its key out.
Job::Job(QString project, std::optional<QString> diskUUID, std::optional<int> year, QString requestedBy,
         QDateTime createdAt)
    : id(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()),
      action(endOfProject),
      project(std::move(project)),
      diskUUID(std::move(diskUUID)),
      year(year),
      requestedBy(std::move(requestedBy)),
      createdAt(std::move(createdAt)) {}

// These words are the file format as well as text to show: stateFromString matches against them,
// so changing one makes status files already written undecodable.
QString toString(State state) {
  switch (state) {
    case State::waiting: return QStringLiteral("en attente");
    case State::running: return QStringLiteral("en cours");
    case State::done: return QStringLiteral("terminé et vérifié");
    case State::failed: return QStringLiteral("erreur");
  }
  return {};
}

// The match is exact, case and accents included. The states are listed by hand: one added to the
// enum must be added here too, or its files read as nothing.
std::optional<State> stateFromString(const QString& text) {
  for (State s : {State::waiting, State::running, State::done, State::failed})
    if (toString(s) == text) return s;
  return std::nullopt;
}

QString folder() { return AppPaths::appSupport() + QStringLiteral("/Commandes"); }

bool isProjectName(const QString& project) {
  return ProjectName::existingFolder(project).has_value() && PathCheck::isSafe(project);
}

// With only hyphens, digits and A to F let through, an id can bring no slash or dot into the paths
// built from it.
bool isID(const QString& id) {
  if (id.size() != 36) return false;
  for (qsizetype i = 0; i < id.size(); ++i) {
    const char16_t c = id[i].unicode();
    // Hyphens follow groups of 8, 4, 4 and 4: positions 8, 8+5=13, 18 and 23, which leaves 12
    // digits up to 36.
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != u'-') return false;
    } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) {
      return false;
    }
  }
  return true;
}

QByteArray encode(const Job& job) {
  QJsonObject o{{QStringLiteral("id"), job.id},
                {QStringLiteral("action"), job.action},
                {QStringLiteral("project"), job.project},
                {QStringLiteral("requestedBy"), job.requestedBy},
                {QStringLiteral("createdAt"), ExchangeDate::write(job.createdAt)}};
  // An unset field has no key at all, rather than a null: decodeJob takes only an undefined value
  // as absent.
  if (job.diskUUID) o.insert(QStringLiteral("diskUUID"), *job.diskUUID);
  if (job.year) o.insert(QStringLiteral("year"), *job.year);
  if (job.validated) o.insert(QStringLiteral("validated"), *job.validated);
  return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QByteArray encode(const Status& status) {
  const QJsonObject o{{QStringLiteral("state"), toString(status.state)},
                      {QStringLiteral("message"), status.message},
                      {QStringLiteral("updatedAt"), ExchangeDate::write(status.updatedAt)}};
  return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

// Checks the shape only. Whether the action, the project name and the id fit a request is for
// pending to decide.
std::optional<Job> decodeJob(const QByteArray& json) {
  const auto o = objectOf(json);
  if (!o) return std::nullopt;
  Job job;
  const auto id = JsonField::text(o->value(QStringLiteral("id")));
  const auto action = JsonField::text(o->value(QStringLiteral("action")));
  const auto project = JsonField::text(o->value(QStringLiteral("project")));
  const auto requestedBy = JsonField::text(o->value(QStringLiteral("requestedBy")));
  const auto createdAt = ExchangeDate::read(o->value(QStringLiteral("createdAt")));
  if (!id || !action || !project || !requestedBy || !createdAt) return std::nullopt;
  job.id = *id;
  job.action = *action;
  job.project = *project;
  job.requestedBy = *requestedBy;
  job.createdAt = *createdAt;
  // A key that is present but of the wrong type refuses the whole job; it is not treated as
  // absent. The same holds for the two keys below.
  if (const QJsonValue v = o->value(QStringLiteral("diskUUID")); !v.isUndefined()) {
    job.diskUUID = JsonField::text(v);
    if (!job.diskUUID) return std::nullopt;
  }
  if (const QJsonValue v = o->value(QStringLiteral("year")); !v.isUndefined()) {
    const auto year = JsonField::integer(v, 1, 9999);
    if (!year) return std::nullopt;
    job.year = int(*year);
  }
  if (const QJsonValue v = o->value(QStringLiteral("validated")); !v.isUndefined()) {
    job.validated = JsonField::boolean(v);
    if (!job.validated) return std::nullopt;
  }
  return job;
}

std::optional<Status> decodeStatus(const QByteArray& json) {
  const auto o = objectOf(json);
  if (!o) return std::nullopt;
  const auto text = JsonField::text(o->value(QStringLiteral("state")));
  const auto message = JsonField::text(o->value(QStringLiteral("message")));
  const auto updatedAt = ExchangeDate::read(o->value(QStringLiteral("updatedAt")));
  if (!text || !message || !updatedAt) return std::nullopt;
  // An unknown state word makes the whole status unreadable, rather than falling back to waiting.
  const auto state = stateFromString(*text);
  if (!state) return std::nullopt;
  return Status{*state, *message, *updatedAt};
}

// Both refusals come before the first write, so a refused request leaves neither folder nor file
// behind.
QString enqueue(const Job& job, const QString& in) {
  if (!isProjectName(job.project) || !isID(job.id))
    throw FileError(EINVAL, requestPath(in, job.id),
                    QStringLiteral("Nom de projet non valable pour une demande d'archive : ") + job.project);
  // Not in the empty folder of the application folder's disk while it is not plugged in.
  if (const std::optional<QString> disk = AppPaths::absentDisk(in))
    throw FileError(ENODEV, requestPath(in, job.id), AbsentDiskWords::ofAppFolder(*disk));
  FileIO::makeFolders(in);
  QString path = requestPath(in, job.id);
  JsonFile::writeAtomically(path, encode(job));
  return path;
}

// Each file is judged alone: one that fails is skipped and the others are still listed.
QList<Job> pending(const QString& in) {
  const auto names = namesIn(in);
  if (!names) return {};
  QList<Job> jobs;
  for (const QString& name : *names) {
    if (!name.endsWith(QLatin1String(".json"))) continue;
    const QString stem = name.chopped(5);
    // "<id>.etat.json" leaves the stem "<id>.etat" and a finished "<id>.fait.json" leaves
    // "<id>.fait": both hold a dot and are passed over without being read.
    if (stem.contains(QLatin1Char('.'))) continue;
    const auto bytes = JsonFile::read(in + QLatin1Char('/') + name);
    if (!bytes) continue;
    const auto job = decodeJob(*bytes);
    // The id names the request's status and finished files: it must be the file's own.
    if (!job || job->action != endOfProject || !isProjectName(job->project) || job->id != stem || !isID(job->id))
      continue;
    jobs.append(*job);
  }
  // The folder gives its entries in no useful order. Requests with equal dates keep the order in
  // which the folder gave them.
  std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.createdAt < b.createdAt; });
  return jobs;
}

// Returns nothing in every case, so a caller cannot learn from it whether the status reached the
// disk.
void setStatus(const QString& id, State state, const QString& message, const QString& in) {
  if (!isID(id) || !AppPaths::mayWriteIn(in)) return;
  try {
    FileIO::makeFolders(in);
    JsonFile::writeAtomically(statusPath(in, id), encode(Status{state, message, QDateTime::currentDateTimeUtc()}));
  } catch (const FileError&) {
  }
}

std::optional<Status> status(const QString& id, const QString& in) {
  if (!isID(id)) return std::nullopt;
  const auto bytes = JsonFile::read(statusPath(in, id));
  if (!bytes) return std::nullopt;
  return decodeStatus(*bytes);
}

// The rename is what takes the request out of the queue: when it fails, the request keeps its name
// and pending lists it again.
void finish(const QString& id, const QString& result, const QString& in) {
  if (!isID(id)) return;
  QString kept;
  // Goes by code points, not UTF-16 units, so a letter stored as a surrogate pair is kept whole.
  // "en cours" becomes "encours".
  for (const char32_t c : result.toUcs4())
    if (QChar::isLetterOrNumber(c)) kept.append(QString::fromUcs4(&c, 1));
  if (kept.isEmpty()) kept = QStringLiteral("fait");
  try {
    FileIO::moveNoReplace(requestPath(in, id),
                          in + QLatin1Char('/') + id + QLatin1Char('.') + kept + QStringLiteral(".json"));
  } catch (const FileError&) {
  }
}

}  // namespace ArchiveQueue
