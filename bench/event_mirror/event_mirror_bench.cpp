// A card's footage on the work disk of a running event mirrored to its backup disk by the event's own mirror pass
// (the 3-second stability wait, a verified copy through the copy coordinator, every copy read back from the disk,
// checked against the card's digests and marked in the library, then the comparison of both trees) against what a
// careful user does by hand: cp -r of the project, sync, then xxhsum -H1 of both trees. The page cache is dropped
// before each measure (echo 3 > /proc/sys/vm/drop_caches when allowed, else posix_fadvise DONTNEED on every file;
// the program says which).
//
// bench_event_mirror [folder] [card MiB] [stability wait ms]   (default: the temporary folder, 4096 MiB, 3000 ms)
// The card is six clips (six sevenths of its size) and files of 1 MiB (the rest). The disks are two folders of
// `folder` mounted as volumes for the application; everything is deleted at the end.
#include "app/event/event_controller.h"
#include "app/root/app_model.h"
#include "bench/bench_files.h"
#include "bench/bench_support.h"
#include "core/copy/xxh64.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "platform/fake_volume_source.h"
#include "platform/keychain.h"
#include "platform/memory_secret_store.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <QThreadPool>

#include <cstdio>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 MiB = 1'048'576;
const QString workUUID = QStringLiteral("EV-W1");
const QString backupUUID = QStringLiteral("EV-B1");
const QString project = QStringLiteral("P-Bench-Tournage");

using BenchFiles::dropCaches;
using BenchFiles::filesUnder;
using BenchFiles::seconds;
using BenchFiles::sh;

// Until the condition holds, the main thread's events run.
template <class Condition>
void runUntil(Condition condition) {
  while (!condition()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(2);
  }
}

void settle() {
  for (int i = 0; i < 6; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }
}

void mountDisk(FakeVolumeSource& fake, const QString& root, const QString& uuid) {
  QDir().mkpath(root);
  VolumeInfo v;
  v.mountPoint = root;
  v.uuid = uuid;
  v.label = QFileInfo(root).fileName();
  fake.mount(v, {2'000'000'000'000, 4'000'000'000'000});
}

}  // namespace

int main(int argc, char** argv) {
  BenchSupport::isolate("event-mirror");
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Vantel Studio Bench"));
  QCoreApplication::setOrganizationName(QStringLiteral("Vantel Studio Bench"));
  const QStringList args = app.arguments();
  const QString where = args.size() > 1 ? args[1] : QDir::tempPath();
  const qint64 total = (args.size() > 2 ? args[2].toLongLong() : 4096) * MiB;
  const int stableMs = args.size() > 3 ? args[3].toInt() : 3000;
  const QString base = where + QStringLiteral("/vantel-event-mirror-") + QString::number(app.applicationPid());
  const QString work = base + QStringLiteral("/TRAVAIL"), backup = base + QStringLiteral("/SAUVEGARDE"),
                byHand = base + QStringLiteral("/MAIN");
  const QString source = work + QLatin1Char('/') + project;
  // The two disks are folders of `where`: the application takes them for external disks there.
  qputenv("VANTEL_MOUNT_ROOTS", base.toUtf8());
  FakeVolumeSource fake;
  VolumeSource::install(&fake);
  Keychain::useStore(std::make_shared<MemorySecretStore>());
  mountDisk(fake, work, workUUID);
  mountDisk(fake, backup, backupUUID);

  bool ok = true;
  {
    AppModel model;
    runUntil([&] { return model.db() != nullptr; });
    model.changeSettings([](AppSettings& s) {
      s.workDisks = {{workUUID, QString()}};
      s.backupDisks = {{backupUUID, QString()}};
    });
    settle();
    EventController& events = model.events();
    // Only the pass measured copies: no folder watcher, no heartbeat pass while the card is written.
    events.services().watchFolder = {};
    events.services().keepAwake = {};
    EventController::Delays delays = events.delays();
    delays.heartbeatSeconds = 24 * 3600;
    delays.stableMs = stableMs;
    events.setDelays(delays);
    events.activate(project, workUUID, backupUUID, std::nullopt);
    runUntil([&] { return model.event().has_value(); });
    settle();
    runUntil([&] { return !events.mirrorBusy(); });

    // The card, of random bytes, on Travail, and its import in the library with each file's digest.
    std::mt19937_64 random(11);
    const qint64 clip = (total * 6 / 7) / 6;
    QList<std::pair<QString, qint64>> layout;
    for (int i = 1; i <= 6; ++i) layout.append({QStringLiteral("2-RUSHS/JOUR 1/A00%1/C000%1.MP4").arg(i), clip});
    for (qint64 rest = total - 6 * clip, i = 1; rest > 0; rest -= MiB, ++i)
      layout.append(
          {QStringLiteral("2-RUSHS/JOUR 1/SON/S%1.WAV").arg(i, 4, 10, QLatin1Char('0')), std::min(rest, MiB)});
    QList<std::pair<QString, QString>> digests;
    QByteArray chunk(int(8 * MiB), Qt::Uninitialized);
    for (const auto& [relative, size] : layout) {
      const QString path = source + QLatin1Char('/') + relative;
      QDir().mkpath(QFileInfo(path).path());
      QFile f(path);
      if (!f.open(QIODevice::WriteOnly)) return 1;
      XXH64Hasher hasher;
      for (qint64 done = 0; done < size;) {
        const qint64 n = std::min<qint64>(chunk.size(), size - done);
        auto* words = reinterpret_cast<quint64*>(chunk.data());
        for (qint64 w = 0; w < n / 8; ++w) words[w] = random();
        f.write(chunk.constData(), n);
        hasher.update(chunk.constData(), size_t(n));
        done += n;
      }
      digests.append({relative, xxh64Hex(hasher.finalize())});
    }
    model.db()->queue().write([&](DatabaseConnection& c) {
      c.prepare(
           "INSERT INTO ingest(date, camera, project, cardLabel, mode, status) VALUES (?, 'CAM', ?, 'A001', 2, "
           "'complete')")
          .bind(model.event()->startedAt.addSecs(1), project)
          .run();
      const qint64 id = c.lastInsertRowid();
      for (const auto& [relative, digest] : digests)
        c.prepare(
             "INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, relativeTarget, xxh64) VALUES (?, ?, ?, "
             "?, ?)")
            .bind(id, relative, workUUID, relative, digest)
            .run();
    });
    std::printf("card: %d files, %.2f GiB, in %s\n", int(layout.size()), double(total) / (1024.0 * MiB),
                qPrintable(base));

    // By hand: cp -r, sync, then xxhsum of both trees.
    QString dropped = dropCaches({source});
    QElapsedTimer t;
    t.start();
    ok = sh(QStringLiteral("mkdir -p '%1' && cp -r '%2' '%1/' && sync").arg(byHand, source));
    const double cpSeconds = seconds(t);
    dropped = dropCaches({source, byHand});
    QElapsedTimer h;
    h.start();
    ok = sh(QStringLiteral("find '%1' '%2' -type f -exec xxhsum -H1 {} + > /dev/null")
                .arg(source, byHand + QLatin1Char('/') + project)) &&
         ok;
    const double manual = cpSeconds + seconds(h);
    QDir(byHand).removeRecursively();

    // The event's mirror pass, as the watcher or the heartbeat would start it.
    dropped = dropCaches({source});
    t.restart();
    events.syncMirror();
    runUntil([&] { return !events.mirrorBusy(); });
    const double pass = seconds(t);
    ok = ok && events.mirrorLag() == EventController::Lag{} && events.lastMirrorSync().has_value();
    const QString copied = QStringLiteral("Sauvegarde : %1 fichier(s) copié(s) et vérifié(s).").arg(layout.size());
    ok = ok && std::any_of(events.log().cbegin(), events.log().cend(),
                           [&](const EventController::LogEntry& e) { return e.text == copied; });
    const int marked = model.db()->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT count(*) FROM ingestFile WHERE instr(verifiedOn, ?) > 0");
      q.bind(backupUUID);
      return q.step() ? int(q.int64(0)) : 0;
    });
    ok = ok && marked == int(layout.size());

    const double wait = delays.stableMs / 1000.0;
    std::printf("cache dropped with: %s\n", qPrintable(dropped));
    std::printf("  by hand: cp -r + sync %.2f s, then xxhsum -H1 of both trees: %.2f s in all\n", cpSeconds, manual);
    std::printf(
        "  event mirror pass (%.1f s stability wait, verified copy read back from the disk, digests checked, "
        "marked, trees compared): %.2f s\n",
        wait, pass);
    std::printf("  ratio pass / by hand: %.3f (goal <= 0.8); without the stability wait %.3f%s\n", pass / manual,
                (pass - wait) / manual, ok ? "" : "  [RUN FAILED]");
  }
  settle();
  VolumeSource::install(nullptr);
  QDir(base).removeRecursively();
  return ok ? 0 : 1;
}
