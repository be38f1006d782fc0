/*
 * Turns photos and videos into small images in a cache folder, reusing those already there. A
 * request first looks for a non-empty file under the name built from disk, file id and index, and
 * starts work when there is none. Video frames come from an outside program, photos from the file
 * itself or its embedded preview, and both paths end in toHEIC, which puts the result under its
 * final name. That can be a .jpg beside the .heic asked for, so callers look in the cache again
 * after making an image. The folder has to exist before a step writes; thumbnail and filmstrip see
 * to it with makeFolder.
 */
#include "core/media/thumbnail_generator.h"

#include "common/platform_words.h"
#include "core/copy/cancellation_error.h"
#include "core/ingest/blackmagic_raw.h"
#include "core/ingest/exiftool_session.h"
#include "core/ingest/run_tool.h"
#include "core/ingest/tool_error.h"
#include "core/ingest/tool_paths.h"
#include "core/media/image_files.h"
#include "core/media/thumbnail_error.h"
#include "platform/tool_launch_error.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace {

// Given to the HEIC and the JPEG writer alike.
constexpr int quality = 50;

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

// Removes a temporary file whatever happens to the work that needed it.
// rename(2) replaces the target in one step, where QFile::rename refuses an existing one.
bool moveInto(const QString& from, const QString& to) {
  // rename(2) does not cross file systems, so `from` has to lie on the same volume as `to`.
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Works through its destructor, so an exception from a tool or from toHEIC cleans up too. If the
// tool never created the file, remove just returns false.
struct Removed {
  QString path;
  ~Removed() { QFile::remove(path); }
};

QString withJpg(const QString& heic) {
  const QFileInfo info(heic);
  // completeBaseName drops the last extension only, so dots inside the disk identity survive:
  // "a.b_42_0.heic" gives "a.b_42_0.jpg", the second name `cached` looks for.
  return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".jpg");
}

// A helper refused because the application is quitting (ChildProcess's ECANCELED) read nothing of the file: its
// end is the quit's stop, which the logs leave out, never a failure of the picture.
template <class Run>
QByteArray runUnlessQuitting(const QString& program, Run run) {
  try {
    return run();
  } catch (const ToolLaunchError& e) {
    // Turned into the same "stopped" reason as a helper ended midway, so photoPreview needs a
    // single check for both.
    if (e.code() == ECANCELED) throw ToolError::stopped(program, 0);
    throw;
  }
}

QByteArray runHelper(const QString& program, const QStringList& arguments, double timeout) {
  return runUnlessQuitting(program, [&] { return runTool(program, arguments, timeout); });
}

}  // namespace

// The timeout keeps its default; a program that is not found only matters once a step needs it.
ThumbnailGenerator::Tools ThumbnailGenerator::Tools::found() {
  Tools t;
  t.ffmpeg = ToolPaths::ffmpeg();
  t.ffprobe = ToolPaths::ffprobe();
  t.exiftool = ToolPaths::exiftool();
  t.rawTool = BlackmagicRaw::tool();
  t.rawLibrary = BlackmagicRaw::library();
  return t;
}

// Defined here, where ExifToolSession is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
ThumbnailGenerator::Series::Series() = default;
ThumbnailGenerator::Series::~Series() = default;

ThumbnailGenerator::ThumbnailGenerator(QString cacheDir) : cacheDir_(std::move(cacheDir)) {}

ThumbnailGenerator::ThumbnailGenerator(QString cacheDir, Tools tools)
    : cacheDir_(std::move(cacheDir)), tools_(std::move(tools)) {
  // Uses up the flag with an empty call, so that tools() never replaces the given programs with
  // the application's.
  std::call_once(looked_, [] {});
}

const ThumbnailGenerator::Tools& ThumbnailGenerator::tools() const {
  // Requests on several threads may arrive here together: one does the lookup, the others wait for
  // it, and later calls read tools_ without a lock.
  std::call_once(looked_, [this] { tools_ = Tools::found(); });
  return tools_;
}

QString ThumbnailGenerator::safe(const QString& volumeUUID) {
  QString s = volumeUUID;
  // A "/" left in the identity would be read as a folder in the cache path.
  return s.replace(QLatin1Char('/'), QStringLiteral("%2F"));
}

QString ThumbnailGenerator::stem(const FileRow& row, int index) {
  return safe(row.volume.uuid) + QLatin1Char('_') + QString::number(row.file.id.value_or(0)) + QLatin1Char('_') +
         QString::number(index);
}

std::optional<QString> ThumbnailGenerator::cached(const FileRow& row, int index) const {
  const QString base = cacheDir_ + QLatin1Char('/') + stem(row, index);
  for (const char* ext : {".heic", ".jpg"}) {
    const QString path = base + QLatin1String(ext);
    // Renamed into place just before a power cut, a file can come back empty: made again rather than kept as one.
    const QFileInfo info(path);
    if (info.exists() && info.size() > 0) return path;
  }
  return std::nullopt;
}

QList<QString> ThumbnailGenerator::cachedFilmstrip(const FileRow& row, int frames) const {
  QList<QString> found;
  // Index 0 is the thumbnail, so a complete set holds frames + 1 paths.
  for (int i = 0; i <= frames; ++i)
    if (auto path = cached(row, i)) found.append(*path);
  return found;
}

bool ThumbnailGenerator::anyCachedFile(const std::function<bool(const QString& disk, qint64 id)>& wanted) const {
  QDirIterator it(cacheDir_, QDir::Files);
  while (it.hasNext()) {
    // "<safe uuid>_<id>_<index>.<ext>": the uuid may hold "_", the id and index do not.
    const QString name = it.nextFileInfo().completeBaseName();
    const qsizetype index = name.lastIndexOf(QLatin1Char('_'));
    // Searched from the right: "A_B_42_0" splits into disk "A_B", id 42 and index 0. The test on
    // `index` keeps a start position of -1, which Qt takes as the last character, out of the
    // search.
    const qsizetype id = index > 0 ? name.lastIndexOf(QLatin1Char('_'), index - 1) : -1;
    // Leaves out names with fewer than two "_" and those with nothing before the id.
    if (id <= 0) continue;
    bool ok = false;
    const qint64 number = name.mid(id + 1, index - id - 1).toLongLong(&ok);
    if (ok && wanted(name.left(id), number)) return true;
  }
  return false;
}

void ThumbnailGenerator::makeFolder() const {
  // mkpath also succeeds when the folder is already there, so this can run before each request.
  if (!QDir().mkpath(cacheDir_)) throw ThumbnailError(QStringLiteral("Impossible de créer le dossier ") + cacheDir_);
}

QString ThumbnailGenerator::thumbnail(const FileRow& row, const QString& sourcePath, const std::stop_token& stop,
                                      Series* series) const {
  // Comes before the stop test: an image already made is returned even to a request that has been
  // stopped.
  if (auto present = cached(row, 0)) return *present;
  const QString target = cacheDir_ + QLatin1Char('/') + stem(row, 0) + QStringLiteral(".heic");
  // The one place where `stop` is read; the steps below do not receive it and run to their end or
  // time limit.
  if (stop.stop_requested()) throw CancellationError();
  makeFolder();
  switch (row.file.kind) {
    case MediaKind::photo: photoPreview(sourcePath, target, series); break;
    // The middle of the film: 90 s gives the frame at 45 s. An unknown length counts as 0 and
    // gives the first frame.
    case MediaKind::video: videoFrame(sourcePath, duration(row, sourcePath) * 0.5, target); break;
    default: throw ThumbnailError(QStringLiteral("Pas de vignette pour ce type de fichier"));
  }
  // Asked again because toHEIC may have written the ".jpg" instead of `target`.
  return cached(row, 0).value_or(target);
}

QList<QString> ThumbnailGenerator::filmstrip(const FileRow& row, const QString& sourcePath, int frames) const {
  if (row.file.kind != MediaKind::video) return {thumbnail(row, sourcePath)};
  makeFolder();
  QList<QString> result;
  // Filled at the first missing frame and kept for the rest: a complete filmstrip starts no
  // ffprobe and does not need the source.
  std::optional<double> d;
  for (int i = 1; i <= frames; ++i) {
    if (auto present = cached(row, i)) {
      result.append(*present);
      continue;
    }
    if (!d) d = duration(row, sourcePath);
    const QString target = cacheDir_ + QLatin1Char('/') + stem(row, i) + QStringLiteral(".heic");
    // With 4 frames over 60 s, the times are 7.5, 22.5, 37.5 and 52.5 s.
    videoFrame(sourcePath, frameTime(i, frames, *d), target);
    result.append(cached(row, i).value_or(target));
  }
  return result;
}

double ThumbnailGenerator::duration(const FileRow& row, const QString& sourcePath) const {
  // A length of 0 in the library counts as unknown and is measured again.
  if (row.file.duration && *row.file.duration > 0) return *row.file.duration;
  if (!tools().ffprobe)
    throw ThumbnailError(PlatformWords::apply(
        QStringLiteral("ffprobe introuvable (inclus normalement dans l'app ; sinon brew install ffmpeg)")));
  // These options print the bare number of seconds, without section or key name, so the output
  // converts directly.
  const QByteArray out = runHelper(*tools().ffprobe,
                                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                    QStringLiteral("format=duration"), QStringLiteral("-of"),
                                    QStringLiteral("default=nw=1:nk=1"), sourcePath},
                                   tools().timeout);
  bool ok = false;
  const double value = QString::fromUtf8(out).trimmed().toDouble(&ok);
  // Output that is no number, such as "N/A", gives 0 rather than an error, and frames are then
  // taken at the start.
  return ok ? value : 0;
}

void ThumbnailGenerator::videoFrame(const QString& sourcePath, double seconds, const QString& target) const {
  // Unique per request: two requests for one file never share or remove each other's files.
  const Removed temporary{ImageFiles::uniqueSibling(target, QStringLiteral("tmp.jpg"))};
  if (BlackmagicRaw::isBraw(sourcePath)) {
    if (!tools().rawTool || !tools().rawLibrary) throw ThumbnailError(QStringLiteral("Blackmagic RAW non installé"));
    runHelper(*tools().rawTool,
              {*tools().rawLibrary, QStringLiteral("image"), sourcePath, toolSeconds(seconds), temporary.path},
              tools().timeout);
  } else {
    if (!tools().ffmpeg)
      throw ThumbnailError(PlatformWords::apply(
          QStringLiteral("ffmpeg introuvable (inclus normalement dans l'app ; sinon brew install ffmpeg)")));
    // "-ss" before "-i" seeks in the input instead of decoding everything up to that time.
    // "scale=256:-2" keeps the proportions with an even height: 1920 × 1080 becomes 256 × 144.
    runHelper(*tools().ffmpeg,
              {QStringLiteral("-nostdin"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
               QStringLiteral("-ss"), toolSeconds(seconds), QStringLiteral("-i"), sourcePath,
               QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"), QStringLiteral("scale=256:-2"),
               QStringLiteral("-q:v"),
               // One picture, under its name as written: a « %d » in the folder is no frame number to fill in.
               QStringLiteral("3"), QStringLiteral("-update"), QStringLiteral("1"), temporary.path},
              tools().timeout);
  }
  // `temporary` is removed after this returns or throws, so the file is there for as long as it is
  // read.
  toHEIC(temporary.path, target);
}

void ThumbnailGenerator::photoPreview(const QString& sourcePath, const QString& target, Series* series) const {
  try {
    // Any failure here, in reading or in writing, leads on to the embedded preview.
    toHEIC(sourcePath, target);
    return;
  } catch (const std::exception&) {
    // The embedded preview is the way for raw photos.
  }
  QByteArray preview;
  if (tools().exiftool) {
    try {
      const QStringList arguments{QStringLiteral("-b"), QStringLiteral("-PreviewImage"), sourcePath};
      if (series) {
        // Started at the first photo that needs it: a series whose photos all convert directly
        // runs no exiftool.
        if (!series->exiftool_) series->exiftool_ = std::make_unique<ExifToolSession>(*tools().exiftool);
        preview =
            runUnlessQuitting(*tools().exiftool, [&] { return series->exiftool_->run(arguments, tools().timeout); });
      } else {
        preview = runHelper(*tools().exiftool, arguments, tools().timeout);
      }
    } catch (const ToolError& e) {
      // Ended by the application as it quits: no unreadable preview to tell of.
      if (e.reason() == ToolError::Reason::stopped) throw;
      preview.clear();
    } catch (const std::exception&) {
      // Other failures, such as a program that cannot be launched, leave the preview empty and end
      // in the error below.
      preview.clear();
    }
  }
  // So few bytes are taken as no usable preview. An absent exiftool ends here as well.
  if (preview.size() <= 1000) throw ThumbnailError(QStringLiteral("Aperçu illisible : ") + fileName(sourcePath));
  // Declared before `out`, so that on a throw the file is closed first and removed afterwards.
  const Removed temporary{ImageFiles::uniqueSibling(target, QStringLiteral("tmp.jpg"))};
  QFile out(temporary.path);
  // The flush brings out write errors still held back by the buffer, such as a full disk, before
  // the file is used.
  if (!out.open(QIODevice::WriteOnly) || out.write(preview) != preview.size() || !out.flush())
    throw ThumbnailError(QStringLiteral("Impossible d'écrire ") + fileName(temporary.path));
  // Closed before toHEIC opens the same file by name.
  out.close();
  toHEIC(temporary.path, target);
}

void ThumbnailGenerator::toHEIC(const QString& imageFile, const QString& target) const {
  const QImage image = ImageFiles::read(imageFile, width);
  if (image.isNull()) throw ThumbnailError(QStringLiteral("Image illisible : ") + fileName(imageFile));
  // Written under a name of this request, then renamed: no reader ever sees half an image.
  const QString heic = ImageFiles::uniqueSibling(target, QStringLiteral("tmp.heic"));
  if (ImageFiles::writeHeic(image, heic, quality)) {
    if (moveInto(heic, target)) return;
  }
  // Reached when either the writing or the renaming failed; the JPEG then starts from the image
  // already in memory.
  QFile::remove(heic);
  const QString jpg = withJpg(target);
  const QString part = ImageFiles::uniqueSibling(target, QStringLiteral("tmp.jpg"));
  if (ImageFiles::writeJpeg(image, part, quality)) {
    if (moveInto(part, jpg)) return;
  }
  QFile::remove(part);
  throw ThumbnailError(QStringLiteral("Vignette non créée"));
}
