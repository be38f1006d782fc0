// The clip detail pane driven through its widgets, over a real model's parts, disks the test plugs in and stand-in
// services.
#include "app/library/clip_detail_controller.h"
#include "app/screens/library/clip_detail_view.h"
#include "app/screens/library/scrub_thumbnail.h"
#include "app/library/tests/clip_rows.h"
#include "app/model/settings_model.h"
#include "app/model/thumbnails_model.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/library/clip_parts.h"
#include "app/screens/shell/theme.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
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

// Waits for the pool, then delivers the results queued for the interface thread. A delivered
// result can start more pool work, so one round is not enough; tests wait with waitUntil() where
// they need a given state rather than a number of rounds.
void settle() {
  for (int i = 0; i < 4; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
  }
}

QStringList texts(QWidget* parent, const char* objectName) {
  QStringList out;
  // isHidden() tells whether the label itself was hidden, where isVisible() would also be false
  // for a label whose parent is not on screen.
  for (QLabel* l : parent->findChildren<QLabel*>(QString::fromUtf8(objectName)))
    if (!l->isHidden()) out << l->text();
  return out;
}

void shot(QWidget* w, const QString& name) {
  // Settled first, so that pictures still being decoded are in the image. A failed save marks the
  // test as failed but lets it go on.
  settle();
  const QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(w->grab().toImage().save(dir + QStringLiteral("/library-") + name + QStringLiteral(".png")));
}

// The clip views' services as the test sets them: sleeping disks and what the file manager was asked.
struct ClipServiceStandIns {
  QSet<QString> sleeping;  // asleep while not mounted
  QSet<QString> scanning;
  QStringList revealed, opened;

  // The functions returned keep `this` and `disks` by reference, so both must outlive the view
  // that is given them.
  ClipServices services(const DisksModel& disks) {
    ClipServices s;
    const auto asleep = [this, &disks](const QString& uuid) {
      // Being listed in `sleeping` is not enough: a listed disk that is also among the mounted
      // volumes counts as awake. A disk that is not listed and not mounted is « débranché ».
      if (!sleeping.contains(uuid)) return false;
      for (const VolumeIdentity& v : disks.volumes())
        if (v.uuid == uuid) return false;
      return true;
    };
    s.isSleeping = asleep;
    s.offLabel = [asleep](const QString& uuid) {
      return asleep(uuid) ? QStringLiteral("en veille") : QStringLiteral("débranché");
    };
    s.scanning = [this](const QString& uuid) { return scanning.contains(uuid); };
    // Starting a scan and waking a disk do nothing here, and the function handed to `wake` is
    // never called; a test sets `scanning` and `sleeping` itself.
    s.startScan = [](const VolumeIdentity&) {};
    s.wake = [](const QString&, const QString&, const std::function<void()>&) {};
    s.holders = [] { return QMap<QString, QString>(); };
    // The path is recorded and no file manager is opened, so a test can compare the exact list of
    // requests.
    s.reveal = [this](const QString& path) { revealed << path; };
    s.open = [this](const QString& path) { opened << path; };
    return s;
  }
};

class ClipDetailViewTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Theme::applyToApplication();
    start();
  }
  void TearDown() override {
    // The view goes first, while the models and `stand` it was built on still exist; settle() then
    // lets its remaining pool work finish before the base fixture is torn down.
    view.reset();
    settle();
    ModelTest::TearDown();
  }
  // This and generator() dereference what the model returns without a check, so they can be used
  // only once the model has its database and its generator.
  AppDatabase& db() { return *model().libraryModel().db(); }
  const ThumbnailGenerator& generator() { return *model().thumbnailsModel().generator(); }
  // The disk mounted under the test's mount root; its root.
  QString mountDisk(const QString& uuid) {
    QString root = volumeFolder(uuid, false);
    mount(root, uuid, 4'000'000'000'000);
    return root;
  }
  // Every call builds a new view and destroys the one before, so a reference kept from an earlier
  // call no longer holds. `row` is the clip shown, `selected` the clips that edits apply to.
  ClipDetailView& showDetail(const FileRow& row, const QList<FileRow>& selected) {
    AppModel& m = model();
    view = std::make_unique<ClipDetailView>(ClipParts{m.settingsModel(), m.disksModel(), m.libraryModel(),
                                                      m.thumbnailsModel(), m.clipViews(), m.playerModel(),
                                                      stand.services(m.disksModel())});
    view->resize(310, 900);
    view->setRows(row, selected);
    view->show();
    settle();
    return *view;
  }
  QStringList chipTexts() {
    QStringList out;
    // In the order of the chips, which the tests compare too; a chip without a label is passed
    // over.
    for (QWidget* chip : view->keywordChips())
      if (auto* l = chip->findChild<QLabel*>()) out << l->text();
    return out;
  }

  ClipServiceStandIns stand;
  std::unique_ptr<ClipDetailView> view;
};

TEST_F(ClipDetailViewTest, KeywordsTypedInTheFieldGoToEverySelectedClip) {
  QList<FileRow> selected;
  for (const char* name : {"A001.MOV", "A002.MOV", "A003.MOV"})
    selected << clips::addFile(db(), "SSD", QStringLiteral("P-Mariage/2-RUSHS/") + name);
  // Put on the third clip only: the library then knows both words and can suggest them, while the
  // first clip, the one shown, starts without any.
  db().addKeywords({QStringLiteral("Plage"), QStringLiteral("plongée")}, {*selected[2].file.id});
  ClipDetailView& detail = showDetail(selected[0], selected);
  QSignalSpy edited(&detail, &ClipDetailView::keywordsEdited);
  EXPECT_EQ(detail.noteLabel()->text(), QStringLiteral("3 fichiers sélectionnés : les mots-clés s'appliquent à tous."));
  EXPECT_TRUE(detail.noteLabel()->isVisible());

  QTest::mouseClick(detail.keywordField(), Qt::LeftButton);
  // The spaces around the word are typed on purpose: the chip and the stored keyword must both be
  // "mariage" without them.
  QTest::keyClicks(detail.keywordField(), QStringLiteral("  mariage "));
  QTest::keyClick(detail.keywordField(), Qt::Key_Return);
  // The signal and the chips are awaited together. The exact list also shows that the third clip's
  // own keywords do not appear among the chips of the first.
  ASSERT_TRUE(waitUntil([&] { return edited.count() == 1 && chipTexts() == QStringList{"mariage"}; }));
  EXPECT_TRUE(detail.keywordField()->text().isEmpty());
  for (const FileRow& r : selected)
    EXPECT_TRUE(db().keywords(*r.file.id).contains(QStringLiteral("mariage"))) << r.file.relativePath.toStdString();

  // Two letters bring the library's keywords; one click tags every selected clip with it.
  QTest::keyClicks(detail.keywordField(), QStringLiteral("p"));
  // Settled before looking for nothing: checked at once, the list could be empty merely because
  // the suggestions had not come yet.
  settle();
  EXPECT_TRUE(detail.suggestionButtons().isEmpty());
  QTest::keyClicks(detail.keywordField(), QStringLiteral("l"));
  settle();
  QStringList offered;
  for (QPushButton* b : detail.suggestionButtons()) offered << b->text();
  // "pl" finds both "Plage" and "plongée", so case does not count, and "mariage" is not offered.
  ASSERT_EQ(offered, (QStringList{"Plage", "plongée"}));
  // Index 1 is "plongée", which the third clip already has; the first clip did not, so its
  // keywords are the ones checked below.
  QTest::mouseClick(detail.suggestionButtons()[1], Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return edited.count() == 2 && chipTexts() == QStringList{"mariage", "plongée"}; }));
  EXPECT_TRUE(db().keywords(*selected[0].file.id).contains(QStringLiteral("plongée")));

  // The cross of a chip takes the keyword off every selected clip.
  auto* cross = detail.keywordChips()[0]->findChild<QToolButton*>(QStringLiteral("removeKeyword"));
  ASSERT_TRUE(cross);
  // Chip 0 is "mariage", as the wait above fixed the order of the chips.
  QTest::mouseClick(cross, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return edited.count() == 3 && chipTexts() == QStringList{"plongée"}; }));
  for (const FileRow& r : selected) EXPECT_FALSE(db().keywords(*r.file.id).contains(QStringLiteral("mariage")));
  shot(&detail, QStringLiteral("detail-keywords"));
}

// Keywords come from a model server on the network, a teammate or the user: a chip shows each one as it is written,
// to the eye and to a screen reader, never read as markup.
TEST_F(ClipDetailViewTest, AKeywordThatLooksLikeMarkupIsShownAsWritten) {
  const FileRow row = clips::addFile(db(), "SSD", QStringLiteral("P-Mariage/2-RUSHS/A001.MOV"));
  const QStringList words{QStringLiteral("<b>gras</b>"), QStringLiteral("plan <i>large</i>"),
                          QStringLiteral("<img src=\"vignette.png\">"), QStringLiteral("<font size=7>x</font>")};
  db().addKeywords(words, {*row.file.id});
  showDetail(row, {row});
  // Stops the test if a chip is missing; the loop below would otherwise pass with no chip to look
  // at.
  ASSERT_EQ(view->keywordChips().size(), words.size());
  for (QWidget* chip : view->keywordChips()) {
    auto* label = chip->findChild<QLabel*>();
    ASSERT_TRUE(label);
    // text() gives back the string as it was set even when the label renders it as markup, so it
    // proves little alone; the accessible name and the width below tell the two apart.
    const QString word = label->text();
    EXPECT_TRUE(words.contains(word)) << word.toStdString();
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(label);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->text(QAccessible::Name), word);
    // Rendered as markup, "<b>gras</b>" would need room for 4 letters only; as written it needs
    // room for all 11 characters.
    EXPECT_GE(label->sizeHint().width(), QFontMetrics(label->font()).horizontalAdvance(word))
        << "the chip is too narrow for its word: " << word.toStdString();
  }
}

// A photo no reader opens stays unprobed after its import; nothing reads it again until its disk is read.
TEST_F(ClipDetailViewTest, FactsNotReadSayBeingReadOnlyWhileTheirDiskIsRead) {
  const FileRow row =
      clips::addFile(db(), "SSD", QStringLiteral("P-Mariage/PHOTOS/IMG_0105.JPG"), 300'000, MediaKind::photo);
  // The whole test rests on this: the placeholders stand for facts that were not read.
  ASSERT_FALSE(row.file.probed);
  const auto valueOf = [&](const QString& label) {
    QStringList cells;
    for (QLabel* l : view->factsGrid()->findChildren<QLabel*>())
      if (!l->isHidden()) cells << l->text();
    // The grid is read as a flat list in which a value follows its caption, so the lookup depends
    // on the order in which the labels were made. A caption that is missing or comes last gives
    // "(absent)", which then shows in the failure message.
    const qsizetype at = cells.indexOf(label);
    return at >= 0 && at + 1 < cells.size() ? cells[at + 1] : QStringLiteral("(absent)");
  };
  // The same row is shown twice, each time in a new view, with only `scanning` changed, so a
  // difference in the text can come from nothing else.
  for (const bool read : {false, true}) {
    stand.scanning = read ? QSet<QString>{QStringLiteral("SSD")} : QSet<QString>{};
    showDetail(row, {row});
    const QString placeholder = read ? QStringLiteral("en cours de lecture…") : QStringLiteral("—");
    EXPECT_EQ(valueOf(QStringLiteral("Format")), placeholder) << read;
    EXPECT_EQ(valueOf(QStringLiteral("Caméra")), placeholder) << read;
  }
}

TEST_F(ClipDetailViewTest, AClipWhoseDisksAreUnpluggedShowsWhichToPlugIn) {
  const QString path = QStringLiteral("P-Mariage/2-RUSHS/A001C003.MOV");
  // The same relative path on three disks makes three copies of one clip. None of the disks is
  // mounted.
  const FileRow work = clips::addFile(db(), "TRAVAIL", path);
  clips::addFile(db(), "SAUVEGARDE-2", path);
  clips::addFile(db(), "SAUVEGARDE-1", path);
  // Makes TRAVAIL the work disk, which the alert must name first; the two others are then given as
  // backups, by name and not in the order they were added.
  model().settingsModel().changeSettings([](AppSettings& s) {
    s.workDisks = {{QStringLiteral("TRAVAIL"), QString()}};
  });
  ClipDetailView& detail = showDetail(work, {work});
  ASSERT_TRUE(waitUntil([&] { return texts(detail.copyLines(), "copyDisk").size() == 3; }));
  EXPECT_EQ(texts(detail.copyLines(), "copyState"), (QStringList{"débranché", "débranché", "débranché"}));
  // An unplugged disk does not make a clip lost, even when no copy can be reached.
  EXPECT_FALSE(detail.lostNotice()->isVisible());
  EXPECT_EQ(detail.revealButton()->text(), QStringLiteral("Afficher dans le gestionnaire de fichiers"));

  QTest::mouseClick(detail.revealButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return detail.diskAlert() && detail.diskAlert()->isVisible(); }));
  EXPECT_EQ(detail.diskAlert()->text(), QStringLiteral("Branche ton disque de travail « TRAVAIL »"));
  EXPECT_EQ(detail.diskAlert()->informativeText(),
            QStringLiteral("Le gestionnaire de fichiers s'ouvrira dès qu'il sera branché.\n"
                           "Aussi sur « SAUVEGARDE-1 », « SAUVEGARDE-2 » (sauvegarde)."));
  // value(0) gives null when the alert has no button, which the next line catches before the
  // click.
  QAbstractButton* ok = detail.diskAlert()->buttons().value(0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->text(), QStringLiteral("OK"));
  QTest::mouseClick(ok, Qt::LeftButton);
  // Closing the alert must also clear the controller's request; the check below then shows that
  // nothing was opened by it.
  ASSERT_TRUE(waitUntil([&] { return !detail.controller().askDisk(); }));
  EXPECT_TRUE(stand.revealed.isEmpty());

  // Asked again, then the backup is plugged in: the alert closes and the file is shown from it.
  QTest::mouseClick(detail.revealButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return detail.diskAlert() && detail.diskAlert()->isVisible(); }));
  // A backup is plugged in, not the work disk the alert asked for: one reachable copy is enough.
  const QString root = mountDisk(QStringLiteral("SAUVEGARDE-1"));
  ASSERT_TRUE(waitUntil([&] { return !detail.diskAlert() || !detail.diskAlert()->isVisible(); }));
  // The whole list is compared, so the request dismissed earlier must not have left a second
  // opening behind.
  EXPECT_EQ(stand.revealed, QStringList{root + "/" + path});
}

TEST_F(ClipDetailViewTest, TheCopyLinesTellWhereEachCopyIs) {
  const QString path = QStringLiteral("P-Mariage/2-RUSHS/A001C003.MOV");
  FileRow shown = clips::addFile(db(), "SSD-A", path, 2'400'000'000);
  clips::addFile(db(), "ARCHIVE", path, 2'400'000'000);
  // The last argument marks the copy as missing. PERDU stays unplugged and VIDE is mounted below,
  // which is what sets their lines apart.
  clips::addFile(db(), "PERDU", path, 2'400'000'000, MediaKind::video, true);
  clips::addFile(db(), "VIDE", path, 2'400'000'000, MediaKind::video, true);
  // Only the ARCHIVE copy gets a hash, and only its line is expected to say « vérifié ».
  db().queue().write([&](DatabaseConnection& c) {
    c.prepare(
         "UPDATE file SET xxh64 = '0123456789abcdef', width = 3840, height = 2160, fps = 25, codec = 'hevc', "
         "camera = 'FX6', probed = 1 WHERE volumeUUID = 'ARCHIVE'")
        .run();
  });
  // ARCHIVE is never mounted in this test, so it counts as asleep and reads « en veille » where
  // PERDU does not.
  stand.sleeping = {"ARCHIVE"};
  mountDisk(QStringLiteral("SSD-A"));
  mountDisk(QStringLiteral("VIDE"));
  // These facts are set on the row in memory only; the stored row of SSD-A does not have them.
  shown.file.width = 3840;
  shown.file.height = 2160;
  shown.file.fps = 25;
  shown.file.codec = QStringLiteral("hevc");
  shown.file.camera = QStringLiteral("FX6");
  shown.file.probed = true;
  ClipDetailView& detail = showDetail(shown, {shown});
  // Four copies are stored but three lines are expected, VIDE's being left out.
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
  const FileRow strip = clips::addFile(db(), "SSD-A", QStringLiteral("P-Mariage/2-RUSHS/A001.MOV"));
  const FileRow still = clips::addFile(db(), "SSD-A", QStringLiteral("P-Mariage/2-RUSHS/A002.MOV"));
  // The cache folder is made by hand, since the test writes the pictures itself; no disk is
  // mounted to make them from.
  QDir().mkpath(generator().cacheDir());
  const auto cache = [&](const FileRow& row, int frames) {
    // Index 0 is the still, hence `<=`: cache(strip, 8) writes 9 files and cache(still, 0) writes
    // one.
    for (int i = 0; i <= frames; ++i) {
      QImage image(160, 90, QImage::Format_RGB32);
      // Hues go from 0 to 320 in steps of 40, so each of the nine frames has its own colour in the
      // screenshot.
      image.fill(QColor::fromHsv(i * 40, 200, 200));
      // stem() names the file as the generator does, which is how the view finds it.
      ASSERT_TRUE(image.save(generator().cacheDir() + QLatin1Char('/') + ThumbnailGenerator::stem(row, i) +
                             QStringLiteral(".jpg")));
    }
  };
  cache(strip, 8);
  cache(still, 0);

  ClipDetailView& detail = showDetail(strip, {strip});
  // The still and the 8 frames after it.
  ASSERT_TRUE(waitUntil([&] { return detail.scrubThumbnail()->frames().size() == 9; }));
  settle();
  EXPECT_TRUE(detail.filmstrip()->isVisible());
  EXPECT_GT(detail.filmstrip()->heightForWidth(300), 0);
  shot(&detail, QStringLiteral("detail-strip"));

  // The same view is kept here, unlike with showDetail(), so the strip of the first clip has to be
  // taken away.
  detail.setRows(still, {still});
  ASSERT_TRUE(waitUntil([&] { return detail.scrubThumbnail()->frames().size() == 1; }));
  settle();
  EXPECT_FALSE(detail.filmstrip()->isVisible());
  // A height of 0 means that the hidden strip leaves no gap in the layout.
  EXPECT_EQ(detail.filmstrip()->heightForWidth(300), 0);
}
