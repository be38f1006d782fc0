#pragma once

#include "common/vantel_error.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Making one light copy ("proxy") of a clip with ffmpeg: ProRes Proxy, at most 1080 lines, uncompressed audio, into
// the project's "8-PROXY" tree that mirrors "2-RUSHS". Stateless but for the process-wide list of proxies being
// written, so that two batches never write the same partial file.
namespace ProxyMaker {

// "8-PROXY", the proxies folder of a project.
extern const QString folder;
// Lower-case extensions ffmpeg is not asked to encode: crm, r3d, braw, ari, mxf_raw.
const QSet<QString>& rawExtensions();

// False for the RAW extensions above, any case.
bool canEncode(const QString& path);

// The proxy's absolute path for a clip's project-relative path: its first "2-RUSHS" component becomes "8-PROXY"
// and its extension ".mov". Nothing when the path has no "2-RUSHS" folder component (case counts).
std::optional<QString> proxyPath(const QString& projectFolder, const QString& relativeTarget);

// The ffmpeg arguments that encode `source` into `partial` with one ProRes encoder.
QStringList arguments(const QString& source, const QString& partial, const QString& encoder);

// A clip ffmpeg could not read to its end: its proxy, as ffprobe reads both, ends before the clip does (a file cut
// short on the card decodes without an error). The proxy is not made.
class ClipNotWhole : public VantelError {
 public:
  ClipNotWhole(const QString& clip, double clipSeconds, double proxySeconds);
};

// How much shorter than its clip a proxy may be: a frame or the sound's last packet, never a cut clip.
inline constexpr double lengthSlack = 0.5;

// Makes one proxy: written as "<proxy>.part", then moved into place. True when made now; false at once when a file
// already stands at the proxy's path (also once another caller of this process finished it: a caller never writes
// a proxy another one is writing, it waits for it). The hardware ProRes encoder is tried first when ffmpeg has
// one, then prores_ks. Blocks for as long as ffmpeg runs: never on the main thread. Throws ToolMissingError when
// ffmpeg is not found, ToolError/ToolLaunchError of the last run, ClipNotWhole when the proxy is shorter than the
// clip (ffprobe reading both; a length it cannot read is not compared), FileError when the folder, the move or the
// write of the proxy to its disk fails.
// `clipSeconds`, the clip's length when the library knows it, sets how long each ffmpeg run may take.
bool make(const QString& source, const QString& proxy, std::optional<double> clipSeconds = std::nullopt);
// The same with a given ffmpeg, the encoders to try in order and each run's limit in seconds (tests).
bool make(const QString& source, const QString& proxy, const QString& ffmpeg, const QStringList& encoders,
          double limit = 120, const std::optional<QString>& ffprobe = std::nullopt);

// How long one ffmpeg run may take: `least` seconds, or four times the clip's length when that is longer (a long
// clip encodes in software slower than it plays), at most four hours. An unknown length gives `least`.
double runLimit(std::optional<double> clipSeconds, double least = 120);

// The clip this process made `proxy` from, or saw it made from: two clips that map to one proxy name (A001.MP4
// and A001.MXF) must not both be paired with it.
std::optional<QString> madeFrom(const QString& proxy);

// The text of the error when ffmpeg cannot be found.
QString ffmpegMissingText();

}  // namespace ProxyMaker
