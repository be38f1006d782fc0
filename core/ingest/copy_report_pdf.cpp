#include "core/ingest/copy_report_pdf.h"

#include "common/french_counts.h"
#include "common/french_dates.h"

#include "core/ingest/ingest_report.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPageWidth = 595;
constexpr double kPageHeight = 842;
constexpr double kTop = kPageHeight - 40;
constexpr double kLeft = 40;
constexpr double kRight = kPageWidth - 40;
constexpr double kSummaryStep = 16;
constexpr double kRowStep = 14;
constexpr int kRowsPerFurtherPage = int((kPageHeight - 80 - 40) / kRowStep);

const QString kDot = QStringLiteral(" \u00B7 ");

// Helvetica where it exists, else its metric twin from Debian, so that columns line up as designed.
QFont font(double size, bool bold) {
  QFont f;
  f.setFamilies({QStringLiteral("Helvetica"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                 QStringLiteral("DejaVu Sans")});
  f.setPointSizeF(size);
  f.setBold(bold);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

QColor gray(double level) { return QColor::fromRgbF(float(level), float(level), float(level)); }

// Texts are placed by their baseline in PDF coordinates (origin at the bottom left).
// One line per text: a line break in a file name must not push the rest of the name over the next row.
QString oneLine(const QString& s) {
  QString line = s;
  for (QChar& c : line)
    if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      c = QChar(0xFFFD);
  return line;
}

void text(QPainter& p, double x, double y, const QString& s, double size, bool bold, double level) {
  p.setFont(font(size, bold));
  p.setPen(gray(level));
  p.drawText(QPointF(x, kPageHeight - y), oneLine(s));
}

// Positions where user-perceived characters start, plus the end; names from macOS disks are often decomposed.
QList<qsizetype> graphemeStarts(const QString& s) {
  QList<qsizetype> starts;
  QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
  for (qsizetype at = 0; at >= 0; at = f.toNextBoundary()) starts.append(at);
  return starts;
}

constexpr double kDiskColumn = 470;
constexpr double kDiskStep = 42;
constexpr double kHeadGap = 4;  // blank between a disk's heading and the next column
constexpr double kHeadSize = 8;
constexpr double kSmallestHeadSize = 5.5;

double textWidth(const QPaintDevice* device, const QString& s, double size) {
  return QFontMetricsF(font(size, true), device).horizontalAdvance(s);
}

// The disks' column headings, all at one size: the largest, from 8 points down to 5.5, at which every name fits its
// column; a name still too wide at the smallest size is cut and ends with "…". Measured, because the width of a
// name depends on its letters far more than on their count.
struct Headings {
  QStringList texts;
  double size = kHeadSize;
};

Headings diskHeadings(const QPaintDevice* device, const QStringList& names) {
  QList<double> room;
  for (qsizetype i = 0; i < names.size(); ++i) {
    const double x = kDiskColumn + kDiskStep * double(i);
    room.append(i + 1 < names.size() ? kDiskStep - kHeadGap : kRight - x);
  }
  const auto fits = [&](double size) {
    for (qsizetype i = 0; i < names.size(); ++i)
      if (textWidth(device, names[i], size) > room[i]) return false;
    return true;
  };
  Headings h{names, kHeadSize};
  while (h.size > kSmallestHeadSize && !fits(h.size)) h.size -= 0.5;
  for (qsizetype i = 0; i < names.size(); ++i) {
    if (textWidth(device, names[i], h.size) <= room[i]) continue;
    const QList<qsizetype> starts = graphemeStarts(names[i]);
    QString cut;
    for (qsizetype n = starts.size() - 2; n >= 0; --n) {
      cut = names[i].left(starts[n]).trimmed() + QStringLiteral("\u2026");
      if (textWidth(device, cut, h.size) <= room[i]) break;
    }
    h.texts[i] = cut;
  }
  return h;
}

// The longest cut of `s` that fits `room` points: "…" and its last characters when `keepEnd` (a file's end is
// what tells it from its neighbours), else its first characters and "…". Found by halving, since a card may list
// thousands of long names.
QString fitted(const QFontMetricsF& metrics, const QString& text, double room, bool keepEnd) {
  const QString s = oneLine(text);  // measured as drawn
  if (metrics.horizontalAdvance(s) <= room) return s;
  const QList<qsizetype> starts = graphemeStarts(s);
  const qsizetype count = starts.size() - 1;
  const auto cut = [&](qsizetype kept) {
    return keepEnd ? QStringLiteral("\u2026") + s.mid(starts[count - kept])
                   : s.left(starts[kept]).trimmed() + QStringLiteral("\u2026");
  };
  qsizetype low = 0, high = count - 1;  // `low` kept characters always fit, `high` + 1 never
  while (low < high) {
    const qsizetype mid = (low + high + 1) / 2;
    if (metrics.horizontalAdvance(cut(mid)) <= room)
      low = mid;
    else
      high = mid - 1;
  }
  return cut(low);
}

// A file name ends before the size column, however wide its letters.
constexpr double kTargetRoom = 300 - 40 - 4;

QString shownTarget(const QFontMetricsF& metrics, const QString& target) {
  const QList<qsizetype> starts = graphemeStarts(target);
  const qsizetype count = starts.size() - 1;
  const QString shown = count <= 52 ? target : QStringLiteral("\u2026") + target.mid(starts[count - 51]);
  return fitted(metrics, shown, kTargetRoom, true);
}

// One line of the table, as drawn.
struct Row {
  QString target;
  QString size;
  QString hash;
  QList<bool> verified;  // in disk order
};

QString startText(const QDateTime& date) { return FrenchDates::longDayAndTime(date, true); }

}  // namespace

namespace CopyReportPDF {

QByteArray render(const QList<CopyResult>& results, const Info& info, const QMap<QString, QString>& volumeNames) {
  // The CSV's order, so that both reports of a card show the disks alike.
  const QStringList disks = IngestReport::orderedDisks(results, volumeNames, info.workDisks);
  const auto name = [&](const QString& id) { return volumeNames.value(id, id); };

  bool allVerified = true;
  // A file on no disk stays on the card: the header says how many of the card's files are, and why.
  qsizetype copied = 0;
  qint64 totalBytes = 0;
  qint64 notCopiedBytes = 0;
  for (const CopyResult& r : results) {
    totalBytes += r.file.source.size;
    if (r.written())
      ++copied;
    else
      notCopiedBytes += r.file.source.size;
    if (r.verified.isEmpty() || std::any_of(r.verified.cbegin(), r.verified.cend(), [](bool ok) { return !ok; }))
      allVerified = false;
  }
  // A folder that was never read leaves files on no disk at all; a report listing no file vouches for none.
  if (!info.unreadFolders.isEmpty() || !info.leftAside.isEmpty() || results.isEmpty()) allVerified = false;
  const qint64 seconds = std::max<qint64>(0, info.startedAt.msecsTo(info.endedAt) / 1000);

  QStringList diskNames;
  for (const QString& id : disks) diskNames.append(name(id));
  QList<std::pair<QString, QString>> summary{
      {QStringLiteral("Projet"), info.project},
      {QStringLiteral("Caméra"), info.camera},
      {QStringLiteral("Carte"), info.cardName},
  };
  if (info.operatorName && !info.operatorName->isEmpty())
    summary.append({QStringLiteral("Opérateur"), *info.operatorName});
  summary.append({QStringLiteral("Début"), startText(info.startedAt)});
  summary.append({QStringLiteral("Durée"), QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60)});
  summary.append(
      {QStringLiteral("Fichiers"), QString::number(results.size()) + kDot + FrenchCounts::bytes(totalBytes)});
  const qsizetype givenUp = results.size() - copied;
  if (givenUp > 0 || !info.leftAside.isEmpty()) {
    QStringList why;
    if (givenUp > 0)
      why.append(FrenchCounts::of(givenUp, QStringLiteral("fichier illisible ou différent de la carte"),
                                  QStringLiteral("fichiers illisibles ou différents de la carte")) +
                 QStringLiteral(" (") + FrenchCounts::bytes(notCopiedBytes) + u')');
    if (!info.leftAside.isEmpty())
      why.append(FrenchCounts::of(info.leftAside.size(), QStringLiteral("entrée ni fichier ni dossier"),
                                  QStringLiteral("entrées ni fichier ni dossier")));
    summary.append({QStringLiteral("Non copiés"), why.join(kDot)});
  }
  summary.append({QStringLiteral("Disques"), diskNames.join(kDot)});
  summary.append({QStringLiteral("Somme de contrôle"), QStringLiteral("xxh64, relue sur chaque disque")});
  if (!info.unreadFolders.isEmpty())
    summary.append({QStringLiteral("Dossiers illisibles"),
                    QString::number(info.unreadFolders.size()) + QStringLiteral(" : rien n'y est copié")});
  summary.append({QStringLiteral("Résultat"),
                  !info.unreadFolders.isEmpty()
                      ? QStringLiteral("ATTENTION : au moins un dossier de la carte n'a pas pu être lu")
                  : results.isEmpty() ? QStringLiteral("Aucun fichier copié")
                  : allVerified       ? QStringLiteral("Tous les fichiers sont identiques sur tous les disques")
                                      : QStringLiteral("ATTENTION : au moins un fichier n'est pas vérifié")});

  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(72);  // one device unit is one PDF point
  const QFontMetricsF rowMetrics(font(7.5, false), &writer);
  const auto shownTarget = [&](const QString& target) { return ::shownTarget(rowMetrics, target); };

  // The table: every file, then every folder that could not be read, failed on every disk. Each row is made when
  // its page is drawn: a card of tens of thousands of files never has all its rows at once.
  const qsizetype rowCount = results.size() + info.unreadFolders.size() + info.leftAside.size();
  const auto rowAt = [&](qsizetype i) -> Row {
    if (i < results.size()) {
      const CopyResult& r = results[i];
      // A target on no disk is no file of the project: the card's name is shown instead.
      Row row{shownTarget(r.written() ? r.file.relativeTarget
                                      : r.file.source.relativePath + QStringLiteral(" (pas copié)")),
              FrenchCounts::bytes(r.file.source.size),
              r.hashText(),
              {}};
      for (const QString& id : disks) row.verified.append(r.verified.value(id, false));
      return row;
    }
    i -= results.size();
    if (i < info.unreadFolders.size())
      return Row{shownTarget(IngestReport::unreadFolderText(info.unreadFolders[i]) +
                             QStringLiteral(" (dossier illisible)")),
                 QString(), QString(), QList<bool>(disks.size(), false)};
    i -= info.unreadFolders.size();
    return Row{shownTarget(info.leftAside[i] + QStringLiteral(" (ni fichier ni dossier : pas copié)")), QString(),
               QString(), QList<bool>(disks.size(), false)};
  };

  const int firstPageRows =
      std::max(0, int((kPageHeight - 40 - 120 - kSummaryStep * double(summary.size()) - 40) / kRowStep));
  // Each page as the range of rows it shows.
  QList<std::pair<qsizetype, qsizetype>> pages{{0, std::min<qsizetype>(firstPageRows, rowCount)}};
  for (qsizetype at = firstPageRows; at < rowCount; at += kRowsPerFurtherPage)
    pages.append({at, std::min<qsizetype>(at + kRowsPerFurtherPage, rowCount)});

  writer.setPageLayout(
      QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
  writer.setTitle(info.title);
  writer.setCreator(info.app);
  QPainter p;
  if (!p.begin(&writer)) return {};
  p.setRenderHint(QPainter::Antialiasing);
  const Headings headings = diskHeadings(&writer, diskNames);
  const QFontMetricsF valueMetrics(font(10, false), &writer);

  for (qsizetype k = 0; k < pages.size(); ++k) {
    if (k > 0) writer.newPage();
    double y = kTop;
    if (k == 0) {
      text(p, kLeft, y - 18, info.title, 20, true, 0.1);
      text(p, kLeft, y - 32, QStringLiteral("Établi par ") + info.app, 9, false, 0.45);
      double row = y - 58;
      for (const auto& [label, value] : summary) {
        text(p, kLeft, row, label, 10, true, 0.35);
        const bool warning = label == QStringLiteral("Résultat") && !allVerified;
        // Names typed by the user or read off the card end at the right margin.
        text(p, 160, row, fitted(valueMetrics, value, kRight - 160, false), 10, false, warning ? 0 : 0.1);
        row -= kSummaryStep;
      }
      y = y - 58 - kSummaryStep * double(summary.size()) - 14;
    }

    y -= 12;
    text(p, kLeft, y, QStringLiteral("Fichier"), 8, true, 0.35);
    text(p, 300, y, QStringLiteral("Taille"), 8, true, 0.35);
    text(p, 365, y, QStringLiteral("xxh64"), 8, true, 0.35);
    for (qsizetype i = 0; i < disks.size(); ++i)
      text(p, kDiskColumn + kDiskStep * double(i), y, headings.texts[i], headings.size, true, 0.35);
    y -= 4;
    p.setPen(QPen(gray(0.7), 1));
    p.drawLine(QPointF(kLeft, kPageHeight - y), QPointF(kRight, kPageHeight - y));

    for (qsizetype index = pages[k].first; index < pages[k].second; ++index) {
      const Row r = rowAt(index);
      y -= kRowStep;
      text(p, kLeft, y, r.target, 7.5, false, 0.1);
      text(p, 300, y, r.size, 7.5, false, 0.1);
      text(p, 365, y, r.hash, 7.5, false, 0.1);
      for (qsizetype i = 0; i < disks.size(); ++i) {
        const double x = kDiskColumn + kDiskStep * double(i);
        if (r.verified[i])
          text(p, x, y, QStringLiteral("OK"), 7.5, false, 0.1);
        else
          text(p, x, y, QStringLiteral("ÉCHEC"), 7.5, true, 0);
      }
    }

    text(p, kLeft, 20, QStringLiteral("Vantel · page %1 / %2").arg(k + 1).arg(pages.size()), 8, false, 0.5);
  }
  if (!p.end()) return {};
  return buffer.data();
}

}  // namespace CopyReportPDF
