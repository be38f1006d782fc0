#pragma once

// Hostile chain files for the reader of "ascmhl_chain.xml" (a project folder may come from anywhere): it must give a
// chain or nothing, never crash, and what it gives must read back the same once written in our layout.

#include "core/copy/ascmhl_chain.h"
#include "tests/support/fuzz_bytes.h"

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

inline QByteArray mutate(const QByteArray& bytes, std::mt19937_64& rng) {
  return fuzz_bytes::mutate(bytes, rng, 6, 16, hostilePiece, [&rng](QByteArray& b, qsizetype at) {
    b.insert(at, b.mid(at, qsizetype(rng() % 200)));  // a stretch doubled
  });
}

// One hostile chain: read, and when it reads, written in our layout and read again.
inline void one(std::mt19937_64& rng, Tally& tally) {
  const QByteArray input = rng() % 8 == 0 ? fuzz_bytes::random(rng) : mutate(sampleChain(), rng);
  ++tally.tried;
  const auto chain = ASCMHLChain::parse(input);
  if (!chain) return;
  ++tally.read;
  const auto again = ASCMHLChain::parse(chain->text());
  if (!again || again->entries != chain->entries) ++tally.roundTripFailures;
}

}  // namespace ascmhl_chain_fuzz
