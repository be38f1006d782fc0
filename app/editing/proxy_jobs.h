#pragma once

#include "app/import/editing_apps.h"
#include "app/editing/proxy_routing.h"
#include "app/state/app_settings.h"
#include "core/database/app_database.h"
#include "core/integrations/resolve_prep_request.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class ProxyGeneratorLauncher;

// The proxies of new clips, made after an import or a shoot return while proxy making is on: ffmpeg proxies in the
// background, one file after another per batch, the other clips handed to Proxy Generator, the job line told the
// progress and a summary, and the finished proxies sent to the Resolve preparation. Main thread; ffmpeg runs on
// the pool. EditingApps::queueProxies forwards here.
class ProxyJobs : public QObject {
  Q_OBJECT
 public:
  struct Host {
    std::function<AppSettings()> settings;       // the live settings, read again before each file
    std::function<QString()> proxyDiskHint;      // appended to the summaries
    std::function<void(const QString&)> report;  // the main window's message area and the error log
    std::function<ResolvePrepRequest(const ResolvePrepRequest&)> sharedResolve;
    std::function<EditingApps::ResolveOutcome(const ResolvePrepRequest&)> runResolve;  // blocking, on a worker
  };
  // What one proxy costs: ProxyMaker::make by default (tests replace it). True when made now.
  using Maker = std::function<bool(const QString& source, const QString& proxy)>;

  explicit ProxyJobs(Host host, QObject* parent = nullptr);
  ~ProxyJobs() override;

  void setLauncher(std::unique_ptr<ProxyGeneratorLauncher> launcher);
  void setMaker(Maker maker);

  // Returns at once. `report` gets each progress and summary text on the main thread.
  void queue(const QString& projectFolder, const QStringList& relativePaths,
             const std::optional<ResolvePrepRequest>& request, std::function<void(const QString&)> report = {});

  // The proxies still missing for the imports of the last seven days on mounted work disks: the clips (source,
  // proxy) whose proxy does not exist, each counted once. One existence test per clip.
  static QList<ProxyRouting::Pair> missing(const QList<AppDatabase::PendingBackup>& ingests,
                                           const QSet<QString>& mountedUUIDs);
  // Makes them again in one background task, sorted by source; nothing while a resume runs or when `pairs` is
  // empty, and nothing while the engine is not ffmpeg or proxy making is off.
  void resume(const QList<ProxyRouting::Pair>& pairs);
  bool resuming() const { return resuming_; }

  // The proxies map sent to Resolve pairs a clip only with the proxy made from it.
  static QString summary(qsizetype made, qsizetype failed, bool rawNote);

 signals:
  // A resume made `count` proxies (count ≥ 1).
  void resumed(int count);
  // A batch ended (tests and the screens that wait for proxies).
  void batchFinished(const QString& projectFolder);

 private:
  Host host_;
  Maker maker_;
  std::unique_ptr<ProxyGeneratorLauncher> launcher_;
  bool resuming_ = false;
};
