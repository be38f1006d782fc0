// The verified copy to two destinations against honest floors and what users do by hand, all measured in the same
// run on the same disks, the page cache dropped before each measure and between a copy and its check:
//   floor     the disks' own pace, measured with fio (direct I/O, 1 MiB requests, 16 in flight) just before and just
//             after each measure on the same folders: R the card's read, W a destination's write, M a 3:2 mix of
//             reads and writes. A verified two-disk copy of S bytes reads the card once, writes twice and reads both
//             copies back: floor = min(3S/R + 2S/W, 5S/M), from the mean of the two measures.
//   careful tool by hand   the card's own files streamed one by one: read once, written buffered to both copies,
//             both fsynced before the next file; then every copy read back from the disk (direct I/O), both disks
//             at once.
//   by hand   cp to both at once + sync + xxhsum -H1 of the three trees at once; and the same one after the other.
//   rsync     rsync -a to both, sync, then rsync -a -c -n of both (its checksum comparison).
//   copier    VerifiedCopier to both destinations, re-reading every copy from the disk.
// And small files at the disks' pace: 600 files of 1 MiB, the copier against cp to both + sync (no verification).
// The first pass puts both destinations in folders on the disk that holds the card. The second (root only) puts them
// on two ext4 images, each backed by its own file and loop-mounted with direct I/O, so that each destination is a
// device of its own.
//
// bench_verified_copy [folder] [card MiB] [repeats] [folders|devices]
//   (default: the system's temporary folder, 4200 MiB, 1, both passes; small: the small files only, on devices)
// The card is six clips (six sevenths of its size) and files of about 1 MiB (the rest).
#include "core/copy/verified_copier.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include <fcntl.h>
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
struct Pace {
  double read = 0, write = 0, mixed = 0;
  bool known() const { return read > 0 && write > 0 && mixed > 0; }
  double floorSeconds(double bytes) const {
    return known() ? std::min(3 * bytes / read + 2 * bytes / write, 5 * bytes / mixed) : 0;
  }
  static Pace mean(const Pace& a, const Pace& b) {
    return {(a.read + b.read) / 2, (a.write + b.write) / 2, (a.mixed + b.mixed) / 2};
  }
};

// One fio job on a file of 512 MiB in `folder` (at most 5 s): direct I/O, 1 MiB requests, 16 in flight.
double fio(const QString& folder, const QString& mode) {
  const QString file = folder + QStringLiteral("/fio-pace");
  QByteArray out;
  const bool ran =
      run(QStringLiteral("fio"),
          {QStringLiteral("--name=pace"), QStringLiteral("--filename=") + file, QStringLiteral("--size=512M"),
           QStringLiteral("--rw=") + mode, QStringLiteral("--rwmixread=60"), QStringLiteral("--bs=1M"),
           QStringLiteral("--direct=1"), QStringLiteral("--iodepth=16"), QStringLiteral("--ioengine=libaio"),
           QStringLiteral("--runtime=5"), QStringLiteral("--output-format=json")},
          &out);
  if (mode != QLatin1String("read")) QFile::remove(file);
  if (!ran) return 0;
  const QJsonObject job =
      QJsonDocument::fromJson(out.mid(out.indexOf('{'))).object()["jobs"].toArray().first().toObject();
  return job["read"].toObject()["bw_bytes"].toDouble() + job["write"].toObject()["bw_bytes"].toDouble();
}

// R on the card's folder, W on the first destination, M on the second.
Pace diskPace(const QString& card, const QString& first, const QString& second) {
  Pace p;
  if (QStandardPaths::findExecutable(QStringLiteral("fio")).isEmpty()) return p;
  p.read = fio(card, QStringLiteral("read"));
  QFile::remove(card + QStringLiteral("/fio-pace"));
  p.write = fio(first, QStringLiteral("write"));
  p.mixed = fio(second, QStringLiteral("rw"));
  return p;
}

// Drops the page cache so that each measure starts from the disk (root only); says whether it could.
bool dropCaches() {
  ::sync();
  QFile f(QStringLiteral("/proc/sys/vm/drop_caches"));
  return f.open(QIODevice::WriteOnly) && f.write("3\n") == 2;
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
  }
  ~LoopDisk() {
    if (ok) run(QStringLiteral("umount"), {point});
    if (!device.isEmpty()) run(QStringLiteral("losetup"), {QStringLiteral("-d"), device});
    QFile::remove(image);
  }
};

struct Figures {
  double carefulCopy = 0, carefulReadBack = 0, byHandParallel = 0, byHandSerial = 0, rsync = 0, copier = 0;
  int good = 0;
  Pace before, after;
  double careful() const { return carefulCopy + carefulReadBack; }
};

// The floor's line: the pace before and after, the floors they give, the copier's time against their mean.
void printFloor(const Pace& before, const Pace& after, double bytes, double copier) {
  const auto mbs = [](double v) { return v / 1e6; };
  if (!before.known() || !after.known()) {
    std::printf("  floor:    not measured (fio missing or failed)\n");
    return;
  }
  const double floor = Pace::mean(before, after).floorSeconds(bytes);
  std::printf(
      "  floor:    fio before R %.0f W %.0f M %.0f MB/s, after R %.0f W %.0f M %.0f MB/s: floor %.2f s before, %.2f s "
      "after, %.2f s from the mean; copier/floor = %.3f\n",
      mbs(before.read), mbs(before.write), mbs(before.mixed), mbs(after.read), mbs(after.write), mbs(after.mixed),
      before.floorSeconds(bytes), after.floorSeconds(bytes), floor, copier / floor);
}

// Every measure with the card in `card` and the two destinations in `first` and `second`, the cache dropped before
// each one and between a copy and its check.
Figures measure(const QString& card, const IngestPlan& plan, const QString& first, const QString& second, bool& ok) {
  Figures f;
  QElapsedTimer t;

  f.before = diskPace(QFileInfo(card).path(), first, second);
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
  const auto hashTree = [](const QString& tree) {
    return QStringLiteral("find '%1' -type f -exec xxhsum -H1 {} + > /dev/null 2>&1").arg(tree);
  };
  // By hand, the way a careful user does it: cp to both at once, sync, then the three trees hashed at once.
  dropCaches();
  t.restart();
  ok = sh(QStringLiteral("cp -r '%1' '%2' & cp -r '%1' '%3' & wait; sync").arg(card, byHand1, byHand2)) && ok;
  dropCaches();
  ok = sh(QStringLiteral("%1 & %2 & %3 & wait").arg(hashTree(card), hashTree(byHand1), hashTree(byHand2))) && ok;
  f.byHandParallel = seconds(t);
  sh(QStringLiteral("rm -rf '%1' '%2'").arg(byHand1, byHand2));

  // By hand, one thing after the other.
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

  // The copier.
  VerifiedCopier copier({Destination{QStringLiteral("W"), first}, Destination{QStringLiteral("B"), second}},
                        QStringLiteral("P-Banc"), block, true, true, 256 * MiB, false);
  dropCaches();
  t.restart();
  const QList<CopyResult> results = copier.run(plan, {});
  f.copier = seconds(t);
  for (const CopyResult& r : results) f.good += r.verifiedCopies() == 2 ? 1 : 0;
  ok = ok && f.good == plan.copies.size();
  sh(QStringLiteral("rm -rf '%1/P-Banc' '%2/P-Banc'").arg(first, second));
  f.after = diskPace(QFileInfo(card).path(), first, second);
  return f;
}

void print(const char* where, const Figures& f, double bytes, qsizetype files) {
  std::printf("%s\n", where);
  std::printf("  careful tool by hand: copy %.2f s (%.0f MB/s) + read-back %.2f s = %.2f s\n", f.carefulCopy,
              bytes / f.carefulCopy / 1e6, f.carefulReadBack, f.careful());
  std::printf("  by hand:  cp to both at once + sync + xxhsum x 3 at once %.2f s; one after the other %.2f s\n",
              f.byHandParallel, f.byHandSerial);
  if (f.rsync > 0) std::printf("  rsync:    -a to both + -c of both %.2f s\n", f.rsync);
  std::printf("  copier:   %.2f s (%d of %lld files verified on both)\n", f.copier, f.good, qint64(files));
  std::printf(
      "  copier/careful tool = %.3f, copier/by hand serial = %.3f (goal <= 0.6), "
      "copier/by hand parallel = %.3f (goal <= 0.8)",
      f.copier / f.careful(), f.copier / f.byHandSerial, f.copier / f.byHandParallel);
  if (f.rsync > 0) std::printf(", copier/rsync = %.3f", f.copier / f.rsync);
  std::printf("\n");
  printFloor(f.before, f.after, bytes, f.copier);
  std::fflush(stdout);
}

// Small files at the disks' pace: the copier against cp to both at once + sync, which verifies nothing.
void smallFiles(const QString& first, const QString& second, const IngestPlan& plan, const QString& card, bool& ok) {
  QElapsedTimer t;
  const QString byHand1 = first + QStringLiteral("/CP"), byHand2 = second + QStringLiteral("/CP");
  const Pace before = diskPace(QFileInfo(card).path(), first, second);
  dropCaches();
  t.start();
  ok = sh(QStringLiteral("cp -r '%1' '%2' & cp -r '%1' '%3' & wait; sync").arg(card, byHand1, byHand2)) && ok;
  const double cp = seconds(t);
  sh(QStringLiteral("rm -rf '%1' '%2'").arg(byHand1, byHand2));
  VerifiedCopier copier({Destination{QStringLiteral("W"), first}, Destination{QStringLiteral("B"), second}},
                        QStringLiteral("P-Banc"), block, true, true, 256 * MiB, false);
  dropCaches();
  t.restart();
  const QList<CopyResult> results = copier.run(plan, {});
  const double mine = seconds(t);
  int good = 0;
  for (const CopyResult& r : results) good += r.verifiedCopies() == 2 ? 1 : 0;
  ok = ok && good == plan.copies.size();
  sh(QStringLiteral("rm -rf '%1/P-Banc' '%2/P-Banc'").arg(first, second));
  const Pace after = diskPace(QFileInfo(card).path(), first, second);
  std::printf(
      "  %lld files of 1 MiB: cp to both + sync %.2f s, copier %.2f s (%d verified), copier/cp = %.3f "
      "(goal <= 1.3)\n",
      qint64(plan.copies.size()), cp, mine, good, mine / cp);
  printFloor(before, after, double(plan.totalBytes), mine);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString where = args.size() > 1 ? args[1] : QDir::tempPath();
  const qint64 total = (args.size() > 2 ? args[2].toLongLong() : 4200) * MiB;
  const int repeats = args.size() > 3 ? qMax(1, args[3].toInt()) : 1;
  const QString only = args.size() > 4 ? args[4] : QString();
  const QString base = where + QStringLiteral("/vantel-bench-") + QString::number(QCoreApplication::applicationPid());
  const QString card = base + QStringLiteral("/CARTE");
  QDir().mkpath(card + QStringLiteral("/PRIVATE/M4ROOT/CLIP"));
  QDir().mkpath(card + QStringLiteral("/DCIM/100MSDCF"));

  const qint64 clips = 6, clipSize = total * 6 / 7 / clips / MiB * MiB;
  const qint64 smallCount = (total - clips * clipSize) / MiB;
  IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Banc")), {}, {}, {}, 0, {}};
  std::mt19937_64 random(42);
  auto addFile = [&](const QString& relative, qint64 size) {
    const QString path = card + QLatin1Char('/') + relative;
    vantel::test::writeRandomFile(path, size, random());
    plan.copies.append(PlannedCopy{CardFile{path, relative, size, QFileInfo(path).lastModified(), MediaKind::video},
                                   QStringLiteral("2-RUSHS/") + relative});
    plan.totalBytes += size;
  };
  for (qint64 i = 1; i <= clips; ++i)
    addFile(QStringLiteral("PRIVATE/M4ROOT/CLIP/C%1.MP4").arg(i, 4, 10, QLatin1Char('0')), clipSize);
  for (qint64 i = 1; i <= smallCount; ++i)
    addFile(QStringLiteral("DCIM/100MSDCF/DSC%1.ARW").arg(i, 5, 10, QLatin1Char('0')),
            MiB - 4096 + qint64(random() % 8192));
  const double bytes = double(plan.totalBytes);
  // A card of small files only: 600 of 1 MiB.
  const QString smallCard = base + QStringLiteral("/PETITS");
  IngestPlan smallPlan{*ProjectName::existingFolder(QStringLiteral("P-Banc")), {}, {}, {}, 0, {}};
  for (int i = 1; i <= 600; ++i) {
    const QString relative = QStringLiteral("DCIM/100MSDCF/DSC%1.JPG").arg(i, 5, 10, QLatin1Char('0'));
    const QString path = smallCard + QLatin1Char('/') + relative;
    vantel::test::writeRandomFile(path, MiB, random());
    smallPlan.copies.append(PlannedCopy{CardFile{path, relative, MiB, QFileInfo(path).lastModified(), MediaKind::photo},
                                        QStringLiteral("1-PHOTOS/") + relative});
    smallPlan.totalBytes += MiB;
  }

  std::printf("Card: %lld clips of %lld MiB and %lld files of about 1 MiB, %.2f GB in all, in %s\n", clips,
              clipSize / MiB, smallCount, bytes / 1e9, qPrintable(base));
  const bool dropped = dropCaches();
  std::printf("Page cache dropped before each measure: %s\n", dropped ? "yes" : "no (not permitted)");

  bool ok = true;
  for (int r = 1; r <= repeats; ++r) {
    if (only != QLatin1String("devices") && only != QLatin1String("small")) {
      const QString first = base + QStringLiteral("/TRAVAIL"), second = base + QStringLiteral("/SECOURS");
      QDir().mkpath(first);
      QDir().mkpath(second);
      if (only != QLatin1String("small")) {
        const Figures f = measure(card, plan, first, second, ok);
        print(qPrintable(
                  QStringLiteral("[%1] one disk: card and both destinations in folders of %2").arg(r).arg(where)),
              f, bytes, plan.copies.size());
      }
      smallFiles(first, second, smallPlan, smallCard, ok);
    }
    if (!vantel::test::isRoot() || only == QLatin1String("folders")) continue;
    if (only == QLatin1String("small")) std::printf("[%d] two devices\n", r);
    // Room for one copy and the file system's own blocks.
    const qint64 most = qMax(plan.totalBytes, smallPlan.totalBytes);
    const qint64 imageBytes = most + most / 10 + 512 * MiB;
    LoopDisk first(base + QStringLiteral("/travail.img"), base + QStringLiteral("/LOOP-TRAVAIL"), imageBytes);
    LoopDisk second(base + QStringLiteral("/secours.img"), base + QStringLiteral("/LOOP-SECOURS"), imageBytes);
    if (!first.ok || !second.ok) {
      std::printf("[%d] two loop devices: could not be set up\n", r);
      ok = false;
      continue;
    }
    if (only != QLatin1String("small")) {
      const Figures f = measure(card, plan, first.point, second.point, ok);
      print(qPrintable(QStringLiteral("[%1] two devices: each destination on an ext4 image of its own (%2, %3)")
                           .arg(r)
                           .arg(first.device, second.device)),
            f, bytes, plan.copies.size());
    }
    smallFiles(first.point, second.point, smallPlan, smallCard, ok);
  }
  sh(QStringLiteral("rm -rf '%1'").arg(base));
  return ok ? 0 : 1;
}
