/*
 * Turns metadata in JSON form into the fields of a MediaInfo: one pass takes an EXIF object,
 * another an ffprobe object, and a third lays a second MediaInfo over the result. Small parsers
 * yield nothing for a value they can't read, so a bad entry is skipped rather than stored. The
 * EXIF pass assigns several fields even when it found nothing, while the other two mostly
 * overwrite only with values they have. It therefore has to run first, or it would wipe what they
 * filled in.
 */
#include "core/ingest/media_info.h"
#include "common/text_fold.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The Mac's time zone when the parsers were first needed, as the shared date parsers keep it.
const QTimeZone& parserZone() {
  static const QTimeZone zone = QTimeZone::systemTimeZone();
  return zone;
}

// "yyyy-MM-dd'T'HH:mm:ssZ" (zone as +hhmm, +hh:mm or Z), else "yyyy-MM-dd'T'HH:mm:ss" in the local zone.
std::optional<QDateTime> parseExifDate(const QString& text) {
  // The whole text must match, so fractional seconds or a date with ":" separators give nothing.
  static const QRegularExpression pattern(
      QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2}):(\\d{2})(?:(Z)|([+-])(\\d{2}):?(\\d{2}))?$"));
  const auto m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  if (!date.isValid() || !time.isValid()) return std::nullopt;
  QDateTime result;
  if (!m.captured(7).isEmpty()) {
    result = QDateTime(date, time, QTimeZone::utc());
  } else if (!m.captured(8).isEmpty()) {
    const int hours = m.captured(9).toInt();
    const int minutes = m.captured(10).toInt();
    if (hours > 23 || minutes > 59) return std::nullopt;
    // The sign covers hours and minutes together: "-03:30" gives -(3 * 3600 + 30 * 60) = -12600
    // seconds.
    const int offset = (hours * 3600 + minutes * 60) * (m.captured(8) == QLatin1String("-") ? -1 : 1);
    result = QDateTime(date, time, QTimeZone(offset));
  } else {
    result = QDateTime(date, time, parserZone());
  }
  // Also drops an offset that passed the check above but lies outside what QTimeZone accepts, such
  // as +23:00.
  if (!result.isValid()) return std::nullopt;
  return result;
}

// A text that is entirely a floating-point number (no blanks around it).
std::optional<double> parseDouble(const QString& s) {
  if (s.isEmpty() || s.front().isSpace() || s.back().isSpace()) return std::nullopt;
  bool ok = false;
  const double d = s.toDouble(&ok);
  if (!ok) return std::nullopt;
  return d;
}

// A JSON number, or a text that is entirely one.
std::optional<double> number(const QJsonValue& v) {
  if (v.isDouble()) return v.toDouble();
  if (v.isString()) return parseDouble(v.toString());
  return std::nullopt;
}

// Drops the fraction: 1920.9 gives 1920. The finite check comes first because NaN would pass both
// range comparisons, and casting a double that doesn't fit an int is undefined.
std::optional<int> truncatedInt(const QJsonValue& v) {
  const auto d = number(v);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  const double t = std::trunc(*d);
  if (t < std::numeric_limits<int>::min() || t > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(t);
}

// A JSON number is not turned into text, but an empty text still counts as a value.
std::optional<QString> text(const QJsonValue& v) {
  if (v.isString()) return v.toString();
  return std::nullopt;
}

// An integral JSON number, as ffprobe writes sizes.
std::optional<int> integer(const QJsonValue& v) {
  if (!v.isDouble()) return std::nullopt;
  const double d = v.toDouble();
  if (d != std::trunc(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
    return std::nullopt;
  return static_cast<int>(d);
}

// "30000/1001" gives about 29.97. "0/0" gives nothing, which also keeps the division away from
// zero, and so does a lone "25", since two numbers are required.
std::optional<double> frameRate(const QJsonValue& v) {
  const QStringList pieces = v.toString().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QList<double> numbers;
  for (const QString& p : pieces)
    if (auto d = parseDouble(p)) numbers << *d;
  if (numbers.size() == 2 && numbers[0] > 0 && numbers[1] > 0) return numbers[0] / numbers[1];
  return std::nullopt;
}

}  // namespace

void MediaInfo::applyExif(const QJsonObject& exif) {
  for (const char* key : {"DateTimeOriginal", "CreateDate"}) {
    const QJsonValue v = exif.value(QLatin1String(key));
    if (!v.isString()) continue;
    const auto date = parseExifDate(v.toString());
    // A date at or before 1970-01-01T00:00:00Z counts as unset, and the next key is tried.
    if (date && date->toSecsSinceEpoch() > 0) {
      captureDate = date;
      break;
    }
  }

  const auto make = text(exif.value(QLatin1String("Make")));
  const auto model = text(exif.value(QLatin1String("Model")));
  const QString maker = make ? TextFold::trimmedBlanks(*make) : QString();
  const QString name = model ? TextFold::trimmedBlanks(*model) : QString();
  if (!name.isEmpty()) {
    // The maker is put in front only if the model doesn't already contain it in any case: "ACME"
    // and "Acme X1" stay "Acme X1", while "ACME" and "X1" become "ACME X1".
    const bool addMaker = !maker.isEmpty() && !name.contains(maker, Qt::CaseInsensitive);
    cameraModel = addMaker ? maker + QLatin1Char(' ') + name : name;
  }

  if (auto l = text(exif.value(QLatin1String("LensModel"))))
    lens = l;
  else
    lens = text(exif.value(QLatin1String("Lens")));

  // Assigned without a test: a missing key clears the earlier value.
  width = truncatedInt(exif.value(QLatin1String("ImageWidth")));
  height = truncatedInt(exif.value(QLatin1String("ImageHeight")));
  duration = number(exif.value(QLatin1String("Duration")));
  fps = number(exif.value(QLatin1String("VideoFrameRate")));

  const auto lat = number(exif.value(QLatin1String("GPSLatitude")));
  const auto lon = number(exif.value(QLatin1String("GPSLongitude")));
  if (lat && lon) gps = std::make_pair(*lat, *lon);

  // The first key with a non-empty text wins, so the order is a priority.
  for (const char* key : {"CaptureGammaEquation", "GammaCurve", "PictureProfile", "ColorSpaceTransferFunction"}) {
    const auto t = text(exif.value(QLatin1String(key)));
    if (t && !t->isEmpty()) {
      colorProfile = t;
      break;
    }
  }
}

void MediaInfo::applyFFprobe(const QJsonObject& ffprobe) {
  const QJsonArray streams = ffprobe.value(QLatin1String("streams")).toArray();
  for (const QJsonValue s : streams) {
    const QJsonObject stream = s.toObject();
    if (stream.value(QLatin1String("codec_type")) != QJsonValue(QStringLiteral("video"))) continue;
    if (auto c = text(stream.value(QLatin1String("codec_name")))) codec = c;
    if (auto w = integer(stream.value(QLatin1String("width")))) width = w;
    if (auto h = integer(stream.value(QLatin1String("height")))) height = h;
    // The average rate is preferred; the second key serves when the first is unusable, as with
    // "0/0".
    for (const char* key : {"avg_frame_rate", "r_frame_rate"}) {
      if (auto rate = frameRate(stream.value(QLatin1String(key)))) {
        fps = rate;
        break;
      }
    }
    // Only fills a gap: a profile already found in the EXIF data is kept.
    if (!colorProfile && stream.value(QLatin1String("color_transfer")).toString() == QLatin1String("arib-std-b67"))
      colorProfile = QStringLiteral("HLG");
    // Only the first video stream counts; later ones can't overwrite its values.
    break;
  }
  // Outside the loop, so a file with no video stream still gets its duration.
  if (auto d = ffprobeSeconds(ffprobe)) duration = d;
}

// The container's duration, cut down to the span from the earliest stream start to the latest
// stream end. With a container of 12 s and two 10 s streams starting at 0 and 0.5, the span is
// 10.5 s and that is returned. Streams of every type count, and without a container duration there
// is no result.
std::optional<double> ffprobeSeconds(const QJsonObject& ffprobe) {
  const QJsonValue format = ffprobe.value(QLatin1String("format"));
  if (!format.isObject()) return std::nullopt;
  const std::optional<double> container = number(format.toObject().value(QLatin1String("duration")));
  if (!container) return std::nullopt;
  std::optional<double> first, end;
  const QJsonArray streams = ffprobe.value(QLatin1String("streams")).toArray();
  for (const QJsonValue s : streams) {
    const QJsonObject stream = s.toObject();
    const std::optional<double> length = number(stream.value(QLatin1String("duration")));
    // A stream of unknown length may run to the container's end.
    if (!length || !std::isfinite(*length) || *length < 0) return container;
    const double start = number(stream.value(QLatin1String("start_time"))).value_or(0);
    // On the first stream the fallback is its own value, so a start above zero isn't pulled down
    // to 0.
    first = std::min(first.value_or(start), start);
    end = std::max(end.value_or(start + *length), start + *length);
  }
  // Without streams neither bound is set; testing end first keeps both from being read empty.
  if (!end || !std::isfinite(*end - *first) || *end - *first <= 0) return container;
  return std::min(*container, *end - *first);
}

// Values from braw win where it has them, except the capture date, which only fills a gap. The
// codec is copied without a test, and gps and colorProfile are left alone.
void MediaInfo::mergeBraw(const MediaInfo& braw) {
  codec = braw.codec;
  if (braw.cameraModel) cameraModel = braw.cameraModel;
  if (braw.lens) lens = braw.lens;
  if (braw.width) width = braw.width;
  if (braw.height) height = braw.height;
  if (braw.fps) fps = braw.fps;
  if (braw.duration) duration = braw.duration;
  if (!captureDate) captureDate = braw.captureDate;
}
