// Times a pass over an exchange folder filled as a hostile computer can fill it (200 station files of 3.9 MiB, an
// unsigned receipt of 53 MiB, a manifest of 58 MiB), the earlier way (every file read and parsed whole at every
// pass) against the reader kept between passes, in the same run on the same files. Memory: the bytes handed to
// the JSON parser, and the growth of the process's peak resident size.
// Usage: exchange_share [station files] [passes]   (default 200 and 5)

#include "core/events/backup_receipt.h"
#include "core/events/event_manifest.h"
#include "core/events/event_status.h"
#include "core/events/exchange_reads.h"
#include "core/events/json_file.h"
#include "core/events/receipt_seal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <chrono>
#include <cstdio>

#include <sys/resource.h>

namespace {

using Clock = std::chrono::steady_clock;
const QDateTime t0(QDate(2026, 5, 2), QTime(9, 0, 0), QTimeZone::utc());
const QString project = QStringLiteral("P-Gala");

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long peakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

void write(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) std::fprintf(stderr, "cannot write\n");
}

QByteArray stationOf(int n, qint64 bytes) {
  StationStatus s;
  s.name = QStringLiteral("Intrus %1").arg(n);
  s.updated = t0;
  s.project = project;
  const auto add = [&](qsizetype count) {
    for (qsizetype i = s.imports.size(), end = i + count; i < end; ++i)
      s.imports.append({QStringLiteral("Carte A%1 · FX6 · opérateur de la caméra principale").arg(i), t0, true});
  };
  const qsizetype bare = s.encode().size();
  add(1);
  const qsizetype each = s.encode().size() - bare;
  add((bytes - bare) / each - 1);
  return s.encode();
}

// The earlier pass: every station file, the receipt and the manifest read and parsed whole.
qint64 earlierPass(const QString& exchange) {
  qint64 parsed = 0;
  const QDir dir(exchange + QStringLiteral("/postes"));
  for (const QFileInfo& e : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
    if (e.suffix() != QLatin1String("json")) continue;
    if (const auto bytes = JsonFile::read(e.filePath(), JsonFile::statusMaxBytes)) {
      parsed += bytes->size();
      StationStatus::decode(*bytes);
    }
  }
  if (const auto bytes = JsonFile::read(*BackupReceipt::path(exchange, project), JsonFile::listMaxBytes)) {
    parsed += bytes->size();
    BackupReceipt::fromJson(*bytes);
  }
  if (const auto bytes = JsonFile::read(*EventManifest::path(exchange, project), JsonFile::listMaxBytes)) {
    parsed += bytes->size();
    EventManifest::fromJson(*bytes);
  }
  return parsed;
}

void keptPass(const QString& exchange, ExchangeReads& reads, const QByteArray& key) {
  EventExchange::readStations(exchange, nullptr, &reads);
  reads.receipt(*BackupReceipt::path(exchange, project), key);
  reads.manifest(exchange, project);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QCoreApplication app(argc, argv);
  const int stations = argc > 1 ? std::atoi(argv[1]) : 200;
  const int passes = argc > 2 ? std::atoi(argv[2]) : 5;
  QTemporaryDir dir;
  const QString exchange = dir.path() + QStringLiteral("/evenement");

  const Clock::time_point made = Clock::now();
  // One station file's bytes under every name: each costs a whole parse, named right or not.
  const QByteArray station = stationOf(0, 3'900'000);
  for (int i = 0; i < stations; ++i)
    write(exchange + QLatin1Char('/') + EventExchange::stationFile(QStringLiteral("Intrus %1").arg(i)), station);
  const auto clip = [](int k) { return QStringLiteral("2-RUSHS/A001/CLIP-%1.MP4").arg(k, 7, 10, QLatin1Char('0')); };
  BackupReceipt receipt{project, QStringLiteral("B"), QStringLiteral("Studio"), t0, {}, {}};
  const int receiptEntries = int(53LL * 1024 * 1024 / 77);
  for (int k = 0; k < receiptEntries; ++k) receipt.files.insert(clip(k), {1'000'000 + k, quint64(k) * 2654435761ULL});
  write(*BackupReceipt::path(exchange, project), receipt.toJson());
  receipt = {};
  QHash<QString, EventManifest::File> files;
  const int manifestEntries = int(58LL * 1024 * 1024 / 83);
  for (int k = 0; k < manifestEntries; ++k) files.insert(clip(k), {1'000'000 + k, t0});
  EventManifest(project, t0, files).write(exchange);
  files.clear();
  std::printf("share made in %.0f ms: %d station files, receipt %.1f MiB, manifest %.1f MiB\n", msSince(made), stations,
              QFileInfo(*BackupReceipt::path(exchange, project)).size() / 1048576.0,
              QFileInfo(*EventManifest::path(exchange, project)).size() / 1048576.0);

  // The kept reader first, so that its peak is not the earlier pass's.
  const QByteArray key = *ReceiptSeal::publicKey(QByteArray(32, '\x11'));
  ExchangeReads reads;
  long before = peakKiB();
  Clock::time_point start = Clock::now();
  keptPass(exchange, reads, key);
  std::printf("kept reader, first pass: %.0f ms, %.1f MiB parsed, peak +%ld MiB\n", msSince(start),
              reads.parsedBytes() / 1048576.0, (peakKiB() - before) / 1024);
  // The station files past the first pass's budget come in the next passes.
  for (int p = 0, settling = 0; p < 64 && settling < 2; ++p) {
    const qint64 was = reads.parsedBytes();
    keptPass(exchange, reads, key);
    settling = reads.parsedBytes() == was ? settling + 1 : 0;
  }
  const qint64 settled = reads.parsedBytes();
  before = peakKiB();
  double worst = 0;
  for (int p = 0; p < passes; ++p) {
    start = Clock::now();
    keptPass(exchange, reads, key);
    worst = std::max(worst, msSince(start));
  }
  std::printf("kept reader, %d later passes: at most %.1f ms, %.1f MiB parsed, peak +%ld MiB\n", passes, worst,
              (reads.parsedBytes() - settled) / 1048576.0, (peakKiB() - before) / 1024);

  before = peakKiB();
  worst = 0;
  qint64 parsed = 0;
  for (int p = 0; p < 1; ++p) {
    start = Clock::now();
    parsed = earlierPass(exchange);
    worst = std::max(worst, msSince(start));
  }
  std::printf("earlier pass: at most %.0f ms, %.1f MiB parsed per pass, peak +%ld MiB\n", worst, parsed / 1048576.0,
              (peakKiB() - before) / 1024);
  return 0;
}
