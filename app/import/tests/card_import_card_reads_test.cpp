// What the import makes of cards that are not plain: names that are not UTF-8, folders that could not be read.
#include "app/import/tests/import_fixture.h"

#include "core/database/ingest_record.h"
#include "platform/fs_name.h"
#include "tests/support/faulty_card.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <algorithm>
#include <atomic>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace vantel::test;

const QString project = QStringLiteral("P-Mariage");

// Every regular file below `folder`, by its path in bytes, with its content; read with the system calls alone.
QMap<QByteArray, QByteArray> rawTree(const QByteArray& folder, const QByteArray& prefix = {}) {
  QMap<QByteArray, QByteArray> out;
  DIR* dir = ::opendir(folder.constData());
  if (!dir) return out;
  while (const dirent* e = ::readdir(dir)) {
    const QByteArray name(e->d_name);
    if (name == "." || name == "..") continue;
    const QByteArray path = folder + '/' + name;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      out.insert(rawTree(path, prefix + name + '/'));
    } else if (S_ISREG(st.st_mode)) {
      QByteArray content(qsizetype(st.st_size), '\0');
      const int fd = ::open(path.constData(), O_RDONLY);
      if (fd >= 0 && ::read(fd, content.data(), size_t(content.size())) == content.size())
        out.insert(prefix + name, content);
      if (fd >= 0) ::close(fd);
    }
  }
  ::closedir(dir);
  return out;
}

TEST(CardImportCardReads, NamesThatAreNotUtf8AreCopiedVerifiedAndRecordedWithTheirOwnBytes) {
  ImportFixture f;
  const QString root = f.folder + QStringLiteral("/cartes/EOS_DIGITAL");
  QDir().mkpath(root + QStringLiteral("/DCIM/100CANON"));
  const QList<QByteArray> names{"bad\xff.MP4", "bad\xfe.MP4", "bad\xfd.MP4"};
  QMap<QByteArray, QByteArray> contents;  // raw name -> bytes
  for (const QByteArray& name : names) {
    const QByteArray path = QFile::encodeName(root) + "/DCIM/100CANON/" + name;
    const QByteArray content = "clip " + name.toHex() + QByteArray(4000, char(name[3]));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
    ::close(fd);
    contents.insert(name, content);
  }

  // Without a hash list asked, nothing names these files wrongly: the card is formatable once they are verified.
  f.parts.change([](AppSettings& s) { s.officialReport = false; });
  const DetectedCard card = detect(root);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry)) << f.parts.imports.lastEnqueueProblems().join(u'\n').toStdString();
  ASSERT_TRUE(f.settle());
  const ImportJob job = f.jobOf(entry.id);
  EXPECT_TRUE(job.failedFiles.isEmpty()) << job.failedFiles.join(u'\n').toStdString();
  EXPECT_TRUE(job.formatable);

  // Three copies on each disk, under the card's own names, each with its own file's bytes.
  QSet<QByteArray> targets;
  for (const QString& disk : {f.workRoot, f.backupRoot}) {
    const QMap<QByteArray, QByteArray> tree =
        rawTree(QFile::encodeName(disk + u'/' + project + QStringLiteral("/2-RUSHS")));
    QMap<QByteArray, QByteArray> clips;
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
      if (it.key().endsWith(".MP4")) clips.insert(it.key().mid(it.key().lastIndexOf('/') + 1), it.value());
    EXPECT_EQ(clips.keys(), contents.keys()) << disk.toStdString();
    EXPECT_EQ(clips, contents) << disk.toStdString();
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
      if (it.key().endsWith(".MP4")) targets.insert("2-RUSHS/" + it.key());
  }
  EXPECT_EQ(targets.size(), 3);

  // The library knows three files, by the card's bytes, verified on both disks at the targets on disk.
  const auto known = f.db()->knownCopies().value(project);
  ASSERT_EQ(known.size(), 3);
  QSet<QByteArray> recorded;
  for (auto it = known.cbegin(); it != known.cend(); ++it) {
    recorded.insert(FsName::encode(it.key().name));
    EXPECT_TRUE(targets.contains(FsName::encode(it->relativeTarget))) << it->relativeTarget.toStdString();
    EXPECT_EQ(it->verifiedOn, (QSet<QString>{QStringLiteral("UUID-TRAVAIL"), QStringLiteral("UUID-SAUVEGARDE")}));
  }
  EXPECT_EQ(recorded,
            (QSet<QByteArray>{"DCIM/100CANON/bad\xff.MP4", "DCIM/100CANON/bad\xfe.MP4", "DCIM/100CANON/bad\xfd.MP4"}));
  QSet<QByteArray> indexed;
  for (const FileRow& row : f.db()->files(QStringLiteral("UUID-TRAVAIL")))
    if (row.file.relativePath.endsWith(QLatin1String(".MP4"))) indexed.insert(FsName::encode(row.file.relativePath));
  EXPECT_EQ(indexed.size(), 3);
}

// The backup disk stands outside the test's home: copies under names that are not UTF-8 go with it too.
TEST(CardImportCardReads, TheBackupDiskLeavesNothingBehindWhateverTheNamesOnIt) {
  QByteArray disk;
  {
    ImportFixture f;
    disk = QFile::encodeName(f.secondDisk->path());
    ASSERT_TRUE(QDir().mkpath(f.backupRoot + u'/' + project));
    const QByteArray clip = QFile::encodeName(f.backupRoot + u'/' + project) + "/bad\xff.MP4";
    const int fd = ::open(clip.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  struct stat seen {};
  EXPECT_NE(::lstat(disk.constData(), &seen), 0) << disk.toStdString();
}

TEST(CardImportCardReads, ACardWithAnUnreadFolderIsNeverCalledFormatable) {
  ImportFixture f;
  const DetectedCard card = cardWithAnUnreadFolder(f);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());

  const ImportJob job = f.jobOf(entry.id);
  EXPECT_FALSE(job.formatable);
  EXPECT_EQ(job.message, QStringLiteral("1 dossier(s) de la carte illisible(s) : leurs fichiers ne sont pas copiés. Ne "
                                        "formate pas la carte."));
  EXPECT_EQ(job.failedFiles, QStringList{QStringLiteral("PRIVATE/M4ROOT/SUB (dossier de la carte illisible)")});
  EXPECT_TRUE(f.asked.ejected.isEmpty());
  ASSERT_FALSE(f.recorder.all().isEmpty());
  EXPECT_EQ(f.recorder.all().last().title, QStringLiteral("Import incomplet"));

  // Nor is it "already saved" when every file that was read is on both disks.
  ImportController::Services saved = plannerServices(f.parts, f.asked);
  saved.computePlan = [plan = saved.computePlan](const DetectedCard& c, bool check, const CardChoices& choices) {
    auto planned = plan(c, check, choices);
    if (planned) {
      for (const PlannedCopy& copy : planned->copies) planned->skipped << copy.source;
      planned->copies.clear();
    }
    return planned;
  };
  f.parts.cards.setSelectedProject(project);
  f.parts.cards.setTwoDisks(true);
  ImportController controller(f.parts.with(*f.editingApps), saved);
  DetectedCard read = card;
  read.inspection.unreadFolders.clear();
  EXPECT_EQ(controller.savedCopies(read), 2);
  EXPECT_EQ(controller.savedCopies(card), std::nullopt);
}

// A clip the camera was still writing when the card was read grows while the card is copied: its copies would be
// neither the card's file nor what the reports list. It is not copied, the job says why, and the card is not
// formatable.
TEST(CardImportCardReads, AClipThatChangesDuringTheImportIsNeverCalledFormatable) {
  ImportFixture f;
  CardOptions options;
  options.volumeName = QStringLiteral("A7V");
  const DetectedCard card = detect(makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes"), options).root);
  QString clip, clipOnCard;
  for (const CardFile& file : card.inspection.files)
    if (file.kind == MediaKind::video && clip.isEmpty()) {
      clip = file.path;
      clipOnCard = file.relativePath;
    }
  ASSERT_FALSE(clip.isEmpty());
  // Its sidecar follows it: given up with it.
  QString sidecarOnCard;
  const QString clipStem = QFileInfo(clipOnCard).completeBaseName();
  for (const CardFile& file : card.inspection.files)
    if (file.kind == MediaKind::sidecar && QFileInfo(file.relativePath).path() == QFileInfo(clipOnCard).path() &&
        QFileInfo(file.relativePath).fileName().startsWith(clipStem))
      sidecarOnCard = file.relativePath;
  ASSERT_FALSE(sidecarOnCard.isEmpty());
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [clip](int index) {
    if (index != 0) return;
    // Another writer, on its own thread, as the camera would be.
    std::thread([clip] {
      QFile f(clip);
      if (f.open(QIODevice::Append)) f.write(QByteArray(300'000, 'x'));
    }).join();
  };
  f.controller.setCopyHooks(hooks);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());

  const ImportJob job = f.jobOf(entry.id);
  const QString name = QFileInfo(clip).fileName();
  EXPECT_EQ(job.step, ImportJob::Step::failed);
  EXPECT_FALSE(job.formatable);
  // The rest of the card went through: the copy ended, its progress is whole, and no target is named for the clip.
  EXPECT_TRUE(job.copyEnded);
  ASSERT_TRUE(job.progress);
  EXPECT_EQ(job.progress->bytesDone, job.progress->bytesTotal);
  EXPECT_FALSE(job.progress->finishAt);
  const QString sidecar = QFileInfo(sidecarOnCard).fileName();
  EXPECT_EQ(job.failedFiles, QStringList({name + QStringLiteral(" (sur la carte) : aucune copie vérifiée"),
                                          sidecar + QStringLiteral(" (sur la carte) : aucune copie vérifiée")}));
  EXPECT_TRUE(std::any_of(job.copyNotes.cbegin(), job.copyNotes.cend(), [&](const QString& note) {
    return note.contains(name + QStringLiteral(" a changé pendant la copie"));
  })) << job.copyNotes.join(QLatin1Char('\n')).toStdString();
  // The report lists the clip and its sidecar failed on both disks, with no digest since neither was read to its
  // end, and names no target for them: no disk holds one.
  ASSERT_TRUE(job.reportPath);
  const QStringList rows = QString::fromUtf8(readFile(*job.reportPath)).split(u'\n', Qt::SkipEmptyParts);
  QList<qsizetype> givenUp;
  for (const QString& onCard : {clipOnCard, sidecarOnCard}) {
    const auto row =
        std::find_if(rows.cbegin(), rows.cend(), [&](const QString& r) { return r.section(u';', 1, 1) == onCard; });
    ASSERT_NE(row, rows.cend()) << rows.join(u'\n').toStdString();
    EXPECT_EQ(row->section(u';', 0, 0), QStringLiteral("pas copié : sur aucun disque")) << row->toStdString();
    EXPECT_EQ(row->section(u';', 3), QStringLiteral(";ÉCHEC;ÉCHEC")) << row->toStdString();
    givenUp << row - rows.cbegin();
  }
  for (const QString& disk : {f.workRoot, f.backupRoot}) {
    QDirIterator it(disk + QLatin1Char('/') + project, {QStringLiteral("*.XML")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      EXPECT_FALSE(it.next().contains(clipStem)) << it.filePath().toStdString() << " stands beside no clip";
  }
  // Every other file is checked on both disks.
  for (qsizetype i = 1; i < rows.size(); ++i)
    if (!givenUp.contains(i)) {
      EXPECT_TRUE(rows[i].endsWith(QStringLiteral(";OK;OK"))) << rows[i].toStdString();
    }
  EXPECT_TRUE(f.asked.ejected.isEmpty());
}

// A file the camera (or a script) writes on the card while the card is copied is in no plan: the card is not called
// formatable nor ejected, its verdict says a file of the card is not saved yet, and the next import takes it.
TEST(CardImportCardReads, AFileWrittenOnTheCardDuringItsCopyKeepsTheCard) {
  ImportFixture f;
  const QString root = f.folder + QStringLiteral("/cartes/EOS_NEUF");
  for (const int n : {1, 2})
    ASSERT_TRUE(writeFile(root + QStringLiteral("/DCIM/100CANON/IMG_000%1.JPG").arg(n), QByteArray(3000 + n, 'a')));
  const DetectedCard card = detect(root);
  ASSERT_EQ(card.inspection.files.size(), 2);
  const QString added = root + QStringLiteral("/DCIM/100CANON/IMG_0003.JPG");
  VerifiedCopier::Hooks hooks;
  hooks.beforeFile = [added](int index) {
    if (index == 0) writeFile(added, QByteArray(3003, 'c'));
  };
  f.controller.setCopyHooks(hooks);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry)) << f.parts.imports.lastEnqueueProblems().join(u'\n').toStdString();
  ASSERT_TRUE(f.settle());

  const ImportJob job = f.jobOf(entry.id);
  EXPECT_TRUE(job.failedFiles.isEmpty()) << job.failedFiles.join(u'\n').toStdString();
  EXPECT_FALSE(job.formatable);
  EXPECT_FALSE(f.asked.ejected.contains(entry.id));
  EXPECT_EQ(job.message, QStringLiteral("Vantel choisis copiés et vérifiés. Ne formate pas la carte : 1 fichier de la "
                                        "carte n'est pas encore sauvegardé (importe-le dans un autre projet ou plus "
                                        "tard)."));
}

// A card that starts failing during its import (an entry whose properties no longer read, a folder whose listing
// breaks off, as on a damaged card or a reader that gives up): the card looked at again before its verdict cannot
// be listed whole, and a file written there since would be missed. The import ends on its job like any other, the
// folder named, the card neither called formatable nor ejected, and the application goes on.
TEST(CardImportCardReads, ACardThatCannotBeListedAgainAfterItsCopyKeepsTheCard) {
  if (!isRoot()) GTEST_SKIP() << "mounting a card needs root";
  struct Case {
    const char* what;
    std::function<void(FaultyCard&)> breakIt;
  };
  const std::vector<Case> cases = {
      {"an entry whose properties no longer read",
       [](FaultyCard& c) { c.breakProperties("DCIM/100CANON/IMG_0001.JPG"); }},
      {"a listing that breaks off after its first entry", [](FaultyCard& c) { c.breakListing("DCIM/100CANON", 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImportFixture f;
    FaultyCard faulty(f.folder + QStringLiteral("/cartes/EOS_ABIME"));
    for (const int n : {1, 2})
      faulty.addFile(QByteArray("DCIM/100CANON/IMG_000") + QByteArray::number(n) + ".JPG", QByteArray(3000 + n, 'a'));
    ASSERT_TRUE(faulty.mount());
    const DetectedCard card = detect(faulty.mountPoint());
    ASSERT_EQ(card.inspection.files.size(), 2);
    VerifiedCopier::Hooks hooks;
    // The first photo is copied and verified; then the card no longer answers for its folder.
    hooks.beforeFile = [&](int index) {
      if (index == 1) c.breakIt(faulty);
    };
    f.controller.setCopyHooks(hooks);
    const auto entry = entryFor(card, project, true);
    ASSERT_TRUE(f.controller.enqueue(card, entry)) << f.parts.imports.lastEnqueueProblems().join(u'\n').toStdString();
    ASSERT_TRUE(f.settle());

    const ImportJob job = f.jobOf(entry.id);
    EXPECT_FALSE(job.formatable);
    EXPECT_FALSE(f.asked.ejected.contains(entry.id));
    ASSERT_FALSE(f.recorder.all().isEmpty());
    EXPECT_EQ(f.recorder.all().last().title, QStringLiteral("Import incomplet"));
    EXPECT_EQ(job.message, QStringLiteral("Après la copie, la carte n'a pas pu être relue en entier (DCIM/100CANON) : "
                                          "un fichier écrit dessus depuis ne serait pas sauvegardé. Ne formate pas la "
                                          "carte."));
    // Both photos were copied and verified: only the folder the card could not list again is named.
    EXPECT_EQ(job.failedFiles, QStringList{QStringLiteral("DCIM/100CANON (dossier de la carte illisible)")});
    // The library does not hold the card's ingest as complete.
    const auto ingests = f.db()->ingests(5);
    ASSERT_EQ(ingests.size(), 1);
    EXPECT_EQ(ingests[0].status, IngestRecord::Status::failed);
  }
}

// A card pulled out once its files are read, while their copies are checked on the disks: the look at the card
// before its verdict finds its folder gone, or left empty where it was mounted. What the card holds now is unseen,
// so it is not called formatable; the copies made stay verified.
TEST(CardImportCardReads, ACardPulledOutBeforeItsLastLookKeepsTheCard) {
  struct Case {
    const char* what;
    bool folderLeft;  // the mount folder stays, empty
    const char* name = "EOS_RETIREE";
    const char* shown = "EOS_RETIREE";  // as the verdict writes it: a line break would split it
  };
  for (const Case& c : {Case{"its folder gone", false}, Case{"its mount folder left empty", true},
                        Case{"its name on two lines", false, "EOS\nRETIREE", "EOS\\nRETIREE"}}) {
    SCOPED_TRACE(c.what);
    ImportFixture f;
    const QString root = f.folder + QStringLiteral("/cartes/") + QString::fromUtf8(c.name);
    const QString photo = QStringLiteral("/DCIM/100CANON/IMG_0001.JPG");
    ASSERT_TRUE(writeFile(root + photo, QByteArray(3001, 'a')));
    const DetectedCard card = detect(root);
    ASSERT_EQ(card.inspection.files.size(), 1);
    const QString away = f.folder + QStringLiteral("/ailleurs");
    std::atomic<bool> pulled = false;
    VerifiedCopier::Hooks hooks;
    hooks.beforeVerify = [&](const QString&) {
      if (pulled.exchange(true)) return;
      QDir().rename(root, away);
      if (c.folderLeft) QDir().mkpath(root);
    };
    f.controller.setCopyHooks(hooks);
    const auto entry = entryFor(card, project, true);
    ASSERT_TRUE(f.controller.enqueue(card, entry)) << f.parts.imports.lastEnqueueProblems().join(u'\n').toStdString();
    ASSERT_TRUE(f.settle());
    ASSERT_TRUE(pulled);

    const ImportJob job = f.jobOf(entry.id);
    EXPECT_FALSE(job.formatable);
    EXPECT_FALSE(f.asked.ejected.contains(entry.id));
    EXPECT_EQ(job.message, QStringLiteral("Après la copie, la carte n'a pas pu être relue en entier (") +
                               QString::fromUtf8(c.shown) +
                               QStringLiteral(") : un fichier écrit dessus depuis ne serait pas sauvegardé. Ne formate "
                                              "pas la carte."));
    EXPECT_EQ(job.failedFiles,
              QStringList{QString::fromUtf8(c.name) + QStringLiteral(" (dossier de la carte illisible)")});
    // The photo's copies were checked before the card went: they stay, with the card's bytes.
    for (const QString& disk : {f.workRoot, f.backupRoot}) {
      QDirIterator it(disk + QLatin1Char('/') + project, {QStringLiteral("IMG_0001.JPG")}, QDir::Files,
                      QDirIterator::Subdirectories);
      ASSERT_TRUE(it.hasNext()) << disk.toStdString();
      QFile found(it.next());
      ASSERT_TRUE(found.open(QIODevice::ReadOnly));
      EXPECT_EQ(found.readAll(), QByteArray(3001, 'a'));
    }
  }
}

// A drone's low-resolution copy sorts before its clip ("DJI_0001.LRF" < "DJI_0001.MP4"): given up with the clip all
// the same, on no disk, named as not copied by both reports, and the card stays unformatable. The other clip and its
// copy go through.
TEST(CardImportCardReads, ASidecarBeforeItsClipIsGivenUpWithIt) {
  ImportFixture f;
  const QString root = f.folder + QStringLiteral("/cartes/DJI");
  for (const int n : {1, 2}) {
    const QString stem = root + QStringLiteral("/DCIM/100MEDIA/DJI_000") + QString::number(n);
    ASSERT_TRUE(writeFile(stem + QStringLiteral(".LRF"), QByteArray(2000 + n, char('a' + n))));
    ASSERT_TRUE(writeFile(stem + QStringLiteral(".MP4"), QByteArray(200'000 + n, char('A' + n))));
  }
  const DetectedCard card = detect(root);
  QStringList order;
  for (const CardFile& file : card.inspection.files) order << QFileInfo(file.relativePath).fileName();
  ASSERT_EQ(order, QStringList({"DJI_0001.LRF", "DJI_0001.MP4", "DJI_0002.LRF", "DJI_0002.MP4"}));
  const QString clip = root + QStringLiteral("/DCIM/100MEDIA/DJI_0001.MP4");
  VerifiedCopier::Hooks hooks;
  // Before the first file the copy takes, whichever: the camera goes on writing the clip.
  auto grown = std::make_shared<bool>(false);
  hooks.beforeFile = [clip, grown](int) {
    if (std::exchange(*grown, true)) return;
    std::thread([clip] {
      QFile f(clip);
      if (f.open(QIODevice::Append)) f.write(QByteArray(300'000, 'x'));
    }).join();
  };
  f.controller.setCopyHooks(hooks);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry)) << f.parts.imports.lastEnqueueProblems().join(u'\n').toStdString();
  ASSERT_TRUE(f.settle());

  const ImportJob job = f.jobOf(entry.id);
  EXPECT_FALSE(job.formatable);
  EXPECT_TRUE(f.asked.ejected.isEmpty());
  EXPECT_EQ(job.failedFiles, QStringList({QStringLiteral("DJI_0001.LRF (sur la carte) : aucune copie vérifiée"),
                                          QStringLiteral("DJI_0001.MP4 (sur la carte) : aucune copie vérifiée")}));
  // No disk holds anything of the first clip; the second is there with its copy.
  for (const QString& disk : {f.workRoot, f.backupRoot}) {
    QStringList names;
    QDirIterator it(disk + u'/' + project, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) names << it.next().section(u'/', -1);
    EXPECT_FALSE(names.contains(QStringLiteral("DJI_0001.LRF"))) << disk.toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("DJI_0001.MP4"))) << disk.toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("DJI_0002.LRF"))) << disk.toStdString();
    EXPECT_TRUE(names.contains(QStringLiteral("DJI_0002.MP4"))) << disk.toStdString();
  }
  // The CSV names no target for either, in the card's order; the PDF says both were not copied.
  ASSERT_TRUE(job.reportPath);
  QStringList rows = QString::fromUtf8(readFile(*job.reportPath)).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 5) << rows.join(u'\n').toStdString();
  for (const qsizetype i : {1, 2}) {
    EXPECT_EQ(rows[i].section(u';', 1, 1), QStringLiteral("DCIM/100MEDIA/") + order[i - 1]);
    EXPECT_EQ(rows[i].section(u';', 0, 0), QStringLiteral("pas copié : sur aucun disque")) << rows[i].toStdString();
    EXPECT_TRUE(rows[i].endsWith(QStringLiteral(";ÉCHEC;ÉCHEC"))) << rows[i].toStdString();
  }
  for (const qsizetype i : {3, 4}) EXPECT_TRUE(rows[i].endsWith(QStringLiteral(";OK;OK"))) << rows[i].toStdString();
  QString pdf = *job.reportPath;
  pdf.replace(QStringLiteral(".csv"), QStringLiteral(".pdf"));
  QByteArray text;
  ASSERT_EQ(runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, &text), 0);
  for (const QString& name : {QStringLiteral("DJI_0001.LRF"), QStringLiteral("DJI_0001.MP4")})
    EXPECT_TRUE(
        QString::fromUtf8(text).contains(QStringLiteral("DCIM/100MEDIA/") + name + QStringLiteral(" (pas copié)")))
        << name.toStdString();
}

}  // namespace

// Names that begin with two dots are names like any other; what no copy can take (a link) is named and keeps the
// card from being formatable.
TEST(CardImportCardReads, DotDotNamesAreCopiedAndWhatIsLeftOutKeepsTheCard) {
  ImportFixture f;
  const QString root = f.folder + QStringLiteral("/cartes/EOS_DIGITAL");
  const QMap<QString, QByteArray> files{{QStringLiteral("DCIM/100CANON/IMG_0005.JPG"), QByteArray(3000, '5')},
                                        {QStringLiteral("DCIM/100CANON/..IMG_0006.JPG"), QByteArray(3100, '6')},
                                        {QStringLiteral("DCIM/..%2F..%2Fetc/IMG_0007.JPG"), QByteArray(3200, '7')}};
  for (auto it = files.cbegin(); it != files.cend(); ++it) ASSERT_TRUE(writeFile(root + u'/' + it.key(), it.value()));

  const DetectedCard card = detect(root);
  ASSERT_EQ(card.inspection.files.size(), 3);
  auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry)) << f.parts.imports.lastEnqueueProblems().join(u'\n').toStdString();
  ASSERT_TRUE(f.settle());
  ImportJob job = f.jobOf(entry.id);
  EXPECT_TRUE(job.failedFiles.isEmpty()) << job.failedFiles.join(u'\n').toStdString();
  EXPECT_TRUE(job.formatable);
  // Every byte of the card on both disks, inside the project.
  for (const QString& disk : {f.workRoot, f.backupRoot}) {
    QList<QByteArray> copied;
    QDirIterator it(disk + u'/' + project, {QStringLiteral("*.JPG")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile copy(it.next());
      ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
      copied << copy.readAll();
    }
    QList<QByteArray> onCard = files.values();
    std::sort(copied.begin(), copied.end());
    std::sort(onCard.begin(), onCard.end());
    EXPECT_EQ(copied, onCard) << disk.toStdString();
  }

  // A link on a second card: never copied, named on the job, and the card is not formatable.
  const QString second = f.folder + QStringLiteral("/cartes/EOS_2");
  ASSERT_TRUE(writeFile(second + QStringLiteral("/DCIM/100CANON/IMG_0008.JPG"), QByteArray(3300, '8')));
  ASSERT_EQ(::symlink("IMG_0008.JPG",
                      QFile::encodeName(second + QStringLiteral("/DCIM/100CANON/..LIEN.JPG")).constData()),
            0);
  const DetectedCard linked = detect(second);
  ASSERT_EQ(linked.inspection.leftAside, QStringList{QStringLiteral("DCIM/100CANON/..LIEN.JPG")});
  entry = entryFor(linked, project, true);
  ASSERT_TRUE(f.controller.enqueue(linked, entry));
  ASSERT_TRUE(f.settle());
  job = f.jobOf(entry.id);
  EXPECT_FALSE(job.formatable);
  EXPECT_EQ(job.failedFiles,
            QStringList{QStringLiteral("DCIM/100CANON/..LIEN.JPG (sur la carte, ni fichier ni dossier : pas copié)")});
  EXPECT_FALSE(f.asked.ejected.contains(entry.id));
  // No import takes a link: the verdict says it stays on the card, and advises no import of it.
  EXPECT_EQ(job.message, QStringLiteral("Vantel choisis copiés et vérifiés. Ne formate pas la carte : 1 élément de la "
                                        "carte n'est ni un fichier ni un dossier (lien, tube ou périphérique) : aucune "
                                        "copie ne le prend, il reste sur la carte."));
  // The card's report names it too, failed on every disk.
  ASSERT_TRUE(job.reportPath);
  const QString csv = QString::fromUtf8(readFile(*job.reportPath));
  EXPECT_TRUE(csv.contains(QStringLiteral("ni fichier ni dossier : pas copié;DCIM/100CANON/..LIEN.JPG;;;ÉCHEC;ÉCHEC")))
      << csv.toStdString();
}

namespace {

// The <path> texts of every hash list of a project, as an XML reader gives them back.
QStringList listedPaths(const QString& project) {
  QStringList paths;
  const QString folder = project + QStringLiteral("/ascmhl");
  for (const QString& name : QDir(folder).entryList({QStringLiteral("*.mhl")}, QDir::Files, QDir::Name)) {
    QXmlStreamReader xml(readFile(folder + u'/' + name));
    while (!xml.atEnd())
      if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"path")
        paths.append(xml.readElementText());
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  }
  return paths;
}

}  // namespace

// Names with the characters that XML, CSV or a shell treat apart travel and are listed as themselves: every path of
// each disk's hash list is a file there. A name the list cannot write (not UTF-8, a control character) is copied all
// the same, left out of the list, named on the job, and the card is not formatable: no check of the lists finds it.
TEST(CardImportCardReads, EveryNameInTheHashListsIsAFileOnItsDiskAndTheRestKeepTheCard) {
  const QList<QByteArray> fine{"a;b.MP4",          "dit \"oui\".MP4", "k=v.MP4",    "Tom & Jerry <1>.MP4",
                               "ligne\nsuite.MP4", "tab\tici.MP4",    "cr\rici.MP4"};
  const QList<QByteArray> unwritable{"bad\xff.MP4", "bip\x01.MP4"};
  struct Case {
    const char* name;
    QList<QByteArray> files;
    qsizetype unlisted;
  };
  for (const Case& c : {Case{"names a list can write", fine, 0}, Case{"and two it cannot", fine + unwritable, 2}}) {
    SCOPED_TRACE(c.name);
    ImportFixture f;
    const QString root = f.folder + QStringLiteral("/cartes/EOS_DIGITAL");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/DCIM/100CANON")));
    QMap<QByteArray, QByteArray> contents;
    for (const QByteArray& name : c.files) {
      const QByteArray path = QFile::encodeName(root) + "/DCIM/100CANON/" + name;
      const QByteArray content = "clip " + name.toHex() + QByteArray(3000, 'c');
      const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      ASSERT_GE(fd, 0) << path.toStdString();
      ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
      ::close(fd);
      contents.insert(name, content);
    }

    const DetectedCard card = detect(root);
    ASSERT_EQ(card.inspection.files.size(), c.files.size());
    const auto entry = entryFor(card, project, true);
    ASSERT_TRUE(f.controller.enqueue(card, entry)) << f.parts.imports.lastEnqueueProblems().join(u'\n').toStdString();
    ASSERT_TRUE(f.settle());
    const ImportJob job = f.jobOf(entry.id);

    for (const QString& disk : {f.workRoot, f.backupRoot}) {
      // Every file of the card on the disk under its own bytes.
      const QString projectFolder = disk + u'/' + project;
      const QMap<QByteArray, QByteArray> tree = rawTree(QFile::encodeName(projectFolder + QStringLiteral("/2-RUSHS")));
      QMap<QByteArray, QByteArray> clips;
      for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (it.key().endsWith(".MP4")) clips.insert(it.key().mid(it.key().lastIndexOf('/') + 1), it.value());
      EXPECT_EQ(clips, contents) << disk.toStdString();
      // Each listed path is a file there, and every file but those the list cannot write is listed.
      const QStringList listed = listedPaths(projectFolder);
      EXPECT_EQ(listed.size(), c.files.size() - c.unlisted) << disk.toStdString();
      for (const QString& path : listed) {
        struct stat st;
        EXPECT_EQ(::stat(FsName::encode(projectFolder + u'/' + path).constData(), &st), 0) << path.toStdString();
      }
    }

    EXPECT_EQ(job.formatable, c.unlisted == 0) << job.message.value_or(QString()).toStdString();
    EXPECT_EQ(f.asked.ejected.contains(entry.id), c.unlisted == 0);
    const QString reason = QStringLiteral(" (copié, mais nom impossible à écrire dans la liste ASC MHL)");
    EXPECT_EQ(job.failedFiles.count(), c.unlisted) << job.failedFiles.join(u'\n').toStdString();
    for (const QString& line : job.failedFiles) EXPECT_TRUE(line.endsWith(reason)) << line.toStdString();
    if (c.unlisted > 0) {
      EXPECT_EQ(job.message,
                QStringLiteral("Copié et vérifié, mais 2 fichiers ont un nom que la liste ASC MHL ne peut pas écrire "
                               "(octet hors UTF-8 ou caractère de contrôle) : ils sont copiés, mais absents de la "
                               "liste. Ne formate pas la carte."));
    }
  }
}
