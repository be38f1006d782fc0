#pragma once

#include <QString>
#include <QStringList>

// The cells and lines of every ";"-separated report the application writes, so that all of them quote and guard
// their cells alike.
namespace CsvWriter {

// A text cell, quoted only when it holds ";", a double quote or a line break. A text that starts like a spreadsheet
// formula ("=", "+", "-", "@", a tab or a carriage return) gets a leading apostrophe and quotes, so that a
// spreadsheet shows it as text and never computes it.
QString cell(const QString& text);
// The same cell, always between double quotes.
QString quotedCell(const QString& text);
// Cells joined by ";"; each is written as given (already made by cell() or quotedCell(), or a plain number).
QString line(const QStringList& cells);

}  // namespace CsvWriter
