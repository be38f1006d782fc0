/*
 * Builds the French texts of the clip detail from file rows, without keeping anything between
 * calls. facts() gathers the values made by format() and shotOn() and puts a placeholder where one
 * is empty. copyLines() relies on each row's isMounted, so rows should pass through mountedNow()
 * first.
 */
#include "app/library/clip_detail_texts.h"

#include "common/french_counts.h"
#include "common/french_dates.h"

#include "core/ingest/blackmagic_raw.h"

#include <QLocale>

#include <cmath>

namespace ClipDetailTexts {

QString format(const FileRecord& file) {
  QStringList parts;
  // A single dimension says nothing useful, so both are needed.
  if (file.width && file.height)
    parts << QString::number(*file.width) + QStringLiteral("×") + QString::number(*file.height);
  // Rounds to two decimals, and %g drops trailing zeros: 23.976 gives 23.98 and 25.0 gives 25.
  if (file.fps) parts << QString::asprintf("%g i/s", std::round(*file.fps * 100.0) / 100.0);
  if (file.codec && !file.codec->isEmpty()) parts << file.codec->toUpper();
  return parts.join(QStringLiteral(" · "));
}

QString shotOn(const FileRecord& file) {
  const QDateTime at = file.captureDate.value_or(file.modified).toLocalTime();
  return FrenchDates::numericDay(at) + QLatin1Char(' ') + FrenchDates::time(at);
}

QList<Fact> facts(const FileRow& row, bool beingRead) {
  const FileRecord& f = row.file;
  const auto fact = [&](const QString& label, const QString& value) {
    if (!value.isEmpty()) return Fact{label, value, true};
    // The reading text needs both conditions: a probed file with no camera shows the dash even
    // during a scan.
    return Fact{label, !f.probed && beingRead ? QStringLiteral("en cours de lecture…") : QStringLiteral("—"), false};
  };
  QList<Fact> out{fact(QStringLiteral("Format"), format(f)),
                  fact(QStringLiteral("Caméra"), f.camera.value_or(QString())),
                  fact(QStringLiteral("Tourné le"), shotOn(f)),
                  fact(QStringLiteral("Taille"), FrenchCounts::bytes(f.size))};
  if (row.project) out << fact(QStringLiteral("Projet"), row.project->name);
  return out;
}

QList<CopyLine> copyLines(const FileRow& row, const QList<FileRow>& copies,
                          const std::function<QString(const QString& uuid)>& offLabel, const QSet<qint64>& damaged) {
  QList<FileRow> rows;
  for (const FileRow& r : copies.isEmpty() ? QList<FileRow>{row} : copies)
    if (!(r.file.missing && r.isMounted)) rows << r;
  // Reached when each copy is missing from a mounted disk; the row then keeps the list from being
  // empty.
  if (rows.isEmpty()) rows << row;
  QList<CopyLine> lines;
  for (const FileRow& r : rows) {
    CopyLine line{r.identity(), r.volume.name, r.isMounted && !r.file.missing, {}};
    // The order matters: missing wins over damaged, and damaged is tested before the hash so that
    // a bad copy is not called verified. Missing rows that get here are on unmounted disks, or are
    // the fallback row.
    if (r.file.missing)
      line.state = QStringLiteral("introuvable au dernier scan");
    else if (damaged.contains(r.identity()))
      line.state = (r.isMounted ? QStringLiteral("branché") : offLabel(r.volume.uuid)) + QStringLiteral(", abîmé");
    else if (r.isMounted)
      line.state = QStringLiteral("branché");
    else
      line.state = offLabel(r.volume.uuid) + (r.file.xxh64 ? QStringLiteral(", vérifié") : QString());
    lines << line;
  }
  return lines;
}

QList<FileRow> mountedNow(QList<FileRow> rows, const QSet<QString>& mounted) {
  for (FileRow& r : rows) r.isMounted = mounted.contains(r.volume.uuid);
  return rows;
}

QString selectionNote(int selected) {
  if (selected < 2) return {};
  return QString::number(selected) + QStringLiteral(" fichiers sélectionnés : les mots-clés s'appliquent à tous.");
}

QString caption(const FileRecord& file) {
  if (file.kind == MediaKind::photo)
    return QStringLiteral("Double-clic ou espace pour voir en grand, ← → pour passer à la suivante.");
  return QStringLiteral("Survole la vignette pour défiler dans le plan. L'aperçu reste visible même disque débranché.");
}

// Takes what follows the last slash: A/B/clip.mov gives clip.mov, and a path without a slash is
// returned whole.
QString fileName(const FileRecord& file) { return file.relativePath.section(QLatin1Char('/'), -1); }

bool isRaw(const FileRecord& file) { return BlackmagicRaw::isBraw(file.relativePath); }

bool playerForm(const FileRecord& file, bool available) {
  return file.kind == MediaKind::video && !isRaw(file) && available;
}

}  // namespace ClipDetailTexts
