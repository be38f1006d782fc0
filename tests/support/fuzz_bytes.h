#pragma once

// Blind edits for the fuzz harnesses: what a broken disk, a transfer cut short or a hostile sender makes of a file.

#include <QByteArray>

#include <random>

namespace fuzz_bytes {

// Up to 512 random bytes: a file that is nothing of its kind.
inline QByteArray random(std::mt19937_64& rng) {
  QByteArray b(qsizetype(rng() % 512), Qt::Uninitialized);
  for (char& c : b) c = char(rng());
  return b;
}

// One to four edits of `bytes`, each one of `kinds`: a byte changed, cut short, `piece(rng)` inserted, up to
// `lostMost` bytes lost, a run of one byte; from the sixth kind on, the harness's own `edit(bytes, at)`, which knows
// the file's shape.
template <class Piece, class Edit>
QByteArray mutate(QByteArray bytes, std::mt19937_64& rng, int kinds, int lostMost, Piece piece, Edit edit) {
  const int edits = 1 + int(rng() % 4);
  for (int e = 0; e < edits && !bytes.isEmpty(); ++e) {
    const auto at = qsizetype(rng() % quint64(bytes.size()));
    switch (rng() % quint64(kinds)) {
      case 0: bytes[at] = char(rng()); break;
      case 1: bytes.truncate(at); break;
      case 2: bytes.insert(at, piece(rng)); break;
      case 3: bytes.remove(at, qsizetype(1 + rng() % quint64(lostMost))); break;
      case 4: bytes.insert(at, QByteArray(qsizetype(rng() % 64), char(rng()))); break;
      default: edit(bytes, at); break;
    }
  }
  return bytes;
}

}  // namespace fuzz_bytes
