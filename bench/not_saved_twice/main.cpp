// Times how many of a card's files the library knows on fewer than two disks, on a library of many ingested files,
// against the earlier way of answering it (every ingested file of the library decoded at each call) measured in the
// same run on the same library.
// Usage: not_saved_twice [ingested files]   (default 100000)

#include "core/copy/card_hash_check.h"
#include "core/copy/xxh64.h"
#include "core/library/library.h"
#include "core/database/app_database.h"
#include "core/database/verified_disks.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

FileFingerprint fileOf(int card, int index) {
  return {QStringLiteral("PRIVATE/M4ROOT/CLIP/C%1.MP4").arg(index + 1, 4, 10, QLatin1Char('0')),
          // Camera files of a few hundred MB; now and then two of the same size.
          300'000'000 + qint64((card * 7919 + index * 104729) % 200'000'000),
          QDateTime::fromSecsSinceEpoch(1'750'000'000 + card * 3600 + index * 20, Qt::UTC)};
}

// The earlier answer: every row decoded.
// The card of this library: each file's bytes hash to its size, as its copies were verified.
std::optional<quint64> cardDigest(const FileFingerprint& f) { return quint64(f.size); }

int everyRow(DatabaseConnection& db, const QSet<FileFingerprint>& files, const QHash<QString, QString>& disks) {
  QHash<FileFingerprint, QHash<quint64, QSet<QString>>> volumes;
  Query query = db.prepare("SELECT fileFingerprint, verifiedOn, xxh64 FROM ingestFile");
  while (query.step()) {
    const auto f = FileFingerprint::fromJson(query.text(0).toUtf8());
    if (f && files.contains(*f))
      volumes[*f][query.text(2).toULongLong(nullptr, 16)].unite(VerifiedDisks::parse(query.text(1)));
  }
  QHash<FileFingerprint, CardHashCheck::DisksByDigest> onDisks;
  for (auto it = volumes.cbegin(); it != volumes.cend(); ++it)
    for (auto d = it->cbegin(); d != it->cend(); ++d)
      onDisks[it.key()].insert(d.key(), VerifiedDisks::physical(d.value(), disks));
  return CardHashCheck::notSavedTwice(files, onDisks, cardDigest);
}

template <class F>
double medianMs(int runs, F f) {
  std::vector<double> ms;
  for (int i = 0; i < runs; ++i) {
    const auto t = Clock::now();
    f();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
  }
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int rows = argc > 1 ? std::max(1000, atoi(argv[1])) : 100000;
  const int perCard = 500, cards = rows / perCard;
  QTemporaryDir dir;
  const auto db = Library::open(dir.path() + QStringLiteral("/vantel.sqlite"));
  db->queue().write([&](DatabaseConnection& c) {
    for (int card = 0; card < cards; ++card) {
      c.prepare("INSERT INTO ingest(date, camera, project, mode, status) VALUES (?, 'FX6', 'P-Bench', 2, 'complete')")
          .bind(QDateTime::fromSecsSinceEpoch(1'750'000'000 + card * 3600, Qt::UTC))
          .run();
      const qint64 id = c.lastInsertRowid();
      for (int i = 0; i < perCard; ++i)
        c.prepare(
             "INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, relativeTarget, xxh64) "
             "VALUES (?, ?, ?, ?, ?)")
            .bind(id, QString::fromUtf8(fileOf(card, i).toJson()), i % 10 ? "W,B" : "W", fileOf(card, i).name,
                  xxh64Hex(quint64(fileOf(card, i).size)))
            .run();
    }
  });

  // What an event asks each minute: the few files of a card none of its imports copied; and a whole card.
  const QSet<FileFingerprint> few{fileOf(cards / 2, 3), fileOf(cards / 2, 10), fileOf(cards + 1, 0)};
  QSet<FileFingerprint> whole;
  for (int i = 0; i < perCard; ++i) whole.insert(fileOf(cards / 3, i));
  const QHash<QString, QString> disks;

  std::printf("library: %d ingested files (%d cards of %d)\n", cards * perCard, cards, perCard);
  for (const auto& [name, set] : {std::pair{"3 files of a card", few}, std::pair{"a card of 500 files", whole}}) {
    int a = 0, b = 0;
    const double before =
        medianMs(9, [&] { db->queue().read([&](DatabaseConnection& c) { a = everyRow(c, set, disks); }); });
    const double after = medianMs(9, [&] {
      db->queue().read([&](DatabaseConnection& c) { b = AppDatabase::notSavedTwice(c, set, disks, cardDigest); });
    });
    std::printf("%-20s every row decoded: %8.2f ms   indexed: %8.3f ms   ratio %6.0fx   (answers %d, %d)\n", name,
                before, after, before / std::max(after, 1e-6), a, b);
    if (a != b) return 1;
  }

  // The index is made once, when a library that does not have it yet is opened.
  db->queue().write([](DatabaseConnection& c) { c.execute("DROP INDEX ingestFile_fp_size"); });
  const QString path = db->queue().path();
  const double opening = medianMs(1, [&] { Library::open(path); });
  std::printf("first opening, index made over %d ingested files: %.0f ms\n", cards * perCard, opening);
  return 0;
}
