#pragma once

#include "app/editing/editing_apps.h"
#include "core/integrations/resolve_places.h"
#include "core/integrations/resolve_prep_request.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <optional>

// How long a script may take, and where the scripts, the request files and python3 are.
struct ResolveRunOptions {
  double timeout = 300;
  double killAfter = 5;
  QString scriptsFolder;
  QString requestFolder;
  QString python;
};

// Hands a Resolve preparation to our script "resolve_prep.py", and a backup of the open project to
// "resolve_backup.py": completes the request (folders, the open-project rule), prepares the project's library and
// starts Resolve when it may, runs python3 with the request file, and reads the script's one-line JSON reply.
// run() and backup() block up to the time-out: call them from a worker. Never throws.
class ResolveRunner {
 public:
  using Result = EditingApps::ResolveOutcome;

  struct System {
    std::function<bool(const ResolvePlaces&)> running;                        // /proc by default
    std::function<void(const QString& program)> launch;                       // detached, failures ignored
    std::function<void(const QByteArray& request)> requestWritten = nullptr;  // tests look at what was sent
  };
  static System systemSide();

  // Empty texts take the defaults below.
  using Options = ResolveRunOptions;

  explicit ResolveRunner(ResolvePlaces places = ResolvePlaces::system(), System system = systemSide(),
                         Options options = {});

  // Any thread.
  void setPlaces(const ResolvePlaces& places);
  ResolvePlaces places() const;

  // Resolve is installed as an application and its scripting library is there.
  bool installed() const;
  // Installed, and running now (a look through /proc: blocking).
  bool ready() const;

  Result run(const ResolvePrepRequest& request) const;
  Result runScript(const QString& name, const QByteArray& json) const;
  // Saves the open project into "1-PROJET/BACKUPS RESOLVE" of the project folder of the same name.
  Result backup(const QMap<QString, QString>& projectDirs, const QDateTime& date) const;

  // The script's reply (none when the last line is no JSON object), its message and exit status.
  static Result result(const std::optional<QJsonObject>& reply, const QString& message, int exitStatus);
  // Everything the script printed: the last non-empty line is the reply.
  static Result fromOutput(const QByteArray& output, int exitStatus);

  // The project folders Resolve receives; a request without its own takes them (the settings' list).
  static QStringList defaultFolders();
  QStringList enabledFolders() const;
  void setEnabledFolders(const QStringList& folders);

  // "share/vantel-studio/scripts" beside the application's "bin".
  static QString defaultScriptsFolder();
  // A folder only this user can enter, in the session's runtime folder: never the shared temporary folder.
  static QString defaultRequestFolder();
  // python3 by its absolute path; "" when there is none.
  static QString defaultPython();

 private:
  ResolvePlaces currentPlaces() const;

  mutable std::mutex lock_;
  ResolvePlaces places_;
  System system_;
  Options options_;
  QStringList enabledFolders_ = defaultFolders();
};
