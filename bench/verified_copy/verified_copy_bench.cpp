// The verified copy against what a careful user does by hand, on one disk, in one run:
//   (a) the disk's raw rates with dd and direct I/O, and from them the I/O bound of a verified copy to two
//       destinations (the source read once, two writes, two re-reads);
//   (b) cp to two folders, the page cache dropped, then xxhsum of the source and of both copies;
//   (c) the verified copier to two destinations with its re-read from the disk.
// bench_verified_copy [folder on the disk to measure] [GiB]   (default: the system's temporary folder, 4 GiB)
#include "core/copy/verified_copier.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <random>

namespace {

constexpr qint64 MiB = 1'048'576;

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

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString where = args.size() > 1 ? args[1] : QDir::tempPath();
  const double gib = args.size() > 2 ? args[2].toDouble() : 4.0;
  const QString base = where + QStringLiteral("/vantel-bench-") + QString::number(QCoreApplication::applicationPid());
  const QString card = base + QStringLiteral("/CARTE");
  QDir().mkpath(card + QStringLiteral("/PRIVATE/M4ROOT/CLIP"));
  QDir().mkpath(card + QStringLiteral("/DCIM/100MSDCF"));

  // A card: a few large clips (85 %) and many small files of about 1 MiB.
  const qint64 total = qint64(gib * 1024 * MiB);
  const qint64 clips = 6, clipSize = total * 85 / 100 / clips / MiB * MiB;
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
  std::printf("Card: %lld clips of %lld MiB and %lld files of about 1 MiB, %.2f GiB in all, in %s\n", clips,
              clipSize / MiB, smallCount, double(total) / (1024.0 * MiB), qPrintable(base));
  for (qint64 i = 1; i <= clips; ++i) addFile(QStringLiteral("PRIVATE/M4ROOT/CLIP/C%1.MP4").arg(i, 4, 10, QLatin1Char('0')), clipSize);
  for (qint64 i = 1; i <= smallCount; ++i)
    addFile(QStringLiteral("DCIM/100MSDCF/DSC%1.ARW").arg(i, 5, 10, QLatin1Char('0')), MiB - 4096 + qint64(random() % 8192));
  const double bytes = double(plan.totalBytes);

  // (a) Raw rates with direct I/O, on a file of the card's size.
  const QString raw = base + QStringLiteral("/raw.bin");
  const QString count = QString::number(plan.totalBytes / (8 * MiB));
  dropCaches();
  QElapsedTimer t;
  t.start();
  sh(QStringLiteral("dd if=/dev/zero of='%1' bs=8M count=%2 oflag=direct conv=fsync status=none").arg(raw, count));
  const double writeRate = double(count.toLongLong() * 8 * MiB) / seconds(t);
  const bool dropped = dropCaches();
  t.restart();
  sh(QStringLiteral("dd if='%1' of=/dev/null bs=8M iflag=direct status=none").arg(raw));
  const double readRate = double(count.toLongLong() * 8 * MiB) / seconds(t);
  QFile::remove(raw);
  const double bound = 3 * bytes / readRate + 2 * bytes / writeRate;

  // (b) By hand: cp to two folders, drop the cache, xxhsum of the source and both copies.
  dropCaches();
  t.restart();
  for (const char* d : {"/MAIN1", "/MAIN2"}) sh(QStringLiteral("cp -r '%1' '%2'").arg(card, base + QLatin1String(d)));
  dropCaches();
  for (const QString& tree : {card, base + QStringLiteral("/MAIN1"), base + QStringLiteral("/MAIN2")})
    sh(QStringLiteral("find '%1' -type f -exec xxhsum -H1 {} + > /dev/null 2>&1").arg(tree));
  const double byHand = seconds(t);
  sh(QStringLiteral("rm -rf '%1/MAIN1' '%1/MAIN2'").arg(base));

  // (c) The verified copier to two destinations.
  QDir().mkpath(base + QStringLiteral("/TRAVAIL"));
  QDir().mkpath(base + QStringLiteral("/SECOURS"));
  VerifiedCopier copier({Destination{QStringLiteral("W"), base + QStringLiteral("/TRAVAIL")},
                         Destination{QStringLiteral("B"), base + QStringLiteral("/SECOURS")}},
                        QStringLiteral("P-Banc"), 8 * MiB, true, true, 256 * MiB, false);
  dropCaches();
  t.restart();
  const QList<CopyResult> results = copier.run(plan, {});
  const double verified = seconds(t);
  int good = 0;
  for (const CopyResult& r : results) good += r.verifiedCopies() == 2 ? 1 : 0;

  std::printf("Page cache dropped before each measure: %s\n", dropped ? "yes" : "no (not permitted)");
  std::printf("(a) disk, direct I/O: read %.0f MB/s, write %.0f MB/s; I/O bound of a verified copy to 2 disks: %.1f s\n",
              readRate / 1e6, writeRate / 1e6, bound);
  std::printf("(b) cp to 2 folders, then xxhsum of the 3 trees: %.1f s\n", byHand);
  std::printf("(c) verified copier to 2 destinations with re-read: %.1f s (%d of %lld files verified twice)\n",
              verified, good, qint64(plan.copies.size()));
  std::printf("c / bound = %.2f (goal <= 1.25), c / b = %.2f (goal <= 0.80)\n", verified / bound, verified / byHand);
  sh(QStringLiteral("rm -rf '%1'").arg(base));
  return good == plan.copies.size() ? 0 : 1;
}
