/*
 * Locates Resolve's configuration and scripting files, tells from /proc whether its program is
 * running, and prepares the environment for scripts that drive it. The paths follow from the two
 * settings held in the object, a root and a configuration folder.
 */
#include "core/integrations/resolve_places.h"

#include "core/integrations/resolve_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>

QString ResolvePlaces::defaultConfigFolder() {
  return QDir::homePath() + QStringLiteral("/.local/share/DaVinciResolve/configs");
}

QString ResolvePlaces::libraryList() const {
  return ResolveLibrary::listPath(configFolder.isEmpty() ? defaultConfigFolder() : configFolder);
}

ResolvePlaces ResolvePlaces::system(const QString& configFolder) {
  ResolvePlaces places;
  // When the variable is unset or empty, the root keeps the member's default.
  const QString root = qEnvironmentVariable("VANTEL_RESOLVE_ROOT");
  if (!root.isEmpty()) places.root = QDir::cleanPath(root);
  places.configFolder = configFolder;
  return places;
}

bool ResolvePlaces::scriptingInstalled() const { return QFileInfo(scriptingLibrary()).isFile(); }

bool ResolvePlaces::running() const {
  const QString wanted = QFileInfo(program()).canonicalFilePath();
  // An empty path means the program does not exist. It must stop here, because an unreadable "exe"
  // link also gives an empty target and would count as a match.
  if (wanted.isEmpty()) return false;
  const QDir proc(QStringLiteral("/proc"));
  for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    if (pid.isEmpty() || !pid.front().isDigit()) continue;
    const QString base = proc.filePath(pid);
    // This catches the program run directly; for a script, "exe" points to the interpreter, so the
    // command line is examined next.
    if (QFileInfo(base + QStringLiteral("/exe")).symLinkTarget() == wanted) return true;
    QFile cmdline(base + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly)) continue;
    // "sh /opt/resolve/bin/resolve": the first two words, the program or the interpreter and its script.
    const QList<QByteArray> words = cmdline.read(8192).split('\0');
    // A relative word only makes sense from the process's own working folder.
    const QString cwd = QFileInfo(base + QStringLiteral("/cwd")).symLinkTarget();
    for (qsizetype i = 0; i < std::min<qsizetype>(2, words.size()); ++i) {
      if (words[i].isEmpty()) continue;
      const QString word = QString::fromLocal8Bit(words[i]);
      if (QFileInfo(QDir(cwd).filePath(word)).canonicalFilePath() == wanted) return true;
    }
  }
  return false;
}

QMap<QString, QString> ResolvePlaces::scriptEnvironment() const {
  QMap<QString, QString> env;
  const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
  for (const QString& key : own.keys()) env.insert(key, own.value(key));
  env.insert(QStringLiteral("RESOLVE_SCRIPT_API"), scriptingFolder());
  env.insert(QStringLiteral("RESOLVE_SCRIPT_LIB"), scriptingLibrary());
  // Replaces an inherited PYTHONPATH instead of extending it; the other inherited variables pass
  // through, save the two set above.
  env.insert(QStringLiteral("PYTHONPATH"), modulesFolder());
  return env;
}
