#pragma once

// Hostile chain files for the reader of "ascmhl_chain.xml" (a project folder may come from anywhere): it must give a
// chain or nothing, never crash, and what it gives must read back the same once written in our layout.

#include "core/copy/ascmhl_chain.h"

#include <QByteArray>

#include <iterator>
#include <random>

namespace ascmhl_chain_fuzz {

struct Tally {
  qint64 tried = 0;
  qint64 read = 0;
  qint64 roundTripFailures = 0;
};

inline QByteArray sampleChain() {
  ASCMHLChain chain;
  chain.entries = {{QStringLiteral("1"), QStringLiteral("0001_P-Mariage_2025-06-14_093012Z.mhl"),
                    QStringLiteral(
                        "c45XyDwWmrPQwJPdULBhma6LGNaLghKtN7R9vLn2tFMepZpKCSzaSV8g6uF2bBQPtZ8Q5dSbUMpsAcFoCNPxfAdGfP")},
                   {QStringLiteral("2"), QStringLiteral("0002_P-Mariage & \"fils\" <été>.mhl"), QStringLiteral("c4x")},
                   {QString(), QStringLiteral("sans numéro.mhl"), QStringLiteral("c4y")}};
  return chain.text();
}

// Pieces of XML that stand for what another tool, a broken disk or a hostile folder may hold.
inline QByteArray hostilePiece(std::mt19937_64& rng) {
  static const char* pieces[] = {
      "<!DOCTYPE ascmhldirectory [<!ENTITY x \"y\">]>",
      "&x;",
      "&#0;",
      "&#x110000;",
      "&amp;",
      "<![CDATA[</path>]]>",
      "<!-- -->",
      "<?pi x?>",
      "<hashlist sequencenr=\"99999999999999999999\">",
      "<hashlist sequencenr=\"-1\">",
      "<path></path>",
      "<c4/>",
      "</hashlist>",
      "</ascmhldirectory>",
      "<a:path xmlns:a=\"urn:autre\">x</a:path>",
      "\xff\xfe",
      "\xed\xa0\x80",
      "\r\n\t",
      "<a><a><a><a><a><a><a><a><a><a><a><a></a></a></a></a></a></a></a></a></a></a></a></a>"};
  return pieces[rng() % std::size(pieces)];
}

inline QByteArray mutate(QByteArray bytes, std::mt19937_64& rng) {
  const int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
    const auto at = qsizetype(rng() % quint64(bytes.size()));
    switch (rng() % 6) {
      case 0: bytes[at] = char(rng()); break;                                           // a byte changed
      case 1: bytes.truncate(at); break;                                                // cut short
      case 2: bytes.insert(at, hostilePiece(rng)); break;                               // a piece inserted
      case 3: bytes.remove(at, qsizetype(1 + rng() % 16)); break;                       // bytes lost
      case 4: bytes.insert(at, QByteArray(qsizetype(rng() % 64), char(rng()))); break;  // a run of one byte
      default: bytes.insert(at, bytes.mid(at, qsizetype(rng() % 200))); break;          // a stretch doubled
    }
  }
  return bytes;
}

inline QByteArray randomBytes(std::mt19937_64& rng) {
  QByteArray b(qsizetype(rng() % 512), Qt::Uninitialized);
  for (char& c : b) c = char(rng());
  return b;
}

// One hostile chain: read, and when it reads, written in our layout and read again.
inline void one(std::mt19937_64& rng, Tally& tally) {
  const QByteArray input = rng() % 8 == 0 ? randomBytes(rng) : mutate(sampleChain(), rng);
  ++tally.tried;
  const auto chain = ASCMHLChain::parse(input);
  if (!chain) return;
  ++tally.read;
  const auto again = ASCMHLChain::parse(chain->text());
  if (!again || again->entries != chain->entries) ++tally.roundTripFailures;
}

}  // namespace ascmhl_chain_fuzz
