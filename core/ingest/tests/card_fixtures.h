#pragma once

// Camera cards for tests, built in a temporary folder: real clips made by ffmpeg (creation_time and a
// timecode), JPEG photos whose EXIF Make/Model/DateTimeOriginal exiftool writes, and a RAW+JPEG pair.
// Clips are 1 s of 64x36 so a card builds in well under a second.
//
//   const auto card = vantel::test::makeCard(vantel::test::CardFamily::sonyXavc, vantel::test::makeTempDir());
//   // card.root is the card's root folder; card.files lists what was written, sorted by relative path.

#include "core/ingest/media_info.h"
#include "core/ingest/media_kind.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace vantel::test {

// One per camera-folder layout a card is recognised by, DCIM twice (a photo camera and a drone).
enum class CardFamily {
  canonDcim,     // DCIM/100CANON: MP4 clips with THM, JPEG photos, CR2+JPG pair (Canon EOS R5 C)
  djiDcim,       // DCIM/100MEDIA: MP4 clips with SRT, JPEG photos, DNG+JPG pair (DJI FC3582)
  sonyXavc,      // PRIVATE/M4ROOT: CLIP/C0001.MP4 + M01.XML, THMBNL, MEDIAPRO.XML, STATUS.BIN (SONY ILCE-7M5)
  avchd,         // PRIVATE/AVCHD/BDMV: STREAM/00000.MTS, CLIPINF, PLAYLIST, INDEX.BDM (no camera in the files)
  xdcamPrivate,  // PRIVATE/XDROOT/Clip: MXF + M01.XML, DISCMETA.XML (no camera in the files)
  xdcam,         // XDROOT/Clip: MXF + M01.XML, MEDIAPRO.XML (no camera in the files)
  clip,          // CLIP: MOV clips with XML (Canon EOS R7)
  p2,            // CONTENTS/VIDEO MXF, CONTENTS/CLIP XML, CONTENTS/ICON BMP, LASTCLIP.TXT (no camera in the files)
};

inline const QList<CardFamily>& cardFamilies() {
  static const QList<CardFamily> all{CardFamily::canonDcim,    CardFamily::djiDcim,
                                     CardFamily::sonyXavc,     CardFamily::avchd,
                                     CardFamily::xdcamPrivate, CardFamily::xdcam,
                                     CardFamily::clip,         CardFamily::p2};
  return all;
}

inline QString familyName(CardFamily family) {
  switch (family) {
    case CardFamily::canonDcim: return QStringLiteral("canonDcim");
    case CardFamily::djiDcim: return QStringLiteral("djiDcim");
    case CardFamily::sonyXavc: return QStringLiteral("sonyXavc");
    case CardFamily::avchd: return QStringLiteral("avchd");
    case CardFamily::xdcamPrivate: return QStringLiteral("xdcamPrivate");
    case CardFamily::xdcam: return QStringLiteral("xdcam");
    case CardFamily::clip: return QStringLiteral("clip");
    case CardFamily::p2: return QStringLiteral("p2");
  }
  return {};
}

struct CardOptions {
  int clips = 2;
  int photos = 2;           // single JPEG photos; DCIM families only
  bool rawPair = true;      // one raw photo with its JPEG twin; DCIM families only
  bool systemJunk = false;  // the systems' clutter: .Trashes, .Spotlight-V100, .fseventsd, a ._ file…
  // The first shot; every next clip or photo is 60 s later (the pair shares one time).
  QDateTime firstShot = QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
  // Replace the family's camera (MP4/MOV clips and photos only; MXF and MTS carry none).
  std::optional<QString> make;
  std::optional<QString> model;
  QString timecode = QStringLiteral("01:00:00:00");
  QString volumeName;  // the root folder's name; the family's usual card name when empty
};

struct FixtureFile {
  QString relativePath;
  MediaKind kind = MediaKind::sidecar;
  std::optional<QDateTime> shotAt;  // the capture date the file's metadata carry
  QDateTime modified;               // its modification date
  friend bool operator==(const FixtureFile&, const FixtureFile&) = default;
};

struct FixtureCard {
  QString root;                           // the card's root folder (no trailing "/")
  QString cameraFolder;                   // the folder that makes it a card, e.g. "PRIVATE/M4ROOT"
  QString make, model;                    // what the clips and photos name ("" when the files carry no camera)
  std::optional<QString> expectedCamera;  // the short name of the built-in camera table for the family's camera
  QList<FixtureFile> files;               // everything written (system junk excepted), sorted by relative path

  QStringList paths() const {
    QStringList out;
    for (const auto& f : files) out << f.relativePath;
    return out;
  }
  QString path(const QString& relativePath) const { return root + QLatin1Char('/') + relativePath; }
};

namespace fixture_detail {

inline void require(bool ok, const QString& what) {
  if (!ok) throw std::runtime_error(("fixture: " + what).toStdString());
}

inline void write(const QString& path, const QByteArray& bytes) { require(writeFile(path, bytes), "write " + path); }

inline void setModified(const QString& path, const QDateTime& when) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = when.toSecsSinceEpoch();
  times[0].tv_nsec = times[1].tv_nsec = 0;
  require(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0, "utimensat " + path);
}

inline QByteArray smallJpeg() {
  static const QByteArray bytes = [] {
    QImage image(64, 36, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return out;
  }();
  require(!bytes.isEmpty(), "JPEG encoder missing");
  return bytes;
}

// A small TIFF: raw formats built on TIFF (CR2, ARW, NEF, DNG) take EXIF from exiftool as such.
inline QByteArray smallTiff() {
  static const QByteArray bytes = [] {
    const QString tmp = makeTempDir(QStringLiteral("tiff")) + QStringLiteral("/base.tif");
    runProgram(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=gray:s=64x36", "-frames:v",
                                          "1", "-c:v", "tiff", "-f", "image2", tmp});
    return readFile(tmp);
  }();
  require(!bytes.isEmpty(), "ffmpeg could not make a TIFF");
  return bytes;
}

inline QString exifDate(const QDateTime& when) {
  return when.toLocalTime().toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"));
}

}  // namespace fixture_detail

// Bytes that no media tool reads (exiftool answers "File format error" and exits 1); the same every time.
inline QByteArray noiseBytes(int size = 1000) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(20240501);
  for (char& c : bytes) c = static_cast<char>(generator.generate() & 0xff);
  return bytes;
}

// One clip of 1 s at 25 fps, 64x36, with creation_time and (MP4, MOV, MXF) a timecode; MP4 and MOV also carry
// the maker and model when given. The container follows the extension: MP4, MOV, MXF (MPEG-2) or MTS.
inline void makeClip(const QString& path, const QDateTime& shotAt, const QString& make = {}, const QString& model = {},
                     const QString& timecode = QStringLiteral("01:00:00:00")) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  const QString ext = QFileInfo(path).suffix().toLower();
  QStringList args{"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x36:rate=25:duration=1"};
  if (ext == QLatin1String("mxf")) {
    args << "-c:v"
         << "mpeg2video"
         << "-f"
         << "mxf";
  } else if (ext == QLatin1String("mts")) {
    args << "-c:v"
         << "libx264"
         << "-preset"
         << "ultrafast"
         << "-f"
         << "mpegts";
  } else {
    args << "-c:v"
         << "libx264"
         << "-preset"
         << "ultrafast"
         << "-f" << (ext == QLatin1String("mov") ? "mov" : "mp4");
    if (!make.isEmpty() || !model.isEmpty()) {
      if (!make.isEmpty())
        args << "-metadata"
             << "make=" + make;
      if (!model.isEmpty())
        args << "-metadata"
             << "model=" + model;
      args << "-movflags"
           << "use_metadata_tags";
    }
  }
  // Cameras write MXF times as local wall-clock times, and exiftool reads them so: keep them local.
  const QDateTime written = ext == QLatin1String("mxf")
                                ? QDateTime(shotAt.toLocalTime().date(), shotAt.toLocalTime().time(), QTimeZone::utc())
                                : shotAt.toUTC();
  args << "-metadata"
       << "creation_time=" + written.toString(Qt::ISODate);
  if (ext != QLatin1String("mts")) args << "-timecode" << timecode;
  args << path;
  QByteArray out;
  fixture_detail::require(runProgram(QStringLiteral("ffmpeg"), args, &out) == 0,
                          "ffmpeg failed for " + path + ": " + QString::fromUtf8(out));
  fixture_detail::setModified(path, shotAt);
}

struct PhotoSpec {
  QString path;  // .JPG/.JPEG get a JPEG; CR2, ARW, NEF, DNG a TIFF-based raw
  QDateTime shotAt;
  QString make, model;
};

// Writes the photos, then their EXIF (Make, Model, DateTimeOriginal, CreateDate) in one exiftool run.
inline void makePhotos(const QList<PhotoSpec>& photos) {
  if (photos.isEmpty()) return;
  QStringList argLines;
  for (const auto& p : photos) {
    const QString ext = QFileInfo(p.path).suffix().toLower();
    const bool jpeg = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg");
    fixture_detail::write(p.path, jpeg ? fixture_detail::smallJpeg() : fixture_detail::smallTiff());
    QStringList args{"-q", "-overwrite_original"};
    if (!p.make.isEmpty()) args << "-Make=" + p.make;
    if (!p.model.isEmpty()) args << "-Model=" + p.model;
    args << "-DateTimeOriginal=" + fixture_detail::exifDate(p.shotAt)
         << "-CreateDate=" + fixture_detail::exifDate(p.shotAt) << p.path;
    if (p.path.contains(QLatin1Char('\n'))) {  // an argument file holds one argument per line
      QByteArray out;
      fixture_detail::require(runProgram(QStringLiteral("exiftool"), args, &out) == 0,
                              "exiftool failed: " + QString::fromUtf8(out));
    } else {
      argLines << args << "-execute";
    }
  }
  if (argLines.isEmpty()) return;
  const QString argFile = makeTempDir(QStringLiteral("exifargs")) + QStringLiteral("/args.txt");
  fixture_detail::write(argFile, argLines.join(QLatin1Char('\n')).toUtf8() + '\n');
  QByteArray out;
  fixture_detail::require(runProgram(QStringLiteral("exiftool"), {"-@", argFile}, &out) == 0,
                          "exiftool failed: " + QString::fromUtf8(out));
  QFile::remove(argFile);
  for (const auto& p : photos) fixture_detail::setModified(p.path, p.shotAt);
}

// Builds a card of the family in dir/<card name> and returns what it holds.
inline FixtureCard makeCard(CardFamily family, const QString& dir, const CardOptions& options = {}) {
  using fixture_detail::setModified;
  FixtureCard card;
  QString defaultName, make, model;
  switch (family) {
    case CardFamily::canonDcim:
      defaultName = "EOS_DIGITAL", card.cameraFolder = "DCIM", make = "Canon", model = "Canon EOS R5 C";
      card.expectedCamera = QStringLiteral("R5C");
      break;
    case CardFamily::djiDcim:
      defaultName = "DJI", card.cameraFolder = "DCIM", make = "DJI", model = "FC3582";
      card.expectedCamera = QStringLiteral("DRONE");
      break;
    case CardFamily::sonyXavc:
      defaultName = "A7V", card.cameraFolder = "PRIVATE/M4ROOT", make = "SONY", model = "ILCE-7M5";
      card.expectedCamera = QStringLiteral("A7V");
      break;
    case CardFamily::avchd: defaultName = "CAM_SD", card.cameraFolder = "PRIVATE/AVCHD"; break;
    case CardFamily::xdcamPrivate: defaultName = "XDCAM", card.cameraFolder = "PRIVATE/XDROOT"; break;
    case CardFamily::xdcam: defaultName = "SxS", card.cameraFolder = "XDROOT"; break;
    case CardFamily::clip:
      defaultName = "CINEMA", card.cameraFolder = "CLIP", make = "Canon", model = "Canon EOS R7";
      card.expectedCamera = QStringLiteral("R7");
      break;
    case CardFamily::p2: defaultName = "P2CARD", card.cameraFolder = "CONTENTS"; break;
  }
  if (options.make || options.model) {
    make = options.make.value_or(QString());
    model = options.model.value_or(QString());
    card.expectedCamera.reset();
  }
  const bool filesCarryCamera = family == CardFamily::canonDcim || family == CardFamily::djiDcim ||
                                family == CardFamily::sonyXavc || family == CardFamily::clip;
  if (filesCarryCamera)
    card.make = make, card.model = model;
  else
    card.expectedCamera.reset();

  card.root =
      QDir::cleanPath(dir + QLatin1Char('/') + (options.volumeName.isEmpty() ? defaultName : options.volumeName));
  fixture_detail::require(QDir().mkpath(card.root), "mkdir " + card.root);

  int shot = 0;
  auto nextShot = [&] { return options.firstShot.addSecs(60 * qint64(shot++)); };
  auto sidecar = [&](const QString& rel, const QByteArray& bytes) {
    fixture_detail::write(card.path(rel), bytes);
    setModified(card.path(rel), options.firstShot);
    card.files.append({rel, MediaKind::sidecar, std::nullopt, options.firstShot});
  };
  auto clip = [&](const QString& rel, bool carriesDate = true) {
    QDateTime at = nextShot();
    makeClip(card.path(rel), at, make, model, options.timecode);
    card.files.append({rel, MediaKind::video, carriesDate ? std::optional<QDateTime>(at) : std::nullopt, at});
    return at;
  };
  auto num = [](int n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); };
  const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NonRealTimeMeta/>\n";

  QList<PhotoSpec> photos;
  auto dcimPhotos = [&](const QString& folder, const QString& prefix, const QString& rawExt, int first) {
    int n = first;
    for (int i = 0; i < options.photos; ++i, ++n) {
      const QString rel = folder + prefix + num(n, 4) + ".JPG";
      const QDateTime at = nextShot();
      photos.append({card.path(rel), at, make, model});
      card.files.append({rel, MediaKind::photo, at, at});
    }
    if (options.rawPair) {
      const QDateTime at = nextShot();
      for (const QString& ext : {rawExt, QStringLiteral("JPG")}) {
        const QString rel = folder + prefix + num(n, 4) + "." + ext;
        photos.append({card.path(rel), at, make, model});
        card.files.append({rel, MediaKind::photo, at, at});
      }
    }
  };

  switch (family) {
    case CardFamily::canonDcim: {
      const QString folder = "DCIM/100CANON/";
      for (int i = 1; i <= options.clips; ++i) {
        clip(folder + "MVI_" + num(i, 4) + ".MP4");
        sidecar(folder + "MVI_" + num(i, 4) + ".THM", fixture_detail::smallJpeg());
      }
      dcimPhotos(folder, "IMG_", "CR2", options.clips + 1);
      sidecar("DCIM/CANONMSC/M0100.CTG", QByteArray(32, '\0'));
      break;
    }
    case CardFamily::djiDcim: {
      const QString folder = "DCIM/100MEDIA/";
      for (int i = 1; i <= options.clips; ++i) {
        clip(folder + "DJI_" + num(i, 4) + ".MP4");
        sidecar(folder + "DJI_" + num(i, 4) + ".SRT", "1\n00:00:00,000 --> 00:00:01,000\n[iso: 100]\n");
      }
      dcimPhotos(folder, "DJI_", "DNG", options.clips + 1);
      break;
    }
    case CardFamily::sonyXavc: {
      for (int i = 1; i <= options.clips; ++i) {
        clip("PRIVATE/M4ROOT/CLIP/C" + num(i, 4) + ".MP4");
        sidecar("PRIVATE/M4ROOT/CLIP/C" + num(i, 4) + "M01.XML", xml);
        sidecar("PRIVATE/M4ROOT/THMBNL/C" + num(i, 4) + "T01.JPG", fixture_detail::smallJpeg());
      }
      sidecar("PRIVATE/M4ROOT/MEDIAPRO.XML", xml);
      sidecar("PRIVATE/M4ROOT/STATUS.BIN", QByteArray(16, '\0'));
      break;
    }
    case CardFamily::avchd: {
      const QString bdmv = "PRIVATE/AVCHD/BDMV/";
      for (int i = 0; i < options.clips; ++i) {
        clip(bdmv + "STREAM/" + num(i, 5) + ".MTS", false);  // MPEG-TS keeps no creation_time
        sidecar(bdmv + "CLIPINF/" + num(i, 5) + ".CPI", QByteArray(64, '\1'));
      }
      sidecar(bdmv + "PLAYLIST/00000.MPL", QByteArray(64, '\2'));
      sidecar(bdmv + "INDEX.BDM", QByteArray(64, '\3'));
      sidecar(bdmv + "MOVIEOBJ.BDM", QByteArray(64, '\4'));
      break;
    }
    case CardFamily::xdcamPrivate:
    case CardFamily::xdcam: {
      const QString base = family == CardFamily::xdcam ? "XDROOT/" : "PRIVATE/XDROOT/";
      for (int i = 1; i <= options.clips; ++i) {
        clip(base + "Clip/C" + num(i, 4) + ".MXF");
        sidecar(base + "Clip/C" + num(i, 4) + "M01.XML", xml);
      }
      sidecar(base + (family == CardFamily::xdcam ? "MEDIAPRO.XML" : "DISCMETA.XML"), xml);
      break;
    }
    case CardFamily::clip: {
      for (int i = 1; i <= options.clips; ++i) {
        clip("CLIP/A001C" + num(i, 3) + ".MOV");
        sidecar("CLIP/A001C" + num(i, 3) + ".XML", xml);
      }
      break;
    }
    case CardFamily::p2: {
      for (int i = 1; i <= options.clips; ++i) {
        const QString id = num(i, 4) + "AB";
        clip("CONTENTS/VIDEO/" + id + ".MXF");
        sidecar("CONTENTS/CLIP/" + id + ".XML", xml);
        sidecar("CONTENTS/ICON/" + id + ".BMP", QByteArray("BM") + QByteArray(62, '\0'));
      }
      sidecar("LASTCLIP.TXT", "0001AB\n");
      break;
    }
  }
  makePhotos(photos);

  if (options.systemJunk) {
    fixture_detail::write(card.path(".Trashes/501/C9999.MOV"), "x");
    fixture_detail::write(card.path(".Spotlight-V100/Store-V2/store.db"), "x");
    fixture_detail::write(card.path(".fseventsd/fseventsd-uuid"), "x");
    fixture_detail::write(card.path(".TemporaryItems/folders.501/a.mov"), "x");
    fixture_detail::write(card.path("System Volume Information/IndexerVolumeGuid"), "x");
    fixture_detail::write(card.path(card.cameraFolder + "/._C0001.MP4"), "x");
    fixture_detail::write(card.path(".DS_Store"), "x");
  }
  std::sort(card.files.begin(), card.files.end(),
            [](const FixtureFile& a, const FixtureFile& b) { return a.relativePath < b.relativePath; });
  return card;
}

// Every field of a record on one line, for comparing records in tests.
inline QString describeInfo(const MediaInfo& i) {
  auto opt = [](const auto& v, auto show) { return v ? show(*v) : QStringLiteral("-"); };
  auto num = [](double d) { return QString::number(d, 'g', 12); };
  auto str = [](const QString& s) { return s; };
  return QStringList{opt(i.captureDate, [](const QDateTime& d) { return d.toUTC().toString(Qt::ISODateWithMs); }),
                     opt(i.cameraModel, str),
                     opt(i.duration, num),
                     opt(i.width, [](int n) { return QString::number(n); }),
                     opt(i.height, [](int n) { return QString::number(n); }),
                     opt(i.fps, num),
                     opt(i.codec, str),
                     opt(i.colorProfile, str),
                     opt(i.lens, str),
                     opt(i.gps, [&](const std::pair<double, double>& g) { return num(g.first) + "," + num(g.second); })}
      .join(QStringLiteral(" | "));
}

}  // namespace vantel::test
