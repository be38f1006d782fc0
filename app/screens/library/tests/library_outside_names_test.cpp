// Names from the cards and disks in the library's views: a file, its folder, its camera and its disk named with a
// direction override, an isolate, a line break, a tab or markup. What each view draws is read from its painter: the
// rows of the grid and of the table, the pane's disks and the folder tiles write those characters out, so « DSS »
// is not drawn as « SSD » nor a row split in two; the library keeps the names as they are.
#include "app/library/tests/clip_rows.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/library/clip_detail_view.h"
#include "app/screens/library/folder_pane.h"
#include "app/screens/library/library_panes.h"
#include "app/screens/library/library_results.h"
#include "app/screens/library/library_view.h"
#include "app/screens/library/lightbox.h"
#include "app/screens/library/tests/library_parts_of.h"
#include "app/screens/shell/theme.h"
#include "tests/support/painted_texts.h"
#include "tests/support/test_support.h"
#include "tests/support/tricky_names.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace vantel::test;

namespace {

// A character that acts on the text around it instead of being read.
bool actsOnText(const QString& painted) {
  for (const QChar c : painted) {
    const char16_t u = c.unicode();
    if (u == u'\n' || u == u'\t' || u == 0x202e || (u >= 0x2066 && u <= 0x2069) || u == 0x200e || u == 0x200f ||
        u == 0x061c)
      return true;
  }
  return false;
}

// Whether `painted` is `whole`, or `whole` shortened with "…".
bool shortened(const QString& painted, const QString& whole) {
  if (painted == whole) return true;
  const qsizetype cut = painted.indexOf(QChar(0x2026));
  return cut > 0 && whole.startsWith(painted.left(cut)) && whole.endsWith(painted.mid(cut + 1)) &&
         painted.size() <= whole.size();
}

class LibraryOutsideNamesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Theme::applyToApplication();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::Switzerland));
    start();
  }
  void TearDown() override {
    view_.reset();
    settle();
    ModelTest::TearDown();
  }

  // One disk per name, named so, holding a clip of that camera in a folder of that name.
  void seed() {
    int i = 0;
    for (const TrickyName& n : trickyNames()) {
      const QString uuid = QStringLiteral("UUID-%1").arg(++i);
      clips::addFile(*model().db(), uuid, n.raw + QStringLiteral("/") + n.raw + QStringLiteral(".MOV"));
      model().db()->queue().write([&](DatabaseConnection& c) {
        c.prepare("UPDATE volume SET name = ? WHERE uuid = ?").bind(n.raw, uuid).run();
        c.prepare("UPDATE file SET camera = ? WHERE volumeUUID = ?").bind(n.raw, uuid).run();
      });
    }
  }

  LibraryView& showLibrary() {
    view_ = std::make_unique<LibraryView>(libraryPartsOf(model()));
    view_->resize(1500, 900);
    view_->show();
    EXPECT_TRUE(waitUntil([&] {
      settle();
      return model().libraryBrowser().state().rows.size() == trickyNames().size();
    }));
    settle();
    return *view_;
  }

  // Every case's `shown` in some painted text, followed by `after`; no painted text acting on its neighbours.
  static void expectShown(QWidget& widget, const char* where, const QString& after = QString()) {
    const QStringList painted = PaintedTexts::of(widget);
    const QString all = painted.join(QStringLiteral(" | "));
    for (const TrickyName& n : trickyNames()) {
      SCOPED_TRACE(std::string(where) + ", " + n.why);
      EXPECT_TRUE(std::any_of(painted.begin(), painted.end(), [&](const QString& t) {
        return t.contains(n.shown + after);
      })) << all.toStdString();
    }
    for (const QString& t : painted) EXPECT_FALSE(actsOnText(t)) << where << ": " << t.toStdString();
  }

  void click(LibraryView& library, const char* button) {
    auto* b = library.findChild<QToolButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    settle();
  }

  QPushButton* row(const QString& title) {
    for (QPushButton* b : panes().folderPane->rows())
      if (b->accessibleName() == title) return b;
    return nullptr;
  }

  const LibraryPanes::Placed& panes() { return LibraryPanes::of(*view_); }

  std::unique_ptr<LibraryView> view_;
};

TEST_F(LibraryOutsideNamesTest, TheViewsDrawNamesFromOutsideAsWritten) {
  seed();
  LibraryView& library = showLibrary();
  LibraryBrowserModel& browser = model().libraryBrowser();

  // The grid's tiles: the file's name, its camera's badge, its disk.
  click(library, "gridButton");
  ASSERT_NE(library.results()->currentView(), nullptr);
  expectShown(*library.results()->currentView(), "grille, nom", QStringLiteral(".MOV"));
  expectShown(*library.results()->currentView(), "grille, disque", QStringLiteral(" · "));

  // A tile clicked: the clip's detail names the file and its place on the disk.
  {
    LibraryGridView* grid = library.results()->grid();
    const QList<FileRow> rows = browser.state().rows;  // a click changes the state
    const QList<TrickyName> cases = trickyNames();
    for (const FileRow& r : rows) {
      const TrickyName* n = nullptr;
      for (const TrickyName& c : cases)
        if (r.volume.name == c.raw) n = &c;
      ASSERT_NE(n, nullptr);
      SCOPED_TRACE(n->why);
      const QRect tile = grid->tileRect(r.identity());
      ASSERT_TRUE(tile.isValid());
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, tile.center());
      ASSERT_TRUE(waitUntil([&] {
        settle();
        return panes().detail && panes().detail->isVisible();
      }));
      const QStringList painted = PaintedTexts::of(*panes().detail);
      EXPECT_TRUE(painted.contains(n->shown + QStringLiteral(".MOV")))
          << painted.join(QStringLiteral(" | ")).toStdString();
      EXPECT_TRUE(painted.contains(n->shown + QStringLiteral("/") + n->shown + QStringLiteral(".MOV")))
          << painted.join(QStringLiteral(" | ")).toStdString();
      for (const QString& t : painted) EXPECT_FALSE(actsOnText(t)) << t.toStdString();
    }
  }

  // The table's rows: name, camera, folder and disk in their columns.
  click(library, "listButton");
  QAbstractItemView* table = library.results()->currentView();
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table, library.results()->grid());
  expectShown(*table, "tableau, nom", QStringLiteral(".MOV"));
  expectShown(*table, "tableau, dossier", QStringLiteral("/"));

  // The pane lists the disks; one opened shows its folder as a tile.
  ASSERT_NE(panes().folderPane, nullptr);
  {
    // The pane is narrow: a long name is shortened in its middle.
    const QStringList painted = PaintedTexts::of(*panes().folderPane);
    for (const TrickyName& n : trickyNames())
      EXPECT_TRUE(std::any_of(painted.begin(), painted.end(), [&](const QString& t) { return shortened(t, n.shown); }))
          << n.why << ": " << painted.join(QStringLiteral(" | ")).toStdString();
    for (const QString& t : painted) EXPECT_FALSE(actsOnText(t)) << t.toStdString();
  }
  const QList<TrickyName> names = trickyNames();
  for (int i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].why);
    QTest::mouseClick(row(QStringLiteral("Tous les disques")), Qt::LeftButton);
    settle();
    QPushButton* disk = row(names[i].raw);
    ASSERT_NE(disk, nullptr);
    QTest::mouseClick(disk, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return browser.state().folders.size() == 1 && panes().folderTiles->tiles().size() == 1;
    }));
    const QStringList painted = PaintedTexts::of(*panes().folderTiles->tiles()[0]);
    EXPECT_TRUE(painted.contains(names[i].shown)) << painted.join(QStringLiteral(" | ")).toStdString();
    for (const QString& t : painted) EXPECT_FALSE(actsOnText(t)) << t.toStdString();

    // The disk is unplugged: asked to open its folder, the pane asks for it by its name, in its title bar too.
    ASSERT_TRUE(panes().folderPane->finderButton()->isVisible());
    QTest::mouseClick(panes().folderPane->finderButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return panes().folderPane->diskAlert() != nullptr;
    }));
    QMessageBox* alert = panes().folderPane->diskAlert();
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Branche « ") + names[i].shown + QStringLiteral(" »"));
    EXPECT_EQ(alert->text(), alert->windowTitle());
    alert->reject();
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return panes().folderPane->diskAlert() == nullptr;
    }));
  }

  // The library keeps the names as the disks hold them.
  const QList<VolumeRecord> volumes = model().db()->volumes();
  for (const TrickyName& n : names)
    EXPECT_TRUE(std::any_of(volumes.begin(), volumes.end(), [&](const VolumeRecord& v) { return v.name == n.raw; }))
        << n.why;
}

// A camera's name comes from the clip's metadata or its XML, which may hold thousands of characters or a line
// break: the detail's facts and its keyword's chip show it on one line, shortened, and the pane keeps its width.
TEST_F(LibraryOutsideNamesTest, TheDetailsFactsKeepACamerasNameFromTheFileOnOneLine) {
  const QString longName = QStringLiteral("מצלמה") + QChar(0x202e) + QString(3000, u'Z');
  const struct {
    const char* why;
    QString raw;
    QString drawn;  // in one painted text; Hebrew and Latin are drawn as runs of their own
  } cases[] = {{"line break from an XML", QStringLiteral("SONY ILME-FX6\nV"), QStringLiteral("SONY ILME-FX6\\nV")},
               {"3000 characters and an override", longName, QStringLiteral("u202eZZZZZZZZ")}};
  for (const auto& c : cases) {
    const FileRow row = clips::addFile(*model().db(), QStringLiteral("UUID-T"), c.why + QStringLiteral(".MOV"));
    model().db()->queue().write([&](DatabaseConnection& db) {
      db.prepare("UPDATE file SET camera = ? WHERE id = ?").bind(c.raw, *row.file.id).run();
    });
    // The import makes a keyword of it too.
    model().db()->addKeywords({c.raw}, {*row.file.id});
  }
  view_ = std::make_unique<LibraryView>(libraryPartsOf(model()));
  view_->resize(1500, 900);
  view_->show();
  ASSERT_TRUE(waitUntil([&] {
    settle();
    return model().libraryBrowser().state().rows.size() == 2;
  }));
  click(*view_, "gridButton");
  LibraryGridView* grid = view_->results()->grid();
  for (const FileRow& r : model().libraryBrowser().state().rows) {
    const auto* c =
        std::find_if(std::begin(cases), std::end(cases), [&](const auto& k) { return k.raw == r.file.camera; });
    ASSERT_NE(c, std::end(cases));
    SCOPED_TRACE(c->why);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->tileRect(r.identity()).center());
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return panes().detail && panes().detail->isVisible() && model().clipViews().detailShownFileID() == r.file.id;
    }));
    EXPECT_LE(view_->width(), 1500);
    EXPECT_LE(panes().detail->width(), 600);
    EXPECT_LE(panes().detail->minimumSizeHint().width(), 600);
    const QStringList painted = PaintedTexts::of(*panes().detail);
    EXPECT_EQ(std::count_if(painted.begin(), painted.end(), [&](const QString& t) { return t.contains(c->drawn); }), 2)
        << painted.size() << " texts: " << painted.join(QStringLiteral(" | ")).left(600).toStdString();
    for (const QString& t : painted) EXPECT_FALSE(actsOnText(t)) << t.toStdString().substr(0, 200);
    for (const QString& t : painted) EXPECT_LE(t.size(), 200) << t.toStdString().substr(0, 200);
    // Its fact is one line high, like the others.
    QSet<int> heights;
    for (const QLabel* l : panes().detail->findChildren<QLabel*>())
      if (l->parentWidget() && l->parentWidget()->objectName() == QStringLiteral("clipFacts")) heights << l->height();
    EXPECT_EQ(heights.size(), 1) << heights.size();
  }
}

// The big picture and the ask for an unplugged disk name the clip and its disk as the detail does.
TEST_F(LibraryOutsideNamesTest, TheLightboxAndTheDiskAskWriteNamesOut) {
  seed();
  LibraryView& library = showLibrary();
  LibraryBrowserModel& browser = model().libraryBrowser();
  click(library, "gridButton");
  LibraryGridView* grid = library.results()->grid();
  ASSERT_NE(grid, nullptr);
  const QList<FileRow> rows = browser.state().rows;
  const QList<TrickyName> cases = trickyNames();
  for (const FileRow& r : rows) {
    const TrickyName* n = nullptr;
    for (const TrickyName& c : cases)
      if (r.volume.name == c.raw) n = &c;
    ASSERT_NE(n, nullptr);
    SCOPED_TRACE(n->why);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->tileRect(r.identity()).center());
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return panes().detail && panes().detail->isVisible() && model().clipViews().detailShownFileID() == r.file.id;
    }));

    library.setFocus();
    QTest::keyClick(&library, Qt::Key_Space);
    Lightbox* lightbox = panes().lightbox;
    ASSERT_NE(lightbox, nullptr);
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return lightbox->isVisible();
    }));
    EXPECT_EQ(lightbox->nameLabel()->text(), n->shown + QStringLiteral(".MOV"));
    EXPECT_TRUE(
        lightbox->captionLabel()->text().contains(QStringLiteral(" · ") + n->shown + QStringLiteral(" · débranché")))
        << lightbox->captionLabel()->text().toStdString();
    const QStringList painted = PaintedTexts::of(*lightbox);
    for (const QString& t : painted) EXPECT_FALSE(actsOnText(t)) << "visionneuse: " << t.toStdString();
    QTest::keyClick(lightbox, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return !model().clipViews().lightboxActive();
    }));

    // Its disk is unplugged: asked to show the file, the detail asks for the disk by its name.
    ASSERT_TRUE(panes().detail->revealButton()->isVisible());
    QTest::mouseClick(panes().detail->revealButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return panes().detail->diskAlert() != nullptr;
    }));
    QMessageBox* alert = panes().detail->diskAlert();
    EXPECT_TRUE(alert->text().contains(QStringLiteral("« ") + n->shown + QStringLiteral(" »")))
        << alert->text().toStdString();
    EXPECT_FALSE(actsOnText(alert->text())) << alert->text().toStdString();
    EXPECT_FALSE(actsOnText(alert->windowTitle())) << alert->windowTitle().toStdString();
    alert->reject();
    ASSERT_TRUE(waitUntil([&] {
      settle();
      return panes().detail->diskAlert() == nullptr;
    }));
  }
}

}  // namespace
