#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Blackmagic Proxy Generator: finds the application, adds a footage folder to its watch list ("watchFolderList" of
// its preferences) and restarts it so that it reads the list again. The application has no build for this system:
// its system side finds nothing, and the hand-over logic runs against the side a caller gives (tests).
class ProxyGeneratorLauncher {
 public:
  // What the launcher asks of the system.
  struct System {
    std::function<QStringList(const QString& folder)> list;     // entry paths of a folder; empty on error
    std::function<bool()> running;                              // the application found is running
    std::function<void()> quit;                                 // asks it to quit
    std::function<void(const QString& app)> open;               // starts it; failures are silent
    std::function<std::optional<QStringList>()> readWatchList;  // nothing when missing or not a list of texts
    std::function<void(const QStringList&)> writeWatchList;
    int quitChecks = 40;    // checks of a quitting application
    int quitCheckMs = 250;  // between two checks
  };
  static System systemSide();

  explicit ProxyGeneratorLauncher(System system = systemSide());

  // The first entry of "/Applications", then of "/Applications/DaVinci Resolve", named "Blackmagic Proxy
  // Generator…" with the extension "app"; nothing when none.
  std::optional<QString> appURL() const;
  QStringList watchFolders() const;
  bool isWatched(const QString& folder) const;

  // Main thread; returns at once and calls `done` on the main thread with nothing on success or a French message.
  // `context` ends the wait when it is deleted.
  void watchAndLaunch(const QString& folder, QObject* context, const std::function<void(std::optional<QString>)>& done);

 private:
  // Checks whether the application has quit, sleeping between checks; `then(false)` when it still runs after the
  // last sleep. Ends silently once `context` is gone.
  void awaitQuit(int sleepsLeft, const QPointer<QObject>& context, std::function<void(bool)> then);

  System system_;
};
