#include "core/copy/ascmhl.h"

#include "common/vantel_error.h"
#include "common/xml_text.h"
#include "core/copy/ascmhl_chain.h"
#include "core/copy/c4_id.h"
#include "core/copy/xxh64.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUuid>
#include <QXmlStreamWriter>

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>

namespace ASCMHL {

namespace {

// A list or the chain takes milliseconds to write: one left beside its name for an hour is from a write that ended.
constexpr qint64 leftPartialAge = 60 * 60;

std::mutex& chainWrites() {
  static std::mutex lock;
  return lock;
}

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

// One more than the highest number in use among the list names and the chain's entries, so that a deleted list never
// makes two lists share a number. A number past what a list number can be is refused, never wrapped round.
int nextSequence(const QStringList& names, const QList<ASCMHLChain::Entry>& entries) {
  qint64 highest = 0;
  const auto take = [&](const QString& digits, const QString& where) {
    bool ok = false;
    const qint64 n = digits.toLongLong(&ok);
    if (!ok || n >= std::numeric_limits<int>::max())
      throw VantelError(QStringLiteral("numéro de liste trop grand (%1) dans « %2 »").arg(digits, where));
    highest = std::max(highest, n);
  };
  static const QRegularExpression leading(QStringLiteral("^([0-9]+)_"));
  for (const QString& n : names)
    if (const auto m = leading.match(n); m.hasMatch()) take(m.captured(1), n);
  for (const ASCMHLChain::Entry& e : entries)
    if (!e.sequence.isEmpty()) take(e.sequence, QStringLiteral("ascmhl_chain.xml"));
  return int(highest) + 1;
}

bool everywhere(const CopyResult& r) {
  return !r.verified.isEmpty() && std::all_of(r.verified.cbegin(), r.verified.cend(), [](bool ok) { return ok; });
}

// The files a list holds: verified on every disk they were copied to, by path.
QList<CopyResult> listed(const QList<CopyResult>& results) {
  QList<CopyResult> kept;
  for (const CopyResult& r : results)
    if (everywhere(r) && describable(r.file.relativeTarget)) kept.append(r);
  std::stable_sort(kept.begin(), kept.end(), [](const CopyResult& a, const CopyResult& b) {
    return scalarLess(a.file.relativeTarget, b.file.relativeTarget);
  });
  return kept;
}

}  // namespace

bool describable(const QString& relativePath) {
  return !FsName::hasEscapes(relativePath) && XmlText::carried(relativePath) == relativePath;
}

QString reportsFolder() { return QStringLiteral("LOGS INGEST"); }

QString xmlDate(const QDateTime& date) { return xmlDate(date, QTimeZone::systemTimeZone()); }

QString xmlDate(const QDateTime& date, const QTimeZone& zone) {
  const QDateTime local = date.toTimeZone(zone);
  QString s = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
  const int offset = local.offsetFromUtc();
  if (offset == 0) return s + QLatin1Char('Z');
  const int minutes = std::abs(offset) / 60;
  return s + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
         QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QByteArray listText(const QList<CopyResult>& results, const QDateTime& endedAt, const QString& hostname,
                    const QString& toolVersion) {
  const QList<CopyResult> files = listed(results);
  // Read once for the list: a date turned to local time on its own looks the zone up again, for each file.
  const QTimeZone zone = QTimeZone::systemTimeZone();
  const QString ended = xmlDate(endedAt, zone);
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(2);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("hashlist"));
  xml.writeAttribute(QStringLiteral("version"), QStringLiteral("2.0"));
  // As a plain attribute: a declared namespace would be written before the version.
  xml.writeAttribute(QStringLiteral("xmlns"), QStringLiteral("urn:ASC:MHL:v2.0"));

  xml.writeStartElement(QStringLiteral("creatorinfo"));
  XmlText::writeTextElement(xml, QStringLiteral("creationdate"), ended);
  XmlText::writeTextElement(xml, QStringLiteral("hostname"), hostname);
  xml.writeStartElement(QStringLiteral("tool"));
  XmlText::writeAttribute(xml, QStringLiteral("version"), toolVersion);
  xml.writeCharacters(QStringLiteral("Vantel"));
  xml.writeEndElement();
  xml.writeEndElement();

  xml.writeStartElement(QStringLiteral("processinfo"));
  XmlText::writeTextElement(xml, QStringLiteral("process"), QStringLiteral("in-place"));
  xml.writeStartElement(QStringLiteral("ignore"));
  XmlText::writeTextElement(xml, QStringLiteral("pattern"), QStringLiteral(".DS_Store"));
  XmlText::writeTextElement(xml, QStringLiteral("pattern"), QStringLiteral("ascmhl"));
  // The import's own reports land in the hashed folder after their card's list; without this every check of the
  // folder would find files that no list references.
  XmlText::writeTextElement(xml, QStringLiteral("pattern"), reportsFolder());
  xml.writeEndElement();
  xml.writeEndElement();

  // The schema wants at least one entry in <hashes>: a list without files has no <hashes> at all.
  if (!files.isEmpty()) {
    xml.writeStartElement(QStringLiteral("hashes"));
    for (const CopyResult& r : files) {
      xml.writeStartElement(QStringLiteral("hash"));
      xml.writeStartElement(QStringLiteral("path"));
      xml.writeAttribute(QStringLiteral("size"), QString::number(r.file.source.size));
      xml.writeAttribute(QStringLiteral("lastmodificationdate"), xmlDate(r.file.source.modified, zone));
      XmlText::writeText(xml, r.file.relativeTarget);
      xml.writeEndElement();
      xml.writeStartElement(QStringLiteral("xxh64"));
      xml.writeAttribute(QStringLiteral("action"), QStringLiteral("original"));
      xml.writeAttribute(QStringLiteral("hashdate"), ended);
      xml.writeCharacters(xxh64Hex(r.sourceHash));
      xml.writeEndElement();
      xml.writeEndElement();
    }
    xml.writeEndElement();
  }
  xml.writeEndDocument();
  return out;
}

Written write(const QList<CopyResult>& results, const QString& projectFolder, const QDateTime& startedAt,
              const QDateTime& endedAt, const QString& hostname, const QString& toolVersion) {
  const QString folder = QDir::cleanPath(projectFolder) + QStringLiteral("/ascmhl");
  FileIO::makeFolders(folder);
  const QString chainPath = folder + QStringLiteral("/ascmhl_chain.xml");
  // Cards copied at the same time into one project end together: the number, the list and the chain are read and
  // written by one of them at a time, or each would extend the chain it read and drop the others' lists from it.
  std::lock_guard guard(chainWrites());

  // The chain's earlier entries. One that exists but does not parse is set aside, never extended, so that its
  // history is not replaced by the new entry alone.
  std::optional<ASCMHLChain> chain;
  const bool chainExists = FileIO::exists(chainPath);
  if (chainExists) {
    try {
      // A regular file of its own only: a link is not followed and a FIFO is never waited on. What stands there
      // otherwise is no chain of this folder, and is set aside like one that does not parse.
      FileHandle file = FileHandle::openRead(chainPath);
      if (file.sizeAtOpen() <= maxChainBytes) {
        // Read to its end, up to one byte past the limit: a file that grew since it was opened is no smaller for it.
        QByteArray bytes(file.sizeAtOpen() + 1, Qt::Uninitialized);
        qint64 got = file.read(bytes.data(), bytes.size());
        while (got == bytes.size() && got <= maxChainBytes) {
          bytes.resize(std::min(bytes.size() * 2, maxChainBytes + 1));
          got += file.read(bytes.data() + got, bytes.size() - got);
        }
        bytes.truncate(got);
        if (bytes.size() <= maxChainBytes) chain = ASCMHLChain::parse(bytes);
      }
    } catch (const FileError&) {
      // unreadable: set aside below
    }
  }

  const QStringList names = QDir(folder).entryList(QDir::Files);
  QStringList lists;
  for (const QString& n : names)
    if (n.endsWith(QLatin1String(".mhl"))) lists.append(n);
  const int sequence = nextSequence(lists, chain ? chain->entries : QList<ASCMHLChain::Entry>());

  if (chainExists && !chain) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd_HHmmss'Z'"));
    QString aside = folder + QStringLiteral("/ascmhl_chain-illisible-") + stamp + QStringLiteral(".xml");
    for (int n = 2; FileIO::exists(aside); ++n)
      aside = folder + QStringLiteral("/ascmhl_chain-illisible-%1-%2.xml").arg(stamp).arg(n);
    FileIO::moveNoReplace(chainPath, aside);
  }

  const QByteArray list = listText(results, endedAt, hostname, toolVersion);
  const QString number = QStringLiteral("%1").arg(sequence, 4, 10, QLatin1Char('0'));
  const QString stamp = startedAt.toUTC().toString(QStringLiteral("yyyy-MM-dd_HHmmss'Z'"));
  // A long project name is cut at a whole character, its number and date kept.
  const QString project =
      FsName::cutToBytes(QFileInfo(QDir::cleanPath(projectFolder)).fileName(),
                         FsName::maxNameBytes -
                             FsName::encode(number + QStringLiteral("__") + stamp + QStringLiteral(".mhl")).size());
  const QString name = number + u'_' + project + u'_' + stamp + QStringLiteral(".mhl");
  const QString listPath = folder + QLatin1Char('/') + name;
  // Written beside its place and moved in once whole: a list cut short by a full or pulled disk never stands under a
  // list's name, where every check of the folder would stop at it and the next list would skip its number.
  const QString part = QStringLiteral(".part");
  // What a write ended by a crash left beside its list or the chain goes: only a name this writer gives, old enough
  // that no writer elsewhere (another computer on a shared project) is still on it.
  static const QRegularExpression ownPartial(
      QStringLiteral("^(?:[0-9]{4,}_.*\\.part|ascmhl_chain\\.xml\\.[0-9a-f]{8}\\.tmp)$"));
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-leftPartialAge);
  for (const QFileInfo& f :
       QDir(folder).entryInfoList({QStringLiteral("*.part"), QStringLiteral("ascmhl_chain.xml.*.tmp")},
                                  QDir::Files | QDir::NoSymLinks))
    if (ownPartial.match(f.fileName()).hasMatch() && f.lastModified().toUTC() < before)
      FileIO::removeFile(f.filePath());
  const QString partial =
      folder + QLatin1Char('/') + FsName::cutToBytes(name, FsName::maxNameBytes - FsName::encode(part).size()) + part;
  FileHandle listFile = FileHandle::createNew(partial);
  try {
    writeWhole(listFile, list);
    FileIO::moveNoReplace(partial, listPath);
  } catch (...) {
    FileIO::removeFile(partial);
    throw;
  }

  ASCMHLChain extended = chain.value_or(ASCMHLChain());
  extended.entries.append({QString::number(sequence), name, C4ID::of(list)});
  const QString temporary =
      chainPath + QStringLiteral(".") + QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".tmp");
  try {
    FileHandle chainFile = FileHandle::createNew(temporary);
    writeWhole(chainFile, extended.text());
    FileIO::replace(temporary, chainPath);
  } catch (const FileError&) {
    FileIO::removeFile(temporary);
    throw;
  }
  // The list and the chain count once their names are on the disk, not only their bytes.
  FileIO::syncFolder(folder);
  QStringList undescribed;
  for (const CopyResult& r : results)
    if (everywhere(r) && !describable(r.file.relativeTarget)) undescribed.append(r.file.relativeTarget);
  return {listPath, chainPath, sequence, int(listed(results).size()), undescribed};
}

}  // namespace ASCMHL
