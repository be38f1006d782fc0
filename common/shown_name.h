#pragma once

#include "common/log_line.h"

#include <QString>
#include <QStringList>

// A name from outside (a disk or card label, a folder, a file, a teammate) holds what its maker typed: a direction
// override would show « DSS » as « SSD » and the words after it backwards, a line break would split its row. On
// screen it is written as the logs write it, each such character as a visible escape; the stored name is unchanged.
namespace ShownName {

// The name as a row, title or menu shows it.
inline QString of(const QString& name) { return LogLine::oneLine(name); }

// A message whose names were put in by its maker: each of its own lines as `of` shows it, its line breaks kept.
inline QString inText(const QString& text) {
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& line : lines) line = LogLine::oneLine(line);
  return lines.join(QLatin1Char('\n'));
}

}  // namespace ShownName
