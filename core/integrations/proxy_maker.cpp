#include "core/integrations/proxy_maker.h"

#include "common/platform_words.h"
#include "common/shown_name.h"
#include "common/vantel_error.h"
#include "core/ingest/run_tool.h"
#include "core/ingest/tool_paths.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>

const QString ProxyMaker::folder = QStringLiteral("8-PROXY");

namespace {

// The proxies being written in this process and the clip each one is, or was, made from. A caller that wants a
// proxy another caller is writing waits for it instead of removing its partial file.
struct Registry {
  std::mutex lock;
  std::condition_variable done;
  QHash<QString, QString> writing;  // proxy → source
  QHash<QString, QString> madeFrom;
};

Registry& registry() {
  static Registry r;
  return r;
}

QString key(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

// The ProRes encoders of this ffmpeg, hardware first; asked once. The software one is always tried.
QStringList encodersOf(const QString& ffmpeg) {
  static std::mutex lock;
  static QHash<QString, QStringList> known;
  std::lock_guard guard(lock);
  if (const auto it = known.constFind(ffmpeg); it != known.constEnd()) return *it;
  QStringList encoders;
  try {
    const QByteArray list = runTool(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-encoders")}, 20);
    if (list.contains(" prores_videotoolbox ")) encoders << QStringLiteral("prores_videotoolbox");
  } catch (const VantelError&) {
  }
  encoders << QStringLiteral("prores_ks");
  known.insert(ffmpeg, encoders);
  return encoders;
}

class Claim {
 public:
  Claim(const QString& proxy, const QString& source) : proxy_(key(proxy)) {
    Registry& r = registry();
    std::unique_lock guard(r.lock);
    r.done.wait(guard, [&] { return !r.writing.contains(proxy_); });
    existed_ = FileIO::exists(proxy);
    if (!existed_) r.writing.insert(proxy_, key(source));
  }
  ~Claim() {
    if (existed_) return;
    Registry& r = registry();
    {
      std::lock_guard guard(r.lock);
      const QString source = r.writing.take(proxy_);
      if (made_) r.madeFrom.insert(proxy_, source);
    }
    r.done.notify_all();
  }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;

  bool existed() const { return existed_; }
  void made() { made_ = true; }

 private:
  QString proxy_;
  bool existed_ = false;
  bool made_ = false;
};

QString seconds(double s) {
  return QLocale(QLocale::French).toString(s < 10 ? std::floor(s * 10) / 10 : std::floor(s), 'g', 12) +
         QStringLiteral(" s");
}

}  // namespace

ProxyMaker::ClipNotWhole::ClipNotWhole(const QString& clip, double clipSeconds, double proxySeconds)
    : VantelError(ShownName::of(QFileInfo(clip).fileName()) + QStringLiteral(" ne se lit pas en entier (") +
                  seconds(proxySeconds) + QStringLiteral(" lues sur ") + seconds(clipSeconds) +
                  QStringLiteral(") : pas de proxy. Le fichier est peut-être coupé ; vérifie-le sur la carte.")) {}

const QSet<QString>& ProxyMaker::rawExtensions() {
  static const QSet<QString> raw{QStringLiteral("crm"), QStringLiteral("r3d"), QStringLiteral("braw"),
                                 QStringLiteral("ari"), QStringLiteral("mxf_raw")};
  return raw;
}

bool ProxyMaker::canEncode(const QString& path) {
  return !rawExtensions().contains(QFileInfo(path).suffix().toLower());
}

std::optional<QString> ProxyMaker::proxyPath(const QString& projectFolder, const QString& relativeTarget) {
  QStringList parts = relativeTarget.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  const qsizetype at = parts.indexOf(QStringLiteral("2-RUSHS"));
  if (at < 0 || at == parts.size() - 1) return std::nullopt;
  parts[at] = folder;
  QString& last = parts.last();
  if (const qsizetype dot = last.lastIndexOf(QLatin1Char('.')); dot > 0) last.truncate(dot);
  last += QStringLiteral(".mov");
  QString root = projectFolder;
  while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
  return root + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QStringList ProxyMaker::arguments(const QString& source, const QString& partial, const QString& encoder) {
  return {QStringLiteral("-nostdin"),
          QStringLiteral("-loglevel"),
          QStringLiteral("error"),
          QStringLiteral("-y"),
          QStringLiteral("-i"),
          source,
          QStringLiteral("-map"),
          QStringLiteral("0:v:0"),
          QStringLiteral("-map"),
          QStringLiteral("0:a?"),
          QStringLiteral("-map_metadata"),
          QStringLiteral("0"),
          QStringLiteral("-vf"),
          QStringLiteral("scale=-2:'min(1080,ih)'"),
          QStringLiteral("-c:v"),
          encoder,
          QStringLiteral("-profile:v"),
          QStringLiteral("0"),
          QStringLiteral("-c:a"),
          QStringLiteral("pcm_s16le"),
          QStringLiteral("-f"),
          QStringLiteral("mov"),
          partial};
}

QString ProxyMaker::ffmpegMissingText() {
  return PlatformWords::apply(
      QStringLiteral("ffmpeg introuvable (inclus normalement dans l'app ; sinon brew install ffmpeg)"));
}

double ProxyMaker::runLimit(std::optional<double> clipSeconds, double least) {
  constexpr double most = 4 * 3600;
  if (!clipSeconds || !std::isfinite(*clipSeconds) || *clipSeconds <= 0) return least;
  return std::max(least, std::min(most, 4 * *clipSeconds));
}

bool ProxyMaker::make(const QString& source, const QString& proxy, std::optional<double> clipSeconds) {
  if (FileIO::exists(proxy)) return false;
  const std::optional<QString>& ffmpeg = ToolPaths::ffmpeg();
  if (!ffmpeg) throw VantelError(ffmpegMissingText());
  return make(source, proxy, *ffmpeg, encodersOf(*ffmpeg), runLimit(clipSeconds), ToolPaths::ffprobe());
}

bool ProxyMaker::make(const QString& source, const QString& proxy, const QString& ffmpeg, const QStringList& encoders,
                      double limit, const std::optional<QString>& ffprobe) {
  Claim claim(proxy, source);
  if (claim.existed()) return false;
  const QString into = QFileInfo(proxy).path();
  // The clip's disk pulled out may leave its empty folder behind: the proxy's folders would then be made on this
  // computer's own disk. The proxy lies in the clip's project, so a clip still there means its disk is.
  if (!FileIO::exists(source)) throw FileError(ENOENT, source);
  FileIO::makeFolders(into);
  const QString partial = proxy + QStringLiteral(".part");
  FileIO::removeFile(partial);
  for (qsizetype i = 0; i < encoders.size(); ++i) {
    try {
      runTool(ffmpeg, arguments(source, partial, encoders[i]), limit);
      break;
    } catch (const VantelError&) {
      // The last encoder's error is the one told; its partial file stays for the next attempt to remove.
      if (i == encoders.size() - 1) throw;
      FileIO::removeFile(partial);
    }
  }
  // A clip cut short on the card decodes without an error up to its cut: its proxy would hold only the start.
  if (ffprobe)
    if (const std::optional<double> clip = containerSeconds(*ffprobe, source, limit)) {
      const std::optional<double> made = containerSeconds(*ffprobe, partial, limit);
      if (!made || *made < *clip - lengthSlack) {
        FileIO::removeFile(partial);
        throw ClipNotWhole(source, *clip, made.value_or(0));
      }
    }
  // ffmpeg ends once its writes are cached: they reach the disk before the name says the proxy is made, or a disk
  // pulled out or failing its write-back leaves an unreadable proxy that no later run makes again.
  FileHandle::openRead(partial).flushToMedium();
  FileIO::moveNoReplace(partial, proxy);
  FileIO::syncFolder(into);
  claim.made();
  return true;
}

std::optional<QString> ProxyMaker::madeFrom(const QString& proxy) {
  Registry& r = registry();
  std::lock_guard guard(r.lock);
  const auto it = r.madeFrom.constFind(key(proxy));
  if (it == r.madeFrom.constEnd()) return std::nullopt;
  return *it;
}
