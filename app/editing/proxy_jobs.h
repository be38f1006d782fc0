#pragma once

#include "app/editing/proxy_routing.h"
#include "app/editing/editing_apps.h"
#include "app/state/app_settings.h"
#include "core/database/app_database.h"
#include "core/integrations/resolve_prep_request.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class ProxyGeneratorLauncher;

// The proxies of new clips, made after an import or a shoot return while proxy making is on: ffmpeg proxies in the
// background, one file after another per batch, the other clips handed to Proxy Generator, the job line told the
// progress and a summary, and the finished proxies sent to the Resolve preparation. Main thread; ffmpeg runs on
// the pool. EditingApps::queueProxies forwards to queue().
class ProxyJobs : public QObject {
  Q_OBJECT
 public:
  struct Host {
    std::function<AppSettings()> settings;       // the live settings, read again before each file
    std::function<QString()> proxyDiskHint;      // appended to the summaries
    std::function<void(const QString&)> report;  // the main window's message area and the error log
    std::function<ResolvePrepRequest(const ResolvePrepRequest&)> sharedResolve;
    std::function<EditingApps::ResolveOutcome(const ResolvePrepRequest&)> runResolve;  // blocking, on a worker
    // Asked on the main thread before each file: how to read a clip's length in seconds from the library, called
    // on the worker that makes its proxy; nothing when it is not known.
    std::function<std::function<std::optional<double>(const QString& source)>()> clipLengths;
  };
  // Makes one proxy: ProxyMaker::make with the clip's length by default. True when made now, false when it already
  // stood; throws.
  using Maker = std::function<bool(const QString& source, const QString& proxy)>;

  explicit ProxyJobs(Host host, QObject* parent = nullptr);
  ~ProxyJobs() override;

  void setLauncher(std::unique_ptr<ProxyGeneratorLauncher> launcher);
  ProxyGeneratorLauncher& launcher() { return *launcher_; }
  void setMaker(Maker maker);

  // Returns at once; the clips are routed off the main thread. `report` gets each progress and summary text on the
  // main thread.
  void queue(const QString& projectFolder, const QStringList& relativePaths,
             const std::optional<ResolvePrepRequest>& request, std::function<void(const QString&)> report = {});
  // Queued batches whose clips are still being routed.
  bool routing() const { return routing_ > 0; }

  // The proxies still missing for the given imports on mounted work disks: the clips (source, proxy) that exist,
  // that ffmpeg encodes, whose proxy does not exist; each clip once. One existence test per clip.
  static QList<ProxyRouting::Pair> missing(const QList<AppDatabase::PendingBackup>& ingests,
                                           const QSet<QString>& mountedUUIDs);
  // The length in seconds the library holds for the clip at `source`, found through the mounted volume it lies on;
  // nothing when it is not known. Reads the library: never on the main thread.
  static std::optional<double> clipLength(const AppDatabase& db, const QList<VolumeIdentity>& volumes,
                                          const QString& source);
  // Makes them in one background task, sorted by source, while proxy making stays on; nothing while a resume runs
  // or when `pairs` is empty. resumed() tells how many were made, when any.
  void resume(const QList<ProxyRouting::Pair>& pairs);
  bool resuming() const { return resuming_; }

  // "Proxys prêts dans 8-PROXY : <made>[, <failed> en échec][ · <why a clip is not read whole>…][ · RAW confiés à
  // Proxy Generator]".
  static QString summary(qsizetype made, qsizetype failed, bool rawNote, const QStringList& notWhole = {});

 signals:
  void resumed(int count);
  // A batch reported its summary.
  void batchFinished(const QString& projectFolder);

 private:
  struct Batch;
  void start(const QString& projectFolder, const ProxyRouting::Work& work,
             const std::optional<ResolvePrepRequest>& request, const std::function<void(const QString&)>& report);
  void step(const std::shared_ptr<Batch>& batch);
  void finish(const std::shared_ptr<Batch>& batch);
  void resumeStep(const std::shared_ptr<QList<ProxyRouting::Pair>>& pairs, qsizetype at, int made);
  // The maker of one file, to call on a worker.
  Maker makerNow() const;

  Host host_;
  Maker maker_;
  std::unique_ptr<ProxyGeneratorLauncher> launcher_;
  std::atomic<int> routing_ = 0;  // read by tests off the main thread
  bool resuming_ = false;
};
