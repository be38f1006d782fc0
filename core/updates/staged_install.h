#pragma once

#include <QString>

#include <optional>

// A checked package turned into a staged tree beside the installed one, and the script that swaps the two once
// the application has quit. The installed tree is never written to while the application runs.
namespace StagedInstall {

struct Layout {
  QString tree;        // the installed tree (what `cmake --install` made): its parent gets the staged one
  QString appSupport;  // the application-support folder: "Anciennes versions" and the refused-start mark
  QString tempDir;     // where the script is written
  QString program = QStringLiteral("bin/vantel-studio");
  QString versionFile = QStringLiteral("share/vantel-studio/version.json");
  QString identifier = QStringLiteral("studio.vantel.VantelStudio");
  int watchSeconds = 5;  // a new build that ends with an error within this time is replaced by the old one
};

// The staged tree, beside the installed one.
QString stagingPath(const Layout& layout);
// Beside the installed tree: the old tree between the swap and its move to the kept versions, and a new tree that
// did not start on its way out.
QString asidePath(const Layout& layout);
QString refusedPath(const Layout& layout);
QString keptFolder(const Layout& layout);
// Left by the script when the new build did not start and the old one was put back.
QString refusedMarkPath(const Layout& layout);

// Unpacks the tar archive (compressed or not) into `dest`, which must not exist. Refuses the whole archive on an
// absolute path, a ".." part, a hard link, a device or other special entry, or a symbolic link that is absolute or
// leads out of the tree. Throws UpdateFail; on any failure `dest` is removed.
void unpack(const QString& package, const QString& dest);

// Checks the package against its announced SHA-256 before anything reads it as an archive, stages it, checks the
// staged tree is a newer build of this application, and writes the swap script. Returns the script's path. Throws
// UpdateFail with the user's sentence, or VantelError. Blocks: never on the main thread.
QString prepare(const QString& package, const QString& expectedSha256, qint64 build, const Layout& layout);

// The script's text, for a running build `build`: it waits for the process given as its argument to end.
QString swapScript(const Layout& layout, qint64 build);

// At start: a staged tree left by an interrupted install is removed; an old tree left beside the installed one by a
// swap cut short joins the kept versions (or is removed when it cannot be moved there whole), and so are a refused
// tree and unfinished copies among the kept versions. Returns the sentence to tell when the last install was rolled
// back by the script (the mark is removed).
std::optional<QString> cleanLeftovers(const Layout& layout);

}  // namespace StagedInstall
