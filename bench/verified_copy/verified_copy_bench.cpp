// The verified copy to two destinations against its I/O bound and against what a careful user does by hand, all
// measured in the same run on the same disks, the page cache dropped before each measure:
//   bound   the raw streams with no files: the card read once as one stream while the two copies are written at the
//           same time (direct I/O, blocks of 8 MiB, both fsynced), the cache dropped, then both read back at the same
//           time (direct I/O). Two phases one after the other, as a copy that verifies only after copying would do.
//   manual  cp of the card to the first destination, then to the second, sync, the cache dropped, then xxhsum of the
//           card and of both copies.
//   copier  VerifiedCopier to both destinations, re-reading every copy from the disk.
// The first pass puts both destinations in folders on the disk that holds the card. The second (root only) puts them
// on two ext4 images, each backed by its own file and loop-mounted with direct I/O, so that each destination is a
// device of its own: there the re-read of one file can overlap the writing of the next.
//
// bench_verified_copy [folder] [card MiB] [repeats] [folders|devices]
//   (default: the system's temporary folder, 4200 MiB, 1, both passes)
// The card is six clips (six sevenths of its size) and files of about 1 MiB (the rest).
#include "core/copy/verified_copier.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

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

// The card as one stream, read once while both copies are written, block by block: the next block is read while
// the previous one is written to both, at most one block in flight per copy. Then both are fsynced.
bool rawCopy(const QString& source, const QStringList& copies) {
  const int in = openDirect(source, O_RDONLY);
  std::vector<int> out;
  for (const QString& c : copies) out.push_back(openDirect(c, O_WRONLY | O_CREAT | O_TRUNC));
  if (in < 0 || std::count(out.begin(), out.end(), -1) > 0) return false;
  Aligned buffers[2]{Aligned(block), Aligned(block)};
  bool ok = true;
  std::vector<std::thread> writers;
  qint64 at = 0;
  int current = 0;
  qint64 n = readFull(in, buffers[current].data, block, at);
  while (n > 0) {
    for (std::thread& w : writers) w.join();
    writers.clear();
    for (int fd : out)
      writers.emplace_back([&ok, fd, data = buffers[current].data, n, at] {
        if (!writeAll(fd, data, n, at)) ok = false;
      });
    at += n;
    current = 1 - current;
    n = readFull(in, buffers[current].data, block, at);
  }
  for (std::thread& w : writers) w.join();
  writers.clear();
  for (int fd : out) writers.emplace_back([&ok, fd] { ok = ::fsync(fd) == 0 && ok; });
  for (std::thread& w : writers) w.join();
  for (int fd : out) ::close(fd);
  ::close(in);
  return ok && n == 0;
}

// Every file read back at the same time, each by its own thread.
bool rawReadBack(const QStringList& files) {
  bool ok = true;
  std::vector<std::thread> readers;
  for (const QString& f : files)
    readers.emplace_back([&ok, f] {
      const int fd = openDirect(f, O_RDONLY);
      if (fd < 0) {
        ok = false;
        return;
      }
      Aligned buffer(block);
      qint64 at = 0, n = 0;
      while ((n = readFull(fd, buffer.data, block, at)) > 0) at += n;
      if (n < 0) ok = false;
      ::close(fd);
    });
  for (std::thread& r : readers) r.join();
  return ok;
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
  double copyPhase = 0, readBack = 0, manual = 0, copier = 0;
  int good = 0;
  double bound() const { return copyPhase + readBack; }
};

// The three measures with the card in `card` and the two destinations in `first` and `second`.
Figures measure(const QString& base, const QString& card, const IngestPlan& plan, const QString& first,
                const QString& second, bool& ok) {
  Figures f;
  QElapsedTimer t;

  // Bound: the raw source was written beside the card before the first measure.
  const QString rawSource = base + QStringLiteral("/raw-card.bin");
  const QStringList rawCopies{first + QStringLiteral("/raw.bin"), second + QStringLiteral("/raw.bin")};
  dropCaches();
  t.start();
  ok = rawCopy(rawSource, rawCopies) && ok;
  f.copyPhase = seconds(t);
  dropCaches();
  t.restart();
  ok = rawReadBack(rawCopies) && ok;
  f.readBack = seconds(t);
  for (const QString& c : rawCopies) QFile::remove(c);

  // By hand.
  const QString byHand1 = first + QStringLiteral("/CP"), byHand2 = second + QStringLiteral("/CP");
  dropCaches();
  t.restart();
  for (const QString& d : {byHand1, byHand2}) ok = sh(QStringLiteral("cp -r '%1' '%2'").arg(card, d)) && ok;
  dropCaches();
  for (const QString& tree : {card, byHand1, byHand2})
    ok = sh(QStringLiteral("find '%1' -type f -exec xxhsum -H1 {} + > /dev/null 2>&1").arg(tree)) && ok;
  f.manual = seconds(t);
  sh(QStringLiteral("rm -rf '%1' '%2'").arg(byHand1, byHand2));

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
  return f;
}

void print(const char* where, const Figures& f, double bytes, qsizetype files) {
  std::printf("%s\n", where);
  std::printf("  bound:  copy %.2f s (%.0f MB/s read, 2 x written) + read-back %.2f s (2 x %.0f MB/s) = %.2f s\n",
              f.copyPhase, bytes / f.copyPhase / 1e6, f.readBack, bytes / f.readBack / 1e6, f.bound());
  std::printf("  manual: cp x 2, then xxhsum x 3: %.2f s\n", f.manual);
  std::printf("  copier: %.2f s (%d of %lld files verified on both)\n", f.copier, f.good, qint64(files));
  std::printf("  copier/bound = %.3f (goal <= 1.05), copier/manual = %.3f (goal <= 0.6)\n", f.copier / f.bound(),
              f.copier / f.manual);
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
  // The raw card stream: as many bytes, rounded up to the direct I/O alignment.
  vantel::test::writeRandomFile(base + QStringLiteral("/raw-card.bin"), (plan.totalBytes + 4095) / 4096 * 4096, 7);

  std::printf("Card: %lld clips of %lld MiB and %lld files of about 1 MiB, %.2f GB in all, in %s\n", clips,
              clipSize / MiB, smallCount, bytes / 1e9, qPrintable(base));
  const bool dropped = dropCaches();
  std::printf("Page cache dropped before each measure: %s\n", dropped ? "yes" : "no (not permitted)");

  bool ok = true;
  for (int r = 1; r <= repeats; ++r) {
    if (only != QLatin1String("devices")) {
      const QString first = base + QStringLiteral("/TRAVAIL"), second = base + QStringLiteral("/SECOURS");
      QDir().mkpath(first);
      QDir().mkpath(second);
      const Figures f = measure(base, card, plan, first, second, ok);
      print(qPrintable(QStringLiteral("[%1] one disk: card and both destinations in folders of %2").arg(r).arg(where)),
            f, bytes, plan.copies.size());
    }
    if (!vantel::test::isRoot() || only == QLatin1String("folders")) continue;
    // Room for one copy and the file system's own blocks.
    const qint64 imageBytes = plan.totalBytes + plan.totalBytes / 10 + 512 * MiB;
    LoopDisk first(base + QStringLiteral("/travail.img"), base + QStringLiteral("/LOOP-TRAVAIL"), imageBytes);
    LoopDisk second(base + QStringLiteral("/secours.img"), base + QStringLiteral("/LOOP-SECOURS"), imageBytes);
    if (!first.ok || !second.ok) {
      std::printf("[%d] two loop devices: could not be set up\n", r);
      ok = false;
      continue;
    }
    const Figures f = measure(base, card, plan, first.point, second.point, ok);
    print(qPrintable(QStringLiteral("[%1] two devices: each destination on an ext4 image of its own (%2, %3)")
                         .arg(r)
                         .arg(first.device, second.device)),
          f, bytes, plan.copies.size());
  }
  sh(QStringLiteral("rm -rf '%1'").arg(base));
  return ok ? 0 : 1;
}
