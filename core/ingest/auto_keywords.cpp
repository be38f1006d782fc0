/*
 * Derives short search keywords from a clip's probed facts. keywords() goes through the optional
 * facts in a fixed order and skips each one that is absent or not recognised, so the list can be
 * empty. The other functions turn one raw value into its label and keep no state between calls.
 */
#include "core/ingest/auto_keywords.h"

#include "core/ingest/card_inspector.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace AutoKeywords {

QStringList keywords(const MediaInfo& info) {
  QStringList out;
  if (info.fps) {
    const double fps = *info.fps;
    // Below 47 the rate gives no keyword of its own and appears only beside the picture size. From
    // there it is rounded, so 59.94 gives "60p" here but "59.94p" next to the size.
    if (fps >= 100)
      out.append(QStringLiteral("ralenti"));
    else if (fps >= 47)
      out.append(QString::number(std::llround(fps)) + QLatin1Char('p'));
  }
  if (info.colorProfile)
    if (const auto profile = colorProfile(*info.colorProfile)) out.append(*profile);
  if (info.width && info.height) {
    // Taking the longer side gives a vertical 2160x3840 clip the same keyword as a horizontal one.
    const int m = std::max(*info.width, *info.height);
    QString size;
    if (m == 3840)
      size = QStringLiteral("UHD");
    else if (m == 7680)
      size = QStringLiteral("8K");
    else if (m == 4096)
      size = QStringLiteral("4K DCI");
    else if (m >= 2560 && m <= 2720)
      size = QStringLiteral("2.7K");
    else if (m == 1920)
      size = QStringLiteral("HD");
    // An unlisted size such as 1280x720 adds nothing, and its frame rate is then left out here
    // too.
    if (!size.isEmpty()) out.append(info.fps ? size + QLatin1Char(' ') + fpsLabel(*info.fps) : size);
  }
  if (info.lens)
    if (const auto l = lens(*info.lens)) out.append(*l);
  if (info.cameraModel)
    out.append(CardInspector::shortCameraName(*info.cameraModel, CardInspector::defaultShortNames())
                   .value_or(*info.cameraModel));
  if (info.gps) out.append(QString::asprintf("%.4f, %.4f", info.gps->first, info.gps->second));
  return out;
}

std::optional<QString> colorProfile(const QString& profile) {
  QString t;
  // Dropping punctuation and case lets one fragment match many spellings: "S-Gamut3.Cine/S-Log3"
  // becomes "sgamut3cineslog3", which contains "slog3".
  for (QChar c : profile.toLower())
    if (c.isLetterOrNumber()) t.append(c);
  const struct {
    QStringList fragments;
    const char* keyword;
  } rows[] = {
      {{QStringLiteral("clog3"), QStringLiteral("canonlog3")}, "C-Log 3"},
      {{QStringLiteral("clog2"), QStringLiteral("canonlog2")}, "C-Log 2"},
      {{QStringLiteral("slog3")}, "S-Log3"},
      {{QStringLiteral("hlg"), QStringLiteral("aribstdb67")}, "HLG"},
      {{QStringLiteral("flog2")}, "F-Log2"},
      {{QStringLiteral("flog")}, "F-Log"},
      {{QStringLiteral("dlog")}, "D-Log"},
  };
  // The first match wins, so "flog2" must stay above "flog", which it contains.
  for (const auto& row : rows)
    for (const QString& f : row.fragments)
      if (t.contains(f)) return QString::fromUtf8(row.keyword);
  return std::nullopt;
}

QString fpsLabel(double fps) {
  const double whole = std::round(fps);
  // 25.005 counts as "25p", while 29.97 lies 0.03 from 30 and keeps its decimals.
  if (std::abs(fps - whole) <= 0.01) return QString::number(std::llround(fps)) + QLatin1Char('p');
  return QString::asprintf("%.2fp", fps);
}

std::optional<QString> lens(const QString& model) {
  // The lookahead requires "mm" but leaves it out of the match, so an aperture such as F2.8 is not
  // taken for a focal length.
  static const QRegularExpression focal(QStringLiteral("\\d+(\\.\\d+)?(-\\d+(\\.\\d+)?)?(?=\\s?mm)"),
                                        QRegularExpression::UseUnicodePropertiesOption);
  const QRegularExpressionMatch match = focal.match(model);
  if (!match.hasMatch()) return std::nullopt;
  const QString f = match.captured(0);
  const QStringList words = model.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString first = words.isEmpty() ? QString() : words.first();
  // A leading word of letters only is kept as the lens series: "FE 24-70mm F2.8" gives "FE 24-70".
  // "50mm F1.8" starts with a digit and gives "50mm".
  const bool lettersOnly =
      !first.isEmpty() && std::all_of(first.cbegin(), first.cend(), [](QChar c) { return c.isLetter(); });
  return lettersOnly ? first + QLatin1Char(' ') + f : f + QStringLiteral("mm");
}

}  // namespace AutoKeywords
