// A card's worth of footage on the work disk mirrored to the backup disk the way the event's mirror pass does it
// (the project's folders made, both trees compared, the new files' sizes checked again after the stability wait,
// each file copied, read back from the disk and compared, the trees compared again) against what a careful user does
// by hand in the same run on the same disk: cp -r, sync, then xxhsum -H1 of both trees. The page cache is dropped
// before each measure (echo 3 > /proc/sys/vm/drop_caches when allowed, else posix_fadvise DONTNEED on every file).
//
// bench_event_mirror [folder] [card MiB] [stability wait ms]   (default: the temporary folder, 4096 MiB, 3000 ms)
// The card is six clips (six sevenths of its size) and files of 1 MiB (the rest). Everything is deleted at the end.
#include "core/events/mirror_sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 MiB = 1'048'576;

bool sh(const QString& script) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

QStringList filesUnder(const QString& root) {
  QStringList files;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  return files;
}

QString dropCaches(const QStringList& trees) {
  ::sync();
  QFile f(QStringLiteral("/proc/sys/vm/drop_caches"));
  if (f.open(QIODevice::WriteOnly) && f.write("3\n") == 2) return QStringLiteral("drop_caches");
  for (const QString& tree : trees)
    for (const QString& file : filesUnder(tree)) {
      const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      ::fdatasync(fd);
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
  return QStringLiteral("posix_fadvise DONTNEED");
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString where = args.size() > 1 ? args[1] : QDir::tempPath();
  const qint64 total = (args.size() > 2 ? args[2].toLongLong() : 4096) * MiB;
  const int waitMs = args.size() > 3 ? args[3].toInt() : 3000;
  const QString base = where + QStringLiteral("/vantel-event-mirror-") + QString::number(app.applicationPid());
  const QString work = base + QStringLiteral("/TRAVAIL"), byHand = base + QStringLiteral("/MAIN"),
                backup = base + QStringLiteral("/SAUVEGARDE");
  const QString project = QStringLiteral("P-Bench");
  const QString source = work + QLatin1Char('/') + project;

  std::mt19937_64 random(11);
  const qint64 clip = (total * 6 / 7) / 6;
  QList<std::pair<QString, qint64>> layout;
  for (int i = 1; i <= 6; ++i) layout.append({QStringLiteral("2-RUSHS/JOUR 1/A00%1/C000%1.MP4").arg(i), clip});
  for (qint64 rest = total - 6 * clip, i = 1; rest > 0; rest -= MiB, ++i)
    layout.append({QStringLiteral("2-RUSHS/JOUR 1/SON/S%1.WAV").arg(i, 4, 10, QLatin1Char('0')), std::min(rest, MiB)});
  QByteArray chunk(int(8 * MiB), Qt::Uninitialized);
  for (const auto& [relative, size] : layout) {
    const QString path = source + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    for (qint64 done = 0; done < size;) {
      const qint64 n = std::min<qint64>(chunk.size(), size - done);
      auto* words = reinterpret_cast<quint64*>(chunk.data());
      for (qint64 w = 0; w < n / 8; ++w) words[w] = random();
      f.write(chunk.constData(), n);
      done += n;
    }
  }
  std::printf("card: %d files, %.2f GiB, in %s\n", int(layout.size()), double(total) / (1024.0 * MiB),
              qPrintable(base));

  // By hand: cp -r, sync, then xxhsum of both trees.
  QString dropped = dropCaches({source});
  QElapsedTimer t;
  t.start();
  bool ok = sh(QStringLiteral("mkdir -p '%1' && cp -r '%2' '%1/' && sync").arg(byHand, source));
  const double cpSeconds = seconds(t);
  dropped = dropCaches({source, byHand});
  QElapsedTimer h;
  h.start();
  ok = sh(QStringLiteral("find '%1' '%2' -type f -exec xxhsum -H1 {} + > /dev/null")
              .arg(source, byHand + QLatin1Char('/') + project)) &&
       ok;
  const double manual = cpSeconds + seconds(h);
  QDir(byHand).removeRecursively();

  // The mirror pass.
  QDir().mkpath(backup + QLatin1Char('/') + project);
  dropped = dropCaches({source});
  t.restart();
  int copied = 0;
  double waited = 0;
  try {
    MirrorSync::copyFolders(source, backup + QLatin1Char('/') + project);
    const MirrorSync::Diff first = MirrorSync::diff(source, backup + QLatin1Char('/') + project);
    QElapsedTimer w;
    w.start();
    const QList<MirrorSync::Entry> stable =
        MirrorSync::stable(first.newFiles, source, std::chrono::milliseconds(waitMs));
    waited = seconds(w);
    const QList<CopyResult> results =
        MirrorSync::copy(stable, source, Destination{QStringLiteral("B1"), backup}, project);
    for (const CopyResult& r : results) copied += r.verified.value(QStringLiteral("B1")) ? 1 : 0;
    const MirrorSync::Diff last = MirrorSync::diff(source, backup + QLatin1Char('/') + project);
    ok = ok && last.newFiles.isEmpty() && last.modified.isEmpty() && copied == layout.size();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mirror pass: %s\n", e.what());
    ok = false;
  }
  const double pass = seconds(t);

  std::printf("cache dropped with: %s\n", qPrintable(dropped));
  std::printf("  by hand: cp -r + sync %.2f s, then xxhsum -H1 of both trees: %.2f s in all\n", cpSeconds, manual);
  std::printf("  mirror pass (%d files copied and read back, %.1f s of it the stability wait): %.2f s\n", copied,
              waited, pass);
  std::printf("  ratio pass / by hand: %.3f (goal <= 0.8)%s\n", pass / manual, ok ? "" : "  [RUN FAILED]");
  QDir(base).removeRecursively();
  return ok ? 0 : 1;
}
