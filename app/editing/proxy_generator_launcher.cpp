/*
 * Hands a footage folder to Blackmagic Proxy Generator by editing the application's watch list and
 * then starting it. watchAndLaunch looks the application up, and a folder that is already covered
 * needs at most a start. Otherwise the list is written while the application is stopped, which may
 * first mean asking it to quit and polling through awaitQuit. Listing, starting, quitting and the
 * preferences go through the functions held in system_, so the logic is the same whichever side
 * the constructor received.
 */
#include "app/editing/proxy_generator_launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {

const QString appName = QStringLiteral("Blackmagic Proxy Generator");

// The trailing slash makes prefix tests stop at folder names: "/v/Rushes/" is not a prefix of
// "/v/Rushes2/", while "/v/Rushes" would be. The root stays "/".
QString standardisedWithSlash(const QString& path) {
  QString p = QDir::cleanPath(path);
  if (!p.endsWith(QLatin1Char('/'))) p += QLatin1Char('/');
  return p;
}

}  // namespace

ProxyGeneratorLauncher::System ProxyGeneratorLauncher::systemSide() {
  // Proxy Generator has no build for this system: the folders it would be found in are listed all the same (they
  // do not exist here), and nothing runs, quits, opens or keeps a watch list.
  System s;
  s.list = [](const QString& folder) {
    QStringList paths;
    for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name))
      paths << entry.filePath();
    return paths;
  };
  s.running = [] { return false; };
  s.quit = [] {};
  s.open = [](const QString&) {};
  s.readWatchList = []() -> std::optional<QStringList> { return std::nullopt; };
  s.writeWatchList = [](const QStringList&) {};
  return s;
}

ProxyGeneratorLauncher::ProxyGeneratorLauncher(System system) : system_(std::move(system)) {}

std::optional<QString> ProxyGeneratorLauncher::appURL() const {
  for (const QString& folder : {QStringLiteral("/Applications"), QStringLiteral("/Applications/DaVinci Resolve")}) {
    for (const QString& entry : system_.list(folder)) {
      const QFileInfo info(entry);
      // The suffix is what follows the last dot, so "Blackmagic Proxy Generator 2.app" matches and
      // the same name ending in ".app.zip" does not.
      if (info.fileName().startsWith(appName) && info.suffix() == QStringLiteral("app")) return entry;
    }
  }
  return std::nullopt;
}

QStringList ProxyGeneratorLauncher::watchFolders() const { return system_.readWatchList().value_or(QStringList()); }

bool ProxyGeneratorLauncher::isWatched(const QString& folder) const {
  const QString path = standardisedWithSlash(folder);
  // A watched parent covers its subfolders: with "/v/Film" on the list, "/v/Film/2-RUSHS" counts
  // as watched.
  for (const QString& entry : watchFolders())
    if (path.startsWith(standardisedWithSlash(entry))) return true;
  return false;
}

void ProxyGeneratorLauncher::watchAndLaunch(const QString& folder, QObject* context,
                                            const std::function<void(std::optional<QString>)>& done) {
  const std::optional<QString> app = appURL();
  if (!app) {
    done(QStringLiteral("Proxy Generator introuvable : proxys non lancés."));
    return;
  }
  // Reads the preferences and the running state again at every step: other hand-overs may interleave.
  auto launch = [this, app = *app, done] {
    if (!system_.running()) system_.open(app);
    done(std::nullopt);
  };
  if (isWatched(folder)) {
    launch();
    return;
  }
  auto write = [this, folder, done, launch] {
    QStringList list = watchFolders();
    list.prepend(folder);
    system_.writeWatchList(list);
    // writeWatchList returns no result, so reading the list back is how a failed write is noticed.
    if (!isWatched(folder)) {
      done(QStringLiteral("Impossible d'ajouter le dossier à Proxy Generator : ajoute-le à la main."));
      return;
    }
    launch();
  };
  if (!system_.running()) {
    write();
    return;
  }
  system_.quit();
  awaitQuit(system_.quitChecks, context, [folder, done, write](bool quit) {
    if (quit)
      write();
    else
      done(QStringLiteral("Proxy Generator n'a pas pu être relancé : ajoute ") + folder +
           QStringLiteral(" à ses dossiers surveillés."));
  });
}

void ProxyGeneratorLauncher::awaitQuit(int sleepsLeft, const QPointer<QObject>& context,
                                       std::function<void(bool)> then) {
  // Once the context is deleted the chain stops here, and the `done` given to watchAndLaunch is
  // not called.
  if (!context) return;
  if (!system_.running()) {
    then(true);
    return;
  }
  // The first check comes without a wait, so 40 sleeps of 250 ms give 41 checks over about ten
  // seconds.
  if (sleepsLeft == 0) {
    then(false);
    return;
  }
  QTimer::singleShot(system_.quitCheckMs, context,
                     [this, sleepsLeft, context, then = std::move(then)] { awaitQuit(sleepsLeft - 1, context, then); });
}
