// A card whose files hide behind a leading dot, imported through the window (root only): the card and the work and
// backup disks are ext4 images loop-mounted under the test's own mount root, with the real planner, copier and
// library. The job may say « Formatable » only once every regular file of the card, hidden ones too, is on both disks
// with the card's bytes; only the operating systems' clutter stays on the card.
#include "app/entry/tests/user_road_fixture.h"
#include "app/entry/vantel_app.h"
#include "app/root/app_model.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/job_panel.h"
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/shell/main_window.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QTest>

namespace {

using namespace vantel::test;
using namespace vantel::road;

const QString kProject = QStringLiteral("P-Cache");

// A small JPEG of one colour: each file of the card has bytes of its own.
QByteArray jpeg(QRgb colour) {
  QImage image(24, 16, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "JPG"));
  return bytes;
}

// XXH64 of a file as the reference tool prints it: 16 hexadecimal digits, never empty.
QString xxh64Of(const QString& path) {
  const std::optional<QByteArray> out = standardOutputOf(QStringLiteral("xxhsum"), {QStringLiteral("-H1"), path});
  const QString digest = out ? QString::fromLatin1(out->left(16)).toLower() : QString();
  EXPECT_EQ(digest.size(), 16) << path.toStdString();
  return digest.size() == 16 ? digest : QStringLiteral("(illisible) ") + path;
}

// Every regular file under the folder, hidden ones too, by digest.
QHash<QString, QString> digestsUnder(const QString& folder) {
  QHash<QString, QString> digests;
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    digests.insert(xxh64Of(path), path);
  }
  return digests;
}

}  // namespace

TEST(HiddenFilesRoad, EveryRegularFileOfTheCardHiddenOnesTooIsOnBothDisksBeforeFormatable) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the card and the disks";
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRootsFor roots(mountRoot);
  LoopImage workDisk(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), newUUID(), 48);
  LoopImage backupDisk(mountRoot + QStringLiteral("/SAUVEGARDE"), QStringLiteral("SAUVEGARDE"), newUUID(), 48);
  ASSERT_TRUE(workDisk.ok() && backupDisk.ok()) << "the disk images could not be mounted";
  std::unique_ptr<LoopImage> card;  // unmounted after the application has gone

  QJsonObject options;
  options[QStringLiteral("parallelImports")] = 1;
  options[QStringLiteral("ejectWhenDone")] = false;
  options[QStringLiteral("officialReport")] = true;
  saveOptions(options);
  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1280, 900);
  window.show();
  giveRoles(*app, QStringLiteral("TRAVAIL"), QStringLiteral("SAUVEGARDE"));
  if (HasFatalFailure()) return;
  auto* view = qobject_cast<ImportView*>(window.rootView()->currentView());
  ASSERT_NE(view, nullptr) << "the first screen is not the Import screen";
  ASSERT_TRUE(waitUntil([&] { return model.disksModel().work() && model.disksModel().backup(); }, 60000));

  // Two photos in sight, one hidden beside them, one in a hidden folder; and what the systems leave on a card.
  card = std::make_unique<LoopImage>(mountRoot + QStringLiteral("/A7IV"), QStringLiteral("A7IV"));
  ASSERT_TRUE(card->ok());
  const QString cardRoot = card->mountPoint();
  const QStringList cardFiles{QStringLiteral("DCIM/100MSDCF/DSC00001.JPG"),
                              QStringLiteral("DCIM/100MSDCF/DSC00002.JPG"),
                              QStringLiteral("DCIM/100MSDCF/.IMG_0007.JPG"),
                              QStringLiteral("DCIM/.CACHE/DSC00023.JPG")};
  const QStringList clutter{QStringLiteral(".DS_Store"), QStringLiteral("DCIM/100MSDCF/._DSC00001.JPG"),
                            QStringLiteral(".Trashes/501/DSC00099.JPG"),
                            QStringLiteral(".Spotlight-V100/Store-V2/store.db"),
                            QStringLiteral(".fseventsd/0000000000000001"),
                            QStringLiteral(".TemporaryItems/folders.501/DSC00098.JPG"),
                            QStringLiteral("System Volume Information/IndexerVolumeGuid"),
                            // Photos put in the trash from a file manager: the shoot no longer has them.
                            QStringLiteral(".Trash-0/files/DSC00001.JPG"),
                            QStringLiteral(".Trash-0/info/DSC00001.JPG.trashinfo"),
                            QStringLiteral("$RECYCLE.BIN/S-1-5-21-1004/$RZ1Q8B4.JPG")};
  QRgb colour = 0x203040;
  for (const QString& f : cardFiles + clutter) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(cardRoot + u'/' + f).path()));
    ASSERT_TRUE(writeFile(cardRoot + u'/' + f, jpeg(colour += 0x101010)));
  }
  ::sync();

  ASSERT_TRUE(
      waitUntil([&] { return model.cardsModel().card() && model.cardsModel().card()->volumePath == cardRoot; }, 60000))
      << "the card is not shown";
  ASSERT_TRUE(waitUntil([&] { return !model.cardsModel().card()->probing; }, 60000));
  // The panel counts the hidden photos with the others.
  CardPanel* cardPanel = view->cardPanel();
  auto* subtitle = cardPanel->findChild<QLabel*>(QStringLiteral("subtitle"));
  ASSERT_NE(subtitle, nullptr);
  EXPECT_TRUE(waitUntil([&] { return subtitle->text().startsWith(QStringLiteral("4 photos · ")); }))
      << subtitle->text().toStdString();

  auto* newProject = view->findChild<QPushButton*>(QStringLiteral("newProjectButton"));
  ASSERT_NE(newProject, nullptr);
  ASSERT_TRUE(waitUntil([&] { return newProject->isVisible() && newProject->isEnabled(); }, 60000));
  QTest::mouseClick(newProject, Qt::LeftButton);
  auto* sheet = window.findChild<NewProjectSheet*>();
  ASSERT_TRUE(sheet && waitUntil([&] { return sheet->isVisible(); }));
  QTest::keyClicks(sheet->nameField(), QStringLiteral("cache"));
  ASSERT_EQ(sheet->folderLine()->text(), QStringLiteral("Dossier : ") + kProject);
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return model.cardsModel().selectedProject() == kProject; }, 60000));
  QPushButton* importButton = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        importButton = shownChild<QPushButton>(cardPanel, QStringLiteral("importButton"));
        return importButton && importButton->isEnabled();
      },
      60000))
      << shownTexts(&window);
  QTest::mouseClick(importButton, Qt::LeftButton);

  // The job as the window shows it once it has ended.
  const ImportJob* job = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        job = model.importsModel().jobs().isEmpty() ? nullptr : &model.importsModel().jobs().first();
        return job && job->finished() && job->message;
      },
      120000))
      << "the import did not end";
  JobPanel* panel = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (panel = panelFor(view, job->id)) != nullptr; }));
  auto* status = panel->findChild<QLabel*>(QStringLiteral("status"));
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(waitUntil([&] { return status->text().startsWith(QStringLiteral("Formatable")); }))
      << status->text().toStdString() << " — " << job->message->toStdString() << "\n"
      << job->failedFiles.join(u'\n').toStdString();

  // Formatable: every regular file of the card is on both disks with the card's bytes.
  for (const QString& disk : {workDisk.mountPoint(), backupDisk.mountPoint()}) {
    const QHash<QString, QString> held = digestsUnder(disk + u'/' + kProject);
    for (const QString& f : cardFiles)
      EXPECT_TRUE(held.contains(xxh64Of(cardRoot + u'/' + f)))
          << f.toStdString() << " is not on " << disk.toStdString();
    EXPECT_FALSE(filesUnder(disk + u'/' + kProject).values(QStringLiteral(".IMG_0007.JPG")).isEmpty())
        << "the hidden photo lost its name on " << disk.toStdString();
    // The systems' clutter is not: it is no file of the shoot.
    for (const QString& f : clutter)
      EXPECT_FALSE(held.contains(xxh64Of(cardRoot + u'/' + f)))
          << f.toStdString() << " was copied as " << held.value(xxh64Of(cardRoot + u'/' + f)).toStdString();
  }

  // The reports list every file of the card, the hidden ones with the others.
  const QString logs = workDisk.mountPoint() + u'/' + kProject + QStringLiteral("/6-DOCUMENTS/LOGS INGEST");
  const QStringList csvs = QDir(logs).entryList({QStringLiteral("*.csv")}, QDir::Files);
  ASSERT_EQ(csvs.size(), 1) << logs.toStdString();
  const QString csv = QString::fromUtf8(readFile(logs + u'/' + csvs.first()));
  EXPECT_EQ(csv.count(u'\n'), 1 + cardFiles.size()) << csv.toStdString();
  for (const QString& f : cardFiles) EXPECT_TRUE(csv.contains(u';' + f + u';')) << f.toStdString();
  const QStringList pdfs = QDir(logs).entryList({QStringLiteral("*.pdf")}, QDir::Files);
  ASSERT_EQ(pdfs.size(), 1) << logs.toStdString();
  QByteArray pdfText;
  ASSERT_EQ(runProgram(QStringLiteral("pdftotext"), {logs + u'/' + pdfs.first(), QStringLiteral("-")}, &pdfText), 0);
  for (const QString& name : {QStringLiteral(".IMG_0007.JPG"), QStringLiteral("DSC00023.JPG")})
    EXPECT_TRUE(QString::fromUtf8(pdfText).contains(name)) << name.toStdString();
  EXPECT_FALSE(QString::fromUtf8(pdfText).contains(QStringLiteral("DS_Store")));

  app.reset();
}
