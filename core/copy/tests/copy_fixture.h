#pragma once

// Small card folders for the copier tests.

#include "core/copy/verified_copier.h"
#include "core/ingest/ingest_plan.h"
#include "platform/file_io.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <optional>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace copytest {

inline constexpr qint64 MiB = 1'048'576;

using vantel::test::writeRandomFile;

// The digest that xxhsum -H1 prints for a file (standard output only: it writes progress on its error output).
inline QString xxhsum(const QString& path) {
  const auto out = vantel::test::standardOutputOf(QStringLiteral("xxhsum"), {QStringLiteral("-H1"), path});
  return out ? QString::fromLatin1(out->left(16)) : QString();
}

// A card folder: files are added with a path below the card's root.
struct Card {
  QString root;
  IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Test")), {}, {}, {}, 0, {}};

  explicit Card(QString folder) : root(std::move(folder)) { QDir().mkpath(root); }

  // The file's modification date is set to a fixed date in the past, so that keeping it is visible.
  CardFile add(const QString& relative, qint64 size, quint64 seed = 1, MediaKind kind = MediaKind::video,
               const QString& target = {}) {
    const QString path = root + QLatin1Char('/') + relative;
    writeRandomFile(path, size, seed);
    const QDateTime modified(QDate(2024, 3, 9), QTime(14, 30, 5), QTimeZone::utc());
    FileIO::setModificationDate(path, modified);
    CardFile file{path, relative, size, modified, kind};
    plan.copies.append(PlannedCopy{file, target.isEmpty() ? relative : target});
    plan.totalBytes += size;
    return file;
  }
};

inline Destination destination(const QString& root, const QString& uuid) {
  QDir().mkpath(root);
  return Destination{uuid, root};
}

inline VerifiedCopier copier(const QList<Destination>& destinations, qint64 chunk = 8 * MiB, bool keepDates = true,
                             bool renameDifferent = true, qint64 resumeMin = 256 * MiB, bool reread = false) {
  return VerifiedCopier(destinations, QStringLiteral("P-Test"), chunk, keepDates, renameDifferent, resumeMin, reread);
}

// Every progress value of a run.
struct Recorder {
  QList<CopyProgress> values;
  VerifiedCopier::Progress callback() {
    return [this](const CopyProgress& p) { values.append(p); };
  }
  int count(CopyProgress::Phase::Kind kind) const {
    int n = 0;
    for (const auto& v : values) n += v.phase.kind == kind ? 1 : 0;
    return n;
  }
};

// Runs the copy, which must end on a CopyError of that kind on that disk; the error, for what else the test checks.
inline std::optional<CopyError> expectCopyFailure(VerifiedCopier& c, const IngestPlan& plan, Recorder& rec,
                                                  CopyError::Kind kind, const QString& volume) {
  try {
    c.run(plan, rec.callback());
    ADD_FAILURE() << "no error";
  } catch (const CopyError& e) {
    EXPECT_EQ(e.kind(), kind);
    EXPECT_EQ(e.volume(), volume);
    return e;
  }
  return std::nullopt;
}

// Files named *.part anywhere below a folder.
inline QStringList partsUnder(const QString& folder) {
  QStringList out;
  QDir dir(folder);
  for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
    if (info.isDir())
      out += partsUnder(info.filePath());
    else if (info.suffix() == QLatin1String("part"))
      out.append(info.filePath());
  }
  return out;
}

// The process-wide tables hold nothing of finished runs (promises that went back to 0 stay as 0).
inline void expectTablesClear() {
  const auto t = VerifiedCopier::tables();
  EXPECT_TRUE(t.reserved.isEmpty());
  EXPECT_TRUE(t.fingerprints.isEmpty());
  for (auto it = t.promised.cbegin(); it != t.promised.cend(); ++it) EXPECT_EQ(it.value(), 0) << it.key().toStdString();
}

// Bytes of the file that sit in the page cache now.
inline qint64 residentBytes(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
  if (fd < 0) return -1;
  struct stat st;
  ::fstat(fd, &st);
  qint64 resident = 0;
  if (st.st_size > 0) {
    void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      const long page = ::sysconf(_SC_PAGESIZE);
      std::vector<unsigned char> pages(size_t((st.st_size + page - 1) / page));
      if (::mincore(map, size_t(st.st_size), pages.data()) == 0) {
        for (unsigned char p : pages) resident += (p & 1) ? page : 0;
      }
      ::munmap(map, size_t(st.st_size));
    }
  }
  ::close(fd);
  return resident;
}

// The file system type of a folder (statfs magic).
inline long fileSystemType(const QString& path) {
  struct statfs fs;
  return ::statfs(QFile::encodeName(path).constData(), &fs) == 0 ? long(fs.f_type) : 0;
}

// A file system mounted for one test (root only); unmounted when destroyed.
struct Mount {
  QString point;
  bool ok = false;
  QString image;

  // mount -t type -o options, or a loop-mounted ext4 image of `imageMiB` when type is "ext4".
  Mount(const QString& folder, const QString& type, const QString& options, int imageMiB = 0) : point(folder) {
    QDir().mkpath(point);
    QStringList args;
    if (type == QLatin1String("ext4")) {
      image = folder + QStringLiteral(".img");
      QFile f(image);
      if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(imageMiB) * MiB)) return;
      f.close();
      if (vantel::test::runProgram(QStringLiteral("mkfs.ext4"), {QStringLiteral("-q"), QStringLiteral("-F"), image}) !=
          0)
        return;
      args = {QStringLiteral("-o"), QStringLiteral("loop"), image, point};
    } else {
      args = {QStringLiteral("-t"), type, QStringLiteral("-o"), options, type, point};
    }
    ok = vantel::test::isRoot() && vantel::test::runProgram(QStringLiteral("mount"), args) == 0;
  }
  ~Mount() {
    if (ok) vantel::test::runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), point});
    if (!image.isEmpty()) QFile::remove(image);
  }
};

}  // namespace copytest
