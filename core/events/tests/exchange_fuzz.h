/*
 * Builds four small valid exchange files, damages them and passes each to its decoder, adding the
 * outcomes to a Tally. A call to one() covers the four formats in turn; the samples are rebuilt
 * each time, so no damage carries over. Nothing is asserted here: the caller seeds the generator,
 * repeats one() and judges the totals.
 */
#pragma once

// Hostile versions of the files other computers write into the event exchange folder, for the fuzz test (short)
// and the fuzz benchmark (long): each reader must give a value or nothing, never crash, and what it gives must
// survive its own round trip.

#include "core/events/backup_receipt.h"
#include "core/events/event_manifest.h"
#include "core/events/event_status.h"
#include "tests/support/fuzz_bytes.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <random>

namespace exchange_fuzz {

// Totals add up over calls to one(), which adds 4 to tried, so 5000 calls give 20000. A round trip
// is tested only on a decoded input, hence roundTripFailures <= decoded <= tried.
struct Tally {
  qint64 tried = 0;
  qint64 decoded = 0;
  qint64 roundTripFailures = 0;
};

inline QByteArray sampleStatus() {
  EventStatus s;
  s.central = QStringLiteral("Régie");
  s.project = QStringLiteral("P-A");
  s.updated = QDateTime::fromString(QStringLiteral("2024-06-01T09:30:00Z"), Qt::ISODate);
  s.cards = {{QStringLiteral("A001"), QStringLiteral("FX6"), QStringLiteral("op"), 1, 2, QStringLiteral("s"), true,
              s.updated}};
  s.folders = {{QStringLiteral("2-RUSHS/A001"), 1, 1}};
  s.transfers = {{QStringLiteral("t"), 1, 2, 3.5, s.updated}};
  s.disks = {{QStringLiteral("Travail"), QStringLiteral("T7"), 5}};
  // The id is new at each call, so this sample differs between runs even with the same seed.
  s.log = {{QUuid::createUuid(), s.updated, QStringLiteral("Carte"), 0}};
  s.lastSync = s.updated;
  return s.encode();
}

inline QByteArray sampleStation() {
  StationStatus s;
  s.name = QStringLiteral("Monteur");
  s.updated = QDateTime::fromString(QStringLiteral("2024-06-01T09:30:00Z"), Qt::ISODate);
  s.project = QStringLiteral("P-A");
  s.workFree = 3;
  // The last field is empty here and filled in sampleStatus, so both forms get encoded.
  s.transfers = {{QStringLiteral("t"), 1, 2, 3.5, std::nullopt}};
  s.imports = {{QStringLiteral("A001"), s.updated, true}};
  s.subProjects = QStringList{QStringLiteral("Général")};
  return s.encode();
}

inline QByteArray sampleManifest() {
  return QByteArrayLiteral(
      "{\"project\":\"P-A\",\"updated\":\"2024-06-01T09:30:00Z\",\"files\":{\"2-RUSHS/A001/a.mov\":"
      "{\"size\":10,\"modified\":\"2024-06-01T09:00:00Z\"}}}");
}

inline QByteArray sampleReceipt() {
  return QByteArrayLiteral(
      "{\"project\":\"P-A\",\"disk\":\"d\",\"diskName\":\"S\",\"updated\":\"2024-06-01T09:30:00Z\",\"files\":"
      "{\"2-RUSHS/A001/a.mov\":{\"size\":10,\"xxh64\":\"0123456789abcdef\"}}}");
}

// Values that stand in for any JSON value: wrong types, extremes, deep nesting.
inline QByteArray hostileValue(std::mt19937_64& rng) {
  static const char* values[] = {"null",
                                 "true",
                                 "-1",
                                 "1e999",
                                 "-1e999",
                                 "1.5",
                                 "9007199254740993",
                                 "\"\"",
                                 "\"2024-13-45T99:99:99Z\"",
                                 "[]",
                                 "{}",
                                 R"("\u0000")",
                                 R"("\ud800")",
                                 "[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]",
                                 "\"../../etc/passwd\"",
                                 "0"};
  return values[rng() % std::size(values)];
}

inline QByteArray mutate(const QByteArray& bytes, std::mt19937_64& rng) {
  return fuzz_bytes::mutate(bytes, rng, 7, 8, hostileValue, [&rng](QByteArray& b, qsizetype at) {
    if (rng() % 2) {
      b = b.repeated(2);  // doubled
      return;
    }
    // a value replaced
    const qsizetype colon = b.indexOf(':', at);
    // The search ignores quotes and nesting. With at = 0, {"a":1,"b":2} has its colon at 4 and
    // comma at 6, so only the 1 is replaced; a colon inside a time, or a value that opens an
    // object, makes the cut break the structure. With no comma after the colon the bytes stay as
    // they are.
    const qsizetype end = colon < 0 ? -1 : b.indexOf(',', colon);
    if (colon >= 0 && end > colon) b.replace(colon + 1, end - colon - 1, hostileValue(rng));
  });
}

// One hostile file for each reader.
inline void one(std::mt19937_64& rng, Tally& tally) {
  // Drawn once per call, so all four readers get random bytes in the same round, about one round
  // in eight.
  const bool noise = rng() % 8 == 0;
  auto input = [&](const QByteArray& sample) { return noise ? fuzz_bytes::random(rng) : mutate(sample, rng); };
  tally.tried += 4;
  if (const auto s = EventStatus::decode(input(sampleStatus()))) {
    ++tally.decoded;
    // Compares optionals: a second decode that gives nothing counts as a failure, as does a
    // different value.
    if (EventStatus::decode(s->encode()) != s) ++tally.roundTripFailures;
  }
  if (const auto s = StationStatus::decode(input(sampleStation()))) {
    ++tally.decoded;
    if (StationStatus::decode(s->encode()) != s) ++tally.roundTripFailures;
  }
  if (const auto m = EventManifest::fromJson(input(sampleManifest()))) {
    ++tally.decoded;
    // Here, and for the receipt below, the second read only has to give a value; the contents are
    // not compared.
    if (!EventManifest::fromJson(m->toJson())) ++tally.roundTripFailures;
  }
  if (const auto r = BackupReceipt::fromJson(input(sampleReceipt()))) {
    ++tally.decoded;
    if (!BackupReceipt::fromJson(r->toJson())) ++tally.roundTripFailures;
  }
}

}  // namespace exchange_fuzz
