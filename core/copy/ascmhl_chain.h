#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The chain "ascmhl_chain.xml" of an "ascmhl" folder: every hash list of the folder in order, with the C4 identifier
// of its content. Read with an XML parser, so that a chain another tool wrote in its own layout reads as well as ours;
// always written back in our layout.
struct ASCMHLChain {
  struct Entry {
    QString sequence;  // "sequencenr" as written, a decimal integer; empty when the entry has none
    QString path;      // the list's file name inside the folder
    QString c4;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  QList<Entry> entries;

  // Nothing when the bytes are not a chain: not well-formed XML, a document type declaration (entities are never
  // expanded), another root element, an entry without its path or C4, or a sequence number that is no integer.
  // Other elements, comments and attributes are left out.
  static std::optional<ASCMHLChain> parse(const QByteArray& bytes);

  // The whole file: declaration, root, the entries in order, a final line feed.
  QByteArray text() const;

  // Entries of `other` whose list this chain does not name yet, appended in their order.
  void addMissing(const ASCMHLChain& other);
};
