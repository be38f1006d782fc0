#include "app/ai/ai_describer.h"

#include "app/cards/library_guard.h"
#include "app/cards/user_notices.h"
#include "app/state/error_log.h"
#include "core/schedule/heartbeat.h"
#include "platform/async.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace {

const QString kKickJob = QStringLiteral("Description des fichiers");
const QString kWatchJob = QStringLiteral("Description : pause pendant les copies");
constexpr int kRowsAsked = 200;
constexpr double kSlowCopy = 0.7;
constexpr int kNoticeAfter = 10;

// `work` on the shared pool behind every task of ordinary priority, then `done(result)` on the main thread while
// `context` lives. Called on the main thread.
template <class Work, class Done>
void inBackground(QObject* context, Work work, Done done) {
  QPointer<QObject> guard(context);
  std::function<void()> task = [guard, work = std::move(work), done = std::move(done)]() mutable {
    auto result = std::make_shared<std::invoke_result_t<Work&>>(work());
    Async::post(nullptr, [guard, done = std::move(done), result]() mutable {
      if (guard) done(std::move(*result));
    });
  };
  Async::detail::startOn(*QThreadPool::globalInstance(), std::move(task), -1);
}

QList<FileRow> searched(const AppDatabase& db, const SearchFilters& filters) {
  try {
    return db.search(QString(), filters);
  } catch (const std::exception&) {
    return {};
  }
}

// Whether the app reads the file of a clip it could not describe: its bytes open, and its thumbnail was made. A
// file whose bytes no reader takes gets no thumbnail ("Aperçu illisible") and no picture to describe: the app does
// not read it, though the system lets it open the file.
bool readableByUs(const AIDescriber::Item& item, const ThumbnailGenerator* thumbnails) {
  QFile file(item.path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  char first = 0;
  if (file.size() > 0 && file.read(&first, 1) != 1) return false;
  if (!thumbnails) return false;
  FileRow row;
  row.file.id = item.fileID;
  row.volume.uuid = item.volumeUUID;
  return thumbnails->cached(row, 0).has_value();
}

}  // namespace

struct AIDescriber::Pass {
  QList<Item> items;
  qsizetype next = 0;
  std::shared_ptr<AppDatabase> db;
  bool askServer = false;
  QString preferredModel;
  KeywordRules rules;
  std::optional<LocalAI> ollama;
};

AIDescriber::AIDescriber(Host host, QObject* parent) : QObject(parent), host_(std::move(host)) {
  services_.findOllama = [](const QString& preferred) { return VisionModels::find(preferred); };
  services_.describeFile = [shared = shared_](const QString& path, MediaKind kind, const std::optional<LocalAI>& ollama,
                                              const QStringList& hints, const KeywordRules& rules) {
    ClipDescriber::Engines engines;
    engines.analysis = shared->analysis;
    engines.modelTimeoutMs = shared->modelTimeoutMs;
    engines.stop = &shared->stopping;
    return ClipDescriber::describe(path, kind, ollama, hints, rules, engines);
  };
  services_.describeFrames = [shared = shared_](const QStringList& frames, const KeywordRules& rules) {
    ClipDescriber::Engines engines;
    engines.analysis = shared->analysis;
    return ClipDescriber::describe(frames, rules, engines);
  };
}

AIDescriber::~AIDescriber() { shared_->stopping = true; }

void AIDescriber::setEngines(const Engines& engines) {
  shared_->analysis = engines.analysis;
  shared_->modelTimeoutMs = engines.modelTimeoutMs;
}

void AIDescriber::start(Heartbeat& heartbeat) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  QPointer<AIDescriber> self(this);
  heartbeat.every(120, kKickJob, now, [self] {
    if (self) self->kick();
  });
  heartbeat.every(10, kWatchJob, now, [self] {
    if (self) self->watchCopies();
  });
  // Counting reads the whole library: not while the window starts. The start's own pass comes once it has settled;
  // a disk read through or plugged in meanwhile still brings its clips at once.
  settling_.setRemainingTime(delays_.afterStartMs);
  QTimer::singleShot(delays_.afterStartMs, this, &AIDescriber::kick);
}

void AIDescriber::kickNow() {
  settling_ = QDeadlineTimer(0);
  kick();
}

bool AIDescriber::pausedNow() const { return !pause_.hasExpired(); }

void AIDescriber::kick() {
  const AppSettings& settings = host_.settings();
  if (!settings.aiDescribe || pausedNow()) return;
  if (running_ || choosing_) {
    // A disk plugged in while the next items are looked for is not among the disks they are looked for on: a
    // choice that finds nothing looks again.
    kickMissed_ = true;
    return;
  }
  kickMissed_ = false;
  std::shared_ptr<AppDatabase> db = host_.db();
  if (!db) return;
  QSet<QString> local;
  QHash<QString, QString> roots;
  const QSet<QString> ejecting = host_.ejecting();
  for (const VolumeIdentity& v : host_.volumes()) {
    if (!v.isNetwork() && !ejecting.contains(v.uuid)) local.insert(v.uuid);
    if (v.rootPath && !roots.contains(v.uuid)) roots.insert(v.uuid, *v.rootPath);
  }
  auto pass = std::make_shared<Pass>();
  pass->db = db;
  pass->askServer = settings.aiOllama;
  pass->preferredModel = settings.aiOllamaModel;
  pass->rules = settings.keywordRules;
  choosing_ = true;
  inBackground(
      this,
      [db, local, roots, skipped = skipped_, thumbnails = host_.thumbnails()] {
        return nextItems(db, local, roots, skipped, thumbnails);
      },
      [this, pass](Choice choice) {
        choosing_ = false;
        skipped_.unite(choice.skipped);
        if (choice.items.isEmpty()) {
          announceEnd();
          if (std::exchange(kickMissed_, false)) QTimer::singleShot(0, this, &AIDescriber::kick);
          return;
        }
        // The feature may have been switched off, or a pause begun, while the items were looked for.
        if (!host_.settings().aiDescribe || pausedNow()) return;
        pass->items = std::move(choice.items);
        begin(pass);
      });
}

AIDescriber::Choice AIDescriber::nextItems(const std::shared_ptr<AppDatabase>& db, const QSet<QString>& localDisks,
                                           const QHash<QString, QString>& roots, const QSet<qint64>& skipped,
                                           const std::shared_ptr<const ThumbnailGenerator>& thumbnails) {
  Choice choice;
  const auto unskipped = [&](QList<FileRow> rows) {
    rows.removeIf([&](const FileRow& r) { return skipped.contains(r.identity()); });
    return rows;
  };
  // The kept counts say which disks hold clips to describe: a search for them on a disk that has none walks every
  // file of the library to find it so.
  QHash<QString, int> pending;
  bool provisionals = true;
  try {
    pending = db->aiPendingByVolume();
    provisionals = db->hasProvisionalDescriptions();
  } catch (const std::exception&) {
  }
  QSet<QString> waitingHere;
  bool waitingAway = false;
  for (auto it = pending.cbegin(); it != pending.cend(); ++it)
    if (localDisks.contains(it.key()))
      waitingHere.insert(it.key());
    else
      waitingAway = true;
  SearchFilters provisional;
  provisional.kinds = QSet<MediaKind>{MediaKind::video, MediaKind::photo};
  provisional.volumeUUIDs = localDisks;
  provisional.mountedOnly = true;
  provisional.limit = kRowsAsked + int(skipped.size());
  provisional.provisionalDescription = true;
  QList<FileRow> rows;
  // Asked with the skipped ones left out by the library: their number grows all along a run of files that cannot
  // be described, and every row asked for is built whole.
  if (!waitingHere.isEmpty()) {
    try {
      rows = db->toDescribe(waitingHere, skipped, kRowsAsked);
    } catch (const std::exception&) {
    }
  }
  if (provisionals) rows += unskipped(searched(*db, provisional));
  for (const FileRow& row : rows) {
    if (choice.items.size() == itemsPerPass) break;
    const auto root = roots.constFind(row.volume.uuid);
    if (row.isMounted && root != roots.constEnd())
      choice.items.append(Item{row.identity(), row.pathOn(*root), row.file.kind, {}, row.volume.uuid});
    else
      choice.skipped.insert(row.identity());
  }
  if (!choice.items.isEmpty() || !waitingAway) return choice;
  // Only a clip with an image in the cache can be described away from its disk. Without one on a disk away that
  // holds clips to describe, the search would walk 200 more of the library's files at every pass, the window
  // growing with what it skips, to find none.
  if (!thumbnails) return choice;
  QSet<QString> disksAway;
  for (auto it = pending.cbegin(); it != pending.cend(); ++it)
    if (!localDisks.contains(it.key())) disksAway.insert(ThumbnailGenerator::safe(it.key()));
  if (!thumbnails->anyCachedFile([&](const QString& disk, qint64 id) {
        return disksAway.contains(disk) && !skipped.contains(id) && !choice.skipped.contains(id);
      }))
    return choice;

  SearchFilters away;
  away.kinds = provisional.kinds;
  away.notDescribed = true;
  away.limit = kRowsAsked + int(skipped.size());
  for (const FileRow& row : unskipped(searched(*db, away))) {
    if (choice.items.size() == itemsPerPass) break;
    if (row.isMounted || choice.skipped.contains(row.identity())) continue;
    const QList<QString> frames = thumbnails->cachedFilmstrip(row, framesPerOfflineClip);
    if (frames.isEmpty())
      choice.skipped.insert(row.identity());
    else
      choice.items.append(Item{row.identity(), {}, row.file.kind, frames, row.volume.uuid});
  }
  return choice;
}

void AIDescriber::begin(const std::shared_ptr<Pass>& pass) {
  setRunning(true);
  inBackground(
      this,
      [find = services_.findOllama, ask = pass->askServer, preferred = pass->preferredModel] {
        return ask ? find(preferred) : std::optional<LocalAI>();
      },
      [this, pass](std::optional<LocalAI> ollama) {
        pass->ollama = std::move(ollama);
        setOllamaModel(pass->ollama ? std::optional<QString>(pass->ollama->model()) : std::nullopt);
        step(pass);
      });
}

void AIDescriber::step(const std::shared_ptr<Pass>& pass) {
  if (pass->next >= pass->items.size() || pausedNow() || !host_.settings().aiDescribe) {
    endPass();
    return;
  }
  const Item item = pass->items[pass->next++];
  struct Outcome {
    bool described = false;
    bool stored = false;
    bool readable = false;
  };
  inBackground(
      this,
      [item, pass, describeFile = services_.describeFile, describeFrames = services_.describeFrames,
       thumbnails = host_.thumbnails ? host_.thumbnails() : nullptr] {
        Outcome out;
        std::optional<ClipDescriber::Result> result;
        if (!item.thumbnails.isEmpty()) {
          result = describeFrames(item.thumbnails, pass->rules);
        } else {
          QStringList hints;
          try {
            hints = pass->db->keywords(item.fileID);
          } catch (const std::exception&) {
          }
          result = describeFile(item.path, item.kind, pass->ollama, hints, pass->rules);
          if (!result) out.readable = readableByUs(item, thumbnails.get());
        }
        if (result) {
          out.described = true;
          out.stored = LibraryGuard::dbTry(QStringLiteral("description IA"), [&] {
            pass->db->saveAIDescription(item.fileID, result->description, result->keywords, result->model);
          });
        }
        return out;
      },
      [this, pass, item](Outcome out) {
        // Only what reached the library counts toward the end notice; a clip the library refused is not asked
        // for again in every pass.
        if (out.stored) ++describedSinceNotice_;
        if (out.described && !out.stored) skipped_.insert(item.fileID);
        if (!out.described) {
          if (item.thumbnails.isEmpty() && failedThisRun_ == 0)
            ErrorLog::append(QStringLiteral("Analyse IA : échec sur ") + QFileInfo(item.path).fileName() +
                             QStringLiteral(" (") + toString(item.kind) + QStringLiteral(") · lisible par Vantel : ") +
                             (out.readable ? QStringLiteral("oui") : QStringLiteral("non")));
          skipped_.insert(item.fileID);
          ++failedThisRun_;
        }
        step(pass);
      });
}

void AIDescriber::endPass() {
  setRunning(false);
  refreshStatus();
  if (host_.indexChanged) host_.indexChanged();
  QTimer::singleShot(delays_.betweenPassesMs, this, &AIDescriber::kick);
}

void AIDescriber::announceEnd() {
  // The failures of the whole run are said once at its end: a library of files no reader opens would otherwise
  // write two lines at every pass of 25 for as long as the run lasts.
  if (failedThisRun_ > 0)
    ErrorLog::append(QStringLiteral("Analyse IA : ") + QString::number(failedThisRun_) +
                     QStringLiteral(" rush(s) non décrit(s) (illisibles ou format non pris en charge), réessayés au "
                                    "prochain lancement"));
  failedThisRun_ = 0;
  // Nothing described while the start settles: nobody asked for the counts yet, and they read the whole library.
  const bool settling = !settling_.hasExpired();
  if (describedSinceNotice_ > 0 || !settling) refreshStatus();
  if (describedSinceNotice_ >= kNoticeAfter && host_.settings().notifyDone) {
    UserNotice notice;
    notice.title = QStringLiteral("Description des fichiers terminée");
    // Each disk's copy of a clip is described on its own: the count is of copies.
    notice.body = QString::number(describedSinceNotice_) +
                  QStringLiteral(" copies décrites : la recherche les trouve aussi par ce qu'on y voit.");
    UserNotices::post(notice);
  }
  describedSinceNotice_ = 0;
  emit runEnded();
}

void AIDescriber::importFinished() { QTimer::singleShot(delays_.afterImportMs, this, &AIDescriber::kick); }

void AIDescriber::refreshStatus() {
  std::shared_ptr<AppDatabase> db = host_.db();
  QSet<QString> mounted;
  for (const VolumeIdentity& v : host_.volumes()) mounted.insert(v.uuid);
  struct Read {
    std::optional<std::pair<int, int>> progress;
    QHash<QString, int> pending;
    QList<VolumeRecord> disks;
  };
  inBackground(
      this,
      [db] {
        Read r;
        if (!db) return r;
        try {
          r.progress = db->aiProgress();
        } catch (const std::exception&) {
        }
        try {
          r.pending = db->aiPendingByVolume();
        } catch (const std::exception&) {
        }
        try {
          r.disks = db->volumes();
        } catch (const std::exception&) {
        }
        return r;
      },
      [this, mounted](const Read& r) {
        QHash<QString, QString> names;
        for (const VolumeRecord& v : r.disks)
          if (!names.contains(v.uuid)) names.insert(v.uuid, v.label && !v.label->isEmpty() ? *v.label : v.name);
        QList<std::pair<QString, int>> waiting;
        for (auto it = r.pending.cbegin(); it != r.pending.cend(); ++it)
          if (!mounted.contains(it.key())) waiting.append({it.key(), it.value()});
        // The map's own order first, so that equal counts always come out alike.
        std::sort(waiting.begin(), waiting.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::stable_sort(waiting.begin(), waiting.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        Offline offline;
        for (const auto& [uuid, count] : waiting) {
          offline.count += count;
          offline.disks << names.value(uuid, QStringLiteral("disque inconnu"));
        }
        if (status_ != r.progress) {
          status_ = r.progress;
          emit statusChanged();
        }
        if (offline_ != offline) {
          offline_ = offline;
          emit offlineChanged();
        }
      });
}

std::optional<double> AIDescriber::copySpeed() const {
  double total = 0;
  for (double speed : host_.copySpeeds()) total += speed;
  if (total <= 0) return std::nullopt;
  return total;
}

void AIDescriber::watchCopies() {
  const std::optional<double> speed = copySpeed();
  if (!speed) {
    copyBaseline_.reset();
    return;
  }
  if (!running_) {
    copyBaseline_ = std::max(*speed, copyBaseline_.value_or(0));
    return;
  }
  if (!copyBaseline_ || !(*speed < kSlowCopy * *copyBaseline_)) return;
  pause_.setRemainingTime(delays_.pauseMs);
  ErrorLog::append(QStringLiteral("Analyse IA : pause de 5 min, une copie ralentissait (") +
                   QString::number(qint64(std::trunc(*speed / 1e6))) + QStringLiteral(" Mo/s au lieu de ") +
                   QString::number(qint64(std::trunc(*copyBaseline_ / 1e6))) + u')');
}

void AIDescriber::setRunning(bool on) {
  if (running_ == on) return;
  running_ = on;
  emit runningChanged();
}

void AIDescriber::setOllamaModel(const std::optional<QString>& model) {
  if (ollamaModel_ == model) return;
  ollamaModel_ = model;
  emit ollamaModelChanged();
}
