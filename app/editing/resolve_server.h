#pragma once

#include "app/state/app_settings.h"
#include "core/integrations/resolve_server_host.h"
#include "core/integrations/resolve_server_probe.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Heartbeat;
class Notifier;

// This computer's place around a shared DaVinci Resolve project server: hosting it, reaching the central
// computer's, or none; the host and library Resolve uses; whether the server answers (probed every minute, with one
// notice when it stops answering); keeping the host awake; and a backup of the open Resolve project every 30
// minutes while Resolve runs. Main thread; probes and backups run in the background.
class ResolveServer : public QObject {
  Q_OBJECT
 public:
  // What the service asks of the system; tests give their own.
  struct System {
    std::function<bool()> projectServerInstalled;
    std::function<bool()> resolveRunning;
    std::function<QList<ResolveServerProbe::Address>()> addresses;
    // Blocking; run off the main thread.
    std::function<bool(const QString& host, quint16 port)> probe;
    // Keeps the machine awake while the token lives.
    std::function<std::shared_ptr<void>(const QString& why)> keepAwake;
    std::function<void(const QString& title, const QString& body)> notify;
    // Blocking, off the main thread: exports the open project into its project folder. The success sentence, or
    // the failure's description.
    struct BackupOutcome {
      bool ok = false;
      QString text;
    };
    std::function<BackupOutcome(const QMap<QString, QString>& projectDirs, const QDateTime& at)> backup;
    std::function<QDateTime()> now;
  };
  // Its notifications go to `notifier`, which outlives the server.
  static System systemSide(Notifier& notifier);

  // What it reads of the application.
  struct Inputs {
    std::function<const AppSettings&()> settings;
    std::function<void(const std::function<void(AppSettings&)>&)> changeSettings;
    std::function<bool()> eventActive;
    // The status last read from the central computer; none when there is none.
    std::function<std::optional<QJsonObject>()> centralStatus;
    std::function<QList<VolumeIdentity>()> volumes;
    std::function<QMap<QString, QString>()> projectDisk;  // project folder → disk uuid
  };

  ResolveServer(Inputs inputs, System system, QObject* parent = nullptr);
  ~ResolveServer() override;

  // Derived at every read.
  ResolveServerPlace role() const;
  QString host() const;
  QString library() const;
  std::optional<QString> publishedHost() const;

  std::optional<bool> reachable() const { return reachable_; }
  std::optional<QString> backupMessage() const { return backupMessage_; }
  bool backingUp() const { return backingUp_; }
  bool awake() const { return awake_ != nullptr; }
  std::optional<QDateTime> lastBackupAttempt() const { return lastBackupAttempt_; }

  // The job "Serveur Resolve" every 60 s, and one pass now.
  void start(Heartbeat& heartbeat);
  // Keep-awake, probe, periodic backup.
  void tick();
  // Probes the server now; the answer comes within 3 seconds.
  void check();
  // A backup of the open Resolve project now, unless one runs.
  void backupNow();

  // As last read in the background (at each pass and each refreshFacts()).
  bool projectServerInstalled() const { return facts_.installed; }
  bool resolveRunning() const { return facts_.running; }
  QList<ResolveServerProbe::Address> addresses() const { return facts_.addresses; }
  // Reads them again, then runs `then` (on the main thread).
  void refreshFacts(std::function<void()> then = {});

  // The project folders a backup may write into, by name: those found at the top of each mounted disk, then the
  // disk each recorded project is on. Lists folders: call it off the main thread.
  static QMap<QString, QString> projectDirs(const QList<VolumeIdentity>& volumes,
                                            const QMap<QString, QString>& projectDisk);

 signals:
  void changed();

 private:
  struct Facts {
    bool installed = false;
    bool running = false;
    QList<ResolveServerProbe::Address> addresses;
  };
  ResolveServerHost::Published published() const;
  void setReachable(std::optional<bool> value);
  void pass();
  void lost();

  Inputs inputs_;
  System system_;
  std::optional<bool> reachable_;
  std::optional<QString> backupMessage_;
  bool backingUp_ = false;
  std::shared_ptr<void> awake_;
  std::optional<QDateTime> lastBackupAttempt_;
  Facts facts_;
};
