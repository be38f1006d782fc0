#pragma once

#include "tests/support/test_support.h"

#include <QFileInfo>
#include <QDir>
#include <QString>

// Small real clips for the proxy tests, made with the installed ffmpeg, and what ffprobe reads in a proxy.
namespace vantel::test {

// An H.264 clip of the test pattern with a tone, `seconds` long.
inline bool makeClip(const QString& path, int width, int height, double seconds = 1, bool audio = true) {
  QDir().mkpath(QFileInfo(path).path());
  QStringList args{QStringLiteral("-nostdin"),
                   QStringLiteral("-loglevel"),
                   QStringLiteral("error"),
                   QStringLiteral("-y"),
                   QStringLiteral("-f"),
                   QStringLiteral("lavfi"),
                   QStringLiteral("-i"),
                   QStringLiteral("testsrc=size=%1x%2:rate=25:duration=%3").arg(width).arg(height).arg(seconds)};
  if (audio)
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("sine=frequency=440:duration=%1").arg(seconds);
  args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-preset")
       << QStringLiteral("ultrafast") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
  if (audio) args << QStringLiteral("-c:a") << QStringLiteral("aac");
  args << QStringLiteral("-f") << QStringLiteral("mp4") << path;
  return runProgram(QStringLiteral("ffmpeg"), args) == 0;
}

// An MPEG-2 MXF clip of `seconds` with its sound, and the same file cut to `kept` of its bytes, as a card that lost its
// end holds it: its header still gives the whole length, and ffmpeg decodes it to the cut without an error.
inline bool makeCutMxf(const QString& whole, const QString& cut, double seconds, double kept) {
  QDir().mkpath(QFileInfo(whole).path());
  QDir().mkpath(QFileInfo(cut).path());
  const QString length = QString::number(seconds);
  if (runProgram(QStringLiteral("ffmpeg"), {QStringLiteral("-nostdin"),
                                            QStringLiteral("-loglevel"),
                                            QStringLiteral("error"),
                                            QStringLiteral("-y"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=320x240:rate=25:duration=") + length,
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:duration=") + length,
                                            QStringLiteral("-c:v"),
                                            QStringLiteral("mpeg2video"),
                                            QStringLiteral("-c:a"),
                                            QStringLiteral("pcm_s16le"),
                                            QStringLiteral("-ar"),
                                            QStringLiteral("48000"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("mxf"),
                                            whole}) != 0)
    return false;
  const QByteArray bytes = readFile(whole);
  return writeFile(cut, bytes.left(qsizetype(double(bytes.size()) * kept)));
}

struct Probed {
  QString videoCodec, profile, audioCodec;
  int width = 0, height = 0;
};

// The first video and audio streams as ffprobe reads them; empty fields when it cannot.
inline Probed probe(const QString& path) {
  Probed p;
  const auto out = standardOutputOf(QStringLiteral("ffprobe"),
                                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                     QStringLiteral("stream=codec_type,codec_name,profile,width,height"),
                                     QStringLiteral("-of"), QStringLiteral("compact=p=0"), path});
  if (!out) return p;
  for (const QByteArray& line : out->split('\n')) {
    QHash<QString, QString> f;
    for (const QByteArray& pair : line.split('|')) {
      const qsizetype eq = pair.indexOf('=');
      if (eq > 0) f.insert(QString::fromUtf8(pair.left(eq)), QString::fromUtf8(pair.mid(eq + 1)));
    }
    if (f.value("codec_type") == "video" && p.videoCodec.isEmpty()) {
      p.videoCodec = f.value("codec_name");
      p.profile = f.value("profile");
      p.width = f.value("width").toInt();
      p.height = f.value("height").toInt();
    } else if (f.value("codec_type") == "audio" && p.audioCodec.isEmpty()) {
      p.audioCodec = f.value("codec_name");
    }
  }
  return p;
}

}  // namespace vantel::test
