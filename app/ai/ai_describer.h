#pragma once

#include "app/ai/clip_describer.h"
#include "app/state/app_settings.h"
#include "core/database/app_database.h"
#include "core/media/thumbnail_generator.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class Heartbeat;

// Describes the library's clips in the background so that search also finds them by what their pictures show:
// passes of at most 25 clips, from the clip's own file on a mounted local disk, else (provisionally) from the cached
// filmstrip of a clip whose disk is away. It gives way to copies that slow down while a pass runs. One for the
// application, on the main thread; every library read, description and store runs on the pool at low priority.
class AIDescriber : public QObject {
  Q_OBJECT

 public:
  // Clips waiting on disks that are not mounted, and those disks' names, most waiting first.
  struct Offline {
    int count = 0;
    QStringList disks;
    friend bool operator==(const Offline&, const Offline&) = default;
  };

  // One clip of a pass: its own file, or the frames of its filmstrip when `thumbnails` is not empty.
  struct Item {
    qint64 fileID = 0;
    QString path;
    MediaKind kind = MediaKind::video;
    QStringList thumbnails;
    QString volumeUUID;
  };

  // What it reads of the application, each called on the main thread.
  struct Host {
    std::function<const AppSettings&()> settings;
    std::function<std::shared_ptr<AppDatabase>()> db;  // null while the library is not open
    std::function<QList<VolumeIdentity>()> volumes;    // the disks mounted now
    std::function<QSet<QString>()> ejecting;
    std::function<std::shared_ptr<const ThumbnailGenerator>()> thumbnails;
    std::function<QList<double>()> copySpeeds;  // bytes per second of each copy that runs now
    std::function<void()> indexChanged;         // the library's search index changed
  };

  // What it asks of the system, called on the pool; tests put their own.
  struct Services {
    std::function<std::optional<LocalAI>(const QString& preferred)> findOllama;
    std::function<std::optional<ClipDescriber::Result>(const QString& path, MediaKind kind,
                                                       const std::optional<LocalAI>& ollama, const QStringList& hints,
                                                       const KeywordRules& rules)>
        describeFile;
    std::function<std::optional<ClipDescriber::Result>(const QStringList& frames, const KeywordRules& rules)>
        describeFrames;
  };

  struct Delays {
    int afterImportMs = 60'000;
    int betweenPassesMs = 5'000;
    // From start(): the window and its first screen have the disks and the library to themselves meanwhile.
    int afterStartMs = 20'000;
    // Describing stops this long once a copy slows down.
    int pauseMs = 300'000;
  };

  static constexpr int itemsPerPass = 25;
  static constexpr int framesPerOfflineClip = 8;

  explicit AIDescriber(Host host, QObject* parent = nullptr);
  ~AIDescriber() override;

  // How the clips' own pictures are analysed and how long the model server may take over one: the system's
  // analysis and three minutes unless a test says otherwise. Read by each clip as it starts.
  struct Engines {
    const ImageAnalysis* analysis = nullptr;
    int modelTimeoutMs = ClipDescriber::Engines{}.modelTimeoutMs;
  };

  Services& services() { return services_; }
  void setDelays(const Delays& delays) { delays_ = delays; }
  void setEngines(const Engines& engines);

  // Registers the heartbeat's two jobs; kicks once the start has settled.
  void start(Heartbeat& heartbeat);
  // Starts a pass when one may run; with nothing left to describe, ends the run (status and end notice).
  void kick();
  // The user switched describing on: its counts are wanted at once, settled or not.
  void kickNow();
  // A kick once the wait after a card import has passed.
  void importFinished();
  void refreshStatus();
  // One tick of the watch over the copies' speed.
  void watchCopies();
  // The total speed of the copies that run now; none when nothing copies.
  std::optional<double> copySpeed() const;

  bool running() const { return running_; }
  const std::optional<std::pair<int, int>>& status() const { return status_; }  // (described, describable)
  const std::optional<QString>& ollamaModel() const { return ollamaModel_; }
  const Offline& offline() const { return offline_; }
  // What is left of the pause after a slowing copy; 0 when none runs.
  qint64 pauseLeftMs() const { return pause_.remainingTime() > 0 ? pause_.remainingTime() : 0; }

 signals:
  void runningChanged();
  void statusChanged();
  void ollamaModelChanged();
  void offlineChanged();
  // A kick found nothing left to describe.
  void runEnded();

 private:
  struct Choice {
    QList<Item> items;
    QSet<qint64> skipped;  // found unreachable while choosing
  };
  struct Pass;

  static Choice nextItems(const std::shared_ptr<AppDatabase>& db, const QSet<QString>& localDisks,
                          const QHash<QString, QString>& roots, const QSet<qint64>& skipped,
                          const std::shared_ptr<const ThumbnailGenerator>& thumbnails);
  void begin(const std::shared_ptr<Pass>& pass);
  void step(const std::shared_ptr<Pass>& pass);
  void endPass();
  void announceEnd();
  void setRunning(bool on);
  void setOllamaModel(const std::optional<QString>& model);
  bool pausedNow() const;

  Host host_;
  Services services_;
  Delays delays_;
  bool running_ = false;
  bool choosing_ = false;    // the next items are being looked for
  bool kickMissed_ = false;  // a kick came while a pass was chosen or ran
  std::optional<std::pair<int, int>> status_;
  std::optional<QString> ollamaModel_;
  QSet<qint64> skipped_;
  int failedThisRun_ = 0;
  Offline offline_;
  int describedSinceNotice_ = 0;
  // On the steady clock: the wall clock set back or forward neither stretches nor ends them.
  QDeadlineTimer pause_{0};
  QDeadlineTimer settling_{0};  // no counts before its end, unless something was described
  std::optional<double> copyBaseline_;
  // Shared with the clips being described on the pool. `stopping` is set when the describer goes: a request to the
  // model server in progress is given up, so that quitting never waits for its answer.
  struct Shared {
    std::atomic<bool> stopping{false};
    std::atomic<const ImageAnalysis*> analysis{nullptr};
    std::atomic<int> modelTimeoutMs{Engines{}.modelTimeoutMs};
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};
