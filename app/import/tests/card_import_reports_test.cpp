// What a finished import's reports, library record and job tell about the card: its unread folders, its disks by
// their roles, and an official report that could not be written.
#include "app/import/tests/import_fixture.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

using namespace vantel::test;

const QString project = QStringLiteral("P-Mariage");

QString textOfPdf(const QString& path) {
  QByteArray out;
  if (runProgram(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, &out) != 0)
    return {};
  return QString::fromUtf8(out).simplified();
}

// A card whose folder PRIVATE/M4ROOT/SUB could not be read, imported to a work disk called "Zèbre" and a backup
// disk called "Travail 2".
TEST(CardImportReports, UnreadFoldersAndDiskRolesReachTheReportsAndTheRecord) {
  ImportFixture f;
  f.parts.disks.setVolumes({disk(QStringLiteral("UUID-TRAVAIL"), QStringLiteral("Zèbre"), f.workRoot),
                            disk(QStringLiteral("UUID-SAUVEGARDE"), QStringLiteral("Travail 2"), f.backupRoot)});
  const DetectedCard card = cardWithAnUnreadFolder(f);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());

  const ImportJob job = f.jobOf(entry.id);
  ASSERT_TRUE(job.reportPath);
  const QStringList lines = QString::fromUtf8(readFile(*job.reportPath)).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 3);
  EXPECT_EQ(lines.first(), QStringLiteral("fichier;nom sur la carte;taille;xxh64;Zèbre;Travail 2"));
  EXPECT_EQ(lines.last(), QStringLiteral("dossier illisible : rien n'y est copié;PRIVATE/M4ROOT/SUB/;;;ÉCHEC;ÉCHEC"));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(";OK;OK"))) << lines[1].toStdString();

  QString pdf = *job.reportPath;
  pdf.replace(QStringLiteral(".csv"), QStringLiteral(".pdf"));
  const QString text = textOfPdf(pdf);
  ASSERT_FALSE(text.isEmpty());
  EXPECT_TRUE(text.contains(QStringLiteral("ATTENTION : au moins un dossier de la carte n'a pas pu être lu")));
  EXPECT_FALSE(text.contains(QStringLiteral("Tous les fichiers sont identiques")));
  EXPECT_TRUE(text.contains(QStringLiteral("PRIVATE/M4ROOT/SUB/ (dossier illisible)")));

  // Every copy is verified on both disks, yet the card is not whole on them.
  const QList<IngestRecord> ingests = f.db()->ingests(5);
  ASSERT_EQ(ingests.size(), 1);
  EXPECT_EQ(ingests.first().status, IngestRecord::Status::failed);
}

// The project's hash lists already reach the largest number a list can carry: the new list cannot be written, and
// the job says so instead of leaving it to the error log.
TEST(CardImportReports, AHashListThatCannotBeWrittenIsToldOnTheJob) {
  ImportFixture f;
  const QString lists = f.workRoot + u'/' + project + QStringLiteral("/ascmhl");
  ASSERT_TRUE(QDir().mkpath(lists));
  ASSERT_TRUE(writeFile(lists + QStringLiteral("/2147483647_P-Mariage_2025-06-14_093012Z.mhl"), "<hashlist/>"));
  CardOptions options;
  options.volumeName = QStringLiteral("A7V");
  const DetectedCard card = detect(makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes"), options).root);
  const auto entry = entryFor(card, project, true);
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());

  const ImportJob job = f.jobOf(entry.id);
  const QString told = QStringLiteral("Liste ASC MHL non écrite : ");
  const auto line =
      std::find_if(job.copyNotes.cbegin(), job.copyNotes.cend(), [&](const QString& n) { return n.startsWith(told); });
  ASSERT_NE(line, job.copyNotes.cend()) << job.copyNotes.join(u'\n').toStdString();
  EXPECT_TRUE(line->contains(QStringLiteral("numéro de liste trop grand"))) << line->toStdString();
  // The copies themselves are sound: the card's verdict does not change.
  EXPECT_TRUE(job.formatable);
}

// A camera typed longer than a folder name holds, as the card panel hands it on ("/" already made "-"): the card is
// copied and verified into one folder cut at a whole character, and every record of the import names that folder.
TEST(CardImportReports, ALongCameraNameGoesIntoItsCutFolderAndEveryRecordNamesIt) {
  ImportFixture f;
  CardOptions options;
  options.volumeName = QStringLiteral("A7V");
  const DetectedCard card = detect(makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes"), options).root);
  auto entry = entryFor(card, project, true);
  const QString kept = QStringLiteral("=HYP(1)-..-") + QString(232, u'W');
  entry.camera = kept + QStringLiteral("😀") + QString(50, u'W');  // the emoji does not fit whole
  ASSERT_TRUE(f.controller.enqueue(card, entry));
  ASSERT_TRUE(f.settle());

  const ImportJob job = f.jobOf(entry.id);
  EXPECT_TRUE(job.formatable) << job.message.value_or(QString()).toStdString()
                              << job.copyNotes.join(u'\n').toStdString();
  EXPECT_TRUE(job.failedFiles.isEmpty()) << job.failedFiles.join(u'\n').toStdString();

  const QString rushes = QStringLiteral("/P-Mariage/2-RUSHS");
  const QStringList folders = QDir(f.workRoot + rushes).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(folders.size(), 1) << folders.join(u'\n').toStdString();
  const QString folder = folders[0];
  EXPECT_EQ(folder.mid(10), u'_' + kept);
  EXPECT_EQ(QDir(f.backupRoot + rushes).entryList(QDir::Dirs | QDir::NoDotAndDotDot), folders);
  const QString target = QStringLiteral("2-RUSHS/") + folder + u'/';
  const QStringList clips = QDir(f.workRoot + rushes + u'/' + folder).entryList({QStringLiteral("*.MP4")});
  ASSERT_FALSE(clips.isEmpty());

  ASSERT_TRUE(job.reportPath);
  const QStringList lines = QString::fromUtf8(readFile(*job.reportPath)).split(u'\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 2);
  for (qsizetype i = 1; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i].startsWith(target)) << lines[i].toStdString();
    EXPECT_TRUE(lines[i].endsWith(QStringLiteral(";OK;OK"))) << lines[i].toStdString();
  }

  const QStringList lists = QDir(f.workRoot + QStringLiteral("/P-Mariage/ascmhl")).entryList({QStringLiteral("*.mhl")});
  ASSERT_EQ(lists.size(), 1);
  const QString list = QString::fromUtf8(readFile(f.workRoot + QStringLiteral("/P-Mariage/ascmhl/") + lists[0]));
  EXPECT_TRUE(list.contains(target + clips[0])) << list.toStdString();

  QString pdf = *job.reportPath;
  pdf.replace(QStringLiteral(".csv"), QStringLiteral(".pdf"));
  EXPECT_TRUE(QFileInfo(pdf).isFile());

  for (const QString& uuid : {QStringLiteral("UUID-TRAVAIL"), QStringLiteral("UUID-SAUVEGARDE")}) {
    const QList<FileRow> rows = f.db()->files(uuid);
    ASSERT_FALSE(rows.isEmpty()) << uuid.toStdString();
    for (const FileRow& r : rows)
      EXPECT_TRUE(r.file.relativePath.startsWith(QStringLiteral("P-Mariage/") + target))
          << r.file.relativePath.toStdString();
  }
}

}  // namespace
