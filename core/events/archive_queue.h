#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// End-of-project archive requests: one JSON file each in the command folder, which is the queue itself. Requests
// may come from other programs, so every file is read defensively and its id, which names its files, must be a
// request id. Stateless; any thread.
namespace ArchiveQueue {

struct Job {
  QString id;      // a UUID, upper-case, with hyphens
  QString action;  // "finDeProjet"
  QString project;
  std::optional<QString> diskUUID;
  std::optional<int> year;
  QString requestedBy;
  QDateTime createdAt;
  std::optional<bool> validated;

  // A new request: a fresh id, the end-of-project action, not validated yet.
  Job(QString project, std::optional<QString> diskUUID, std::optional<int> year, QString requestedBy,
      QDateTime createdAt);
  Job() = default;

  friend bool operator==(const Job&, const Job&) = default;
};

enum class State { waiting, running, done, failed };
QString toString(State state);  // "en attente", "en cours", "terminé et vérifié", "erreur"
std::optional<State> stateFromString(const QString& text);

struct Status {
  State state = State::waiting;
  QString message;
  QDateTime updatedAt;
  friend bool operator==(const Status&, const Status&) = default;
};

// The application folder's "Commandes" (not created here).
QString folder();

// A project folder's name as a request may carry it: not blank, no "/", not "." or "..", not hidden, no NUL, not
// the set-aside folder nor a partial copy's name.
bool isProjectName(const QString& project);
// A request id: 36 characters, upper-case hexadecimal in groups of 8-4-4-4-12.
bool isID(const QString& id);

// Pretty-printed JSON, keys in order, absent fields left out, dates in the exchange form.
QByteArray encode(const Job& job);
QByteArray encode(const Status& status);
// Every required key with its type and range (the year from 1 to 9999); nothing otherwise.
std::optional<Job> decodeJob(const QByteArray& json);
std::optional<Status> decodeStatus(const QByteArray& json);

// Writes the request as "<id>.json" in the folder (created when missing); returns the file's path. Throws
// FileError (EINVAL for a project name that is no folder's, or an id that is no request's).
QString enqueue(const Job& job, const QString& in = folder());
// The waiting requests, oldest first; a file that cannot be read, does not decode, is not an end-of-project
// request, carries another id than its name or an unfit project is left out. An unreadable folder: none.
QList<Job> pending(const QString& in = folder());
// Writes "<id>.etat.json" with the time now; errors are dropped.
void setStatus(const QString& id, State state, const QString& message, const QString& in = folder());
// The request's last status; nothing when absent or unreadable.
std::optional<Status> status(const QString& id, const QString& in = folder());
// Renames "<id>.json" to "<id>.<result's letters and digits>.json" ("fait" when none are left); never replaces a
// file and drops its errors.
void finish(const QString& id, const QString& result, const QString& in = folder());

}  // namespace ArchiveQueue
