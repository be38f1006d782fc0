#include "app/import/hash_list_chain.h"

#include <QSet>
#include <QString>
#include <QStringConverter>
#include <QStringList>

namespace {

struct Entry {
  QStringList lines;
  QString path;
};

// The entries of a chain: the lines of each "<hashlist …>" … "</hashlist>" block that carry one of the chain's
// markers; anything else (header, footer, comments) is rebuilt or dropped.
QList<Entry> entries(const QString& text) {
  QList<Entry> list;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const bool open = line.contains(QLatin1String("<hashlist"));
    const bool kept = open || line.contains(QLatin1String("<path>")) || line.contains(QLatin1String("<c4>")) ||
                      line.contains(QLatin1String("</hashlist>"));
    if (!kept) continue;
    if (open || list.isEmpty()) list.append(Entry());
    list.last().lines.append(line);
    const qsizetype from = line.indexOf(QLatin1String("<path>"));
    const qsizetype to = line.indexOf(QLatin1String("</path>"));
    if (from >= 0 && to > from) list.last().path = line.mid(from + 6, to - from - 6);
  }
  return list;
}

std::optional<QString> utf8(const QByteArray& bytes) {
  auto decoder = QStringDecoder(QStringDecoder::Utf8);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return text;
}

}  // namespace

namespace HashListChain {

std::optional<QByteArray> merged(const QByteArray& backup, const QByteArray& work) {
  const auto backupText = utf8(backup);
  if (!backupText) return std::nullopt;
  const QList<Entry> own = entries(*backupText);
  QSet<QString> listed;
  for (const Entry& e : own) listed.insert(e.path);

  QStringList lines{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                    QStringLiteral("<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">")};
  for (const Entry& e : own) lines += e.lines;
  for (const Entry& e : entries(utf8(work).value_or(QString())))
    if (!listed.contains(e.path)) {
      lines += e.lines;
      listed.insert(e.path);
    }
  lines += QStringLiteral("</ascmhldirectory>");
  lines += QString();
  return lines.join(QLatin1Char('\n')).toUtf8();
}

}  // namespace HashListChain
