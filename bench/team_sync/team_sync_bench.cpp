// 100,000 files of one library reach another through the directory daemon over TLS: one sync of the sender, one of
// the receiver. The reference, in the same run: the same rows written straight into a library with their full-text
// rows, as an import writes new files, once before the sync and once after; the ratios are to the mean of the two.
// The file rows alone, without their full-text rows, are timed too, to compare with figures taken against them.
#include "bench/bench_support.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_migrator.h"
#include "core/database/schema.h"
#include "core/team/team_invitation.h"
#include "core/team/team_store.h"
#include "core/team/team_sync.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>

namespace {

std::shared_ptr<AppDatabase> library(const QString& path) {
  DatabaseMigrator m;
  Schema::registerCatalogue(m);
  TeamStore::registerIn(m);
  Schema::registerDescriptionTasks(m);
  return AppDatabase::open(path, m);
}

// The rows of the sender's library; with `fullText`, each file's full-text row too, as a library that searches them.
void seed(AppDatabase& db, int files, bool fullText) {
  db.queue().write([&](DatabaseConnection& c) {
    c.execute("INSERT INTO volume(uuid, name, lastScan) VALUES ('DISK-A', 'T7', '2026-05-01 10:00:00.000')");
    for (int i = 0; i < files; ++i) {
      const QString path =
          QStringLiteral("P-Bench/2-RUSHS/CARTE %1/C%2.MXF").arg(i / 500).arg(i, 6, 10, QLatin1Char('0'));
      c.prepare(
           "INSERT INTO file(volumeUUID, relativePath, kind, size, modified, camera, codec, xxh64) VALUES"
           " ('DISK-A', ?, 'video', ?, '2026-05-01 09:00:00.000', 'FX6', 'XAVC', ?)")
          .bind(path, qint64(1000000 + i), QString::number(0x1234567890ull + i, 16))
          .run();
      if (fullText)
        AppDatabase::insertFullText(c, c.lastInsertRowid(), path, QStringLiteral("FX6"), QString(), QString(), {});
    }
  });
}

// Seconds to write the rows into a new library.
double timed(const QString& path, int files, bool fullText) {
  auto db = library(path);
  QElapsedTimer t;
  t.start();
  seed(*db, files, fullText);
  return t.elapsed() / 1000.0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string home = BenchSupport::isolate("team-sync");
  QCoreApplication app(argc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
  const QString root = QString::fromStdString(home);

  QProcess daemon;
  daemon.start(QStringLiteral(ANNUAIRE), {"--dossier", root + "/annuaire", "--code"});
  daemon.waitForFinished(20000);
  const QString code = QString::fromUtf8(daemon.readAllStandardOutput()).trimmed();
  daemon.start(QStringLiteral(ANNUAIRE), {"--dossier", root + "/annuaire", "--port", "0"});
  daemon.waitForStarted();
  QByteArray out;
  QString pin;
  quint16 port = 0;
  for (int i = 0; i < 200 && port == 0; ++i) {
    daemon.waitForReadyRead(100);
    out += daemon.readAllStandardOutput();
    if (auto m = QRegularExpression("Empreinte du certificat : ([0-9a-f]{64})").match(QString::fromUtf8(out));
        m.hasMatch())
      pin = m.captured(1);
    if (auto m = QRegularExpression("port (\\d+)\n").match(QString::fromUtf8(out)); m.hasMatch())
      port = quint16(m.captured(1).toUInt());
  }
  if (port == 0) return 1;
  const QUrl url(QStringLiteral("https://127.0.0.1:%1").arg(port));

  auto sender = library(root + "/a.sqlite"), receiver = library(root + "/b.sqlite");
  const double rowsBefore = timed(root + "/c.sqlite", files, false);
  const double plainBefore = timed(root + "/d.sqlite", files, true);
  seed(*sender, files, false);
  QElapsedTimer t;

  const QString adminToken = TeamClient::newToken(), memberToken = TeamClient::newToken();
  const QString team = TeamClient(url, std::nullopt, pin).createTeam(code, "ADMIN-0001", adminToken).first;
  const TeamKey key = TeamKey::random();
  const auto made = TeamInvitation::make(key, false);
  TeamClient(url, adminToken, pin).invite(made.lookup, made.packet, TeamRole::membre, false);
  TeamClient(url, std::nullopt, pin).join(TeamInvitation::keys(made.code)->lookup, "MEMBRE-001", memberToken);

  t.restart();
  const TeamSync::Result pushed =
      TeamSync{TeamClient(url, adminToken, pin), key, team, "ADMIN-0001", {}}.run(*sender, 0, "A", "A", {}, true,
                                                                                  std::nullopt, true, {}, std::nullopt);
  const double pushSeconds = t.elapsed() / 1000.0;
  t.restart();
  const TeamSync::Result pulled =
      TeamSync{TeamClient(url, memberToken, pin), key, team, "MEMBRE-001", {}}.pull(*receiver, 0, std::nullopt);
  const double pullSeconds = t.elapsed() / 1000.0;
  // The reference again, after: the machine's speed changes from one minute to the next.
  const double plainAfter = timed(root + "/e.sqlite", files, true);
  const double rowsAfter = timed(root + "/f.sqlite", files, false);
  ::kill(pid_t(daemon.processId()), SIGTERM);
  daemon.waitForFinished(10000);

  std::printf("fichiers %d ; envoyés %d, reçus %d\n", files, pushed.sent, pulled.received);
  std::printf("envoi %.2f s (%.0f lignes/s), réception %.2f s (%.0f lignes/s)\n", pushSeconds, files / pushSeconds,
              pullSeconds, files / pullSeconds);
  const double plainSeconds = (plainBefore + plainAfter) / 2, rowsSeconds = (rowsBefore + rowsAfter) / 2;
  std::printf(
      "référence, écriture directe avec l'index plein texte %.2f s avant, %.2f s après, %.2f s en moyenne (%.0f "
      "lignes/s) ; aller-retour / référence : %.1f\n",
      plainBefore, plainAfter, plainSeconds, files / plainSeconds, (pushSeconds + pullSeconds) / plainSeconds);
  std::printf("envoi / référence : %.2f (but <= 3) ; réception / référence : %.2f (but <= 3)\n",
              pushSeconds / plainSeconds, pullSeconds / plainSeconds);
  std::printf(
      "lignes de fichiers seules %.2f s avant, %.2f s après, %.2f s en moyenne ; envoi / lignes seules : %.2f ; "
      "réception / lignes seules : %.2f\n",
      rowsBefore, rowsAfter, rowsSeconds, pushSeconds / rowsSeconds, pullSeconds / rowsSeconds);
  QDir(root).removeRecursively();
  return pulled.received >= files ? 0 : 1;
}
