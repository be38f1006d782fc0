// The event's copies of its project: the mirror passes to Sauvegarde, the changed files, the folder counts, the
// archive copies and the resumed copy, on the real model with the disks mounted as folders.
#include "app/cards/import_job.h"
#include "app/model/cards_model.h"
#include "app/model/imports_model.h"
#include "app/root/tests/event_fixture.h"
#include "core/copy/xxh64.h"
#include "platform/file_io.h"
#include "tests/support/faulty_disk.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>

namespace {

using Files = QMap<QString, QByteArray>;
using vantel::test::readFile;
using vantel::test::waitUntil;

const QDateTime oldDate(QDate(2026, 5, 1), QTime(12, 0, 0), QTimeZone::utc());
const QString archiveUUID = QStringLiteral("EV-ARCH");

QString hashOf(const QByteArray& bytes) {
  XXH64Hasher h;
  h.update(bytes);
  return xxh64Hex(h.finalize());
}

// The files below a folder (relative path → content), partial copies included; the set-aside store left out.
Files tree(const QString& root) {
  Files files;
  QDirIterator it(root, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString relative = QDir(root).relativeFilePath(it.next());
    if (!relative.startsWith(QStringLiteral("_SUPPRIMES/"))) files.insert(relative, readFile(root + u'/' + relative));
  }
  return files;
}

// What the set-aside store holds, by "<stamp>/<path>".
Files setAside(const QString& project) { return tree(project + QStringLiteral("/_SUPPRIMES")); }

void write(const QString& project, const Files& files, const QDateTime& date = oldDate) {
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    const QString path = project + u'/' + it.key();
    ASSERT_TRUE(vantel::test::writeFile(path, *it)) << path.toStdString();
    ASSERT_TRUE(FileIO::setModificationDate(path, date));
  }
}

// Every start and end of a side's busy time, in milliseconds since the watch began.
struct BusyWatch {
  QElapsedTimer clock;
  QList<qint64> starts;
  QList<qint64> ends;
  bool busy = false;
  QMetaObject::Connection followed;

  BusyWatch() = default;
  BusyWatch(const BusyWatch&) = delete;
  BusyWatch& operator=(const BusyWatch&) = delete;
  // A watch made in a loop's body ends with it: its record must not go on being written into the next one's place.
  ~BusyWatch() { QObject::disconnect(followed); }

  void follow(EventController& events, bool archive) {
    clock.start();
    busy = archive ? events.archiveBusy() : events.mirrorBusy();
    QObject::disconnect(followed);
    followed = QObject::connect(&events, &EventController::changed, &events, [this, &events, archive] {
      const bool now = archive ? events.archiveBusy() : events.mirrorBusy();
      if (now == busy) return;
      busy = now;
      (now ? starts : ends).append(clock.elapsed());
    });
  }
};

}  // namespace

class EventMirror : public EventTest {
 protected:
  QString workProject() const { return workRoot_ + u'/' + project; }
  QString backupProject() const { return backupRoot_ + u'/' + project; }

  void idle() {
    settle();
    EXPECT_TRUE(waitUntil([&] { return !events().mirrorBusy() && !events().archiveBusy(); }));
    settle();
  }
  // A pass, its retries and the changed-files job it starts, to their end.
  void mirror() {
    events().syncMirror();
    idle();
  }

  // One card of the event in the library: its files at those relative targets with those recorded digests,
  // verified on Travail.
  void seedIngest(const QMap<QString, QString>& digests) {
    const QDateTime at = model().event()->startedAt.addSecs(1);
    model().db()->queue().write([&](DatabaseConnection& c) {
      c.prepare(
           "INSERT INTO ingest(date, camera, project, cardLabel, mode, status) VALUES (?, 'FX6', ?, 'A001', 2, "
           "'complete')")
          .bind(at, model().event()->project)
          .run();
      const qint64 id = c.lastInsertRowid();
      for (auto it = digests.cbegin(); it != digests.cend(); ++it)
        c.prepare(
             "INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, relativeTarget, xxh64) VALUES (?, ?, "
             "?, ?, ?)")
            .bind(id, QStringLiteral(R"({"name":"%1"})").arg(it.key()), workUUID, it.key(), *it)
            .run();
    });
  }
  QStringList verifiedOn(const QString& relativeTarget) {
    return model().db()->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT verifiedOn FROM ingestFile WHERE relativeTarget = ?");
      q.bind(relativeTarget);
      return q.step() ? q.text(0).split(u',') : QStringList();
    });
  }

  QStringList linesWith(const QString& part) {
    QStringList lines;
    for (const QString& t : journalTexts())
      if (t.contains(part)) lines << t;
    return lines;
  }
  std::optional<int> levelOf(const QString& text) {
    for (const EventController::LogEntry& e : events().log())
      if (e.text == text) return e.level;
    return std::nullopt;
  }

  // Appends to the work file every few milliseconds while the condition holds, as a recorder still writing would.
  void growWhile(QTimer& timer, const QString& path, const std::function<bool()>& condition) {
    QObject::connect(&timer, &QTimer::timeout, &timer, [this, &timer, path, condition] {
      if (!condition()) {
        timer.stop();
        return;
      }
      QFile f(workProject() + u'/' + path);
      if (f.open(QIODevice::Append)) f.write("+");
    });
    timer.start(20);
  }
  void setDelays(int stableMs, int retryMs) {
    EventController::Delays d = events().delays();
    d.stableMs = stableMs;
    d.retryMs = retryMs;
    events().setDelays(d);
  }
  // The mirror's copy of `footage` cancelled under way: the event's copy is left to resume.
  void interruptMirrorCopy(const Files& footage) {
    setDelays(400, 60'000);
    write(workProject(), footage);
    events().syncMirror();
    ASSERT_TRUE(events().mirrorBusy());
    events().cancel();
    ASSERT_TRUE(events().interrupted().has_value());
    idle();
  }
};

// New files reach Sauvegarde byte for byte and are recorded as verified there; a recorded digest written in
// capitals is the same digest. A file that no longer holds its card's content is copied, not recorded, and the
// pass says why.
TEST_F(EventMirror, NewFilesAreCopiedVerifiedAndRecordedUnlessTheyNoLongerMatchTheirCard) {
  startWithDisks();
  activateEvent();
  idle();
  struct Case {
    const char* path;
    QByteArray content;
    QString recorded;  // the digest the card's import recorded
    bool marked;
  };
  const QList<Case> cases{
      {"2-RUSHS/JOUR 1/A001.MOV", "image une", hashOf("image une"), true},
      {"2-RUSHS/JOUR 1/A002.MOV", "image deux", hashOf("image deux").toUpper(), true},
      {"2-RUSHS/JOUR 1/A003.MOV", "retouchée sur Travail", hashOf("image trois"), false},
  };
  Files footage{{"1-PROJET/notes.txt", "sans carte"}};
  QMap<QString, QString> digests;
  for (const Case& c : cases) {
    footage.insert(c.path, c.content);
    digests.insert(c.path, c.recorded);
  }
  seedIngest(digests);
  write(workProject(), footage);

  mirror();
  EXPECT_EQ(tree(backupProject()), footage);
  for (const Case& c : cases) EXPECT_EQ(verifiedOn(c.path).contains(backupUUID), c.marked) << c.path;
  EXPECT_EQ(levelOf(QStringLiteral("Sauvegarde : 4 fichier(s) copié(s) et vérifié(s).")), 0);
  EXPECT_EQ(linesWith(QStringLiteral("copie arrêtée")),
            QStringList{QStringLiteral("Sauvegarde : copie arrêtée (BLEU débranché ou inaccessible (1 fichier(s) ne "
                                       "sont plus identiques à la carte sur Travail)).")});
  EXPECT_EQ(events().mirrorLag(), EventController::Lag{});
}

// Files a stopped pass (a pulled disk, a killed program) copied whole but never recorded are read again from the
// backup and recorded once they match their card: otherwise the card would wait for the green for ever.
TEST_F(EventMirror, FilesCopiedWholeButNotRecordedAreReadAgainAndRecorded) {
  startWithDisks();
  activateEvent();
  idle();
  const Files footage{{"2-RUSHS/JOUR 1/B001.MOV", "plan B un"}, {"2-RUSHS/JOUR 1/B002.MOV", "plan B deux"}};
  seedIngest({{"2-RUSHS/JOUR 1/B001.MOV", hashOf("plan B un")}, {"2-RUSHS/JOUR 1/B002.MOV", hashOf("plan B deux")}});
  write(workProject(), footage);
  // On the backup already, as a stopped pass leaves them: one whole, one of the same size but other bytes.
  write(backupProject(), {{"2-RUSHS/JOUR 1/B001.MOV", "plan B un"}, {"2-RUSHS/JOUR 1/B002.MOV", "plan X deux"}});
  mirror();
  EXPECT_TRUE(verifiedOn("2-RUSHS/JOUR 1/B001.MOV").contains(backupUUID));
  EXPECT_FALSE(verifiedOn("2-RUSHS/JOUR 1/B002.MOV").contains(backupUUID)) << "bytes unlike the card never count";
}

// A file still growing during the stability wait stays on Travail alone for that pass; a later pass copies it once
// its size holds still.
TEST_F(EventMirror, AGrowingFileIsLeftForALaterPass) {
  startWithDisks();
  activateEvent();
  idle();
  setDelays(400, 600);
  write(workProject(), {{"2-RUSHS/J1/STABLE.MOV", "fini"}, {"2-RUSHS/J1/GROWS.MOV", "début"}});
  BusyWatch watch;
  watch.follow(events(), false);
  events().syncMirror();
  QTimer grower;
  growWhile(grower, QStringLiteral("2-RUSHS/J1/GROWS.MOV"), [&] { return watch.ends.isEmpty(); });
  ASSERT_TRUE(waitUntil([&] { return !watch.ends.isEmpty(); }));
  EXPECT_EQ(tree(backupProject()).keys(), QStringList{QStringLiteral("2-RUSHS/J1/STABLE.MOV")});
  ASSERT_TRUE(events().mirrorLag().has_value());
  EXPECT_EQ(events().mirrorLag()->files, 1);

  ASSERT_TRUE(waitUntil([&] { return tree(backupProject()).size() == 2; }));
  idle();
  EXPECT_EQ(tree(backupProject()), tree(workProject()));
  EXPECT_EQ(events().mirrorLag(), EventController::Lag{});
}

// A pass asked while one runs starts none at once: one pass follows the retry delay after the first ends, and the
// loop stops once nothing is left.
TEST_F(EventMirror, APassAskedWhileBusyRunsOnceAfterTheRetryDelay) {
  startWithDisks();
  activateEvent();
  idle();
  const int retryMs = 300;
  setDelays(300, retryMs);
  write(workProject(), {{"2-RUSHS/J1/A.MOV", "a"}});
  BusyWatch watch;
  watch.follow(events(), false);
  events().syncMirror();
  events().syncMirror();
  EXPECT_EQ(watch.starts.size(), 1);
  ASSERT_TRUE(waitUntil([&] { return watch.ends.size() == 2; }));
  ASSERT_EQ(watch.starts.size(), 2);
  EXPECT_GE(watch.starts[1] - watch.ends[0], retryMs - 20);
  QTest::qWait(3 * retryMs);
  EXPECT_EQ(watch.starts.size(), 2);
}

// While a card of the event's project is copied to both disks at once the pass waits; a card copied to Travail
// alone first leaves the pass free to run.
TEST_F(EventMirror, NoPassWhileAnImportCopiesToBothDisks) {
  startWithDisks();
  activateEvent();
  idle();
  ImportJob job;
  job.id = QUuid::createUuid();
  job.project = project;
  job.step = ImportJob::Step::copying;
  model().importsModel().setJobs({job});
  struct Case {
    const char* path;
    bool twoDisks;
    bool copied;
  };
  for (const Case& c : {Case{"2-RUSHS/J1/A.MOV", true, false}, Case{"2-RUSHS/J1/B.MOV", false, true}}) {
    SCOPED_TRACE(c.path);
    write(workProject(), {{c.path, "image"}});
    model().cardsModel().setTwoDisks(c.twoDisks);
    BusyWatch watch;
    watch.follow(events(), false);
    mirror();
    EXPECT_EQ(watch.starts.isEmpty(), !c.copied);
    EXPECT_EQ(QFileInfo::exists(backupProject() + u'/' + c.path), c.copied);
  }
}

// With Sauvegarde unplugged nothing is known of what it lacks.
TEST_F(EventMirror, SauvegardeUnpluggedLeavesTheLagUnknown) {
  startWithDisks();
  activateEvent();
  idle();
  write(workProject(), {{"2-RUSHS/J1/A.MOV", "a"}});
  mirror();
  ASSERT_EQ(events().mirrorLag(), EventController::Lag{});
  fake_.unmount(backupRoot_);
  settle();
  mirror();
  EXPECT_FALSE(events().mirrorLag().has_value());
  EXPECT_FALSE(events().mirrorBusy());
}

// A clone of Travail or of Sauvegarde plugged in beside it (same UUID, another device): the pass would copy to, read
// back from and record as verified whichever came first. It is held, the window names the disk to unplug, and the
// pass copies again once the clone is out. The clone is seen in the volumes last read: no disk is read on the main
// thread for it.
TEST_F(EventMirror, APassIsHeldWhileACloneOfEitherDiskIsPluggedIn) {
  for (const bool ofTravail : {true, false}) {
    SCOPED_TRACE(ofTravail ? "a clone of Travail" : "a clone of Sauvegarde");
    startWithDisks();
    activateEvent();
    idle();
    const QString cloneRoot = volumeFolder(ofTravail ? "ROUGE-1" : "BLEU-1", false);
    model().windowModel().setLastError(std::nullopt);
    mountClone(cloneRoot, ofTravail ? workUUID : backupUUID,
               ofTravail ? QStringLiteral("ROUGE") : QStringLiteral("BLEU"));
    settle();
    write(workProject(), {{ofTravail ? "2-RUSHS/J1/A.MOV" : "2-RUSHS/J1/B.MOV", "a"}});
    {
      const MainThreadVolumeReads reads(fake_);
      events().syncMirror();
      EXPECT_EQ(reads.count(), 0);
    }
    idle();
    EXPECT_EQ(model().windowModel().lastError(),
              "Sauvegarde en pause : les disques branchés en " + (ofTravail ? workRoot_ : backupRoot_) + " et " +
                  cloneRoot +
                  " portent le même identifiant (un disque cloné ?). Débranche l'un des deux pour que la copie soit "
                  "faite et vérifiée sur le bon disque.");
    EXPECT_FALSE(events().mirrorLag().has_value());
    for (const QString& root : {backupProject(), cloneRoot + "/" + project})
      EXPECT_FALSE(QFileInfo::exists(root + (ofTravail ? "/2-RUSHS/J1/A.MOV" : "/2-RUSHS/J1/B.MOV")))
          << root.toStdString();

    fake_.unmount(cloneRoot);
    settle();
    mirror();
    EXPECT_EQ(events().mirrorLag(), EventController::Lag{});
    EXPECT_TRUE(QFileInfo::exists(backupProject() + (ofTravail ? "/2-RUSHS/J1/A.MOV" : "/2-RUSHS/J1/B.MOV")));
  }
}

// The archive copy and the resume of an interrupted copy take their disks by UUID too: with a clone of one of them
// plugged in beside it they copy nothing, the window names the disk to unplug, and the resume is still offered; once
// the clone is out, asking again copies.
TEST_F(EventMirror, TheArchiveAndTheResumedCopyAreHeldWhileACloneOfTheirDisksIsPluggedIn) {
  const struct {
    const char* name;
    bool resume;
    const char* cloneOf;  // the folder of the disk cloned
    QString uuid;
    const char* file;
  } cases[] = {
      {"an archive copy, a clone of the archive disk", false, "VERT", archiveUUID, "2-RUSHS/J1/A.MOV"},
      {"an archive copy, a clone of Travail", false, "ROUGE", workUUID, "2-RUSHS/J1/B.MOV"},
      {"a resumed copy, a clone of Sauvegarde", true, "BLEU", backupUUID, "2-RUSHS/J1/C.MOV"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    startWithDisks();
    const QString archiveRoot = disk(QStringLiteral("VERT"), archiveUUID);
    activateEvent(backupUUID, archiveUUID);
    idle();
    const QString target = (c.resume ? backupProject() : archiveRoot + u'/' + project) + u'/' + c.file;
    if (c.resume) {
      ASSERT_NO_FATAL_FAILURE(interruptMirrorCopy({{c.file, "c"}}));
    } else {
      write(workProject(), {{c.file, "a"}});
    }
    const QString cloneRoot = volumeFolder(QString::fromUtf8(c.cloneOf) + "-1", false);
    mountClone(cloneRoot, c.uuid, QString::fromUtf8(c.cloneOf));
    settle();
    model().windowModel().setLastError(std::nullopt);

    const auto ask = [&] { c.resume ? events().resumeInterrupted() : events().archiveNow(); };
    ask();
    idle();
    EXPECT_EQ(model().windowModel().lastError(),
              (c.resume ? "Sauvegarde" : "Archive") + QStringLiteral(" en pause : les disques branchés en ") +
                  (c.uuid == archiveUUID ? archiveRoot
                   : c.uuid == workUUID  ? workRoot_
                                         : backupRoot_) +
                  " et " + cloneRoot +
                  " portent le même identifiant (un disque cloné ?). Débranche l'un des deux pour que la copie soit "
                  "faite et vérifiée sur le bon disque.");
    for (const QString& path : {target, cloneRoot + u'/' + project + u'/' + c.file})
      EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_EQ(events().interrupted().has_value(), c.resume);

    fake_.unmount(cloneRoot);
    settle();
    ask();
    idle();
    EXPECT_TRUE(QFileInfo::exists(target)) << target.toStdString();
    EXPECT_FALSE(events().interrupted().has_value());
  }
}

// Files gone from Travail are reported when their number changes, not at every pass.
TEST_F(EventMirror, FilesGoneFromTravailAreReportedOncePerCount) {
  startWithDisks();
  activateEvent();
  idle();
  write(backupProject(), {{"2-RUSHS/J1/A.MOV", "a"}, {"2-RUSHS/J1/B.MOV", "b"}, {"2-RUSHS/J1/C.MOV", "c"}});
  mirror();
  mirror();
  write(backupProject(), {{"2-RUSHS/J1/D.MOV", "d"}});
  mirror();
  const QString tail = QStringLiteral(
      " fichier(s) absent(s) de Travail mais encore sur Sauvegarde : suppression voulue ou erreur ? "
      "À vérifier.");
  EXPECT_EQ(linesWith(QStringLiteral("absent(s) de Travail")),
            (QStringList{QStringLiteral("3") + tail, QStringLiteral("4") + tail}));
  EXPECT_EQ(levelOf(QStringLiteral("4") + tail), 1);
  EXPECT_EQ(events().mirrorDeleted().size(), 4);
}

// Files moved on Travail into five folders give one warning naming the first three folders, and are not copied
// again under their new names.
TEST_F(EventMirror, MovedFilesAreNotCopiedAgainAndTheWarningNamesThreeFolders) {
  startWithDisks();
  activateEvent();
  idle();
  const QStringList folders{"2-RUSHS/JOUR 5", "2-RUSHS/JOUR 3", "2-RUSHS/JOUR 1", "2-RUSHS/JOUR 4", "2-RUSHS/JOUR 2"};
  for (int i = 0; i < folders.size(); ++i) {
    const QString name = QStringLiteral("/C%1.MP4").arg(i);
    const QByteArray bytes = "prise " + QByteArray::number(i);
    write(backupProject(), {{QStringLiteral("2-RUSHS/AVANT") + name, bytes}});
    write(workProject(), {{folders[i] + name, bytes}});
  }
  mirror();
  mirror();
  EXPECT_EQ(linesWith(QStringLiteral("Renommé sur Travail")),
            QStringList{QStringLiteral("Renommé sur Travail ? 5 fichier(s) déjà sur Sauvegarde sous un autre nom "
                                       "(2-RUSHS/JOUR 1, 2-RUSHS/JOUR 2, 2-RUSHS/JOUR 3). Pas recopiés pour éviter "
                                       "les doublons : à valider.")});
  EXPECT_EQ(events().mirrorMoved().size(), 5);
  for (const QString& path : tree(backupProject()).keys())
    EXPECT_TRUE(path.startsWith(QStringLiteral("2-RUSHS/AVANT/")));
}

// A file that differs on the two disks is settled after the pass: the newest version wins and the other one is set
// aside in its project's dated folder; a work file that still holds its card's content always wins.
TEST_F(EventMirror, ChangedFilesKeepTheNewestOrWaitForTheUserWhenTravailStillHoldsTheCard) {
  startWithDisks();
  activateEvent();
  idle();
  struct Case {
    const char* path;
    QByteArray work;
    QByteArray backup;
    qint64 backupLaterBy;  // seconds
    bool cardHash;         // the card's import recorded Travail's content
    bool travailWins;
  };
  const QList<Case> cases{
      {"2-RUSHS/J1/EQUAL.MOV", "version de Travail", "ancienne", 0, false, true},
      {"2-RUSHS/J1/NEWER.MOV", "version de Travail", "version plus récente", 60, false, false},
  };
  // Newer on Sauvegarde, but Travail still holds the card's bytes: no date replaces it, the user decides.
  const Case card{"2-RUSHS/J1/CARD.MOV", "contenu de la carte", "abîmée après", 60, true, true};
  QMap<QString, QString> digests;
  for (const Case& c : cases + QList<Case>{card}) {
    write(workProject(), {{c.path, c.work}});
    write(backupProject(), {{c.path, c.backup}}, oldDate.addSecs(c.backupLaterBy));
    if (c.cardHash) digests.insert(c.path, hashOf(c.work).toUpper());
  }
  seedIngest(digests);

  mirror();
  ASSERT_TRUE(waitUntil([&] { return events().mirrorModified() == QStringList{QString(card.path)}; }));
  idle();
  const Files work = tree(workProject()), backup = tree(backupProject());
  const Files workAside = setAside(workProject()), backupAside = setAside(backupProject());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const QByteArray kept = c.travailWins ? c.work : c.backup;
    EXPECT_EQ(work.value(c.path), kept);
    EXPECT_EQ(backup.value(c.path), kept);
    const Files& aside = c.travailWins ? backupAside : workAside;
    const QByteArray replaced = c.travailWins ? c.backup : c.work;
    EXPECT_EQ(std::count_if(aside.keyValueBegin(), aside.keyValueEnd(),
                            [&](const auto& kv) {
                              return kv.first.endsWith(u'/' + QString(c.path)) && kv.second == replaced;
                            }),
              1);
  }
  EXPECT_EQ(work.value(card.path), card.work);
  EXPECT_EQ(backup.value(card.path), card.backup);
  ASSERT_EQ(workAside.size() + backupAside.size(), 2);
  const QString stamp = backupAside.firstKey().section(u'/', 0, 0);
  EXPECT_EQ(levelOf(QStringLiteral("2 fichier(s) modifié(s) : la version la plus récente est recopiée, l'ancienne est "
                                   "gardée dans _SUPPRIMES/") +
                    stamp + u'.'),
            0);
  // The next passes leave it waiting and settle nothing more; the user's refusal brings Sauvegarde's version.
  events().syncMirror();
  idle();
  EXPECT_EQ(events().mirrorModified(), QStringList{QString(card.path)});
  events().decide({QString(card.path)}, false);
  ASSERT_TRUE(waitUntil([&] { return tree(workProject()).value(card.path) == card.backup; }));
}

// A card verified on both disks is no longer formatable once a change of Travail that no longer matches it has been
// copied over Sauvegarde by its date: neither disk holds the card's bytes there now.
TEST_F(EventMirror, ACardWhoseFileWasReplacedByADateOnBothDisksIsNoLongerFormatable) {
  startWithDisks();
  activateEvent();
  idle();
  const QByteArray fromCard = "image de la carte", edited = "image retouchée, plus longue";
  const QString path = QStringLiteral("2-RUSHS/A001.MOV");
  write(backupProject(), {{path, fromCard}});
  write(workProject(), {{path, edited}}, oldDate.addSecs(60));
  const qint64 card = seedCard(QStringLiteral("A001"), workUUID + u',' + backupUUID);
  model().db()->queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE ingestFile SET xxh64 = ? WHERE ingestID = ?").bind(hashOf(fromCard), card).run();
  });
  refreshCards();
  ASSERT_EQ(events().cards().size(), 1);
  ASSERT_TRUE(EventCard::canFormat(events().cards().first().state));

  mirror();
  ASSERT_TRUE(waitUntil([&] { return tree(backupProject()).value(path) == edited; }));
  idle();
  ASSERT_TRUE(waitUntil([&] { return !EventCard::canFormat(events().cards().first().state); }));
  EXPECT_EQ(events().cards().first().state, EventCard::State::error);
}

// Each shooting folder counts the clips and photos below it on Travail (not the files beside them) and those of them
// Sauvegarde and Archive hold with the same size, in the file browser's order.
TEST_F(EventMirror, FolderCountsPerShootingFolder) {
  startWithDisks();
  const QString archiveRoot = disk(QStringLiteral("VERT"), archiveUUID);
  activateEvent(backupUUID, archiveUUID);
  idle();
  write(workProject(), {{"2-RUSHS/A001.MOV", "pas compté"},
                        {"2-RUSHS/JOUR 1/A/A001.MOV", "11111"},
                        {"2-RUSHS/JOUR 1/A002.MOV", "222"},
                        {"2-RUSHS/JOUR 10/B001.MOV", "4444"},
                        {"2-RUSHS/JOUR 2/C001.MOV", "55"},
                        {"7-PHOTOS/BRUTES/X/1.JPG", "6"},
                        {"7-PHOTOS/BRUTES/2.JPG", "pas compté"},
                        {"3-SONS/S.WAV", "pas compté"},
                        {"2-RUSHS/JOUR 1/A002.XML", "pas compté"},
                        {"2-RUSHS/JOUR 2/_CARTE/MEDIAPRO.XML", "pas compté"}});
  write(backupProject(), {{"2-RUSHS/JOUR 1/A/A001.MOV", "11111"},
                          {"2-RUSHS/JOUR 1/A002.MOV", "autre taille"},
                          {"7-PHOTOS/BRUTES/X/1.JPG", "6"}});
  write(archiveRoot + u'/' + project, {{"2-RUSHS/JOUR 10/B001.MOV", "4444"}});
  events().refreshFolders();
  settle();
  using F = EventController::FolderState;
  EXPECT_EQ(events().folders(), (QList<F>{{"2-RUSHS/JOUR 1", 2, 8, 1, 0},
                                          {"2-RUSHS/JOUR 2", 1, 2, 0, 0},
                                          {"2-RUSHS/JOUR 10", 1, 4, 0, 1},
                                          {"7-PHOTOS/BRUTES/X", 1, 1, 1, 0}}));
  EXPECT_EQ(events().onMirror(), (QSet<QString>{"2-RUSHS/JOUR 1/A/A001.MOV", "7-PHOTOS/BRUTES/X/1.JPG"}));
  EXPECT_EQ(events().onArchive(), QSet<QString>{"2-RUSHS/JOUR 10/B001.MOV"});
}

struct RoleCase {
  const char* name;
  StationRole role;
  int copies;
};

class EventRoles : public EventMirror, public ::testing::WithParamInterface<RoleCase> {};

// "Archiver maintenant" asked twice in a row copies once; an editing station makes no archive copy.
TEST_P(EventRoles, ArchiveCopyAskedTwiceRunsOnceExceptOnAnEditingStation) {
  const RoleCase& c = GetParam();
  startWithDisks([&](AppSettings& s) { s.eventRole = c.role; });
  const QString archiveRoot = disk(QStringLiteral("VERT"), archiveUUID);
  activateEvent(backupUUID, archiveUUID);
  idle();
  write(workProject(), {{"2-RUSHS/J1/A.MOV", "a"}});
  const std::optional<QDateTime> before = events().lastArchive();
  BusyWatch watch;
  watch.follow(events(), true);
  events().archiveNow();
  events().archiveNow();
  idle();
  EXPECT_EQ(watch.starts.size(), c.copies);
  EXPECT_EQ(QFileInfo::exists(archiveRoot + u'/' + project + QStringLiteral("/2-RUSHS/J1/A.MOV")), c.copies > 0);
  EXPECT_EQ(linesWith(QStringLiteral("Archive : 1 fichier(s) copié(s) et vérifié(s).")).size(), c.copies);
  EXPECT_EQ(events().lastArchive() != before, c.copies > 0);
}

INSTANTIATE_TEST_SUITE_P(Roles, EventRoles,
                         ::testing::Values(RoleCase{"seul", StationRole::seul, 1},
                                           RoleCase{"montage", StationRole::monteur, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// An editing station keeps its render and proxy folders to itself; every other role mirrors them.
TEST_P(EventRoles, TheMirrorPassLeavesAStationsOwnFoldersOnlyOnAnEditingStation) {
  const RoleCase& c = GetParam();
  startWithDisks([&](AppSettings& s) { s.eventRole = c.role; });
  activateEvent();
  idle();
  const Files footage{{"2-RUSHS/J1/A.MOV", "image"}, {"1-PROJET/Poste-Test/CacheClip/A.mov", "rendu"}};
  write(workProject(), footage);
  mirror();
  const Files shared{{"2-RUSHS/J1/A.MOV", "image"}};
  EXPECT_EQ(tree(backupProject()), c.role == StationRole::monteur ? shared : footage);
}

// An archive copy that stops is said in the journal like a mirror copy that stops, and leaves the last archive date
// alone.
TEST_F(EventMirror, AStoppedArchiveCopyIsLogged) {
  startWithDisks();
  disk(QStringLiteral("VERT"), archiveUUID);
  activateEvent(backupUUID, archiveUUID);
  idle();
  const std::optional<QDateTime> before = events().lastArchive();
  seedIngest({{"2-RUSHS/J1/A.MOV", hashOf("sur la carte")}});
  write(workProject(), {{"2-RUSHS/J1/A.MOV", "changé depuis"}});
  events().archiveNow();
  idle();
  const QString line = QStringLiteral(
      "Archive : copie arrêtée (VERT débranché ou inaccessible (1 fichier(s) ne sont plus identiques à la carte "
      "sur Travail)).");
  EXPECT_EQ(levelOf(line), 2);
  EXPECT_EQ(events().lastArchive(), before);
  EXPECT_FALSE(verifiedOn("2-RUSHS/J1/A.MOV").contains(archiveUUID));
}

// A pass that keeps failing the same way says so once, and one that fails waits longer than the plain retry delay
// before the next.
TEST_F(EventMirror, APassThatFailsBacksOff) {
  startWithDisks();
  activateEvent();
  idle();
  const int retryMs = 250;
  setDelays(300, retryMs);
  // A file that no longer matches its card ends the pass in an error while another one is still being written.
  seedIngest({{"2-RUSHS/J1/A.MOV", hashOf("sur la carte")}});
  write(workProject(), {{"2-RUSHS/J1/A.MOV", "changé depuis"}, {"2-RUSHS/J1/GROWS.MOV", "début"}});
  BusyWatch watch;
  watch.follow(events(), false);
  events().syncMirror();
  QTimer grower;
  growWhile(grower, QStringLiteral("2-RUSHS/J1/GROWS.MOV"), [&] { return watch.ends.isEmpty(); });
  ASSERT_TRUE(waitUntil([&] { return watch.starts.size() == 2; }));
  EXPECT_GE(watch.starts[1] - watch.ends[0], 2 * retryMs - 20);
  idle();
  EXPECT_EQ(readFile(backupProject() + QStringLiteral("/2-RUSHS/J1/GROWS.MOV")),
            readFile(workProject() + QStringLiteral("/2-RUSHS/J1/GROWS.MOV")));

  // Sauvegarde's folder gone while the disk still shows: every pass fails alike.
  ASSERT_TRUE(QDir().rename(backupRoot_, backupRoot_ + QStringLiteral(".parti")));
  write(workProject(), {{"2-RUSHS/J1/B.MOV", "b"}});
  const qsizetype stopped = linesWith(QStringLiteral("copie arrêtée")).size();
  for (int i = 0; i < 3; ++i) mirror();
  EXPECT_EQ(linesWith(QStringLiteral("copie arrêtée")).size(), stopped + 1);
  ASSERT_TRUE(QDir().rename(backupRoot_ + QStringLiteral(".parti"), backupRoot_));
}

// Sauvegarde pulled out during a pass: the pass stops and says so; plugged back, the next pass completes the copy.
TEST_F(EventMirror, SauvegardePulledMidCopyIsCompletedOncePluggedBack) {
  startWithDisks();
  activateEvent();
  idle();
  setDelays(50, 60'000);
  // More files than the copier keeps in flight (small files are flushed in groups of up to 128, two groups
  // waiting for their sync, and read back 32 at a time), so the disk goes while most are still to come.
  Files footage;
  for (int i = 0; i < 768; ++i)
    footage.insert(QStringLiteral("2-RUSHS/J1/C%1.MOV").arg(i, 3, 10, QLatin1Char('0')),
                   QByteArray(qsizetype(64) * 1024, char('a' + i % 26)));
  write(workProject(), footage);
  const std::optional<QDateTime> synced = events().lastMirrorSync();
  // The disk goes as soon as its first file is in place, as a cable pulled out would.
  const QString first = backupProject() + QStringLiteral("/2-RUSHS/J1/C000.MOV");
  const QString away = backupRoot_ + QStringLiteral(".débranché");
  std::atomic<bool> pulled = false;
  std::thread puller([&] {
    QElapsedTimer clock;
    clock.start();
    while (!QFileInfo::exists(first) && clock.elapsed() < 60'000)
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    pulled = QDir().rename(backupRoot_, away);
  });
  mirror();
  puller.join();
  ASSERT_TRUE(pulled);
  fake_.unmount(backupRoot_);
  settle();
  EXPECT_EQ(linesWith(QStringLiteral("Sauvegarde : copie arrêtée")).size(), 1);
  EXPECT_EQ(events().lastMirrorSync(), synced);
  EXPECT_LT(tree(away + u'/' + project).size(), footage.size());

  ASSERT_TRUE(QDir().rename(away, backupRoot_));
  mount(backupRoot_, backupUUID, 4'000'000'000'000);
  mirror();
  EXPECT_EQ(tree(backupProject()), footage);
  EXPECT_NE(events().lastMirrorSync(), synced);
  EXPECT_EQ(events().mirrorLag(), EventController::Lag{});
}

// Progress of a copy reaches the screens a few times a second, not once per chunk and phase of every file.
TEST_F(EventMirror, ProgressIsHandedOnAFewTimesASecond) {
  startWithDisks();
  activateEvent();
  idle();
  Files footage;
  for (int i = 0; i < 150; ++i) footage.insert(QStringLiteral("7-PHOTOS/BRUTES/A/P%1.JPG").arg(i), "photo");
  write(workProject(), footage);
  int reports = 0;
  QObject::connect(&events(), &EventController::progressChanged, &events(), [&] { ++reports; });
  QElapsedTimer clock;
  clock.start();
  mirror();
  ASSERT_EQ(tree(backupProject()), footage);
  EXPECT_LE(reports, 2 + 2 * int(clock.elapsed() / 100));
}

// The cancelled event's copy resumes into its own project on its own disks, whatever runs now, and says so once
// complete; with a mirror copy under way the resume waits for the user's next click.
TEST_F(EventMirror, ResumeCopiesTheInterruptedProjectAndWaitsWhileTheMirrorSideIsBusy) {
  startWithDisks();
  activateEvent();
  idle();
  const Files footage{{"2-RUSHS/J1/A.MOV", "a"}, {"2-RUSHS/J1/B.MOV", "b"}};
  ASSERT_NO_FATAL_FAILURE(interruptMirrorCopy(footage));
  ASSERT_TRUE(tree(backupProject()).isEmpty());

  // Another event runs a mirror pass: the resume does nothing meanwhile.
  const QString other = QStringLiteral("P-Autre");
  activateEvent(backupUUID, std::nullopt, other);
  write(workRoot_ + u'/' + other, {{"2-RUSHS/J1/X.MOV", "x"}});
  events().syncMirror();
  ASSERT_TRUE(events().mirrorBusy());
  clearNotices();
  events().resumeInterrupted();
  idle();
  EXPECT_EQ(events().interrupted()->project, project);
  EXPECT_TRUE(tree(backupProject()).isEmpty());
  EXPECT_TRUE(notices().isEmpty());

  events().resumeInterrupted();
  idle();
  EXPECT_EQ(tree(backupProject()), footage);
  EXPECT_FALSE(events().interrupted().has_value());
  EXPECT_EQ(notices(), (QList<Notice>{{QStringLiteral("Sauvegarde reprise"),
                                       project + QStringLiteral(" : 2 fichier(s) copié(s) et vérifié(s)."),
                                       QStringLiteral("Glass")}}));
  EXPECT_EQ(tree(backupRoot_ + u'/' + other), (Files{{"2-RUSHS/J1/X.MOV", "x"}}));
}

// « Reprendre la copie » that cannot copy says why on the window, each time, and the banner stays: with Sauvegarde
// unplugged, then with its project folder refusing the copy; the copy completes once Sauvegarde takes it.
TEST_F(EventMirror, AResumeThatCannotCopySaysWhyAndTheCopyStaysToResume) {
  startWithDisks();
  activateEvent();
  idle();
  const Files footage{{"2-RUSHS/J1/A.MOV", "a"}};
  ASSERT_NO_FATAL_FAILURE(interruptMirrorCopy(footage));

  const auto resume = [&] {
    model().windowModel().setLastError(std::nullopt);
    events().resumeInterrupted();
    idle();
    EXPECT_EQ(events().interrupted().has_value(), true);
    return model().windowModel().lastError().value_or(QString());
  };
  fake_.unmount(backupRoot_);
  settle();
  EXPECT_EQ(resume(), QStringLiteral("Copie de sauvegarde pas reprise : branche le disque Sauvegarde, puis clique à "
                                     "nouveau sur « Reprendre la copie »."));

  mount(backupRoot_, backupUUID, 4'000'000'000'000);
  // A file where the project's rushes folder goes: the disk refuses the copy.
  ASSERT_TRUE(QDir(backupProject() + QStringLiteral("/2-RUSHS")).removeRecursively());
  ASSERT_TRUE(vantel::test::writeFile(backupProject() + QStringLiteral("/2-RUSHS"), "pas un dossier"));
  EXPECT_EQ(resume(),
            QStringLiteral("Copie de sauvegarde arrêtée : 1 fichier(s) de Travail pas copié(s) : A.MOV non "
                           "copié sur BLEU (un fichier de ce nom existe déjà). Sauvegarde reste incomplète."));

  ASSERT_TRUE(QFile::remove(backupProject() + QStringLiteral("/2-RUSHS")));
  model().windowModel().setLastError(std::nullopt);
  events().resumeInterrupted();
  idle();
  EXPECT_FALSE(events().interrupted().has_value());
  EXPECT_EQ(tree(backupProject()), footage);
  EXPECT_FALSE(model().windowModel().lastError().has_value());
}

// A file Sauvegarde will not take stops the pass: the journal says so once, in red, and the passes wait longer each
// time instead of copying it again every few seconds as if the backup were catching up.
TEST_F(EventMirror, AFileSauvegardeWillNotTakeIsToldOnceAndTriedLessOften) {
  startWithDisks();
  activateEvent();
  idle();
  ASSERT_TRUE(QDir(backupProject() + QStringLiteral("/2-RUSHS")).removeRecursively());
  ASSERT_TRUE(vantel::test::writeFile(backupProject() + QStringLiteral("/2-RUSHS"), "pas un dossier"));
  write(workProject(), {{"2-RUSHS/J1/A.MOV", "a"}});
  BusyWatch watch;
  watch.follow(events(), false);
  mirror();
  QTest::qWait(1500);
  idle();
  const QString line = QStringLiteral(
      "Sauvegarde : copie arrêtée (1 fichier(s) de Travail pas copié(s) : A.MOV non copié sur BLEU (un fichier de ce "
      "nom existe déjà)).");
  EXPECT_EQ(linesWith(QStringLiteral("copie arrêtée")), QStringList{line});
  EXPECT_EQ(levelOf(line), 2);
  // Retries at 400, 800 ms… after each end: no more than three passes in the time six would run at the base delay.
  EXPECT_LE(watch.starts.size(), 3);
  EXPECT_EQ(events().mirrorLag(), (EventController::Lag{1, 1}));
}

// Sauvegarde pulled out or out of power mid-write comes back with copies cut short, often dated later than
// Travail's: each is copied again from Travail (the short one kept aside), never brought back over Travail by its
// date nor left waiting for a decision while its card is said safe. A shorter copy with other bytes is settled as
// before.
TEST_F(EventMirror, ACopyCutShortOnSauvegardeIsCopiedAgainFromTravail) {
  startWithDisks();
  activateEvent();
  idle();
  const QByteArray whole = "image entière de la carte, jusqu'au dernier octet";
  enum class Then { copiedAgain, travailBack, forUser };
  struct Case {
    const char* path;
    QByteArray backup;
    bool cardHash;
    Then then;
  };
  const QList<Case> cases{
      {"2-RUSHS/J1/PREFIX-CARD.MOV", whole.left(12), true, Then::copiedAgain},
      {"2-RUSHS/J1/EMPTY.MOV", QByteArray(), false, Then::copiedAgain},
      {"2-RUSHS/J1/PREFIX.MOV", whole.left(30), false, Then::copiedAgain},
      {"2-RUSHS/J1/OTHER-CARD.MOV", "image abîmée", true, Then::forUser},
      {"2-RUSHS/J1/OTHER.MOV", "image abîmée", false, Then::travailBack},
  };
  QMap<QString, QString> digests;
  for (const Case& c : cases) {
    write(workProject(), {{c.path, whole}});
    write(backupProject(), {{c.path, c.backup}}, oldDate.addSecs(60));  // the later date
    if (c.cardHash) digests.insert(c.path, hashOf(whole));
  }
  seedIngest(digests);

  mirror();
  ASSERT_TRUE(
      waitUntil([&] { return events().mirrorModified() == QStringList{QStringLiteral("2-RUSHS/J1/OTHER-CARD.MOV")}; }));
  idle();
  const Files work = tree(workProject()), backup = tree(backupProject());
  const Files workAside = setAside(workProject()), backupAside = setAside(backupProject());
  const auto asideHolds = [](const Files& aside, const char* path, const QByteArray& bytes) {
    return std::count_if(aside.keyValueBegin(), aside.keyValueEnd(),
                         [&](const auto& kv) { return kv.first.endsWith(u'/' + QString(path)) && kv.second == bytes; });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    switch (c.then) {
      case Then::copiedAgain:
        EXPECT_EQ(work.value(c.path), whole);
        EXPECT_EQ(backup.value(c.path), whole);
        EXPECT_EQ(asideHolds(backupAside, c.path, c.backup), 1);
        EXPECT_EQ(asideHolds(workAside, c.path, whole), 0);
        break;
      case Then::travailBack:
        EXPECT_EQ(work.value(c.path), c.backup);
        EXPECT_EQ(asideHolds(workAside, c.path, whole), 1);
        break;
      case Then::forUser:
        EXPECT_EQ(work.value(c.path), whole);
        EXPECT_EQ(backup.value(c.path), c.backup);
        break;
    }
  }
}

// The copy of Travail's file over a copy cut short on Sauvegarde can fail in turn: no room left, renames refused as
// on a disk gone read-only, the disk pulled out mid-copy. Travail's file is never touched, the short copy stays in
// its place or in _SUPPRIMES, the journal says it, and the card is not formatable until a later pass copies the file
// again and reads it back.
TEST_F(EventMirror, ACopyCutShortThatCannotBeCopiedAgainLosesNothingAndKeepsItsCardWaiting) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk needs root";
  using vantel::test::FaultyDisk;
  workRoot_ = disk(QStringLiteral("ROUGE"), workUUID);
  FaultyDisk bleu(volumeFolder(QStringLiteral("BLEU"), false));
  ASSERT_TRUE(bleu.mount());
  mount(bleu.mountPoint(), backupUUID, 4'000'000'000'000);
  backupRoot_ = bleu.mountPoint();
  ASSERT_TRUE(QDir().mkpath(workProject()) && QDir().mkpath(backupProject()));
  startWithDisks();
  activateEvent();
  idle();
  const QByteArray whole = "image entière de la carte, jusqu'au dernier octet";
  const QByteArray cut = whole.left(12);
  const struct {
    const char* what;
    std::function<void(FaultyDisk&)> fault;
    bool pulledOutMidCopy = false;  // the disk dies once the copy waits for its bytes to reach the medium
    bool anotherLater = false;      // a second file cut short comes while the first still fails
  } cases[] = {
      {"no room for it", [](FaultyDisk& d) { d.sayRoom(8, qint64{4} << 30); }},
      {"renames refused", [](FaultyDisk& d) { d.stopAtRename([] {}); }, false, true},
      {"the disk pulled out mid-copy", [](FaultyDisk& d) { d.holdFlushes(); }, true},
  };
  const QString notCopied = QStringLiteral("fichier(s) modifié(s) pas recopié(s)");
  const auto mend = [&] {
    std::lock_guard guard(bleu.lock);
    bleu.freeBytes = qint64{1} << 30;
    bleu.stopRenames = nullptr;
    bleu.dead = false;
    bleu.holdingFlushes = false;
    bleu.releasing.notify_all();
  };
  const auto formatable = [&] {
    refreshCards();
    return events().cards().size() == 1 && EventCard::canFormat(events().cards().first().state);
  };
  // The disk's own view, readable while it answers nothing: in its place or set aside.
  const auto copiesOnBleu = [&](const QString& path, const QByteArray& bytes) {
    std::lock_guard guard(bleu.lock);
    const QByteArray end = (u'/' + path).toUtf8();
    return std::count_if(bleu.nodes.keyValueBegin(), bleu.nodes.keyValueEnd(), [&](const auto& kv) {
      return !kv.second.folder && kv.first.endsWith(end) && kv.second.content == bytes;
    });
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString label = QStringLiteral("A%1").arg(&c - cases, 3, 10, QLatin1Char('0'));
    const QString path = QStringLiteral("2-RUSHS/") + label + QStringLiteral(".MOV");
    // No pass runs between the files and the fault: the event loop does not turn here.
    write(workProject(), {{path, whole}});
    write(backupProject(), {{path, cut}}, oldDate.addSecs(60));
    c.fault(bleu);
    model().db()->queue().write([&](DatabaseConnection& w) {
      w.prepare("DELETE FROM ingestFile").run();
      w.prepare("DELETE FROM ingest").run();
    });
    // Recorded on both disks before Sauvegarde went away mid-write.
    seedCard(label, workUUID + u',' + backupUUID);
    model().db()->queue().write(
        [&](DatabaseConnection& w) { w.prepare("UPDATE ingestFile SET xxh64 = ?").bind(hashOf(whole)).run(); });
    ASSERT_TRUE(formatable());

    const QString failure = QStringLiteral("Sauvegarde modification ") + path + QStringLiteral(" : ");
    const auto logged = [&](const QString& file) {
      const QStringList log = logTexts();
      const QString start = QStringLiteral("Sauvegarde modification ") + file + QStringLiteral(" : ");
      return std::count_if(log.begin(), log.end(), [&](const QString& l) { return l.startsWith(start); });
    };
    const auto failed = [&] { return logged(path) > 0; };
    const qsizetype saidBefore = linesWith(notCopied).size();
    events().syncMirror();
    if (c.pulledOutMidCopy) {
      ASSERT_TRUE(waitUntil([&] { return bleu.flushHeld(std::chrono::milliseconds(10)); }));
      bleu.die();
    }
    ASSERT_TRUE(waitUntil([&] { return failed(); }));
    idle();
    EXPECT_EQ(readFile(workProject() + u'/' + path), whole);
    EXPECT_EQ(setAside(workProject()).size(), 0);
    EXPECT_EQ(copiesOnBleu(path, cut), 1);
    EXPECT_EQ(levelOf(QStringLiteral("1 fichier(s) modifié(s) pas recopié(s) (détail dans erreurs.log).")), 2);
    EXPECT_FALSE(formatable());
    // Passes that fail again keep it so, and say it no more: one journal line, one erreurs.log line.
    for (int pass = 0; pass < 3; ++pass) mirror();
    EXPECT_FALSE(formatable());
    EXPECT_EQ(readFile(workProject() + u'/' + path), whole);
    EXPECT_EQ(copiesOnBleu(path, cut), 1);
    EXPECT_EQ(linesWith(notCopied).size(), saidBefore + 1);
    EXPECT_EQ(logged(path), 1);
    {
      // And they wait longer each time: at the base delay some six passes would run by themselves meanwhile.
      int passes = 0;
      bool busy = events().mirrorBusy();
      const QObject scope;  // the counting ends with this block
      QObject::connect(&events(), &EventController::changed, &scope, [&] {
        if (events().mirrorBusy() && !busy) ++passes;
        busy = events().mirrorBusy();
      });
      QTest::qWait(1500);
      idle();
      EXPECT_LE(passes, 2);
    }
    QString another;
    if (c.anotherLater) {
      // A file failing for the first time is said, though the first one was already.
      another = label + QStringLiteral("-B.MOV");
      another.prepend(QStringLiteral("2-RUSHS/"));
      write(workProject(), {{another, whole}});
      write(backupProject(), {{another, cut}}, oldDate.addSecs(60));
      mirror();
      EXPECT_EQ(linesWith(notCopied).size(), saidBefore + 2);
      EXPECT_EQ(levelOf(QStringLiteral("2 ") + notCopied + QStringLiteral(" (détail dans erreurs.log).")), 2);
      EXPECT_EQ(logged(another), 1);
      EXPECT_EQ(logged(path), 1);
    }

    mend();
    ASSERT_TRUE(waitUntil([&] {
      mirror();
      return formatable();
    }));
    EXPECT_EQ(readFile(backupProject() + u'/' + path), whole);
    EXPECT_EQ(readFile(workProject() + u'/' + path), whole);
    if (!another.isEmpty()) {
      ASSERT_TRUE(waitUntil([&] {
        mirror();
        return readFile(backupProject() + u'/' + another) == whole;
      }));
    }
  }
  idle();
  fake_.unmount(bleu.mountPoint());
  settle();
}
