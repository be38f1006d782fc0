/*
 * Runs the Python scripts that drive DaVinci Resolve and turns what they print into a Result, a
 * message or a ResolvePrepError. run() completes the request, gets the project library ready and
 * may start Resolve, while backup() only builds a list of target folders; both end in runScript().
 * That function writes the request to a private file, runs the script on it with a time limit and
 * removes the file. fromOutput() and result() then interpret the last line printed and the exit
 * status. The places and the enabled folders are guarded by lock_ and handed out as copies.
 */
#include "app/editing/resolve_runner.h"

#include "core/ingest/tool_paths.h"
#include "core/integrations/linked_app.h"
#include "core/integrations/resolve_library.h"
#include "platform/child_process.h"
#include "platform/tool_launch_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QUuid>

#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString notInstalled = QStringLiteral("DaVinci Resolve n'est pas installé.");
const QString noAnswer = QStringLiteral("Resolve ne répond pas.");

// The request file, created for this run only and readable by this user only.
std::optional<QString> writeRequest(const QString& folder, const QByteArray& bytes, QString& why) {
  // mkpath accepts a folder that already exists, whatever its mode, so the mode is set separately
  // each time.
  if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0) {
    why = QStringLiteral("Dossier des requêtes Resolve impossible à créer : ") + folder;
    return std::nullopt;
  }
  const QString path =
      QDir(folder).filePath(QStringLiteral("vantel-resolve-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"));
  const QByteArray native = QFile::encodeName(path);
  // O_EXCL makes the call fail if the name already exists, and O_NOFOLLOW refuses a symbolic link,
  // so the request goes into a new file. O_CLOEXEC keeps the descriptor from being inherited by
  // the programs run later.
  const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    why = QStringLiteral("Requête Resolve impossible à écrire : ") + QString::fromLocal8Bit(strerror(errno));
    return std::nullopt;
  }
  qsizetype done = 0;
  // write() may take only part of the bytes or be interrupted by a signal, so it continues from
  // `done` until all are written. On an error the partial file is removed.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      why = QStringLiteral("Requête Resolve impossible à écrire : ") + QString::fromLocal8Bit(strerror(errno));
      ::close(fd);
      ::unlink(native.constData());
      return std::nullopt;
    }
    done += n;
  }
  ::close(fd);
  return path;
}

}  // namespace

ResolveRunner::System ResolveRunner::systemSide() {
  System s;
  s.running = [](const ResolvePlaces& places) { return places.running(); };
  s.launch = [](const QString& program) {
    try {
      ChildProcess::launch(program, {});
    } catch (const std::exception&) {
      // A Resolve that does not start is the script's to report.
    }
  };
  return s;
}

ResolveRunner::ResolveRunner(ResolvePlaces places, System system, Options options)
    : places_(std::move(places)), system_(std::move(system)), options_(std::move(options)) {
  // Only empty options get a default. The Python path can still be empty afterwards, when no
  // python3 is found; runScript() reports that case.
  if (options_.scriptsFolder.isEmpty()) options_.scriptsFolder = defaultScriptsFolder();
  if (options_.requestFolder.isEmpty()) options_.requestFolder = defaultRequestFolder();
  if (options_.python.isEmpty()) options_.python = defaultPython();
}

void ResolveRunner::setPlaces(const ResolvePlaces& places) {
  std::lock_guard guard(lock_);
  places_ = places;
}

ResolvePlaces ResolveRunner::places() const { return currentPlaces(); }

// Returns a copy, so a caller works on one consistent set of places without holding the lock, even
// if setPlaces() runs meanwhile.
ResolvePlaces ResolveRunner::currentPlaces() const {
  std::lock_guard guard(lock_);
  return places_;
}

bool ResolveRunner::installed() const {
  const ResolvePlaces places = currentPlaces();
  return LinkedApps::isInstalled(LinkedApp::resolve, LinkedApps::systemFinder(places.root)) &&
         places.scriptingInstalled();
}

bool ResolveRunner::ready() const { return installed() && system_.running && system_.running(currentPlaces()); }

QStringList ResolveRunner::defaultFolders() {
  return {QStringLiteral("2-RUSHS"), QStringLiteral("3-SONS"), QStringLiteral("4-GRAPHISMES"),
          QStringLiteral("TIMELINES")};
}

QStringList ResolveRunner::enabledFolders() const {
  std::lock_guard guard(lock_);
  return enabledFolders_;
}

void ResolveRunner::setEnabledFolders(const QStringList& folders) {
  std::lock_guard guard(lock_);
  enabledFolders_ = folders;
}

QString ResolveRunner::defaultScriptsFolder() {
  // Without a Qt application object, the program's own link is read and its file name cut off.
  // "/opt/v/bin/app" gives "/opt/v/bin", and so "/opt/v/share/vantel-studio/scripts".
  const QString bin =
      QCoreApplication::instance()
          ? QCoreApplication::applicationDirPath()
          : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget().section(QLatin1Char('/'), 0, -2);
  return QDir::cleanPath(bin + QStringLiteral("/../share/vantel-studio/scripts"));
}

QString ResolveRunner::defaultRequestFolder() {
  // Qt checks that the runtime folder is this user's with mode 700, and makes one of its own otherwise.
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/vantel-studio");
}

QString ResolveRunner::defaultPython() {
  return ToolPaths::findIn(QStringLiteral("python3"), {}, ToolPaths::systemFolders()).value_or(QString());
}

// A boolean "ok" in the reply outweighs the exit status: true with status 1 is a success, false
// with status 0 a failure. Without that boolean, or without any reply, the status decides.
ResolveRunner::Result ResolveRunner::result(const std::optional<QJsonObject>& reply, const QString& message,
                                            int exitStatus) {
  const auto failure = [&] { return ResolvePrepError::failed(message.isEmpty() ? noAnswer : message); };
  if (!reply) {
    if (exitStatus == 0) return message;
    return failure();
  }
  const QJsonValue ok = reply->value(QStringLiteral("ok"));
  const bool failed = ok.isBool() ? !ok.toBool() : exitStatus != 0;
  if (!failed) return message;
  // Looked at only after a failure. This code gets its own kind, so callers can tell another open
  // project from other errors.
  if (reply->value(QStringLiteral("code")) == QJsonValue(QStringLiteral("autre_projet")))
    return ResolvePrepError::otherProjectOpen(message);
  return failure();
}

// Only the last line that is not empty counts, so a script may print anything before its reply.
// The output "début", then {"ok":true,"message":"fait"} gives the message "fait". A last line that
// is not a JSON object becomes the message itself.
ResolveRunner::Result ResolveRunner::fromOutput(const QByteArray& output, int exitStatus) {
  const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  const QString last = lines.isEmpty() ? QString() : lines.last();
  const QJsonDocument document = QJsonDocument::fromJson(last.toUtf8());
  std::optional<QJsonObject> reply;
  if (document.isObject()) reply = document.object();
  QString message = last;
  if (reply && reply->value(QStringLiteral("message")).isString())
    message = reply->value(QStringLiteral("message")).toString();
  return result(reply, message, exitStatus);
}

ResolveRunner::Result ResolveRunner::run(const ResolvePrepRequest& original) const {
  const ResolvePlaces places = currentPlaces();
  ResolvePrepRequest request = original.safe(system_.running(places));
  // Folders named in the request win over the runner's own setting.
  if (!request.folders) request.folders = enabledFolders();

  // An unset value counts as not true, so the library is prepared and Resolve started unless the
  // request explicitly says otherwise.
  if (request.onlyIfOpen != true) {
    const std::optional<QString> folder = request.libraryDir ? request.libraryDir : request.projectDir;
    if (folder && places.scriptingInstalled()) {
      const QString name = request.libraryName.value_or(request.projectName);
      const QString list = places.libraryList();
      // With a server host, the library list is only read: a matching entry gives its name, and
      // without one the request keeps the library it had.
      if (request.serverHost) {
        if (const auto entry = ResolveLibrary::find(*folder, ResolveLibrary::parse(ResolveLibrary::readText(list))))
          request.library = entry->name;
      } else {
        try {
          const ResolveLibrary::Outcome outcome = ResolveLibrary::ensure(*folder, name, list, system_.running(places));
          // Returns before Resolve is started or the script run, since the user has to add the
          // library first.
          if (const auto* needs = std::get_if<ResolveLibrary::NeedsUser>(&outcome))
            return ResolvePrepError::needsLibrary(needs->path, needs->name);
          if (const auto* existing = std::get_if<ResolveLibrary::Existing>(&outcome)) request.library = existing->name;
          if (const auto* added = std::get_if<ResolveLibrary::Added>(&outcome)) request.library = added->name;
        } catch (const VantelError& error) {
          return ResolvePrepError::failed(QStringLiteral("Bibliothèque Resolve impossible à préparer : ") +
                                          error.description());
        }
      }
      // Comes after the library step, so the list has been dealt with before Resolve starts. The
      // running state is asked again because that step takes time.
      if (!system_.running(places) && system_.launch) system_.launch(places.program());
    }
  }
  return runScript(QStringLiteral("resolve_prep"), request.toJsonText());
}

ResolveRunner::Result ResolveRunner::backup(const QMap<QString, QString>& projectDirs, const QDateTime& date) const {
  QJsonObject projects;
  // A project "Film" in "/w/Film" is sent as "Film" with "/w/Film/1-PROJET/BACKUPS RESOLVE".
  for (auto it = projectDirs.cbegin(); it != projectDirs.cend(); ++it)
    projects.insert(it.key(), QDir(it.value()).filePath(QStringLiteral("1-PROJET/BACKUPS RESOLVE")));
  QJsonObject request;
  // Local time to the minute, so two backups within the same minute carry the same stamp.
  request.insert(QStringLiteral("stamp"), date.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm")));
  request.insert(QStringLiteral("projects"), projects);
  return runScript(QStringLiteral("resolve_backup"), QJsonDocument(request).toJson(QJsonDocument::Compact));
}

// The installation and the script are checked before the request is written, so those failures
// leave no file behind. Once it is written, errors are caught and turned into an outcome, so
// control reaches the removal at the end.
ResolveRunner::Result ResolveRunner::runScript(const QString& name, const QByteArray& json) const {
  const ResolvePlaces places = currentPlaces();
  if (!places.scriptingInstalled()) return ResolvePrepError::failed(notInstalled);
  const QString script = QDir(options_.scriptsFolder).filePath(name + QStringLiteral(".py"));
  if (!QFileInfo(script).isFile())
    return ResolvePrepError::failed(QStringLiteral("Script ") + name + QStringLiteral(".py introuvable dans l'app."));
  QString why;
  const std::optional<QString> requestFile = writeRequest(options_.requestFolder, json, why);
  if (!requestFile) return ResolvePrepError::failed(why);
  if (system_.requestWritten) system_.requestWritten(json);

  Result outcome = ResolvePrepError::failed(noAnswer);
  try {
    // Thrown so that a missing interpreter takes the same path, and gives the same kind of
    // message, as one that cannot be started.
    if (options_.python.isEmpty()) throw ToolLaunchError(QStringLiteral("python3"), ENOENT);
    ChildProcess::Options opts;
    // With error output merged in, the last line of a Python traceback, which names the exception,
    // can become the failure message.
    opts.errorOutput = ChildProcess::ErrorOutput::merged;
    opts.environment = places.scriptEnvironment();
    const ChildProcess::Result run =
        ChildProcess::run(options_.python, {script, *requestFile}, opts, options_.timeout, options_.killAfter);
    if (run.timedOut) {
      // The limit is in seconds and the message in minutes: 600 gives 10, and 20, which rounds to
      // 0, is shown as 1.
      outcome = ResolvePrepError::timedOut(std::max(1, int(std::lround(options_.timeout / 60))));
    } else {
      // Follows the shell convention: a script ended by signal 9 gets status 137, which is never
      // zero and so reads as a failure when there is no reply.
      const int status = run.exit.signalled ? 128 + run.exit.number : run.exit.number;
      outcome = fromOutput(run.output, status);
    }
  } catch (const ToolLaunchError& error) {
    outcome = ResolvePrepError::failed(QStringLiteral("Python introuvable : ") + error.description());
  } catch (const std::exception& error) {
    outcome = ResolvePrepError::failed(QStringLiteral("Python introuvable : ") + QString::fromUtf8(error.what()));
  }
  QFile::remove(*requestFile);
  return outcome;
}
