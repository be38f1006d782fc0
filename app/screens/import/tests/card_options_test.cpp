// The card panel's options driven with the mouse and keyboard, each choice read back from the plan.
#include "app/import/card_intake_controller.h"
#include "app/screens/import/card_picker.h"
#include "app/screens/import/clock_fix.h"
#include "app/screens/import/folder_browser.h"
#include "app/screens/import/keywords_field.h"
#include "app/screens/import/name_bar.h"
#include "app/screens/import/name_editors.h"
#include "app/screens/import/symbol_label.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "tests/support/tricky_names.h"
#include "core/copy/xxh64.h"
#include "core/ingest/rename_segments.h"
#include "core/media/thumb_store.h"
#include "tests/support/pixels.h"

#include <QAbstractItemView>
#include <QDialog>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QMimeData>
#include <QMouseEvent>
#include <QAccessible>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

class CardOptionsTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    work_ = mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
    model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  }

  // A card of clips A001…A00n shot on 14 June 2025, shown in the model.
  DetectedCard showCard(int clips) {
    QList<CardFile> files;
    for (int i = 1; i <= clips; ++i)
      files << file(QStringLiteral("DCIM/100CANON/A%1.MP4").arg(i, 3, 10, QLatin1Char('0')), MediaKind::video);
    DetectedCard c = card(files);
    for (const CardFile& f : files) {
      MediaInfo info;
      info.captureDate = QDateTime(QDate(2025, 6, 14), QTime(23, 30));
      c.infos.insert(f.path, info);
    }
    model().cardsModel().setCard(c);
    model().cardsModel().setCameraName(QStringLiteral("R5C"));
    return c;
  }

  // The folder's name editor, or the copies' one.
  std::unique_ptr<QWidget> nameEditor(bool folder) {
    if (folder)
      return std::make_unique<FolderNameEditor>(model().settingsModel(), model().cardsModel(), model().intake(),
                                                services_);
    return std::make_unique<RenameEditor>(model().settingsModel(), model().cardsModel(), model().intake(), services_);
  }

  IngestPlan plan() {
    const std::optional<IngestPlan> p = model().intake().plan(*model().cardsModel().card());
    EXPECT_TRUE(p);
    return p.value_or(IngestPlan{*ProjectName::existingFolder(QStringLiteral("P-X")), {}, {}, {}, 0, {}});
  }
  QStringList targets() {
    QStringList out;
    for (const PlannedCopy& c : plan().copies) out << c.relativeTarget;
    return out;
  }
  QSet<QString> selection() {
    return model().cardsModel().card()->selection.value_or(QSet<QString>{QStringLiteral("<all>")});
  }

  static void press(QWidget* w, const QPoint& at, Qt::KeyboardModifiers mods = {}) {
    QTest::mouseClick(w, Qt::LeftButton, mods, at);
    drawn();
  }
  // A drop of that plain text on the widget, as a drag would end there.
  static bool drop(QWidget* target, const QString& text, const QPoint& at) {
    QMimeData mime;
    mime.setText(text);
    QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    drawn();
    return drop.isAccepted();
  }
  static QPoint centre(QWidget* w, QWidget* in) { return w->mapTo(in, w->rect().center()); }

  VolumeIdentity work_;
};

const QString A1 = QStringLiteral("DCIM/100CANON/A001.MP4");
const QString A2 = QStringLiteral("DCIM/100CANON/A002.MP4");
const QString A3 = QStringLiteral("DCIM/100CANON/A003.MP4");
const QString A4 = QStringLiteral("DCIM/100CANON/A004.MP4");
const QString A5 = QStringLiteral("DCIM/100CANON/A005.MP4");

TEST_F(CardOptionsTest, ClipsArePickedWithClicksRangesTogglesAndARectangle) {
  showCard(6);
  CardPicker picker(model().cardsModel(), model().intake(), services_, model().thumbnailsModel().cardStore(),
                    *model().cardsModel().card());
  picker.resize(700, 500);
  picker.show();
  drawn();
  EXPECT_EQ(targets().size(), 6);
  EXPECT_FALSE(shown(find(&picker, "pickerGrid")));

  // "Choisir…" selects every clip still to save.
  press(find(&picker, "chooseClips"), {5, 5});
  EXPECT_EQ(selection().size(), 6);
  EXPECT_EQ(text(&picker, "pickCount"), QStringLiteral("6 / 6 choisis"));
  EXPECT_FALSE(shown(find(&picker, "partialWarning")));

  QWidget* grid = picker.grid();
  auto at = [&](const QString& path) { return picker.tileRect(path).center(); };
  press(grid, at(A3));  // a plain click: that clip alone
  EXPECT_EQ(selection(), (QSet<QString>{A3}));
  press(grid, at(A5), Qt::ShiftModifier);  // a range from the anchor
  EXPECT_EQ(selection(), (QSet<QString>{A3, A4, A5}));
  press(grid, at(A4), Qt::ShiftModifier);  // ranges only add, always from the anchor
  EXPECT_EQ(selection(), (QSet<QString>{A3, A4, A5}));
  press(grid, at(A4), Qt::ControlModifier);  // Ctrl takes one out and makes it the anchor
  EXPECT_EQ(selection(), (QSet<QString>{A3, A5}));
  press(grid, at(A2), Qt::ShiftModifier);
  EXPECT_EQ(selection(), (QSet<QString>{A2, A3, A4, A5}));
  // The check button toggles without touching the others.
  press(grid, picker.checkRect(A1).center());
  EXPECT_EQ(selection().size(), 5);
  EXPECT_TRUE(shown(find(&picker, "partialWarning")));
  EXPECT_EQ(text(&picker, "pickCount"), QStringLiteral("5 / 6 choisis"));

  // A rectangle drawn from A1 to A2 replaces the selection with the tiles it touches.
  const QPoint from = at(A1), to = at(A2);
  QTest::mousePress(grid, Qt::LeftButton, {}, from);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), grid->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(grid, &move);
  QTest::mouseRelease(grid, Qt::LeftButton, {}, to);
  drawn();
  EXPECT_EQ(selection(), (QSet<QString>{A1, A2}));
  ScreensTest::shoot(&picker, QStringLiteral("card-picker"), 700);

  // The plan copies the chosen clips only; "Tout désélectionner" leaves nothing, "Toute la carte" everything.
  EXPECT_EQ(targets().size(), 2);
  press(find(&picker, "selectNone"), {5, 5});
  EXPECT_TRUE(selection().isEmpty());
  // Ctrl+A on the window, with no text being typed, selects every clip shown.
  QTest::keyClick(&picker, Qt::Key_A, Qt::ControlModifier);
  drawn();
  EXPECT_EQ(selection().size(), 6);
  press(find(&picker, "wholeCard"), {5, 5});
  EXPECT_FALSE(model().cardsModel().card()->selection.has_value());
  EXPECT_EQ(targets().size(), 6);
}

// The tiles by keys alone: Tab reaches them on the first tile, the arrows move, Return checks or unchecks the tile the
// keyboard is on, Space previews it and closes the preview; the keyboard's tile is ringed. Space on a button beside the
// grid presses the button.
TEST_F(CardOptionsTest, TheTilesAreReachedAndChosenByKeys) {
  showCard(6);
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* before = new QLineEdit(&window);
  column->addWidget(before);
  auto* picker = new CardPicker(model().cardsModel(), model().intake(), services_,
                                model().thumbnailsModel().cardStore(), *model().cardsModel().card(), &window);
  column->addWidget(picker);
  window.resize(700, 560);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  drawn();
  press(find(picker, "chooseClips"), {5, 5});
  ASSERT_EQ(selection().size(), 6);
  QWidget* grid = picker->grid()->parentWidget();
  before->setFocus(Qt::TabFocusReason);
  drawn();
  const QImage unringed = picker->grid()->grab().toImage();
  for (int i = 0; i < 12 && !grid->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(grid->hasFocus()) << "Tab never reaches the tiles";
  drawn();
  EXPECT_GE(vantel::test::pixelsChanged(picker->grid()->grab().toImage(), unringed), 2 * picker->tileRect(A1).width())
      << "the keyboard's tile is not ringed";

  QTest::keyClick(grid, Qt::Key_Return);  // the first tile
  drawn();
  EXPECT_EQ(selection().size(), 5);
  EXPECT_FALSE(selection().contains(A1));
  QTest::keyClick(grid, Qt::Key_Right);
  QTest::keyClick(grid, Qt::Key_Right);
  QTest::keyClick(grid, Qt::Key_Enter, Qt::KeypadModifier);
  drawn();
  EXPECT_FALSE(selection().contains(A3));
  QTest::keyClick(grid, Qt::Key_Return);
  drawn();
  EXPECT_EQ(selection().size(), 5) << "Return again puts the clip back";
  EXPECT_TRUE(grid->hasFocus());

  QTest::keyClick(grid, Qt::Key_Space);
  drawn();
  QDialog* preview = picker->previewPanel();
  ASSERT_NE(preview, nullptr) << "Space previews nothing";
  EXPECT_EQ(preview->windowTitle(), QStringLiteral("A003.MP4"));
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : grid, Qt::Key_Space);
  drawn();
  EXPECT_TRUE(vantel::test::waitUntil([&] { return !picker->previewPanel(); }));
  window.activateWindow();  // as the window manager gives it back once the preview has gone
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(grid->hasFocus());

  // Back to « Tout désélectionner » by Shift+Tab: its Space empties the selection, no preview opens.
  QWidget* none = find(picker, "selectNone");
  for (int i = 0; i < 4 && !none->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  ASSERT_TRUE(none->hasFocus());
  QTest::keyClick(none, Qt::Key_Space);
  drawn();
  EXPECT_TRUE(selection().isEmpty());
  EXPECT_EQ(picker->previewPanel(), nullptr);
}

// The last line of tiles ends with its last tile: the cells after it are left empty, not drawn as blank tiles.
TEST_F(CardOptionsTest, NoBlankTileFollowsTheLastOne) {
  showCard(6);
  CardPicker picker(model().cardsModel(), model().intake(), services_, model().thumbnailsModel().cardStore(),
                    *model().cardsModel().card());
  picker.resize(700, 500);
  picker.show();
  drawn();
  press(find(&picker, "chooseClips"), {5, 5});
  const QString last = QStringLiteral("DCIM/100CANON/A006.MP4");
  const QRect lastTile = picker.tileRect(last), first = picker.tileRect(A1);
  ASSERT_FALSE(lastTile.isEmpty());
  ASSERT_GT(lastTile.top(), first.top()) << "the six tiles fit on one line";
  const QRect after = lastTile.translated(lastTile.width() + 8, 0);
  ASSERT_LE(after.right(), picker.grid()->width());
  const QImage grid = picker.grid()->grab().toImage();
  // As many pixels unlike the background as in a drawn tile, or none.
  const QRgb background = grid.pixel(after.topLeft());
  const auto drawnIn = [&](const QRect& r) {
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) n += grid.pixel(x, y) != background;
    return n;
  };
  EXPECT_GT(drawnIn(lastTile), lastTile.width() * lastTile.height() / 2);
  EXPECT_EQ(drawnIn(after), 0) << "a blank tile is drawn after the last one";
}

// A clip an earlier import copied, whose copy on the work disk hashes as its bytes on the card, is left out of
// "Choisir…" and counted in the banner; it stays so once a selection stands, which the card's own plan leaves out.
TEST_F(CardOptionsTest, ClipsTheDisksHoldStaySavedInThePickerWithOrWithoutASelection) {
  const QString cardRoot = volumeFolder(QStringLiteral("CARTE"), false);
  QList<CardFile> files;
  for (int i = 1; i <= 3; ++i) {
    const QString relative = QStringLiteral("DCIM/100CANON/A%1.MP4").arg(i, 3, 10, QLatin1Char('0'));
    const QString path = cardRoot + QLatin1Char('/') + relative;
    ASSERT_TRUE(vantel::test::writeFile(path, "clip " + QByteArray::number(i)));
    CardFile f = file(relative, MediaKind::video, QFileInfo(path).size(), QFileInfo(path).lastModified());
    f.path = path;
    files << f;
  }
  DetectedCard c = card(files);
  c.volumePath = cardRoot;
  const QString target = QStringLiteral("2-RUSHS/ANCIEN/A002.MP4");
  ASSERT_TRUE(vantel::test::writeFile(*work_.rootPath + QStringLiteral("/P-Forel/") + target, "clip 2"));
  KnownCopy copy{target, {QStringLiteral("W-1")}};
  copy.hashes.insert(QStringLiteral("W-1"), xxh64OfFile(files[1].path, 1 << 20));
  c.known[QStringLiteral("P-Forel")].insert(FileFingerprint::of(files[1]), copy);
  model().cardsModel().setCard(c);

  CardPicker picker(model().cardsModel(), model().intake(), services_, model().thumbnailsModel().cardStore(),
                    *model().cardsModel().card());
  picker.resize(700, 500);
  picker.show();
  // The review the card panel asks for plans, the known clip is read from the card, and the next review finds it
  // saved.
  const auto savedShown = [&] {
    for (int i = 0; i < 100 && !picker.cache().saved.contains(files[1].relativePath); ++i) {
      model().intake().review(*model().cardsModel().card());
      drawn();
      QTest::qWait(20);
    }
    return shown(find(&picker, "savedBanner"));
  };
  ASSERT_TRUE(savedShown());
  press(find(&picker, "chooseClips"), {5, 5});
  EXPECT_EQ(selection(), (QSet<QString>{files[0].relativePath, files[2].relativePath}));
  EXPECT_EQ(text(&picker, "pickCount"), QStringLiteral("2 / 3 choisis"));

  // With the selection standing, a picker made anew still learns what the disks hold of the whole card.
  CardPicker again(model().cardsModel(), model().intake(), services_, model().thumbnailsModel().cardStore(),
                   *model().cardsModel().card());
  again.resize(700, 500);
  again.show();
  for (int i = 0; i < 100 && !again.cache().saved.contains(files[1].relativePath); ++i) {
    model().intake().review(*model().cardsModel().card());
    drawn();
    QTest::qWait(20);
  }
  EXPECT_TRUE(again.cache().saved.contains(files[1].relativePath));
  EXPECT_FALSE(again.cache().saved.contains(files[0].relativePath));
  EXPECT_TRUE(shown(find(&again, "savedBanner")));
}

// A card put back whose clips earlier imports copied: until its bytes are read and compared with the copies, the
// banner says they are being compared and counts nothing, and no tile is called saved; then it counts what the
// bytes bear out, and only that.
TEST_F(CardOptionsTest, UntilTheCardsBytesAreComparedThePickerCountsNothing) {
  const QString cardRoot = volumeFolder(QStringLiteral("CARTE"), false);
  QList<CardFile> files;
  for (int i = 1; i <= 3; ++i) {
    const QString relative = QStringLiteral("DCIM/100CANON/A%1.MP4").arg(i, 3, 10, QLatin1Char('0'));
    const QString path = cardRoot + QLatin1Char('/') + relative;
    ASSERT_TRUE(vantel::test::writeFile(path, "clip " + QByteArray::number(i)));
    CardFile f = file(relative, MediaKind::video, QFileInfo(path).size(), QFileInfo(path).lastModified());
    f.path = path;
    files << f;
  }
  DetectedCard c = card(files);
  c.volumePath = cardRoot;
  for (const int i : {1, 2}) {
    const QString target = QStringLiteral("2-RUSHS/ANCIEN/") + QFileInfo(files[i].path).fileName();
    const QByteArray onDisk = i == 1 ? QByteArray("clip 2") : QByteArray("another clip");  // not the card's bytes
    ASSERT_TRUE(vantel::test::writeFile(*work_.rootPath + QStringLiteral("/P-Forel/") + target, onDisk));
    KnownCopy copy{target, {QStringLiteral("W-1")}};
    XXH64Hasher hasher;
    hasher.update(onDisk);
    copy.hashes.insert(QStringLiteral("W-1"), hasher.finalize());
    c.known[QStringLiteral("P-Forel")].insert(FileFingerprint::of(files[i]), copy);
  }
  model().cardsModel().setCard(c);

  CardPicker picker(model().cardsModel(), model().intake(), services_, model().thumbnailsModel().cardStore(),
                    *model().cardsModel().card());
  picker.resize(700, 500);
  picker.show();
  auto* banner = picker.findChild<QWidget*>(QStringLiteral("savedBanner"))->findChild<SymbolLabel*>();
  ASSERT_TRUE(banner);
  const QString comparing =
      QStringLiteral("Carte déjà vue : comparaison de ses fichiers avec les copies des disques en cours…");
  const QString counted = QStringLiteral("Carte déjà vue : 2 nouveaux plans · 1 déjà sauvegardés (pas recopiés)");
  EXPECT_TRUE(picker.comparing());
  EXPECT_TRUE(shown(find(&picker, "savedBanner")));
  EXPECT_EQ(banner->text(), comparing);
  EXPECT_FALSE(shown(find(&picker, "showAll")));
  EXPECT_EQ(picker.shown().size(), 3);
  // Every text the banner shows on the way is the comparison's or the count the bytes bear out.
  QStringList seen;
  for (int i = 0; i < 200 && (picker.comparing() || banner->text() != counted); ++i) {
    model().intake().review(*model().cardsModel().card());
    drawn();
    if (shown(find(&picker, "savedBanner")) && !seen.contains(banner->text())) seen << banner->text();
    QTest::qWait(20);
  }
  EXPECT_FALSE(picker.comparing());
  EXPECT_EQ(banner->text(), counted);
  for (const QString& text : seen) EXPECT_TRUE(text == comparing || text == counted) << text.toStdString();
  EXPECT_TRUE(shown(find(&picker, "showAll")));
  EXPECT_EQ(picker.shown().size(), 2);
  EXPECT_TRUE(picker.cache().saved.contains(files[1].relativePath));
  EXPECT_FALSE(picker.cache().saved.contains(files[2].relativePath));
}

// The grid is a table to the accessibility tools (lines of tiles, each cell its clip's name and state): a screen
// reader asks for the cells it shows instead of walking one object per clip of a card of 50,000.
TEST_F(CardOptionsTest, TheGridIsATableToTheAccessibilityTools) {
  showCard(12);
  CardPicker picker(model().cardsModel(), model().intake(), services_, model().thumbnailsModel().cardStore(),
                    *model().cardsModel().card());
  picker.resize(700, 500);
  picker.show();
  drawn();
  press(find(&picker, "chooseClips"), {5, 5});
  press(picker.grid(), picker.checkRect(A2).center());
  QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(find(&picker, "pickerGrid"));
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->role(), QAccessible::Table);
  QAccessibleTableInterface* table = grid->tableInterface();
  ASSERT_TRUE(table);
  const int columns = table->columnCount();
  ASSERT_GE(columns, 2);
  EXPECT_EQ(table->rowCount(), (12 + columns - 1) / columns);
  const auto cellText = [&](int tile) {
    QAccessibleInterface* cell = table->cellAt(tile / columns, tile % columns);
    return cell ? cell->text(QAccessible::Name) : QString();
  };
  EXPECT_EQ(cellText(0), QStringLiteral("A001.MP4 · 1 Mo · choisi"));
  EXPECT_EQ(cellText(1), QStringLiteral("A002.MP4 · 1 Mo"));
  // A click still reaches the tile under it, on any line.
  press(picker.grid(), picker.checkRect(QStringLiteral("DCIM/100CANON/A012.MP4")).center());
  EXPECT_FALSE(selection().contains(QStringLiteral("DCIM/100CANON/A012.MP4")));
  EXPECT_EQ(selection().size(), 10);
}

TEST_F(CardOptionsTest, FiftyThousandClipsInOneFolderNeverHoldTheWindow) {
  constexpr int kClips = 50000;
  QList<CardFile> files;
  files.reserve(kClips);
  for (int i = 1; i <= kClips; ++i)
    files << file(QStringLiteral("DCIM/100CANON/C%1.MP4").arg(i, 5, 10, QLatin1Char('0')), MediaKind::video);
  model().cardsModel().setCard(card(files));
  QElapsedTimer clock;
  qint64 longest = 0;
  // Every step the main thread takes, timed: building the picker, each turn of the event loop, each click.
  auto timed = [&](const std::function<void()>& step) {
    const double waited = vantel::test::runDelayMs();
    clock.restart();
    step();
    longest = std::max(longest, clock.elapsed() - qint64(vantel::test::runDelayMs() - waited));
  };
  std::unique_ptr<CardPicker> picker;
  timed([&] {
    picker = std::make_unique<CardPicker>(model().cardsModel(), model().intake(), services_,
                                          model().thumbnailsModel().cardStore(), *model().cardsModel().card());
  });
  timed([&] {
    picker->resize(700, 500);
    picker->show();
  });
  auto settle = [&](const std::function<bool()>& done) {
    QElapsedTimer wait;
    wait.start();
    while (!done() && wait.elapsed() < 120000)
      timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
    return done();
  };
  ASSERT_TRUE(settle([&] { return picker->ready(); }));
  auto* choose = picker->findChild<QAbstractButton*>(QStringLiteral("chooseClips"));
  ASSERT_TRUE(choose);
  timed([&] { QTest::mouseClick(choose, Qt::LeftButton); });
  ASSERT_TRUE(
      settle([&] { return model().cardsModel().card()->selection && picker->grid()->isVisibleTo(picker.get()); }));
  for (int i = 0; i < 10; ++i) timed([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
  EXPECT_EQ(model().cardsModel().card()->selection->size(), kClips);
  EXPECT_EQ(picker->tiles()->rowCount(), kClips);
  EXPECT_EQ(picker->findChild<QLabel*>(QStringLiteral("pickCount"))->text(), QStringLiteral("50000 / 50000 choisis"));
  // A click on the last tile's check, scrolled to, goes to that clip.
  const QString last = QStringLiteral("DCIM/100CANON/C50000.MP4");
  auto* view = picker->findChild<QAbstractItemView*>(QStringLiteral("pickerGrid"));
  ASSERT_TRUE(view);
  timed([&] { view->scrollToBottom(); });
  timed([] { QCoreApplication::processEvents(); });
  ASSERT_FALSE(picker->checkRect(last).isEmpty());
  timed([&] { QTest::mouseClick(picker->grid(), Qt::LeftButton, {}, picker->checkRect(last).center()); });
  EXPECT_EQ(model().cardsModel().card()->selection->size(), kClips - 1);
  EXPECT_FALSE(model().cardsModel().card()->selection->contains(last));
  // The view paints the tiles on screen; it keeps no widget per file.
  EXPECT_LT(picker->findChildren<QWidget*>().size(), 100);
  EXPECT_LT(longest, 200 * kSanitizerSlowdown) << "the main thread was held " << longest << " ms at once";
}

// The project already holds a file named and sized like the JPEG twin of the card's RAW photo, none of its clips:
// the card was never seen, and the picker does not say it was.
TEST_F(CardOptionsTest, AFileFoundInTheProjectThatIsNoClipDoesNotMakeTheCardAlreadySeen) {
  DetectedCard c = showCard(3);
  c.inspection.files << file(QStringLiteral("DCIM/100CANON/IMG_0001.CR3"), MediaKind::photo, 9'000)
                     << file(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"), MediaKind::photo, 4'000);
  model().cardsModel().setCard(c);
  vantel::test::writeFile(*work_.rootPath + QStringLiteral("/P-Forel/7-PHOTOS/IMG_0001.JPG"), QByteArray(4'000, 'x'));
  ASSERT_TRUE(model().intake().projectIndex(QStringLiteral("P-Forel"), true));
  ASSERT_EQ(CardIntakeController::foundFrom(model().intake().foundInputs(*model().cardsModel().card())).keys(),
            QStringList{QStringLiteral("DCIM/100CANON/IMG_0001.JPG")});
  CardPicker picker(model().cardsModel(), model().intake(), services_, model().thumbnailsModel().cardStore(),
                    *model().cardsModel().card());
  picker.resize(700, 500);
  picker.show();
  drawn();
  EXPECT_FALSE(shown(find(&picker, "savedBanner")));
  // "Choisir…" takes every clip and the RAW photo.
  press(find(&picker, "chooseClips"), {5, 5});
  EXPECT_EQ(text(&picker, "pickCount"), QStringLiteral("4 / 4 choisis"));
}

// A card put in after another whose clips the project holds, with the same names and sizes: the picker says its
// clips are there only once their bytes, read from this card, are the project's; other bytes are new clips.
TEST_F(CardOptionsTest, ACardNamedAndSizedLikeTheProjectsClipsIsSavedOnlyByItsBytes) {
  struct Case {
    const char* name;
    QByteArray card;  // each clip's bytes on this card; the project holds "first card N" of the same size
    QString banner;   // what the banner says once the card is read; empty: no banner
    qsizetype shown;  // tiles left to choose
  };
  const QList<Case> cases = {
      {"other bytes", "other card ", QString(), 3},
      {"the same bytes", "first card ",
       QStringLiteral("Carte déjà vue : 0 nouveaux plans · 3 déjà sauvegardés (pas recopiés)"), 0},
  };
  const QString comparing =
      QStringLiteral("Carte déjà vue : comparaison de ses fichiers avec les copies des disques en cours…");
  // Only the work disk is plugged: one copy, as the card panel chooses then (with two, the backup still lacks them).
  model().cardsModel().setTwoDisks(false);
  int round = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const QString cardRoot = volumeFolder(QStringLiteral("CARTE%1").arg(++round), false);
    QList<CardFile> files;
    for (int i = 1; i <= 3; ++i) {
      const QString relative = QStringLiteral("DCIM/100CANON/MVI_%1.MP4").arg(200 + i, 4, 10, QLatin1Char('0'));
      const QString path = cardRoot + QLatin1Char('/') + relative;
      ASSERT_TRUE(vantel::test::writeFile(path, k.card + QByteArray::number(i)));
      ASSERT_TRUE(vantel::test::writeFile(*work_.rootPath + QStringLiteral("/P-Forel/2-RUSHS/2025-06-14/") +
                                              QFileInfo(path).fileName(),
                                          "first card " + QByteArray::number(i)));
      CardFile f = file(relative, MediaKind::video, QFileInfo(path).size(), QFileInfo(path).lastModified());
      f.path = path;
      files << f;
    }
    DetectedCard c = card(files);
    c.volumePath = cardRoot;
    model().cardsModel().setCard(c);
    ASSERT_TRUE(model().intake().projectIndex(QStringLiteral("P-Forel"), true));
    ASSERT_EQ(CardIntakeController::foundFrom(model().intake().foundInputs(c)).size(),
              3);  // names and sizes alike on both cards

    CardPicker picker(model().cardsModel(), model().intake(), services_, model().thumbnailsModel().cardStore(),
                      *model().cardsModel().card());
    picker.resize(700, 500);
    picker.show();
    auto* banner = picker.findChild<QWidget*>(QStringLiteral("savedBanner"))->findChild<SymbolLabel*>();
    ASSERT_TRUE(banner);
    // Every text the banner shows on the way is the comparison's or the count the bytes bear out.
    QStringList seen;
    const auto look = [&] {
      drawn();
      if (shown(find(&picker, "savedBanner")) && !seen.contains(banner->text())) seen << banner->text();
    };
    for (int i = 0; i < 100 && picker.cache().key.isEmpty(); ++i) {
      look();
      QTest::qWait(20);
    }
    for (int i = 0; i < 200 && !model().intake().savedOnDisks(*model().cardsModel().card()); ++i) {
      model().intake().review(*model().cardsModel().card());
      look();
      QTest::qWait(20);
    }
    ASSERT_TRUE(model().intake().savedOnDisks(*model().cardsModel().card()));
    look();
    EXPECT_FALSE(picker.comparing());
    EXPECT_EQ(shown(find(&picker, "savedBanner")), !k.banner.isEmpty());
    if (!k.banner.isEmpty()) {
      EXPECT_EQ(banner->text(), k.banner);
    }
    for (const QString& text : seen) EXPECT_TRUE(text == comparing || text == k.banner) << text.toStdString();
    EXPECT_EQ(picker.shown().size(), k.shown);
    EXPECT_EQ(picker.cache().saved.size(), 3 - k.shown);
    EXPECT_EQ(picker.cache().found.size(), 3 - k.shown);
  }
}

TEST_F(CardOptionsTest, ThePickersTextsAreReadWholeInTheNarrowestPanel) {
  showCard(3);
  CardPicker picker(model().cardsModel(), model().intake(), services_, model().thumbnailsModel().cardStore(),
                    *model().cardsModel().card());
  // The card panel's narrowest width, less its margins.
  picker.setFixedWidth(480);
  picker.show();
  drawn();
  press(find(&picker, "chooseClips"), {5, 5});
  picker.adjustSize();
  drawn();
  for (const char* name : {"pickHint", "pickCount"}) {
    auto* l = find<QLabel>(&picker, name);
    ASSERT_TRUE(l && shown(l)) << name;
    const QRect on(l->mapTo(&picker, QPoint(0, 0)), l->size());
    const QRect need = l->fontMetrics().boundingRect(QRect(0, 0, l->contentsRect().width(), 100000),
                                                     l->wordWrap() ? int(Qt::TextWordWrap) : 0, l->text());
    EXPECT_LE(on.right(), picker.rect().right()) << name;
    EXPECT_GE(l->contentsRect().width(), need.width()) << name << " is cut";
    EXPECT_GE(l->contentsRect().height(), need.height()) << name << " is cut";
  }
}

TEST_F(CardOptionsTest, TilesShowTheCardsOwnThumbnails) {
  showCard(3);
  // The card's thumbnail store makes a red picture of A002 only; the others keep their symbol.
  QTemporaryDir folder;
  ThumbStore store(folder.path());
  store.setMaker([](const QString& path) {
    if (!path.endsWith(QLatin1String("A002.MP4"))) return QImage();
    QImage red(240, 135, QImage::Format_RGB32);
    red.fill(Qt::red);
    return red;
  });
  CardPicker picker(model().cardsModel(), model().intake(), services_, store, *model().cardsModel().card());
  picker.resize(700, 500);
  picker.show();
  drawn();
  press(find(&picker, "chooseClips"), {5, 5});
  // Painting the tiles asks for their pictures.
  auto redIn = [&](const QString& path) {
    const QImage shot = picker.grid()->grab().toImage();
    const QRect tile = picker.tileRect(path);
    const QColor c = shot.pixelColor(tile.center().x(), tile.top() + 30);
    return c.red() > 200 && c.green() < 80 && c.blue() < 80;
  };
  EXPECT_TRUE(vantel::test::waitUntil(
      [&] {
        drawn();
        return redIn(A2);
      },
      10000))
      << "A002's thumbnail is not shown";
  EXPECT_FALSE(redIn(A1));
  EXPECT_FALSE(redIn(A3));
}

TEST_F(CardOptionsTest, TheCameraClockIsMovedByStepsOrToToday) {
  showCard(1);
  const QDateTime newest = QDateTime(QDate::currentDate().addDays(-2), QTime(23, 30));
  {
    std::optional<DetectedCard> c = model().cardsModel().card();
    for (MediaInfo& info : c->infos) info.captureDate = newest;
    model().cardsModel().setCard(c);
  }
  ClockFix fix(model().cardsModel(), newest);
  fix.show();
  auto* days = find<QSpinBox>(&fix, "days");
  auto* hours = find<QSpinBox>(&fix, "hours");
  // Heard by what each corrects, the figure shown as the value.
  for (const auto& [box, name] : {std::pair{days, QStringLiteral("Correction en jours")},
                                  std::pair{hours, QStringLiteral("Correction en heures")}}) {
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->text(QAccessible::Name), name);
    EXPECT_EQ(heard->text(QAccessible::Value), box->text()) << name.toStdString();
  }
  EXPECT_FALSE(shown(find(&fix, "cancelCorrection")));
  EXPECT_FALSE(shown(find(&fix, "clockNote")));

  QTest::keyClick(hours, Qt::Key_Down);
  drawn();
  EXPECT_EQ(model().cardsModel().card()->clockOffset, -3600);
  EXPECT_EQ(days->text(), QStringLiteral("Jours : 0"));
  EXPECT_EQ(hours->text(), QStringLiteral("Heures : -1"));
  for (int i = 0; i < 23; ++i) QTest::keyClick(hours, Qt::Key_Down);
  drawn();
  EXPECT_EQ(days->text(), QStringLiteral("Jours : -1"));
  EXPECT_EQ(hours->text(), QStringLiteral("Heures : 0"));
  EXPECT_TRUE(shown(find(&fix, "clockNote")));

  // Today: whole days from the camera's own date (the offset taken out first), the hours dropped; twice the same.
  press(find(&fix, "useToday"), {5, 5});
  EXPECT_EQ(model().cardsModel().card()->clockOffset, 172800);
  press(find(&fix, "useToday"), {5, 5});
  EXPECT_EQ(model().cardsModel().card()->clockOffset, 172800);
  EXPECT_EQ(days->text(), QStringLiteral("Jours : 2"));
  ScreensTest::shoot(&fix, QStringLiteral("clock-fix"), 700);
  // The plan files the clip under today's date.
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  EXPECT_TRUE(targets().value(0).startsWith(QStringLiteral("2-RUSHS/") + today)) << targets().value(0).toStdString();

  press(find(&fix, "cancelCorrection"), {5, 5});
  EXPECT_EQ(model().cardsModel().card()->clockOffset, 0);
  EXPECT_FALSE(shown(find(&fix, "cancelCorrection")));
}

TEST_F(CardOptionsTest, TheFolderNameIsEditedWithChipsTypingAndDrops) {
  showCard(2);
  FolderNameEditor editor(model().settingsModel(), model().cardsModel(), model().intake(), services_);
  editor.resize(600, 160);
  editor.show();
  drawn();
  NameBar* bar = editor.bar();
  QList<TokenChip*> chips = bar->findChildren<TokenChip*>(QStringLiteral("tokenChip"));
  ASSERT_EQ(chips.size(), 2);
  EXPECT_EQ(chips[0]->token(), QStringLiteral("{date}"));
  EXPECT_EQ(chips[1]->token(), QStringLiteral("{camera}"));
  EXPECT_EQ(find<QLineEdit>(bar, "segmentText")->text(), QStringLiteral("_"));

  // Both chips removed, a name typed: both folders take it.
  press(chips[0]->findChild<QToolButton*>(QStringLiteral("removeToken")), {3, 3});
  TokenChip* left = nullptr;
  for (TokenChip* c : bar->findChildren<TokenChip*>(QStringLiteral("tokenChip")))
    if (c->isVisibleTo(bar)) left = c;
  ASSERT_TRUE(left);
  EXPECT_EQ(left->token(), QStringLiteral("{camera}"));
  press(left->findChild<QToolButton*>(), {3, 3});
  EXPECT_EQ(model().intake().subfolderName(), QStringLiteral("_"));
  QLineEdit* segment = nullptr;
  for (QLineEdit* e : bar->findChildren<QLineEdit*>(QStringLiteral("segmentText")))
    if (e->isVisibleTo(bar)) segment = e;
  ASSERT_TRUE(segment);
  segment->selectAll();
  QTest::keyClick(segment, Qt::Key_Backspace);
  drawn();
  QTest::keyClicks(bar->newTextField(), QStringLiteral("Interview"));
  QTest::keyClick(bar->newTextField(), Qt::Key_Return);
  drawn();
  EXPECT_EQ(model().projectsModel().folder(QStringLiteral("P-Forel"), false), QStringLiteral("2-RUSHS/Interview"));
  EXPECT_EQ(model().projectsModel().folder(QStringLiteral("P-Forel"), true),
            QStringLiteral("7-PHOTOS/BRUTES/Interview"));

  // A palette chip dragged to the front of the bar, then "_" typed into the end and the text dragged after it.
  QLineEdit* typed = nullptr;
  for (QLineEdit* e : bar->findChildren<QLineEdit*>(QStringLiteral("segmentText")))
    if (e->isVisibleTo(bar)) typed = e;
  ASSERT_TRUE(typed);
  EXPECT_TRUE(drop(bar, QStringLiteral("tok:{date}"), centre(typed, bar)));
  EXPECT_EQ(model().intake().subfolderName(), QStringLiteral("{date}Interview"));
  EXPECT_TRUE(drop(bar, QStringLiteral("seg:0"), centre(bar->newTextField(), bar)));
  EXPECT_EQ(model().intake().subfolderName(), QStringLiteral("Interview{date}"));
  EXPECT_FALSE(drop(bar, QStringLiteral("seg:7"), centre(bar->newTextField(), bar)));
  EXPECT_FALSE(drop(bar, QStringLiteral("hello"), centre(bar->newTextField(), bar)));
  EXPECT_EQ(model().intake().subfolderName(), QStringLiteral("Interview{date}"));
  EXPECT_EQ(targets().value(0), QStringLiteral("2-RUSHS/Interview2025-06-14/A001.MP4"));

  // What is typed stays one folder: no way up, no hidden folder.
  bar->newTextField()->clear();
  model().intake().setSubfolderName(QString());
  QTest::keyClicks(bar->newTextField(), QStringLiteral("../x"));
  QTest::keyClick(bar->newTextField(), Qt::Key_Return);
  drawn();
  EXPECT_EQ(model().projectsModel().folder(QStringLiteral("P-Forel"), false), QStringLiteral("2-RUSHS/-x"));
  EXPECT_EQ(targets().value(0), QStringLiteral("2-RUSHS/x/A001.MP4"));
}

// The palettes' chips are reached by Tab from the name's « + texte » and add their token by Space or Return, as a
// click does; the chip keeps the keyboard and is ringed.
TEST_F(CardOptionsTest, ThePalettesChipsAreReachedByTabAndAddTheirTokenByKeys) {
  showCard(2);
  model().changeSettings([](AppSettings& s) { s.renameCopies = true; });
  const auto folder = [this] { return model().intake().subfolderName(); };
  const auto file = [this] { return model().settings().renamePattern; };
  const struct {
    const char* name;
    bool folderEditor;
    const char* chip;
    Qt::Key key;
    const char* token;
  } cases[] = {
      {"folder, camera by Space", true, "palette:{camera}", Qt::Key_Space, "{camera}"},
      {"folder, operator by Return", true, "palette:{cadreur}", Qt::Key_Return, "{cadreur}"},
      {"file, name by Space", false, "palette:{nom}", Qt::Key_Space, "{nom}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QWidget> editor = nameEditor(c.folderEditor);
    editor->resize(700, 240);
    editor->show();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    drawn();
    auto* chip = find<TokenChip>(editor.get(), QString::fromUtf8(c.chip));
    ASSERT_NE(chip, nullptr);
    const QImage unringed = chip->grab().toImage();
    QWidget* start = c.folderEditor ? static_cast<FolderNameEditor*>(editor.get())->bar()->newTextField()
                                    : static_cast<RenameEditor*>(editor.get())->bar()->newTextField();
    start->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 20 && !chip->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(chip->hasFocus()) << "Tab never reaches the chip";
    drawn();
    EXPECT_GE(vantel::test::pixelsChanged(chip->grab().toImage(), unringed), 2 * chip->width());
    const QString was = c.folderEditor ? folder() : file();
    QTest::keyClick(chip, c.key);
    drawn();
    const QString now = c.folderEditor ? folder() : file();
    EXPECT_NE(now, was);
    EXPECT_TRUE(now.endsWith(QString::fromUtf8(c.token))) << now.toStdString();
    EXPECT_TRUE(chip->hasFocus());
  }
}

// To a screen reader a palette's chip is a button named after its token, whose press adds the token; a chip of the
// name is that token's name as a text, not a bare filler.
TEST_F(CardOptionsTest, TheChipsAreNamedButtonsAndTextsToTheAccessibilityTools) {
  showCard(2);
  model().changeSettings([](AppSettings& s) { s.renameCopies = true; });
  const struct {
    const char* name;
    bool folderEditor;
    const char* chip;
    const char* heard;
    const char* token;
  } cases[] = {
      {"folder, camera", true, "palette:{camera}", "Caméra", "{camera}"},
      {"file, original name", false, "palette:{nom}", "", "{nom}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<QWidget> editor = nameEditor(c.folderEditor);
    editor->resize(700, 240);
    editor->show();
    drawn();
    auto* chip = find<TokenChip>(editor.get(), QString::fromUtf8(c.chip));
    ASSERT_NE(chip, nullptr);
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(chip);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->role(), QAccessible::Button);
    EXPECT_FALSE(heard->text(QAccessible::Name).isEmpty());
    if (*c.heard) {
      EXPECT_EQ(heard->text(QAccessible::Name), QString::fromUtf8(c.heard));
    }
    QAccessibleActionInterface* act = heard->actionInterface();
    ASSERT_NE(act, nullptr);
    ASSERT_TRUE(act->actionNames().contains(QAccessibleActionInterface::pressAction()));
    const auto now = [&] {
      return c.folderEditor ? model().intake().subfolderName() : model().settings().renamePattern;
    };
    const QString was = now();
    act->doAction(QAccessibleActionInterface::pressAction());
    drawn();
    EXPECT_NE(now(), was);
    EXPECT_TRUE(now().endsWith(QString::fromUtf8(c.token))) << now().toStdString();

    // The name's own chips.
    int chipsOfTheName = 0;
    for (TokenChip* t : editor->findChildren<TokenChip*>(QStringLiteral("tokenChip"))) {
      if (!t->isVisibleTo(editor.get())) continue;
      ++chipsOfTheName;
      QAccessibleInterface* text = QAccessible::queryAccessibleInterface(t);
      ASSERT_NE(text, nullptr);
      EXPECT_EQ(text->role(), QAccessible::StaticText) << t->token().toStdString();
      EXPECT_EQ(text->text(QAccessible::Name), RenameSegments::label(t->token()));
    }
    EXPECT_GT(chipsOfTheName, 0);
  }
}

TEST_F(CardOptionsTest, TheFileNameTemplateIsEditedByDraggingChips) {
  showCard(3);
  model().changeSettings([](AppSettings& s) { s.renameCopies = true; });
  RenameEditor editor(model().settingsModel(), model().cardsModel(), model().intake(), services_);
  editor.resize(700, 220);
  editor.show();
  drawn();
  NameBar* bar = editor.bar();
  QList<TokenChip*> chips = bar->findChildren<TokenChip*>(QStringLiteral("tokenChip"));
  ASSERT_EQ(chips.size(), 3);
  EXPECT_EQ(targets().value(0), QStringLiteral("2-RUSHS/2025-06-14_R5C/2025-06-14_R5C_0001.MP4"));

  // The number chip dragged onto the first: it moves to the front.
  EXPECT_TRUE(drop(bar, QStringLiteral("seg:4"), centre(chips[0], bar)));
  EXPECT_EQ(model().settings().renamePattern, QStringLiteral("{num}{date}_{camera}_"));
  // A palette chip tapped adds the token after a separator, or not after "_".
  press(find(&editor, "palette:{nom}"), {5, 5});
  EXPECT_EQ(model().settings().renamePattern, QStringLiteral("{num}{date}_{camera}_{nom}"));
  // A palette chip dropped on the "+ texte" field goes to the end.
  EXPECT_TRUE(drop(bar, QStringLiteral("tok:{projet}"), centre(bar->newTextField(), bar)));
  EXPECT_EQ(model().settings().renamePattern, QStringLiteral("{num}{date}_{camera}_{nom}{projet}"));
  QTest::keyClicks(bar->newTextField(), QStringLiteral("_x"));
  QTest::keyClick(bar->newTextField(), Qt::Key_Return);
  drawn();
  EXPECT_EQ(targets().value(0), QStringLiteral("2-RUSHS/2025-06-14_R5C/00012025-06-14_R5C_A001Forel_x.MP4"));
  // The template is remembered for the camera, and a new template starts numbering at 1 again.
  EXPECT_EQ(model().settings().renamePatternByCamera.value(QStringLiteral("R5C")),
            QStringLiteral("{num}{date}_{camera}_{nom}{projet}_x"));
  ScreensTest::shoot(&editor, QStringLiteral("rename-editor"), 700);
  EXPECT_EQ(RenameEditor::takenNote({4, 12, 7}, 4),
            QStringLiteral("3 fichiers du même nom existent déjà (jusqu'à 0012)."));
  EXPECT_EQ(RenameEditor::takenNote({7}, 9), QStringLiteral("1 fichier du même nom existe déjà (jusqu'à 000007)."));
  EXPECT_FALSE(RenameEditor::takenNote({}, 4));
}

TEST_F(CardOptionsTest, KeywordsAreTypedAndSuggestionsCompleteThem) {
  showCard(1);
  ImportKeywordsField field(model().cardsModel(), model().libraryModel());
  field.show();
  QTest::keyClicks(field.field(), QStringLiteral("concert, interviews"));
  drawn();
  EXPECT_EQ(model().cardsModel().shootingNote(), QStringLiteral("concert, interviews"));

  const QStringList library{QStringLiteral("concert"), QStringLiteral("inter"), QStringLiteral("interview"),
                            QStringLiteral("intérieur")};
  EXPECT_EQ(ImportKeywordsField::suggestions(QStringLiteral("concert, inter"), library),
            (QStringList{QStringLiteral("interview"), QStringLiteral("intérieur")}));
  EXPECT_EQ(ImportKeywordsField::suggestions(QStringLiteral("concert, INTERI"), library),
            (QStringList{QStringLiteral("intérieur")}));
  EXPECT_TRUE(ImportKeywordsField::suggestions(QStringLiteral("concert,  "), library).isEmpty());
  EXPECT_TRUE(ImportKeywordsField::suggestions(QString(), library).isEmpty());
  EXPECT_TRUE(ImportKeywordsField::suggestions(QStringLiteral("Inter, int"), {QStringLiteral("inter")}).isEmpty());
  QStringList twelve;
  for (int i = 0; i < 12; ++i) twelve << QStringLiteral("k%1").arg(i, 2, 10, QLatin1Char('0'));
  EXPECT_EQ(ImportKeywordsField::suggestions(QStringLiteral("k"), twelve), twelve.mid(0, 8));
  EXPECT_EQ(ImportKeywordsField::picked(QStringLiteral("concert ,  inter"), QStringLiteral("interviews")),
            QStringLiteral("concert, interviews, "));
  EXPECT_EQ(ImportKeywordsField::picked(QStringLiteral("a,,b"), QStringLiteral("bb")), QStringLiteral("a, , bb, "));
}

TEST_F(CardOptionsTest, TheFolderBrowserWalksListsCreatesAndChooses) {
  const QString project = volumeFolder(QStringLiteral("Travail"), false) + QStringLiteral("/P-Forel");
  for (const char* d : {"2-RUSHS", "7-PHOTOS", "Concert 1/Jour 10", "Concert 1/jour 2", "Concert 1/Jour 1", ".cache",
                        "_SUPPRIMES", "CaptureOne", "8-PROXY"})
    QDir().mkpath(project + QLatin1Char('/') + QString::fromUtf8(d));
  for (const char* f : {"Concert 1/A.MP4", "Concert 1/B.WAV", "Concert 1/C.JPG", "Concert 1/C.XML", "2-RUSHS/x.MP4"})
    vantel::test::writeFile(project + QLatin1Char('/') + QString::fromUtf8(f), "x");
  QStringList chosen;
  FolderBrowser browser(model().disksModel(), QStringLiteral("P-Forel"), QStringLiteral("/Concert 1//"), true, false,
                        [&](const QString& p) { chosen << p; });
  browser.show();
  drawn();
  EXPECT_EQ(browser.path(), QStringList{QStringLiteral("Concert 1")});
  EXPECT_EQ(text(&browser, "hereLine"), QStringLiteral("Dans ce dossier : 3 fichiers déjà là (ils ne bougent pas)."));
  EXPECT_EQ(text(&browser, "destinationLine"),
            QStringLiteral("Les fichiers iront dans : P-Forel/Concert 1/7-PHOTOS/BRUTES"));
  QStringList rows;
  for (QPushButton* b : browser.findChild<QWidget*>(QStringLiteral("folderList"))->findChildren<QPushButton*>())
    if (b->isVisibleTo(&browser)) rows << b->objectName();
  EXPECT_EQ(rows,
            (QStringList{QStringLiteral("row:Jour 1"), QStringLiteral("row:jour 2"), QStringLiteral("row:Jour 10")}));

  // Up to the project: the standard folders show, the hidden and set-aside ones do not; a click walks in.
  press(find(&browser, "trail:0"), {3, 3});
  browser.setPath({});
  drawn();
  EXPECT_FALSE(find(&browser, "chooseFolder")->isEnabled());
  EXPECT_FALSE(shown(find(&browser, "hereLine")));
  EXPECT_TRUE(browser.findChild<QWidget*>(QStringLiteral("row:2-RUSHS")));
  EXPECT_FALSE(browser.findChild<QWidget*>(QStringLiteral("row:_SUPPRIMES")));
  EXPECT_FALSE(browser.findChild<QWidget*>(QStringLiteral("row:.cache")));
  press(find(&browser, "row:Concert 1"), {5, 5});
  EXPECT_EQ(browser.path(), QStringList{QStringLiteral("Concert 1")});

  // A new folder: the typed name cleaned, made on the disk, entered, and handed back when chosen.
  press(find(&browser, "newFolderHere"), {5, 5});
  auto* name = find<QLineEdit>(&browser, "newFolderName");
  QTest::keyClicks(name, QStringLiteral(" . . "));
  EXPECT_FALSE(find(&browser, "create")->isEnabled());
  name->clear();
  QTest::keyClicks(name, QStringLiteral("  Soiree: 1/2.  "));
  QTest::keyClick(name, Qt::Key_Return);
  settle();
  EXPECT_EQ(browser.path(), (QStringList{QStringLiteral("Concert 1"), QStringLiteral("Soiree- 1-2")}));
  EXPECT_TRUE(QFileInfo(project + QStringLiteral("/Concert 1/Soiree- 1-2")).isDir());
  ScreensTest::shoot(&browser, QStringLiteral("folder-browser"), 520);
  press(find(&browser, "chooseFolder"), {5, 5});
  EXPECT_EQ(chosen, QStringList{QStringLiteral("Concert 1/Soiree- 1-2")});
}

// A folder the disk refuses to make (a file holds the name here; a read-only disk fails the same way): the reason
// is shown in the browser, which stays where it was instead of entering a folder that does not exist.
TEST_F(CardOptionsTest, AFolderThatCannotBeMadeIsSaidAndNotEntered) {
  const QString project = volumeFolder(QStringLiteral("Travail"), false) + QStringLiteral("/P-Forel");
  QDir().mkpath(project + QStringLiteral("/Concert 1"));
  vantel::test::writeFile(project + QStringLiteral("/Concert 1/Soiree"), "x");
  FolderBrowser browser(model().disksModel(), QStringLiteral("P-Forel"), QStringLiteral("Concert 1"), true, false,
                        [](const QString&) {});
  browser.show();
  drawn();
  ASSERT_EQ(browser.path(), QStringList{QStringLiteral("Concert 1")});
  press(find(&browser, "newFolderHere"), {5, 5});
  auto* name = find<QLineEdit>(&browser, "newFolderName");
  QTest::keyClicks(name, QStringLiteral("Soiree"));
  QTest::keyClick(name, Qt::Key_Return);
  settle();
  drawn();
  EXPECT_EQ(browser.path(), QStringList{QStringLiteral("Concert 1")});
  ASSERT_TRUE(shown(find(&browser, "createError")));
  EXPECT_EQ(text(&browser, "createError"),
            QStringLiteral("Impossible de créer le dossier « Soiree » : un fichier de ce nom existe déjà."));
  // The typed name stays, to be changed and tried again.
  EXPECT_EQ(name->text(), QStringLiteral("Soiree"));
  name->clear();
  QTest::keyClicks(name, QStringLiteral("Soiree 2"));
  QTest::keyClick(name, Qt::Key_Return);
  settle();
  drawn();
  EXPECT_EQ(browser.path(), (QStringList{QStringLiteral("Concert 1"), QStringLiteral("Soiree 2")}));
  EXPECT_FALSE(shown(find(&browser, "createError")));
}

TEST_F(CardOptionsTest, TheDestinationPickerNamesAndCreatesTheFolderTheCardGoesTo) {
  showCard(1);
  const QString project = volumeFolder(QStringLiteral("Travail"), false) + QStringLiteral("/P-Forel");
  QDir().mkpath(project + QStringLiteral("/2-RUSHS/Concert 1"));
  QDir().mkpath(project + QStringLiteral("/2-RUSHS/2026-12-02_R5C"));
  RushFolderPicker picker(parts(), false, QStringLiteral("R5C"), true, true);
  picker.show();
  settle();
  EXPECT_EQ(picker.menuButton()->text(), QStringLiteral("2-RUSHS"));
  EXPECT_EQ(picker.preview(), QStringLiteral("2-RUSHS/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                  QStringLiteral("_R5C"));
  // The menu offers the base folder's own folders, not the day folders; choosing one keeps the day folders.
  emit picker.menuButton()->menu()->aboutToShow();
  QStringList items;
  for (QAction* a : picker.menuButton()->menu()->actions())
    if (!a->isSeparator()) items << a->text();
  EXPECT_TRUE(items.contains(QStringLiteral("Concert 1")));
  EXPECT_FALSE(items.contains(QStringLiteral("2026-12-02_R5C")));
  for (QAction* a : picker.menuButton()->menu()->actions())
    if (a->text() == QStringLiteral("Concert 1")) a->trigger();
  drawn();
  EXPECT_EQ(picker.setting(), QStringLiteral("2-RUSHS/Concert 1/{date}_{camera}"));
  EXPECT_EQ(picker.menuButton()->text(), QStringLiteral("Concert 1"));
  EXPECT_EQ(targets().value(0), QStringLiteral("2-RUSHS/Concert 1/2025-06-14_R5C/A001.MP4"));
  // A new folder from its sheet.
  std::optional<std::optional<QString>> made;
  const auto noted = [&](std::optional<QString> failure) { made = failure; };
  picker.create(QStringLiteral(" .. "), noted);
  ASSERT_TRUE(made && *made);  // a name that cleans to nothing is refused at once
  made.reset();
  picker.create(QStringLiteral(" Concert 2: A/B. "), noted);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return made.has_value(); }));
  EXPECT_EQ(*made, std::nullopt);
  settle();
  EXPECT_EQ(picker.setting(), QStringLiteral("2-RUSHS/Concert 2- A-B/{date}_{camera}"));
  EXPECT_TRUE(QFileInfo(project + QStringLiteral("/2-RUSHS/Concert 2- A-B")).isDir());
  picker.setSetting(QStringLiteral("2-RUSHS/{camera}/{date}"));
  drawn();
  EXPECT_EQ(picker.menuButton()->text(), QStringLiteral("Modèle personnalisé"));
  ScreensTest::shoot(&picker, QStringLiteral("folder-picker"), 400);
}

TEST_F(CardOptionsTest, TheImportBaseIsChosenPerProjectAndCanWaitAtTheRoot) {
  showCard(1);
  const QString project = volumeFolder(QStringLiteral("Travail"), false) + QStringLiteral("/P-Forel");
  for (const char* d : {"1-PROJET", "2-RUSHS", "Concert 1", "Concert 2", "6-DOCUMENTS", "_SUPPRIMES", ".cache"})
    QDir().mkpath(project + QLatin1Char('/') + QString::fromUtf8(d));
  ImportBaseField field(parts());
  field.show();
  drawn();
  auto* inBase = find<QPushButton>(&field, "inBase");
  auto* atRoot = find<QPushButton>(&field, "atRoot");
  const auto items = [&] {
    emit field.menuButton()->menu()->aboutToShow();
    QStringList out;
    for (QAction* a : field.menuButton()->menu()->actions())
      out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
  };
  const auto pick = [&](const QString& title) {
    for (QAction* a : field.menuButton()->menu()->actions())
      if (a->text() == title) a->trigger();
    drawn();
  };
  EXPECT_EQ(field.menuButton()->text(), QStringLiteral("racine du projet"));
  EXPECT_FALSE(shown(inBase));
  // The project's own folders between the separators; the standard, set-aside and hidden ones are not offered.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return items().contains(QStringLiteral("Concert 1")); }));
  EXPECT_EQ(items(), (QStringList{QStringLiteral("Racine du projet (2-RUSHS, 7-PHOTOS…)"), QStringLiteral("—"),
                                  QStringLiteral("Concert 1"), QStringLiteral("Concert 2"), QStringLiteral("—"),
                                  QStringLiteral("Autre emplacement dans le projet…")}));

  // A base: both folders under it, the switch offered on its first segment.
  pick(QStringLiteral("Concert 1"));
  EXPECT_EQ(field.menuButton()->text(), QStringLiteral("Concert 1"));
  EXPECT_TRUE(shown(inBase));
  EXPECT_EQ(inBase->text(), QStringLiteral("Dans « Concert 1 »"));
  EXPECT_TRUE(inBase->isChecked());
  EXPECT_EQ(targets().value(0), QStringLiteral("Concert 1/2-RUSHS/2025-06-14_R5C/A001.MP4"));

  // At the root for a while: the project once in the list however often it was there; the base is kept.
  model().changeSettings([](AppSettings& s) {
    s.rootInstead = {QStringLiteral("P-Forel"), QStringLiteral("P-Forel")};
  });
  QTest::mouseClick(atRoot, Qt::LeftButton);
  drawn();
  EXPECT_EQ(model().settings().rootInstead, QStringList{QStringLiteral("P-Forel")});
  EXPECT_EQ(field.menuButton()->text(), QStringLiteral("racine du projet"));
  EXPECT_TRUE(atRoot->isChecked());
  EXPECT_EQ(inBase->text(), QStringLiteral("Dans « Concert 1 »"));
  EXPECT_EQ(targets().value(0), QStringLiteral("2-RUSHS/2025-06-14_R5C/A001.MP4"));
  QTest::mouseClick(inBase, Qt::LeftButton);
  drawn();
  EXPECT_TRUE(model().settings().rootInstead.isEmpty());
  EXPECT_EQ(targets().value(0), QStringLiteral("Concert 1/2-RUSHS/2025-06-14_R5C/A001.MP4"));

  // The root item restores both folders and leaves the root-instead list alone.
  QTest::mouseClick(atRoot, Qt::LeftButton);
  drawn();
  items();
  pick(QStringLiteral("Racine du projet (2-RUSHS, 7-PHOTOS…)"));
  EXPECT_EQ(field.menuButton()->text(), QStringLiteral("racine du projet"));
  EXPECT_FALSE(shown(inBase));
  EXPECT_EQ(model().settings().rootInstead, QStringList{QStringLiteral("P-Forel")});

  // Footage and photos apart: no common base (once the import no longer waits at the root).
  model().changeSettings([](AppSettings& s) { s.rootInstead.clear(); });
  model().intake().setFolder(QStringLiteral("Concert 1/{date}_{camera}"), false);
  drawn();
  EXPECT_EQ(field.menuButton()->text(), QStringLiteral("choix séparés ci-dessous"));

  // Absent with no project, and during an event.
  model().cardsModel().setSelectedProject(std::nullopt);
  drawn();
  EXPECT_FALSE(shown(&field));
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  drawn();
  EXPECT_TRUE(shown(&field));
  model().libraryModel().setEvent(
      EventRecord{1, QStringLiteral("P-Forel"), QStringLiteral("W-1"), {}, {}, QDateTime::currentDateTimeUtc(), {}});
  field.refresh();
  EXPECT_FALSE(shown(&field));
}

// A clip named on the card with a direction override, an isolate, a line break or a tab: its preview's title bar
// writes the name out.
TEST_F(CardOptionsTest, APreviewIsTitledWithTheClipsNameAsWritten) {
  const QList<vantel::test::TrickyName> names = vantel::test::trickyNames();
  QList<CardFile> files;
  for (const vantel::test::TrickyName& n : names)
    files << file(QStringLiteral("DCIM/100CANON/") + n.raw + QStringLiteral(".MP4"), MediaKind::video);
  model().cardsModel().setCard(card(files));
  CardPicker picker(model().cardsModel(), model().intake(), services_, model().thumbnailsModel().cardStore(),
                    *model().cardsModel().card());
  picker.resize(900, 700);
  picker.show();
  drawn();
  press(find(&picker, "chooseClips"), {5, 5});
  for (int i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i].why);
    press(picker.grid(), picker.tileRect(files[i].relativePath).center());
    QTest::keyClick(picker.grid(), Qt::Key_Space);
    drawn();
    QDialog* preview = picker.previewPanel();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle(), names[i].shown + QStringLiteral(".MP4"));
    preview->close();
    EXPECT_TRUE(vantel::test::waitUntil([&] {
      drawn();
      return !picker.previewPanel();
    }));
  }
}

}  // namespace
