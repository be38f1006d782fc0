/*
 * Checks a copy against its source tree and writes the result as a CSV report. verify puts each
 * listed source file in exactly one of three outcomes: checked, missing or different. writeReport
 * takes any number of such checks with the event's cards, builds the whole text in memory and only
 * then creates a file under the first free name.
 */
#include "core/events/event_closing.h"

#include "core/copy/cancellation_error.h"
#include "core/copy/xxh64.h"
#include "core/events/mirror_sync.h"
#include "core/ingest/csv_writer.h"
#include "platform/file_io.h"

#include <QDir>
#include <QLocale>

#include <algorithm>
#include <cerrno>

namespace EventClosing {

namespace {

constexpr qint64 hashChunk = qint64(8) * 1024 * 1024;

// The C locale keeps the digits the same whatever the system language; the hour is local time.
QString stampOf(const QDateTime& date) {
  return QLocale::c().toString(date.toLocalTime(), QStringLiteral("yyyy-MM-dd_HHmm"));
}

}  // namespace

Check verify(const QString& source, const QString& copy, const Progress& progress, const std::stop_token& stop,
             const SourceHashed& hashed) {
  // Runs before any comparison, so an unreadable source throws here instead of yielding an empty
  // result.
  const MirrorSync::Listing listing = MirrorSync::list(source);
  QList<MirrorSync::Entry> entries(listing.cbegin(), listing.cend());
  std::sort(entries.begin(), entries.end(),
            [](const MirrorSync::Entry& a, const MirrorSync::Entry& b) { return a.relativePath < b.relativePath; });
  const QString sourceRoot = QDir::cleanPath(source);
  const QString copyRoot = QDir::cleanPath(copy);
  Check check;
  const qint64 total = entries.size();
  for (qint64 i = 0; i < total; ++i) {
    if (stop.stop_requested()) throw CancellationError();
    // The index starts at 0, so the last call reports total - 1 and nothing announces the end.
    if (progress) progress(i, total);
    const MirrorSync::Entry& e = entries[i];
    const auto there = MirrorSync::entry(e.relativePath, copyRoot);
    if (!there) {
      check.missing.append(e.relativePath);
      continue;
    }
    // A size mismatch already proves a difference and spares reading both files in full.
    if (there->size != e.size) {
      check.different.append(e.relativePath);
      continue;
    }
    const quint64 a = xxh64OfFile(sourceRoot + QLatin1Char('/') + e.relativePath, hashChunk);
    const quint64 b = xxh64OfFile(copyRoot + QLatin1Char('/') + e.relativePath, hashChunk);
    // Reports the source hash before the comparison, so it also comes for files whose content
    // differs, but not for those missing or of another size.
    if (hashed) hashed(e.relativePath, a);
    if (a == b)
      ++check.checked;
    else
      check.different.append(e.relativePath);
  }
  return check;
}

QString quoted(const QString& text) { return CsvWriter::quotedCell(text); }

QString writeReport(const QString& projectFolder, const EventRecord& event, const QList<EventCard>& cards,
                    const QMap<QString, Check>& checks, const QDateTime& now) {
  (void)event;  // the event's own fields are not part of the report
  const QString folder = QDir::cleanPath(projectFolder) + QStringLiteral("/6-DOCUMENTS/LOGS INGEST");
  FileIO::makeFolders(folder);

  QStringList lines{QStringLiteral("Carte;Caméra;Opérateur;Fichiers;Octets;Importée le;État;Formatable")};
  for (const EventCard& c : cards) {
    // The cells must stay in the order of the heading line above.
    lines.append(CsvWriter::line({quoted(c.label), quoted(c.camera), quoted(c.cardOperator.value_or(QString())),
                                  QString::number(c.files), QString::number(c.bytes), quoted(stampOf(c.importedAt)),
                                  quoted(toString(c.state)),
                                  EventCard::canFormat(c.state) ? QStringLiteral("oui") : QStringLiteral("non")}));
  }
  lines.append(QString());
  lines.append(QStringLiteral("Vérification;Fichiers vérifiés;Manquants;Différents"));
  // QMap keeps its keys in ascending order of their UTF-16 units, the order of the paths.
  for (auto it = checks.cbegin(); it != checks.cend(); ++it) {
    // Each detail line repeats the key of its check, so it can be told apart from those of other
    // copies.
    const QString key = quoted(it.key());
    lines.append(CsvWriter::line({key, QString::number(it->checked), QString::number(it->missing.size()),
                                  QString::number(it->different.size())}));
    for (const QString& p : it->missing)
      lines.append(CsvWriter::line({key, quoted(QStringLiteral("manquant")), quoted(p)}));
    for (const QString& p : it->different)
      lines.append(CsvWriter::line({key, quoted(QStringLiteral("différent")), quoted(p)}));
  }
  // The byte order mark lets spreadsheet programs recognise UTF-8 and show the accents properly.
  const QByteArray bytes = QByteArray("\xEF\xBB\xBF") + lines.join(QLatin1Char('\n')).toUtf8() + '\n';

  const QString stamp = stampOf(now);
  // Creation itself tests whether the name is free, so no other program can take it between a test
  // and the opening. A second report in the same minute gets "_2"; an error other than EEXIST ends
  // the loop.
  for (int n = 1;; ++n) {
    const QString name =
        n == 1 ? stamp + QStringLiteral("_CLOTURE-EVENEMENT.csv")
               : stamp + QStringLiteral("_CLOTURE-EVENEMENT_") + QString::number(n) + QStringLiteral(".csv");
    QString path = folder + QLatin1Char('/') + name;
    FileHandle out;
    try {
      out = FileHandle::createNew(path);
    } catch (const FileError& e) {
      if (e.code() == EEXIST) continue;
      throw;
    }
    try {
      out.write(bytes.constData(), bytes.size());
      // Flushed before the path is returned, so the caller gets a report already handed to the
      // medium.
      out.flushToMedium();
      out.close();
    } catch (const FileError&) {
      // Removes the partial file, so a failed write leaves no truncated report under a valid name.
      FileIO::removeFile(path);
      throw;
    }
    return path;
  }
}

}  // namespace EventClosing
