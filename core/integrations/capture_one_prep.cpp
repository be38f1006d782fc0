/*
 * Prepares a Capture One session for a project by running an AppleScript through osascript.
 * existingPhotoFolders() gathers the folders that hold photos; run() takes such a list, finds the
 * folder they share, and hands script() and its arguments to a Runner. The outcome becomes a
 * French sentence or a CaptureOneError. The three pieces of script text work only when joined in
 * order around the bundle identifier.
 */
#include "core/integrations/capture_one_prep.h"

#include "core/ingest/ingest_planner.h"
#include "core/ingest/media_kind.h"
#include "platform/child_process.h"
#include "platform/file_io.h"
#include "platform/folder_entries.h"
#include "platform/tool_launch_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

#include <cstring>
#include <functional>

const QString CaptureOnePrep::bundleID = QStringLiteral("com.captureone.captureone16");

namespace {

const QString osascript = QStringLiteral("/usr/bin/osascript");
// In seconds. Longer than the script's own 300-second time-out, so that a silent Capture One can
// be reported by the script itself before the process is stopped.
constexpr double scriptLimit = 360;
constexpr double killDelay = 5;

// Tidies the text of the path only: "/a/./b/" and "/a/x/../b" both become "/a/b" and compare
// equal, while symbolic links stay as written.
QString standardised(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The folder references are made before Capture One is addressed: inside its block it refuses to create the
// favourite from a path.
const char* const opening = R"(on run argv
	set {sessionPath, parentPath, sessionName, photoPath, styleName, folderList} to argv
	set fileName to sessionName & ".cosessiondb"
	set photoFolder to POSIX file photoPath
	set dayFolders to {}
	repeat with p in paragraphs of folderList
		if (p as text) is not "" then set end of dayFolders to {p as text, POSIX file (p as text)}
	end repeat
	with timeout of 300 seconds
		tell application id ")";

// Begins with the quote that closes the identifier and ends inside an open string, "open -b ",
// where script() inserts the identifier again. A document already open under the session's name is
// reused before the disk is looked at.
const char* const middle = R"("
			set d to missing value
			repeat with doc in documents
				if name of doc is fileName or name of doc is sessionName then set d to doc
			end repeat
			if d is missing value then
				if (do shell script "test -e " & quoted form of sessionPath & " && echo oui || echo non") is "oui" then
					do shell script "open -b )";

// After opening an existing file, waits up to 30 rounds of one second for its document. The album
// and the favourites are looked for before being made, so a second run can reuse them; a
// favourite's path is compared with and without a final slash. The style goes only to variants
// that have none, which keeps styles already applied.
const char* const closing = R"( " & quoted form of sessionPath
					repeat 30 times
						delay 1
						if exists (document fileName) then exit repeat
					end repeat
					set d to first document whose name is fileName
				else
					set d to make new document with properties {name:sessionName, path:parentPath, kind:session}
				end if
			end if
			set captures of d to photoFolder
			delay 2
			set withStyle to (styleName is not "" and (available styles) contains styleName)
			tell d
				set albums to (collections whose kind is album and name is "Toutes les photos")
				if albums is {} then
					set allPhotos to make new collection with properties {kind:album, name:"Toutes les photos"}
				else
					set allPhotos to first item of albums
				end if
				repeat with dayFolder in dayFolders
					set {p, folderRef} to dayFolder
					set fav to missing value
					repeat with c in (collections whose kind is favorite)
						try
							set f to POSIX path of (file of c as alias)
							if f is p or f is (p & "/") then set fav to c
						end try
					end repeat
					if fav is missing value then set fav to make new collection with properties {kind:favorite, file:folderRef}
					set current collection to fav
					delay 2
					if withStyle then
						repeat with v in variants
							if (count of styles of v) is 0 then apply style (layer 1 of v) named styleName
						end repeat
					end if
					add inside allPhotos variants variants
				end repeat
				set current collection to allPhotos
			end tell
		end tell
	end timeout
	return "ok"
end run
)";

QString decodedOutput(const QByteArray& output) { return QString::fromUtf8(output); }

}  // namespace

// Joined once, on the first call. Project values do not enter this text: they travel as arguments,
// so a quote in a session name cannot break the script.
const QString& CaptureOnePrep::script() {
  static const QString text =
      QString::fromUtf8(opening) + bundleID + QString::fromUtf8(middle) + bundleID + QString::fromUtf8(closing);
  return text;
}

bool CaptureOnePrep::isInstalled() {
  // Capture One has no build for this system: nothing registers under its identifier here.
  return false;
}

CaptureOnePrep::Runner CaptureOnePrep::systemRunner() {
  Runner r;
  r.installed = &isInstalled;
  r.run = [](const QString& program, const QStringList& arguments, double timeout, double killAfter) {
    ScriptRun out;
    try {
      ChildProcess::Options options;
      // osascript reports script errors on its error stream; merged, they reach run(), which
      // searches that text for the cause.
      options.errorOutput = ChildProcess::ErrorOutput::merged;
      const ChildProcess::Result result = ChildProcess::run(program, arguments, options, timeout, killAfter);
      out.timedOut = result.timedOut;
      // An end by signal follows the shell's convention: signal 9 gives 137, which is not 0, so
      // run() takes it as a failure.
      out.exitStatus = result.exit.signalled ? 128 + result.exit.number : result.exit.number;
      out.output = result.output;
    } catch (const ToolLaunchError& e) {
      out.launchError = QString::fromLocal8Bit(std::strerror(e.code()));
    }
    return out;
  };
  return r;
}

QStringList CaptureOnePrep::existingPhotoFolders(const QString& projectDir) {
  const QString root = projectDir + QStringLiteral("/7-PHOTOS/BRUTES");
  if (!FileIO::isDirectory(root)) return {};
  QSet<QString> folders;
  // By the names' bytes: Qt's listing leaves out a folder or photo named in Latin-1, whose folder would then be
  // missing from the session.
  std::function<void(const QString&)> walk = [&](const QString& folder) {
    // A folder that cannot be listed counts as empty, and the walk goes on with the others.
    for (const FolderEntries::Entry& entry : FolderEntries::of(folder).value_or(QList<FolderEntries::Entry>())) {
      const QString& name = entry.name;
      if (name.startsWith(QLatin1Char('.'))) continue;
      // Links to folders are not followed, so a link pointing back up cannot make the recursion
      // endless.
      if (entry.type == FolderEntries::Entry::Type::folder && !entry.link) {
        if (name == QStringLiteral("CaptureOne") || name == IngestPlanner::cardFolder) continue;
        walk(folder + QLatin1Char('/') + name);
      } else if (entry.type == FolderEntries::Entry::Type::file && MediaKinds::kindForPath(name) == MediaKind::photo) {
        folders.insert(standardised(folder));
      }
    }
  };
  walk(root);
  // A set has no fixed order; sorting gives the same list for the same folders.
  QStringList sorted(folders.begin(), folders.end());
  sorted.sort();
  return sorted;
}

// Compares whole path components, not characters: "/p/Jour 1" and "/p/Jour 10" share "/p". For
// "/a/b/c" and "/a/b/d" the lists agree on "/", "a" and "b", so the answer is "/a/b"; a single
// folder is its own answer.
std::optional<QString> CaptureOnePrep::commonFolder(const QStringList& folders) {
  if (folders.isEmpty()) return std::nullopt;
  auto parts = [](const QString& path) {
    QStringList p = standardised(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    p.prepend(QStringLiteral("/"));
    return p;
  };
  QStringList common = parts(folders.first());
  for (qsizetype i = 1; i < folders.size(); ++i) {
    const QStringList other = parts(folders[i]);
    qsizetype n = 0;
    while (n < common.size() && n < other.size() && common[n] == other[n]) ++n;
    common.resize(n);
  }
  // The root is itself one component, so fewer than two means nothing else is shared.
  if (common.size() < 2) return std::nullopt;
  return QStringLiteral("/") + common.mid(1).join(QLatin1Char('/'));
}

QString CaptureOnePrep::sessionPath(const QString& projectDir, const QString& name) {
  return projectDir + QStringLiteral("/1-PROJET/") + name + QLatin1Char('/') + name + QStringLiteral(".cosessiondb");
}

CaptureOnePrep::Result CaptureOnePrep::run(const QString& projectDir, const QString& name,
                                           const QStringList& photoFolders, const QString& style,
                                           const Runner& runner) {
  if (!(runner.installed ? runner.installed() : isInstalled()))
    return CaptureOneError{QStringLiteral("Capture One n'est pas installé")};
  // Having no photos is an ordinary sentence, not an error, and nothing is launched.
  if (photoFolders.isEmpty()) return QStringLiteral("aucune photo à ajouter");
  const QString session = sessionPath(projectDir, name);
  const QString parent = projectDir + QStringLiteral("/1-PROJET");
  const std::optional<QString> common = commonFolder(photoFolders);
  if (!common) return CaptureOneError{QStringLiteral("dossier des photos introuvable")};
  QDir().mkpath(parent);

  QSet<QString> unique;
  for (const QString& f : photoFolders) unique.insert(standardised(f));
  QStringList list(unique.begin(), unique.end());
  list.sort();
  // The six values after the script text follow the order of its "set {...} to argv" line. The
  // folders travel as one argument, one per line, which the script splits with "paragraphs".
  const QStringList arguments{QStringLiteral("-e"),        script(), session, parent, name, *common, style.trimmed(),
                              list.join(QLatin1Char('\n'))};
  const ScriptRun outcome =
      (runner.run ? runner.run : systemRunner().run)(osascript, arguments, scriptLimit, killDelay);
  // Looked at before the exit status, which keeps its default of 0 when the program did not start.
  if (outcome.launchError) return CaptureOneError{QStringLiteral("osascript : ") + *outcome.launchError};
  if (outcome.timedOut)
    return CaptureOneError{
        // The 6 is scriptLimit in minutes, written by hand: change both together.
        QStringLiteral("Capture One ne répond pas (plus de ") + QString::number(6) +
        QStringLiteral(" min), la préparation est arrêtée. Tes copies ne sont pas touchées : regarde si une fenêtre "
                       "attend une réponse dans Capture One, puis ouvre la session dans 1-PROJET.")};
  if (outcome.exitStatus != 0) {
    const QString text = decodedOutput(outcome.output);
    // -1712 is the code of an Apple event left without an answer in time; other failures show the
    // script's own text.
    if (text.contains(QStringLiteral("-1712")))
      return CaptureOneError{QStringLiteral("Capture One ne répond pas (une fenêtre attend peut-être une réponse)")};
    return CaptureOneError{text.trimmed()};
  }
  return QStringLiteral("session « ") + name + QStringLiteral(" » prête, photos affichées depuis « ") +
         QFileInfo(*common).fileName() + QStringLiteral(" » (sans copie)");
}
