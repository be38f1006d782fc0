// The clip detail pane driven through its widgets, over a library of its own and disks the test plugs in.
#include "app/library/clip_detail_controller.h"
#include "app/screens/library/clip_detail_view.h"
#include "app/screens/library/scrub_thumbnail.h"
#include "app/library/tests/clip_rows.h"
#include "app/library/tests/fake_clip_host.h"
#include "app/screens/shell/theme.h"
#include "core/library/library.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

using namespace vantel::test;

namespace {

void settle() {
  for (int i = 0; i < 4; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
  }
}

QStringList texts(QWidget* parent, const char* objectName) {
  QStringList out;
  for (QLabel* l : parent->findChildren<QLabel*>(QString::fromUtf8(objectName)))
    if (!l->isHidden()) out << l->text();
  return out;
}

void shot(QWidget* w, const QString& name) {
  settle();
  const QString dir = qEnvironmentVariableIsSet("VANTEL_SHOTS_DIR") ? qEnvironmentVariable("VANTEL_SHOTS_DIR")
                                                                    : QStringLiteral("/tmp/shots");
  QDir().mkpath(dir);
  EXPECT_TRUE(w->grab().toImage().save(dir + QStringLiteral("/library-") + name + QStringLiteral(".png")));
}

class ClipDetailViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    host.database = Library::inMemory();
    host.generator = std::make_shared<ThumbnailGenerator>(makeTempDir(QStringLiteral("thumbs")));
  }
  void TearDown() override {
    view.reset();
    settle();
  }
  ClipDetailView& showDetail(const FileRow& row, const QList<FileRow>& selected) {
    view = std::make_unique<ClipDetailView>(host);
    view->resize(310, 900);
    view->setRows(row, selected);
    view->show();
    settle();
    return *view;
  }
  QStringList chipTexts() {
    QStringList out;
    for (QWidget* chip : view->keywordChips())
      if (auto* l = chip->findChild<QLabel*>()) out << l->text();
    return out;
  }

  FakeClipHost host;
  std::unique_ptr<ClipDetailView> view;
};

TEST_F(ClipDetailViewTest, KeywordsTypedInTheFieldGoToEverySelectedClip) {
  QList<FileRow> selected;
  for (const char* name : {"A001.MOV", "A002.MOV", "A003.MOV"})
    selected << clips::addFile(*host.database, "SSD", QStringLiteral("P-Mariage/2-RUSHS/") + name);
  host.database->addKeywords({QStringLiteral("Plage"), QStringLiteral("plongée")}, {*selected[2].file.id});
  ClipDetailView& detail = showDetail(selected[0], selected);
  QSignalSpy edited(&detail, &ClipDetailView::keywordsEdited);
  EXPECT_EQ(detail.noteLabel()->text(), QStringLiteral("3 vantel sélectionnés : les mots-clés s'appliquent à tous."));
  EXPECT_TRUE(detail.noteLabel()->isVisible());

  QTest::mouseClick(detail.keywordField(), Qt::LeftButton);
  QTest::keyClicks(detail.keywordField(), QStringLiteral("  mariage "));
  QTest::keyClick(detail.keywordField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return edited.count() == 1 && chipTexts() == QStringList{"mariage"}; }));
  EXPECT_TRUE(detail.keywordField()->text().isEmpty());
  for (const FileRow& r : selected)
    EXPECT_TRUE(host.database->keywords(*r.file.id).contains(QStringLiteral("mariage")))
        << r.file.relativePath.toStdString();

  // Two letters bring the library's keywords; one click tags every selected clip with it.
  QTest::keyClicks(detail.keywordField(), QStringLiteral("p"));
  settle();
  EXPECT_TRUE(detail.suggestionButtons().isEmpty());
  QTest::keyClicks(detail.keywordField(), QStringLiteral("l"));
  settle();
  QStringList offered;
  for (QPushButton* b : detail.suggestionButtons()) offered << b->text();
  ASSERT_EQ(offered, (QStringList{"Plage", "plongée"}));
  QTest::mouseClick(detail.suggestionButtons()[1], Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return edited.count() == 2 && chipTexts() == QStringList{"mariage", "plongée"}; }));
  EXPECT_TRUE(host.database->keywords(*selected[0].file.id).contains(QStringLiteral("plongée")));

  // The cross of a chip takes the keyword off every selected clip.
  auto* cross = detail.keywordChips()[0]->findChild<QToolButton*>(QStringLiteral("removeKeyword"));
  ASSERT_TRUE(cross);
  QTest::mouseClick(cross, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return edited.count() == 3 && chipTexts() == QStringList{"plongée"}; }));
  for (const FileRow& r : selected)
    EXPECT_FALSE(host.database->keywords(*r.file.id).contains(QStringLiteral("mariage")));
  shot(&detail, QStringLiteral("detail-keywords"));
}

TEST_F(ClipDetailViewTest, AClipWhoseDisksAreUnpluggedShowsWhichToPlugIn) {
  const QString path = QStringLiteral("P-Mariage/2-RUSHS/A001C003.MOV");
  const FileRow work = clips::addFile(*host.database, "TRAVAIL", path);
  clips::addFile(*host.database, "SAUVEGARDE-2", path);
  clips::addFile(*host.database, "SAUVEGARDE-1", path);
  host.work = {"TRAVAIL"};
  ClipDetailView& detail = showDetail(work, {work});
  ASSERT_TRUE(waitUntil([&] { return texts(detail.copyLines(), "copyDisk").size() == 3; }));
  EXPECT_EQ(texts(detail.copyLines(), "copyState"), (QStringList{"débranché", "débranché", "débranché"}));
  EXPECT_FALSE(detail.lostNotice()->isVisible());
  EXPECT_EQ(detail.revealButton()->text(), QStringLiteral("Afficher dans le gestionnaire de fichiers"));

  QTest::mouseClick(detail.revealButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return detail.diskAlert() && detail.diskAlert()->isVisible(); }));
  EXPECT_EQ(detail.diskAlert()->text(), QStringLiteral("Branche ton disque de travail « TRAVAIL »"));
  EXPECT_EQ(detail.diskAlert()->informativeText(),
            QStringLiteral("Le gestionnaire de fichiers s'ouvrira dès qu'il sera branché.\n"
                           "Aussi sur « SAUVEGARDE-1 », « SAUVEGARDE-2 » (sauvegarde)."));
  QAbstractButton* ok = detail.diskAlert()->buttons().value(0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  QTest::mouseClick(ok, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !detail.controller().askDisk(); }));
  EXPECT_TRUE(host.revealed.isEmpty());

  // Asked again, then the backup is plugged in: the alert closes and the file is shown from it.
  QTest::mouseClick(detail.revealButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return detail.diskAlert() && detail.diskAlert()->isVisible(); }));
  const QString root = makeTempDir(QStringLiteral("SAUVEGARDE-1"));
  host.mountDisk(QStringLiteral("SAUVEGARDE-1"), root);
  ASSERT_TRUE(waitUntil([&] { return !detail.diskAlert() || !detail.diskAlert()->isVisible(); }));
  EXPECT_EQ(host.revealed, QStringList{root + "/" + path});
}

TEST_F(ClipDetailViewTest, TheCopyLinesTellWhereEachCopyIs) {
  const QString path = QStringLiteral("P-Mariage/2-RUSHS/A001C003.MOV");
  const QString root = makeTempDir(QStringLiteral("SSD-A"));
  FileRow shown = clips::addFile(*host.database, "SSD-A", path, 2'400'000'000);
  clips::addFile(*host.database, "ARCHIVE", path, 2'400'000'000);
  clips::addFile(*host.database, "PERDU", path, 2'400'000'000, MediaKind::video, true);
  clips::addFile(*host.database, "VIDE", path, 2'400'000'000, MediaKind::video, true);
  host.database->queue().write([&](DatabaseConnection& c) {
    c.prepare(
         "UPDATE file SET xxh64 = '0123456789abcdef', width = 3840, height = 2160, fps = 25, codec = 'hevc', "
         "camera = 'FX6', probed = 1 WHERE volumeUUID = 'ARCHIVE'")
        .run();
  });
  host.sleeping = {"ARCHIVE"};
  host.mountDisk(QStringLiteral("SSD-A"), root);
  host.mountDisk(QStringLiteral("VIDE"), makeTempDir(QStringLiteral("VIDE")));
  shown.file.width = 3840;
  shown.file.height = 2160;
  shown.file.fps = 25;
  shown.file.codec = QStringLiteral("hevc");
  shown.file.camera = QStringLiteral("FX6");
  shown.file.probed = true;
  ClipDetailView& detail = showDetail(shown, {shown});
  ASSERT_TRUE(waitUntil([&] { return texts(detail.copyLines(), "copyDisk").size() == 3; }));
  // By disk name; the copy missing from the mounted disk VIDE is left out.
  EXPECT_EQ(texts(detail.copyLines(), "copyDisk"), (QStringList{"ARCHIVE", "PERDU", "SSD-A"}));
  EXPECT_EQ(texts(detail.copyLines(), "copyState"),
            (QStringList{"en veille, vérifié", "introuvable au dernier scan", "branché"}));
  EXPECT_EQ(detail.nameLabel()->text(), QStringLiteral("A001C003.MOV"));
  EXPECT_EQ(detail.pathLabel()->text(), path);
  EXPECT_FALSE(detail.noteLabel()->isVisible());
  const QStringList facts = texts(detail.factsGrid(), "");
  EXPECT_TRUE(facts.contains(QStringLiteral("3840×2160 · 25 i/s · HEVC"))) << facts.join('|').toStdString();
  EXPECT_TRUE(facts.contains(QStringLiteral("FX6")));
  EXPECT_FALSE(facts.contains(QStringLiteral("Projet")));
  shot(&detail, QStringLiteral("detail-copy-lines"));
}

}  // namespace

// A clip of an unplugged disk shows its still and, below it, the cached frames after the still; a clip with only
// its still shows no strip, also right after one that had a strip.
TEST_F(ClipDetailViewTest, TheStripShowsTheCachedFramesAfterTheStill) {
  const FileRow strip = clips::addFile(*host.database, "SSD-A", QStringLiteral("P-Mariage/2-RUSHS/A001.MOV"));
  const FileRow still = clips::addFile(*host.database, "SSD-A", QStringLiteral("P-Mariage/2-RUSHS/A002.MOV"));
  QDir().mkpath(host.generator->cacheDir());
  const auto cache = [&](const FileRow& row, int frames) {
    for (int i = 0; i <= frames; ++i) {
      QImage image(160, 90, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(i * 40, 200, 200));
      ASSERT_TRUE(image.save(host.generator->cacheDir() + QLatin1Char('/') + ThumbnailGenerator::stem(row, i) +
                             QStringLiteral(".jpg")));
    }
  };
  cache(strip, 8);
  cache(still, 0);

  ClipDetailView& detail = showDetail(strip, {strip});
  ASSERT_TRUE(waitUntil([&] { return detail.scrubThumbnail()->frames().size() == 9; }));
  settle();
  EXPECT_TRUE(detail.filmstrip()->isVisible());
  EXPECT_GT(detail.filmstrip()->heightForWidth(300), 0);
  shot(&detail, QStringLiteral("detail-strip"));

  detail.setRows(still, {still});
  ASSERT_TRUE(waitUntil([&] { return detail.scrubThumbnail()->frames().size() == 1; }));
  settle();
  EXPECT_FALSE(detail.filmstrip()->isVisible());
  EXPECT_EQ(detail.filmstrip()->heightForWidth(300), 0);
}
