#pragma once

#include "app/editing/proxy_jobs.h"
#include "core/volumes/volume_identity.h"
#include "platform/notifier.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class DisksModel;
class ImportsModel;
class LibraryModel;
class ProjectsModel;
class SettingsModel;
class WindowModel;

// The proxies of the model: the proxy jobs after imports and shoot returns, their resumption at start-up and on
// every mount, and the verified copy of a project's proxies to the proxy disk. Main thread.
class ProxiesModel : public QObject {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<ResolvePrepRequest(const ResolvePrepRequest&)> sharedResolve;
    std::function<EditingApps::ResolveOutcome(const ResolvePrepRequest&)> runResolve;  // blocking, on a worker
    std::function<void(const Notifier::Notification&)> notify;
    std::function<std::optional<QString>(const QString& project)> projectFolder;  // on the work disk
  };

  ProxiesModel(SettingsModel& settings, LibraryModel& library, DisksModel& disks, WindowModel& window,
               ImportsModel& imports, QObject* parent = nullptr);
  ~ProxiesModel() override;
  void setHooks(Hooks hooks);

  // Where EditingApps::queueProxies goes.
  ProxyJobs& jobs() { return *jobs_; }

  // The chosen proxy disk while it is mounted.
  std::optional<VolumeIdentity> proxyDiskVolume() const;
  // " · « Copier les nouveaux proxys » sur <disk> dans le panneau Projet", or "" without a mounted proxy disk.
  QString proxyDiskHint() const;
  // Copies the project's proxies that the proxy disk lacks or holds changed, verified; returns at once. Ignored
  // while a copy runs, and without a proxy disk, a project folder or a destination.
  void copyProxies(const QString& project);
  const std::optional<QString>& proxyCopyRunning() const { return proxyCopyRunning_; }
  int proxyCopiesDone() const { return proxyCopiesDone_; }

  // At start-up and on every mount.
  void resumeProxies();

 signals:
  void changed();

 private:
  SettingsModel& settings_;
  LibraryModel& library_;
  DisksModel& disks_;
  WindowModel& window_;
  ImportsModel& imports_;
  Hooks hooks_;
  std::unique_ptr<ProxyJobs> jobs_;
  std::optional<QString> proxyCopyRunning_;
  int proxyCopiesDone_ = 0;
};
