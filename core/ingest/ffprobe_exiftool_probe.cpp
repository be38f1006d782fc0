/*
 * Collects one file's metadata by running outside programs in a fixed order and folding each
 * answer into a single MediaInfo. probeWith holds that sequence: exiftool first, then ffprobe for
 * video, then the raw reader, and last a search for the camera when no earlier step named one.
 * probe and probeAll differ only in the runner they hand it: one starts exiftool afresh for its
 * file, the other feeds sessions that stay open. Failures of the exiftool step leave probeWith as
 * exceptions, while ffprobe's are absorbed there.
 */
#include "core/ingest/ffprobe_exiftool_probe.h"

#include "core/ingest/blackmagic_raw.h"
#include "core/ingest/clip_camera.h"
#include "core/ingest/exiftool_session.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/run_tool.h"
#include "core/ingest/tool_error.h"
#include "core/ingest/tool_paths.h"
#include "platform/file_io.h"
#include "platform/tool_launch_error.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <memory>

namespace {

// exiftool's output must be JSON; anything else fails the probe like a failed run.
class ExifOutputError : public VantelError {
 public:
  ExifOutputError() : VantelError(QStringLiteral("exiftool a rendu une réponse illisible.")) {}
};

}  // namespace

FFProbeExifToolProbe::Tools FFProbeExifToolProbe::Tools::installed() {
  return {ToolPaths::exiftool(), ToolPaths::ffprobe(), BlackmagicRaw::tool(), BlackmagicRaw::library()};
}

FFProbeExifToolProbe::FFProbeExifToolProbe() : FFProbeExifToolProbe(Tools::installed()) {}

FFProbeExifToolProbe::FFProbeExifToolProbe(Tools tools, std::optional<double> timeLimit)
    : tools_(std::move(tools)), timeLimit_(timeLimit) {}

// The comparison is strict, so a file of exactly 20,000,000,000 bytes gets 30 s. A size that
// cannot be read counts as 0 and gets 30 s too.
double FFProbeExifToolProbe::timeout(const QString& path) {
  return FileIO::fileSize(path).value_or(0) > 20'000'000'000LL ? 120.0 : 30.0;
}

// The "#" after a tag asks exiftool for the plain number instead of its readable form, so sizes,
// durations and coordinates need no text parsing. "-d" gives dates one fixed layout with their UTC
// offset, and QuickTimeUTC makes exiftool take QuickTime times as UTC. The path comes last, after
// all options.
QStringList FFProbeExifToolProbe::exiftoolArguments(const QString& path) {
  QStringList args;
  if (BlackmagicRaw::isBraw(path)) args << QStringLiteral("-fast2");
  args << QStringLiteral("-json") << QStringLiteral("-d") << QStringLiteral("%Y-%m-%dT%H:%M:%S%z")
       << QStringLiteral("-api") << QStringLiteral("QuickTimeUTC") << QStringLiteral("-DateTimeOriginal")
       << QStringLiteral("-CreateDate") << QStringLiteral("-Make") << QStringLiteral("-Model")
       << QStringLiteral("-LensModel") << QStringLiteral("-Lens") << QStringLiteral("-ImageWidth#")
       << QStringLiteral("-ImageHeight#") << QStringLiteral("-Duration#") << QStringLiteral("-VideoFrameRate#")
       << QStringLiteral("-GPSLatitude#") << QStringLiteral("-GPSLongitude#")
       << QStringLiteral("-ColorSpaceTransferFunction") << QStringLiteral("-GammaCurve")
       << QStringLiteral("-CaptureGammaEquation") << QStringLiteral("-PictureProfile") << path;
  return args;
}

QStringList FFProbeExifToolProbe::ffprobeArguments(const QString& path) {
  QStringList args{QStringLiteral("-v"), QStringLiteral("error")};
  // For a raw clip, ffprobe may read about 5 MB to recognise the streams and spends no extra time
  // analysing them.
  if (BlackmagicRaw::isBraw(path))
    args << QStringLiteral("-probesize") << QStringLiteral("5000000") << QStringLiteral("-analyzeduration")
         << QStringLiteral("0");
  args << QStringLiteral("-print_format") << QStringLiteral("json") << QStringLiteral("-show_streams")
       << QStringLiteral("-show_format") << path;
  return args;
}

// Runs the steps on one file. ToolError from the runner is not caught here, so an exiftool that
// times out or exits with an error ends the probe before ffprobe starts.
MediaInfo FFProbeExifToolProbe::probeWith(const QString& path, const ExifRunner& exiftool) const {
  MediaInfo info;
  // The limit goes to each step separately, not to the file as a whole: with 30 s, exiftool and
  // ffprobe together may take close to 60 s.
  const double limit = timeLimit_.value_or(timeout(path));
  const bool raw = BlackmagicRaw::isBraw(path);

  if (tools_.exiftool) {
    QByteArray answer;
    try {
      answer = exiftool(exiftoolArguments(path), limit);
    } catch (const ToolLaunchError& e) {
      // An exiftool that does not start has read nothing: the file is no more probed than without one.
      throw ProbeNotRun(e.description());
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &error);
    // Empty output is not valid JSON either and ends here. Valid JSON that is not a filled array
    // passes, and simply adds nothing to `info`.
    if (error.error != QJsonParseError::NoError) throw ExifOutputError();
    // exiftool answers with an array holding one object per file; one path was given, so the first
    // object is the whole answer.
    if (doc.isArray() && !doc.array().isEmpty()) info.applyExif(doc.array().first().toObject());
  }

  const QString extension = QFileInfo(path).suffix();
  bool ffprobeThere = tools_.ffprobe.has_value();
  if (tools_.ffprobe && MediaKinds::kindForExtension(extension) == MediaKind::video) {
    try {
      // Unreadable JSON gives a null document, which is no object, so it is passed over like a
      // failed run.
      const QJsonDocument doc =
          QJsonDocument::fromJson(runTool(*tools_.ffprobe, ffprobeArguments(path), limit, kMetadataOutputLimit));
      if (doc.isObject()) info.applyFFprobe(doc.object());
    } catch (const ToolLaunchError&) {
      // Only a failed start counts as ffprobe being absent. One that starts and then fails still
      // counts as present for the ProbeNotRun check below.
      ffprobeThere = false;
    } catch (const std::exception&) {
      // ffprobe's failures leave what exiftool found
    }
  }

  bool rawRead = false;
  if (raw && tools_.brawTool && tools_.brawLibrary)
    if (const auto clip = BlackmagicRaw::read(*tools_.brawTool, *tools_.brawLibrary, path, limit)) {
      // Merged after exiftool and ffprobe, so mergeBraw sees what both have already filled in.
      info.mergeBraw(*clip);
      rawRead = true;
    }
  // Neither exiftool nor ffprobe at hand: what the folder or a clip's XML names is no reading of the file.
  if (!tools_.exiftool && !ffprobeThere && !rawRead)
    throw ProbeNotRun(QStringLiteral("Informations des médias illisibles : ni exiftool ni ffprobe ne se lance."));
  // Comes after every other source, because the search is needed only while the model is still
  // unknown.
  if (!info.cameraModel && MediaKinds::kindForExtension(extension) == MediaKind::video) {
    try {
      info.cameraModel = ClipCamera::find(path, limit);
    } catch (const ClipCamera::ReadNotAnswering& e) {
      // The exception carries `info`, so what the earlier steps read is not lost when the camera
      // search gets no answer.
      throw ProbePartlyRead(info, e.description());
    }
  }
  return info;
}

MediaInfo FFProbeExifToolProbe::probe(const QString& path) const {
  // The empty name is never run: probeWith calls the runner only when tools_.exiftool is set.
  const QString exiftool = tools_.exiftool.value_or(QString());
  return probeWith(path, [&exiftool](const QStringList& args, double limit) {
    return runTool(exiftool, args, limit, kMetadataOutputLimit);
  });
}

MediaProbe::Results FFProbeExifToolProbe::probeAll(const QStringList& paths, const Progress& progress,
                                                   std::stop_token stop) const {
  return probeInParallel(
      paths,
      [this]() -> std::function<MediaInfo(const QString&)> {
        // Each call of this factory makes a session of its own, since a session serves one thread
        // at a time. It is shared because std::function needs a callable it can copy and a session
        // cannot be copied; the last copy to go closes exiftool.
        auto session = std::make_shared<ExifToolSession>(tools_.exiftool.value_or(QString()));
        return [this, session](const QString& path) {
          return probeWith(path, [&session](const QStringList& args, double limit) {
            return session->run(args, limit, kMetadataOutputLimit);
          });
        };
      },
      progress, std::move(stop));
}
