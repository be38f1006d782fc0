#include "core/copy/ascmhl.h"

#include "core/common/xml_text.h"

#include "core/copy/c4_id.h"
#include "core/copy/xxh64.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>

namespace ASCMHL {

namespace {

// Ascending by Unicode scalar values of the composed texts.
bool scalarLess(const QString& a, const QString& b) {
  const QList<uint> x = a.normalized(QString::NormalizationForm_C).toUcs4();
  const QList<uint> y = b.normalized(QString::NormalizationForm_C).toUcs4();
  return std::lexicographical_compare(x.cbegin(), x.cend(), y.cbegin(), y.cend());
}

void writeWhole(FileHandle& file, const QByteArray& bytes) {
  file.write(bytes.constData(), bytes.size());
  file.flushToMedium();
  file.close();
}

// The highest sequence number among the list names and the chain's entries.
int highestSequence(const QStringList& names, const QStringList& chainLines) {
  int highest = 0;
  static const QRegularExpression leading(QStringLiteral("^(\\d+)_"));
  for (const QString& n : names) {
    if (const auto m = leading.match(n); m.hasMatch()) highest = std::max(highest, m.captured(1).toInt());
  }
  static const QRegularExpression entry(QStringLiteral("sequencenr=\"(\\d+)\""));
  for (const QString& line : chainLines) {
    if (const auto m = entry.match(line); m.hasMatch()) highest = std::max(highest, m.captured(1).toInt());
  }
  return highest;
}

}  // namespace

QString escape(const QString& text) { return XmlText::escape(text); }

QString xmlDate(const QDateTime& date) {
  const QDateTime local = date.toLocalTime();
  QString s = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
  const int offset = local.offsetFromUtc();
  if (offset == 0) return s + QLatin1Char('Z');
  const int minutes = std::abs(offset) / 60;
  return s + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
         QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

Written write(const QList<CopyResult>& results, const QString& projectFolder, const QDateTime& startedAt,
              const QDateTime& endedAt, const QString& hostname, const QString& toolVersion) {
  const QString folder = QDir::cleanPath(projectFolder) + QStringLiteral("/ascmhl");
  FileIO::makeFolders(folder);
  const QString chainPath = folder + QStringLiteral("/ascmhl_chain.xml");

  // The chain's earlier entries. One that exists but cannot be read is set aside, so that its history is not
  // replaced by the new entry alone.
  QStringList kept;
  if (FileIO::exists(chainPath)) {
    QFile chain(chainPath);
    bool readable = chain.open(QIODevice::ReadOnly);
    QString text;
    if (readable) {
      const QByteArray bytes = chain.readAll();
      auto decode = QStringDecoder(QStringDecoder::Utf8);
      text = decode(bytes);
      readable = chain.error() == QFileDevice::NoError && !decode.hasError() &&
                 text.contains(QLatin1String("<ascmhldirectory"));
    }
    if (readable) {
      for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("<hashlist")) || line.contains(QLatin1String("<path>")) ||
            line.contains(QLatin1String("<c4>")) || line.contains(QLatin1String("</hashlist>")))
          kept.append(line);
      }
    } else {
      const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd_HHmmss'Z'"));
      QString aside = folder + QStringLiteral("/ascmhl_chain-illisible-") + stamp + QStringLiteral(".xml");
      for (int n = 2; FileIO::exists(aside); ++n)
        aside = folder + QStringLiteral("/ascmhl_chain-illisible-%1-%2.xml").arg(stamp).arg(n);
      FileIO::moveNoReplace(chainPath, aside);
    }
  }

  // One more than the highest number in use, so that a deleted list never makes two lists share a number.
  const QStringList names = QDir(folder).entryList(QDir::Files);
  QStringList lists;
  for (const QString& n : names)
    if (n.endsWith(QLatin1String(".mhl"))) lists.append(n);
  const int sequence = highestSequence(lists, kept) + 1;

  QList<CopyResult> listed;
  for (const CopyResult& r : results) {
    const bool everywhere =
        !r.verified.isEmpty() && std::all_of(r.verified.cbegin(), r.verified.cend(), [](bool ok) { return ok; });
    if (everywhere) listed.append(r);
  }
  std::stable_sort(listed.begin(), listed.end(), [](const CopyResult& a, const CopyResult& b) {
    return scalarLess(a.file.relativeTarget, b.file.relativeTarget);
  });

  const QString ended = xmlDate(endedAt);
  QStringList lines{
      QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
      QStringLiteral("<hashlist version=\"2.0\" xmlns=\"urn:ASC:MHL:v2.0\">"),
      QStringLiteral("  <creatorinfo>"),
      QStringLiteral("    <creationdate>") + ended + QStringLiteral("</creationdate>"),
      QStringLiteral("    <hostname>") + escape(hostname) + QStringLiteral("</hostname>"),
      QStringLiteral("    <tool version=\"") + escape(toolVersion) + QStringLiteral("\">Vantel</tool>"),
      QStringLiteral("  </creatorinfo>"),
      QStringLiteral("  <processinfo>"),
      QStringLiteral("    <process>in-place</process>"),
      QStringLiteral("    <ignore>"),
      QStringLiteral("      <pattern>.DS_Store</pattern>"),
      QStringLiteral("      <pattern>ascmhl</pattern>"),
      QStringLiteral("    </ignore>"),
      QStringLiteral("  </processinfo>"),
  };
  // The schema wants at least one entry in <hashes>: a list without files has no <hashes> at all.
  if (!listed.isEmpty()) lines << QStringLiteral("  <hashes>");
  for (const CopyResult& r : listed) {
    lines << QStringLiteral("    <hash>")
          << QStringLiteral("      <path size=\"%1\" lastmodificationdate=\"%2\">%3</path>")
                 .arg(r.file.source.size)
                 .arg(xmlDate(r.file.source.modified), escape(r.file.relativeTarget))
          << QStringLiteral("      <xxh64 action=\"original\" hashdate=\"%1\">%2</xxh64>").arg(ended, xxh64Hex(r.sourceHash))
          << QStringLiteral("    </hash>");
  }
  if (!listed.isEmpty()) lines << QStringLiteral("  </hashes>");
  lines << QStringLiteral("</hashlist>") << QString();
  const QByteArray list = lines.join(QLatin1Char('\n')).toUtf8();

  const QString name = QStringLiteral("%1_%2_%3.mhl")
                           .arg(sequence, 4, 10, QLatin1Char('0'))
                           .arg(QFileInfo(QDir::cleanPath(projectFolder)).fileName(),
                                startedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd_HHmmss'Z'")));
  const QString listPath = folder + QLatin1Char('/') + name;
  FileHandle listFile = FileHandle::createNew(listPath);
  writeWhole(listFile, list);

  kept << QStringLiteral("  <hashlist sequencenr=\"%1\">").arg(sequence)
       << QStringLiteral("    <path>") + escape(name) + QStringLiteral("</path>")
       << QStringLiteral("    <c4>") + C4ID::of(list) + QStringLiteral("</c4>") << QStringLiteral("  </hashlist>");
  QStringList chain{QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"),
                    QStringLiteral("<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">")};
  chain << kept << QStringLiteral("</ascmhldirectory>") << QString();
  const QString temporary =
      chainPath + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".tmp");
  try {
    FileHandle chainFile = FileHandle::createNew(temporary);
    writeWhole(chainFile, chain.join(QLatin1Char('\n')).toUtf8());
    FileIO::replace(temporary, chainPath);
  } catch (const FileError&) {
    FileIO::removeFile(temporary);
    throw;
  }
  return {listPath, chainPath, sequence, int(listed.size())};
}

}  // namespace ASCMHL
