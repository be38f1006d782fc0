#pragma once

#include "app/editing/proxy_jobs.h"
#include "core/events/project_sync.h"
#include "core/ingest/ingest_plan.h"
#include "core/volumes/volume_identity.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class DisksModel;
class ImportsModel;
class LibraryModel;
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
  };
  // The copy of the proxies, ending at the stop; ProjectSync::run by default (tests put a failing disk in its place).
  using Sync = std::function<ProjectSync::Result(const QString& source, const Destination& dest, const QString& folder,
                                                 const MirrorSync::PathFilter& only, const std::stop_token& stop)>;

  ProxiesModel(SettingsModel& settings, LibraryModel& library, DisksModel& disks, WindowModel& window,
               ImportsModel& imports, QObject* parent = nullptr);
  ~ProxiesModel() override;
  void setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
  void setSync(Sync sync) { sync_ = std::move(sync); }

  // Where EditingApps::queueProxies goes.
  ProxyJobs& jobs() { return *jobs_; }
  void queueProxies(const QString& projectFolder, const QStringList& relativePaths,
                    const std::optional<ResolvePrepRequest>& request, std::function<void(const QString&)> report);

  // The chosen proxy disk while it is mounted.
  std::optional<VolumeIdentity> proxyDiskVolume() const;
  // Its name as it reads beside the disks plugged now: of two disks of one name, with the beginning of its UUID.
  QString proxyDiskName(const VolumeIdentity& disk) const;
  // " · « Copier les nouveaux proxys » sur <disk> dans le panneau Projet", or "" without a mounted proxy disk.
  QString proxyDiskHint() const;
  // Copies the project's proxies that the proxy disk lacks or holds changed, verified; returns at once. Ignored
  // while a copy runs, and without a proxy disk, a project folder or a destination.
  void copyProxies(const QString& project);
  const std::optional<QString>& proxyCopyRunning() const { return proxyCopyRunning_; }
  int proxyCopiesDone() const { return proxyCopiesDone_; }

  // At start-up and on every mount: the proxies still missing for the last seven days' imports.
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
  Sync sync_;
  std::unique_ptr<ProxyJobs> jobs_;
  std::stop_source stop_;  // fired as the model goes: a proxy copy under way stops where it is
  std::optional<QString> proxyCopyRunning_;
  int proxyCopiesDone_ = 0;
};
