#pragma once

#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Stands in for the application folder put on the external disk "LIB" that is not plugged in, for the length of a
// scope: the folder is a link to that disk's empty folder under a mount root of the test's own, where any file would
// be written at once. plugIn() makes the disk count as there again. The application folder that was there is put back
// at the end.
class AbsentDisk {
 public:
  AbsentDisk()
      : media_(vantel::test::makeTempDir(QStringLiteral("media"))),
        folder_(media_ + QStringLiteral("/LIB")),
        saved_(AppPaths::appSupport() + QStringLiteral(".avant-disque")),
        roots_(qgetenv("VANTEL_MOUNT_ROOTS")) {
    const QString app = AppPaths::appSupport();
    QDir().mkpath(QFileInfo(app).absolutePath());
    QDir().mkpath(folder_);
    moved_ = QFileInfo(app).isDir() && QDir().rename(app, saved_);
    qputenv("VANTEL_MOUNT_ROOTS", media_.toUtf8());
    ok_ = QFile::link(folder_, app);
  }
  ~AbsentDisk() {
    QFile::remove(AppPaths::appSupport());
    if (moved_) QDir().rename(saved_, AppPaths::appSupport());
    if (roots_.isEmpty())
      qunsetenv("VANTEL_MOUNT_ROOTS");
    else
      qputenv("VANTEL_MOUNT_ROOTS", roots_);
  }
  AbsentDisk(const AbsentDisk&) = delete;
  AbsentDisk& operator=(const AbsentDisk&) = delete;

  bool ok() const { return ok_; }
  // The disk's folder under its mount root, where nothing may be written while the disk is away.
  QString diskFolder() const { return folder_; }
  // Everything in the disk's folder, relative to it.
  QStringList written() const {
    QStringList all;
    const QDir root(diskFolder());
    for (const QFileInfo& entry : root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
      all << entry.fileName();
    return all;
  }
  // The disk is there again (as far as the application can tell): its folder is no longer under a mount root.
  void plugIn() { qputenv("VANTEL_MOUNT_ROOTS", (media_ + QStringLiteral("/autre")).toUtf8()); }

 private:
  QString media_;
  QString folder_;
  QString saved_;
  QByteArray roots_;
  bool moved_ = false;
  bool ok_ = false;
};
