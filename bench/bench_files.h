#pragma once

// What the copy benchmarks share: a shell step, the files of a tree, the page cache dropped, a timer's seconds.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace BenchFiles {

inline bool sh(const QString& script) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
  return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

inline QStringList filesUnder(const QString& root) {
  QStringList files;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  return files;
}

// The cache dropped for everything; where that is refused, every file of the trees is dropped from it one by one.
inline QString dropCaches(const QStringList& trees) {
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

inline double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

}  // namespace BenchFiles
