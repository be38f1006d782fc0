#include "core/copy/verified_copier.h"

#include "core/copy/cancellation_error.h"
#include "core/copy/file_sample.h"
#include "core/copy/path_parts.h"
#include "core/copy/verified_copier_order.h"
#include "core/copy/verified_copier_run.h"
#include "core/ingest/destination_check.h"
#include "core/ingest/target_names.h"
#include "platform/app_paths.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"
#include "platform/volume_info.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>
#include <utility>
#include <vector>

std::mutex& VerifiedCopier::reserving() {
  static std::mutex lock;
  return lock;
}

VerifiedCopier::Held& VerifiedCopier::shared() {
  static Held held;
  return held;
}

namespace {

// The promises as last published: reading them never waits on `reserving`, which a copy holds while it looks at
// the files of its targets.
struct PublishedPromises {
  std::mutex lock;
  QHash<QString, qint64> bytes;
  std::atomic<quint64> changes{0};
};

PublishedPromises& published() {
  static PublishedPromises p;
  return p;
}

}  // namespace

void VerifiedCopier::publishPromised() {
  PublishedPromises& p = published();
  {
    std::lock_guard lock(p.lock);
    p.bytes = shared().promised;
  }
  p.changes.fetch_add(1);
}

qint64 VerifiedCopier::promisedOn(const QString& volumeUUID) {
  PublishedPromises& p = published();
  std::lock_guard lock(p.lock);
  return p.bytes.value(volumeUUID);
}

quint64 VerifiedCopier::promiseChanges() { return published().changes.load(); }

bool VerifiedCopier::reservedByARun(const QString& finalPath) {
  const QByteArray path = FsName::encode(QDir::cleanPath(finalPath));
  std::lock_guard lock(reserving());
  return shared().reserved.contains(path);
}

VerifiedCopier::Tables VerifiedCopier::tables() {
  std::lock_guard lock(reserving());
  Tables t{{}, shared().promised, shared().fingerprints};
  for (auto it = shared().reserved.cbegin(); it != shared().reserved.cend(); ++it)
    t.reserved.insert(FsName::decode(it.key()), FsName::decode(it.value()));
  return t;
}

VerifiedCopier::VerifiedCopier(QList<Destination> destinations, QString projectFolder, qint64 chunkSize,
                               bool keepSourceDates, bool renameDifferent, qint64 resumeMinBytes, bool rereadSource)
    : destinations_(std::move(destinations)),
      projectFolder_(std::move(projectFolder)),
      chunkSize_(chunkSize),
      keepSourceDates_(keepSourceDates),
      renameDifferent_(renameDifferent),
      resumeMinBytes_(resumeMinBytes),
      rereadSource_(rereadSource) {}

std::optional<qint64> VerifiedCopier::defaultFreeSpace(const Destination& destination) {
  // A file system without a capacity (ramfs, some FUSE) does not know its free space either.
  const VolumeInfo::Space space = VolumeInfo::space(destination.rootPath);
  if (!space.capacity || *space.capacity <= 0) return std::nullopt;
  return space.free;
}

QString VerifiedCopier::path(const Destination& destination, const QString& relative) const {
  return QDir::cleanPath(destination.rootPath + QLatin1Char('/') + projectFolder_ + QLatin1Char('/') + relative);
}

QString VerifiedCopier::volumeName(const Destination& destination) {
  // The external disk that holds the root: its label, else the folder it is mounted on.
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (table.open(QIODevice::ReadOnly)) {
    const QString root = QDir::cleanPath(destination.rootPath);
    std::optional<VolumeInfo> holder;
    for (const VolumeInfo& m : VolumeInfo::parseMountTable(table.readAll())) {
      const bool holds = m.mountPoint == QLatin1String("/") || root == m.mountPoint ||
                         root.startsWith(m.mountPoint + QLatin1Char('/'));
      if (holds && (!holder || m.mountPoint.size() > holder->mountPoint.size())) holder = m;
    }
    if (holder && VolumeInfo::isExternal(*holder, AppPaths::mountRoots())) {
      VolumeInfo::identify(*holder);
      return holder->label.value_or(QFileInfo(holder->mountPoint).fileName());
    }
  }
  // A share GVfs mounted is named by its label and its server, never by GVfs's folder name.
  return VolumeInfo::diskName(destination.rootPath);
}

QString VerifiedCopier::sourceKey(const PlannedCopy& copy) {
  const QString name = copy.source.relativePath.section(QLatin1Char('/'), -1);
  return name + QLatin1Char('|') + QString::number(copy.source.size) + QLatin1Char('|') +
         shared().fingerprints.value(copy.source.path);
}

// ---- targets (reserving held) ----

bool VerifiedCopier::clashes(const Destination& destination, const QString& candidate, const PlannedCopy& copy) const {
  const QString finalPath = path(destination, candidate);
  if (shared().reserved.contains(FsName::encode(finalPath))) return true;
  // The copy is written beside its target under the name partOf gives: « notes.part » is the partial copy of
  // « notes » while that one is written, and a file already there under that name would be written over.
  const QString part = partOf(finalPath);
  if (shared().reserved.contains(FsName::encode(part))) return true;
  if (finalPath.endsWith(QLatin1String(".part")) && shared().reserved.contains(FsName::encode(finalPath.chopped(5))))
    return true;
  const auto size = FileIO::fileSize(finalPath);
  if (!size) return FileIO::exists(part) && !FileIO::isDirectory(part) && FileIO::isForeignPart(part);
  if (*size != copy.source.size) return true;
  return renameDifferent_ && !FileSample::same(copy.source.path, finalPath, *size);
}

PlannedCopy VerifiedCopier::pickTarget(const PlannedCopy& copy, const TargetNames& given) const {
  const auto clashesAnywhere = [&](const QString& candidate) {
    if (given.contains(candidate)) return true;
    for (const Destination& d : destinations_) {
      if (clashes(d, candidate, copy)) return true;
    }
    return false;
  };
  if (!clashesAnywhere(copy.relativeTarget)) return copy;
  const PathParts parts = PathParts::of(copy.relativeTarget);
  for (int n = 2;; ++n) {
    const QString candidate = TargetNames::numbered(parts.folder, parts.stem, parts.extension, n);
    if (!clashesAnywhere(candidate)) return PlannedCopy{copy.source, candidate};
  }
}

std::optional<QString> VerifiedCopier::freeTarget(const PlannedCopy& copy, TargetNames& given) {
  const QByteArray key = FsName::encode(sourceKey(copy));
  for (const Destination& d : destinations_) {
    const auto it = shared().reserved.constFind(FsName::encode(path(d, copy.relativeTarget)));
    if (it != shared().reserved.cend() && *it == key) return std::nullopt;
  }
  PlannedCopy chosen = pickTarget(copy, given);
  given.insert(chosen.relativeTarget);
  for (const Destination& d : destinations_)
    shared().reserved.insert(FsName::encode(path(d, chosen.relativeTarget)), key);
  return std::move(chosen.relativeTarget);
}

void VerifiedCopier::freeTargets(const QList<PlannedCopy>& copies, qsizetype from, qsizetype to,
                                 std::vector<std::optional<QString>>& out, QList<Rename>& renames, TargetNames& given) {
  // Only the target of each copy: the plan holds the rest, and a card of tens of thousands of files would otherwise
  // hold a second copy of every source here for the whole run.
  for (qsizetype i = from; i < to; ++i) {
    if (copies[i].source.kind == MediaKind::sidecar) continue;
    out[size_t(i)] = freeTarget(copies[i], given);
    if (out[size_t(i)] && *out[size_t(i)] != copies[i].relativeTarget) {
      const PathParts planned = PathParts::of(copies[i].relativeTarget);
      renames.append({planned.folder, planned.stem, PathParts::of(*out[size_t(i)]).stem});
    }
  }
}

void VerifiedCopier::freeSidecarTargets(const QList<PlannedCopy>& copies, std::vector<std::optional<QString>>& out,
                                        const QList<Rename>& renames, TargetNames& given) {
  for (qsizetype i = 0; i < copies.size(); ++i) {
    if (copies[i].source.kind != MediaKind::sidecar) continue;
    const PathParts side = PathParts::of(copies[i].relativeTarget);
    const Rename* best = nullptr;
    for (const Rename& r : renames) {
      if (r.folder == side.folder && side.stem.startsWith(r.oldStem) &&
          (!best || r.oldStem.size() > best->oldStem.size()))
        best = &r;
    }
    PlannedCopy sidecar = copies[i];
    if (best)
      sidecar.relativeTarget =
          PathParts::join(side.folder, best->newStem + side.stem.mid(best->oldStem.size()), side.extension);
    out[size_t(i)] = freeTarget(sidecar, given);
  }
}

QHash<QString, qint64> VerifiedCopier::neededBytes(const QList<PlannedCopy>& copies,
                                                   const std::vector<std::optional<QString>>& targets) const {
  QHash<QString, qint64> bytes;
  for (const Destination& d : destinations_) {
    qint64 sum = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
      if (!targets[i]) continue;
      const QString target = path(d, *targets[i]);
      if (FileIO::exists(target)) continue;
      // A partial copy a stopped run left is carried on or written over: its bytes ask no room again.
      const qint64 size = copies[qsizetype(i)].source.size;
      sum += size - std::clamp<qint64>(FileIO::fileSize(partOf(target)).value_or(0), 0, size);
    }
    // Two destinations on one volume need room for both copies.
    bytes[d.volumeUUID] += sum;
  }
  return bytes;
}

VerifiedCopier::Need VerifiedCopier::reserveSpace(const QList<PlannedCopy>& copies,
                                                  const std::vector<std::optional<QString>>& targets) {
  Need need;
  need.bytes = neededBytes(copies, targets);
  QHash<QString, qint64> free;
  QHash<QString, QString> names;
  QStringList order;
  for (const Destination& d : destinations_) {
    if (const auto f = hooks_.freeSpace(d)) free[d.volumeUUID] = *f;
    names[d.volumeUUID] = volumeName(d);
    if (!order.contains(d.volumeUUID)) order.append(d.volumeUUID);
  }
  std::lock_guard lock(reserving());
  for (const QString& uuid : order) {
    // A destination that already holds every file is never refused.
    if (!free.contains(uuid) || need.bytes.value(uuid) == 0) continue;
    const QString name = names.value(uuid);
    if (const auto short_ =
            DestinationCheck::spaceProblem(need.bytes.value(uuid), free.value(uuid), name.isEmpty() ? uuid : name,
                                           shared().promised.value(uuid))) {
      need.refusal = CopyError::notEnoughSpace(short_->volume, uuid, short_->needed, short_->available);
      return need;
    }
  }
  for (auto it = need.bytes.cbegin(); it != need.bytes.cend(); ++it) shared().promised[it.key()] += it.value();
  publishPromised();
  return need;
}

std::optional<QHash<QString, qint64>> VerifiedCopier::promiseAtMost(const QList<PlannedCopy>& copies) {
  qint64 all = 0;
  for (const PlannedCopy& c : copies) all += c.source.size;
  QHash<QString, qint64> bytes, free;
  for (const Destination& d : destinations_) {
    bytes[d.volumeUUID] += all;
    if (const auto f = hooks_.freeSpace(d)) free[d.volumeUUID] = *f;
  }
  std::lock_guard lock(reserving());
  for (auto it = bytes.cbegin(); it != bytes.cend(); ++it) {
    if (!free.contains(it.key()) || it.value() == 0) continue;
    if (DestinationCheck::spaceProblem(it.value(), free.value(it.key()), {}, shared().promised.value(it.key())))
      return std::nullopt;
  }
  for (auto it = bytes.cbegin(); it != bytes.cend(); ++it) shared().promised[it.key()] += it.value();
  publishPromised();
  return bytes;
}

// What a run holds in the process-wide tables: its sources' fingerprints, its targets' names and the room promised
// on each disk. Given back whatever the end. The room is promised before anything is copied (a refusal gives it all
// back at once); where every volume has room for every copy, the sources are sampled and their targets reserved
// beside the copy, which takes each file once its target is reserved, instead of the disks waiting for the whole
// card's samples (a card of 10,000 small files takes about half a second to sample); else all of it comes first.
// One run reserves at a time, in turn, as if all its targets were taken at once: two runs sharing files never each
// hold names the other waits for.
struct VerifiedCopier::Reservation {
  Reservation(VerifiedCopier& copier, const IngestPlan& plan, ProgressReporter& reporter, const std::stop_token& stop);
  Reservation(const Reservation&) = delete;
  Reservation& operator=(const Reservation&) = delete;
  ~Reservation();

  // The target copy i is written to, none where another run writes that very file; waits until it is reserved.
  // Throws the CancellationError of a stop asked while the sources were sampled.
  const std::optional<QString>& target(qsizetype i);
  // The final paths reserved, on every destination, once every target is.
  const QList<QByteArray>& reservedPaths();
  // By destination (bit d), whether copy i's final path was not there when its target was reserved; asked after
  // target(i). The copy then needs no look-up of its own, which would wait on the copies being created beside it.
  quint8 absentWhenReserved(qsizetype i) const { return absent[size_t(i)]; }

 private:
  static constexpr qsizetype filesPerTurn = 64;
  static std::mutex& inTurn();
  // Samples the sources in [from, to) side by side (the samples of a card of small files are many small reads), the
  // ones of each stretch of filesPerTurn files together, and hands each stretch over once sampled.
  void sample(const std::function<bool()>& stopped,
              const std::function<void(qsizetype from, qsizetype to, const std::vector<QString>& prints)>& sampled);
  // Takes the stretch's fingerprints and the targets of its copies, their final paths added to those held.
  void reserveStretch(qsizetype from, qsizetype to, const std::vector<QString>& prints);
  void reserveSidecars();
  void reserveBeside(const std::stop_token& own, const std::stop_token& run);
  bool stopped(const std::stop_token& own, const std::stop_token& run) const {
    return own.stop_requested() || run.stop_requested();
  }
  void appendReserved(qsizetype from, qsizetype to);
  // Looks each target of [from, to) up on every destination, before the copy makes anything beside it.
  void noteAbsent(qsizetype from, qsizetype to, bool sidecars);
  // The sources sampled are the plan's: the plan names them again instead of a list of its own.
  void forgetSources();
  void unreserve();

  VerifiedCopier& copier;
  const IngestPlan& plan;
  std::vector<std::optional<QString>> targets;
  std::vector<quint8> absent;  // a byte a file: up to 8 destinations
  QList<QByteArray> reserved;
  QList<Rename> renames;
  TargetNames given;
  Need need;
  // How far the reservation made beside the copy is: targets before reservedTo are reserved (sidecars aside).
  std::mutex progress;
  std::condition_variable advanced;
  qsizetype reservedTo = 0;
  bool complete = false;
  std::exception_ptr error;
  std::jthread beside;  // last: it goes first
};

std::mutex& VerifiedCopier::Reservation::inTurn() {
  static std::mutex lock;
  return lock;
}

VerifiedCopier::Reservation::Reservation(VerifiedCopier& c, const IngestPlan& p, ProgressReporter& reporter,
                                         const std::stop_token& stop)
    : copier(c), plan(p), targets(size_t(p.copies.size())), absent(size_t(p.copies.size()), 0) {
  if (const auto promised = copier.promiseAtMost(plan.copies)) {
    need.bytes = *promised;
    beside = std::jthread([this, stop](std::stop_token own) { reserveBeside(own, stop); });
    return;
  }
  std::lock_guard turn(inTurn());
  sample([&stop] { return stop.stop_requested(); },
         [this](qsizetype from, qsizetype to, const std::vector<QString>& prints) {
           std::lock_guard lock(reserving());
           for (qsizetype i = from; i < to; ++i)
             shared().fingerprints.insert(plan.copies[i].source.path, prints[size_t(i)]);
         });
  // A card of many files takes a while to sample: a stop asked meanwhile ends the run before anything is reserved.
  if (stop.stop_requested()) {
    forgetSources();
    throw CancellationError();
  }
  {
    std::lock_guard lock(reserving());
    copier.freeTargets(plan.copies, 0, plan.copies.size(), targets, renames, given);
    copier.freeSidecarTargets(plan.copies, targets, renames, given);
  }
  appendReserved(0, plan.copies.size());
  noteAbsent(0, plan.copies.size(), false);
  noteAbsent(0, plan.copies.size(), true);
  need = copier.reserveSpace(plan.copies, targets);
  if (need.refusal) {
    unreserve();
    reporter.report(CopyProgress::Phase::failed(need.refusal->description()), std::nullopt, 0);
    forgetSources();
    throw *need.refusal;
  }
  complete = true;
}

// Whatever the end, the promise, the reservations and the fingerprints are given back.
VerifiedCopier::Reservation::~Reservation() {
  if (beside.joinable()) {
    beside.request_stop();
    beside.join();
  }
  {
    std::lock_guard lock(reserving());
    for (auto it = need.bytes.cbegin(); it != need.bytes.cend(); ++it)
      shared().promised[it.key()] = shared().promised.value(it.key()) - it.value();
    publishPromised();
  }
  unreserve();
  forgetSources();
}

const std::optional<QString>& VerifiedCopier::Reservation::target(qsizetype i) {
  std::unique_lock lock(progress);
  const bool sidecar = plan.copies[i].source.kind == MediaKind::sidecar;
  advanced.wait(lock, [&] { return complete || error || (!sidecar && i < reservedTo); });
  if (!complete && error) std::rethrow_exception(error);
  return targets[size_t(i)];
}

const QList<QByteArray>& VerifiedCopier::Reservation::reservedPaths() {
  std::unique_lock lock(progress);
  advanced.wait(lock, [&] { return complete || error; });
  if (!complete) std::rethrow_exception(error);
  return reserved;
}

void VerifiedCopier::Reservation::reserveBeside(const std::stop_token& own, const std::stop_token& run) {
  try {
    std::lock_guard turn(inTurn());
    sample([&] { return stopped(own, run); },
           [&](qsizetype from, qsizetype to, const std::vector<QString>& prints) {
             if (stopped(own, run)) return;
             reserveStretch(from, to, prints);
             {
               std::lock_guard lock(progress);
               reservedTo = to;
             }
             advanced.notify_all();
           });
    if (stopped(own, run)) throw CancellationError();
    reserveSidecars();
    noteAbsent(0, plan.copies.size(), true);
    // What was promised for copies already on their disks is given back.
    const QHash<QString, qint64> exact = copier.neededBytes(plan.copies, targets);
    {
      std::lock_guard lock(reserving());
      for (auto it = exact.cbegin(); it != exact.cend(); ++it) {
        shared().promised[it.key()] += it.value() - need.bytes.value(it.key());
        need.bytes[it.key()] = it.value();
      }
      publishPromised();
    }
    std::lock_guard lock(progress);
    complete = true;
  } catch (...) {
    std::lock_guard lock(progress);
    error = std::current_exception();
  }
  advanced.notify_all();
}

void VerifiedCopier::Reservation::reserveStretch(qsizetype from, qsizetype to, const std::vector<QString>& prints) {
  {
    std::lock_guard lock(reserving());
    for (qsizetype i = from; i < to; ++i) shared().fingerprints.insert(plan.copies[i].source.path, prints[size_t(i)]);
    copier.freeTargets(plan.copies, from, to, targets, renames, given);
  }
  appendReserved(from, to);
  noteAbsent(from, to, false);
}

void VerifiedCopier::Reservation::reserveSidecars() {
  std::lock_guard lock(reserving());
  copier.freeSidecarTargets(plan.copies, targets, renames, given);
  for (const Destination& d : copier.destinations_) {
    for (qsizetype i = 0; i < plan.copies.size(); ++i) {
      if (plan.copies[i].source.kind != MediaKind::sidecar || !targets[size_t(i)]) continue;
      const QByteArray p = FsName::encode(copier.path(d, *targets[size_t(i)]));
      const auto it = shared().reserved.constFind(p);
      reserved.append(it != shared().reserved.cend() ? it.key() : p);
    }
  }
}

void VerifiedCopier::Reservation::appendReserved(qsizetype from, qsizetype to) {
  std::lock_guard lock(reserving());
  for (const Destination& d : copier.destinations_) {
    for (qsizetype i = from; i < to; ++i) {
      const auto& t = targets[size_t(i)];
      if (!t) continue;
      // The reserved text itself: the list shares it instead of keeping a second copy of every target's path.
      const QByteArray p = FsName::encode(copier.path(d, *t));
      const auto it = shared().reserved.constFind(p);
      reserved.append(it != shared().reserved.cend() ? it.key() : p);
    }
  }
}

void VerifiedCopier::Reservation::noteAbsent(qsizetype from, qsizetype to, bool sidecars) {
  const qsizetype n = copier.destinations_.size();
  if (n > 8) return;
  for (qsizetype i = from; i < to; ++i) {
    if (!targets[size_t(i)] || (plan.copies[i].source.kind == MediaKind::sidecar) != sidecars) continue;
    quint8 bits = 0;
    for (qsizetype d = 0; d < n; ++d)
      if (!FileIO::exists(copier.path(copier.destinations_[d], *targets[size_t(i)]))) bits |= quint8(1u << d);
    absent[size_t(i)] = bits;
  }
}

void VerifiedCopier::Reservation::sample(
    const std::function<bool()>& stopped,
    const std::function<void(qsizetype from, qsizetype to, const std::vector<QString>& prints)>& sampled) {
  const qsizetype count = plan.copies.size();
  const qsizetype stretches = (count + filesPerTurn - 1) / filesPerTurn;
  auto prints = std::vector<QString>(size_t(count));
  std::vector<char> done(size_t(stretches), 0);
  std::mutex m;
  std::condition_variable ready;
  std::atomic<qsizetype> next{0};
  const int readers = int(std::clamp<qsizetype>(count / 32, 1, 8));
  {
    std::vector<std::jthread> threads;
    threads.reserve(size_t(readers));
    for (int r = 0; r < readers; ++r)
      threads.emplace_back([&] {
        // Every stretch is marked done, a stop asked only leaves its files unsampled.
        for (qsizetype s; (s = next.fetch_add(1)) < stretches;) {
          for (qsizetype i = s * filesPerTurn; i < std::min(count, (s + 1) * filesPerTurn); ++i) {
            if (stopped()) break;
            const CardFile& source = plan.copies[i].source;
            copier.hooks_.beforeSample(source.path);
            prints[size_t(i)] = FileSample::fingerprint(source.path, source.size);
          }
          {
            std::lock_guard lock(m);
            done[size_t(s)] = 1;
          }
          ready.notify_all();
        }
      });
    // Handed over in plan order, each stretch as soon as it and those before it are sampled.
    for (qsizetype s = 0; s < stretches; ++s) {
      {
        std::unique_lock lock(m);
        ready.wait(lock, [&] { return done[size_t(s)] != 0; });
      }
      sampled(s * filesPerTurn, std::min(count, (s + 1) * filesPerTurn), prints);
    }
  }
}
void VerifiedCopier::Reservation::forgetSources() {
  std::lock_guard lock(reserving());
  for (const PlannedCopy& copy : plan.copies) shared().fingerprints.remove(copy.source.path);
}

void VerifiedCopier::Reservation::unreserve() {
  std::lock_guard lock(reserving());
  for (const QByteArray& p : reserved) shared().reserved.remove(p);
}

// ---- one run ----

QList<CopyResult> VerifiedCopier::run(const IngestPlan& asked, const Progress& progress, const std::stop_token& stop) {
  const CopyOrder order(asked);
  const IngestPlan& plan = order.plan();
  Run run(*this, plan.totalBytes * (destinations_.size() + 1), progress, stop);
  Reservation held(*this, plan, run.reporter, stop);
  // A file is flushed and read back while the next ones are copied. Whatever ends the run, every file whose copy
  // pass had ended is settled first, in plan order.
  try {
    run.copyAll(order, held);
    run.completeEarlier();
    run.dropChangedSources();
  } catch (...) {
    run.completeEarlier();
    throw;
  }
  run.syncFolders();
  run.reporter.report(CopyProgress::Phase::done(), std::nullopt, 0);
  carriedOver_ = run.reporter.bytesCarriedOver();
  order.restore(run.results);
  return run.results;
}

void VerifiedCopier::Run::copyAll(const CopyOrder& order, Reservation& held) {
  const IngestPlan& plan = order.plan();
  const QList<qsizetype>& clips = order.clips();
  // A sidecar follows its clip: one whose clip was given up as it was read (still being written by the camera, or
  // unreadable) is not copied either, nor named after a clip no disk holds.
  QSet<qsizetype> givenUp;
  const auto followsAClipGivenUp = [&](qsizetype i) {
    if (clips[i] < 0 || !givenUp.contains(clips[i])) return false;
    completeEarlier();
    const auto name = [](const PlannedCopy& c) { return c.source.relativePath.section(QLatin1Char('/'), -1); };
    results.append(
        CopyResult(plan.copies[i], 0, noneVerified(),
                   {name(plan.copies[i]) + QStringLiteral(" non copié : il accompagne ") + name(plan.copies[clips[i]]) +
                    QStringLiteral(", qui ne l'est pas. Les deux restent sur la carte.")}));
    return true;
  };
  const auto copyOne = [&](qsizetype i, const PlannedCopy& copy, Borrowed names, quint8 absent) {
    const qsizetype before = results.size();
    copyFile(copy, std::move(names), absent);
    // Given up at once: its result is in before it returns.
    if (results.size() > before && results.last().file.source.path == copy.source.path && !results.last().written())
      givenUp.insert(i);
  };

  for (qsizetype i = 0; i < plan.copies.size(); ++i) {
    const std::optional<QString>& target = held.target(i);
    copier.hooks_.beforeFile(int(order.askedIndex(i)));
    if (stop.stop_requested()) throw CancellationError();
    if (followsAClipGivenUp(i)) continue;
    prefetch(plan, i);
    if (target) {
      copyOne(i, PlannedCopy{plan.copies[i].source, *target}, {}, held.absentWhenReserved(i));
      continue;
    }
    // Another run is writing this very file to this very name: wait for it, then verify what it put in place.
    // The files before are settled first: one may be this run's own earlier copy of the same file, and a run
    // never waits on another while it holds names borrowed for one file.
    completeEarlier();
    // Held for this one file only, until it is settled: a run holding names it took this way until its end
    // could wait on a run that waits on it (two cards with the same files queued behind a third).
    copyOne(i, plan.copies[i], borrowNames(plan.copies[i], held.reservedPaths()), 0);
  }
}

VerifiedCopier::Run::Borrowed VerifiedCopier::Run::borrowNames(const PlannedCopy& copy,
                                                               const QList<QByteArray>& reservedPaths) {
  QStringList paths;
  QList<std::pair<QString, bool>> taken;  // name, already held by this run
  QString key;
  {
    std::lock_guard lock(reserving());
    key = sourceKey(copy);
  }
  for (const Destination& d : destinations()) paths.append(copier.path(d, copy.relativeTarget));
  for (;;) {
    {
      std::lock_guard lock(reserving());
      // Held by this very run (the same camera file twice in one plan): its earlier copy is already in place.
      const bool free = std::none_of(paths.cbegin(), paths.cend(), [&](const QString& p) {
        const QByteArray held = FsName::encode(p);
        return shared().reserved.contains(held) && !reservedPaths.contains(held);
      });
      if (free) {
        for (const QString& p : paths) taken.append({p, shared().reserved.contains(FsName::encode(p))});
        for (const QString& p : paths) shared().reserved.insert(FsName::encode(p), FsName::encode(key));
        break;
      }
    }
    std::mutex m;
    std::condition_variable_any sleeper;
    std::unique_lock lock(m);
    sleeper.wait_for(lock, stop, std::chrono::milliseconds(200), [] { return false; });
    if (stop.stop_requested()) throw CancellationError();
  }
  return Borrowed(std::move(taken));
}
