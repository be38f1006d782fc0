#include "core/ingest/csv_writer.h"

namespace CsvWriter {

namespace {

// An apostrophe rather than a tab: it stays visible, and importers that trim blanks would drop a tab.
bool looksLikeFormula(const QString& text) {
  return !text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front());
}

QString inQuotes(const QString& text) {
  QString quoted = looksLikeFormula(text) ? u'\'' + text : text;
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

}  // namespace

QString cell(const QString& text) {
  // Line breaks are quoted too: a spreadsheet would otherwise read them as the end of the record.
  if (!looksLikeFormula(text) && !text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') &&
      !text.contains(u'\r'))
    return text;
  return inQuotes(text);
}

QString quotedCell(const QString& text) { return inQuotes(text); }

QString line(const QStringList& cells) { return cells.join(u';'); }

}  // namespace CsvWriter
