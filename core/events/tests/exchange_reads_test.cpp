#include "core/events/exchange_reads.h"

#include "core/events/receipt_seal.h"
#include "platform/file_io.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>

// Anyone who can write the share can fill it: the cost of a pass follows what changed there, not what it holds,
// and a receipt that is not the central computer's is never parsed. Costs are counted as the bytes handed to the
// JSON parser, which is also what a pass allocates for them.
namespace {

const QDateTime t0(QDate(2026, 5, 2), QTime(9, 0, 0), QTimeZone::utc());
const QByteArray centralSeed(32, '\x11');
const QByteArray otherSeed(32, '\x22');
const QByteArray centralKey = *ReceiptSeal::publicKey(centralSeed);

// A station file of about `bytes`, its imports making the weight.
QByteArray stationBytes(const QString& name, qint64 bytes, int version = 0) {
  StationStatus s;
  s.name = name;
  s.updated = t0.addSecs(version);
  s.project = QStringLiteral("P-Gala");
  const auto add = [&](qsizetype n) {
    for (qsizetype i = s.imports.size(), end = i + n; i < end; ++i)
      s.imports.append(
          {QStringLiteral("Carte A%1 · FX6 · opérateur de la caméra principale").arg(i), t0.addSecs(i), true});
  };
  const qsizetype bare = s.encode().size();
  add(1);
  const qsizetype each = std::max<qsizetype>(1, s.encode().size() - bare);
  if (bytes > bare + each) add((bytes - bare) / each - 1);
  return s.encode();
}

QString stationPath(const QString& exchange, const QString& name) {
  return exchange + QLatin1Char('/') + EventExchange::stationFile(name);
}

void putStation(const QString& exchange, const QString& name, qint64 bytes, qint64 ageSeconds, int version = 0) {
  const QString path = stationPath(exchange, name);
  QDir().mkpath(QFileInfo(path).path());
  ASSERT_TRUE(vantel::test::writeFile(path, stationBytes(name, bytes, version)));
  FileIO::setModificationDate(path, QDateTime::currentDateTimeUtc().addSecs(-ageSeconds));
}

QStringList namesOf(const QList<StationStatus>& stations) {
  QStringList out;
  for (const StationStatus& s : stations) out << s.name;
  return out;
}

BackupReceipt receiptOf(int entries) {
  BackupReceipt r{QStringLiteral("P-Gala"), QStringLiteral("B"), QStringLiteral("Studio"), t0, {}, {}};
  for (int i = 0; i < entries; ++i)
    r.files.insert(QStringLiteral("2-RUSHS/A001/C%1.MP4").arg(i, 6, 10, QLatin1Char('0')), {1000 + i, quint64(i)});
  return r;
}

BackupReceipt signedBy(BackupReceipt r, const QByteArray& seed) {
  r.signature = *ReceiptSeal::sign(seed, r.signedBytes());
  return r;
}

}  // namespace

// Only the most recently written station files are looked at, and in name order.
TEST(ExchangeReads, StationFilesBeyondTheCapAreLeftOut) {
  const QString exchange = vantel::test::makeTempDir(QStringLiteral("echange"));
  const int count = EventExchange::maxStationFiles + 8;
  for (int i = 0; i < count; ++i)
    putStation(exchange, QStringLiteral("Poste %1").arg(i, 2, 10, QLatin1Char('0')), 200, count - i);
  QStringList newest;
  for (int i = count - EventExchange::maxStationFiles; i < count; ++i)
    newest << QStringLiteral("Poste %1").arg(i, 2, 10, QLatin1Char('0'));
  EXPECT_EQ(namesOf(EventExchange::readStations(exchange)), newest);
  ExchangeReads reads;
  EXPECT_EQ(namesOf(EventExchange::readStations(exchange, nullptr, &reads)), newest);
}

// A station file is read again only once its size or date changed, one gone is forgotten, and the changed files
// of one pass are read up to the pass's budget, the others at the next passes.
TEST(ExchangeReads, AStationFileIsReadAgainOnlyOnceItChanged) {
  const QString exchange = vantel::test::makeTempDir(QStringLiteral("echange"));
  for (int i = 0; i < 20; ++i) putStation(exchange, QStringLiteral("Poste %1").arg(i), 50'000, 100 + i);
  ExchangeReads reads;
  ASSERT_EQ(EventExchange::readStations(exchange, nullptr, &reads).size(), 20);
  const qint64 first = reads.parsedBytes();
  EXPECT_GE(first, 20 * 50'000);
  for (int pass = 0; pass < 3; ++pass) EXPECT_EQ(EventExchange::readStations(exchange, nullptr, &reads).size(), 20);
  EXPECT_EQ(reads.parsedBytes(), first) << "nothing changed: nothing parsed";

  putStation(exchange, QStringLiteral("Poste 3"), 60'000, 1, 1);
  const QList<StationStatus> after = EventExchange::readStations(exchange, nullptr, &reads);
  const qint64 rewritten = QFileInfo(stationPath(exchange, QStringLiteral("Poste 3"))).size();
  EXPECT_EQ(reads.parsedBytes(), first + rewritten);
  for (const StationStatus& s : after) {
    if (s.name == QLatin1String("Poste 3")) {
      EXPECT_EQ(s.updated, t0.addSecs(1));
    }
  }
  ASSERT_TRUE(QFile::remove(stationPath(exchange, QStringLiteral("Poste 3"))));
  EXPECT_EQ(EventExchange::readStations(exchange, nullptr, &reads).size(), 19);

  // Four heavy files written at once: no pass reads more than its budget, and every one is read in the end.
  const qint64 heavy = 3'900'000;
  for (int i = 0; i < 4; ++i) putStation(exchange, QStringLiteral("Lourd %1").arg(i), heavy, 10 + i);
  int passes = 0;
  qint64 before = reads.parsedBytes();
  qsizetype seen = 0;
  while (seen < 23 && passes < 10) {
    seen = EventExchange::readStations(exchange, nullptr, &reads).size();
    EXPECT_LE(reads.parsedBytes() - before, EventExchange::stationBytesPerPass);
    before = reads.parsedBytes();
    ++passes;
  }
  EXPECT_EQ(seen, 23);
  EXPECT_GE(passes, 2);
}

// The signature is checked on the bytes: a receipt that is not signed by the central computer, or whose entries
// changed since, builds no entry whatever its size; the central's own is read whole, once per version.
TEST(ExchangeReads, AReceiptIsParsedOnlyOnceItsSignatureHolds) {
  const BackupReceipt real = signedBy(receiptOf(20'000), centralSeed);
  BackupReceipt unsignedOne = real;
  unsignedOne.signature.clear();
  BackupReceipt altered = real;
  altered.files.first().size += 1;
  const struct {
    const char* name;
    QByteArray bytes;
    QByteArray key;
    bool taken;
  } cases[] = {
      {"the central's", real.toJson(), centralKey, true},
      {"unsigned", unsignedOne.toJson(), centralKey, false},
      {"signed by another computer", signedBy(receiptOf(20'000), otherSeed).toJson(), centralKey, false},
      {"an entry changed after signing", altered.toJson(), centralKey, false},
      {"no key taken yet", real.toJson(), {}, false},
      {"not JSON", QByteArray(200'000, 'x'), centralKey, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qint64 parsed = 0;
    const std::optional<BackupReceipt> r = BackupReceipt::fromSignedJson(c.bytes, c.key, &parsed);
    EXPECT_EQ(r.has_value(), c.taken);
    if (c.taken) {
      EXPECT_EQ(*r, real);
      EXPECT_TRUE(r->authentic(centralKey));
    }
    EXPECT_EQ(parsed > 0, c.taken);

    const QString in = vantel::test::makeTempDir(QStringLiteral("recus"));
    const QString path = *BackupReceipt::path(in, QStringLiteral("P-Gala"));
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(vantel::test::writeFile(path, c.bytes));
    ExchangeReads reads;
    bool refused = false;
    EXPECT_EQ(reads.receipt(path, c.key, &refused).has_value(), c.taken);
    EXPECT_EQ(refused, !c.taken);
    const qint64 once = reads.parsedBytes();
    EXPECT_EQ(reads.receipt(path, c.key, &refused).has_value(), c.taken);
    EXPECT_EQ(refused, !c.taken);
    EXPECT_EQ(reads.parsedBytes(), once) << "the same file: nothing parsed again";
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(reads.receipt(path, c.key, &refused));
    EXPECT_FALSE(refused) << "no file is nobody's forgery";
  }
}

// The manifest is decoded once per version; another project's, or one that does not decode, is none.
TEST(ExchangeReads, TheManifestIsDecodedOncePerVersion) {
  const QString in = vantel::test::makeTempDir(QStringLiteral("manifestes"));
  QHash<QString, EventManifest::File> files;
  for (int i = 0; i < 5000; ++i) files.insert(QStringLiteral("2-RUSHS/C%1.MP4").arg(i), {qint64(i), t0});
  const EventManifest manifest(QStringLiteral("P-Gala"), t0, files);
  manifest.write(in);
  const QString path = *EventManifest::path(in, QStringLiteral("P-Gala"));
  ExchangeReads reads;
  const std::shared_ptr<const EventManifest> first = reads.manifest(in, QStringLiteral("P-Gala"));
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, manifest);
  const qint64 once = reads.parsedBytes();
  EXPECT_EQ(once, QFileInfo(path).size());
  EXPECT_EQ(reads.manifest(in, QStringLiteral("P-Gala")), first);
  EXPECT_EQ(reads.parsedBytes(), once);

  EventManifest next = manifest;
  next.files.insert(QStringLiteral("2-RUSHS/NOUVEAU.MP4"), {7, t0});
  next.write(in);
  const std::shared_ptr<const EventManifest> second = reads.manifest(in, QStringLiteral("P-Gala"));
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->files.contains(QStringLiteral("2-RUSHS/NOUVEAU.MP4")));
  EXPECT_EQ(reads.parsedBytes(), once + QFileInfo(path).size());

  ASSERT_TRUE(vantel::test::writeFile(path, EventManifest(QStringLiteral("P-Autre"), t0, files).toJson()));
  EXPECT_FALSE(reads.manifest(in, QStringLiteral("P-Gala")));
  ASSERT_TRUE(QFile::remove(path));
  EXPECT_FALSE(reads.manifest(in, QStringLiteral("P-Gala")));
}

// A share holding what a hostile computer can put there: once read, a pass parses nothing and takes a listing's
// time. The full weights are in the benchmark; the time bound here is generous, the byte count exact.
TEST(ExchangeReads, APassOverAFullShareCostsAListing) {
  const QString exchange = vantel::test::makeTempDir(QStringLiteral("echange"));
  for (int i = 0; i < 200; ++i) putStation(exchange, QStringLiteral("Intrus %1").arg(i), 40'000, 10 + i);
  const QString receiptPath = *BackupReceipt::path(exchange, QStringLiteral("P-Gala"));
  QDir().mkpath(QFileInfo(receiptPath).path());
  BackupReceipt forged = receiptOf(50'000);
  ASSERT_TRUE(vantel::test::writeFile(receiptPath, forged.toJson()));
  QHash<QString, EventManifest::File> files;
  for (int i = 0; i < 50'000; ++i) files.insert(QStringLiteral("2-RUSHS/C%1.MP4").arg(i), {qint64(i), t0});
  EventManifest(QStringLiteral("P-Gala"), t0, files).write(exchange);

  ExchangeReads reads;
  const auto pass = [&] {
    EventExchange::readStations(exchange, nullptr, &reads);
    bool refused = false;
    EXPECT_FALSE(reads.receipt(receiptPath, centralKey, &refused));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(reads.manifest(exchange, QStringLiteral("P-Gala")));
  };
  pass();
  EXPECT_LE(reads.parsedBytes(), EventExchange::stationBytesPerPass +
                                     QFileInfo(*EventManifest::path(exchange, QStringLiteral("P-Gala"))).size())
      << "the forged receipt is never parsed";
  // The station files past the first pass's budget are read at the next ones.
  for (int i = 0; i < 3; ++i) pass();
  const qint64 settled = reads.parsedBytes();
  QElapsedTimer timer;
  timer.start();
  pass();
  EXPECT_EQ(reads.parsedBytes(), settled);
  EXPECT_LT(timer.elapsed(), 1000);
}
