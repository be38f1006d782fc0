// The tray panel over a started model and fake import answers: the card's summary and RAW choice, the owed second
// copies in the activity list, and Tab through its controls. Screenshots go to <build>/shots.
#include "app/screens/import/tests/screens_fixture.h"
#include "app/menubar/owed_copies.h"
#include "app/screens/menubar/menu_bar_panel.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

// Answers the panel with whatever the test last put in set(), and announces it through the signal
// inherited from OwedCopies, so the test decides when the count changes.
class FakeOwedCopies : public OwedCopies {
 public:
  int count = 0;
  std::optional<QString> stopped;
  int pending() const override { return count; }
  std::optional<QString> problem() const override { return stopped; }
  // Both values are stored before the signal, because a directly connected slot reads them while
  // it is being emitted. Leaving out the reason clears the previous one: set(0) after a stopped
  // copy resets the problem as well.
  void set(int n, std::optional<QString> why = std::nullopt) {
    count = n;
    stopped = std::move(why);
    emit changed();
  }
};

// Supplies what a MenuBarPanel is built from. Each test makes its own panel as a local, so it is
// gone before the fixture whose model and services it refers to.
class MenuBarPanelTest : public ScreensTest {
 protected:
  // Sets the open action and leaves the others empty; a test that triggers another one has to fill
  // it in, as the Ctrl+Q test does with quit.
  MenuBarPanel::Actions actions() {
    MenuBarPanel::Actions a;
    a.open = [this](Screen s) { opened << s; };
    return a;
  }
  // Filled by position, so the order must stay that of the fields of MenuBarPanel::Parts.
  MenuBarPanel::Parts parts() {
    AppModel& m = model();
    return {m.settingsModel(), m.cardsModel(), m.importsModel(), m.disksModel(), m.libraryModel(), m.projectsModel(),
            m.backupsModel(),  m.intake(),     m.events(),       m.share(),      m.describer()};
  }
  static QString summary(const MenuBarPanel& panel) { return text(&panel, "cardSummary"); }
  QList<Screen> opened;
};

// The name a keyboard stop is compared by: the accessible name first, then a button's text, then
// the object name. A null widget gives "(aucun)", so lost focus appears in the compared list
// instead of being dereferenced.
QString nameOf(const QWidget* w) {
  if (!w) return QStringLiteral("(aucun)");
  if (!w->accessibleName().isEmpty()) return w->accessibleName();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  return w->objectName();
}

}  // namespace

TEST_F(MenuBarPanelTest, TheSummaryCountsAPairOnceAndOnlyPairsOfferTheRawChoice) {
  auto cr3 = [](const QString& name) { return file(name + QStringLiteral(".CR3"), MediaKind::photo); };
  auto jpg = [](const QString& name) { return file(name + QStringLiteral(".JPG"), MediaKind::photo); };
  // Each file made here weighs 1 Mo, so the size counts files while the rest counts shots. Two
  // pairs and a lone raw are five files: 5 Mo, but 2 + 1 = 3 "prises". A sidecar adds its 1 Mo
  // without being counted as a video or a photo, and gives no date when it is alone.
  const struct {
    const char* name;
    QList<CardFile> files;
    QString summary;
    bool rawChoice;
  } cases[] = {
      {"photos without pairs", {jpg("A"), jpg("B"), jpg("C")}, "0 vidéos · 3 photos · 3 Mo · 14.06.2025", false},
      {"a clip, a RAW + JPEG pair and a sidecar",
       {file("C1.MP4", MediaKind::video), cr3("IMG_1"), jpg("IMG_1"), file("C1.XML", MediaKind::sidecar)},
       "1 vidéos · 1 prises (CR3 + JPG) · 4 Mo · 14.06.2025",
       true},
      {"two pairs and a lone raw",
       {cr3("A"), jpg("A"), cr3("B"), jpg("B"), cr3("C")},
       "0 vidéos · 3 prises (CR3 + JPG) · 5 Mo · 14.06.2025",
       true},
      {"a JPEG beside a raw of another name", {cr3("A"), jpg("B")}, "0 vidéos · 2 photos · 2 Mo · 14.06.2025", false},
      {"sidecars only: no first date", {file("C1.XML", MediaKind::sidecar)}, "0 vidéos · 0 photos · 1 Mo", false},
  };
  // One panel serves all the cases in turn, so the RAW row must also disappear again: the pairs of
  // the third case are followed by unpaired names in the fourth.
  MenuBarPanel panel(parts(), services_, actions());
  for (const auto& c : cases) {
    model().cardsModel().setCard(card(c.files));
    EXPECT_EQ(summary(panel), c.summary) << c.name;
    EXPECT_EQ(shown(panel.rawChoice()), c.rawChoice) << c.name;
  }
}

// The card's label is its maker's: a direction override in it shows as a visible escape, not the title backwards.
TEST_F(MenuBarPanelTest, TheCardsTitleShowsItsLabelAsWritten) {
  MenuBarPanel panel(parts(), services_, actions());
  panel.show();
  DetectedCard c = card({file("C1.MP4", MediaKind::video)});
  // U+202E turns the direction of the text after it. The title is expected to hold a backslash and
  // "u202e" as six plain characters, with DRAC still in reading order.
  c.volumeName = QString(QChar(0x202e)) + QStringLiteral("DRAC");
  model().cardsModel().setCard(c);
  drawn();
  EXPECT_EQ(text(&panel, "cardTitle").toStdString(), "\\u202eDRAC · R5C");
}

TEST_F(MenuBarPanelTest, TheRawChoiceSetsTheCardAndRemembersItForItsCamera) {
  const QList<CardFile> pair{file("IMG_1.CR3", MediaKind::photo), file("IMG_1.JPG", MediaKind::photo)};
  MenuBarPanel panel(parts(), services_, actions());
  panel.show();
  model().cardsModel().setCard(card(pair));
  const QList<QPushButton*> raw = panel.rawChoiceButtons();
  // Stops here on a wrong count, since both buttons are indexed below.
  ASSERT_EQ(raw.size(), 2);
  EXPECT_EQ(raw[0]->text(), QStringLiteral("RAW seulement"));
  EXPECT_EQ(raw[1]->text(), QStringLiteral("RAW + JPEG/HEIF"));
  drawn();
  EXPECT_TRUE(raw[1]->isChecked()) << "a camera never seen keeps both";

  QTest::mouseClick(raw[0], Qt::LeftButton);
  drawn();
  // Compared as an optional, so that a card with no choice made is not mistaken for one set to
  // false.
  EXPECT_EQ(model().cardsModel().card()->rawOnly, std::optional<bool>(true));
  EXPECT_EQ(model().settings().rawOnlyCameras.value(QStringLiteral("R5C")), true);
  EXPECT_TRUE(raw[0]->isChecked());
  shoot(&panel, QStringLiteral("tray-raw-choice"), 320);
  QTest::mouseClick(raw[1], Qt::LeftButton);
  drawn();
  EXPECT_EQ(model().cardsModel().card()->rawOnly, std::optional<bool>(false));
  // The fallback is true, so a missing entry fails: "keep both" has to be stored as an explicit
  // false, not by dropping the camera from the map.
  EXPECT_EQ(model().settings().rawOnlyCameras.value(QStringLiteral("R5C"), true), false);

  // A card whose camera is unknown keeps the choice to itself.
  model().cardsModel().setCard(card(pair, std::nullopt));
  // The whole map is compared, which also catches an entry stored under an empty camera name.
  const QMap<QString, bool> before = model().settings().rawOnlyCameras;
  QTest::mouseClick(raw[0], Qt::LeftButton);
  drawn();
  EXPECT_EQ(model().cardsModel().card()->rawOnly, std::optional<bool>(true));
  EXPECT_EQ(model().settings().rawOnlyCameras, before);
}

TEST_F(MenuBarPanelTest, OwedSecondCopiesShowOnlyWhileSomeAreOwed) {
  MenuBarPanel panel(parts(), services_, actions());
  auto* owed = new FakeOwedCopies;
  // The panel becomes the owner and deletes the fake with itself.
  owed->setParent(&panel);
  panel.setOwedCopies(owed);
  panel.show();
  // Picks out the texts that concern owed copies: those naming the Sauvegarde and the two possible
  // details. The rest of the activity list doesn't disturb the comparison.
  auto owedRows = [&] {
    drawn();
    QStringList rows;
    for (const QString& t : panel.activityTexts())
      if (t.contains(QStringLiteral("Sauvegarde")) || t == QStringLiteral("branche-la") ||
          t == QStringLiteral("copie arrêtée, voir la fenêtre"))
        rows << t;
    return rows;
  };
  EXPECT_EQ(owedRows(), QStringList());
  owed->set(1);
  EXPECT_EQ(owedRows(), (QStringList{"1 import attend la Sauvegarde", "branche-la"}));
  EXPECT_TRUE(panel.activityTexts().contains(QStringLiteral("Rien en cours. Branche une carte.")))
      << "owed copies do not count as something going on";
  shoot(&panel, QStringLiteral("tray-owed-copies"), 320);
  // Two things change at once: the title goes to the plural, and the reason for stopping replaces
  // "branche-la" with a pointer to the window. The reason itself, "Disque plein", is not among the
  // expected texts.
  owed->set(2, QStringLiteral("Disque plein"));
  EXPECT_EQ(owedRows(), (QStringList{"2 imports attendent la Sauvegarde", "copie arrêtée, voir la fenêtre"}));
  owed->set(0);
  EXPECT_EQ(owedRows(), QStringList());
}

TEST_F(MenuBarPanelTest, TabWalksTheControlsFromTopToBottom) {
  // The disk provides the last part of the card's controls: its eject button is one of the stops
  // expected below.
  const VolumeIdentity disk = mountDisk(QStringLiteral("TRAVAIL"), QStringLiteral("11111111-aaaa"), false);
  settle();
  model().cardsModel().setCard(card({file("IMG_1.CR3", MediaKind::photo), file("IMG_1.JPG", MediaKind::photo)}));
  services_.thePlan = plan({file("IMG_1.CR3", MediaKind::photo)});
  MenuBarPanel panel(parts(), services_, actions());
  panel.show();
  drawn();
  panel.refresh();
  drawn();
  // Tab passes over hidden and disabled buttons, so "Importer" must be usable before the order can
  // be checked.
  ASSERT_TRUE(shown(panel.importButton()) && panel.importButton()->isEnabled());

  // A segmented control is one stop, at its chosen option; the arrows choose another.
  QPushButton* both = panel.rawChoiceButtons().last();
  ASSERT_TRUE(both->isChecked());
  both->setFocus(Qt::TabFocusReason);
  QStringList seen{nameOf(panel.focusWidget())};
  // Eight Tabs give nine names. The ninth equals the first, which shows that the panel has exactly
  // eight stops and that the focus goes round inside it.
  for (int i = 0; i < 8; ++i) {
    QTest::keyClick(panel.focusWidget(), Qt::Key_Tab);
    seen << nameOf(panel.focusWidget());
  }
  // "RAW seulement" is absent because its group is entered at the checked option. A new control in
  // the panel has to be added here at its place from top to bottom.
  EXPECT_EQ(seen, (QStringList{"RAW + JPEG/HEIF", "2 disques", "Importer", "Plus d'options…",
                               QStringLiteral("Éjecter ") + disk.name, "Ouvrir", "Chercher", "Réglages, aide, quitter",
                               "RAW + JPEG/HEIF"}));
  // Backwards from the first stop, the focus must wrap to the last.
  QTest::keyClick(panel.focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(nameOf(panel.focusWidget()), QStringLiteral("Réglages, aide, quitter"));

  both->setFocus(Qt::TabFocusReason);
  QTest::keyClick(both, Qt::Key_Left);
  drawn();
  // Checked on the card and not on the button: the arrow has to make the choice, not just move the
  // focus.
  EXPECT_EQ(model().cardsModel().card()->rawOnly, std::optional<bool>(true))
      << "the arrow did not choose RAW seulement";
}

// Ctrl+Q in the panel quits once, through its "Quitter Vantel", though the main window's quit answers the same keys
// in every window of the application: the keyboard on one of its buttons, or in its own menu, open.
TEST_F(MenuBarPanelTest, CtrlQQuitsOnceFromThePanelBesideTheWindowsOwnQuit) {
  // Window, panel and counters are new in each pass, since quitting hides the panel.
  for (const bool menuOpen : {false, true}) {
    SCOPED_TRACE(menuOpen ? "its menu open" : "on its buttons");
    QMainWindow window;
    int windowQuits = 0, panelQuits = 0;
    auto* windowQuit = new QAction(QStringLiteral("Quitter"), &window);
    windowQuit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Makes the window's shortcut answer while the panel is the active window, which sets up the
    // clash under test.
    windowQuit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(windowQuit, &QAction::triggered, [&] { ++windowQuits; });
    // An action's shortcut works once the action belongs to a widget; being a child object of the
    // window is not enough.
    window.addAction(windowQuit);
    window.show();
    MenuBarPanel::Actions a = actions();
    a.quit = [&] { ++panelQuits; };
    // Declared after the window, the panel is destroyed first and leaves its parent's child list,
    // so the window doesn't try to delete an object on the stack.
    MenuBarPanel panel(parts(), services_, a, &window);
    panel.show();
    panel.activateWindow();
    // Shortcuts depend on which window is active; sending the keys earlier would make the result
    // depend on timing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    panel.openButton()->setFocus(Qt::TabFocusReason);
    QWidget* target = panel.openButton();
    if (menuOpen) {
      QMenu* menu = panel.menuButton()->menu();
      // Queued beforehand because showMenu() returns once the menu is closed: the key has to be
      // sent from inside that call's own event loop.
      QTimer::singleShot(0, [&] {
        QTest::keyClick(menu, Qt::Key_Q, Qt::ControlModifier);
        if (menu->isVisible()) menu->close();  // else the open menu holds the test
      });
      panel.menuButton()->showMenu();
    } else {
      QTest::keyClick(target, Qt::Key_Q, Qt::ControlModifier);
    }
    drawn();
    // The sum catches both failures. Two actions competing for the same keys can cancel each other
    // out, giving 0, and both answering gives 2; the message tells whose count is wrong.
    EXPECT_EQ(windowQuits + panelQuits, 1) << "the window's " << windowQuits << ", the panel's " << panelQuits;
    EXPECT_FALSE(panel.isVisible());
    EXPECT_FALSE(panel.menuButton()->menu()->isVisible());
  }
}

// Two plugged disks both named « SAUVEGARDE »: each eject row of the panel, and its button as a screen reader says
// it, names the one it ejects with the beginning of its UUID.
TEST_F(MenuBarPanelTest, TheEjectRowsOfTwoDisksOfOneNameSayWhichIsWhich) {
  // The folder, the UUID and the device differ; the label is the same, so the name alone can't
  // tell the disks apart.
  for (const auto& [folder, uuid] : {std::pair(QStringLiteral("SAUVEGARDE"), QStringLiteral("77d0e5b2-2222")),
                                     std::pair(QStringLiteral("SAUVEGARDE1"), QStringLiteral("3f2a91c0-1111"))})
    mountLabelled(volumeFolder(folder, false), uuid, QStringLiteral("SAUVEGARDE"), QStringLiteral("/dev/") + folder);
  settle();
  MenuBarPanel panel(parts(), services_, actions());
  panel.show();
  panel.refresh();
  drawn();
  QStringList rows, buttons;
  // Visible labels only, as the panel may also hold hidden ones. The mark is the first four
  // characters of the UUID: 3f2a91c0-1111 gives "3f2a".
  for (const QLabel* l : panel.findChildren<QLabel*>())
    if (l->isVisible() && l->text().startsWith(QStringLiteral("SAUVEGARDE"))) rows << l->text();
  for (const QWidget* w : panel.findChildren<QPushButton*>())
    if (w->isVisible() && w->accessibleName().startsWith(QStringLiteral("Éjecter"))) buttons << w->accessibleName();
  // The order of the rows is not what is tested, so both lists are sorted before comparing.
  rows.sort();
  buttons.sort();
  EXPECT_EQ(rows, (QStringList{"SAUVEGARDE · 3f2a", "SAUVEGARDE · 77d0"}));
  EXPECT_EQ(buttons, (QStringList{"Éjecter SAUVEGARDE · 3f2a", "Éjecter SAUVEGARDE · 77d0"}));
}

// The card's destination lines name the work disk; while another disk of its name is plugged, they say which one,
// the path being shortened rather than the mark.
TEST_F(MenuBarPanelTest, TheDestinationLinesSayWhichOfTwoWorkDisksOfOneName) {
  mountDisk(QStringLiteral("TRAVAIL"), QStringLiteral("3f2a91c0-1111"), false);
  settle();
  // A video and a photo, so that the plan gives one destination line for each kind.
  const QList<CardFile> files{file("C1.MP4", MediaKind::video), file("IMG_1.JPG", MediaKind::photo)};
  services_.thePlan = plan(files);
  MenuBarPanel panel(parts(), services_, actions());
  panel.show();
  model().cardsModel().setCard(card(files));
  const QString twin = volumeFolder(QStringLiteral("TRAVAIL1"), false);
  // The steps run in order on the same panel, each starting from the disks the one before left
  // mounted. The last shows that the mark goes away with the twin.
  const struct {
    const char* name;
    std::function<void()> change;
    QString head;
  } steps[] = {
      {"alone", [] {}, " → TRAVAIL · P-"},
      {"beside a twin",
       [&] {
         mountLabelled(twin, QStringLiteral("77d0e5b2-2222"), QStringLiteral("TRAVAIL"), QStringLiteral("/dev/sdz1"));
       },
       " → TRAVAIL · 3f2a · P-"},
      {"the twin unplugged", [&] { unmountDisk(QStringLiteral("TRAVAIL1")); }, " → TRAVAIL · P-"},
  };
  for (const auto& step : steps) {
    step.change();
    settle();
    panel.refresh();
    drawn();
    QStringList lines;
    for (const QLabel* l : panel.findChildren<QLabel*>())
      if (l->isVisible() && (l->text().startsWith(QStringLiteral("Vidéos")) || l->text().startsWith("Photos")))
        lines << l->text();
    // Without this, a panel with no destination line would pass the loop below without checking
    // anything.
    ASSERT_EQ(lines.size(), 2) << step.name << ": " << lines.join(" | ").toStdString();
    // The first word of the line is taken from the line itself and the rest must follow: with the
    // twin plugged, "Vidéos" has to be followed by " → TRAVAIL · 3f2a · P-".
    for (const QString& line : lines)
      EXPECT_TRUE(line.startsWith(line.section(u' ', 0, 0) + step.head)) << step.name << ": " << line.toStdString();
  }
}

// A work disk whose name alone would fill the line: the name is shortened, never the mark after it that tells it from
// a disk of the same name, and the line still shows the beginning of the project's path.
TEST_F(MenuBarPanelTest, ADestinationLineShortensALongDiskNameButKeepsItsMark) {
  const QString name = QStringLiteral("TRAVAIL-DOCUMENTAIRE-LA-TRAVERSEE-DES-PYRENEES-SAISON-2");
  mountDisk(name, QStringLiteral("3f2a91c0-1111"), false);
  settle();
  const QList<CardFile> files{file("C1.MP4", MediaKind::video), file("IMG_1.JPG", MediaKind::photo)};
  services_.thePlan = plan(files);
  MenuBarPanel panel(parts(), services_, actions());
  panel.show();
  model().cardsModel().setCard(card(files));
  const struct {
    const char* name;
    std::function<void()> change;
    QString mark;  // what follows the shortened name
  } steps[] = {
      {"alone", [] {}, QStringLiteral(" · P-")},
      {"beside a twin",
       [&] {
         // The twin has the same long name and another UUID. The mark expected stays 3f2a, that of
         // the disk the card is copied to, not the twin's 77d0.
         mountLabelled(volumeFolder(QStringLiteral("TWIN"), false), QStringLiteral("77d0e5b2-2222"), name,
                       QStringLiteral("/dev/sdz1"));
       },
       QStringLiteral(" · 3f2a · P-")},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    settle();
    panel.refresh();
    drawn();
    QList<const QLabel*> lines;
    for (const QLabel* l : panel.findChildren<QLabel*>())
      if (l->isVisible() && (l->text().startsWith(QStringLiteral("Vidéos")) || l->text().startsWith("Photos")))
        lines << l;
    ASSERT_EQ(lines.size(), 2);
    for (const QLabel* l : lines) {
      const QString line = l->text();
      EXPECT_TRUE(line.startsWith(line.section(u' ', 0, 0) + QStringLiteral(" → TRAV"))) << line.toStdString();
      const qsizetype at = line.indexOf(step.mark);
      // Must stop here when the mark is missing: indexOf() gives -1, and left(-1) returns the
      // whole line, where an ellipsis in the path would satisfy the next check.
      ASSERT_GT(at, 0) << line.toStdString();
      // The ellipsis is looked for before the mark, so it is the disk's name that was cut; one
      // further on, in the project's path, doesn't count.
      EXPECT_TRUE(line.left(at).contains(u'…')) << "the name shortened: " << line.toStdString();
      // The width is measured in pixels with the label's own font, since the number of characters
      // says little about the room a line takes.
      EXPECT_LE(l->fontMetrics().horizontalAdvance(line), 288) << line.toStdString();
    }
  }
}
