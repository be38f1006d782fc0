/*
 * Reads a chain file into a list of entries, merges two such lists and writes the result out
 * again. The parser goes through the bytes once and gives up on the whole file at the first entry
 * it cannot use, so a caller never gets a chain with a gap in it. Writing puts out only what
 * parsing keeps: foreign elements and attributes do not survive a round trip.
 */
#include "core/copy/ascmhl_chain.h"

#include "common/xml_text.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString kNamespace = QStringLiteral("urn:ASC:MHL:DIRECTORY:v2.0");

// The number is checked as text and never converted, so its length has no limit and "0007" stays
// "0007".
bool isInteger(const QString& text) {
  static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
  return integer.match(text).hasMatch();
}

// The chain's own namespace, or none: a chain written without it still holds the folder's history.
bool isChainElement(const QXmlStreamReader& xml, QStringView name) {
  return xml.name() == name && (xml.namespaceUri() == kNamespace || xml.namespaceUri().isEmpty());
}

}  // namespace

std::optional<ASCMHLChain> ASCMHLChain::parse(const QByteArray& bytes) {
  QXmlStreamReader xml(bytes);
  while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::StartElement) {
    // A document type could declare entities; a chain has no use for one.
    if (xml.tokenType() == QXmlStreamReader::DTD) return std::nullopt;
  }
  if (xml.tokenType() != QXmlStreamReader::StartElement || !isChainElement(xml, u"ascmhldirectory"))
    return std::nullopt;

  ASCMHLChain chain;
  while (xml.readNextStartElement()) {
    if (!isChainElement(xml, u"hashlist")) {
      xml.skipCurrentElement();
      continue;
    }
    Entry entry;
    for (const QXmlStreamAttribute& a : xml.attributes()) {
      // An attribute without a prefix has no namespace, even where the element has a default one,
      // hence the test for an empty URI.
      if (a.name() != u"sequencenr" || !a.namespaceUri().isEmpty()) continue;
      entry.sequence = a.value().trimmed().toString();
      if (!isInteger(entry.sequence)) return std::nullopt;
    }
    bool hasPath = false;
    bool hasC4 = false;
    while (xml.readNextStartElement()) {
      // The first path and the first C4 count; a second one of either falls through to the last
      // branch and is skipped.
      if (isChainElement(xml, u"path") && !hasPath) {
        entry.path = xml.readElementText();
        hasPath = true;
      } else if (isChainElement(xml, u"c4") && !hasC4) {
        entry.c4 = xml.readElementText().trimmed();
        hasC4 = true;
      } else {
        xml.skipCurrentElement();
      }
    }
    // The inner loop ends in the same way at the closing tag and at a syntax error, so the error
    // has to be asked for.
    if (xml.hasError()) return std::nullopt;
    if (!hasPath || !hasC4 || entry.path.isEmpty()) return std::nullopt;
    chain.entries.append(entry);
  }
  while (!xml.atEnd()) xml.readNext();
  // Reading on to the end of the document is what shows a fault after the root's closing tag.
  if (xml.hasError()) return std::nullopt;
  return chain;
}

QByteArray ASCMHLChain::text() const {
  QByteArray out;
  QXmlStreamWriter xml(&out);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(2);
  xml.writeStartDocument();
  xml.writeStartElement(QStringLiteral("ascmhldirectory"));
  xml.writeAttribute(QStringLiteral("xmlns"), kNamespace);
  for (const Entry& e : entries) {
    xml.writeStartElement(QStringLiteral("hashlist"));
    if (!e.sequence.isEmpty()) XmlText::writeAttribute(xml, QStringLiteral("sequencenr"), e.sequence);
    XmlText::writeTextElement(xml, QStringLiteral("path"), e.path);
    XmlText::writeTextElement(xml, QStringLiteral("c4"), e.c4);
    xml.writeEndElement();
  }
  // An empty chain keeps its closing tag on a line of its own rather than becoming a self-closed element.
  if (entries.isEmpty()) xml.writeCharacters(QStringLiteral("\n"));
  xml.writeEndDocument();
  return out;
}

void ASCMHLChain::addMissing(const ASCMHLChain& other) {
  // The set grows with each entry appended, so a path that `other` lists twice is added once. A
  // path present in both keeps this chain's entry, even when the C4 differs.
  QSet<QString> listed;
  for (const Entry& e : entries) listed.insert(e.path);
  for (const Entry& e : other.entries)
    if (!listed.contains(e.path)) {
      entries.append(e);
      listed.insert(e.path);
    }
}
