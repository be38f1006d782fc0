// The library screen driven through its real widgets: the search field, the tiles of a grouped grid, the scrub of a
// thumbnail, the disk chips and the width rules.
#include "app/screens/library/tests/library_screen_fixture.h"
#include "common/french_counts.h"

#include "app/library/library_texts.h"
#include "app/screens/library/clip_detail_view.h"
#include "app/screens/library/library_bars.h"
#include "app/screens/library/library_panes.h"
#include "app/screens/library/lightbox.h"
#include "app/screens/shell/accessible_names.h"
#include "app/screens/library/library_thumbnails.h"
#include "core/media/thumbnail_generator.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace {

QStringList rushes(const QString& sub, int count, const QString& stem) {
  QStringList out;
  for (int i = 0; i < count; ++i) out << QStringLiteral("%1/2-RUSHS/%2%3.MOV").arg(sub, stem).arg(i + 1);
  return out;
}

// The regions a widget paints while armed.
class Painted : public QObject {
 public:
  bool armed = false;
  QRegion region;
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (armed && event->type() == QEvent::Paint) {
      region += static_cast<QPaintEvent*>(event)->region();
      ++paints;
    }
    return false;
  }
};

// Whether the view's keyboard is on a result rather than on a group's header.
bool onResult(const QAbstractItemView& results) {
  const QModelIndex at = results.currentIndex();
  return at.isValid() && at.data(LibraryGroupedProxy::kindRole).toInt() == LibraryGroupedProxy::rowEntry;
}

// The grid or the table, with nothing selected nor open: what each key case starts from.
void showAfresh(LibraryBrowserModel& browser, bool grid) {
  browser.change([&](LibraryState& s) {
    s.grid = grid;
    s.selection.clear();
    s.lightbox.reset();
  });
}

// The view shown, with the keyboard taken from where it opens to its second result (the grouped views open on a
// header first); null when no view is shown.
QAbstractItemView* keyboardOnSecondResult(LibraryView& view, bool grid) {
  QAbstractItemView* results = view.results()->currentView();
  if (!results) return nullptr;
  results->setFocus(Qt::TabFocusReason);
  const Qt::Key next = grid ? Qt::Key_Right : Qt::Key_Down;
  for (int i = 0; i < 4 && !onResult(*results); ++i) QTest::keyClick(results, next);
  QTest::keyClick(results, next);
  return results;
}

}  // namespace

TEST_F(LibraryScreenTest, TypingFiveCharactersRunsOneSearchAfterTheLast) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 3, QStringLiteral("A00"))});
  LibraryView& view = open();
  ASSERT_EQ(browser().searchesStarted(), 1) << "the screen's first search";
  EXPECT_EQ(state().rows.size(), 3);

  QLineEdit* field = view.searchField();
  field->setFocus();
  const int before = browser().searchesStarted();
  for (const char c : QByteArray("a0011")) {
    QTest::keyClick(field, c);
    QTest::qWait(100);
    EXPECT_EQ(browser().searchesStarted(), before) << "no search while the strokes come 0.1 s apart";
  }
  EXPECT_EQ(state().text, QStringLiteral("a0011"));
  waitSearched();
  EXPECT_EQ(browser().searchesStarted(), before + 1);
  EXPECT_TRUE(state().rows.isEmpty()) << "the search was for the whole text";

  // Erasing back to a known name searches again, once.
  QTest::keyClick(field, Qt::Key_Backspace);
  waitSearched();
  EXPECT_EQ(browser().searchesStarted(), before + 2);
  ASSERT_EQ(state().rows.size(), 1);
  EXPECT_EQ(view.resultsLabel()->text().left(11), QStringLiteral("1 résultat "));
}

TEST_F(LibraryScreenTest, WordsTypedBeforeTheFirstResultsFindTheOrderReadAsTheScreenOpened) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 3, QStringLiteral("A00"))});
  // No event is let through before the words: the screen's delay cannot pass and nothing is searched yet.
  view_ = std::make_unique<LibraryView>(libraryPartsOf(model()));
  view_->resize(1100, 760);
  view_->show();
  QTest::keyClicks(view_->searchField(), QStringLiteral("a001"));
  ASSERT_EQ(browser().searchesStarted(), 0);
  SearchRank& rank = model().db()->searchRank();
  rank.settle();  // whatever read the opening started is done
  EXPECT_TRUE(rank.orderAt(model().db()->queue().fileWrites())) << "the order was read before any search";

  waitSearched();
  EXPECT_EQ(browser().searchesStarted(), 1) << "one search, for the words";
  ASSERT_EQ(state().rows.size(), 1);
  EXPECT_EQ(state().rows.front().file.relativePath.section(QLatin1Char('/'), -1), QStringLiteral("A001.MOV"));
  EXPECT_EQ(rank.uses(), 1) << "the first search put its matches in that order";
}

TEST_F(LibraryScreenTest, ChangesOutsideTheKeyDoNotSearch) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 2, QStringLiteral("B"))});
  LibraryView& view = open();
  const int before = browser().searchesStarted();
  QTest::mouseClick(view.findChild<QToolButton*>(QStringLiteral("listButton")), Qt::LeftButton);
  QTest::mouseClick(view.folderButton(), Qt::LeftButton);
  browser().change([](LibraryState& s) { s.filters.notDescribed = true; });
  waitSearched();
  EXPECT_EQ(browser().searchesStarted(), before);
  EXPECT_FALSE(state().grid);
  EXPECT_FALSE(state().showFolders);

  // A new index version is part of the key.
  model().libraryModel().bumpIndexVersion();
  waitSearched();
  EXPECT_EQ(browser().searchesStarted(), before + 1);
}

TEST_F(LibraryScreenTest, CtrlAndShiftClicksInAGroupedGrid) {
  // Two sub-projects: the grid is grouped, headers between the tiles.
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 3, QStringLiteral("M")) +
                   rushes(QStringLiteral("VIN"), 3, QStringLiteral("V"))});
  LibraryView& view = open();
  ASSERT_TRUE(state().groups.has_value());
  ASSERT_EQ(state().groups->size(), 2);
  LibraryGridView* grid = view.results()->grid();
  ASSERT_TRUE(grid->isVisible());

  const auto centreOf = [&](const QString& name) {
    for (const FileRow& r : state().rows)
      if (r.file.relativePath.endsWith(name)) return grid->tileRect(r.identity()).center();
    ADD_FAILURE() << name.toStdString();
    return QPoint();
  };
  const auto selectedNames = [&] {
    QSet<QString> out;
    for (const FileRow& r : state().selectedRows()) out << r.file.relativePath.section(QLatin1Char('/'), -1);
    return out;
  };

  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centreOf(QStringLiteral("M1.MOV")));
  EXPECT_EQ(selectedNames(), QSet<QString>{QStringLiteral("M1.MOV")});
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(QStringLiteral("V2.MOV")));
  EXPECT_EQ(selectedNames(), (QSet<QString>{QStringLiteral("M1.MOV"), QStringLiteral("V2.MOV")}));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(QStringLiteral("V3.MOV")));
  EXPECT_EQ(selectedNames().size(), 3);
  // Ctrl-click on a selected tile takes it out.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(QStringLiteral("M1.MOV")));
  EXPECT_EQ(selectedNames(), (QSet<QString>{QStringLiteral("V2.MOV"), QStringLiteral("V3.MOV")}));
  // Shift is no range: one tile stays selected.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, centreOf(QStringLiteral("M2.MOV")));
  EXPECT_EQ(selectedNames(), QSet<QString>{QStringLiteral("M2.MOV")});
  // A click on a header changes nothing.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 12));
  EXPECT_EQ(selectedNames(), QSet<QString>{QStringLiteral("M2.MOV")});

  // The detail pane opens with a selection; its close button empties it.
  EXPECT_TRUE(view.detailArea()->isVisible());
  QTest::mouseClick(view.closeDetailButton(), Qt::LeftButton);
  EXPECT_TRUE(state().selection.isEmpty());
  EXPECT_FALSE(view.detailArea()->isVisible());

  // Double-clicking a tile of the second group opens the lightbox at its place in the whole list.
  const QPoint v3 = centreOf(QStringLiteral("V3.MOV"));
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, v3);
  ASSERT_TRUE(state().lightbox.has_value());
  EXPECT_TRUE(state().rows[*state().lightbox].file.relativePath.endsWith(QStringLiteral("V3.MOV")));
  EXPECT_EQ(state().selection, QSet<qint64>{state().rows[*state().lightbox].identity()});
}

TEST_F(LibraryScreenTest, SelectionIsSharedByTheGridTheListAndTheTable) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 2, QStringLiteral("M")) +
                   rushes(QStringLiteral("VIN"), 2, QStringLiteral("V"))});
  LibraryView& view = open();
  LibraryResults* results = view.results();
  const qint64 first = state().rows.first().identity();
  QTest::mouseClick(results->grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    results->grid()->tileRect(first).center());
  QTest::mouseClick(view.findChild<QToolButton*>(QStringLiteral("listButton")), Qt::LeftButton);
  ASSERT_EQ(results->currentWidget(), results->groupedList());
  const QModelIndexList shown = results->groupedList()->selectionModel()->selectedIndexes();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown.first().data(LibraryResultsModel::identityRole).toLongLong(), first);

  // Ctrl-click in the list adds the row of the other sub-project.
  const QModelIndex other = results->groupedList()->model()->index(results->groupedList()->model()->rowCount() - 1, 0);
  QTest::mouseClick(results->groupedList()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    results->groupedList()->visualRect(other).center());
  EXPECT_EQ(state().selection.size(), 2);
}

TEST_F(LibraryScreenTest, ScrubShowsTheFrameUnderThePointerAtBothEdges) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 1, QStringLiteral("S"))});
  // The cache holds the still and 8 frames, each of its own colour.
  model().libraryBrowser();
  {
    LibraryState s;
    const LibrarySearchResult r =
        LibrarySearch::run(model().db().get(), LibrarySearch::request(s, {}, QDateTime::currentDateTime()));
    ASSERT_EQ(r.rows.size(), 1);
    const auto gen = model().thumbnailsModel().generator();
    QDir().mkpath(gen->cacheDir());
    for (int i = 0; i <= 8; ++i) {
      QImage image(256, 144, QImage::Format_RGB32);
      image.fill(QColor::fromHsv(i * 40, 255, 255));
      ASSERT_TRUE(image.save(gen->cacheDir() + QLatin1Char('/') + ThumbnailGenerator::stem(r.rows.first(), i) +
                                 QStringLiteral(".jpg"),
                             "JPG", 95));
    }
  }
  LibraryView& view = open();
  LibraryGridView* grid = view.results()->grid();
  const FileRow row = state().rows.first();
  const QRect thumb = LibraryTileDelegate::thumbnailRect(grid->tileRect(row.identity()));
  ASSERT_TRUE(thumb.isValid());
  const auto hueAtCentre = [&] {
    settle();
    grid->viewport()->repaint();
    return grid->viewport()->grab().toImage().pixelColor(thumb.center()).hsvHue();
  };
  const auto near = [](int hue, int wanted) { return std::abs((hue - wanted + 540) % 360 - 180) <= 6; };

  EXPECT_TRUE(near(hueAtCentre(), 0)) << "at rest the still shows";
  const auto hover = [&](int x) {
    QTest::mouseMove(grid->viewport(), QPoint(x, thumb.center().y()));
    settle();
    QTest::mouseMove(grid->viewport(), QPoint(x, thumb.center().y() + 1));
  };
  hover(thumb.left());
  EXPECT_EQ(grid->hoverFrame(), 1);
  EXPECT_TRUE(near(hueAtCentre(), 40)) << "left edge: frame 1, hue " << hueAtCentre();
  hover(thumb.right());
  EXPECT_EQ(grid->hoverFrame(), 8);
  EXPECT_TRUE(near(hueAtCentre(), 320)) << "right edge: frame 8, hue " << hueAtCentre();
  // Leaving the thumbnail shows the still again.
  QTest::mouseMove(grid->viewport(), QPoint(thumb.center().x(), thumb.bottom() + 30));
  EXPECT_EQ(grid->hoverFrame(), std::nullopt);
  EXPECT_TRUE(near(hueAtCentre(), 0));
}

TEST_F(LibraryScreenTest, DiskChipsFilterOnOneDiskAndTheMenuBringsThemBack) {
  seed({.disk = QStringLiteral("DISK-A"), .targets = rushes(QStringLiteral("MARIAGE"), 3, QStringLiteral("A"))});
  seed({.disk = QStringLiteral("DISK-B"), .targets = rushes(QStringLiteral("MARIAGE"), 1, QStringLiteral("B"))});
  LibraryView& view = open();
  LibraryDiskBar* bar = view.diskBar();
  ASSERT_TRUE(bar->isVisible());
  // Neither disk is mounted here: both behind the unfold button.
  ASSERT_EQ(bar->buttons().size(), 1);
  EXPECT_EQ(bar->buttons().first()->text(), QStringLiteral("+ 2 débranchés"));
  QTest::mouseClick(bar->buttons().first(), Qt::LeftButton);
  ASSERT_EQ(bar->buttons().size(), 3);
  EXPECT_EQ(bar->buttons()[0]->text(), QStringLiteral("Replier les débranchés"));
  EXPECT_TRUE(bar->buttons()[1]->text().startsWith(QStringLiteral("DISK-A 3 · ")))
      << bar->buttons()[1]->text().toStdString();
  EXPECT_TRUE(bar->buttons()[1]->text().endsWith(QStringLiteral(" · débranché")));
  EXPECT_EQ(bar->buttons()[2]->toolTip(),
            QStringLiteral("Ce disque est débranché : branche-le pour ouvrir les fichiers"));

  QTest::mouseClick(bar->buttons()[1], Qt::LeftButton);
  waitSearched();
  EXPECT_EQ(state().rows.size(), 3);
  EXPECT_FALSE(bar->isVisible()) << "all results on the filtered disk";
  EXPECT_EQ(view.filterBar()->diskMenu()->text(), QStringLiteral("Disque : DISK-A"));
  view.filterBar()->diskMenu()->menu()->popup(QPoint());
  view.filterBar()->diskMenu()->menu()->actions().first()->trigger();
  view.filterBar()->diskMenu()->menu()->hide();
  waitSearched();
  EXPECT_EQ(state().rows.size(), 4);
  EXPECT_EQ(view.filterBar()->diskMenu()->text(), QStringLiteral("Disque"));
}

TEST_F(LibraryScreenTest, PanesFollowTheWidthAndTheSelection) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 2, QStringLiteral("W"))});
  struct Case {
    int width;
    bool select;
    bool folders;
    int detail;
  };
  for (const Case& c :
       QList<Case>{{600, true, false, 280}, {700, false, true, 0}, {700, true, false, 310}, {900, true, true, 310}}) {
    LibraryView& view = open(QSize(c.width, 700));
    if (c.select) {
      LibraryGridView* grid = view.results()->grid();
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                        grid->tileRect(state().rows.first().identity()).center());
    }
    EXPECT_EQ(view.foldersShownNow(), c.folders) << c.width;
    EXPECT_EQ(view.detailArea()->isVisible(), c.detail > 0) << c.width;
    if (c.detail) {
      EXPECT_EQ(view.detailArea()->width(), c.detail) << c.width;
    }
    EXPECT_EQ(view.folderButton()->isEnabled(), c.folders) << c.width;
    EXPECT_EQ(view.folderButton()->toolTip(), QStringLiteral("Masquer les dossiers"));
  }
}

TEST_F(LibraryScreenTest, EmptyLibraryAndSpaceKey) {
  LibraryView& view = open();
  EXPECT_TRUE(view.emptyLabel()->isVisible());
  EXPECT_EQ(view.emptyLabel()->text(),
            QStringLiteral("La mémoire de l'app est vide. Importe une carte ou lis un disque."));
  EXPECT_EQ(view.totalsLabel()->text(), QStringLiteral("0 fichiers sur 0 disque"));
  EXPECT_EQ(view.resultsLabel()->text(), QStringLiteral("0 résultat"));
  // Space with nothing selected is left to others.
  QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(&view, &space);
  EXPECT_FALSE(space.isAccepted());
  EXPECT_FALSE(state().lightbox.has_value());
}

// A search the library cannot answer (its word index damaged) says so where the results go, never that no clip
// matches; once the library reads again, the results come back and the sentence goes.
TEST_F(LibraryScreenTest, ASearchTheLibraryCannotReadSaysSoInsteadOfNoMatch) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 3, QStringLiteral("A00"))});
  LibraryView& view = open();
  QLineEdit* field = view.searchField();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("a00"));
  waitSearched();
  ASSERT_EQ(state().rows.size(), 3);

  // The index's structure record, as a failing disk leaves it.
  model().db()->queue().write([](DatabaseConnection& c) {
    c.execute("CREATE TABLE kept AS SELECT block FROM fileFTS_data WHERE id = 10");
    c.execute(("UPDATE fileFTS_data SET block = X'" + QByteArray(128, 'D') + "' WHERE id = 10").constData());
  });
  QTest::keyClicks(field, QStringLiteral("1"));
  waitSearched();
  EXPECT_TRUE(state().rows.isEmpty());
  EXPECT_TRUE(view.emptyLabel()->isVisible());
  EXPECT_EQ(view.emptyLabel()->text(),
            QStringLiteral("La recherche n'a pas pu lire la mémoire de l'app : le fichier est abîmé, une partie ne se "
                           "relit plus (erreur SQLite 11)."));

  model().db()->queue().write([](DatabaseConnection& c) {
    c.execute("UPDATE fileFTS_data SET block = (SELECT block FROM kept) WHERE id = 10");
  });
  QTest::keyClick(field, Qt::Key_Backspace);
  waitSearched();
  EXPECT_EQ(state().rows.size(), 3);
  QTest::keyClicks(field, QStringLiteral("9"));
  waitSearched();
  EXPECT_TRUE(state().rows.isEmpty());
  EXPECT_EQ(view.emptyLabel()->text(), QStringLiteral("Aucun rush ne correspond."));
}

TEST_F(LibraryScreenTest, TheDetailShowsNothingUntilItsClipIsRead) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 1, QStringLiteral("D"))});
  LibraryView& view = open();
  ClipDetailView* detail = LibraryPanes::of(view).detail;
  ASSERT_TRUE(detail);
  const auto shown = [&](const char* name) {
    QStringList out;
    for (QLabel* l : detail->findChildren<QLabel*>(QString::fromUtf8(name)))
      if (l->isVisible()) out << l->text();
    return out;
  };
  const auto facts = [&] {
    QStringList out;
    for (QLabel* l : detail->factsGrid()->findChildren<QLabel*>())
      if (l->isVisible()) out << l->text();
    return out;
  };
  LibraryGridView* grid = view.results()->grid();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid->tileRect(state().rows.first().identity()).center());
  // The pane is open, its reads not back yet: no size of nothing, no disk without a name.
  ASSERT_TRUE(view.detailArea()->isVisible());
  EXPECT_FALSE(facts().contains(QStringLiteral("0 octets"))) << facts().join(u'|').toStdString();
  EXPECT_FALSE(shown("copyDisk").contains(QString())) << shown("copyDisk").join(u'|').toStdString();
  EXPECT_FALSE(shown("copyState").contains(QStringLiteral("débranché")));

  settle();
  EXPECT_EQ(shown("clipName"), QStringList{QStringLiteral("D1.MOV")});
  EXPECT_TRUE(facts().contains(QStringLiteral("Taille")));
  EXPECT_TRUE(facts().contains(FrenchCounts::bytes(100'000'000))) << facts().join(u'|').toStdString();
  EXPECT_EQ(shown("copyDisk"), QStringList{QStringLiteral("DISK-A")});
}

TEST_F(LibraryScreenTest, TheLightboxFadesOutWhenItCloses) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 2, QStringLiteral("F"))});
  LibraryView& view = open();
  Lightbox* lightbox = LibraryPanes::of(view).lightbox;
  LibraryGridView* grid = view.results()->grid();
  for (const bool byKey : {true, false}) {
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                       grid->tileRect(state().rows.first().identity()).center());
    ASSERT_TRUE(vantel::test::waitUntil([&] { return lightbox->isVisible(); }));
    EXPECT_EQ(lightbox->graphicsEffect(), nullptr);  // drawn straight while open
    QElapsedTimer clock;
    clock.start();
    if (byKey)
      QTest::keyClick(lightbox, Qt::Key_Escape);
    else
      QTest::mouseClick(lightbox->closeButton(), Qt::LeftButton);
    // Closed at once for the screen, still on screen while it fades.
    EXPECT_FALSE(state().lightbox.has_value());
    ASSERT_TRUE(lightbox->isVisible());
    auto* fade = lightbox->findChild<QPropertyAnimation*>();
    ASSERT_TRUE(fade);
    EXPECT_EQ(fade->duration(), 150);
    EXPECT_EQ(fade->easingCurve().type(), QEasingCurve::OutQuad);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(lightbox->graphicsEffect());
    ASSERT_TRUE(effect);
    if (!byKey) {
      // Half-way through the time the ease-out has done three quarters of the fade.
      fade->setCurrentTime(75);
      EXPECT_NEAR(effect->opacity(), 0.25, 0.05);
    }
    QList<double> seen;
    while (lightbox->isVisible() && clock.elapsed() < 3000) {
      if (auto* now = qobject_cast<QGraphicsOpacityEffect*>(lightbox->graphicsEffect())) seen << now->opacity();
      QTest::qWait(5);
    }
    EXPECT_FALSE(lightbox->isVisible());
    if (byKey) {
      EXPECT_GE(clock.elapsed(), 140);  // the whole 0.15 s on screen
    }
    EXPECT_TRUE(std::is_sorted(seen.crbegin(), seen.crend()));  // only ever fainter
    EXPECT_EQ(lightbox->graphicsEffect(), nullptr);
  }
  // Opened again while it fades: shown whole at once.
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                     grid->tileRect(state().rows.first().identity()).center());
  ASSERT_TRUE(vantel::test::waitUntil([&] { return lightbox->isVisible(); }));
  QTest::keyClick(lightbox, Qt::Key_Space);
  ASSERT_TRUE(lightbox->isVisible());
  QTest::keyClick(&view, Qt::Key_Space);  // the selection is still the clip
  ASSERT_TRUE(state().lightbox.has_value());
  EXPECT_TRUE(lightbox->isVisible());
  EXPECT_EQ(lightbox->graphicsEffect(), nullptr);
  QTest::qWait(250);
  EXPECT_TRUE(lightbox->isVisible());
}

TEST_F(LibraryScreenTest, AWheelStepOverTheGridPaintsOnlyTheStripThatComesIntoView) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 150, QStringLiteral("R"))});
  LibraryView& view = open();
  LibraryGridView* grid = view.results()->grid();
  ASSERT_TRUE(grid->isVisible());
  QScrollBar* bar = grid->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 3 * grid->viewport()->height());
  // The pointer an earlier test left over the grid would repaint each tile that scrolls under it: it rests off the
  // grid here, where only the scroll paints.
  QCursor::setPos(view.mapToGlobal(QPoint(1, 1)));
  ASSERT_FALSE(grid->viewport()->rect().contains(grid->viewport()->mapFromGlobal(QCursor::pos())));
  settle();
  Painted painted;
  grid->viewport()->installEventFilter(&painted);
  for (int step = 0; step < 3; ++step) {
    const int before = bar->value();
    painted.armed = true;
    painted.region = QRegion();
    painted.paints = 0;
    const QPoint at = grid->viewport()->rect().center();
    QWheelEvent wheel(at, grid->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->viewport(), &wheel);
    settle();  // the tiles that came into view have asked for their pictures, and found none
    painted.armed = false;
    const int moved = bar->value() - before;
    ASSERT_GT(moved, 0) << "step " << step;
    ASSERT_GT(painted.paints, 0) << "step " << step;
    // What was on screen moves up; only the strip below it is painted, once, not every tile again.
    const QRect strip = painted.region.boundingRect();
    EXPECT_LE(strip.height(), moved) << "step " << step;
    EXPECT_EQ(strip.bottom(), grid->viewport()->rect().bottom()) << "step " << step;
    EXPECT_EQ(painted.paints, 1) << "step " << step;
  }
}

// By keys alone in the grid and in the table: the keyboard's result is the one Return, Enter or Space opens, and the
// grid marks its tile.
TEST_F(LibraryScreenTest, TheResultTheKeyboardIsOnOpensByReturnEnterOrSpaceInTheGridAndTheTable) {
  AccessibleNames::install();  // as the application does, for what a screen reader hears of the lightbox
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 3, QStringLiteral("K"))});
  LibraryView& view = open();
  ASSERT_EQ(state().rows.size(), 3);
  Lightbox* lightbox = LibraryPanes::of(view).lightbox;
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  const struct {
    const char* name;
    bool grid;
    Qt::Key key;
  } cases[] = {{"grid", true, Qt::Key_Return},
               {"grid", true, Qt::Key_Enter},
               {"grid", true, Qt::Key_Space},
               {"table", false, Qt::Key_Return},
               {"table", false, Qt::Key_Space}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " key " + std::to_string(c.key));
    showAfresh(browser(), c.grid);
    settle();
    QAbstractItemView* results = keyboardOnSecondResult(view, c.grid);
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(onResult(*results));
    const int row = results->currentIndex().data(LibraryResultsModel::rowRole).toInt();
    if (c.grid) {
      // The tile with the keyboard differs from the same tile without it.
      const QRect tile = results->visualRect(results->currentIndex());
      const QImage focused = results->viewport()->grab(tile).toImage();
      view.setFocus();
      settle();
      EXPECT_NE(results->viewport()->grab(tile).toImage(), focused) << "the keyboard's tile is not marked";
      results->setFocus(Qt::TabFocusReason);
      settle();
    }
    QTest::keyClick(results, c.key);
    ASSERT_TRUE(state().lightbox.has_value()) << "the key opened nothing";
    EXPECT_EQ(*state().lightbox, state().indexOf(state().rows[row].identity()).value_or(-1));
    ASSERT_TRUE(vantel::test::waitUntil([&] { return lightbox->isVisible() && lightbox->hasFocus(); }));
    // A screen reader hears a viewer named after the file it shows, not a bare container.
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(lightbox);
    EXPECT_EQ(heard->role(), QAccessible::Dialog);
    EXPECT_EQ(heard->text(QAccessible::Name), lightbox->nameLabel()->text());
    EXPECT_FALSE(lightbox->nameLabel()->text().isEmpty());
    // Tab and Shift+Tab stay in the viewer: the controls under it are hidden by it.
    for (const Qt::Key walk : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Tab, Qt::Key_Tab}) {
      QTest::keyClick(QApplication::focusWidget(), walk);
      QWidget* at = QApplication::focusWidget();
      EXPECT_TRUE(at == lightbox || lightbox->isAncestorOf(at))
          << "Tab left the viewer for " << (at ? at->objectName().toStdString() : "nowhere");
    }
    lightbox->setFocus(Qt::OtherFocusReason);
    // Escape leaves it, and the keyboard is back on the result it came from.
    QTest::keyClick(lightbox, Qt::Key_Escape);
    EXPECT_FALSE(state().lightbox.has_value());
    EXPECT_EQ(QApplication::focusWidget(), results);
    ASSERT_TRUE(vantel::test::waitUntil([&] { return !lightbox->isVisible(); }));
  }
}

// The same search run again while the keyboard is on a result (the library changed meanwhile: a file described, a
// disk's place) leaves the keyboard on that result, in the grid and in the table, and Return still opens it.
TEST_F(LibraryScreenTest, ASearchRunAgainKeepsTheResultTheKeyboardIsOn) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 3, QStringLiteral("K"))});
  LibraryView& view = open();
  Lightbox* lightbox = LibraryPanes::of(view).lightbox;
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  for (const bool grid : {true, false}) {
    SCOPED_TRACE(grid ? "grid" : "table");
    showAfresh(browser(), grid);
    settle();
    QAbstractItemView* results = keyboardOnSecondResult(view, grid);
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(onResult(*results));
    const qint64 file = results->currentIndex().data(LibraryResultsModel::identityRole).toLongLong();

    const int version = browser().resultsVersion();
    browser().reload();
    ASSERT_TRUE(vantel::test::waitUntil([&] { return browser().resultsVersion() != version; }));
    settle();
    ASSERT_TRUE(results->currentIndex().isValid()) << "the keyboard is on no result";
    EXPECT_EQ(results->currentIndex().data(LibraryResultsModel::identityRole).toLongLong(), file);
    EXPECT_EQ(QApplication::focusWidget(), results);

    QTest::keyClick(results, Qt::Key_Return);
    ASSERT_TRUE(state().lightbox.has_value()) << "Return opened nothing";
    EXPECT_EQ(*state().lightbox, state().indexOf(file).value_or(-1));
    QTest::keyClick(lightbox, Qt::Key_Escape);
    ASSERT_TRUE(vantel::test::waitUntil([&] { return !lightbox->isVisible(); }));
  }
}

// Tab from the search field onto the grid, the search's results coming after: the tile that has the keyboard
// (Return opens it) is drawn ringed, as it is once an arrow moved the keyboard.
TEST_F(LibraryScreenTest, TabOntoTheGridRingsTheTileWithTheKeyboard) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 3, QStringLiteral("K"))});
  LibraryView& view = open();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  LibraryGridView* grid = view.results()->grid();
  ASSERT_TRUE(grid->isVisible());
  // The pixels of the accent colour along the tile's edge, where the ring lies.
  const auto ringPixels = [&](const QRect& tile) {
    settle();
    const QImage shot = grid->viewport()->grab(tile).toImage();
    const QColor accent = Theme::accent();
    int n = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        if (x > 4 && x < shot.width() - 5 && y > 4 && y < shot.height() - 5) continue;
        const QColor c = shot.pixelColor(x, y);
        if (std::abs(c.red() - accent.red()) + std::abs(c.green() - accent.green()) +
                std::abs(c.blue() - accent.blue()) <
            60)
          ++n;
      }
    return n;
  };
  QLineEdit* field = view.searchField();
  field->setFocus(Qt::MouseFocusReason);
  // Typed and tabbed away before the search's results come: they arrive while the grid has the keyboard.
  QTest::keyClicks(field, QStringLiteral("K2"));
  for (int i = 0; i < 40 && QApplication::focusWidget() != grid; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), grid) << "Tab never reaches the grid";
  waitSearched();
  ASSERT_EQ(state().rows.size(), 1);
  const QRect tile = grid->tileRect(state().rows.first().identity());
  const int edge = 2 * (tile.width() + tile.height());
  EXPECT_GT(ringPixels(tile), edge) << "the keyboard's tile is not ringed";
  ASSERT_TRUE(onResult(*grid)) << "the keyboard is on no tile";

  // The ring goes with the keyboard.
  field->setFocus(Qt::MouseFocusReason);
  EXPECT_LT(ringPixels(tile), edge / 10);
  const qint64 file = grid->currentIndex().data(LibraryResultsModel::identityRole).toLongLong();
  for (int i = 0; i < 40 && QApplication::focusWidget() != grid; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), grid);
  EXPECT_GT(ringPixels(grid->visualRect(grid->currentIndex())), edge);
  QTest::keyClick(grid, Qt::Key_Return);
  ASSERT_TRUE(state().lightbox.has_value());
  EXPECT_EQ(*state().lightbox, state().indexOf(file).value_or(-1)) << "Return opens another tile than the ringed one";
}

// Tab goes round the screen's controls, never stopping on the screen itself (an unnamed container to a screen reader)
// nor on a scroll area, which only follows the control in it.
TEST_F(LibraryScreenTest, TabWalksTheControlsAndNeverTheScreenOrAScrollArea) {
  seed({.targets = rushes(QStringLiteral("MARIAGE"), 2, QStringLiteral("K"))});
  LibraryView& view = open();
  view.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  auto* search = view.findChild<QLineEdit*>(QStringLiteral("librarySearch"));
  ASSERT_NE(search, nullptr);
  search->setFocus(Qt::TabFocusReason);
  QList<QWidget*> stops;
  for (int i = 0; i < 40; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    EXPECT_NE(at, &view) << "Tab stops on the screen itself after " << stops.size() << " stops";
    EXPECT_EQ(qobject_cast<QScrollArea*>(at), nullptr) << "Tab stops on a scroll area";
    if (at == search) break;
    stops << at;
  }
  EXPECT_EQ(QApplication::focusWidget(), search) << "Tab does not come round";
}

// A screen reader tells two copies of one file apart by the disk each is on, heard after the name as the tile shows
// it; each filter's menu is heard by the filter it sets, whatever its button reads.
TEST_F(LibraryScreenTest, AResultIsHeardWithItsDiskAndEachFilterMenuByWhatItSets) {
  seed({.disk = QStringLiteral("DISK-A"), .targets = rushes(QStringLiteral("MARIAGE"), 1, QStringLiteral("C"))});
  seed({.disk = QStringLiteral("DISK-B"), .targets = rushes(QStringLiteral("MARIAGE"), 1, QStringLiteral("C"))});
  AccessibleNames::install();  // as the application does
  LibraryView& view = open();
  ASSERT_EQ(state().rows.size(), 2);
  for (const bool grid : {true, false}) {
    showAfresh(browser(), grid);
    settle();
    QAbstractItemView* results = view.results()->currentView();
    ASSERT_NE(results, nullptr);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(results);
    ASSERT_NE(list, nullptr);
    QStringList disks, states;
    for (int i = 0; i < list->childCount(); ++i)
      if (QAccessibleInterface* item = list->child(i);
          item && item->text(QAccessible::Name) == QStringLiteral("C1.MOV")) {
        disks << item->text(QAccessible::Description).section(QStringLiteral(" · "), 0, 0);
        states << item->text(QAccessible::Description).section(QStringLiteral(" · "), -1);
      }
    disks.sort();
    EXPECT_EQ(disks, QStringList({QStringLiteral("DISK-A"), QStringLiteral("DISK-B")})) << (grid ? "grid" : "list");
    // Neither disk is plugged in: what the hollow dot and the dimming show is heard too.
    EXPECT_EQ(states, QStringList(2, QStringLiteral("débranché"))) << (grid ? "grid" : "list");
  }

  LibraryFilterBar* bar = view.filterBar();
  browser().change([](LibraryState& s) { s.filters.kinds = QSet<MediaKind>{MediaKind::video}; });
  settle();
  const struct {
    QToolButton* button;
    const char* heard;
  } menus[] = {{bar->projectMenu(), "Projet"},
               {bar->diskMenu(), "Disque"},
               {bar->kindMenu(), "Type"},
               {bar->cameraMenu(), "Caméra"}};
  for (const auto& m : menus) {
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(m.button->menu());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->text(QAccessible::Name), QString::fromUtf8(m.heard)) << m.button->text().toStdString();
  }
}
