// A disk scan against listing the same tree by hand, the page cache dropped before each measure:
//   (a) find <disk> -printf '%p %s %T@\n', the names, sizes and dates of every entry (the faster of two runs);
//   (b) the quick pass of a first scan (empty library);
//   (c) the full pass after it, with a probe that reads nothing (the outside tools left out);
//   (d) a quick pass again with nothing changed; (e) a full pass again with nothing changed.
// As root the tree lies on a loop-mounted ext4 image; otherwise in the given folder, which this program says.
// bench_disk_scan [folder for the image or the tree] [files]   (default: the system's temporary folder, 100000)
#include "core/database/app_database.h"
#include "core/library/library.h"
#include "core/database/database_scan_library.h"
#include "core/ingest/media_probe.h"
#include "core/volumes/volume_scanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool sh(const QString& script) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
  if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    std::fprintf(stderr, "failed: %s\n", qPrintable(script));
    return false;
  }
  return true;
}

bool dropCaches() {
  ::sync();
  QFile f(QStringLiteral("/proc/sys/vm/drop_caches"));
  return f.open(QIODevice::WriteOnly) && f.write("3\n") == 2;
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

class NoProbe : public MediaProbe {
 public:
  MediaInfo probe(const QString&) const override { return {}; }
};

// Twenty projects of nested folders; six files in ten are media (clips, photos, sound), the rest sidecars and notes.
int makeTree(const QString& root, int files) {
  static const char* const extensions[] = {"MP4", "MOV", "ARW", "JPG", "WAV", "MXF", "XML", "THM", "txt", "pdf"};
  int media = 0;
  for (int i = 0; i < files; ++i) {
    const int project = i % 20, day = (i / 20) % 10, camera = (i / 200) % 5;
    const QString folder = QStringLiteral("%1/P-Projet%2/2-RUSHS/2024-06-%3/CAM%4")
                               .arg(root)
                               .arg(project, 2, 10, QLatin1Char('0'))
                               .arg(day + 1, 2, 10, QLatin1Char('0'))
                               .arg(camera);
    if (i < 1000) QDir().mkpath(folder);
    const char* extension = extensions[i % 10];
    if (i % 10 < 6) ++media;
    const QByteArray path = QFile::encodeName(
        QStringLiteral("%1/C%2.%3").arg(folder).arg(i, 6, 10, QLatin1Char('0')).arg(QLatin1String(extension)));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, 1000 + i % 5000) != 0) {
      std::fprintf(stderr, "cannot write %s\n", path.constData());
      std::exit(1);
    }
    ::close(fd);
  }
  return media;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString where = args.size() > 1 ? args[1] : QDir::tempPath();
  const int files = args.size() > 2 ? args[2].toInt() : 100'000;
  const QString work =
      where + QStringLiteral("/vantel-scan-bench-") + QString::number(QCoreApplication::applicationPid());
  const QString disk = work + QStringLiteral("/disque");
  QDir().mkpath(disk);
  const bool loop =
      ::geteuid() == 0 &&
      sh(QStringLiteral(
             "truncate -s 4G '%1/ext4.img' && mkfs.ext4 -q -F '%1/ext4.img' && mount -o loop '%1/ext4.img' '%2'")
             .arg(work, disk));
  const int media = makeTree(disk, files);
  std::printf("Tree: %d files (%d media) in nested folders, on %s\n", files, media,
              loop ? "a loop-mounted ext4 image" : qPrintable(QStringLiteral("the folder ") + disk));

  bool dropped = true;
  double find = 1e30;
  for (int round = 0; round < 2; ++round) {
    dropped = dropCaches() && dropped;
    QElapsedTimer t;
    t.start();
    sh(QStringLiteral("find '%1' -printf '%p %s %T@\\n' > /dev/null").arg(disk));
    find = std::min(find, seconds(t));
  }

  DatabaseScanLibrary library(Library::open(work + QStringLiteral("/bibliotheque.sqlite")));
  NoProbe probe;
  VolumeScanner scanner(library, probe);
  const VolumeIdentity identity{QStringLiteral("BENCH-SCAN"), QStringLiteral("DISQUE"), true, disk};
  auto pass = [&](bool quick, int& writes) {
    dropped = dropCaches() && dropped;
    QElapsedTimer t;
    t.start();
    scanner.scan(disk, identity, quick, {});
    writes = scanner.lastScanFileWrites();
    return seconds(t);
  };
  int w1 = 0, w2 = 0, w3 = 0, w4 = 0;
  const double quick = pass(true, w1), full = pass(false, w2), quickAgain = pass(true, w3), fullAgain = pass(false, w4);

  std::printf("Page cache dropped before each measure: %s\n", dropped ? "yes" : "no (not permitted)");
  std::printf("(a) find -printf '%%p %%s %%T@': %.2f s\n", find);
  std::printf("(b) quick pass, first scan:      %.2f s, %d rows written   a / b = %.2f (goal >= 0.5)\n", quick, w1,
              find / quick);
  std::printf("(c) full pass, no probing:       %.2f s, %d rows written\n", full, w2);
  std::printf("(d) quick pass, nothing changed: %.2f s, %d rows written   a / d = %.2f (goal >= 1)\n", quickAgain, w3,
              find / quickAgain);
  std::printf("(e) full pass, nothing changed:  %.2f s, %d rows written   a / e = %.2f\n", fullAgain, w4,
              find / fullAgain);
  if (loop) sh(QStringLiteral("umount '%1'").arg(disk));
  sh(QStringLiteral("rm -rf '%1'").arg(work));
  return w1 == media && w3 == 0 && w4 == 0 ? 0 : 1;
}
