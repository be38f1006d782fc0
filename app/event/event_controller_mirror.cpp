// The copies of the event's project: Travail to Sauvegarde, to Archive, the resumed copy, and the folder counts.
#include "app/event/event_controller.h"
#include "app/event/progress_gate.h"

#include "app/cards/user_notices.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/state/error_log.h"
#include "common/sentence.h"
#include "common/vantel_error.h"
#include "core/copy/card_hash_check.h"
#include "core/copy/copy_coordinator.h"
#include "core/copy/xxh64.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/database/disk_check_files.h"
#include "core/events/mirror_decision.h"
#include "core/events/mirror_sync.h"
#include "core/events/studio_sync.h"
#include "core/ingest/ingest_plan.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/project_name.h"
#include "core/volumes/clone_words.h"
#include "platform/async.h"
#include "platform/file_io.h"
#include "platform/volume_info.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

// Shared by the passes of one controller, from the pool.
struct CheckedFiles {
  std::mutex mutex;
  QSet<QString> unlike;
  QSet<QString> like;  // copies dated later than Travail's but read back as their card
};

namespace {

constexpr qint64 mebibyte = 1'048'576;
// The copier reports every chunk and every phase of every file: the screens need no more than this.
constexpr auto progressInterval = std::chrono::milliseconds(100);

QString describe(const std::exception& error) {
  if (const auto* e = dynamic_cast<const VantelError*>(&error)) return e->description();
  return QString::fromUtf8(error.what());
}

QString inside(const QString& folder, const QString& relative) {
  return QDir::cleanPath(folder + QLatin1Char('/') + relative);
}

// The project's folder name on every disk; the controller refuses at activation a project that cannot name one.
QString folderOf(const EventRecord& ev) { return ProjectName::pathComponent(ev.project).value_or(ev.project); }

// Digests recorded by other computers or versions may be written in capitals: the text compared is lower-case.
QHash<QString, QString> lowerCase(QHash<QString, QString> hashes) {
  for (QString& h : hashes) h = h.toLower();
  return hashes;
}

struct PassOutcome {
  std::optional<MirrorSync::Diff> diff;
  std::optional<QString> error;
  int copied = 0;
};

// One copy pass, on the pool: the folders, the new files once their size holds still, copied through the
// coordinator and re-read, those verified recorded in the library unless their content no longer matches the card,
// then the comparison of what is left.
struct PassInput {
  EventRecord ev;
  QString src;
  Destination dest;
  bool low = false;
  MirrorSync::PathFilter only;
  std::chrono::milliseconds wait{3000};
  CopyCoordinator* copies = nullptr;
  std::shared_ptr<AppDatabase> db;
  std::function<void(const CopyProgress&)> progress;  // called on the pool
  std::stop_token stop;
  // Files already read again and found unlike their card, by volume, path, size and date: not read at every pass.
  std::shared_ptr<CheckedFiles> checked;
};

// A pass that stopped (the disk pulled, the program killed) may leave files copied whole but not recorded: each is
// read again from the destination and recorded once it matches the hash its card was imported with.
// The card's digests of the project, read from the library once per pass, whoever asks first.
class CardDigests {
 public:
  explicit CardDigests(const PassInput& in) : in_(in) {}
  const QHash<QString, QString>& get() {
    if (!known_) known_ = lowerCase(in_.db->cardHashes(in_.ev.project));
    return *known_;
  }

 private:
  const PassInput& in_;
  std::optional<QHash<QString, QString>> known_;
};

// The key under which a destination file read against its card is remembered: a new size or date reads it again.
QString checkedKey(const PassInput& in, const MirrorSync::Entry& there) {
  return in.dest.volumeUUID + u'/' + there.relativePath + u'/' + QString::number(there.size) + u'/' +
         QString::number(there.modified.toMSecsSinceEpoch());
}

void recordCopiesLeftUnrecorded(const PassInput& in, const MirrorSync::Diff& diff, const QString& target,
                                CardDigests& digests) {
  if (!in.db) return;
  QStringList waiting;
  try {
    waiting = in.db->targetsNotVerifiedOn(in.ev.project, in.dest.volumeUUID);
  } catch (const std::exception&) {
    return;  // the pass itself reports the library's failures
  }
  if (waiting.isEmpty()) return;
  QSet<QString> unsettled;
  for (const MirrorSync::Entry& e : diff.newFiles) unsettled.insert(e.relativePath);
  for (const QString& p : diff.modified) unsettled.insert(p);
  QHash<QString, QString> known;
  try {
    known = digests.get();
  } catch (const std::exception&) {
    return;
  }
  QStringList matched;
  for (const QString& path : waiting) {
    if (in.stop.stop_requested()) return;
    if (unsettled.contains(path) || (in.only && !in.only(path)) || !known.contains(path)) continue;
    const std::optional<MirrorSync::Entry> there = MirrorSync::entry(path, target);
    if (!there) continue;
    const QString key = checkedKey(in, *there);
    if (in.checked) {
      std::lock_guard lock(in.checked->mutex);
      if (in.checked->unlike.contains(key)) continue;
    }
    try {
      if (xxh64Hex(xxh64OfFile(inside(target, path), 8 * mebibyte)).toLower() == known.value(path)) {
        matched << path;
        continue;
      }
    } catch (const std::exception&) {
      continue;  // unreadable now: tried again by the next pass
    }
    if (in.checked) {
      std::lock_guard lock(in.checked->mutex);
      in.checked->unlike.insert(key);
    }
  }
  try {
    in.db->markVerified(in.ev.project, matched, in.dest.volumeUUID);
  } catch (const std::exception&) {
  }
}

// A copy rewritten on Sauvegarde with as many bytes and a later date escapes the comparison, which trusts the newer
// side. Where its card's digest is known its bytes tell: unlike the card, it is a changed file like any other.
void addRewrittenOnMirror(const PassInput& in, MirrorSync::Diff& diff, const QString& target, CardDigests& digests) {
  if (in.low || !in.db) return;
  QHash<QString, QString> known;
  try {
    known = digests.get();
  } catch (const std::exception&) {
    return;
  }
  QSet<QString> reported;
  for (const MirrorSync::Entry& e : diff.newFiles) reported.insert(e.relativePath);
  for (const QString& p : diff.modified) reported.insert(p);
  for (const QString& p : diff.deletedOnSource) reported.insert(p);
  bool added = false;
  for (auto it = known.cbegin(); it != known.cend(); ++it) {
    if (in.stop.stop_requested()) return;
    const QString& path = it.key();
    if (it->isEmpty() || reported.contains(path) || (in.only && !in.only(path))) continue;
    const std::optional<MirrorSync::Entry> there = MirrorSync::entry(path, target);
    if (!there) continue;
    const std::optional<MirrorSync::Entry> here = MirrorSync::entry(path, in.src);
    // The tolerance of the comparison, for disks that keep dates to 2 seconds.
    if (!here || here->size != there->size || there->modified <= here->modified.addMSecs(2000)) continue;
    const QString key = checkedKey(in, *there);
    std::optional<bool> unlike;
    if (in.checked) {
      std::lock_guard lock(in.checked->mutex);
      if (in.checked->unlike.contains(key)) unlike = true;
      if (in.checked->like.contains(key)) unlike = false;
    }
    if (!unlike) {
      try {
        unlike = xxh64Hex(xxh64OfFile(inside(target, path), 8 * mebibyte)).toLower() != *it;
      } catch (const std::exception&) {
        continue;  // unreadable now: tried again by the next pass
      }
      if (in.checked) {
        std::lock_guard lock(in.checked->mutex);
        (*unlike ? in.checked->unlike : in.checked->like).insert(key);
      }
    }
    if (!*unlike) continue;
    diff.modified << path;
    added = true;
  }
  if (added) std::sort(diff.modified.begin(), diff.modified.end(), MirrorSync::canonicalLess);
}

PassOutcome runPass(const PassInput& in) {
  PassOutcome out;
  CardDigests digests(in);
  const QString project = folderOf(in.ev);
  const QString target = inside(in.dest.rootPath, project);
  const auto compare = [&] { return MirrorSync::diff(in.src, target).only(in.only); };
  try {
    MirrorSync::copyFolders(in.src, target, in.only);
    const MirrorSync::Diff first = compare();
    recordCopiesLeftUnrecorded(in, first, target, digests);
    if (!first.newFiles.isEmpty()) {
      const QList<MirrorSync::Entry> stable = MirrorSync::stable(first.newFiles, in.src, in.wait, in.stop);
      QList<CopyResult> results;
      if (!stable.isEmpty() && !in.stop.stop_requested()) {
        const CopyCoordinator::Kind kind = in.low ? CopyCoordinator::Kind::archive : CopyCoordinator::Kind::mirror;
        const QString key = (in.low ? QStringLiteral("archive-") : QStringLiteral("mirror-")) + in.ev.project +
                            QLatin1Char('-') + in.dest.volumeUUID;
        const QString label =
            (in.low ? QStringLiteral("Archive de ") : QStringLiteral("Sauvegarde de ")) + in.ev.project;
        const QSet<CopyCoordinator::Target> targets{{in.dest.volumeUUID, in.ev.project}};
        results =
            in.copies
                ->run(
                    key, kind, label, targets,
                    [&] { return MirrorSync::copy(stable, in.src, in.dest, project, in.progress, in.stop); }, in.stop)
                .value_or(QList<CopyResult>());
      }
      QStringList verified;
      for (const CopyResult& r : results)
        if (r.verified.value(in.dest.volumeUUID, false)) verified.append(r.file.relativeTarget);
      out.copied = int(verified.size());
      // A file the disk would not take is an error of the pass: otherwise it is tried again at every pass, and the
      // screens say the backup is catching up while it never will.
      QStringList failed;
      QString why;
      for (const CopyResult& r : results) {
        if (r.verified.value(in.dest.volumeUUID, false)) continue;
        failed << r.file.relativeTarget;
        if (why.isEmpty() && !r.notes.isEmpty()) why = Sentence::open(r.notes.first());
      }
      if (!failed.isEmpty() && !in.stop.stop_requested())
        out.error = QString::number(failed.size()) + QStringLiteral(" fichier(s) de Travail pas copié(s) : ") +
                    (why.isEmpty() ? Sentence::firstFew(failed) + QStringLiteral(" refusé(s) par ") +
                                         VolumeInfo::diskName(in.dest.rootPath)
                                   : why);
      if (in.db && !results.isEmpty()) {
        try {
          const QStringList mismatches = CardHashCheck::mismatches(results, digests.get());
          QStringList marked;
          for (const QString& t : verified)
            if (!mismatches.contains(t)) marked.append(t);
          in.db->markVerified(in.ev.project, marked, in.dest.volumeUUID);
          if (!mismatches.isEmpty()) {
            const int count = int(QSet<QString>(mismatches.begin(), mismatches.end()).size());
            out.error =
                CopyError::destinationFailed(VolumeInfo::diskName(in.dest.rootPath),
                                             QString::number(count) +
                                                 QStringLiteral(
                                                     " fichier(s) ne sont plus identiques à la carte sur Travail"))
                    .description();
          }
        } catch (const std::exception& e) {
          out.error = describe(e);  // the files copied stay copied and counted
        }
      }
    }
  } catch (const std::exception& e) {
    out.copied = 0;
    out.error = describe(e);
  }
  try {
    if (FileIO::isDirectory(target)) {
      out.diff = compare();
      addRewrittenOnMirror(in, *out.diff, target, digests);
    }
  } catch (const std::exception&) {
    // Travail could not be listed: nothing is known of what is left.
  }
  return out;
}

struct ModifiedCounts {
  int accepted = 0;
  int refused = 0;
  int failed = 0;
  QSet<QString> failing;        // the files of `failed`
  QStringList settled;          // no longer waiting for anyone's decision
  QStringList forUser;          // Travail still holds its card's content: the user decides
  QStringList unlikeTheirCard;  // settled while Travail no longer held its card's content
  QStringList unlikeOnMirror;   // Sauvegarde's copy found unlike its card and still so after the settling
  int withdrawn = 0;            // of those, the copies that counted for their card until now
  std::optional<QString> withdrawError;
};

struct Sides {
  std::optional<MirrorSync::Entry> work;
  std::optional<MirrorSync::Entry> mirror;
};

// Whether the work file still holds what its card held when it was imported: then Travail is right, whatever the
// dates say.
bool matchesCard(const QString& file, const QHash<QString, QString>& known, const QString& path) {
  const auto it = known.constFind(path);
  if (it == known.cend() || it->isEmpty()) return false;
  try {
    return xxh64Hex(xxh64OfFile(file, 8 * mebibyte)) == *it;
  } catch (const std::exception&) {
    return false;
  }
}

// The wait after another failed try: doubled each time, up to the heartbeat's period, so retries never stop.
int longerWait(int now, const EventController::Delays& delays) {
  const int ceiling = std::max(delays.retryMs, delays.heartbeatSeconds * 1000);
  return std::min(ceiling, now > 0 ? now * 2 : delays.retryMs * 2);
}

ModifiedCounts settleModified(const QStringList& paths, const QList<Sides>& before, const Destination& work,
                              const Destination& mirror, const QString& project, const QString& stamp,
                              const QHash<QString, QString>& known, const QSet<QString>& saidFailing,
                              const std::stop_token& stop) {
  ModifiedCounts counts;
  const QString workProject = inside(work.rootPath, project);
  const QString mirrorProject = inside(mirror.rootPath, project);
  for (qsizetype i = 0; i < paths.size() && !stop.stop_requested(); ++i) {
    const QString& path = paths[i];
    const std::optional<MirrorSync::Entry> w = MirrorSync::entry(path, workProject);
    const std::optional<MirrorSync::Entry> m = MirrorSync::entry(path, mirrorProject);
    const Sides& was = before[i];
    // Absent on a side, or still being written: the next pass reports it again.
    if (!w || !m || !was.work || !was.mirror || w->size != was.work->size || m->size != was.mirror->size) continue;
    // Sauvegarde's copy cut short (its disk pulled out or out of power mid-write) does not hold the file: Travail's
    // goes over it, whatever the dates say, and the card waits for no one's decision.
    const bool cut =
        m->size < w->size && StudioSync::cutShortOf(inside(mirrorProject, path), m->size, inside(workProject, path));
    const bool asCard = matchesCard(inside(workProject, path), known, path);
    // A copy on Sauvegarde unlike its card stops counting unless it holds the card again once settled: a recopy
    // that failed (disk full, pulled out again) or a decision still waiting must not leave the card formatable.
    const QString mirrorFile = inside(mirrorProject, path);
    const bool mirrorUnlike = known.contains(path) && !matchesCard(mirrorFile, known, path);
    // Travail still holding what its card held is never replaced by a date: the user decides (À valider).
    if (asCard && !cut) {
      counts.forUser << path;
      if (mirrorUnlike) counts.unlikeOnMirror << path;
      continue;
    }
    const bool keepWork = cut || w->modified >= m->modified;
    try {
      if (keepWork) {
        MirrorDecision::accept(path, work, mirror, project, stamp, stop);
        ++counts.accepted;
      } else {
        MirrorDecision::refuse(path, work, mirror, project, stamp, stop);
        ++counts.refused;
      }
      counts.settled << path;
      if (known.contains(path) && !asCard) counts.unlikeTheirCard << path;
    } catch (const std::exception& e) {
      ++counts.failed;
      counts.failing.insert(path);
      if (!saidFailing.contains(path))
        ErrorLog::append(QStringLiteral("Sauvegarde modification ") + path + QStringLiteral(" : ") + describe(e));
    }
    if (mirrorUnlike && !matchesCard(mirrorFile, known, path)) counts.unlikeOnMirror << path;
  }
  return counts;
}

// Sauvegarde's copies found unlike their card stop counting as their card's copies, as when a disk check finds them
// damaged; the next pass that reads one back as its card counts it again.
std::pair<int, std::optional<QString>> withdrawFromMirror(const std::shared_ptr<AppDatabase>& db,
                                                          const QString& volumeUUID, const QString& project,
                                                          const QStringList& paths) {
  if (!db || paths.isEmpty()) return {0, std::nullopt};
  QStringList onDisk;
  for (const QString& path : paths) onDisk << project + u'/' + path;
  try {
    return {db->queue().write(
                [&](DatabaseConnection& c) { return DiskCheckFiles::markDamaged(c, volumeUUID, onDisk); }),
            std::nullopt};
  } catch (const std::exception& e) {
    ErrorLog::append(QStringLiteral("Sauvegarde ") + project + QStringLiteral(" : ") + describe(e));
    return {0, describe(e)};
  }
}

// The shooting folder a project-relative path counts in: "2-RUSHS/<first folder>" or "7-PHOTOS/BRUTES/<first
// folder>"; nothing for a file lying in the prefix folder itself or elsewhere in the project.
std::optional<QString> shootingFolder(const QString& path) {
  static const QString prefixes[] = {QStringLiteral("2-RUSHS/"), QStringLiteral("7-PHOTOS/BRUTES/")};
  for (const QString& prefix : prefixes) {
    if (!path.startsWith(prefix)) continue;
    const qsizetype slash = path.indexOf(QLatin1Char('/'), prefix.size());
    if (slash < 0) return std::nullopt;
    return path.left(slash);
  }
  return std::nullopt;
}

// The order of a file browser: runs of digits compared by value ("JOUR 2" before "JOUR 10"), the text between them
// by the user's collation, case aside. The collator's own numeric mode is not used: it is ignored in the C locale.
int browserOrder(const QString& a, const QString& b) {
  static thread_local const QCollator collator = [] {
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
  }();
  const auto runEnd = [](const QString& s, qsizetype from) {
    const bool digits = s[from].isDigit();
    while (from < s.size() && s[from].isDigit() == digits) ++from;
    return from;
  };
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const qsizetype i2 = runEnd(a, i), j2 = runEnd(b, j);
    QStringView x = QStringView(a).sliced(i, i2 - i), y = QStringView(b).sliced(j, j2 - j);
    int c = 0;
    if (a[i].isDigit() && b[j].isDigit()) {
      while (x.size() > 1 && x.front() == u'0') x = x.sliced(1);
      while (y.size() > 1 && y.front() == u'0') y = y.sliced(1);
      c = x.size() != y.size() ? (x.size() < y.size() ? -1 : 1) : x.compare(y);
    } else {
      c = collator.compare(x, y);
    }
    if (c != 0) return c;
    i = i2;
    j = j2;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  return a.compare(b);  // equal to the eye: any fixed order
}

}  // namespace

bool EventController::countsInFolders(const QString& relativePath) {
  const MediaKind kind = MediaKinds::kindForPath(relativePath);
  return kind == MediaKind::video || kind == MediaKind::photo;
}

namespace {

struct FolderCounts {
  QList<EventController::FolderState> folders;
  QSet<QString> onMirror;
  QSet<QString> onArchive;
};

MirrorSync::Listing listingOf(const std::optional<QString>& folder) {
  if (!folder) return {};
  try {
    return MirrorSync::listOrEmpty(*folder);
  } catch (const std::exception&) {
    return {};
  }
}

FolderCounts countFolders(const MirrorSync::Listing& work, const MirrorSync::Listing& mirror,
                          const MirrorSync::Listing& archive) {
  FolderCounts out;
  QHash<QString, EventController::FolderState> byId;
  const auto holds = [](const MirrorSync::Listing& listing, const MirrorSync::Entry& e) {
    const auto it = listing.constFind(e.relativePath);
    return it != listing.cend() && it->size == e.size;
  };
  for (const MirrorSync::Entry& e : work) {
    const std::optional<QString> id = shootingFolder(e.relativePath);
    if (!id) continue;
    if (!EventController::countsInFolders(e.relativePath)) continue;
    EventController::FolderState& f = byId[*id];
    f.id = *id;
    ++f.files;
    f.bytes += e.size;
    if (holds(mirror, e)) {
      ++f.onMirror;
      out.onMirror.insert(e.relativePath);
    }
    if (holds(archive, e)) {
      ++f.onArchive;
      out.onArchive.insert(e.relativePath);
    }
  }
  out.folders = byId.values();
  std::sort(out.folders.begin(), out.folders.end(),
            [](const auto& a, const auto& b) { return browserOrder(a.id, b.id) < 0; });
  return out;
}

}  // namespace

// --- The jobs on the pool

struct EventController::PoolJobs::State {
  std::mutex mutex;
  std::condition_variable idle;
  QList<std::stop_source> running;
};

EventController::PoolJobs::PoolJobs() : state_(std::make_shared<State>()) {}

EventController::PoolJobs::~PoolJobs() {
  std::unique_lock lock(state_->mutex);
  for (std::stop_source& s : state_->running) s.request_stop();
  state_->idle.wait(lock, [this] { return state_->running.isEmpty(); });
}

std::shared_ptr<EventController::PoolJobs::State> EventController::PoolJobs::enter(const std::stop_source& stop) {
  std::lock_guard lock(state_->mutex);
  state_->running.append(stop);
  return state_;
}

EventController::PoolJobs::Leave::~Leave() {
  std::lock_guard lock(state->mutex);
  state->running.removeOne(stop);
  state->idle.notify_all();
}

// --- The copy pass

void EventController::replicate(const EventRecord& ev, const QString& src, const Destination& dest, bool low,
                                const PathFilter& only, std::function<void(const CopyProgress&)> progress, Done done) {
  std::stop_source stop;
  copyTasks_.append(stop);
  QPointer<EventController> self(this);
  auto gate = std::make_shared<ProgressGate>(progressInterval);
  PassInput in;
  in.ev = ev;
  in.src = src;
  in.dest = dest;
  in.low = low;
  in.only = only;
  in.wait = std::chrono::milliseconds(delays_.stableMs);
  in.copies = &parts_.imports.copies();
  in.db = parts_.library.db();
  in.stop = stop.get_token();
  if (!checkedFiles_) checkedFiles_ = std::make_shared<CheckedFiles>();
  in.checked = checkedFiles_;
  auto onMain = std::make_shared<std::function<void(const CopyProgress&)>>(std::move(progress));
  in.progress = [self, gate, onMain](const CopyProgress& p) {
    const std::optional<std::chrono::milliseconds> delay = gate->offer(p);
    if (!delay) return;
    Async::post(nullptr, [self, gate, onMain, delay = int(delay->count())] {
      if (!self) return;
      QTimer::singleShot(delay, self, [gate, onMain] {
        if (const std::optional<CopyProgress> latest = gate->take(); latest && *onMain) (*onMain)(*latest);
      });
    });
  };
  Async::run(
      this,
      [in = std::move(in), stop, jobs = poolJobs_.enter(stop)] {
        const PoolJobs::Leave leave{jobs, stop};
        return runPass(in);
      },
      [this, stop, gate, done = std::move(done)](const PassOutcome& out) {
        gate->close();  // a report still on its way is older than the end
        copyTasks_.removeOne(stop);
        done(out.diff, out.error, out.copied);
      });
}

// --- Mirror pass

void EventController::syncMirror() {
  const std::optional<EventRecord>& ev = event();
  if (!ev || !ev->mirrorUUID) return;
  if (holdForClosing(heldMirror)) return;
  if (mirrorBusy_ || (importRunning() && parts_.cards.twoDisks())) {
    pendingResync_ = true;
    return;
  }
  const std::optional<QString> src = projectDir(ev->workUUID);
  const std::optional<Destination> dest = parts_.disks.destination(volume(ev->mirrorUUID));
  if (!src || !dest) {
    assign(mirrorLag_, std::optional<Lag>());
    return;
  }
  if (const std::optional<QString> held = heldForClone(QStringLiteral("Sauvegarde"), ev->workUUID, *src, *dest)) {
    assign(mirrorLag_, std::optional<Lag>());
    if (*held != mirrorClone_) parts_.window.report(*held);
    mirrorClone_ = *held;
    return;
  }
  mirrorClone_.clear();
  assign(mirrorBusy_, true);
  pendingResync_ = false;
  // An editing station keeps its own folders to itself.
  const PathFilter only = parts_.settings.settings().eventRole == StationRole::monteur
                              ? PathFilter([](const QString& path) { return StudioSync::isShared(path); })
                              : PathFilter();
  replicate(
      *ev, *src, *dest, false, only,
      [this](const CopyProgress& p) {
        if (!mirrorBusy_) return;
        mirrorProgress_ = p;
        emit progressChanged();
      },
      [this, id = ev->id, project = ev->project](const std::optional<MirrorSync::Diff>& diff,
                                                 const std::optional<QString>& error, int copied) {
        const std::optional<EventRecord>& now = event();
        if (now && now->id == id && now->project == project) {
          mirrorDone(diff, error, copied);
          return;
        }
        // The pass was another event's: only the flags are this controller's.
        mirrorIdle();
        if (pendingResync_) retryMirrorLater();
      });
}

std::optional<QString> EventController::heldForClone(const QString& copy, const QString& srcUUID, const QString& src,
                                                     const Destination& dest) const {
  // A clone of either disk shares its UUID: the copies would be made, read back and recorded on whichever came first.
  // A disk and its clone bear one name: both are named by where they are plugged, a sentence for each such disk.
  const QList<VolumeInfo>& table = parts_.disks.mountTable();
  const QString soThat = QStringLiteral("la copie soit faite et vérifiée sur le bon disque");
  QStringList held;
  for (const auto& [uuid, path] : {std::pair(srcUUID, src), std::pair(dest.volumeUUID, dest.rootPath)}) {
    const QStringList clones = VolumeIdentity::otherDisksWithSameUUID(uuid, path, table);
    if (clones.isEmpty()) continue;
    const std::optional<VolumeInfo> own = VolumeIdentity::holding(path, table);
    held << CloneWords::besideItsClones(own ? std::optional(own->mountPoint) : std::nullopt, clones, soThat);
  }
  if (held.isEmpty()) return std::nullopt;
  return copy + QStringLiteral(" en pause : ") + CloneWords::eachDisk(held);
}

void EventController::mirrorIdle() {
  assign(mirrorBusy_, false);
  if (mirrorProgress_) {
    mirrorProgress_.reset();
    emit progressChanged();
  }
}

void EventController::mirrorDone(const std::optional<MirrorSync::Diff>& diff, const std::optional<QString>& error,
                                 int copied) {
  mirrorIdle();
  if (copied > 0)
    note(QStringLiteral("Sauvegarde : ") + QString::number(copied) +
             QStringLiteral(" fichier(s) copié(s) et vérifié(s)."),
         0);
  if (error) {
    // A pass that keeps failing the same way says so once, and waits longer each time before trying again.
    if (error != lastMirrorError_)
      note(QStringLiteral("Sauvegarde : copie arrêtée (") + *error + QStringLiteral(")."), 2);
    lastMirrorError_ = error;
    mirrorBackoffMs_ = longerWait(mirrorBackoffMs_, delays_);
  } else {
    lastMirrorError_.reset();
  }

  const QStringList deleted = diff ? diff->deletedOnSource : QStringList();
  if (!deleted.isEmpty() && deleted.size() != mirrorDeleted_.size())
    note(QString::number(deleted.size()) +
             QStringLiteral(" fichier(s) absent(s) de Travail mais encore sur Sauvegarde : suppression voulue ou "
                            "erreur ? À vérifier."),
         1);
  assign(mirrorLag_,
         diff ? std::optional<Lag>(Lag{int(diff->newFiles.size()), diff->newBytes()}) : std::optional<Lag>());
  assign(mirrorModified_, diff ? diff->modified : QStringList());
  assign(mirrorDeleted_, deleted);

  const QList<MirrorSync::Diff::Move> moved = diff ? diff->moved : QList<MirrorSync::Diff::Move>();
  if (!moved.isEmpty() && moved.size() != mirrorMoved_.size()) {
    QStringList folders;
    for (const MirrorSync::Diff::Move& m : moved) {
      const qsizetype slash = m.to.lastIndexOf(QLatin1Char('/'));
      const QString parent = slash < 0 ? QString() : m.to.left(slash);
      if (!folders.contains(parent)) folders.append(parent);
    }
    std::sort(folders.begin(), folders.end());
    note(QStringLiteral("Renommé sur Travail ? ") + QString::number(moved.size()) +
             QStringLiteral(" fichier(s) déjà sur Sauvegarde sous un autre nom (") +
             QStringList(folders.mid(0, 3)).join(QStringLiteral(", ")) +
             QStringLiteral("). Pas recopiés pour éviter les doublons : à valider."),
         1);
  }
  assign(mirrorMoved_, moved);
  if (!error) assign(lastMirrorSync_, std::optional<QDateTime>(QDateTime::currentDateTimeUtc()));

  refresh();
  refreshFolders();

  // Files left for the user stay theirs while they stay changed; only the others are settled by themselves.
  QStringList toSettle;
  if (diff) {
    const QSet<QString> still(diff->modified.begin(), diff->modified.end());
    modifiedForUser_.intersect(still);
    for (const QString& path : diff->modified)
      if (!modifiedForUser_.contains(path)) toSettle << path;
  }
  if (!error) {
    // No changed file left to recopy: none fails any more. Else the changed-files run keeps the longer wait.
    if (toSettle.isEmpty()) modifiedFailures_.clear();
    if (modifiedFailures_.isEmpty()) mirrorBackoffMs_ = 0;
  }
  if (diff && !error && !toSettle.isEmpty()) {
    applyModified(toSettle);
    if (mirrorBusy_) return;  // the changed-files pass calls the next one
  }
  if (pendingResync_ || (diff && !diff->newFiles.isEmpty())) retryMirrorLater();
}

void EventController::retryMirrorLater() {
  // One retry at a time: a later request replaces the one waiting.
  const quint64 ticket = ++mirrorRetryTicket_;
  const int delay = mirrorBackoffMs_ > 0 ? mirrorBackoffMs_ : delays_.retryMs;
  QTimer::singleShot(delay, this, [this, ticket] {
    if (ticket == mirrorRetryTicket_) syncMirror();
  });
}

// --- Changed files

void EventController::applyModified(const QStringList& paths) {
  const std::optional<EventRecord>& ev = event();
  if (!ev || mirrorBusy_ || paths.isEmpty()) return;
  if (holdForClosing(heldMirror)) return;
  const std::optional<Destination> work = parts_.disks.destination(volume(ev->workUUID));
  const std::optional<Destination> mirror = parts_.disks.destination(volume(ev->mirrorUUID));
  if (!work || !mirror) return;
  assign(mirrorBusy_, true);
  const QString stamp = MirrorDecision::stamp(QDateTime::currentDateTime());
  const QString project = folderOf(*ev);
  CopyCoordinator* copies = &parts_.imports.copies();
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  // Not one of the copy tasks: a cancel lets it end; only the controller's end stops it.
  const std::stop_source stop;
  Async::run(
      this,
      [paths, work = *work, mirror = *mirror, project, name = ev->project, stamp, copies, db, said = modifiedFailures_,
       wait = std::chrono::milliseconds(delays_.stableMs), stop, jobs = poolJobs_.enter(stop)] {
        const PoolJobs::Leave leave{jobs, stop};
        const std::stop_token token = stop.get_token();
        const QString workProject = inside(work.rootPath, project);
        const QString mirrorProject = inside(mirror.rootPath, project);
        QList<Sides> before;
        for (const QString& path : paths)
          before.append({MirrorSync::entry(path, workProject), MirrorSync::entry(path, mirrorProject)});
        for (auto until = std::chrono::steady_clock::now() + wait;
             std::chrono::steady_clock::now() < until && !token.stop_requested();)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        QHash<QString, QString> known;
        if (db) {
          try {
            known = lowerCase(db->cardHashes(name));
          } catch (const std::exception&) {
            // Without the card's digests the dates decide.
          }
        }
        const QSet<CopyCoordinator::Target> targets{{work.volumeUUID, name}, {mirror.volumeUUID, name}};
        try {
          const std::optional<ModifiedCounts> counts = copies->run(
              QStringLiteral("modifies-") + name, CopyCoordinator::Kind::mirror,
              QStringLiteral("Fichiers modifiés de ") + name, targets,
              [&] { return settleModified(paths, before, work, mirror, project, stamp, known, said, token); }, token);
          if (counts) {
            ModifiedCounts out = *counts;
            std::tie(out.withdrawn, out.withdrawError) =
                withdrawFromMirror(db, mirror.volumeUUID, project, counts->unlikeOnMirror);
            return out;
          }
        } catch (const std::exception&) {
        }
        return ModifiedCounts{};
      },
      [this, stamp, id = ev->id](const ModifiedCounts& counts) {
        mirrorIdle();
        const std::optional<EventRecord>& now = event();
        if (now && now->id == id) {
          // What was settled is offered to no decision until the next pass compares again.
          QStringList waiting = mirrorModified_;
          for (const QString& path : counts.settled) waiting.removeAll(path);
          assign(mirrorModified_, waiting);
          for (const QString& path : counts.forUser) modifiedForUser_.insert(path);
          if (!counts.unlikeTheirCard.isEmpty()) {
            if (unlikeEvent_ != id) unlikeTheirCard_.clear();
            unlikeEvent_ = id;
            for (const QString& path : counts.unlikeTheirCard) unlikeTheirCard_.insert(path);
            refresh();
          }
          if (counts.accepted + counts.refused > 0)
            note(QString::number(counts.accepted + counts.refused) +
                     QStringLiteral(" fichier(s) modifié(s) : la version la plus récente est recopiée, l'ancienne est "
                                    "gardée dans _SUPPRIMES/") +
                     stamp + QLatin1Char('.'),
                 0);
          // The same files failing again are said once, and tried less often, like a pass that stops; a file
          // newly failing is said again.
          const bool newlyFailing = !(counts.failing - modifiedFailures_).isEmpty();
          modifiedFailures_ = counts.failing;
          if (counts.failing.isEmpty()) {
            if (!lastMirrorError_) mirrorBackoffMs_ = 0;
          } else {
            mirrorBackoffMs_ = longerWait(mirrorBackoffMs_, delays_);
          }
          if (newlyFailing)
            note(QString::number(counts.failed) +
                     QStringLiteral(" fichier(s) modifié(s) pas recopié(s) (détail dans erreurs.log)."),
                 2);
          // Said once, when the copies stop counting; the card's state says the rest until they are recopied.
          if (counts.withdrawn > 0)
            note(QStringLiteral("Sauvegarde : ") + QString::number(counts.withdrawn) +
                     QStringLiteral(" fichier(s) ne sont plus identiques à la carte (") +
                     Sentence::firstFew(counts.unlikeOnMirror) +
                     QStringLiteral(") : leur carte ne compte plus comme vérifiée sur Sauvegarde tant qu'ils ne sont "
                                    "pas recopiés."),
                 2);
          if (counts.withdrawError)
            note(QStringLiteral("Sauvegarde : des fichiers ne sont plus identiques à la carte, mais la "
                                "bibliothèque n'a pas pu le noter (") +
                     *counts.withdrawError + QStringLiteral("). Ne formate pas ces cartes."),
                 2);
          if (counts.withdrawn > 0) refresh();
        }
        retryMirrorLater();
      });
}

// --- Folder counts

void EventController::refreshFolders() {
  const quint64 ticket = ++foldersTicket_;
  const std::optional<EventRecord>& ev = event();
  const std::optional<QString> work = ev ? projectDir(ev->workUUID) : std::nullopt;
  if (!work) {
    if (!folders_.isEmpty()) {
      folders_.clear();
      emit foldersChanged();
    }
    return;
  }
  Async::run(
      this,
      [work = *work, mirror = projectDir(ev->mirrorUUID),
       archive = projectDir(ev->archiveUUID)]() -> std::optional<FolderCounts> {
        MirrorSync::Listing listing;
        try {
          listing = MirrorSync::list(work);
        } catch (const std::exception&) {
          return std::nullopt;  // a tree read in part would count too little: the last counts stay
        }
        return countFolders(listing, listingOf(mirror), listingOf(archive));
      },
      [this, ticket, id = ev->id](const std::optional<FolderCounts>& counts) {
        const std::optional<EventRecord>& now = event();
        if (ticket != foldersTicket_ || !counts || !now || now->id != id) return;
        if (folders_ == counts->folders && onMirror_ == counts->onMirror && onArchive_ == counts->onArchive) return;
        folders_ = counts->folders;
        onMirror_ = counts->onMirror;
        onArchive_ = counts->onArchive;
        emit foldersChanged();
      });
}

// --- Archive copy

void EventController::archiveNow() {
  if (parts_.settings.settings().eventRole == StationRole::monteur) return;
  const std::optional<EventRecord>& ev = event();
  if (!ev || !ev->archiveUUID || archiveBusy_) return;
  if (holdForClosing(heldArchive)) return;
  const std::optional<QString> src = projectDir(ev->workUUID);
  const std::optional<Destination> dest = parts_.disks.destination(volume(ev->archiveUUID));
  if (!src || !dest) return;
  if (const std::optional<QString> held = heldForClone(QStringLiteral("Archive"), ev->workUUID, *src, *dest)) {
    // Asked for by the user or by a disk's coming, never by a timer: told every time.
    assign(archiveLag_, std::optional<Lag>());
    parts_.window.report(*held);
    return;
  }
  assign(archiveBusy_, true);
  replicate(
      *ev, *src, *dest, true, {},
      [this](const CopyProgress& p) {
        if (!archiveBusy_) return;
        archiveProgress_ = p;
        emit progressChanged();
      },
      [this, id = ev->id](const std::optional<MirrorSync::Diff>& diff, const std::optional<QString>& error,
                          int copied) {
        assign(archiveBusy_, false);
        if (archiveProgress_) {
          archiveProgress_.reset();
          emit progressChanged();
        }
        const std::optional<EventRecord>& now = event();
        if (!now || now->id != id) return;
        if (copied > 0)
          note(QStringLiteral("Archive : ") + QString::number(copied) +
                   QStringLiteral(" fichier(s) copié(s) et vérifié(s)."),
               0);
        // Said like a stopped mirror copy: otherwise an archive that never completes goes unnoticed.
        if (error) note(QStringLiteral("Archive : copie arrêtée (") + *error + QStringLiteral(")."), 2);
        assign(archiveLag_,
               diff ? std::optional<Lag>(Lag{int(diff->newFiles.size()), diff->newBytes()}) : std::optional<Lag>());
        if (!error) assign(lastArchive_, std::optional<QDateTime>(QDateTime::currentDateTimeUtc()));
        refresh();
      });
}

// --- Resumed copy

namespace {
const QString notResumed = QStringLiteral("Copie de sauvegarde pas reprise : ");
}  // namespace

void EventController::resumeInterrupted() {
  // A copy on the Sauvegarde side under way: the resume would run a second job on the same disk.
  if (!interrupted_ || mirrorBusy_) return;
  const EventRecord ev = *interrupted_;
  const std::optional<Destination> work = parts_.disks.destination(volume(ev.workUUID));
  const std::optional<Destination> mirror = parts_.disks.destination(volume(ev.mirrorUUID));
  if (!work || !mirror) {
    // Asked for by the user: a click that starts nothing says which disk it waits for.
    parts_.window.report(notResumed + QStringLiteral("branche ") + unpluggedWords(!work, !mirror) +
                         QStringLiteral(", puis clique à nouveau sur « Reprendre la copie »."));
    return;
  }
  // Asked for by the user: told at every try, and the copy stays to resume once the clone is out.
  if (const std::optional<QString> held =
          heldForClone(QStringLiteral("Sauvegarde"), ev.workUUID, work->rootPath, *mirror)) {
    parts_.window.report(*held);
    mirrorClone_ = *held;
    return;
  }
  assign(interrupted_, std::optional<EventRecord>());
  assign(mirrorBusy_, true);
  replicate(
      ev, inside(work->rootPath, folderOf(ev)), *mirror, false, {},
      [this](const CopyProgress& p) {
        if (!mirrorBusy_) return;
        mirrorProgress_ = p;
        emit progressChanged();
      },
      [this, ev](const std::optional<MirrorSync::Diff>& diff, const std::optional<QString>& error, int copied) {
        mirrorIdle();
        if (error) {
          ErrorLog::append(QStringLiteral("Reprise sauvegarde ") + ev.project + QStringLiteral(" : ") + *error);
          assign(interrupted_, std::optional<EventRecord>(ev));
          // The banner comes back as it was: without this the user never learns why the copy stopped again.
          parts_.window.report(Sentence::then(QStringLiteral("Copie de sauvegarde arrêtée : ") + Sentence::open(*error),
                                              QStringLiteral("Sauvegarde reste incomplète.")));
        } else if (!diff || diff->newFiles.isEmpty()) {
          UserNotice notice;
          notice.title = QStringLiteral("Sauvegarde reprise");
          notice.body = ev.project + QStringLiteral(" : ") + QString::number(copied) +
                        QStringLiteral(" fichier(s) copié(s) et vérifié(s).");
          notice.sound = QStringLiteral("Glass");
          UserNotices::post(notice);
        } else {
          assign(interrupted_, std::optional<EventRecord>(ev));
        }
        if (pendingResync_) retryMirrorLater();
      });
}
