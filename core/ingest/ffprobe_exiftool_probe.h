#pragma once

#include "core/ingest/media_probe.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The media probe: exiftool for every file, ffprobe as well for video, and the raw-clip tool as well for
// Blackmagic RAW clips, merged by fixed rules. exiftool's failures fail the probe; the others are passed over. An
// exiftool that does not start, or neither program at hand, is no probe (ProbeNotRun).
class FFProbeExifToolProbe : public MediaProbe {
 public:
  struct Tools {
    std::optional<QString> exiftool;
    std::optional<QString> ffprobe;
    std::optional<QString> brawTool;     // the raw-clip tool, used only together with the SDK folder
    std::optional<QString> brawLibrary;  // the raw SDK's folder
    static Tools installed();            // what this machine has
  };

  FFProbeExifToolProbe();
  // With other programs, and a time limit in place of the one of timeout(): for tests.
  explicit FFProbeExifToolProbe(Tools tools, std::optional<double> timeLimit = std::nullopt);

  MediaInfo probe(const QString& path) const override;
  // exiftool is kept running in each probing thread and fed one file after the other.
  Results probeAll(const QStringList& paths, const Progress& progress = {}, std::stop_token stop = {}) const override;

  // 120 s for each program run on files over 20,000,000,000 bytes, 30 s otherwise.
  static double timeout(const QString& path);
  static QStringList exiftoolArguments(const QString& path);
  static QStringList ffprobeArguments(const QString& path);

 private:
  using ExifRunner = std::function<QByteArray(const QStringList& arguments, double timeout)>;
  MediaInfo probeWith(const QString& path, const ExifRunner& exiftool) const;

  Tools tools_;
  std::optional<double> timeLimit_;
};
