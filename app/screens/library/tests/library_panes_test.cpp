// The library screen's folder pane, clip detail and lightbox over the real model: disks mounted from folders of a
// fake mount table, a library seeded as a scan would leave it, real clips made with ffmpeg.
#include "app/library/clip_detail_controller.h"
#include "tests/support/test_support.h"
#include "app/screens/library/clip_detail_view.h"
#include "app/screens/library/folder_pane.h"
#include "app/screens/library/library_panes.h"
#include "app/screens/library/library_results.h"
#include "app/screens/library/library_view.h"
#include "app/screens/library/tests/library_parts_of.h"
#include "app/screens/library/lightbox.h"
#include "app/screens/library/sharp_photo.h"
#include "app/library/tests/clip_rows.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/shell/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vantel::test;

namespace {

// Each test seeds rows first and then calls showLibrary(), which waits for results. The helpers
// that reach the screen, panes(), treeRow() and clickTile(), go through view_ and cannot be used
// before that call.
class LibraryPanesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Theme::applyToApplication();
    // The default locale belongs to the whole process and reaches only QLocale objects
    // default-built after this call, so it is set before a view exists.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::Switzerland));
  }
  void TearDown() override {
    // The view was built on parts of the model, so it goes before the base fixture takes the model
    // down; settle() between the two handles what its destruction left queued.
    view_.reset();
    settle();
    ModelTest::TearDown();
  }

  // A 2-second test clip at that place.
  static bool makeClip(const QString& path, const char* colour) {
    // ffmpeg does not create missing parent folders, so without this the clip could not be
    // written.
    QDir().mkpath(QFileInfo(path).path());
    // True only when ffmpeg exits with 0. The clip has 2 s at 25 frames per second, so 50 frames.
    // colour is not a colour's name but the angle in degrees the hue filter turns by, as text:
    // "120" gives other colours than "0". -y overwrites without asking, as a question would wait
    // for an answer.
    return runProgram(QStringLiteral("ffmpeg"),
                      {"-v", "error", "-y", "-f", "lavfi", "-i",
                       QStringLiteral("testsrc2=size=640x360:rate=25:duration=2,hue=h=%1").arg(colour), "-c:v",
                       "libx264", "-pix_fmt", "yuv420p", path}) == 0;
  }

  // The disk is given by its UUID and not by a folder, so a row can lie on a disk that was never
  // mounted; that is how the tests get their unplugged disks.
  FileRow add(const QString& disk, const QString& path, MediaKind kind = MediaKind::video) {
    return clips::addFile(*model().db(), disk, path, 2'400'000, kind);
  }

  // Needs at least one seeded file that the default search finds: on an empty library the wait
  // runs out and the expectation fails.
  LibraryView& showLibrary(int width) {
    view_ = std::make_unique<LibraryView>(libraryPartsOf(model()));
    view_->resize(width, 820);
    view_->show();
    // EXPECT and not ASSERT, since the fatal macros return without a value and this method returns
    // a reference. A failure here is recorded and the test goes on.
    EXPECT_TRUE(waitUntil([&] {
      settle();
      return !model().libraryBrowser().state().rows.isEmpty();
    }));
    settle();
    return *view_;
  }

  const LibraryPanes::Placed& panes() { return LibraryPanes::of(*view_); }

  // Finds a row by the name a screen reader gets, the first one when two share it, and null when
  // none has it. The rows are asked for at each call, so no test keeps a button across a change of
  // folder.
  QPushButton* treeRow(const QString& title) {
    for (QPushButton* b : panes().folderPane->rows())
      if (b->accessibleName() == title) return b;
    return nullptr;
  }

  void clickTile(const FileRow& row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    LibraryGridView* grid = view_->results()->grid();
    const QRect tile = grid->tileRect(row.identity());
    // A row without a tile has no place to click. In a helper the fatal assertion leaves only the
    // helper: the test is marked failed but its next lines still run.
    ASSERT_TRUE(tile.isValid()) << row.file.relativePath.toStdString();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, tile.center());
    settle();
  }

  void shot(QWidget* w, const QString& name) {
    settle();
    const QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
    // Saving an image does not create its folder, so the folder is made first.
    QDir().mkpath(dir);
    EXPECT_TRUE(w->grab().toImage().save(dir + QStringLiteral("/library-") + name + QStringLiteral(".png")));
  }

  std::unique_ptr<LibraryView> view_;
};

// Goes down from the disk to P-Mariage and 2-RUSHS, by tree row and by tile in turn, then back up
// and out. After each click it waits on the browser's state before it reads the widgets.
TEST_F(LibraryPanesTest, FolderPaneBreadcrumbAndTilesWalkADisk) {
  start();
  const QString root = volumeFolder(QStringLiteral("SSD-A"), false);
  mount(root, QStringLiteral("UUID-A"));
  for (const char* p : {"P-Mariage/2-RUSHS/CAM A/A001.MOV", "P-Mariage/2-RUSHS/CAM A/A002.MOV",
                        "P-Mariage/2-RUSHS/CAM B/B001.MOV", "P-Mariage/7-PHOTOS/IMG_0001.JPG", "Lisez-moi.MOV"})
    add(QStringLiteral("UUID-A"), QString::fromUtf8(p));
  // UUID-Z is never mounted, which makes it the unplugged disk of this test.
  add(QStringLiteral("UUID-Z"), QStringLiteral("P-Vieux/2-RUSHS/Z001.MOV"));
  // An UPDATE changes only rows that are there already, so the names come after mount() and add(),
  // and before the view is built so that it starts with them.
  model().db()->queue().write([](DatabaseConnection& c) {
    c.prepare("UPDATE volume SET name = 'SSD-A' WHERE uuid = 'UUID-A'").run();
    c.prepare("UPDATE volume SET name = 'ARCHIVE 2019' WHERE uuid = 'UUID-Z'").run();
  });
  LibraryView& library = showLibrary(1400);
  ASSERT_TRUE(panes().folderPane && library.foldersShownNow());

  // The pane lists every disk, the unplugged one with its state.
  ASSERT_TRUE(treeRow(QStringLiteral("Tous les disques")));
  ASSERT_TRUE(treeRow(QStringLiteral("ARCHIVE 2019")));
  QTest::mouseClick(treeRow(QStringLiteral("SSD-A")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    // At the root of SSD-A the five files make one folder, P-Mariage; Lisez-moi.MOV lies beside it
    // and counts as a result, not as a folder.
    return model().libraryBrowser().state().folders.size() == 1;
  }));
  EXPECT_EQ(library.titleLabel()->text(), QStringLiteral("SSD-A"));
  // At the root of a disk there is no level above to go back to.
  EXPECT_FALSE(panes().breadcrumb->backButton()->isEnabled());
  // The counts take the row's room, not the sort picker.
  const QComboBox* sort = library.findChild<QComboBox*>(QStringLiteral("sortPicker"));
  ASSERT_TRUE(sort && sort->isVisible());
  // A picker squeezed by its neighbours would be narrower than its size hint.
  EXPECT_EQ(sort->width(), sort->sizeHint().width());
  // The file at the root is a result; the folder holds the others.
  EXPECT_EQ(model().libraryBrowser().state().rows.size(), 1);
  ASSERT_EQ(panes().folderTiles->tiles().size(), 1);
  EXPECT_TRUE(panes().folderTiles->isVisible());

  QTest::mouseClick(static_cast<QPushButton*>(panes().folderTiles->tiles()[0]), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    // P-Mariage holds 2-RUSHS and 7-PHOTOS, hence two folders.
    return model().libraryBrowser().state().folders.size() == 2;
  }));
  // The folder filter is a path relative to the disk and ends with a slash.
  EXPECT_EQ(model().libraryBrowser().state().filters.folder, QStringLiteral("P-Mariage/"));
  QTest::mouseClick(treeRow(QStringLiteral("2-RUSHS")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    // The count alone would not show that the click was handled: it is 2 before, with 2-RUSHS and
    // 7-PHOTOS, and 2 after, with CAM A and CAM B. The path tells the two apart.
    return model().libraryBrowser().state().folders.size() == 2 &&
           model().libraryBrowser().state().filters.folder == "P-Mariage/2-RUSHS/";
  }));
  QStringList crumbs;
  for (QPushButton* b : panes().breadcrumb->crumbs()) crumbs << b->text();
  EXPECT_EQ(crumbs, (QStringList{"SSD-A", "P-Mariage", "2-RUSHS"}));
  EXPECT_TRUE(panes().breadcrumb->backButton()->isEnabled());
  EXPECT_TRUE(panes().folderPane->finderButton()->isVisible());
  shot(&library, QStringLiteral("folder-pane-1400"));

  // Back up one level with the breadcrumb, then leave browsing.
  QTest::mouseClick(panes().breadcrumb->backButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return model().libraryBrowser().state().filters.folder == "P-Mariage/"; }));
  QTest::mouseClick(treeRow(QStringLiteral("Tous les disques")), Qt::LeftButton);
  // The filter must be absent here, not merely shorter: no folder is being browsed any more.
  ASSERT_TRUE(waitUntil([&] { return !model().libraryBrowser().state().filters.folder; }));
  EXPECT_EQ(library.titleLabel()->text(), QStringLiteral("Rechercher"));

  // The unplugged disk's folder cannot open in the file manager: the alert names it.
  QTest::mouseClick(treeRow(QStringLiteral("ARCHIVE 2019")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return panes().folderPane->finderButton()->isVisible(); }));
  QTest::mouseClick(panes().folderPane->finderButton(), Qt::LeftButton);
  // The alert may not exist yet when the wait first looks, so the pointer is tested before its
  // visibility.
  ASSERT_TRUE(
      waitUntil([&] { return panes().folderPane->diskAlert() && panes().folderPane->diskAlert()->isVisible(); }));
  EXPECT_EQ(panes().folderPane->diskAlert()->text(), QStringLiteral("Branche « ARCHIVE 2019 »"));
  EXPECT_EQ(panes().folderPane->diskAlert()->informativeText(),
            QStringLiteral("Ce dossier est sur ce disque, qui est débranché."));
  QTest::mouseClick(panes().folderPane->diskAlert()->buttons().value(0), Qt::LeftButton);
  // Answering the alert must also clear the request in the browser's state, not only hide the box.
  ASSERT_TRUE(waitUntil([&] { return !model().libraryBrowser().state().askFolderDisk; }));
}

// Disk and folder names are whoever made them: a "&" in one is shown and heard as it is in the breadcrumb, the folder
// chips and the disk filter's menu, and no letter after it becomes a shortcut or the menu's key.
TEST_F(LibraryPanesTest, DiskAndFolderNamesWithAnAmpersandAreShownAsTheyAreAndMakeNoShortcut) {
  start();
  const QString root = volumeFolder(QStringLiteral("RD"), false);
  mount(root, QStringLiteral("UUID-RD"));
  add(QStringLiteral("UUID-RD"), QStringLiteral("Son&Image/Jour 1/A001.MOV"));
  add(QStringLiteral("UUID-RD"), QStringLiteral("Lisez-moi.MOV"));
  model().db()->queue().write(
      [](DatabaseConnection& c) { c.prepare("UPDATE volume SET name = 'R&D' WHERE uuid = 'UUID-RD'").run(); });
  LibraryView& library = showLibrary(1400);
  ASSERT_TRUE(panes().folderPane && library.foldersShownNow());
  model().libraryBrowser().change([](LibraryState& s) { s.grid = false; });  // the folders as chips
  // Reads the name as a screen reader would. An object without an accessible interface gives
  // "<rien>", so a comparison fails with a readable text instead of on a null pointer.
  const auto heard = [](QObject* o) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(o);
    return a ? a->text(QAccessible::Name) : QStringLiteral("<rien>");
  };

  // The disk filter's menu, filled as it opens.
  auto* diskFilter = library.findChild<QToolButton*>(QStringLiteral("diskMenu"));
  ASSERT_TRUE(diskFilter && diskFilter->menu());
  QMenu* menu = diskFilter->menu();
  // popup() returns at once, where exec() would block the test until the menu closes. The entries
  // can be read only after this, since opening is what fills the menu.
  menu->popup(diskFilter->mapToGlobal(QPoint(0, diskFilter->height())));
  settle();
  QStringList entries;
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu);
  ASSERT_TRUE(list);
  for (int i = 0; i < list->childCount(); ++i) entries << list->child(i)->text(QAccessible::Name);
  EXPECT_TRUE(entries.contains(QStringLiteral("R&D"))) << entries.join(u'|').toStdString();
  // In an open menu a plain letter triggers the entry that has it as mnemonic. Were the "&" taken
  // as a mark, D would choose the disk and set the volume filter checked below.
  QTest::keyClick(menu, Qt::Key_D);  // the letter after the "&" picks nothing
  settle();
  EXPECT_FALSE(model().libraryBrowser().state().filters.volumeUUIDs);
  menu->close();
  settle();

  QTest::mouseClick(treeRow(QStringLiteral("R&D")), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    // The root of the disk has one folder, Son&Image; Jour 1 lies inside it and gets no chip here.
    return panes().folderTiles->tiles().size() == 1;
  }));
  auto* chip = qobject_cast<QPushButton*>(panes().folderTiles->tiles()[0]);
  ASSERT_TRUE(chip);
  EXPECT_EQ(heard(chip), QStringLiteral("Son&Image"));
  // A button takes its shortcut from the mnemonic in its text, so an empty one shows that the "&"
  // was not read as a mark.
  EXPECT_TRUE(chip->shortcut().isEmpty()) << chip->shortcut().toString().toStdString();
  QTest::mouseClick(chip, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return model().libraryBrowser().state().filters.folder == "Son&Image/"; }));
  settle();
  QStringList crumbs;
  for (QPushButton* b : panes().breadcrumb->crumbs()) {
    crumbs << heard(b);
    EXPECT_TRUE(b->shortcut().isEmpty()) << b->shortcut().toString().toStdString();
  }
  EXPECT_EQ(crumbs, (QStringList{"R&D", "Son&Image"}));
}

// One selection is followed through the screen: a click fills the detail, Space opens the lightbox
// on it, stepping moves the detail along, and Escape gives the keyboard back. Then a selection of
// three gets a keyword.
TEST_F(LibraryPanesTest, TheDetailFollowsTheSelectionAndTheLightboxStepsThroughTheResults) {
  start();
  const QString root = volumeFolder(QStringLiteral("SSD-A"), false);
  mount(root, QStringLiteral("UUID-A"));
  const QStringList names{"A001.MP4", "A002.MP4", "A003.MP4"};
  // Angles for the hue filter, a third of a turn apart, so that the three clips look different.
  const char* colours[] = {"0", "120", "240"};
  QList<FileRow> rows;
  for (int i = 0; i < names.size(); ++i) {
    const QString path = QStringLiteral("P-Mariage/2-RUSHS/") + names[i];
    // The clips lie at the paths their rows name under the mounted root. A machine whose ffmpeg is
    // absent or fails skips the test rather than failing it.
    if (!makeClip(root + u'/' + path, colours[i])) GTEST_SKIP() << "ffmpeg cannot make test clips here";
    rows << add(QStringLiteral("UUID-A"), path);
    add(QStringLiteral("UUID-B"), path);  // a backup copy on an unplugged disk
  }
  // The last UPDATE has no WHERE, so all six rows get the same hash and format. The detail is
  // still expected to list two copies for a clip, the same path on two disks, and not six.
  model().db()->queue().write([](DatabaseConnection& c) {
    c.prepare("UPDATE volume SET name = 'SSD-A' WHERE uuid = 'UUID-A'").run();
    c.prepare("UPDATE volume SET name = 'SAUVEGARDE' WHERE uuid = 'UUID-B'").run();
    c.prepare(
         "UPDATE file SET xxh64 = '0123456789abcdef', width = 640, height = 360, fps = 25, codec = 'h264', "
         "probed = 1")
        .run();
  });
  LibraryView& library = showLibrary(1400);
  ClipDetailView* detail = panes().detail;
  Lightbox* lightbox = panes().lightbox;
  ASSERT_TRUE(detail && lightbox);
  EXPECT_FALSE(lightbox->isVisible());

  // One tile clicked: the detail describes it, with its copies.
  const auto& shown = model().libraryBrowser().state().rows;
  // A copy, because shown refers to the browser's live rows, which a later search may replace.
  const FileRow first = shown.first();
  clickTile(first);
  // Collects the texts of the copy lines' labels with that object name. They are looked up at each
  // call, so the wait below sees lines added since the last try.
  const auto labels = [&](const char* name) {
    QStringList out;
    for (QLabel* l : detail->copyLines()->findChildren<QLabel*>(QString::fromUtf8(name))) out << l->text();
    return out;
  };
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return detail->isVisible() && labels("copyDisk").size() == 2;
  }));
  EXPECT_EQ(detail->nameLabel()->text(), ClipDetailTexts::fileName(first.file));
  EXPECT_EQ(labels("copyDisk"), (QStringList{"SAUVEGARDE", "SSD-A"}));
  // The two lists run in the same order: SAUVEGARDE is the unplugged copy and SSD-A the plugged
  // one.
  EXPECT_EQ(labels("copyState"), (QStringList{"débranché, vérifié", "branché"}));
  EXPECT_EQ(model().clipViews().detailShownFileID(), first.file.id);
  shot(&library, QStringLiteral("detail-1400"));

  // Space opens the lightbox on the selection; the arrows step, and stop at the ends.
  library.setFocus();
  QTest::keyClick(&library, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return lightbox->isVisible(); }));
  EXPECT_TRUE(model().clipViews().lightboxActive());
  // Each clip is there twice: on the disk here and on the unplugged backup.
  const int n = int(shown.size());
  ASSERT_EQ(n, 6);
  // Builds the caption expected at a position, which counts from 0 in the state and from 1 on
  // screen. Position 1 gives "2 / 6 · SSD-A" on the mounted disk and "2 / 6 · SAUVEGARDE ·
  // débranché : aperçu réduit" on the other.
  const auto caption = [&](int p) {
    return QStringLiteral("%1 / 6 · ").arg(p + 1) + shown[p].volume.name +
           (shown[p].isMounted ? QString() : QStringLiteral(" · débranché : aperçu réduit"));
  };
  const int start = *model().libraryBrowser().state().lightbox;
  EXPECT_EQ(shown[start].identity(), first.identity());
  EXPECT_EQ(lightbox->captionLabel()->text(), caption(start));
  EXPECT_EQ(lightbox->previousButton()->isEnabled(), start > 0);
  // Back to the first result, where Left changes nothing.
  for (int i = 0; i < n; ++i) QTest::keyClick(lightbox, Qt::Key_Left);
  // Six presses are one more than the longest way back, from 5 to 0, so at least one of them falls
  // on the first result and must leave it there.
  ASSERT_TRUE(waitUntil([&] { return model().libraryBrowser().state().lightbox == 0; }));
  EXPECT_EQ(lightbox->captionLabel()->text(), caption(0));
  EXPECT_FALSE(lightbox->previousButton()->isEnabled());
  QTest::keyClick(lightbox, Qt::Key_Right);
  ASSERT_TRUE(waitUntil([&] { return lightbox->captionLabel()->text() == caption(1); }));
  // The detail follows the lightbox.
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return detail->nameLabel()->text() == ClipDetailTexts::fileName(shown[1].file);
  }));
  // From position 1, four clicks (i from 1 to 4) lead to 5, the last of the six.
  for (int i = 1; i < n - 1; ++i) QTest::mouseClick(lightbox->nextButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return lightbox->captionLabel()->text() == caption(n - 1); }));
  EXPECT_FALSE(lightbox->nextButton()->isEnabled());
  QTest::keyClick(lightbox, Qt::Key_Right);
  // Stepping does not wrap round: Right on the last result leaves the position at 5.
  EXPECT_EQ(model().libraryBrowser().state().lightbox, n - 1);
  EXPECT_EQ(lightbox->nameLabel()->text(), ClipDetailTexts::fileName(shown[n - 1].file));
  // Show a clip of the disk here for the picture.
  for (int i = n - 1; i > 0 && !shown[*model().libraryBrowser().state().lightbox].isMounted; --i)
    QTest::keyClick(lightbox, Qt::Key_Left);
  settle();
  shot(&library, QStringLiteral("lightbox-1400"));

  // Escape closes; a keyword typed in the detail then goes to the clip shown.
  QTest::keyClick(lightbox, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !lightbox->isVisible(); }));
  // Closing has to show in three places: the widget, the clip views and the browser's optional
  // position.
  EXPECT_FALSE(model().clipViews().lightboxActive());
  EXPECT_FALSE(model().libraryBrowser().state().lightbox.has_value());

  // Three tiles picked with Ctrl, one keyword typed in the detail: each of them carries it, and the library searches
  // again.
  clickTile(shown[0]);
  // The first click, without Ctrl, starts a new selection and the next two add to it. Taking every
  // second row leaves 1, 3 and 5 to show that others are untouched.
  clickTile(shown[2], Qt::ControlModifier);
  clickTile(shown[4], Qt::ControlModifier);
  // The identities are kept by value, since the keyword starts a new search and shown then refers
  // to its rows.
  const QList<qint64> picked{shown[0].identity(), shown[2].identity(), shown[4].identity()};
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return detail->noteLabel()->isVisible();
  }));
  EXPECT_EQ(detail->noteLabel()->text(),
            QStringLiteral("3 fichiers sélectionnés : les mots-clés s'appliquent à tous."));
  // Read before typing; read afterwards, it could already include the new search and the wait
  // would never see it rise.
  const int searches = model().libraryBrowser().searchesStarted();
  QTest::mouseClick(detail->keywordField(), Qt::LeftButton);
  QTest::keyClicks(detail->keywordField(), QStringLiteral("premier baiser"));
  QTest::keyClick(detail->keywordField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return model().libraryBrowser().searchesStarted() > searches;
  }));
  // The whole list is compared, so a keyword recorded twice or split into two words would fail
  // too.
  for (qint64 id : picked) EXPECT_EQ(model().db()->keywords(id), QStringList{"premier baiser"}) << id;
  for (const FileRow& r : shown) {
    if (!picked.contains(r.identity())) {
      EXPECT_TRUE(model().db()->keywords(r.identity()).isEmpty());
    }
  }
}

// With the disks unplugged the lightbox shows the reduced preview and says so.
TEST_F(LibraryPanesTest, TheLightboxOfAnUnpluggedClipSaysItShowsTheReducedPreview) {
  start();
  add(QStringLiteral("UUID-B"), QStringLiteral("P-Mariage/7-PHOTOS/IMG_0001.JPG"), MediaKind::photo);
  add(QStringLiteral("UUID-B"), QStringLiteral("P-Mariage/7-PHOTOS/IMG_0002.JPG"), MediaKind::photo);
  model().db()->queue().write(
      [](DatabaseConnection& c) { c.prepare("UPDATE volume SET name = 'SSD-B' WHERE uuid = 'UUID-B'").run(); });
  LibraryView& library = showLibrary(900);
  const auto& shown = model().libraryBrowser().state().rows;
  ASSERT_EQ(shown.size(), 2);
  LibraryGridView* grid = library.results()->grid();
  // The second tile is opened, so the caption's position is 2 and cannot be mistaken for a default
  // of the first result.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->tileRect(shown[1].identity()).center());
  Lightbox* lightbox = panes().lightbox;
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return lightbox->isVisible();
  }));
  EXPECT_EQ(lightbox->captionLabel()->text(), QStringLiteral("2 / 2 · SSD-B · débranché : aperçu réduit"));
  EXPECT_TRUE(lightbox->photo()->isVisible());
  // No preview was made for these rows, so the image is null, yet the photo widget stays in place.
  EXPECT_TRUE(lightbox->photo()->image().isNull());
  shot(&library, QStringLiteral("lightbox-unplugged-900"));
  // Space closes the lightbox as well as opening it.
  QTest::keyClick(lightbox, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] { return !lightbox->isVisible(); }));
}

// A disk read or an import records files while a clip is in the lightbox: the results are searched again, and the
// lightbox stays on the clip the user is looking at wherever it now stands, or closes once that clip is gone.
TEST_F(LibraryPanesTest, TheLightboxKeepsItsClipWhenTheResultsChangeUnderIt) {
  start();
  for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"})
    add(QStringLiteral("UUID-B"), QStringLiteral("P-Mariage/7-PHOTOS/") + QString::fromUtf8(name), MediaKind::photo);
  model().db()->queue().write(
      [](DatabaseConnection& c) { c.prepare("UPDATE volume SET name = 'SSD-B' WHERE uuid = 'UUID-B'").run(); });
  LibraryView& library = showLibrary(900);
  const auto& state = model().libraryBrowser().state();
  ASSERT_EQ(state.rows.size(), 3);
  // A copy, since each new search replaces the rows that state refers to.
  const FileRow watched = state.rows[1];
  LibraryGridView* grid = library.results()->grid();
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->tileRect(watched.identity()).center());
  Lightbox* lightbox = panes().lightbox;
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return lightbox->isVisible();
  }));
  const QString name = ClipDetailTexts::fileName(watched.file);
  ASSERT_EQ(lightbox->nameLabel()->text(), name);

  // Each change of the library as the disk read and the import tell it: the index's version raised.
  const auto recorded = [&](const std::function<void(DatabaseConnection&)>& write) {
    model().db()->queue().write(write);
    const int searches = model().libraryBrowser().searchesStarted();
    const int results = model().libraryBrowser().resultsVersion();
    model().libraryModel().bumpIndexVersion();
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return model().libraryBrowser().searchesStarted() > searches &&
             model().libraryBrowser().resultsVersion() > results;
    }));
  };
  struct Case {
    const char* what;
    std::function<void(DatabaseConnection&)> write;
    int rows;
    std::optional<QString> caption;  // none: the lightbox has closed
  };
  // The row counts add up from the three seeded photos: 3 + 2 = 5, then 4, then 3. The clip
  // watched starts second of three, moves to fourth when two files come before it, and to third
  // when one of those ahead goes.
  const QList<Case> cases{
      {"two newer files come before it",
       [](DatabaseConnection& c) {
         for (const char* n : {"P-Mariage/7-PHOTOS/IMG_0004.JPG", "P-Mariage/7-PHOTOS/IMG_0005.JPG"}) {
           c.prepare(
                "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) "
                "VALUES ('UUID-B', ?, 'photo', 1000, '2026-06-01 10:00:00.000')")
               .bind(QString::fromUtf8(n))
               .run();
           // The row is inserted by plain SQL, so its search entry is made here. The id is that of
           // the connection's latest insert and has to be read before another one.
           AppDatabase::reindex(c, c.lastInsertRowid());
         }
       },
       5, QStringLiteral("4 / 5 · SSD-B · débranché : aperçu réduit")},
      {"the file before it is no longer found",
       [first = state.rows[0].identity()](DatabaseConnection& c) {
         // The identity was taken when the list was built, so this is still the file that stood
         // first at the start, although two others have come since.
         c.prepare("UPDATE file SET missing = 1 WHERE id = ?").bind(first).run();
       },
       4, QStringLiteral("3 / 4 · SSD-B · débranché : aperçu réduit")},
      {"its own file is no longer found",
       [id = watched.identity()](DatabaseConnection& c) {
         // The row stays in the table; marking it missing is what takes it out of the results.
         c.prepare("UPDATE file SET missing = 1 WHERE id = ?").bind(id).run();
       },
       3, std::nullopt},
  };
  for (const Case& k : cases) {
    // Names the case in each failure message below, those raised inside recorded() included.
    SCOPED_TRACE(k.what);
    recorded(k.write);
    ASSERT_EQ(state.rows.size(), k.rows);
    if (k.caption) {
      EXPECT_TRUE(lightbox->isVisible());
      EXPECT_EQ(lightbox->nameLabel()->text(), name);
      EXPECT_EQ(lightbox->captionLabel()->text(), *k.caption);
      ASSERT_TRUE(state.lightbox.has_value());
      // The name alone could be a label left unchanged. This checks that the position itself was
      // moved to where the clip stands in the new rows.
      EXPECT_EQ(state.rows[*state.lightbox].identity(), watched.identity());
    } else {
      EXPECT_FALSE(state.lightbox.has_value());
      // The state is already cleared when the results are in, while the widget may need a further
      // turn of the event loop to hide.
      EXPECT_TRUE(waitUntil([&] { return !lightbox->isVisible(); }));
    }
  }
}

}  // namespace
