// The verified copy to two destinations against honest floors and what users do by hand, all measured in the same
// run on the same disks, the cache of every file measured dropped before each measure and between a copy and its
// check:
//   floor     the disks' own pace, measured with fio (direct I/O, 1 MiB requests, 16 in flight, a destination's
//             figures over as many bytes as the copy puts on it, at most 5 s; each figure the median of three runs)
//             just before and just after the copier's own run on the same folders, so that the floor is the disks'
//             pace under the load the copier met, not that of the tools' runs around it: R the card's read, D a
//             destination's read, W a destination's write, M a 3:2 mix of reads and writes on a destination. A verified
//             two-disk copy of S bytes reads the card once, writes twice and reads both copies back from their disks:
//             floor = min(S/R + 2S/D + 2S/W, 5S/M), from the mean of the two measures (with every folder on one
//             disk, D is R: 3S/R + 2S/W).
//   careful tool by hand   the card's own files streamed one by one: read once, written buffered to both copies,
//             both fsynced before the next file; then every copy read back from the disk (direct I/O), both disks
//             at once.
//   by hand   cp to both at once + sync + xxhsum -H1 of the three trees at once; and the same one after the other.
//   rsync     rsync -a to both, sync, then rsync -a -c -n of both (its checksum comparison).
//   rclone    rclone copy to both at once, sync, then rclone check of both copies against the card at once.
//   hashdeep  cp to both at once, sync, hashdeep -r of the card, then hashdeep -a -k audits of both copies at once.
//   Where the tools are compared (the folders pass, the cards mode), the copier, cp + xxhsum, rclone and hashdeep run
//   in turn, from a different one each round, the cache dropped before each copy and again before its check.
//   copier    VerifiedCopier to both destinations, re-reading every copy from the disk. While it runs the card's
//             reads are sampled every 10 ms from its device's counters, and each clip's flush is timed from the
//             copier's hooks (from the flush asked to the re-read started): the card's pace while a flush is
//             awaited, in the 100 ms samples inside it and over each flush whole, against half its own fio read
//             pace (half its limit when it is limited, a short flush then also over the limit's two slices around
//             it) and half its median pace outside the flushes; a flush is judged up to the card's last read, after
//             which nothing is left to read, and the bytes that half its pace over every flush would take are
//             given beside the card's own. With VANTEL_BENCH_CARD_MBPS set, the copier runs
//             once more with the card's reads limited to that pace (a blkio cgroup of the benchmark's own, for that
//             run only), as a real card's reader limits them; a limit above the card's fio read leaves it
//             unlimited, and it is judged as such. With
//             VANTEL_BENCH_DISKS_MBPS set as well, the device passes put the destinations' images in memory too,
//             each on its own loop device, and that run writes to each no faster than the pace given: three devices
//             that stall each other in no way, as a card reader and two disks of their own.
// And small files at the disks' pace: 600 files of 1 MiB, the copier against cp to both + sync (no verification).
// The folders pass puts both destinations in folders on the disk that holds the card. The device passes (root only)
// put the card and each destination on an ext4 image of its own, each backed by its own file and loop-mounted with
// direct I/O, mounted in a mount namespace of the benchmark's own and detached at the end. The card's image is in
// memory, on a tmpfs of that namespace, so that the card is a device of its own as a real card is: the
// destinations' images share the machine's disk, whose flushes hold every image on it.
//
// bench_verified_copy [folder] [card MiB] [passes] [folders|devices|big|small]
//   (default: the system's temporary folder, 4200 MiB, 1, the folders pass then the devices pass; devices: every
//   measure on devices; big: the careful tool and the copier on the card, on devices; small: the small files only,
//   on devices; tiny: 10,000 files of 100 KB only, on devices; cards: the big card as with big, the 600 files of
//   1 MiB and the 10,000 of 100 KB, each round). The load average is printed before and after each pass.
// The card is six clips (six sevenths of its size), each with a small sidecar, and files of about 1 MiB (the rest).
// Needs on the machine: fio, xxhsum (xxhash), rclone and hashdeep, rsync for the folders pass; the tools are not in
// the build's own dependencies: `apt-get install -y fio xxhash rclone hashdeep rsync`. A tool missing is said in one
// line and its comparison skipped.
#include "core/copy/verified_copier.h"
#include "platform/file_io.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr qint64 MiB = 1'048'576;
constexpr qint64 block = 8 * MiB;

bool run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
  QProcess p;
  p.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
  p.start(program, args);
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "failed: %s %s\n", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))));
    return false;
  }
  if (out) *out = p.readAllStandardOutput();
  return true;
}

bool sh(const QString& script) { return run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}); }

// The disks' own pace in bytes per second, 0 when fio is missing or fails.
// And the three disks side by side (one fio run, a job on each at once): the card's read C, and each destination's
// 1:1 mix of writes and reads, A and B, as a copy loads them. Where the destinations are devices of their own the
// copy's stages run on them at the same time, and the floor of one disk does not hold: their floor is the busiest
// disk's, max(S/C, 2S/A, 2S/B). The larger of the two floors is the one that holds.
struct Pace {
  double read = 0, write = 0, mixed = 0;
  double card = 0, first = 0, second = 0;
  double reread = 0;  // a destination's read: the copies are read back from their own disks, not from the card's
  bool known() const { return read > 0 && write > 0 && mixed > 0 && reread > 0; }
  double floorSeconds(double bytes) const {
    return known() ? std::min(bytes / read + 2 * bytes / reread + 2 * bytes / write, 5 * bytes / mixed) : 0;
  }
  // The floor as it was before the destinations' read was measured (the re-reads at the card's pace), so that the
  // rows of that time compare.
  double cardPacedFloorSeconds(double bytes) const {
    return known() ? std::min(3 * bytes / read + 2 * bytes / write, 5 * bytes / mixed) : 0;
  }
  bool sideKnown() const { return card > 0 && first > 0 && second > 0; }
  double sideFloorSeconds(double bytes) const {
    return sideKnown() ? std::max({bytes / card, 2 * bytes / first, 2 * bytes / second}) : 0;
  }
  static Pace mean(const Pace& a, const Pace& b) {
    return {(a.read + b.read) / 2,   (a.write + b.write) / 2,   (a.mixed + b.mixed) / 2,  (a.card + b.card) / 2,
            (a.first + b.first) / 2, (a.second + b.second) / 2, (a.reread + b.reread) / 2};
  }
  // Each figure the slower, or the faster, of the two measures: a disk whose pace moved between them (other work on
  // the machine, a cache below the disks) gives a floor between these two.
  static Pace pick(const Pace& a, const Pace& b, bool faster) {
    const auto one = [faster](double x, double y) { return faster ? std::max(x, y) : std::min(x, y); };
    return {one(a.read, b.read),   one(a.write, b.write),   one(a.mixed, b.mixed),  one(a.card, b.card),
            one(a.first, b.first), one(a.second, b.second), one(a.reread, b.reread)};
  }
};

// The card read, and both destinations' 1:1 mixes, at the same time (at most 5 s); bytes per second of each.
std::vector<double> fioSideBySide(const QStringList& folders) {
  QStringList args{QStringLiteral("--size=512M"),          QStringLiteral("--bs=1M"),
                   QStringLiteral("--direct=1"),           QStringLiteral("--iodepth=16"),
                   QStringLiteral("--ioengine=libaio"),    QStringLiteral("--runtime=5"),
                   QStringLiteral("--output-format=json"), QStringLiteral("--rwmixread=50")};
  for (qsizetype i = 0; i < folders.size(); ++i)
    args << QStringLiteral("--name=side%1").arg(i)
         << QStringLiteral("--filename=") + folders[i] + QStringLiteral("/fio-side")
         << (i == 0 ? QStringLiteral("--rw=read") : QStringLiteral("--rw=rw"));
  QByteArray out;
  const bool ran = run(QStringLiteral("fio"), args, &out);
  for (const QString& f : folders) QFile::remove(f + QStringLiteral("/fio-side"));
  std::vector<double> pace(size_t(folders.size()), 0.0);
  if (!ran) return pace;
  const QJsonArray jobs = QJsonDocument::fromJson(out.mid(out.indexOf('{'))).object()["jobs"].toArray();
  for (qsizetype i = 0; i < jobs.size() && i < folders.size(); ++i) {
    const QJsonObject job = jobs[i].toObject();
    pace[size_t(i)] = job["read"].toObject()["bw_bytes"].toDouble() + job["write"].toObject()["bw_bytes"].toDouble();
  }
  return pace;
}

// One fio job on a file of `bytes` in `folder` (at most 5 s): direct I/O, 1 MiB requests, 16 in flight.
double fio(const QString& folder, const QString& mode, qint64 bytes) {
  const QString file = folder + QStringLiteral("/fio-pace");
  QByteArray out;
  const bool ran = run(QStringLiteral("fio"),
                       {QStringLiteral("--name=pace"), QStringLiteral("--filename=") + file,
                        QStringLiteral("--size=%1M").arg(bytes / MiB), QStringLiteral("--rw=") + mode,
                        QStringLiteral("--rwmixread=60"), QStringLiteral("--bs=1M"), QStringLiteral("--direct=1"),
                        QStringLiteral("--iodepth=16"), QStringLiteral("--ioengine=libaio"),
                        QStringLiteral("--runtime=5"), QStringLiteral("--output-format=json")},
                       &out);
  if (mode != QLatin1String("read")) QFile::remove(file);
  if (!ran) return 0;
  const QJsonObject job =
      QJsonDocument::fromJson(out.mid(out.indexOf('{'))).object()["jobs"].toArray().first().toObject();
  return job["read"].toObject()["bw_bytes"].toDouble() + job["write"].toObject()["bw_bytes"].toDouble();
}

double median3(double a, double b, double c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

// R on the card's folder, D and W on the first destination, M on the second; each figure the median of three runs,
// so that one run served from a cache below the images (or slowed by the machine) does not make the floor alone.
// The destinations' figures are taken over as many bytes as the copy puts on each (`bytes`, at least 512 MiB, at
// most 5 s): a burst of half a second fits in a cache below the images, or in one of its flushes, where the copy's
// own minutes do not. The card's read stays at 512 MiB, its image holding no more room, and so does the run side by
// side.
Pace diskPace(const QString& card, const QString& first, const QString& second, qint64 bytes) {
  Pace runs[3];
  if (QStandardPaths::findExecutable(QStringLiteral("fio")).isEmpty()) return {};
  const qint64 small = 512 * MiB, sized = std::max(bytes, small);
  for (Pace& p : runs) {
    p.read = fio(card, QStringLiteral("read"), small);
    QFile::remove(card + QStringLiteral("/fio-pace"));
    p.reread = fio(first, QStringLiteral("read"), sized);
    QFile::remove(first + QStringLiteral("/fio-pace"));
    p.write = fio(first, QStringLiteral("write"), sized);
    p.mixed = fio(second, QStringLiteral("rw"), sized);
    const std::vector<double> side = fioSideBySide({card, first, second});
    p.card = side[0];
    p.first = side[1];
    p.second = side[2];
  }
  Pace p;
  for (double Pace::*figure :
       {&Pace::read, &Pace::reread, &Pace::write, &Pace::mixed, &Pace::card, &Pace::first, &Pace::second})
    p.*figure = median3(runs[0].*figure, runs[1].*figure, runs[2].*figure);
  std::printf("  fio, three runs: W %.0f / %.0f / %.0f, M %.0f / %.0f / %.0f MB/s\n", runs[0].write / 1e6,
              runs[1].write / 1e6, runs[2].write / 1e6, runs[0].mixed / 1e6, runs[1].mixed / 1e6, runs[2].mixed / 1e6);
  return p;
}

// The folders the benchmark writes in: the card and the destinations.
QStringList& benchRoots() {
  static QStringList roots;
  return roots;
}

// Every file of the benchmark's folders written to its disk and dropped from the page cache, so that each measure
// starts from the disks; the rest of the machine's cache is left alone.
bool dropCaches() {
  ::sync();
  bool all = true;
  for (const QString& root : benchRoots()) {
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const int fd = ::open(QFile::encodeName(it.next()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0) continue;
      all = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 && all;
      ::close(fd);
    }
  }
  return all;
}

// The load average, as uptime gives it.
QString load() {
  QFile f(QStringLiteral("/proc/loadavg"));
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

struct Aligned {
  char* data;
  explicit Aligned(qint64 size) : data(static_cast<char*>(std::aligned_alloc(4096, size_t(size)))) {}
  ~Aligned() { std::free(data); }
  Aligned(const Aligned&) = delete;
  Aligned& operator=(const Aligned&) = delete;
};

int openDirect(const QString& path, int flags) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_DIRECT | O_CLOEXEC, 0644);
  if (fd < 0) std::perror(qPrintable(path));
  return fd;
}

bool writeAll(int fd, const char* data, qint64 n, qint64 at) {
  for (qint64 done = 0; done < n;) {
    const ssize_t w = ::pwrite(fd, data + done, size_t(n - done), at + done);
    if (w <= 0) return false;
    done += w;
  }
  return true;
}

qint64 readFull(int fd, char* data, qint64 n, qint64 at) {
  qint64 done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, data + done, size_t(n - done), at + done);
    if (r < 0) return -1;
    if (r == 0) break;
    done += r;
  }
  return done;
}

// One file streamed as a user's tools would: read once (buffered), written to both copies (buffered), both copies
// flushed (fsync) before the next file starts.
bool streamFile(const QString& source, const QString& first, const QString& second, std::vector<char>& buffer) {
  const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
  const int a = ::open(QFile::encodeName(first).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int b = ::open(QFile::encodeName(second).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = in >= 0 && a >= 0 && b >= 0;
  qint64 at = 0, n = 0;
  while (ok && (n = readFull(in, buffer.data(), qint64(buffer.size()), at)) > 0) {
    ok = writeAll(a, buffer.data(), n, at) && writeAll(b, buffer.data(), n, at);
    at += n;
  }
  ok = ok && n == 0;
  if (ok) {
    // The two flushes side by side, as two `dd conv=fsync` of one tee would.
    bool second = true;
    std::thread other([&] { second = ::fsync(b) == 0; });
    ok = ::fsync(a) == 0;
    other.join();
    ok = ok && second;
  }
  for (int fd : {in, a, b})
    if (fd >= 0) ::close(fd);
  return ok;
}

// Every file of a list read back from the disk (direct I/O), one after the other.
bool readBackAll(const QStringList& files) {
  Aligned buffer(block);
  for (const QString& f : files) {
    const int fd = openDirect(f, O_RDONLY);
    if (fd < 0) return false;
    qint64 at = 0, n = 0;
    while ((n = readFull(fd, buffer.data, block, at)) > 0) at += n;
    ::close(fd);
    if (n < 0) return false;
  }
  return true;
}

// A destination on an ext4 image of its own, loop-mounted with direct I/O so that its reads reach the disk.
struct LoopDisk {
  QString image, point, device;
  bool ok = false;
  LoopDisk(const QString& imagePath, const QString& mountPoint, qint64 bytes) : image(imagePath), point(mountPoint) {
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(bytes)) return;
    f.close();
    QDir().mkpath(point);
    QByteArray out;
    if (!run(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-E"),
                                           QStringLiteral("lazy_itable_init=0,lazy_journal_init=0"), image}) ||
        !run(QStringLiteral("losetup"),
             {QStringLiteral("--direct-io=on"), QStringLiteral("--find"), QStringLiteral("--show"), image}, &out))
      return;
    device = QString::fromLocal8Bit(out).trimmed();
    ok = run(QStringLiteral("mount"), {device, point});
    // Once mounted, the device lets go of its image when the file system goes: a benchmark killed half-way leaves
    // no loop device (nor, for an image in memory, its memory) behind once its mount namespace is gone.
    if (ok) autoclear();
  }
  void autoclear() const {
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    loop_info64 info{};
    if (::ioctl(fd, LOOP_GET_STATUS64, &info) == 0) {
      info.lo_flags |= LO_FLAGS_AUTOCLEAR;
      if (::ioctl(fd, LOOP_SET_STATUS64, &info) != 0) std::perror("autoclear");
    }
    ::close(fd);
  }
  // The device's name under /sys/block.
  QString name() const { return QFileInfo(device).fileName(); }
  ~LoopDisk() {
    if (ok) run(QStringLiteral("umount"), {point});
    // Detached already when the unmount let it go; otherwise (never mounted, or still held) detached here.
    if (!device.isEmpty() && QFileInfo::exists(QStringLiteral("/sys/block/") + name() + QStringLiteral("/loop")))
      QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
    QFile::remove(image);
  }
};

// A tmpfs of a given size, mounted in the benchmark's own mount namespace (it goes with the namespace whatever
// happens to the process), unmounted at the end.
struct MemoryFolder {
  QString point;
  bool ok = false;
  MemoryFolder(const QString& mountPoint, qint64 bytes) : point(mountPoint) {
    QDir().mkpath(point);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    ok =
        ::mount("tmpfs", QFile::encodeName(point).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    if (!ok) std::perror("mount tmpfs");
  }
  MemoryFolder(const MemoryFolder&) = delete;
  MemoryFolder& operator=(const MemoryFolder&) = delete;
  ~MemoryFolder() {
    if (ok) ::umount2(QFile::encodeName(point).constData(), 0);
    QDir().rmdir(point);
  }
};

// Bytes per second the card may be read at in the limited copier run; 0: no such run. From VANTEL_BENCH_CARD_MBPS.
qint64 cardLimit() {
  static const qint64 limit = qEnvironmentVariableIntValue("VANTEL_BENCH_CARD_MBPS") * qint64(1'000'000);
  return limit;
}

// Bytes per second each destination may be written at in the limited run, its image in memory; 0: the images on
// the disk and no write limit. From VANTEL_BENCH_DISKS_MBPS.
qint64 disksLimit() {
  static const qint64 limit = qEnvironmentVariableIntValue("VANTEL_BENCH_DISKS_MBPS") * qint64(1'000'000);
  return limit;
}

// The benchmark's reads of one block device limited, and its writes to others, as long as it lives: the process is
// moved into a blkio cgroup of its own with the throttles, and back into the cgroup it came from at the end, the
// cgroup removed. The writes a thread of the process sends (a flush's, a written range's) are held to the pace.
struct DeviceLimits {
  QString group, home;
  bool ok = false;
  DeviceLimits(const QString& device, qint64 bytesPerSecond, const QStringList& written = {}, qint64 writePace = 0) {
    const auto write = [](const QString& file, const QByteArray& text) {
      QFile f(file);
      return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    };
    QFile own(QStringLiteral("/proc/self/cgroup"));
    if (!own.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : own.readAll().split('\n')) {
      const QList<QByteArray> fields = line.split(':');
      if (fields.size() == 3 && fields[1].split(',').contains("blkio"))
        home = QStringLiteral("/sys/fs/cgroup/blkio") + QString::fromLatin1(fields[2]);
    }
    QFile numbers(QStringLiteral("/sys/block/") + device + QStringLiteral("/dev"));
    if (home.isEmpty() || !numbers.open(QIODevice::ReadOnly)) {
      std::printf("  the card's reads cannot be limited here (no blkio cgroup)\n");
      return;
    }
    const QByteArray majorMinor = numbers.readAll().trimmed();
    QList<QByteArray> writeLines;
    for (const QString& other : written) {
      QFile its(QStringLiteral("/sys/block/") + other + QStringLiteral("/dev"));
      if (writePace > 0 && its.open(QIODevice::ReadOnly))
        writeLines << its.readAll().trimmed() + ' ' + QByteArray::number(writePace);
    }
    group = home + QStringLiteral("/vantel-bench-") + QString::number(::getpid());
    if (!QDir().mkdir(group)) {
      std::printf("  the card's reads cannot be limited here (%s)\n", qPrintable(group));
      group.clear();
      return;
    }
    ok = write(group + QStringLiteral("/blkio.throttle.read_bps_device"),
               majorMinor + ' ' + QByteArray::number(bytesPerSecond));
    // One device a write of the file.
    for (const QByteArray& line : writeLines)
      ok = ok && write(group + QStringLiteral("/blkio.throttle.write_bps_device"), line);
    ok = ok && write(group + QStringLiteral("/cgroup.procs"), QByteArray::number(::getpid()));
    if (!ok) std::printf("  the card's reads or the disks' writes cannot be limited here (a throttle was refused)\n");
  }
  DeviceLimits(const DeviceLimits&) = delete;
  DeviceLimits& operator=(const DeviceLimits&) = delete;
  ~DeviceLimits() {
    if (group.isEmpty()) return;
    QFile back(home + QStringLiteral("/cgroup.procs"));
    if (back.open(QIODevice::WriteOnly)) back.write(QByteArray::number(::getpid()));
    back.close();
    if (!QDir().rmdir(group)) std::printf("  left behind: %s\n", qPrintable(group));
  }
};

// Sectors read and written by a block device so far, from its counters; -1 when they cannot be read.
std::pair<qint64, qint64> sectorsOf(const QString& device) {
  QFile f(QStringLiteral("/sys/block/") + device + QStringLiteral("/stat"));
  if (device.isEmpty() || !f.open(QIODevice::ReadOnly)) return {-1, -1};
  const QStringList fields = QString::fromLatin1(f.readAll()).simplified().split(QLatin1Char(' '));
  if (fields.size() < 7) return {-1, -1};
  return {fields[2].toLongLong(), fields[6].toLongLong()};
}

// The card's reads every 10 ms while the copier runs, and the spans during which a clip's flush is awaited: from
// the copier's asking for it (beforeFlush) to the start of the clip's re-read (beforeVerify), which follows it.
// Printed every 100 ms, and over each span whole (its ends placed between the 10 ms samples): a flush shorter than
// 100 ms holds no whole 100 ms sample, and a card limited by a blkio group is served in slices of 20 ms, which make
// single 100 ms samples swing by half either way. The work disk's reads and writes beside them say what the disks
// were doing meanwhile.
class CardTimeline {
 public:
  CardTimeline(QString device, QString work) : device_(std::move(device)), work_(std::move(work)) {}
  ~CardTimeline() { stop(); }

  void start() {
    clock_.start();
    running_ = true;
    sampler_ = std::thread([this] {
      auto next = std::chrono::steady_clock::now();
      while (running_) {
        const qint64 sectors = sectorsOf(device_).first;
        const auto [read, written] = sectorsOf(work_);
        {
          std::lock_guard lock(mutex_);
          samples_.push_back({seconds(clock_), sectors, read, written});
        }
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
      }
    });
  }
  void stop() {
    running_ = false;
    if (sampler_.joinable()) sampler_.join();
  }
  // Hooks for the copier: only the clips are followed.
  void flushAsked(const QString& part) {
    if (!part.endsWith(QLatin1String(".MP4.part"))) return;
    std::lock_guard lock(mutex_);
    spans_[part].first = seconds(clock_);
  }
  void rereadStarted(const QString& part) {
    std::lock_guard lock(mutex_);
    const auto it = spans_.find(part);
    if (it != spans_.end() && it->second.second == 0) it->second.second = seconds(clock_);
  }

  // The card's pace in every 100 ms while it was being read, those inside a flush marked, against half the card's
  // own fio read pace.
  void print(double cardPace, bool limited = false) const {
    std::lock_guard lock(mutex_);
    if (samples_.size() < 3 || samples_.front().sectors < 0) {
      std::printf("  card reads: not sampled (no device counters)\n");
      return;
    }
    // Every tenth sample: the 100 ms lines.
    std::vector<Sample> coarse;
    for (size_t i = 0; i < samples_.size(); i += 10) coarse.push_back(samples_[i]);
    if (coarse.size() < 3) {
      std::printf("  card reads: not sampled (too short)\n");
      return;
    }
    // From the first sample where the card was read to the last: after the card's last byte, nothing is to read.
    size_t first = 1, last = coarse.size() - 1;
    while (first < last && coarse[first].sectors == coarse[first - 1].sectors) ++first;
    while (last > first && coarse[last].sectors == coarse[last - 1].sectors) --last;
    std::vector<double> outside, inside;
    QString line, work;
    for (size_t i = first; i <= last; ++i) {
      const double from = coarse[i - 1].at, to = coarse[i].at;
      const auto pace = [&](qint64 Sample::*field) {
        return double(coarse[i].*field - coarse[i - 1].*field) * 512 / (to - from) / 1e6;
      };
      const double rate = pace(&Sample::sectors);
      if (coarse[i].workRead >= 0)
        work += QString::number(pace(&Sample::workRead), 'f', 0) + QLatin1Char('/') +
                QString::number(pace(&Sample::workWritten), 'f', 0) + QLatin1Char(' ');
      bool flushing = false;
      for (const auto& [part, span] : spans_)
        flushing = flushing || (span.first <= from && span.second > 0 && to <= span.second);
      (flushing ? inside : outside).push_back(rate);
      line += QString::number(rate, 'f', 0) + (flushing ? QStringLiteral("* ") : QStringLiteral(" "));
    }
    const auto median = [](std::vector<double> v) {
      if (v.empty()) return 0.0;
      std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
      return v[v.size() / 2];
    };
    const double half = cardPace / 2e6;
    const auto below = [&](double limit) {
      return std::count_if(inside.begin(), inside.end(), [&](double r) { return r < limit; });
    };
    QString spans;
    for (const auto& [part, span] : spans_)
      spans += QString::number(span.second > 0 ? span.second - span.first : -1, 'f', 2) + QLatin1Char(' ');
    std::printf("  each clip's flush awaited, s (asked to re-read started, both disks): %s\n",
                qPrintable(spans.trimmed()));
    std::printf("  card reads every 100 ms (MB/s, * while a clip's flush is awaited): %s\n",
                qPrintable(line.trimmed()));
    if (!work.isEmpty()) std::printf("  work disk meanwhile (MB/s read/written): %s\n", qPrintable(work.trimmed()));
    std::printf(
        "  card while a clip's flush is awaited: %zu samples over %zu flushes, min %.0f MB/s, median %.0f MB/s; "
        "outside: median %.0f MB/s; below half the card's fio read (%.0f MB/s): %lld of %zu; below half the median "
        "outside (%.0f MB/s): %lld of %zu\n",
        inside.size(), spans_.size(), inside.empty() ? 0.0 : *std::min_element(inside.begin(), inside.end()),
        median(inside), median(outside), half, qint64(below(half)), inside.size(), median(outside) / 2,
        qint64(below(median(outside) / 2)), inside.size());
    printSpans(half, limited);
  }

 private:
  struct Sample {
    double at;
    qint64 sectors, workRead, workWritten;
  };

  // The card's sectors read by a moment, between the samples around it.
  double sectorsAt(double t) const {
    const auto after =
        std::lower_bound(samples_.begin(), samples_.end(), t, [](const Sample& s, double at) { return s.at < at; });
    if (after == samples_.begin()) return double(after->sectors);
    if (after == samples_.end()) return double(samples_.back().sectors);
    const Sample& before = *std::prev(after);
    const double share = after->at > before.at ? (t - before.at) / (after->at - before.at) : 1;
    return double(before.sectors) + share * double(after->sectors - before.sectors);
  }

  // The card's pace over each clip's flush whole, both disks' spans of a clip taken as one (from the first asked to
  // the last re-read started); against half the pace given, for the spans of at least 50 ms. A limited card's reads
  // go through in bursts, one per slice of the limit (100 ms): over a shorter window its counters read above or
  // below the limit by where the bursts fall, so a span shorter than two slices is judged over the two slices around
  // its middle as well.
  void printSpans(double half, bool limited) const {
    std::map<QString, std::pair<double, double>> clips;
    for (const auto& [part, span] : spans_) {
      if (span.second <= 0) continue;
      const QString name = part.section(QLatin1Char('/'), -1);
      const auto it = clips.find(name);
      if (it == clips.end())
        clips[name] = span;
      else
        it->second = {std::min(it->second.first, span.first), std::max(it->second.second, span.second)};
    }
    const auto paceOver = [this](double from, double to) {
      return (sectorsAt(to) - sectorsAt(from)) * 512 / std::max(to - from, 1e-6) / 1e6;
    };
    // Once the card's last byte is read there is nothing left to read: a flush is judged up to that moment only.
    double allRead = samples_.empty() ? 0 : samples_.back().at;
    for (size_t i = samples_.size(); i-- > 1;)
      if (samples_[i].sectors != samples_[i - 1].sectors) {
        allRead = samples_[i].at;
        break;
      }
    int cut = 0;
    double flushSeconds = 0;  // over every flush, each up to the card's end
    constexpr double twoSlices = 0.2;
    QString line, widenedLine;
    int counted = 0, below = 0, widenedBelow = 0;
    double lowest = -1, widenedLowest = -1;
    for (const auto& [name, span] : clips) {
      const double end = std::min(span.second, allRead);
      if (end < span.second) ++cut;
      if (end <= span.first) {
        line += QStringLiteral("read/") + QString::number(span.second - span.first, 'f', 2) + QLatin1Char(' ');
        continue;
      }
      const double seconds = end - span.first;
      flushSeconds += seconds;
      const double pace = paceOver(span.first, end);
      line += QString::number(pace, 'f', 0) + QLatin1Char('/') + QString::number(seconds, 'f', 2) +
              (end < span.second ? QStringLiteral("+ ") : QStringLiteral(" "));
      if (seconds < 0.05) continue;
      ++counted;
      below += pace < half ? 1 : 0;
      lowest = lowest < 0 ? pace : std::min(lowest, pace);
      if (!limited) continue;
      const double middle = (span.first + end) / 2, wide = std::max(seconds, twoSlices);
      const double to = std::min(middle + wide / 2, allRead);
      const double widened = paceOver(to - wide, to);
      widenedLine += QString::number(widened, 'f', 0) + QLatin1Char(' ');
      widenedBelow += widened < half ? 1 : 0;
      widenedLowest = widenedLowest < 0 ? widened : std::min(widenedLowest, widened);
    }
    std::printf(
        "  card over each clip's flush whole (MB/s / s; + the card read to its end during the flush, which is judged "
        "up to then; read: the card already read to its end): %s; %d flushes cut so\n",
        qPrintable(line.trimmed()), cut);
    std::printf(
        "  flushes of at least 50 ms: %d, the card below half (%.0f MB/s) in %d of them, the lowest %.0f MB/s\n",
        counted, half, below, lowest);
    // Half the pace over every flush takes that many bytes from the card: more than it holds, and no order of its
    // reads meets it.
    const double cardMB =
        samples_.size() < 2 ? 0 : double(samples_.back().sectors - samples_.front().sectors) * 512 / 1e6;
    std::printf("  half the card's pace over every flush (%.2f s in all) reads %.0f MB; the card gave %.0f MB in all\n",
                flushSeconds, flushSeconds * half, cardMB);
    if (!limited) return;
    std::printf(
        "  the same flushes over at least two slices of the limit (200 ms around their middle): %s MB/s; below half "
        "in %d of them, the lowest %.0f MB/s\n",
        qPrintable(widenedLine.trimmed()), widenedBelow, widenedLowest);
  }
  QString device_, work_;
  QElapsedTimer clock_;
  std::atomic<bool> running_{false};
  std::thread sampler_;
  mutable std::mutex mutex_;
  std::vector<Sample> samples_;
  std::map<QString, std::pair<double, double>> spans_;  // partial copy -> asked, re-read started
};

// Whether a tool is on this machine; when it is not, one line says so (once) and its comparison is skipped.
bool toolPresent(const QString& program) {
  static std::map<QString, bool> known;
  const auto it = known.find(program);
  if (it != known.end()) return it->second;
  const bool present = !QStandardPaths::findExecutable(program).isEmpty();
  if (!present)
    std::printf("%s n'est pas installé : la comparaison avec %s est sautée (apt-get install -y %s)\n",
                qPrintable(program), qPrintable(program), qPrintable(program));
  known[program] = present;
  return present;
}

// Two commands at once, each one's failure seen (a bare `wait` would answer 0 whatever they did).
QString bothAtOnce(const QString& one, const QString& other) {
  return QStringLiteral("(%1) & a=$!; (%2) & b=$!; wait $a; x=$?; wait $b; y=$?; [ $x -eq 0 ] && [ $y -eq 0 ]")
      .arg(one, other);
}

// What a user would take instead of the copier, each to both disks and checked back from them, the cache dropped
// before the copy and again before the check; 0 s for a tool that is missing.
//   cp + xxhsum   cp -r to both at once, sync, then xxhsum -H1 of the three trees at once.
//   rclone        rclone copy to both at once, sync, then rclone check of each copy against the card, both at once
//                 (its hashes of both sides, read from the disks).
//   hashdeep      cp -r to both at once, sync, then hashdeep -r of the card (MD5, the cheapest hash it has), then
//                 hashdeep -a -k audits of both copies at once.
struct Tools {
  double cpXxhsum = 0, rclone = 0, hashdeep = 0;
  QString order, loadBefore, loadAfter;
  bool ran() const { return cpXxhsum > 0 || rclone > 0 || hashdeep > 0; }
};

// `cp` to both disks at once, then one `sync`: how a user copies a card by hand.
QString cpToBoth(const QString& card, const QString& a, const QString& b) {
  return bothAtOnce(QStringLiteral("cp -r '%1' '%2'").arg(card, a), QStringLiteral("cp -r '%1' '%2'").arg(card, b)) +
         QStringLiteral(" && sync");
}

double cpThenXxhsum(const QString& card, const QString& a, const QString& b, bool& ok) {
  const auto hashTree = [](const QString& tree) {
    return QStringLiteral("find '%1' -type f -exec xxhsum -H1 {} + > /dev/null").arg(tree);
  };
  QElapsedTimer t;
  dropCaches();
  t.start();
  ok = sh(cpToBoth(card, a, b)) && ok;
  dropCaches();
  ok = sh(QStringLiteral("(%1) & c=$!; ").arg(hashTree(card)) + bothAtOnce(hashTree(a), hashTree(b)) +
          QStringLiteral("; z=$?; wait $c && [ $z -eq 0 ]")) &&
       ok;
  const double took = seconds(t);
  sh(QStringLiteral("rm -rf '%1' '%2'; sync").arg(a, b));
  return took;
}

double rcloneCopyCheck(const QString& card, const QString& a, const QString& b, bool& ok) {
  const auto rclone = [&](const char* what, const QString& to) {
    return QStringLiteral("rclone --config /dev/null -q %1 '%2' '%3'").arg(QLatin1String(what), card, to);
  };
  QElapsedTimer t;
  dropCaches();
  t.start();
  ok = sh(bothAtOnce(rclone("copy", a), rclone("copy", b)) + QStringLiteral(" && sync")) && ok;
  dropCaches();
  ok = sh(bothAtOnce(rclone("check", a), rclone("check", b))) && ok;
  const double took = seconds(t);
  sh(QStringLiteral("rm -rf '%1' '%2'; sync").arg(a, b));
  return took;
}

double cpThenHashdeep(const QString& card, const QString& a, const QString& b, bool& ok) {
  const QString known = QDir::tempPath() + QStringLiteral("/vantel-bench-hashdeep-%1.txt").arg(::getpid());
  const auto audit = [&](const QString& tree) {
    return QStringLiteral("cd '%1' && hashdeep -c md5 -l -r -a -k '%2' . > /dev/null").arg(tree, known);
  };
  QElapsedTimer t;
  dropCaches();
  t.start();
  ok = sh(cpToBoth(card, a, b)) && ok;
  dropCaches();
  ok = sh(QStringLiteral("cd '%1' && hashdeep -c md5 -l -r . > '%2'").arg(card, known)) && ok;
  ok = sh(bothAtOnce(audit(a), audit(b))) && ok;
  const double took = seconds(t);
  QFile::remove(known);
  sh(QStringLiteral("rm -rf '%1' '%2'; sync").arg(a, b));
  return took;
}

// The copier and the tools in turn, from a different one each round (the first run follows fio, the last precedes
// it), each from dropped caches; `copier` runs the copier and gives its seconds.
Tools copierAmongTools(const QString& card, const QString& first, const QString& second, int round, bool& ok,
                       const std::function<void()>& copier,
                       const std::vector<std::pair<QString, std::function<void()>>>& extra = {}) {
  Tools tools;
  const QString a = first + QStringLiteral("/OUTIL"), b = second + QStringLiteral("/OUTIL");
  std::vector<std::pair<QString, std::function<void()>>> methods{{QStringLiteral("copier"), copier}};
  methods.insert(methods.end(), extra.begin(), extra.end());
  if (toolPresent(QStringLiteral("xxhsum")))
    methods.emplace_back(QStringLiteral("cp + xxhsum"), [&] { tools.cpXxhsum = cpThenXxhsum(card, a, b, ok); });
  if (toolPresent(QStringLiteral("rclone")))
    methods.emplace_back(QStringLiteral("rclone"), [&] { tools.rclone = rcloneCopyCheck(card, a, b, ok); });
  if (toolPresent(QStringLiteral("hashdeep")))
    methods.emplace_back(QStringLiteral("hashdeep"), [&] { tools.hashdeep = cpThenHashdeep(card, a, b, ok); });
  tools.loadBefore = load();
  QStringList order;
  for (size_t i = 0; i < methods.size(); ++i) {
    const auto& [name, run] = methods[(size_t(std::max(round, 1) - 1) + i) % methods.size()];
    // Each run's own load: the machine's other work comes and goes within a round.
    const QString before = load().section(QLatin1Char(' '), 0, 0);
    run();
    order << QStringLiteral("%1 (load %2 to %3)").arg(name, before, load().section(QLatin1Char(' '), 0, 0));
  }
  tools.order = order.join(QStringLiteral(", "));
  tools.loadAfter = load();
  return tools;
}

// The tools' line: each one's seconds and the copier's time against each, with the order of the round and the load.
void printTools(const Tools& tools, double copier) {
  if (!tools.ran()) return;
  const auto figure = [](double s) {
    return s > 0 ? QString::number(s, 'f', 2) + QStringLiteral(" s") : QStringLiteral("—");
  };
  const auto ratio = [copier](double s) { return s > 0 ? QString::number(copier / s, 'f', 3) : QStringLiteral("—"); };
  std::printf(
      "  tools (in turn: %s; load %s to %s): cp to both at once + sync + xxhsum x 3 at once %s, rclone copy to both + "
      "check of both %s, cp to both + hashdeep of the card + audits of both %s\n",
      qPrintable(tools.order), qPrintable(tools.loadBefore), qPrintable(tools.loadAfter),
      qPrintable(figure(tools.cpXxhsum)), qPrintable(figure(tools.rclone)), qPrintable(figure(tools.hashdeep)));
  std::printf("  copier/(cp + xxhsum) = %s (goal <= 0.8), copier/rclone = %s, copier/hashdeep = %s\n",
              qPrintable(ratio(tools.cpXxhsum)), qPrintable(ratio(tools.rclone)), qPrintable(ratio(tools.hashdeep)));
}

struct Figures {
  double carefulCopy = 0, carefulReadBack = 0, byHandParallel = 0, byHandSerial = 0, rsync = 0, copier = 0;
  int good = 0;
  Pace before, after;
  std::shared_ptr<CardTimeline> timeline;
  // The copier again, the card's reads limited.
  double limitedCopier = 0;
  int limitedGood = 0;
  Tools tools;
  std::shared_ptr<CardTimeline> limitedTimeline;
  double careful() const { return carefulCopy + carefulReadBack; }
};

// The floor's line: the pace before and after, the floors they give, the copier's time against their mean.
void printFloor(const Pace& before, const Pace& after, double bytes, double copier, double goal) {
  const auto mbs = [](double v) { return v / 1e6; };
  if (!before.known() || !after.known()) {
    std::printf("  floor:    not measured (fio missing or failed)\n");
    return;
  }
  const double floor = Pace::mean(before, after).floorSeconds(bytes);
  const double cardPaced = Pace::mean(before, after).cardPacedFloorSeconds(bytes);
  std::printf(
      "  floor:    fio before R %.0f D %.0f W %.0f M %.0f MB/s, after R %.0f D %.0f W %.0f M %.0f MB/s: floor %.2f s "
      "before, %.2f s after, %.2f s from the mean; copier/floor = %.3f (goal <= %.2f); with the re-reads at the "
      "card's pace %.2f s, copier/floor = %.3f\n",
      mbs(before.read), mbs(before.reread), mbs(before.write), mbs(before.mixed), mbs(after.read), mbs(after.reread),
      mbs(after.write), mbs(after.mixed), before.floorSeconds(bytes), after.floorSeconds(bytes), floor, copier / floor,
      goal, cardPaced, copier / cardPaced);
  if (!before.sideKnown() || !after.sideKnown()) return;
  const Pace mean = Pace::mean(before, after);
  const double side = mean.sideFloorSeconds(bytes), holds = std::max(side, floor);
  const auto holdsFor = [&](const Pace& p) { return std::max(p.floorSeconds(bytes), p.sideFloorSeconds(bytes)); };
  const double low = holdsFor(Pace::pick(before, after, true)), high = holdsFor(Pace::pick(before, after, false));
  std::printf(
      "  the floor that holds, from the faster of each figure %.2f s, from the slower %.2f s: copier/floor from %.3f "
      "to %.3f\n",
      low, high, copier / high, copier / low);
  std::printf(
      "  side by side: fio before C %.0f A %.0f B %.0f MB/s, after C %.0f A %.0f B %.0f MB/s: floor %.2f s from the "
      "mean; the floor that holds %.2f s, copier/floor = %.3f (goal <= %.2f)\n",
      mbs(before.card), mbs(before.first), mbs(before.second), mbs(after.card), mbs(after.first), mbs(after.second),
      side, holds, copier / holds, goal);
}

// One run of the copier to both destinations, the card's reads sampled meanwhile; its seconds.
double copierRun(const IngestPlan& plan, const QString& first, const QString& second, const QString& cardDevice,
                 const QString& workDevice, int& good, std::shared_ptr<CardTimeline>& timeline) {
  VerifiedCopier copier({Destination{QStringLiteral("W"), first}, Destination{QStringLiteral("B"), second}},
                        QStringLiteral("P-Banc"), block, true, true, 256 * MiB, false);
  timeline = std::make_shared<CardTimeline>(cardDevice, workDevice);
  VerifiedCopier::Hooks hooks = copier.hooks();
  CardTimeline* line = timeline.get();
  hooks.beforeFlush = [line](const QString& part) { line->flushAsked(part); };
  hooks.beforeVerify = [line](const QString& part) { line->rereadStarted(part); };
  copier.setHooks(hooks);
  dropCaches();
  line->start();
  QElapsedTimer t;
  t.start();
  const QList<CopyResult> results = copier.run(plan, {});
  const double took = seconds(t);
  line->stop();
  good = 0;
  for (const CopyResult& r : results) good += r.verifiedCopies() == 2 ? 1 : 0;
  sh(QStringLiteral("rm -rf '%1/P-Banc' '%2/P-Banc'").arg(first, second));
  return took;
}

// Every measure with the card in `card` and the two destinations in `first` and `second`, the cache dropped before
// each one and between a copy and its check.
// `everything` false: the careful tool and the copier only. `withTools`: the copier in turn with the tools of round
// `round`. `cardDevice`: the card's device, whose reads are sampled.
Figures measure(const QString& card, const IngestPlan& plan, const QString& first, const QString& second, bool& ok,
                bool everything, bool withTools, int round, const QString& cardDevice, const QString& workDevice = {},
                const QString& backupDevice = {}) {
  Figures f;
  QElapsedTimer t;

  // A careful copy tool by hand over the card's own files: one stream per file, so per-file costs show.
  {
    const QString a = first + QStringLiteral("/CAREFUL"), b = second + QStringLiteral("/CAREFUL");
    QStringList copies;
    std::vector<char> buffer(static_cast<size_t>(block));
    for (const PlannedCopy& c : plan.copies) {
      const QString folder = QFileInfo(c.relativeTarget).path();
      QDir().mkpath(a + QLatin1Char('/') + folder);
      QDir().mkpath(b + QLatin1Char('/') + folder);
    }
    dropCaches();
    t.start();
    for (const PlannedCopy& c : plan.copies) {
      const QString x = a + QLatin1Char('/') + c.relativeTarget;
      const QString y = b + QLatin1Char('/') + c.relativeTarget;
      ok = streamFile(c.source.path, x, y, buffer) && ok;
      copies << x << y;
    }
    f.carefulCopy = seconds(t);
    dropCaches();
    t.restart();
    // The two disks read back side by side, each its files in order.
    bool second = true;
    QStringList ofA, ofB;
    for (qsizetype i = 0; i < copies.size(); ++i) (i % 2 == 0 ? ofA : ofB) << copies[i];
    std::thread other([&] { second = readBackAll(ofB); });
    ok = readBackAll(ofA) && ok;
    other.join();
    ok = ok && second;
    f.carefulReadBack = seconds(t);
    sh(QStringLiteral("rm -rf '%1' '%2'").arg(a, b));
  }

  const QString byHand1 = first + QStringLiteral("/CP"), byHand2 = second + QStringLiteral("/CP");
  if (everything) {
    const auto hashTree = [](const QString& tree) {
      return QStringLiteral("find '%1' -type f -exec xxhsum -H1 {} + > /dev/null 2>&1").arg(tree);
    };
    // By hand, one thing after the other (cp to both at once, then xxhsum, is among the tools below).
    dropCaches();
    t.restart();
    for (const QString& d : {byHand1, byHand2}) ok = sh(QStringLiteral("cp -r '%1' '%2'").arg(card, d)) && ok;
    ok = sh(QStringLiteral("sync")) && ok;
    dropCaches();
    for (const QString& tree : {card, byHand1, byHand2}) ok = sh(hashTree(tree)) && ok;
    f.byHandSerial = seconds(t);
    sh(QStringLiteral("rm -rf '%1' '%2'").arg(byHand1, byHand2));

    // rsync to both, then rsync's own checksum pass over each.
    if (!QStandardPaths::findExecutable(QStringLiteral("rsync")).isEmpty()) {
      dropCaches();
      t.restart();
      for (const QString& d : {byHand1, byHand2}) ok = sh(QStringLiteral("rsync -a '%1/' '%2/'").arg(card, d)) && ok;
      ok = sh(QStringLiteral("sync")) && ok;
      dropCaches();
      for (const QString& d : {byHand1, byHand2})
        ok = sh(QStringLiteral("rsync -a -c -n '%1/' '%2/' > /dev/null").arg(card, d)) && ok;
      f.rsync = seconds(t);
      sh(QStringLiteral("rm -rf '%1' '%2'").arg(byHand1, byHand2));
    }
  }

  // The copier, in turn with the tools when they are compared.
  const auto copier = [&] {
    f.before = diskPace(QFileInfo(card).path(), first, second, plan.totalBytes);
    f.copier = copierRun(plan, first, second, cardDevice, workDevice, f.good, f.timeline);
    f.after = diskPace(QFileInfo(card).path(), first, second, plan.totalBytes);
  };
  if (withTools || everything) {
    f.tools = copierAmongTools(card, first, second, round, ok, copier);
    f.byHandParallel = f.tools.cpXxhsum;
  } else {
    copier();
  }
  ok = ok && f.good == plan.copies.size();
  // Once more with the card read no faster than a real card's reader, when asked: the card's pace while a flush is
  // awaited, against a card that does not outrun the destinations by far.
  if (cardLimit() > 0 && !cardDevice.isEmpty()) {
    const QStringList destinations = disksLimit() > 0 && !workDevice.isEmpty() && !backupDevice.isEmpty()
                                         ? QStringList{workDevice, backupDevice}
                                         : QStringList{};
    const DeviceLimits limit(cardDevice, cardLimit(), destinations, disksLimit());
    if (limit.ok) {
      f.limitedCopier = copierRun(plan, first, second, cardDevice, workDevice, f.limitedGood, f.limitedTimeline);
      ok = ok && f.limitedGood == plan.copies.size();
    }
  }
  return f;
}

void print(const char* where, const Figures& f, double bytes, qsizetype files) {
  std::printf("%s\n", where);
  std::printf("  careful tool by hand: copy %.2f s (%.0f MB/s) + read-back %.2f s = %.2f s\n", f.carefulCopy,
              bytes / f.carefulCopy / 1e6, f.carefulReadBack, f.careful());
  if (f.byHandSerial > 0)
    std::printf("  by hand:  cp to both at once + sync + xxhsum x 3 at once %.2f s; one after the other %.2f s\n",
                f.byHandParallel, f.byHandSerial);
  if (f.rsync > 0) std::printf("  rsync:    -a to both + -c of both %.2f s\n", f.rsync);
  std::printf("  copier:   %.2f s (%d of %lld files verified on both)\n", f.copier, f.good, qint64(files));
  std::printf("  copier/careful tool = %.3f", f.copier / f.careful());
  if (f.byHandSerial > 0)
    std::printf(", copier/by hand serial = %.3f (goal <= 0.6), copier/by hand parallel = %.3f (goal <= 0.8)",
                f.copier / f.byHandSerial, f.copier / f.byHandParallel);
  if (f.rsync > 0) std::printf(", copier/rsync = %.3f", f.copier / f.rsync);
  std::printf("\n");
  printTools(f.tools, f.copier);
  printFloor(f.before, f.after, bytes, f.copier, 1.25);
  if (f.timeline) f.timeline->print(Pace::mean(f.before, f.after).read);
  if (f.limitedTimeline) {
    std::printf("  copier, the card's reads limited to %.0f MB/s%s: %.2f s (%d of %lld files verified on both)\n",
                double(cardLimit()) / 1e6,
                disksLimit() > 0
                    ? qPrintable(QStringLiteral(", each destination's writes to %1 MB/s").arg(disksLimit() / 1'000'000))
                    : "",
                f.limitedCopier, f.limitedGood, qint64(files));
    // A limit above the card's own fio read leaves it unlimited: it is judged against that read, as unlimited.
    const double fioRead = Pace::mean(f.before, f.after).read;
    const bool cardHeld = fioRead <= 0 || double(cardLimit()) < fioRead;
    // Flushes shorter than a sample hide from the samples; the whole copy's pace does not.
    if (cardHeld)
      std::printf("  the card read over the whole limited copy at %.0f MB/s: %.3f of its limit\n",
                  bytes / f.limitedCopier / 1e6, bytes / f.limitedCopier / double(cardLimit()));
    else
      std::printf(
          "  the card read over the whole copy at %.0f MB/s; the limit is above the card's fio read (%.0f MB/s): the "
          "card unlimited\n",
          bytes / f.limitedCopier / 1e6, fioRead / 1e6);
    f.limitedTimeline->print(cardHeld ? double(cardLimit()) : fioRead, cardHeld);
  }
  std::fflush(stdout);
}

// The copier alone to both destinations from dropped caches, its copies removed after; its seconds, and the files
// verified on both in `good`. The small-file cards' run, whichever card.
double copierOnce(const IngestPlan& plan, const QString& first, const QString& second, int& good) {
  VerifiedCopier verified({Destination{QStringLiteral("W"), first}, Destination{QStringLiteral("B"), second}},
                          QStringLiteral("P-Banc"), block, true, true, 256 * MiB, false);
  QElapsedTimer t;
  dropCaches();
  t.start();
  const QList<CopyResult> results = verified.run(plan, {});
  const double took = seconds(t);
  good = 0;
  for (const CopyResult& r : results) good += r.verifiedCopies() == 2 ? 1 : 0;
  sh(QStringLiteral("rm -rf '%1/P-Banc' '%2/P-Banc'; sync").arg(first, second));
  return took;
}

// The copier's run with the disks' pace measured just before and just after it: its floor is taken under the load
// the copier met.
double copierBetweenFloors(const IngestPlan& plan, const QString& card, const QString& first, const QString& second,
                           int& good, Pace& before, Pace& after) {
  before = diskPace(QFileInfo(card).path(), first, second, plan.totalBytes);
  const double took = copierOnce(plan, first, second, good);
  after = diskPace(QFileInfo(card).path(), first, second, plan.totalBytes);
  return took;
}

// Small files at the disks' pace: the copier against cp to both at once + sync, which verifies nothing, and the
// tools, in turn from round to round.
void smallFiles(const QString& first, const QString& second, const IngestPlan& plan, const QString& card, int round,
                bool& ok) {
  const QString byHand1 = first + QStringLiteral("/CP"), byHand2 = second + QStringLiteral("/CP");
  Pace before, after;
  double cp = 0, mine = 0;
  int good = 0;
  // VANTEL_BENCH_COPIER_ONLY: the copier alone, once, to set two builds against each other.
  if (qEnvironmentVariableIsSet("VANTEL_BENCH_COPIER_ONLY")) {
    mine = copierOnce(plan, first, second, good);
    std::printf("  %lld files of 1 MiB: copier %.2f s (%d verified)\n", qint64(plan.copies.size()), mine, good);
    ok = ok && good == plan.copies.size();
    return;
  }
  const auto copyOnly = [&] {
    QElapsedTimer t;
    dropCaches();
    t.start();
    ok = sh(cpToBoth(card, byHand1, byHand2)) && ok;
    cp = seconds(t);
    sh(QStringLiteral("rm -rf '%1' '%2'; sync").arg(byHand1, byHand2));
  };
  const Tools tools =
      copierAmongTools(card, first, second, round, ok,
                       [&] { mine = copierBetweenFloors(plan, card, first, second, good, before, after); },
                       {{QStringLiteral("cp + sync"), copyOnly}});
  ok = ok && good == plan.copies.size();
  std::printf(
      "  %lld files of 1 MiB: cp to both + sync %.2f s, copier %.2f s (%d verified), copier/cp = %.3f "
      "(goal <= 1.3)\n",
      qint64(plan.copies.size()), cp, mine, good, mine / cp);
  printTools(tools, mine);
  printFloor(before, after, double(plan.totalBytes), mine, 1.5);
  std::fflush(stdout);
}

// A card of many small files at the disks' pace: the copier against the tools (cp to both at once + sync, then
// xxhsum of the three trees at once: the card read twice, the copies re-read from the disks; rclone; hashdeep), the
// cache dropped before each, in turn from round to round, the disks' pace measured just before and just after the
// copier.
void tinyFiles(const QString& first, const QString& second, const IngestPlan& plan, const QString& card, int round,
               bool& ok) {
  int good = 0;
  double copier = 0;
  // VANTEL_BENCH_COPIER_ONLY: the copier alone, once, for a profile of it.
  if (qEnvironmentVariableIsSet("VANTEL_BENCH_COPIER_ONLY")) {
    copier = copierOnce(plan, first, second, good);
    std::printf("  %lld files: copier %.2f s (%d verified)\n", qint64(plan.copies.size()), copier, good);
    return;
  }
  Pace before, after;
  const Tools tools = copierAmongTools(card, first, second, round, ok, [&] {
    copier = copierBetweenFloors(plan, card, first, second, good, before, after);
  });
  ok = ok && good == plan.copies.size();
  std::printf("  %lld files of %lld KB: copier %.2f s (%d verified)\n", qint64(plan.copies.size()),
              plan.copies.isEmpty() ? 0 : plan.copies.first().source.size / 1000, copier, good);
  printTools(tools, copier);
  printFloor(before, after, double(plan.totalBytes), copier, 1.5);
  std::fflush(stdout);
}

}  // namespace

// The benchmark's mounts stay in a mount namespace of its own: they end with it, whatever happens to the process.
bool privateMounts() {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

int main(int argc, char** argv) {
  // Before any thread starts: a process with threads cannot take a mount namespace of its own.
  const std::string mode = argc > 4 ? argv[4] : "";
  const bool devicesOnly = mode == "devices" || mode == "big" || mode == "small" || mode == "tiny" || mode == "cards";
  if (::geteuid() == 0 && mode != "folders" && !privateMounts()) {
    std::perror("unshare");
    return 1;
  }
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString where = args.size() > 1 ? args[1] : QDir::tempPath();
  const qint64 total = (args.size() > 2 ? args[2].toLongLong() : 4200) * MiB;
  const int repeats = args.size() > 3 ? qMax(1, args[3].toInt()) : 1;
  const QString only = args.size() > 4 ? args[4] : QString();
  const QString base = where + QStringLiteral("/vantel-bench-") + QString::number(QCoreApplication::applicationPid());
  QDir().mkpath(base);
  if (devicesOnly && !vantel::test::isRoot()) {
    std::fprintf(stderr, "the %s pass needs root (loop devices)\n", qPrintable(only));
    return 1;
  }

  const qint64 clips = 6, clipSize = total * 6 / 7 / clips / MiB * MiB;
  constexpr qint64 sidecarSize = 2300;
  const qint64 smallCount = (total - clips * (clipSize + sidecarSize)) / MiB;
  const qint64 smallCardBytes = 600 * MiB;
  // The card of many small files, on the device passes of the "tiny" and "cards" modes: 10,000 of 100 KB.
  const bool tinyCard = only == QLatin1String("tiny") || only == QLatin1String("cards");
  const bool smallCardToo = only != QLatin1String("big") && only != QLatin1String("tiny");
  constexpr qint64 tinyCount = 10'000, tinySize = 100'000;
  // The card on a device of its own for the device passes, beside the destinations otherwise. Its image lives in
  // memory, on a tmpfs mounted in the benchmark's own mount namespace: a real card is a device of its own, and an
  // image on the disk that holds the destinations' images would stall with their flushes (a loop device's flush is
  // an fsync of its image, which holds the machine's one disk). Sized to the card's files, fio's file and ext4's own
  // blocks; a card that would need more than 6 GB of memory stays on the disk.
  std::unique_ptr<LoopDisk> cardDisk;
  std::optional<MemoryFolder> cardMemory;
  if (vantel::test::isRoot() && only != QLatin1String("folders")) {
    const qint64 files = (only != QLatin1String("small") && only != QLatin1String("tiny") ? total : 0) +
                         (smallCardToo ? smallCardBytes : 0) + (tinyCard ? tinyCount * (tinySize + 4096) : 0);
    const qint64 bytes = files + files / 20 + 768 * MiB;
    QString folder = base;
    if (bytes + 16 * MiB <= qint64(6'000'000'000)) {
      cardMemory.emplace(base + QStringLiteral("/RAM-CARTE"), bytes + 16 * MiB);
      if (cardMemory->ok) {
        folder = cardMemory->point;
      } else {
        std::printf("the card's tmpfs could not be mounted: its image stays on the disk\n");
        cardMemory.reset();
      }
    } else {
      std::printf("a card of %lld MiB needs more than 6 GB of memory: its image stays on the disk\n", bytes / MiB);
    }
    cardDisk =
        std::make_unique<LoopDisk>(folder + QStringLiteral("/carte.img"), base + QStringLiteral("/LOOP-CARTE"), bytes);
    if (!cardDisk->ok) {
      std::printf("the card's loop device could not be set up\n");
      cardDisk.reset();
      cardMemory.reset();
      sh(QStringLiteral("rm -rf '%1'").arg(base));
      return 1;
    }
  }
  const QString cardRoot = cardDisk ? cardDisk->point : base;
  const QString cardDevice = cardDisk ? cardDisk->name() : QString();
  const QString card = cardRoot + QStringLiteral("/CARTE");
  QDir().mkpath(card + QStringLiteral("/PRIVATE/M4ROOT/CLIP"));
  QDir().mkpath(card + QStringLiteral("/DCIM/100MSDCF"));
  benchRoots() = {base};
  if (cardDisk) benchRoots() << cardDisk->point;

  IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Banc")), {}, {}, {}, 0, {}};
  std::mt19937_64 random(42);
  auto addFile = [&](IngestPlan& to, const QString& root, const QString& relative, qint64 size, MediaKind kind,
                     const QString& folder) {
    const QString path = root + QLatin1Char('/') + relative;
    vantel::test::writeRandomFile(path, size, random());
    // In UTC, as the card's reading gives them: a date in local time looks the zone up again at each use, on the
    // copy's thread too.
    to.copies.append(
        PlannedCopy{CardFile{path, relative, size, FileIO::modificationDate(path).value_or(QDateTime()), kind},
                    folder + relative});
    to.totalBytes += size;
  };
  const bool bigCard = only != QLatin1String("small") && only != QLatin1String("tiny");
  if (bigCard) {
    for (qint64 i = 1; i <= clips; ++i) {
      const QString stem = QStringLiteral("PRIVATE/M4ROOT/CLIP/C%1").arg(i, 4, 10, QLatin1Char('0'));
      addFile(plan, card, stem + QStringLiteral(".MP4"), clipSize, MediaKind::video, QStringLiteral("2-RUSHS/"));
      addFile(plan, card, stem + QStringLiteral("M01.XML"), sidecarSize, MediaKind::sidecar,
              QStringLiteral("2-RUSHS/"));
    }
    for (qint64 i = 1; i <= smallCount; ++i)
      addFile(plan, card, QStringLiteral("DCIM/100MSDCF/DSC%1.ARW").arg(i, 5, 10, QLatin1Char('0')),
              MiB - 4096 + qint64(random() % 8192), MediaKind::photo, QStringLiteral("2-RUSHS/"));
  }
  const double bytes = double(plan.totalBytes);
  // A card of small files only: 600 of 1 MiB.
  const QString smallCard = cardRoot + QStringLiteral("/PETITS");
  IngestPlan smallPlan{*ProjectName::existingFolder(QStringLiteral("P-Banc")), {}, {}, {}, 0, {}};
  if (smallCardToo)
    for (int i = 1; i <= 600; ++i)
      addFile(smallPlan, smallCard, QStringLiteral("DCIM/100MSDCF/DSC%1.JPG").arg(i, 5, 10, QLatin1Char('0')), MiB,
              MediaKind::photo, QStringLiteral("1-PHOTOS/"));
  const QString tinyCardRoot = cardRoot + QStringLiteral("/MENUS");
  IngestPlan tinyPlan{*ProjectName::existingFolder(QStringLiteral("P-Banc")), {}, {}, {}, 0, {}};
  if (tinyCard)
    for (qint64 i = 0; i < tinyCount; ++i)
      addFile(tinyPlan, tinyCardRoot,
              QStringLiteral("DCIM/%1MSDCF/DSC%2.JPG").arg(100 + i / 1000).arg(i + 1, 5, 10, QLatin1Char('0')),
              tinySize, MediaKind::photo, QStringLiteral("1-PHOTOS/"));
  ::sync();

  if (bigCard)
    std::printf(
        "Card: %lld clips of %lld MiB with a sidecar each and %lld files of about 1 MiB, %.2f GB in all, in %s\n",
        clips, clipSize / MiB, smallCount, bytes / 1e9, qPrintable(card));
  if (cardDisk)
    std::printf("The card on its own ext4 image, %s, the image %s\n", qPrintable(cardDisk->device),
                cardMemory ? "in memory (a tmpfs of the benchmark's own)" : "on the disk");

  bool ok = true;
  for (int r = 1; r <= repeats; ++r) {
    if (!devicesOnly && only != QLatin1String("devices")) {
      const QString first = base + QStringLiteral("/TRAVAIL"), second = base + QStringLiteral("/SECOURS");
      QDir().mkpath(first);
      QDir().mkpath(second);
      std::printf("[%d] load before: %s\n", r, qPrintable(load()));
      const Figures f = measure(card, plan, first, second, ok, true, true, r, cardDevice);
      print(qPrintable(QStringLiteral("[%1] one disk: both destinations in folders of %2").arg(r).arg(where)), f, bytes,
            plan.copies.size());
      smallFiles(first, second, smallPlan, smallCard, r, ok);
      std::printf("[%d] load after: %s\n", r, qPrintable(load()));
    }
    if (!cardDisk || only == QLatin1String("folders")) continue;
    // Room for one copy, fio's file and the file system's own blocks.
    const qint64 most = std::max({plan.totalBytes, smallPlan.totalBytes, tinyPlan.totalBytes});
    const qint64 imageBytes = most + most / 10 + 1024 * MiB;
    // With a write limit asked, the destinations' images are in memory too, so that no device's flush holds the
    // others; when they would need more than 12 GB they stay on the disk, which is said.
    std::optional<MemoryFolder> disksMemory;
    QString images = base;
    if (disksLimit() > 0 && cardMemory) {
      if (2 * imageBytes + 32 * MiB <= qint64(12'000'000'000)) {
        disksMemory.emplace(base + QStringLiteral("/RAM-DISQUES"), 2 * imageBytes + 32 * MiB);
        if (disksMemory->ok)
          images = disksMemory->point;
        else
          disksMemory.reset();
      }
      if (!disksMemory) std::printf("[%d] the destinations' images stay on the disk\n", r);
    }
    LoopDisk first(images + QStringLiteral("/travail.img"), base + QStringLiteral("/LOOP-TRAVAIL"), imageBytes);
    LoopDisk second(images + QStringLiteral("/secours.img"), base + QStringLiteral("/LOOP-SECOURS"), imageBytes);
    if (!first.ok || !second.ok) {
      std::printf("[%d] two loop devices: could not be set up\n", r);
      ok = false;
      continue;
    }
    benchRoots() = {base, cardDisk->point, first.point, second.point};
    const QString devices = QStringLiteral("card %1, work %2, backup %3%4")
                                .arg(cardDisk->device, first.device, second.device,
                                     disksMemory ? QStringLiteral(", every image in memory") : QString());
    std::printf("[%d] load before: %s\n", r, qPrintable(load()));
    // VANTEL_BENCH_COPIER_ONLY: the copier alone on the big card too, for a profile of it.
    if (bigCard && qEnvironmentVariableIsSet("VANTEL_BENCH_COPIER_ONLY")) {
      int good = 0;
      const double took = copierOnce(plan, first.point, second.point, good);
      std::printf("[%d] the card: copier %.2f s (%d of %lld files verified on both)\n", r, took, good,
                  qint64(plan.copies.size()));
    } else if (bigCard) {
      const Figures f = measure(card, plan, first.point, second.point, ok,
                                only != QLatin1String("big") && only != QLatin1String("cards"),
                                only == QLatin1String("cards"), r, cardDevice, first.name(), second.name());
      print(qPrintable(QStringLiteral("[%1] three devices, each on an ext4 image of its own (%2)").arg(r).arg(devices)),
            f, bytes, plan.copies.size());
      std::printf("[%d] load between: %s\n", r, qPrintable(load()));
    }
    if (smallCardToo) {
      std::printf("[%d] small files, three devices (%s)\n", r, qPrintable(devices));
      smallFiles(first.point, second.point, smallPlan, smallCard, r, ok);
    }
    if (tinyCard) {
      std::printf("[%d] many small files, three devices (%s), load %s\n", r, qPrintable(devices), qPrintable(load()));
      tinyFiles(first.point, second.point, tinyPlan, tinyCardRoot, r, ok);
    }
    std::printf("[%d] load after: %s\n", r, qPrintable(load()));
    std::fflush(stdout);
  }
  cardDisk.reset();
  cardMemory.reset();
  sh(QStringLiteral("rm -rf '%1'").arg(base));
  return ok ? 0 : 1;
}
