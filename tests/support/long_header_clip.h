#pragma once

#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtEndian>

namespace vantel::test {

// An MP4 of `seconds` of picture whose movie header says it lasts `claimedHours`, as an editor or a camera that
// stopped writing its header properly leaves it: ffprobe's format length is the header's, its stream keeps its own.
inline bool makeClipClaimingHours(const QString& path, double seconds, int claimedHours) {
  QDir().mkpath(QFileInfo(path).path());
  if (runProgram(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                  QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=320x240:rate=25:duration=") + QString::number(seconds),
                  QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                  QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                  QStringLiteral("-f"), QStringLiteral("mp4"), path}) != 0)
    return false;
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return false;
  QByteArray bytes = f.readAll();
  // mvhd, version 0: version and flags, two dates, then the time scale and the duration, 32 bits each.
  const qsizetype at = bytes.indexOf("mvhd");
  if (at < 0 || bytes.size() < at + 24 || bytes[at + 4] != 0) return false;
  const quint32 scale = qFromBigEndian<quint32>(bytes.constData() + at + 16);
  qToBigEndian<quint32>(quint32(scale * 3600ULL * claimedHours), bytes.data() + at + 20);
  return f.seek(0) && f.write(bytes) == bytes.size() && f.flush();
}

}  // namespace vantel::test
