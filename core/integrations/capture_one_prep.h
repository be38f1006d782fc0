#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <variant>

// The Capture One session hand-off: a session in the project's "1-PROJET" folder whose favourites are the
// project's photo folders, with a style given to photos that have none and every photo in one album, filled by a
// script run through "/usr/bin/osascript". Capture One has no build for this system, so isInstalled() is false and
// run() answers so; the rest of the request works through a runner the caller may replace.
namespace CaptureOnePrep {

extern const QString bundleID;  // "com.captureone.captureone16"

struct CaptureOneError {
  QString description;  // French, shown unchanged
  friend bool operator==(const CaptureOneError&, const CaptureOneError&) = default;
};
// A success sentence, or the failure.
using Result = std::variant<QString, CaptureOneError>;

// How one run of the script runner ended.
struct ScriptRun {
  std::optional<QString> launchError;  // the program could not be started: the system's description
  bool timedOut = false;
  int exitStatus = 0;
  QByteArray output;  // standard output and error together
};

struct Runner {
  std::function<bool()> installed;
  // program, arguments, time-out and kill delay in seconds; blocks.
  std::function<ScriptRun(const QString&, const QStringList&, double, double)> run;
};
// Capture One is looked for on this system; the script goes through the outside-program runner.
Runner systemRunner();

bool isInstalled();

// The folders under "7-PHOTOS/BRUTES" that directly hold a photo, sorted by path; never inside "CaptureOne" or the
// card mirror folder. Empty when the folder cannot be walked.
QStringList existingPhotoFolders(const QString& projectDir);

// The deepest folder holding all of them; nothing for an empty list or when only the root is shared.
std::optional<QString> commonFolder(const QStringList& folders);

// "<projectDir>/1-PROJET/<name>/<name>.cosessiondb".
QString sessionPath(const QString& projectDir, const QString& name);

// The script's text, Capture One's identifier inserted.
const QString& script();

// Prepares the session. Blocks up to 6 minutes: call it from a worker.
Result run(const QString& projectDir, const QString& name, const QStringList& photoFolders, const QString& style,
           const Runner& runner = systemRunner());

}  // namespace CaptureOnePrep
