#include "app/screens/import/card_panel.h"
#include "tests/support/file_dialog_keys.h"
#include "tests/support/pixels.h"
#include "tests/support/test_support.h"
#include "app/screens/import/card_panel_details.h"
#include "app/screens/import/card_views.h"
#include "app/screens/import/import_view.h"
#include "app/screens/import/tests/screens_fixture.h"
#include "app/screens/shell/help_mode.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>

namespace {

// The day the mixed card was shot, which the subtitles write 14.06.2025 and the folder names
// 2025-06-14.
const QDateTime kDay(QDate(2025, 6, 14), QTime(10, 0));

// Sends the key straight to the target and returns once it is handled. Being a sent event, it
// needs neither the keyboard focus nor an active window, and when the target ignores it Qt offers
// it to the parents in turn, up to the panel.
void press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent down(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &up);
}

// Reads the panel as the user sees it: a widget that exists but is hidden must not count as shown,
// so the helpers go through shown() wherever that matters.
class CardPanelTest : public ScreensTest {
 protected:
  // Titles of the chips on screen, in the order findChildren meets them. Tests compare the whole
  // list, so they hold the chips' order as well as their presence. The options row must exist.
  static QStringList visibleChips(const CardPanel& panel) {
    QStringList titles;
    for (QAbstractButton* b : panel.findChild<QWidget*>(QStringLiteral("options"))->findChildren<QAbstractButton*>())
      if (shown(b)) titles << b->text();
    return titles;
  }
  // Matches by title alone, so a hidden chip is found too. When none matches, the test is marked
  // as failed without being stopped, and the caller gets null.
  static QAbstractButton* chip(const CardPanel& panel, const QString& title) {
    for (QAbstractButton* b : panel.findChild<QWidget*>(QStringLiteral("options"))->findChildren<QAbstractButton*>())
      if (b->text() == title) return b;
    ADD_FAILURE() << "no chip " << title.toStdString();
    return nullptr;
  }
  static QPushButton* importButton(const CardPanel& panel) { return find<QPushButton>(&panel, "importButton"); }
  // A hidden status line gives nullopt, which keeps "nothing is said" apart from a line with some
  // text left in it.
  static std::optional<QString> status(const CardPanel& panel) {
    const QLabel* l = find<QLabel>(&panel, "statusLine");
    if (!shown(l)) return std::nullopt;
    return l->text();
  }

  // A card of two clips and a RAW + JPEG pair, probed, shot on 14 June 2025.
  DetectedCard mixedCard() {
    // The sizes add up to 6,038,004,000 bytes, the "6,04 Go" expected further down. The RAW and
    // the JPEG share the name IMG_0001 and so count as one shot, while the XML counts in the size
    // but in none of the numbers of clips or shots.
    DetectedCard c = card({file("DCIM/100CANON/A001C001.MP4", MediaKind::video, 4'000'000'000),
                           file("DCIM/100CANON/A001C002.MP4", MediaKind::video, 2'000'000'000),
                           file("DCIM/100CANON/IMG_0001.CR3", MediaKind::photo, 30'000'000),
                           file("DCIM/100CANON/IMG_0001.JPG", MediaKind::photo, 8'000'000),
                           file("DCIM/100CANON/A001C001.XML", MediaKind::sidecar, 4'000)});
    // Capture dates go to the four media files and not to the sidecar, in line with the reading
    // progress, which is told out of 4 for these five files.
    for (const CardFile& f : c.inspection.files)
      if (f.kind != MediaKind::sidecar) c.infos[f.path].captureDate = kDay;
    return c;
  }
};

// Follows the panel from its empty state to a folder import and back, with the folder dialog
// replaced by a callback.
TEST_F(CardPanelTest, WithoutACardItInvitesToPlugOneInOrToImportAFolder) {
  CardPanel panel(parts(), services_);
  std::optional<QString> chosen;
  int asked = 0;
  // The callback reads chosen at each call, so one chooser plays both parts: nullopt stands for a
  // dialog that was cancelled, and a path for a folder that was taken.
  panel.setFolderChooser([&](QWidget*) {
    ++asked;
    return chosen;
  });
  shoot(&panel, QStringLiteral("card-panel-empty"));
  ASSERT_TRUE(shown(find(&panel, "emptyState")));
  EXPECT_FALSE(shown(find(&panel, "cardShown")));
  EXPECT_TRUE(button(&panel, QStringLiteral("Choisir un dossier à importer…")));

  // Cancelling the chooser changes nothing.
  find<QPushButton>(&panel, "chooseFolder")->click();
  settle();
  // The chooser was asked, so the unchanged panel comes from the cancelled answer and not from a
  // click that did nothing.
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(model().cardsModel().card().has_value());
  EXPECT_TRUE(shown(find(&panel, "emptyState")));

  // A chosen folder is inspected and shown as a folder import, which "Annuler" leaves.
  const QString folder = vantel::test::makeTempDir(QStringLiteral("Rushs du drone"));
  vantel::test::writeFile(folder + QStringLiteral("/DJI_0001.MP4"), "clip");
  // The same button now gets a folder as its answer; the chooser itself is not set again.
  chosen = folder;
  find<QPushButton>(&panel, "chooseFolder")->click();
  settle();
  ASSERT_TRUE(model().cardsModel().card().has_value());
  EXPECT_TRUE(model().cardsModel().card()->isFolder);
  EXPECT_TRUE(shown(find(&panel, "cardShown")));
  EXPECT_EQ(text(&panel, "title"), QFileInfo(folder).fileName());
  auto* cancel = find<QPushButton>(&panel, "cancelFolder");
  ASSERT_TRUE(shown(cancel));
  // Leaving the folder takes effect within the click: the model is checked right after it, with no
  // settle() in between.
  cancel->click();
  EXPECT_FALSE(model().cardsModel().card().has_value());
  EXPECT_TRUE(shown(find(&panel, "emptyState")));
}

// A folder chosen and left by keys alone: « Annuler » gives the keyboard back to « Choisir un dossier à importer… »,
// not to whatever follows the panel in the window (an earlier card's job below it).
TEST_F(CardPanelTest, AFolderLeftByItsCancelGivesTheKeyboardBackToTheFolderChoice) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* panel = new CardPanel(parts(), services_, &window);
  column->addWidget(panel);
  auto* below = new QPushButton(QStringLiteral("Afficher le rapport dans le gestionnaire de fichiers"), &window);
  below->setObjectName(QStringLiteral("below"));
  column->addWidget(below);
  const QString folder = vantel::test::makeTempDir(QStringLiteral("Rushs du drone"));
  vantel::test::writeFile(folder + QStringLiteral("/DJI_0001.MP4"), "clip");
  // Answers with the same folder in both rounds, so no dialog opens and the focus moves by the
  // panel's doing alone.
  panel->setFolderChooser([&](QWidget*) { return std::optional<QString>(folder); });
  window.resize(900, 900);
  window.show();
  window.activateWindow();
  // QApplication::focusWidget() is null while no window of the application is active, so
  // everything below depends on this.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // The second round starts from a panel that has already shown a folder and dropped it, so the
  // focus has to come back each time and not just the first.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    auto* choose = find<QPushButton>(panel, "chooseFolder");
    choose->setFocus(Qt::TabFocusReason);
    // Space clicks a button that has the focus, which keeps the mouse out of the whole path.
    QTest::keyClick(choose, Qt::Key_Space);
    settle();
    ASSERT_TRUE(model().cardsModel().card().has_value());
    auto* cancel = find<QPushButton>(panel, "cancelFolder");
    ASSERT_TRUE(shown(cancel));
    cancel->setFocus(Qt::TabFocusReason);
    // The button pressed here goes away with the folder. When a focused widget is hidden, Qt
    // passes the focus along the tab chain, which here could lead to the button below the panel;
    // the panel has to claim it back for the folder choice.
    QTest::keyClick(cancel, Qt::Key_Space);
    settle();
    EXPECT_FALSE(model().cardsModel().card().has_value());
    QWidget* focus = QApplication::focusWidget();
    // Stops here on null, since the next check reads the focused widget's name for its message.
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus, choose) << "the keyboard is on " << focus->objectName().toStdString();
  }
}

// The folder's chooser by keys alone, ended both ways: its path typed key by key until the completion's list shows,
// then Return on that list takes the folder, or Escape leaves the chooser. Either way the window has the keyboard
// again: a Tab typed to it moves it.
TEST_F(CardPanelTest, TheFoldersChooserEndedByKeysGivesTheKeyboardBackToTheWindow) {
  // The folder sits one level below the temporary one, so its last part, "carte", can be completed
  // from the path typed before it.
  const QString folder = vantel::test::makeTempDir(QStringLiteral("disque")) + QStringLiteral("/carte");
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/DCIM/100CANON/IMG_0001.JPG"), "photo"));
  // One way of closing the dialog: the key that ends it, and whether the folder must then be in
  // the model.
  struct Ending {
    const char* name;
    Qt::Key key;
    bool taken;
  };
  for (const Ending& ending :
       {Ending{"Return on the completion", Qt::Key_Return, true}, Ending{"Escape", Qt::Key_Escape, false}}) {
    SCOPED_TRACE(ending.name);
    // The model outlives the window of each turn. Without this, the folder taken by Return would
    // still be there in the Escape turn, and its "nothing taken" check would fail.
    model().cardsModel().setCard(std::nullopt);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* panel = new CardPanel(parts(), services_, &window);
    column->addWidget(panel);
    column->addWidget(new QPushButton(QStringLiteral("Afficher le rapport"), &window));
    window.resize(900, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    auto* choose = find<QPushButton>(panel, "chooseFolder");
    choose->setFocus(Qt::TabFocusReason);

    // The helper opens the dialog itself through the callback, then types the path and ends with
    // the given key. A false result means the completion's list never appeared, so that the ending
    // was not really tried.
    EXPECT_TRUE(vantel::test::endFileDialogByKeys(&window, folder, ending.key, [&] {
      QTest::keyClick(choose, Qt::Key_Space);
    })) << "the path's completion never showed";
    settle();
    EXPECT_EQ(model().cardsModel().card().has_value(), ending.taken);

    // The dialog is a window of its own: once it has closed, the active window must be the panel's
    // again.
    EXPECT_EQ(QApplication::activeWindow(), &window);
    QWidget* before = QApplication::focusWidget();
    // The Tab is given to the window and not to a widget, so it reaches whatever really holds the
    // keyboard. Sent to a chosen widget, it would move the focus even if the dialog had left the
    // window without any.
    QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
    QWidget* after = QApplication::focusWidget();
    EXPECT_TRUE(after && after != before) << "a Tab typed to the window moved nothing";
  }
}

// A resumed import whose disk is missing holds its card, which is plugged in: the panel says what it waits for.
TEST_F(CardPanelTest, ACardWhoseResumedImportWaitsForItsDiskIsNotAskedFor) {
  // The panel exists before the import is put off, so the test sees its text change from the plain
  // invitation to the name of the waiting card.
  CardPanel panel(parts(), services_);
  EXPECT_EQ(text(&panel, "emptyTitle"), QStringLiteral("Branche une carte caméra"));
  EXPECT_EQ(text(&panel, "emptyDetail"),
            QStringLiteral("Elle sera détectée automatiquement (DCIM, PRIVATE/M4ROOT, CLIP…)."));

  DetectedCard c = mixedCard();
  c.volumeName = QStringLiteral("A001");
  CardQueue::Entry entry;
  entry.id = QUuid::createUuid();
  // The queue entry and the card are tied by this path; the name in the title, A001, is the card's
  // volume name.
  entry.cardPath = c.volumePath;
  entry.project = QStringLiteral("P-Forel");
  entry.twoDisks = true;
  // The refusal is written into the model by hand, as no import is tried here. It is about a
  // missing backup disk, and the panel is expected to say that the copy waits for its disk.
  model().importsModel().setLastEnqueue({QStringLiteral("Aucun disque de sauvegarde branché : branche-le, ou clique « "
                                                        "Importer sur une seule copie » (à droite, sous « Disque de "
                                                        "sauvegarde »).")},
                                        false);
  // Puts the card aside without showing it, which is why the panel stays in its empty state.
  model().intake().resumeLater(c, entry);
  drawn();
  ASSERT_TRUE(shown(find(&panel, "emptyState")));
  EXPECT_EQ(text(&panel, "emptyTitle"), QStringLiteral("La copie de A001 attend son disque"));
  EXPECT_EQ(text(&panel, "emptyDetail"),
            QStringLiteral("Elle reprendra toute seule dès que le disque manquant sera branché."));
}

// A card being imported is still plugged in: the panel names it instead of asking for a card, until its import is
// over or it is pulled out.
TEST_F(CardPanelTest, ACardBeingImportedIsNamedNotAskedFor) {
  // Both cards are really mounted in the fixture's fake system, since the panel names a card just
  // as long as it is plugged in; the row for Z009, which is not mounted, shows the other side.
  const QString root = volumeFolder(QStringLiteral("A001"), false);
  mount(root, QStringLiteral("C-1"));
  const QString other = volumeFolder(QStringLiteral("B002"), false);
  mount(other, QStringLiteral("C-2"));
  CardPanel panel(parts(), services_);
  // Builds a job with a fresh id. A path of nullopt stands for a folder's import, which has no
  // card to name.
  const auto job = [](const std::optional<QString>& cardPath, ImportJob::Step step) {
    ImportJob j;
    j.id = QUuid::createUuid();
    j.cardPath = cardPath;
    j.step = step;
    return j;
  };
  const QString plugIn = QStringLiteral("Branche une carte caméra");
  // In the second row the path of B002 ends with a slash and must still match its mount point.
  // Waiting, copying and verifying jobs keep their card named; done and failed ones let it go.
  const struct {
    const char* name;
    QList<ImportJob> jobs;
    QString title;
  } cases[] = {
      {"copied", {job(root, ImportJob::Step::copying)}, QStringLiteral("La carte A001 est en cours d'import")},
      {"verified, another one waiting",
       {job(root, ImportJob::Step::verifying), job(other + QStringLiteral("/"), ImportJob::Step::waiting)},
       QStringLiteral("Les cartes A001, B002 sont en cours d'import")},
      {"import over", {job(root, ImportJob::Step::done), job(other, ImportJob::Step::failed)}, plugIn},
      {"a folder's import", {job(std::nullopt, ImportJob::Step::copying)}, plugIn},
      {"a card no longer plugged in", {job(QStringLiteral("/cards/Z009"), ImportJob::Step::copying)}, plugIn},
  };
  for (const auto& c : cases) {
    model().importsModel().setJobs(c.jobs);
    drawn();
    ASSERT_TRUE(shown(find(&panel, "emptyState"))) << c.name;
    EXPECT_EQ(text(&panel, "emptyTitle"), c.title) << c.name;
  }
  // The last row had brought the invitation back, so a copying job is set again before the detail
  // is read.
  model().importsModel().setJobs({job(root, ImportJob::Step::copying)});
  drawn();
  EXPECT_EQ(text(&panel, "emptyDetail"),
            QStringLiteral(
                "Laisse-la branchée jusqu'à la fin de sa copie, plus bas. Une autre carte branchée s'affiche "
                "ici."));
}

// Walks the subtitle through its parts: the counts by kind, the size, and the first day of
// shooting.
TEST_F(CardPanelTest, SubtitleCountsTheCardsFilesItsSizeAndFirstDay) {
  auto mp4 = [](int i) { return file(QStringLiteral("C%1.MP4").arg(i), MediaKind::video, 1'000'000); };
  auto jpg = [](const QString& name) { return file(name + QStringLiteral(".JPG"), MediaKind::photo, 1'000'000); };
  // Sizes are decimal and take in every file. Two clips, a sound and a sidecar of 1,000,000 bytes
  // each give "4 Mo" with three files counted, and two sounds of 500 bytes give "1 Ko". A RAW with
  // its JPEG counts as one "prise", while JPEGs alone are counted as photos.
  const struct {
    const char* name;
    QList<CardFile> files;
    QString subtitle;
  } cases[] = {
      {"video and a RAW + JPEG pair",
       {mp4(1), file("IMG_1.CR3", MediaKind::photo, 1'000'000), jpg("IMG_1")},
       "1 vidéo · 1 prises · 3 Mo · 14.06.2025"},
      {"three photos", {jpg("A"), jpg("B"), jpg("C")}, "3 photos · 3 Mo · 14.06.2025"},
      {"one photo", {jpg("A")}, "1 photos · 1 Mo · 14.06.2025"},
      {"videos and a sound, sidecars counted in the size",
       {mp4(1), mp4(2), file("ZOOM0001.WAV", MediaKind::audio, 1'000'000),
        file("C1.XML", MediaKind::sidecar, 1'000'000)},
       "2 vidéos · 1 son · 4 Mo · 14.06.2025"},
      {"sounds only",
       {file("A.WAV", MediaKind::audio, 500), file("B.WAV", MediaKind::audio, 500)},
       "2 sons · 1 Ko · 14.06.2025"},
  };
  CardPanel panel(parts(), services_);
  for (const auto& c : cases) {
    model().cardsModel().setCard(card(c.files));
    EXPECT_EQ(text(&panel, "subtitle"), c.subtitle) << c.name;
  }

  // A plan that copies part of the card gives its own total first.
  DetectedCard partial = card({mp4(1), mp4(2), mp4(3)});
  // The plan is in place before the card, so the first drawing of the card already has it: one
  // clip of three gives "1 Mo sur 3 Mo".
  services_.thePlan = plan({partial.inspection.files[0]});
  model().cardsModel().setCard(partial);
  EXPECT_EQ(text(&panel, "subtitle"), QStringLiteral("3 vidéos · 1 Mo sur 3 Mo · 14.06.2025"));
  // When the plan covers the whole card the two totals are equal, and the size is written once.
  services_.thePlan = plan(partial.inspection.files);
  emit services_.changed();
  EXPECT_EQ(text(&panel, "subtitle"), QStringLiteral("3 vidéos · 3 Mo · 14.06.2025"));
  // Nothing left to copy: the card's size, not "0 octets sur".
  services_.thePlan = plan({}, QString(), partial.inspection.files);
  emit services_.changed();
  EXPECT_EQ(text(&panel, "subtitle"), QStringLiteral("3 vidéos · 3 Mo · 14.06.2025"));

  // While the card's bytes are compared with the copies an earlier import made, what is left to copy is not known:
  // the card's size alone, until the read of each file those copies name has ended.
  DetectedCard seen = card({mp4(1), mp4(2), mp4(3)});
  // An earlier copy of the second clip, filed under the project selected below and under the
  // clip's own fingerprint. It carries a digest for disk W-1, which gives the card's bytes
  // something to be compared with.
  KnownCopy copy{QStringLiteral("2-RUSHS/2025-06-14_R5C/C2.MP4"), {QStringLiteral("W-1")}};
  copy.hashes.insert(QStringLiteral("W-1"), 42);
  seen.known[QStringLiteral("P-Forel")].insert(FileFingerprint::of(seen.inspection.files[1]), copy);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  // The plan already names a single clip, yet the subtitle must hold back its 1 MB while the
  // second clip's read has not ended.
  services_.thePlan = plan({seen.inspection.files[0]});
  model().cardsModel().setCard(seen);
  EXPECT_EQ(text(&panel, "subtitle"), QStringLiteral("3 vidéos · 3 Mo · 14.06.2025"));
  // Its read ends (the file is on no card here: without a digest, so the clip is to copy).
  EXPECT_EQ(seen.hashes->read(seen.inspection.files[1]), std::nullopt);
  // The read was made through the test's own card and counts for the panel's too. Once changed()
  // is sent, the plan's 1 MB out of 3 MB appears.
  emit services_.changed();
  EXPECT_EQ(text(&panel, "subtitle"), QStringLiteral("3 vidéos · 1 Mo sur 3 Mo · 14.06.2025"));
}

// The day shown is the earliest one, taken from a clip's capture date when it has been probed and
// moved by the clock correction.
TEST_F(CardPanelTest, FirstDayTakesCaptureDatesMovedByTheClockFix) {
  // The first clip is given a capture date of 2015 below, while the second keeps its file date of
  // 2025, so the first one decides the day.
  DetectedCard c = card({file("C1.MP4", MediaKind::video, 1000, kDay), file("C2.MP4", MediaKind::video, 1000, kDay),
                         file("C1.XML", MediaKind::sidecar, 1000, kDay.addYears(-3))});
  // The camera's clock said 2 January 2015; the files' own dates are left as they are for a clip not probed.
  c.infos[c.inspection.files[0].path].captureDate = QDateTime(QDate(2015, 1, 2), QTime(8, 0));
  CardPanel panel(parts(), services_);
  model().cardsModel().setCard(c);
  EXPECT_TRUE(text(&panel, "subtitle").endsWith(QStringLiteral(" · 02.01.2015")));
  // The correction is in seconds: 3 × 86,400 is three days, which moves 2 January to 5 January.
  c.clockOffset = 3 * 86'400;
  // The change was made to the test's own card, so it is handed to the model again for the panel
  // to see it.
  model().cardsModel().setCard(c);
  EXPECT_TRUE(text(&panel, "subtitle").endsWith(QStringLiteral(" · 05.01.2015")));
}

// One panel goes through its states in turn: no project, blocked, ready, dates being read, then a
// choice of clips. The status line and the button are checked together at each stage, since the
// line has to explain why the button is off.
TEST_F(CardPanelTest, TheImportButtonAndTheStatusLineSayWhatStandsInTheWay) {
  DetectedCard c = mixedCard();
  CardPanel panel(parts(), services_);
  model().cardsModel().setCard(c);

  // No plan: no project chosen.
  EXPECT_EQ(status(panel), QStringLiteral("Choisis un projet."));
  EXPECT_FALSE(importButton(panel)->isEnabled());
  EXPECT_EQ(importButton(panel)->text(), QStringLiteral("Importer"));

  // The first reason in red; the others are not shown.
  services_.thePlan = plan(c.inspection.files);
  // Two reasons at once, so the order of the list matters: the first is the one shown.
  services_.theBlockers = {QStringLiteral("Aucun disque de travail branché."), QStringLiteral("Autre raison")};
  emit services_.changed();
  EXPECT_EQ(status(panel), QStringLiteral("Aucun disque de travail branché."));
  // A label draws its text in the palette's WindowText colour, so this is the colour the user
  // sees.
  EXPECT_EQ(find<QLabel>(&panel, "statusLine")->palette().color(QPalette::WindowText), Theme::red());
  EXPECT_FALSE(importButton(panel)->isEnabled());

  // Nothing in the way: no status line, and the button starts the import.
  services_.theBlockers.clear();
  emit services_.changed();
  EXPECT_EQ(status(panel), std::nullopt);
  ASSERT_TRUE(importButton(panel)->isEnabled());
  importButton(panel)->click();
  // The click reaches the services once; the button does not copy anything itself in this test.
  EXPECT_EQ(services_.imports, 1);

  // While the files are read: their count, in the secondary colour, and the reading bar.
  c.probing = true;
  // Two files read out of the card's four media files, the "2 / 4" of the line, the bar and its
  // tooltip.
  c.probed = 2;
  model().cardsModel().setCard(c);
  EXPECT_EQ(status(panel), QStringLiteral("Lecture des dates en cours (2 / 4) : tu peux importer, les fichiers pas "
                                          "encore lus sont rangés selon la date du fichier."));
  EXPECT_EQ(find<QLabel>(&panel, "statusLine")->palette().color(QPalette::WindowText), Theme::secondary());
  auto* reading = find<QProgressBar>(&panel, "readingProgress");
  EXPECT_TRUE(shown(reading));
  EXPECT_EQ(reading->value(), 2);
  EXPECT_EQ(reading->maximum(), 4);
  EXPECT_EQ(reading->toolTip(), QStringLiteral("Lecture des dates et caméras : 2 / 4 fichiers"));
  // Reading the dates does not block the import: the line is information here, not a reason to
  // wait.
  EXPECT_TRUE(importButton(panel)->isEnabled());

  // The clip selection names the button; an empty one blocks it even without any other reason.
  const struct {
    std::optional<QSet<QString>> selection;
    QString label;
    bool enabled;
  } selections[] = {
      {QSet<QString>{}, "Choisis au moins un rush", false},
      {QSet<QString>{"DCIM/100CANON/A001C001.MP4"}, "Importer le rush choisi", true},
      {QSet<QString>{"DCIM/100CANON/A001C001.MP4", "DCIM/100CANON/A001C002.MP4", "DCIM/100CANON/IMG_0001.CR3"},
       "Importer les 3 fichiers choisis", true},
      {std::nullopt, "Importer", true},
  };
  for (const auto& s : selections) {
    c.selection = s.selection;
    model().cardsModel().setCard(c);
    EXPECT_EQ(importButton(panel)->text(), s.label);
    EXPECT_EQ(importButton(panel)->isEnabled(), s.enabled) << s.label.toStdString();
  }
}

// The import button shares its name « Importer » with the sidebar's entry: a screen reader tells it apart by what
// it copies, the card or the folder, by its name.
TEST_F(CardPanelTest, TheImportButtonIsToldApartFromTheSidebarsEntryByWhatItCopies) {
  // The same card is told once as a card and once as a folder; isFolder is the one thing that
  // differs.
  struct Case {
    bool folder;
    QString told;
  };
  // The sentence changes more than its noun: "vérifiée" agrees with "la carte" and "vérifié" with
  // "le dossier".
  for (const Case& k :
       {Case{false, QStringLiteral("Copie la carte « EOS_R5 » sur les disques choisis, vérifiée fichier par fichier.")},
        Case{true,
             QStringLiteral("Copie le dossier « EOS_R5 » sur les disques choisis, vérifié fichier par fichier.")}}) {
    DetectedCard c = mixedCard();
    c.volumeName = QStringLiteral("EOS_R5");
    c.isFolder = k.folder;
    CardPanel panel(parts(), services_);
    model().cardsModel().setCard(c);
    // Asks Qt for what a screen reader would be given. The name stays the button's own label, and
    // the description carries the difference.
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(importButton(panel));
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->text(QAccessible::Name), QStringLiteral("Importer"));
    EXPECT_EQ(heard->text(QAccessible::Description), k.told);
  }
}

// Takes the same fully saved card through two copies, one copy and no word on copies, to see which
// line speaks each time.
TEST_F(CardPanelTest, ACardAlreadySavedSaysWhetherItMayBeFormatted) {
  DetectedCard c = mixedCard();
  // Nothing to copy and all the files passed as already saved, the state of a card that has been
  // imported before.
  services_.thePlan = plan({}, QString(), c.inspection.files);
  services_.theBlockers = {QStringLiteral("Rien à copier : la carte est déjà sur les 2 disques.")};
  // With a saved count the panel speaks through the saved-copies line. The blocker set above still
  // turns the button off, but its text is not repeated in the status line.
  services_.saved = 2;
  CardPanel panel(parts(), services_);
  model().cardsModel().setCard(c);
  auto* saved = find<QWidget>(&panel, "savedCopies");
  ASSERT_TRUE(shown(saved));
  // Labels without text are left out, as the line also holds a symbol; what remains must be the
  // one sentence.
  QStringList texts;
  for (QLabel* l : saved->findChildren<QLabel*>())
    if (!l->text().isEmpty()) texts << l->text();
  EXPECT_EQ(texts, QStringList{"Carte entièrement sauvegardée sur 2 disques : formatable ✓"});
  EXPECT_EQ(status(panel), std::nullopt);
  EXPECT_FALSE(importButton(panel)->isEnabled());

  services_.saved = 1;
  emit services_.changed();
  drawn();
  texts.clear();
  for (QLabel* l : saved->findChildren<QLabel*>())
    if (!l->text().isEmpty()) texts << l->text();
  // One copy is not enough to format the card, so both the sentence and its colour change, though
  // nothing is left to copy in either case.
  EXPECT_EQ(texts, QStringList{"Déjà vérifiée sur ce disque, mais une seule copie : ne formate pas avant la seconde."});
  EXPECT_EQ(saved->findChildren<QLabel*>().last()->palette().color(QPalette::WindowText), Theme::orange());

  // Without a count the saved-copies line goes, and the blocker's text comes back in the status
  // line, so the disabled button is still explained.
  services_.saved.reset();
  emit services_.changed();
  EXPECT_FALSE(shown(saved));
  EXPECT_EQ(status(panel), QStringLiteral("Rien à copier : la carte est déjà sur les 2 disques."));
}

// The saved count is left unset here, so the status line has to carry the message and its colour
// by itself.
TEST_F(CardPanelTest, NothingLeftToCopyIsToldInTheColourOfItsCopiesAndNeverBesideUnreadFolders) {
  DetectedCard c = mixedCard();
  services_.thePlan = plan({}, QString(), c.inspection.files);
  CardPanel panel(parts(), services_);
  // Two disks give green and one gives orange. With a folder that could not be read the line
  // disappears altogether, since "nothing to copy" cannot be said of files that were never listed.
  const struct {
    QString blocker;
    QStringList unread;
    std::optional<QString> status;
    QColor colour;
  } cases[] = {
      {QStringLiteral("Rien à copier : la carte est déjà sur les 2 disques."),
       {},
       QStringLiteral("Rien à copier : la carte est déjà sur les 2 disques."),
       Theme::green()},
      {QStringLiteral("Rien à copier : la carte est déjà sur ce disque."),
       {},
       QStringLiteral("Rien à copier : la carte est déjà sur ce disque."),
       Theme::orange()},
      {QStringLiteral("Rien à copier : la carte est déjà sur les 2 disques."),
       {QStringLiteral("DCIM/101CANON")},
       std::nullopt,
       QColor()},
  };
  for (const auto& k : cases) {
    services_.theBlockers = {k.blocker};
    c.inspection.unreadFolders = k.unread;
    model().cardsModel().setCard(c);
    EXPECT_EQ(status(panel), k.status) << k.blocker.toStdString();
    // With no status expected there is no line to take a colour from, so the last row's empty
    // colour is not compared.
    if (k.status) {
      EXPECT_EQ(find<QLabel>(&panel, "statusLine")->palette().color(QPalette::WindowText), k.colour)
          << k.blocker.toStdString();
    }
    // The button stays off in all three rows, also where no status line tells why.
    EXPECT_FALSE(importButton(panel)->isEnabled());
  }
}

// The two notes are independent: the first row shows the unread folders without a line for entries
// left aside.
TEST_F(CardPanelTest, FoldersThatCouldNotBeReadAndEntriesLeftAsideAreNamed) {
  DetectedCard c = mixedCard();
  services_.thePlan = plan(c.inspection.files);
  CardPanel panel(parts(), services_);
  model().cardsModel().setCard(c);
  EXPECT_FALSE(shown(find(&panel, "readNotes")));

  // The line names five folders and counts the rest, so six give five names "et 1 autre(s)". The
  // tooltip lists all six, one to a line, and nothing is lost to the shortening.
  const struct {
    QStringList unread, aside;
    std::optional<QString> unreadLine, asideLine;
    QString unreadHelp;
  } cases[] = {
      {{"DCIM/101CANON"},
       {},
       QStringLiteral("1 dossier(s) de la carte illisible(s) : DCIM/101CANON. Leurs fichiers ne seront pas copiés : ne "
                      "formate pas la carte."),
       std::nullopt,
       QStringLiteral("DCIM/101CANON")},
      {{"", "A", "B", "C", "D", "E"},
       {"DCIM/lien.MP4", "fifo"},
       QStringLiteral(
           "6 dossier(s) de la carte illisible(s) : EOS_DIGITAL, A, B, C, D et 1 autre(s). Leurs fichiers ne "
           "seront pas copiés : ne formate pas la carte."),
       QStringLiteral(
           "2 élément(s) laissé(s) de côté, ni fichier ni dossier (liens, fichiers spéciaux), pas copié(s) : "
           "DCIM/lien.MP4, fifo."),
       QStringLiteral("EOS_DIGITAL\nA\nB\nC\nD\nE\uFFFD")},
  };
  for (const auto& k : cases) {
    c.inspection.unreadFolders = k.unread;
    c.inspection.leftAside = k.aside;
    // Gives the sixth folder a name that is not valid text, a lone surrogate after the E. The line
    // leaves it among the "autres", and the tooltip must show it as the replacement character
    // U+FFFD.
    if (k.unread.size() > 1) c.inspection.unreadFolders.last() = QStringLiteral("E") + QChar(0xDCFF);  // a byte kept
    model().cardsModel().setCard(c);
    ASSERT_TRUE(shown(find(&panel, "readNotes")));
    const QLabel* unread = find<QLabel>(&panel, "unreadFolders");
    const QLabel* aside = find<QLabel>(&panel, "leftAside");
    // A hidden label is read as nullopt, so a line that should not be there differs from one with
    // wrong text.
    EXPECT_EQ(shown(unread) ? std::optional<QString>(unread->text()) : std::nullopt, k.unreadLine);
    EXPECT_EQ(shown(aside) ? std::optional<QString>(aside->text()) : std::nullopt, k.asideLine);
    EXPECT_EQ(unread->toolTip(), k.unreadHelp);
  }
}

// Counts the imports after each key. The number must go up for a plain Return or Enter on a free
// panel and stand still in the other cases, while the button keeps its own rules.
TEST_F(CardPanelTest, ReturnStartsTheImportOnlyWhenTheButtonWouldAndNoOtherCardWaits) {
  DetectedCard c = mixedCard();
  services_.thePlan = plan(c.inspection.files);
  CardPanel panel(parts(), services_);
  model().cardsModel().setCard(c);
  panel.show();
  find<QAbstractButton>(&panel, "detailsToggle")->click();  // the name fields of "Détails" are on screen
  // A widget receives the focus for real only in the active window, which the text field's part
  // below depends on.
  QApplication::setActiveWindow(&panel);
  // The keys go to a plain label, which has no use for them, so an import started this way is the
  // panel's answer and not the label's.
  auto* subtitle = find<QLabel>(&panel, "subtitle");

  drawn();
  press(subtitle, Qt::Key_Return);
  EXPECT_EQ(services_.imports, 1);
  drawn();
  // The keypad's Enter is another key with a modifier of its own, and must work like Return.
  press(subtitle, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(services_.imports, 2);
  drawn();
  // With Shift held it is a different command, so the count stays at 2.
  press(subtitle, Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(services_.imports, 2);

  // Return belongs to a text field being edited.
  auto* name = find<QLineEdit>(&panel, "cardName");
  name->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), name);
  drawn();
  press(name, Qt::Key_Return);
  EXPECT_EQ(services_.imports, 2);
  // The field gives the focus up, so the next Return is held back by the waiting card and not by
  // text being edited.
  name->clearFocus();

  // Another card waits: the button still works, the key does not.
  model().cardsModel().setCardsWaiting({mixedCard()});
  drawn();
  press(subtitle, Qt::Key_Return);
  EXPECT_EQ(services_.imports, 2);
  // The same state accepts a click: with two cards plugged in, the mouse says which import is
  // meant, while a stray Return might not.
  importButton(panel)->click();
  EXPECT_EQ(services_.imports, 3);

  // Blocked: nothing.
  model().cardsModel().setCardsWaiting({});
  services_.theBlockers = {QStringLiteral("Aucun disque de travail branché.")};
  emit services_.changed();
  drawn();
  press(subtitle, Qt::Key_Return);
  EXPECT_EQ(services_.imports, 3);

  // Off screen, the key is left alone.
  services_.theBlockers.clear();
  emit services_.changed();
  // Nothing blocks any more at this point, so being hidden is the one reason left for the key to
  // do nothing.
  panel.hide();
  drawn();
  press(subtitle, Qt::Key_Return);
  EXPECT_EQ(services_.imports, 3);
}

// Follows the rows from two destinations to one, then to none, and uses a click on a row to open
// the details.
TEST_F(CardPanelTest, DestinationRowsNameTheWorkDiskProjectAndFolder) {
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  DetectedCard c = mixedCard();
  // The clips and the photos come from two plans, as each plan puts its files under a single
  // folder; the photos' copies are then added to the clips' plan.
  IngestPlan p = plan({c.inspection.files[0], c.inspection.files[1]});
  for (const PlannedCopy& photo :
       plan({c.inspection.files[2], c.inspection.files[3]}, QStringLiteral("7-PHOTOS/BRUTES/2025-06-14_R5C")).copies)
    p.copies.append(photo);
  services_.thePlan = p;
  // Footage and photos under different bases: one row each.
  model().changeSettings([](AppSettings& s) {
    // The settings decide how many rows there are, through the part of each path ahead of the
    // footage and photo folders: here the project's root against "Stills". The folders written in
    // the rows come from the plan, which is why row 2 reads 7-PHOTOS/BRUTES without "Stills".
    s.rushFolder = QStringLiteral("2-RUSHS/{date}_{camera}");
    s.photoFolder = QStringLiteral("Stills/7-PHOTOS/BRUTES/{date}_{camera}");
  });
  CardPanel panel(parts(), services_);
  model().cardsModel().setCard(c);
  // Puts a row into one line of text. Labels without text become "[symbol]", so the number of
  // symbols is checked along with the words, and a hidden row gives "(hidden)" whatever its labels
  // still hold.
  auto rowLabel = [&](int i) -> QString {
    auto* row = find<QWidget>(&panel, QStringLiteral("destination%1").arg(i));
    if (!shown(row)) return QStringLiteral("(hidden)");
    QStringList parts;
    for (QLabel* l : row->findChildren<QLabel*>())
      if (shown(l)) parts << (l->text().isEmpty() ? QStringLiteral("[symbol]") : l->text());
    return parts.join(QLatin1Char(' '));
  };
  EXPECT_EQ(rowLabel(1), QStringLiteral("[symbol] [symbol] Travail  ›  P-Forel  ›  2-RUSHS/2025-06-14_R5C"));
  EXPECT_EQ(rowLabel(2), QStringLiteral("[symbol] [symbol] Travail  ›  P-Forel  ›  7-PHOTOS/BRUTES/2025-06-14_R5C"));

  // One base for the whole import: a single row with both symbols, ending with the base.
  model().changeSettings([](AppSettings& s) { s.rushFolder = QStringLiteral("Stills/2-RUSHS/{date}_{camera}"); });
  EXPECT_EQ(rowLabel(1), QStringLiteral("[symbol] [symbol] [symbol] Travail  ›  P-Forel  ›  Stills"));
  EXPECT_EQ(rowLabel(2), QStringLiteral("(hidden)"));
  model().changeSettings([](AppSettings& s) {
    // Neither path has a folder ahead of it now, so the common base is the project's root and the
    // row says so in words.
    s.rushFolder = QStringLiteral("2-RUSHS/{date}_{camera}");
    s.photoFolder = QStringLiteral("7-PHOTOS/BRUTES/{date}_{camera}");
  });
  EXPECT_EQ(rowLabel(1), QStringLiteral("[symbol] [symbol] [symbol] Travail  ›  P-Forel  ›  racine du projet"));

  // A click opens "Détails", for every card and the next runs.
  EXPECT_FALSE(shown(find(&panel, "details")));
  find<QPushButton>(&panel, "destination1")->click();
  EXPECT_TRUE(shown(find(&panel, "details")));
  // Opens a second panel on the same settings. It shares no widget with the first, so what it
  // shows comes from the choice that was kept.
  const auto nextPanelOpens = [this] {
    CardPanel next(parts(), services_);
    next.show();
    return shown(find(&next, "details"));
  };
  EXPECT_TRUE(nextPanelOpens());
  find<QAbstractButton>(&panel, "detailsToggle")->click();
  EXPECT_FALSE(shown(find(&panel, "details")));
  // Closing the details is kept in the same way as opening them.
  EXPECT_FALSE(nextPanelOpens());

  // Without a work disk there is nowhere to show.
  unmountDisk(QStringLiteral("Travail"));
  EXPECT_FALSE(shown(find(&panel, "destinations")));
}

// Two things decide which chips appear, the kinds of files on the card and the applications found,
// and a few settings take a chip away again.
TEST_F(CardPanelTest, OptionChipsFollowTheCardAndTheApplicationsFound) {
  // A RAW with its JPEG twin, a clip, and a JPEG alone: the first has something to leave behind in
  // a RAW-only import, the other two do not.
  const DetectedCard photos = card({file("IMG_1.CR3", MediaKind::photo), file("IMG_1.JPG", MediaKind::photo)});
  const DetectedCard clips = card({file("C1.MP4", MediaKind::video)});
  const DetectedCard stills = card({file("A.JPG", MediaKind::photo)});
  CardPanel panel(parts(), services_);

  model().cardsModel().setCard(clips);
  EXPECT_EQ(visibleChips(panel), (QStringList{"Proxys", "Rapport", "Renommer"}));
  // All three applications are found at once, yet a card of clips gets Resolve alone until its
  // project has photo folders.
  services_.resolve = services_.captureOne = services_.lightroom = true;
  emit services_.changed();
  EXPECT_EQ(visibleChips(panel), (QStringList{"Ouvrir dans Resolve", "Proxys", "Rapport", "Renommer"}));
  // Capture One also for a footage card whose project already has photo folders.
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  services_.photoFolders = true;
  emit services_.changed();
  EXPECT_EQ(visibleChips(panel),
            (QStringList{"Ouvrir dans Resolve", "Ouvrir dans Capture One", "Proxys", "Rapport", "Renommer"}));

  model().cardsModel().setCard(photos);
  EXPECT_EQ(visibleChips(panel), (QStringList{"RAW seulement", "Ouvrir dans Capture One",
                                              "Ouvrir dans Lightroom Classic", "Rapport", "Renommer"}));
  // The number in the tooltip counts the JPEGs that have a RAW twin, one on this card.
  EXPECT_EQ(chip(panel, "RAW seulement")->toolTip(),
            QStringLiteral("Les 1 JPEG/HEIF jumeaux restent sur la carte (rien n'y est effacé). Un JPEG/HEIF sans RAW "
                           "est toujours copié. Mémorisé pour cette caméra."));
  model().changeSettings([](AppSettings& s) { s.archiveStation = true; });
  EXPECT_FALSE(visibleChips(panel).contains(QStringLiteral("RAW seulement")));
  model().changeSettings([](AppSettings& s) { s.archiveStation = false; });
  model().cardsModel().setCard(stills);
  EXPECT_FALSE(visibleChips(panel).contains(QStringLiteral("RAW seulement")));

  // The chips write the settings and the card's own RAW-only choice, remembered for its camera.
  model().cardsModel().setCard(photos);
  // Read first and compared by its opposite, so the test holds whichever way the setting starts.
  const bool report = model().settings().writeReport;
  chip(panel, "Rapport")->click();
  drawn();
  EXPECT_EQ(model().settings().writeReport, !report);
  EXPECT_EQ(chip(panel, "Rapport")->isChecked(), !report);
  chip(panel, "RAW seulement")->click();
  // Compared as an optional, because a card on which nothing was chosen differs from one where
  // RAW-only was turned off.
  EXPECT_EQ(model().cardsModel().card()->rawOnly, std::optional<bool>(true));
  drawn();
  // The choice is also kept under the camera's name, R5C, apart from the card itself.
  EXPECT_TRUE(model().settings().rawOnlyCameras.value(QStringLiteral("R5C")));
  EXPECT_TRUE(chip(panel, "RAW seulement")->isChecked());
  chip(panel, "Renommer")->click();
  drawn();
  EXPECT_TRUE(model().settings().renameCopies);
}

// The keyboard's place shows on the option chips, on and off alike: a chip with the focus is drawn otherwise than
// the same chip without it.
TEST_F(CardPanelTest, TheFocusShowsOnTheOptionChips) {
  CardPanel panel(parts(), services_);
  panel.resize(620, 900);
  panel.show();
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  // One clip and no application found leaves the three chips looped over below.
  model().cardsModel().setCard(card({file("C1.MP4", MediaKind::video)}));
  drawn();
  for (const char* title : {"Proxys", "Rapport", "Renommer"}) {
    QAbstractButton* c = chip(panel, QString::fromUtf8(title));
    ASSERT_TRUE(c && shown(c));
    for (bool on : {false, true}) {
      // Clicks when the state differs and not otherwise, since a click on a chip already in the
      // wanted state would turn it over.
      if (c->isChecked() != on) c->click();
      drawn();
      ASSERT_EQ(c->isChecked(), on);
      // The click may have left the focus on the chip, so it is moved to another control before
      // the picture without focus is taken.
      find(&panel, "detailsToggle")->setFocus(Qt::TabFocusReason);
      drawn();
      ASSERT_FALSE(c->hasFocus());
      const QImage without = c->grab().toImage();
      c->setFocus(Qt::TabFocusReason);
      drawn();
      EXPECT_TRUE(c->hasFocus()) << title;
      // Both pictures show the same chip in the same state, so the focus is what can make them
      // differ.
      EXPECT_NE(c->grab().toImage(), without) << title << (on ? " on" : " off") << ": the focus does not show";
    }
  }
  const QString shots = vantel::test::screenshotsFolder(QStringLiteral("wtB-shots"));
  // QPixmap::save does not create folders and merely returns false when the path is missing, so
  // the folder is made first.
  QDir().mkpath(shots);
  panel.findChild<QWidget*>(QStringLiteral("options"))->grab().save(shots + QStringLiteral("/chip-focus.png"));
}

// A new card or project sets the three hand-offs again from what the card holds. In between, a
// chip clicked by hand must survive redraws.
TEST_F(CardPanelTest, HandOffsFollowEachNewCardOrProjectAndAChoiceByHandLastsUntilThen) {
  services_.resolve = services_.captureOne = services_.lightroom = true;
  // The settings start as the opposite of what a card of clips calls for, so each of the three has
  // to change for the checks to pass.
  model().changeSettings([](AppSettings& s) {
    s.prepareResolve = false;
    s.openCaptureOne = true;
    s.openLightroom = true;
  });
  CardPanel panel(parts(), services_);
  model().cardsModel().setCard(card({file("C1.MP4", MediaKind::video)}));
  drawn();
  EXPECT_TRUE(model().settings().prepareResolve);
  drawn();
  EXPECT_FALSE(model().settings().openCaptureOne);
  drawn();
  EXPECT_FALSE(model().settings().openLightroom);

  // By hand: stays through redraws of the same card.
  chip(panel, "Ouvrir dans Resolve")->click();
  drawn();
  EXPECT_FALSE(model().settings().prepareResolve);
  // Renaming the card redraws the panel with the same card in it, so the choice made by hand
  // stays.
  model().cardsModel().setCardName(QStringLiteral("A001"));
  drawn();
  EXPECT_FALSE(model().settings().prepareResolve);
  // Another project brings it back.
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  drawn();
  EXPECT_TRUE(model().settings().prepareResolve);

  // With Capture One's preparation installed, a photo card leaves Lightroom off.
  model().cardsModel().setCard(card({file("A.JPG", MediaKind::photo)}));
  drawn();
  EXPECT_FALSE(model().settings().prepareResolve);
  drawn();
  EXPECT_TRUE(model().settings().openCaptureOne);
  drawn();
  EXPECT_FALSE(model().settings().openLightroom);
  // With Capture One no longer found, the next photo card falls to Lightroom.
  services_.captureOne = false;
  model().cardsModel().setCard(card({file("A.JPG", MediaKind::photo)}));
  drawn();
  EXPECT_TRUE(model().settings().openLightroom);

  // Never switched on by themselves; a choice by hand lasts until the next card.
  model().changeSettings([](AppSettings& s) { s.neverAutoOpen = true; });
  // Clips and a photo together would call for a hand-off of each kind, so the three settings
  // staying off is due to neverAutoOpen.
  model().cardsModel().setCard(card({file("C1.MP4", MediaKind::video), file("A.JPG", MediaKind::photo)}));
  drawn();
  EXPECT_FALSE(model().settings().prepareResolve);
  drawn();
  EXPECT_FALSE(model().settings().openCaptureOne);
  drawn();
  EXPECT_FALSE(model().settings().openLightroom);
  // The setting holds back the automatic choice and not the user's: a click still turns the
  // hand-off on.
  chip(panel, "Ouvrir dans Resolve")->click();
  drawn();
  EXPECT_TRUE(model().settings().prepareResolve);
  model().cardsModel().setCameraName(QStringLiteral("FX6"));
  drawn();
  EXPECT_TRUE(model().settings().prepareResolve);
  // The next card ends the choice made by hand, and with neverAutoOpen set the hand-off goes back
  // to off.
  model().cardsModel().setCard(card({file("C1.MP4", MediaKind::video)}));
  drawn();
  EXPECT_FALSE(model().settings().prepareResolve);
}

// Tells the panel's own fallback to one disk from the user's choice of it: the first is undone
// when a backup disk arrives, the second is not.
TEST_F(CardPanelTest, OneDiskSetForWantOfABackupDiskTurnsBackToTwoWhenTheDiskComesAndTheHeaderSaysSo) {
  // After a restart the card can be on screen before the backup disk is read.
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  CardPanel panel(parts(), services_);
  // The disk state is told in the view's header, outside the panel; both follow the same model.
  ImportView view(parts(), services_);
  model().cardsModel().setCard(mixedCard());
  drawn();
  // The fallback must have happened by now, or the return to two disks below would prove nothing.
  ASSERT_FALSE(model().cardsModel().twoDisks());
  mountDisk(QStringLiteral("Sauvegarde"), QStringLiteral("B-1"), true);
  drawn();
  EXPECT_TRUE(model().cardsModel().twoDisks());
  EXPECT_TRUE(button(&panel, QStringLiteral("2 disques"))->isChecked());
  EXPECT_EQ(text(&view, "diskStateText"), QStringLiteral("Double sauvegarde prête"));
  // "1 disque" chosen by hand stays, the backup disk there or not.
  button(&panel, QStringLiteral("1 disque"))->click();
  // The disk leaves and comes back, the same event that turned the count to two earlier. This time
  // one disk was chosen by hand, so nothing may move.
  unmountDisk(QStringLiteral("Sauvegarde"));
  mountDisk(QStringLiteral("Sauvegarde"), QStringLiteral("B-1"), true);
  drawn();
  EXPECT_FALSE(model().cardsModel().twoDisks());
  EXPECT_EQ(text(&view, "diskStateText"), QStringLiteral("Une seule copie (Travail)"));
}

// Two ways past a card with nothing left to copy: skip it, which keeps it waiting, or eject it,
// which lets the next one come.
TEST_F(CardPanelTest, TheSecondCardIsReachedWithoutPullingTheFirst) {
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  // Two cards plugged: the first, already saved, on screen; the second behind it.
  const QString firstRoot = volumeFolder(QStringLiteral("A001"), false);
  // The first card is mounted in the fake system because it is unplugged later on. The second is
  // never unplugged, so a path is enough for it.
  mount(firstRoot, QStringLiteral("C-1"));
  DetectedCard first = mixedCard();
  first.volumePath = firstRoot;
  DetectedCard second = mixedCard();
  second.volumePath = QStringLiteral("/cards/B002");
  services_.thePlan = plan({}, QString(), first.inspection.files);
  services_.saved = 2;
  services_.theBlockers = {QStringLiteral("Rien à copier : la carte est déjà sur les 2 disques.")};
  CardPanel panel(parts(), services_);
  model().cardsModel().setCard(first);
  model().cardsModel().setCardsWaiting({second});
  EXPECT_FALSE(importButton(panel)->isEnabled());

  // Skipped: the second is shown, the first waits behind it.
  auto* next = find<QPushButton>(&panel, "nextCard");
  ASSERT_TRUE(shown(next));
  QTest::mouseClick(next, Qt::LeftButton);
  drawn();
  // The two cards hold the same files, so their ids are what tells them apart.
  EXPECT_EQ(model().cardsModel().card()->id, second.id);
  ASSERT_EQ(model().cardsModel().cardsWaiting().size(), 1);
  EXPECT_EQ(model().cardsModel().cardsWaiting().first().id, first.id);
  // Skipping goes round: with two cards, a second click brings the first one back instead of
  // losing it.
  QTest::mouseClick(next, Qt::LeftButton);
  drawn();
  EXPECT_EQ(model().cardsModel().card()->id, first.id);

  // Ejected: nothing new on it, so its panel offers to eject it, and the second comes.
  QStringList asked;
  // The ejector is replaced by one that writes down the mount point and unmounts nothing, so the
  // test can check the request first and then unplug the card itself.
  model().intake().setEjector([&asked](const QString& mountPoint) { asked << mountPoint; });
  auto* eject = find<QPushButton>(&panel, "ejectCard");
  ASSERT_TRUE(shown(eject));
  // The button has to give a screen reader its purpose in words.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(eject)->text(QAccessible::Name), QStringLiteral("Éjecter la carte"));
  QTest::mouseClick(eject, Qt::LeftButton);
  settle();
  EXPECT_EQ(asked, QStringList{firstRoot});
  // The system's side of the ejection: it is the unmount, not the click, that makes the first card
  // leave and the second take its place.
  fake_.unmount(firstRoot);
  settle();
  drawn();
  ASSERT_TRUE(model().cardsModel().card());
  EXPECT_EQ(model().cardsModel().card()->id, second.id);
  EXPECT_TRUE(model().cardsModel().cardsWaiting().isEmpty());
  // Alone, with something to copy: neither way out is offered.
  services_.saved.reset();
  services_.theBlockers.clear();
  services_.thePlan = plan(second.inspection.files);
  emit services_.changed();
  EXPECT_FALSE(shown(find(&panel, "cardActions")));
}

// The number of disks is settled when a card comes to a panel, by whether a backup disk is there;
// a choice made on screen then holds against redraws.
TEST_F(CardPanelTest, TheDiskCountFallsBackToOneDiskWhenNoBackupDiskIsThere) {
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  drawn();
  // The model asks for two disks before any panel exists, so the change to one seen below comes
  // from the panel.
  ASSERT_TRUE(model().cardsModel().twoDisks());
  {
    CardPanel panel(parts(), services_);
    model().cardsModel().setCard(mixedCard());
    drawn();
    EXPECT_FALSE(model().cardsModel().twoDisks());
    auto* two = button(&panel, QStringLiteral("2 disques"));
    ASSERT_TRUE(two);
    EXPECT_FALSE(two->isChecked());
    EXPECT_TRUE(button(&panel, QStringLiteral("1 disque"))->isChecked());
    // A choice made on screen stays while the picker stays on screen.
    two->click();
    drawn();
    EXPECT_TRUE(model().cardsModel().twoDisks());
    model().cardsModel().setCardName(QStringLiteral("A001"));
    drawn();
    EXPECT_TRUE(model().cardsModel().twoDisks());
  }
  // The backup disk comes while no panel is alive, so the new panel finds it there from the start
  // and has nothing to fall back from.
  mountDisk(QStringLiteral("Sauvegarde"), QStringLiteral("B-1"), true);
  CardPanel panel(parts(), services_);
  model().cardsModel().setCard(mixedCard());
  drawn();
  EXPECT_TRUE(model().cardsModel().twoDisks());
  EXPECT_TRUE(button(&panel, QStringLiteral("2 disques"))->isChecked());
}

// Replaces the lent views with labels that carry their name, so their presence can be checked
// without building the real fields, then compares the panel outside an event and within one.
TEST_F(CardPanelTest, EventModeSwapsTheProjectChoicesForTheEventsPickersAndWarnsOfATakenName) {
  int made = 0;
  // Gives back a factory for one named label. The name is captured by value because the factory
  // outlives this call, while the counter is shared by all of them to tell how many views were
  // built.
  auto maker = [&made](const QString& name) {
    return [&made, name]() -> QWidget* {
      ++made;
      auto* w = new QLabel(name);
      w->setObjectName(name);
      return w;
    };
  };
  services_.views.projectField = maker(QStringLiteral("projectField"));
  services_.views.quickTeamPicker = maker(QStringLiteral("teamPicker"));
  services_.views.subProjectPicker = maker(QStringLiteral("subProjectPicker"));
  services_.views.folderNameEditor = maker(QStringLiteral("folderNameEditor"));
  services_.views.keywordsField = maker(QStringLiteral("keywordsField"));
  // Takes the card as its argument, unlike the others, so it is written apart and stays out of the
  // count.
  services_.views.cardPicker = [](const DetectedCard&) -> QWidget* {
    auto* w = new QLabel(QStringLiteral("picker"));
    w->setObjectName(QStringLiteral("cardPicker"));
    return w;
  };
  // Two cards already named in the event. The camera in the warning must be FX6, that of the card
  // whose name matches, and not the first in the list.
  services_.cards = {{QStringLiteral("Caméra B"), QStringLiteral("FX3")},
                     {QStringLiteral("Caméra A"), QStringLiteral("FX6")}};
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  DetectedCard c = mixedCard();
  services_.thePlan = plan(c.inspection.files);
  CardPanel panel(parts(), services_);
  model().cardsModel().setCard(c);
  // Differs from "Caméra A" by its case, its accent and the spaces around it, and must still be
  // taken for the same name.
  model().cardsModel().setCardName(QStringLiteral("  camera a "));

  // Outside an event: the project field, the disk count and the folder name editor; no name check.
  auto visible = [&](const char* name) {
    drawn();
    return shown(panel.findChild<QWidget*>(QString::fromLatin1(name)));
  };
  EXPECT_TRUE(visible("projectField"));
  EXPECT_TRUE(visible("diskCount"));
  EXPECT_TRUE(visible("folderNameEditor"));
  EXPECT_TRUE(visible("keywordsField"));
  EXPECT_TRUE(visible("cardPicker"));
  EXPECT_FALSE(visible("teamPicker"));
  EXPECT_FALSE(visible("nameConflict"));

  // The event belongs to the project selected above, and setting it is the one change between the
  // two series of checks.
  model().libraryModel().setEvent(
      EventRecord{1, QStringLiteral("P-Forel"), QStringLiteral("W-1"), {}, {}, QDateTime::currentDateTimeUtc(), {}});
  shoot(&panel, QStringLiteral("card-panel-event"));
  EXPECT_FALSE(visible("projectField"));
  EXPECT_FALSE(visible("diskCount"));
  EXPECT_FALSE(visible("folderNameEditor"));
  EXPECT_TRUE(visible("teamPicker"));
  EXPECT_TRUE(visible("subProjectPicker"));
  EXPECT_TRUE(visible("keywordsField"));
  // Case and accents aside, the name is an event card's: a warning naming that card's camera; it blocks nothing.
  ASSERT_TRUE(visible("nameConflict"));
  // The symbol's label has no text and is skipped. The sentence quotes the name as it was typed,
  // without the spaces around it.
  QStringList texts;
  for (QLabel* l : panel.findChild<QWidget*>(QStringLiteral("nameConflict"))->findChildren<QLabel*>())
    if (!l->text().isEmpty()) texts << l->text();
  EXPECT_EQ(texts,
            QStringList{"Le nom « camera a » est déjà pris par une autre carte (FX6). Donne-lui un autre numéro."});
  EXPECT_TRUE(importButton(panel)->isEnabled());
  // Once the card's files are partly saved, the name is that card's own.
  services_.thePlan = plan({c.inspection.files[0]}, QStringLiteral("2-RUSHS/x"), {c.inspection.files[1]});
  emit services_.changed();
  EXPECT_FALSE(visible("nameConflict"));

  // Lent views are made once, not at every redraw.
  const int before = made;
  model().cardsModel().setCardName(QStringLiteral("A002"));
  model().cardsModel().setCardOperator(QStringLiteral("Léa"));
  EXPECT_EQ(made, before);

  // An archive station picks no clips.
  model().changeSettings([](AppSettings& s) { s.archiveStation = true; });
  EXPECT_FALSE(visible("cardPicker"));
}

// The warning and the fix do not go together: the warning depends on the date being implausible,
// the fix also stays while a correction is set, and neither appears before a capture date has been
// read.
TEST_F(CardPanelTest, CameraClockWarningAndFixOnlyWithCaptureDates) {
  QList<std::pair<QDateTime, QDateTime>> fixes;  // the newest date each clock fix was made with
  // Stands in for the fix's view and keeps the newest date it was given, which is how the test
  // sees what the panel worked out. Both halves of the pair hold that same date.
  services_.views.clockFix = [&fixes](const DetectedCard&, const QDateTime& newest) -> QWidget* {
    fixes.append({newest, newest});
    auto* w = new QLabel(QStringLiteral("fix"));
    w->setObjectName(QStringLiteral("clockFix"));
    return w;
  };
  auto visible = [](const CardPanel& panel, const char* name) {
    drawn();
    return shown(panel.findChild<QWidget*>(QString::fromLatin1(name)));
  };
  CardPanel panel(parts(), services_);

  // Not probed yet: nothing, even with a correction set.
  DetectedCard c = card({file("C1.MP4", MediaKind::video), file("C2.MP4", MediaKind::video)});
  // A correction of one day on clips without capture dates: there is nothing yet to correct or to
  // judge.
  c.clockOffset = 86'400;
  model().cardsModel().setCard(c);
  EXPECT_FALSE(visible(panel, "clockWarning"));
  EXPECT_FALSE(visible(panel, "clockFix"));

  // A reset clock: the warning, and the fix with the newest date.
  c.clockOffset = 0;
  const QDateTime reset(QDate(2012, 1, 1), QTime(0, 5));
  c.infos[c.inspection.files[0].path].captureDate = reset;
  // Ten minutes after the first clip, so the newest date is 00:15 and not 00:05; the fix must
  // receive this one.
  c.infos[c.inspection.files[1].path].captureDate = reset.addSecs(600);
  model().cardsModel().setCard(c);
  ASSERT_TRUE(visible(panel, "clockWarning"));
  QStringList texts;
  for (QLabel* l : panel.findChild<QWidget*>(QStringLiteral("clockWarning"))->findChildren<QLabel*>())
    if (!l->text().isEmpty()) texts << l->text();
  ASSERT_EQ(texts.size(), 1);
  // The sentence goes on with the dates, so its start alone is compared.
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Heure de la caméra à vérifier : des prises de vue sont datées du ")));
  EXPECT_TRUE(visible(panel, "clockFix"));
  ASSERT_FALSE(fixes.isEmpty());
  EXPECT_EQ(fixes.last().first, reset.addSecs(600));

  // Corrected to a plausible day: no warning, the fix stays while the correction is set.
  c.clockOffset = double(reset.daysTo(kDay)) * 86'400;
  model().cardsModel().setCard(c);
  // The replaced view is freed by a deferred delete, and until that runs a search by name could
  // still find the old one.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the fix made for the old date
  EXPECT_FALSE(visible(panel, "clockWarning"));
  EXPECT_TRUE(visible(panel, "clockFix"));
  // The fix is built again with the corrected date, not with the camera's own.
  EXPECT_EQ(fixes.last().first.date(), kDay.date());
}

// Fills as much of the panel as one card can, for two pictures, with a few checks on the texts
// they show.
TEST_F(CardPanelTest, ScreenshotOfADetectedCard) {
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  mountDisk(QStringLiteral("Sauvegarde"), QStringLiteral("B-1"), true);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  DetectedCard c = mixedCard();
  c.probing = true;
  c.probed = 2;
  // The sidecar goes along with the two clips; the photos are planned apart because they have a
  // folder of their own.
  IngestPlan p = plan({c.inspection.files[0], c.inspection.files[1], c.inspection.files[4]});
  const IngestPlan photos =
      plan({c.inspection.files[2], c.inspection.files[3]}, QStringLiteral("7-PHOTOS/BRUTES/2025-06-14_R5C"));
  p.copies.append(photos.copies);
  // Adding copies to the list does not change the total, so it is added by hand. The sum then
  // equals the card's size and the subtitle gives a single size, without "sur".
  p.totalBytes += photos.totalBytes;
  services_.thePlan = p;
  services_.resolve = true;
  services_.keywords = {{QStringLiteral("25p"), 2}, {QStringLiteral("S-Log3"), 2}, {QStringLiteral("R5C"), 4}};
  CardPanel panel(parts(), services_);
  model().cardsModel().setCard(c);
  model().cardsModel().setCardOperator(QStringLiteral("Léa"));
  find<QAbstractButton>(&panel, "detailsToggle")->click();
  shoot(&panel, QStringLiteral("card-panel-detected"), 640);
  panel.show();
  HelpMode::setOn(true);
  settle();
  shoot(&panel, QStringLiteral("card-panel-help-mode"), 640);
  // Help mode is switched through static calls, not on this panel, so it is turned off again
  // before the test ends.
  HelpMode::setOn(false);
  EXPECT_EQ(text(&panel, "subtitle"), QStringLiteral("2 vidéos · 1 prises · 6,04 Go · 14.06.2025"));
  EXPECT_TRUE(shown(find(&panel, "details")));
  // Here the RAW and its JPEG are two photos to copy, where the subtitle counts a single shot; the
  // sidecar is named in neither.
  EXPECT_EQ(text(panel.findChild<CardPanelDetails*>(), "copyLine"), QStringLiteral("2 vidéos et 2 photos à copier"));
}

// Every control of the panel the keyboard reaches by Tab shows it is there: the chosen half of each switch (filled
// with the accent) and a name token's ×, too small alone, whose capsule is ringed.
TEST_F(CardPanelTest, TheKeyboardShowsOnTheSwitchesAndTheNameTokens) {
  // The real views are lent this time, since the name tokens and the choice of clips tested here
  // belong to them.
  lendCardViews(services_.views, parts(), services_, model().thumbnailsModel().cardStore());
  mountDisk(QStringLiteral("Travail"), QStringLiteral("W-1"), false);
  mountDisk(QStringLiteral("Secours"), QStringLiteral("B-1"), true);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  CardPanel panel(parts(), services_);
  panel.resize(620, 1400);
  panel.show();
  panel.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  model().cardsModel().setCard(mixedCard());
  settle();
  drawn();
  // Finds a control by its text or its accessible name, as a token's × is known by what it does,
  // "Retirer Date". Hidden buttons are passed over, so the result can take the focus.
  const auto named = [&](const QString& text) -> QWidget* {
    for (QAbstractButton* b : panel.findChildren<QAbstractButton*>())
      if ((b->text() == text || b->accessibleName() == text) && shown(b)) return b;
    return nullptr;
  };
  // Before any key, a click leaves the chosen half as it looks without the keyboard.
  QWidget* two = named(QStringLiteral("2 disques"));
  ASSERT_TRUE(two);
  const QImage unfocused = two->grab().toImage();
  QTest::mouseClick(two, Qt::LeftButton);
  drawn();
  ASSERT_TRUE(two->hasFocus());
  // The click did give the focus, as checked just above, but a ring belongs to the keyboard: the
  // picture has to stay the same to the pixel.
  EXPECT_EQ(two->grab().toImage(), unfocused) << "a click draws the keyboard's ring";
  const struct {
    const char* name;
    const char* clickedFirst;  // the half chosen before, by the mouse; the keyboard sits on the chosen half
    bool small;                // ringed around its parent
  } cases[] = {{"2 disques", nullptr, false},   {"1 disque", "1 disque", false}, {"Toute la carte", nullptr, false},
               {"Choisir…", "Choisir…", false}, {"Retirer Date", nullptr, true}, {"Retirer Caméra", nullptr, true}};
  // Each turn takes a picture without focus, reaches the control by Tab, and takes another of the
  // same widget.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.clickedFirst) {
      QWidget* half = named(QString::fromUtf8(c.clickedFirst));
      ASSERT_TRUE(half);
      QTest::mouseClick(half, Qt::LeftButton);
      settle();
      drawn();
    }
    QWidget* target = named(QString::fromUtf8(c.name));
    ASSERT_TRUE(target);
    // The × is too small to show a ring of its own, so the picture is taken of the capsule around
    // it.
    QWidget* drawnOn = c.small ? target->parentWidget() : target;
    // Starts the walk without any focused widget, so the first picture has no ring and the first
    // Tab enters from the panel's start.
    if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
    drawn();
    const QImage without = drawnOn->grab().toImage();
    // From the panel's start, by Tab only.
    QTest::keyClick(&panel, Qt::Key_Tab);
    // Goes on until the control is reached or the focus is lost. The limit of 80 keeps a control
    // that Tab never reaches from looping for ever; the check after the loop then fails.
    for (int i = 0; i < 80 && !target->hasFocus() && QApplication::focusWidget(); ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(target->hasFocus());
    drawn();
    const QImage with = drawnOn->grab().toImage();
    // Counts pixels instead of asking for any difference at all, so that a barely visible change
    // does not pass: a control 90 pixels wide needs 180 changed ones.
    const int changed = vantel::test::pixelsChanged(with, without);
    // At least the length of its two long sides.
    EXPECT_GE(changed, 2 * drawnOn->width()) << drawnOn->width() << "×" << drawnOn->height();
    const QString shots = vantel::test::screenshotsFolder(QStringLiteral("shots"));
    QDir().mkpath(shots);
    // The spaces of the name become dashes, so "2 disques" is saved as focus-2-disques.png.
    drawnOn->grab().save(shots + QStringLiteral("/focus-%1.png").arg(QString::fromUtf8(c.name).replace(u' ', u'-')));
  }
}

}  // namespace
