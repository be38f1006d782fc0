#pragma once

#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>
#include <utility>

// A small ext4 image loop-mounted at a mount point for the length of a test (root only).
class LoopImage {
 public:
  // Makes the image with that label (and UUID when given) and mounts it at mountPoint; ok() tells whether it worked.
  LoopImage(QString mountPoint, const QString& label, const QString& uuid = QString(), int megabytes = 16)
      : mountPoint_(std::move(mountPoint)),
        image_(vantel::test::makeTempDir(QStringLiteral("img")) + QStringLiteral("/card.img")) {
    QStringList mkfs{QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-L"), label};
    if (!uuid.isEmpty()) mkfs << QStringLiteral("-U") << uuid;
    mkfs << image_;
    ok_ = step(QStringLiteral("truncate"),
               {QStringLiteral("-s"), QString::number(megabytes) + QStringLiteral("M"), image_}) &&
          step(QStringLiteral("mkfs.ext4"), mkfs) && QDir().mkpath(mountPoint_) && mount();
  }
  ~LoopImage() {
    unmount();
    QFile::remove(image_);
  }
  LoopImage(const LoopImage&) = delete;
  LoopImage& operator=(const LoopImage&) = delete;

  bool ok() const { return ok_; }
  const QString& mountPoint() const { return mountPoint_; }

  bool mount() {
    mounted_ = step(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"), image_, mountPoint_});
    return mounted_;
  }
  bool unmount() {
    if (!mounted_) return true;
    mounted_ = vantel::test::runProgram(QStringLiteral("umount"), {mountPoint_}) != 0;
    if (mounted_ && vantel::test::runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), mountPoint_}) == 0)
      mounted_ = false;
    return !mounted_;
  }

 private:
  // A step that fails says why on the test's output: the test itself only learns that the disk is not there.
  static bool step(const QString& program, const QStringList& args) {
    QByteArray out;
    const int status = vantel::test::runProgram(program, args, &out);
    if (status != 0)
      std::fprintf(stderr, "%s %s : %d\n%s\n", qPrintable(program), qPrintable(args.join(u' ')), status,
                   out.constData());
    return status == 0;
  }

  QString mountPoint_;
  QString image_;
  bool ok_ = false;
  bool mounted_ = false;
};
