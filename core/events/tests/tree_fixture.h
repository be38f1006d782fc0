#pragma once

// Small project trees on the test's own disk for the mirror, decision and studio sync tests.

#include "core/events/mirror_sync.h"
#include "platform/file_io.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <functional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace treetest {

// A fixed date, so that the 2-second rule and kept dates are visible.
inline QDateTime base() { return QDateTime(QDate(2025, 6, 14), QTime(10, 0, 0), QTimeZone::utc()); }

// A folder of files given by their path below it.
struct Tree {
  QString root;

  explicit Tree(const QString& folder) : root(QDir::cleanPath(folder)) { QDir().mkpath(root); }

  QString at(const QString& relative) const { return root + QLatin1Char('/') + relative; }

  // Writes the bytes and gives the file the date (base() when none).
  Tree& file(const QString& relative, const QByteArray& bytes, const QDateTime& modified = base()) {
    if (!vantel::test::writeFile(at(relative), bytes)) throw std::runtime_error("cannot write fixture");
    FileIO::setModificationDate(at(relative), modified);
    return *this;
  }
  Tree& file(const QString& relative, qint64 size, const QDateTime& modified = base(), quint64 seed = 1) {
    vantel::test::writeRandomFile(at(relative), size, seed);
    FileIO::setModificationDate(at(relative), modified);
    return *this;
  }
  Tree& folder(const QString& relative) {
    QDir().mkpath(at(relative));
    return *this;
  }

  QByteArray read(const QString& relative) const { return vantel::test::readFile(at(relative)); }
  bool has(const QString& relative) const { return FileIO::exists(at(relative)); }

  // Every path of a file below the root, ignored ones included, sorted.
  QStringList everything() const {
    QStringList out;
    std::function<void(const QString&)> walk = [&](const QString& rel) {
      QDir d(rel.isEmpty() ? root : at(rel));
      for (const QFileInfo& i :
           d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString r = rel.isEmpty() ? i.fileName() : rel + QLatin1Char('/') + i.fileName();
        if (i.isDir() && !i.isSymLink())
          walk(r);
        else
          out << r;
      }
    };
    walk(QString());
    out.sort();
    return out;
  }
};

// The digest that xxhsum -H1 prints for a file.
inline QString xxhsum(const QString& path) {
  const auto out = vantel::test::standardOutputOf(QStringLiteral("xxhsum"), {QStringLiteral("-H1"), path});
  return out ? QString::fromLatin1(out->left(16)).toLower() : QString();
}

// Runs the body with permission checks in force: as root, under the "nobody" user for the time of the body (root
// reads any folder), with the test's HOME opened to it. Folders to be refused get mode 000 from the caller.
template <class Body>
void withoutPrivileges(Body body) {
  if (!vantel::test::isRoot()) {
    body();
    return;
  }
  ::chmod(QFile::encodeName(vantel::test::tempHome()).constData(), 0755);
  if (::seteuid(65534) != 0) throw std::runtime_error("seteuid");
  struct Back {
    ~Back() { (void)::seteuid(0); }
  } back;
  body();
}

}  // namespace treetest
