/*
 * Loads a text of `key=value` lines built into the program and serves it as a lookup table.
 * `table` parses what `raw` reads; both keep their result after the first call, so an unreadable
 * resource leaves an empty table until the program ends.
 */
#include "core/integrations/vision_french.h"

#include <QFile>
#include <QStringList>

// Stays outside the namespace because Qt's `Q_INIT_RESOURCE` cannot be used inside one.
static void initVisionFrenchResource() { Q_INIT_RESOURCE(vision_fr); }

namespace VisionFrench {

const QString& raw() {
  static const QString text = [] {
    initVisionFrenchResource();
    QFile file(QStringLiteral(":/vision-fr.txt"));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
  }();
  return text;
}

const QHash<QString, QString>& table() {
  static const QHash<QString, QString> entries = parse(raw());
  return entries;
}

QHash<QString, QString> parse(const QString& text) {
  QHash<QString, QString> entries;
  for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    // Leading "=" are skipped; the key ends at the next "="; the value is all the rest.
    qsizetype start = 0;
    while (start < line.size() && line.at(start) == QLatin1Char('=')) ++start;
    // For `==a=b=c` the key is `a` and the value `b=c`.
    const qsizetype cut = line.indexOf(QLatin1Char('='), start);
    if (cut < 0) continue;
    const QString key = line.mid(start, cut - start);
    const QString value = line.mid(cut + 1);
    if (key.isEmpty() || value.isEmpty()) continue;
    // A repeated key keeps its last value.
    entries.insert(key, value);
  }
  return entries;
}

}  // namespace VisionFrench
