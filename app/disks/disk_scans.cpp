#include "app/disks/disk_scans.h"

#include "app/cards/library_guard.h"
#include "app/state/error_log.h"
#include "common/vantel_error.h"
#include "core/database/app_database.h"
#include "core/database/database_scan_library.h"
#include "core/ingest/copy_progress.h"
#include "core/ingest/ffprobe_exiftool_probe.h"
#include "core/volumes/clone_words.h"
#include "core/volumes/volume_scanner.h"
#include "core/volumes/twin_disks.h"
#include "platform/app_paths.h"
#include "platform/async.h"
#include "platform/file_io.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QUuid>

#include <SQLiteCpp/Exception.h>

#include <algorithm>
#include <deque>
#include <future>
#include <mutex>

#include <sys/stat.h>

namespace {

QString describe(const std::exception& e) {
  if (const auto* v = dynamic_cast<const VantelError*>(&e)) return v->description();
  return QString::fromUtf8(e.what());
}

// The disk's root folder as its scan found it. After an unmount its path names the mount point left behind: another
// folder, empty, which a pass would read as a disk whose files are all gone.
struct RootMark {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
};

RootMark markOf(const QString& root) {
  struct stat st;
  if (::stat(QFile::encodeName(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return {true, st.st_dev, st.st_ino};
}

bool stillThere(const QString& root, const RootMark& found) {
  const RootMark now = markOf(root);
  return now.known && (!found.known || (now.device == found.device && now.inode == found.inode));
}

// From the scan's thread: runs `fn` on the main thread while the scans live. The guard was made on the main thread
// and is looked at only there.
template <class Fn>
void onMain(const QPointer<DiskScans>& self, Fn fn) {
  Async::post(nullptr, [self, fn = std::move(fn)]() mutable {
    if (self) fn();
  });
}

// A scan is marked when its task begins and unmarked once both passes are done: a quick pass cut short leaves no
// date of last scan in the library, and nothing else would tell the next start that it has to go on.
std::mutex& marksLock() {
  static std::mutex lock;
  return lock;
}

QString marksFile() { return AppPaths::appSupport() + QStringLiteral("/scans-en-cours.json"); }

QStringList readMarks() {
  QFile f(marksFile());
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList marks;
  for (const auto& v : QJsonDocument::fromJson(f.readAll()).array())
    if (v.isString() && !marks.contains(v.toString())) marks.append(v.toString());
  return marks;
}

void setMark(const QString& uuid, bool unfinished) {
  std::lock_guard guard(marksLock());
  QStringList marks = readMarks();
  if (marks.contains(uuid) == unfinished) return;
  if (unfinished)
    marks.append(uuid);
  else
    marks.removeAll(uuid);
  QDir().mkpath(AppPaths::appSupport());
  QString why;
  if (!FileIO::replaceWhole(marksFile(),
                            QJsonDocument(QJsonArray::fromStringList(marks)).toJson(QJsonDocument::Compact), &why))
    ErrorLog::append(QStringLiteral("Scans en cours : ") + why);
}

}  // namespace

QStringList DiskScans::unfinished() {
  std::lock_guard guard(marksLock());
  return readMarks();
}

void DiskScans::resumeUnfinished(const QList<VolumeIdentity>& mounted) {
  Async::run(this, &DiskScans::unfinished, [this, mounted](const QStringList& marks) {
    for (const VolumeIdentity& v : mounted)
      if (marks.contains(v.uuid)) startScan(v);
  });
}

DiskScans::DiskScans(DiskInputs inputs, ProbeFactory probes, std::shared_ptr<const Thumbnails> thumbnails,
                     QObject* parent)
    : QObject(parent),
      in_(std::move(inputs).withDefaults()),
      probes_(std::move(probes)),
      thumbnails_(std::move(thumbnails)) {
  if (!probes_) probes_ = [] { return std::make_unique<FFProbeExifToolProbe>(); };
}

DiskScans::~DiskScans() {
  // The scans still running stop at their next folder; their resume points stay for the next start.
  for (Task& t : tasks_) t.stop.request_stop();
}

void DiskScans::setQueuedScans(const QList<VolumeIdentity>& disks) {
  if (queued_ == disks) return;
  queued_ = disks;
  emit queuedScansChanged();
}

void DiskScans::startScan(const VolumeIdentity& disk) {
  if (scans_.contains(disk.uuid) || in_.ejecting().contains(disk.uuid)) return;
  if (scans_.size() >= maxParallel) {
    for (const VolumeIdentity& v : queued_)
      if (v.uuid == disk.uuid) return;
    setQueuedScans(queued_ + QList<VolumeIdentity>{disk});
    return;
  }
  if (!in_.db() || !disk.rootPath) return;
  ScanState state;
  state.uuid = disk.uuid;
  state.lastProgress = QDateTime::currentDateTimeUtc();
  scans_.insert(disk.uuid, state);
  emit scansChanged();
  run(disk, *disk.rootPath);
}

void DiskScans::nextQueuedScan() {
  while (!queued_.isEmpty()) {
    QList<VolumeIdentity> rest = queued_;
    const VolumeIdentity next = rest.takeFirst();
    setQueuedScans(rest);
    // Still mounted, not only its folder there: an unmounted disk may leave its mount point behind, empty.
    const QList<VolumeIdentity>& mounted = in_.volumes();
    const bool stillMounted =
        std::any_of(mounted.begin(), mounted.end(), [&](const VolumeIdentity& v) { return v.uuid == next.uuid; });
    if (stillMounted && next.rootPath && QFileInfo(*next.rootPath).isDir()) {
      startScan(next);
      return;
    }
  }
}

void DiskScans::cancelScan(const QString& uuid) {
  const auto it = tasks_.find(uuid);
  if (it != tasks_.end()) it->stop.request_stop();
}

void DiskScans::change(const QString& uuid, const std::function<void(ScanState&)>& edit) {
  const auto it = scans_.find(uuid);
  if (it == scans_.end()) return;
  edit(*it);
  emit scansChanged();
}

void DiskScans::run(const VolumeIdentity& disk, const QString& root) {
  Task task;
  task.started = QDateTime::currentDateTimeUtc();
  task.disk = disk;
  tasks_.insert(disk.uuid, task);
  const std::stop_token stop = task.stop.get_token();
  const QPointer<DiskScans> self(this);
  const QString uuid = disk.uuid;
  // Named on this thread, among the disks plugged as the reading starts; the library's words are made on the other.
  const QString shown = TwinDisks::besidePlugged(disk.name, disk.uuid, in_.volumes());

  auto work = [self, db = in_.db(), disk, root, stop, probes = probes_, thumbnails = thumbnails_, uuid,
               shown]() -> Outcome {
    // Each report reaches the record on the main thread on its own.
    const VolumeScanner::Progress progress = [self, uuid](const ScanProgress& p) {
      onMain(self, [self, uuid, p] {
        self->change(uuid, [&](ScanState& s) {
          s.filesSeen = int(p.filesSeen);
          s.folder = p.currentFolder;
          s.lastProgress = QDateTime::currentDateTimeUtc();
          if (s.phase == QStringLiteral("Métadonnées")) s.thumbsDone = std::min(s.thumbsTotal, s.filesSeen);
        });
      });
    };
    // A clone plugged in with its original: its files would replace the other disk's under their shared UUID.
    const QStringList others = VolumeIdentity::otherDisksWithSameUUID(disk);
    if (!others.isEmpty())
      return {false, std::nullopt,
              disk.name + QStringLiteral(" n'est pas lu : ") +
                  CloneWords::pluggedTogether(root, others,
                                              QStringLiteral("la bibliothèque ne mélange pas leurs fichiers")),
              std::nullopt};
    setMark(uuid, true);
    const RootMark found = markOf(root);
    try {
      DatabaseScanLibrary library(db);
      const std::unique_ptr<MediaProbe> probe = probes();
      VolumeScanner scanner(library, *probe);
      scanner.scan(root, disk, true, progress, stop);
      onMain(self, [self, uuid] {
        self->change(uuid, [](ScanState& s) { s.quickDone = true; });
        self->in_.bumpIndexVersion();
      });

      if (thumbnails) {
        QList<FileRecord> todo;
        for (const FileRow& row : db->files(uuid))
          if (row.file.kind != MediaKind::audio && !row.file.missing && !thumbnails->hasImage(row.file))
            todo.append(row.file);
        if (!todo.isEmpty()) {
          const int total = int(todo.size());
          onMain(self, [self, uuid, total] {
            self->change(uuid, [total](ScanState& s) {
              s.phase = QStringLiteral("Vignettes");
              s.thumbsTotal = total;
              s.thumbsDone = 0;
            });
          });
          ETAEstimator eta;
          eta.window = 30;
          int done = 0, lastDone = 0;
          // Paced on the monotonic clock: the computer's clock set back would hold the progress for the jump.
          QElapsedTimer sinceReport, sinceBump;
          sinceBump.start();
          std::deque<std::future<void>> running;
          for (int i = 0; i < total; ++i) {
            if (i > 3) {
              running.front().get();
              running.pop_front();
              ++done;
            }
            if (stop.stop_requested()) throw VolumeScanner::Cancelled();
            if (!stillThere(root, found)) throw VolumeScanner::DiskGone();
            const FileRecord file = todo[i];
            running.push_back(std::async(std::launch::async, [thumbnails, file, root] {
              try {
                thumbnails->make(file, root + QLatin1Char('/') + file.relativePath);
              } catch (const std::exception& e) {
                ErrorLog::failure(QStringLiteral("Vignette ") + file.relativePath + QStringLiteral(" : "), e);
              }
            }));
            const QDateTime now = QDateTime::currentDateTimeUtc();
            if (!sinceReport.isValid() || sinceReport.elapsed() >= 1000) {
              eta.add(done - lastDone, now);
              lastDone = done;
              sinceReport.start();
              const std::optional<QDateTime> finish = eta.finishDate(total - done, now);
              const bool bump = sinceBump.elapsed() > 15000;
              if (bump) sinceBump.start();
              const QString current = file.relativePath.section(QLatin1Char('/'), -1);
              onMain(self, [self, uuid, done, finish, current, now, bump] {
                self->change(uuid, [&](ScanState& s) {
                  s.thumbsDone = done;
                  s.finishAt = finish;
                  s.current = current;
                  s.lastProgress = now;
                });
                if (bump) self->in_.bumpIndexVersion();
              });
            }
          }
          for (auto& f : running) f.get();
          onMain(self, [self, uuid, total] {
            self->change(uuid, [total](ScanState& s) { s.thumbsDone = total; });
            self->in_.bumpIndexVersion();
          });
        }
      }

      int count = 0;
      try {
        count = int(db->files(uuid).size());
      } catch (const std::exception&) {
        count = 0;
      }
      onMain(self, [self, uuid, count] {
        self->change(uuid, [count](ScanState& s) {
          s.phase = QStringLiteral("Métadonnées");
          s.thumbsTotal = count;
          s.thumbsDone = 0;
          s.finishAt.reset();
        });
      });
      if (!stillThere(root, found)) throw VolumeScanner::DiskGone();
      scanner.scan(root, disk, false, progress, stop);
      setMark(uuid, false);
      onMain(self, [self] { self->in_.bumpIndexVersion(); });
      return {};
    } catch (const VolumeScanner::Cancelled&) {
      return {true, std::nullopt, std::nullopt, std::nullopt};
    } catch (const std::exception& e) {
      if (stop.stop_requested())
        return {true, std::nullopt, std::nullopt, std::nullopt};  // the eject took the disk away first
      Outcome failed{false, describe(e), std::nullopt, std::nullopt};
      // The library could not record what was read: the disk is not at fault, and plugging it in again mends
      // nothing. Worded here, off the main thread: the wording looks at the room left on the library's disk.
      if (dynamic_cast<const SQLite::Exception*>(&e))
        failed.library =
            LibraryGuard::onScreen(QStringLiteral("lecture de ") + shown, e, LibraryGuard::Copies::notVerified);
      return failed;
    }
  };
  Async::run(this, std::move(work), [this, uuid](const Outcome& outcome) { ended(uuid, outcome); });
}

void DiskScans::ended(const QString& uuid, const Outcome& outcome) {
  const Task task = tasks_.take(uuid);
  scans_.remove(uuid);
  emit scansChanged();
  const QString name = TwinDisks::besidePlugged(task.disk.name, task.disk.uuid, in_.volumes());
  if (outcome.refusal) {
    ErrorLog::append(QStringLiteral("Scan ") + name + QStringLiteral(" : ") + *outcome.refusal);
    in_.report(*outcome.refusal);
  } else if (outcome.failure) {
    ErrorLog::append(QStringLiteral("Scan ") + name + QStringLiteral(" : ") + *outcome.failure);
    in_.report(QStringLiteral("Scan interrompu (") + name +
               QStringLiteral(") : il reprendra où il s'est arrêté au prochain branchement.") +
               (outcome.library ? QLatin1Char(' ') + *outcome.library : QString()));
  } else if (!outcome.cancelled) {
    if (in_.settings().notifyDone && task.started.secsTo(QDateTime::currentDateTimeUtc()) > notifyAfterSeconds) {
      Notifier::Notification n;
      n.title = QStringLiteral("Lecture de ") + name + QStringLiteral(" terminée");
      n.body = QStringLiteral("Ses fichiers, vignettes et infos sont prêts dans la recherche.");
      in_.notify(n);
    }
  }
  in_.bumpIndexVersion();
  if (!outcome.cancelled && !outcome.failure && !outcome.refusal) emit scanSucceeded(uuid);
  nextQueuedScan();
}
