// The shoot settings reached through the settings window of a running model during a shoot: the five sub-pages by
// clicks, the sub-projects diagram and the Resolve layout cards, the phone entry, and what stays after reopening.
// Every sub-page is shot to the screenshots folder (VANTEL_SHOTS_DIR, else <build>/shots).
#include "app/root/tests/model_fixture.h"
#include "app/state/settings_writer.h"
#include "tests/support/test_support.h"
#include "app/screens/editing/davinci_connect_view.h"
#include "app/screens/event/role_chooser.h"
#include "app/screens/projects/sub_project_picker.h"
#include "app/screens/projects/team_fields.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/settings/shoot_container.h"
#include "app/screens/settings/shoot_link_pages.h"
#include "app/screens/settings/shoot_page.h"
#include "app/screens/settings/shoot_role_block.h"
#include "app/screens/settings/shoot_sub_projects_page.h"
#include "app/screens/settings/sub_project_diagrams.h"
#include "app/screens/shell/assistant_sheet.h"
#include "app/screens/shell/setup_gate.h"
#include "app/screens/shell/theme.h"
#include "app/settings/shoot_pages.h"
#include "app/settings/settings_disks.h"
#include "app/settings/settings_parts.h"
#include "app/settings/tests/settings_bench.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

using Page = ShootPages::Page;
using vantel::test::waitUntil;

QString shotsDir() {
  QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  return dir;
}

const QString workUUID = QStringLiteral("SP-WORK");
const QString project = QStringLiteral("P-Noce");

class ShootSettings : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Theme::applyToApplication();
  }
  void TearDown() override {
    window_.reset();
    diskState_.reset();
    ModelTest::TearDown();
  }

  // The model on a work disk, with the settings `change` gives, and what the settings pages show of its disks.
  AppModel& begin(const std::function<void(AppSettings&)>& change = {}) {
    startWith([&](AppSettings& s) {
      s.workDisks = {{workUUID, QString()}};
      if (change) change(s);
    });
    if (workRoot_.isEmpty()) workRoot_ = disk(QStringLiteral("TRAVAIL"), workUUID);
    AppModel& m = model();
    diskState_ = std::make_unique<SettingsDisks>(m.disksModel(), m.libraryModel(), m.diskServices());
    return model();
  }

  void runEvent() {
    EventRecord event;
    event.project = project;
    event.workUUID = workUUID;
    model().libraryModel().setEvent(event);
    settle();
  }

  // The window as the application makes it: the crew page and the sub-projects page handed in.
  SettingsWindow& openWindow() {
    window_.reset();
    window_ = std::make_unique<SettingsWindow>(parts(), chooser_);
    window_->setShootPage(Page::ceMac, [this](QWidget* parent) {
      auto* chooser =
          new RoleChooser(model().settings().eventRole, [this](StationRole role) { model().setMacRole(role, false); });
      return new ShootRoleBlock(parts(), chooser, parent);
    });
    window_->setShootPage(Page::equipe, [this](QWidget* parent) {
      return new TournageEquipeSettings(model().settingsModel(), parent);
    });
    window_->setShootPage(Page::sousProjets, [this](QWidget* parent) {
      return new ShootSubProjectsPage(
          parts(), model().projectsModel(), model().libraryModel(),
          [this](QWidget* page) {
            return new DaVinciConnectView(model().settingsModel(), model().resolveServer(),
                                          DaVinciConnectView::Actions{}, page);
          },
          parent);
    });
    window_->resize(window_->width(), 760);  // the width it opens with, taller to show more of a page
    window_->present();
    settle();
    return *window_;
  }

  void clickSidebar(const QString& title) {
    QListWidget* sidebar = window_->sidebar();
    for (int i = 0; i < sidebar->count(); ++i)
      if (sidebar->item(i)->text() == title) {
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(sidebar->item(i)).center());
        settle();
        return;
      }
    ADD_FAILURE() << "no sidebar row " << title.toStdString();
  }

  ShootContainer* container() const { return qobject_cast<ShootContainer*>(window_->page()); }

  void clickSegment(Page page) {
    ShootContainer* c = container();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->segment(page), nullptr) << ShootPages::id(page).toStdString();
    QTest::mouseClick(c->segment(page), Qt::LeftButton);
    settle();
  }

  void shoot(const QString& name) {
    settle();
    EXPECT_TRUE(window_->grab().save(shotsDir() + QStringLiteral("/") + name + QStringLiteral(".png")));
  }

  SettingsParts parts() {
    AppModel& m = model();
    return {m.settingsModel(), m.disksModel(), m.libraryModel(), m.windowModel(), *diskState_, m.editingApps()};
  }

  std::unique_ptr<SettingsDisks> diskState_;
  std::unique_ptr<SettingsWindow> window_;
  FakeFolderChooser chooser_;
  QString workRoot_;
};

// Each sub-page by a click on its segment, with its line and its content; the choice is there again after the
// window is closed and made anew.
TEST_F(ShootSettings, TheFiveSubPagesAreReachedByClicksAndTheChoiceStays) {
  begin();
  runEvent();
  openWindow();
  clickSidebar(QStringLiteral("Tournage"));
  ASSERT_NE(container(), nullptr);
  EXPECT_EQ(container()->listed(), ShootPages::all());
  struct Case {
    Page page;
    std::function<bool(QWidget*)> holds;
  };
  const QList<Case> cases{
      {Page::ceMac,
       [](QWidget* w) {
         // The role block above the defaults, its chooser shut while the shoot runs.
         auto* role = w->findChild<ShootRoleBlock*>();
         auto* defaults = w->findChild<ShootPage*>();
         return role && defaults && role->y() < defaults->y() && !role->chooser()->isEnabled() &&
                role->caption()->text() ==
                    QStringLiteral("Pendant un tournage, le rôle de cet ordinateur reste celui choisi au démarrage.");
       }},
      {Page::equipe, [](QWidget* w) { return qobject_cast<TournageEquipeSettings*>(w) != nullptr; }},
      {Page::sousProjets,
       [](QWidget* w) {
         return qobject_cast<ShootSubProjectsPage*>(w) && w->findChild<DaVinciConnectView*>() &&
                w->findChild<SubProjectTree*>();
       }},
      {Page::postes,
       [](QWidget* w) {
         auto* p = qobject_cast<ShootStationsPage*>(w);
         return p && p->placeholder()->text().startsWith(QStringLiteral("Bientôt ici : le code d'équipe"));
       }},
      {Page::suivi, [](QWidget* w) { return w->findChild<Shell::SetupGate*>() != nullptr; }},
  };
  // Walked backwards so that every segment is a change.
  for (auto it = cases.crbegin(); it != cases.crend(); ++it) {
    const std::string id = ShootPages::id(it->page).toStdString();
    clickSegment(it->page);
    SettingsWriter::waitForWrites();  // written off the window's thread
    EXPECT_EQ(QSettings().value(QStringLiteral("tournagePage")).toString(), ShootPages::id(it->page)) << id;
    EXPECT_EQ(container()->shown(), it->page) << id;
    EXPECT_TRUE(container()->segment(it->page)->isChecked()) << id;
    EXPECT_EQ(container()->line()->text(), ShootPages::line(it->page)) << id;
    EXPECT_TRUE(it->holds(container()->content())) << id;
    // The five segments wrap rather than push the page sideways; a sub-page keeps its natural height.
    EXPECT_FALSE(window_->pageArea()->horizontalScrollBar()->isVisible()) << id;
    QWidget* content = container()->content();
    const int natural =
        content->hasHeightForWidth() ? content->heightForWidth(content->width()) : content->sizeHint().height();
    EXPECT_LE(content->height(), natural + 1) << id;
    shoot(QStringLiteral("shoot-") + ShootPages::id(it->page));
  }
  clickSegment(Page::sousProjets);
  window_->close();
  openWindow();
  ASSERT_NE(container(), nullptr);
  EXPECT_EQ(container()->shown(), Page::sousProjets);
  EXPECT_NE(qobject_cast<ShootSubProjectsPage*>(container()->content()), nullptr);
}

// A card's schema as drawn: each miniature project of its library frame, its name, " : " and its bins.
QStringList schema(SchemaCard* card) {
  auto* frame = qobject_cast<LibraryFrame*>(card->schema());
  if (!frame) return {QStringLiteral("(no library frame)")};
  QStringList out;
  for (MiniProject* m : frame->content()->findChildren<MiniProject*>(Qt::FindDirectChildrenOnly))
    out << m->name() + QStringLiteral(" : ") + m->bins().join(QStringLiteral(", "));
  if (auto* alone = qobject_cast<MiniProject*>(frame->content()))
    out << alone->name() + QStringLiteral(" : ") + alone->bins().join(QStringLiteral(", "));
  return out;
}

// What the diagram draws: the example while the project has no sub-project of its own, else the project's own in
// the model's order (the recorded ones, then those found only on the work disk), each with whether this computer
// receives it; the cards' diagrams show the first three.
TEST_F(ShootSettings, TheSubProjectsDiagramFollowsTheEventAndItsTicks) {
  begin();
  const QString here = QStringLiteral(" · sur cet ordinateur");
  const QString away = QStringLiteral(" · pas ici");
  auto* page = new ShootSubProjectsPage(parts(), model().projectsModel(), model().libraryModel(), {});
  std::unique_ptr<QWidget> owner(page);
  page->resize(640, 700);
  page->show();
  struct Case {
    const char* label;
    std::function<void()> step;
    QString project;
    QStringList lines;
    QStringList shared, perSub;
  };
  const QList<Case> cases{
      {"no event",
       [] {},
       QStringLiteral("P-Projet"),
       {QStringLiteral("Général") + here, QStringLiteral("Sous-projet A") + away,
        QStringLiteral("Sous-projet B") + away},
       {QStringLiteral("P-Projet : Général, Sous-projet A, Sous-projet B")},
       {QStringLiteral("Général : Vantel"), QStringLiteral("Sous-projet A : Vantel"),
        QStringLiteral("Sous-projet B : Vantel")}},
      {"event, only the project",
       [this] { runEvent(); },
       project,
       {QStringLiteral("Général") + here, QStringLiteral("Sous-projet A") + away,
        QStringLiteral("Sous-projet B") + away},
       {project + QStringLiteral(" : Général, Sous-projet A, Sous-projet B")},
       {QStringLiteral("Général : Vantel"), QStringLiteral("Sous-projet A : Vantel"),
        QStringLiteral("Sous-projet B : Vantel")}},
      {"one found on the disk",
       [this] {
         QDir().mkpath(workRoot_ + QStringLiteral("/P-Noce/Veille/2-RUSHS"));
         model().libraryModel().setEvent(std::nullopt);
         runEvent();
       },
       project,
       {QStringLiteral("Général") + here, QStringLiteral("Veille") + away},
       {project + QStringLiteral(" : Général, Veille")},
       {QStringLiteral("Général : Vantel"), QStringLiteral("Veille : Vantel")}},
      {"recorded, in their order, then found; one ticked",
       [this] {
         for (const char* name : {"Général", "Jour 10", "jour 2", "Jour 1"})
           model().db()->addSubProject(project, QString::fromUtf8(name));
         model().projectsModel().setChecked(QStringLiteral("jour 2"), true);
         model().libraryModel().setEvent(std::nullopt);
         runEvent();
       },
       project,
       {QStringLiteral("Général") + here, QStringLiteral("Jour 10") + away, QStringLiteral("jour 2") + here,
        QStringLiteral("Jour 1") + away, QStringLiteral("Veille") + away},
       {project + QStringLiteral(" : Général, Jour 10, jour 2")},
       {QStringLiteral("Général : Vantel"), QStringLiteral("Jour 10 : Vantel"), QStringLiteral("jour 2 : Vantel")}},
      {"the event ends",
       [this] { model().libraryModel().setEvent(std::nullopt); },
       QStringLiteral("P-Projet"),
       {QStringLiteral("Général") + here, QStringLiteral("Sous-projet A") + away,
        QStringLiteral("Sous-projet B") + away},
       {QStringLiteral("P-Projet : Général, Sous-projet A, Sous-projet B")},
       {QStringLiteral("Général : Vantel"), QStringLiteral("Sous-projet A : Vantel"),
        QStringLiteral("Sous-projet B : Vantel")}},
  };
  for (const Case& c : cases) {
    c.step();
    settle();
    EXPECT_TRUE(waitUntil([&] { return page->tree()->lines() == c.lines; }, 10000))
        << c.label << ": " << page->tree()->lines().join(u',').toStdString();
    EXPECT_EQ(page->tree()->project(), c.project) << c.label;
    EXPECT_EQ(schema(page->cards()->shared()), c.shared) << c.label;
    EXPECT_EQ(schema(page->cards()->perSubProject()), c.perSub) << c.label;
  }
  EXPECT_EQ(page->caption()->text(),
            QStringLiteral("Choisis le sous-projet à chaque carte. Chaque ordinateur coche ceux qu'il reçoit, sur "
                           "l'écran du tournage."));
}

// The example sub-projects are a picture tagged as an example, never rows of the project: no label names them, and
// the project's own sub-projects, once there are some, are rows again.
TEST_F(ShootSettings, TheExampleSubProjectsAreAPictureNeverRows) {
  begin();
  auto* page = new ShootSubProjectsPage(parts(), model().projectsModel(), model().libraryModel(), {});
  std::unique_ptr<QWidget> owner(page);
  page->resize(640, 700);
  page->show();
  const auto labelled = [&](const QString& text) {
    for (QLabel* l : page->tree()->findChildren<QLabel*>())
      if (l->isVisible() && l->text() == text) return true;
    return false;
  };
  const struct {
    const char* label;
    std::function<void()> step;
    bool example;
    QString project;
  } cases[] = {
      {"no event", [] {}, true, QStringLiteral("P-Projet")},
      {"event, only the project", [this] { runEvent(); }, true, project},
      {"one found on the disk",
       [this] {
         QDir().mkpath(workRoot_ + QStringLiteral("/P-Noce/Veille/2-RUSHS"));
         model().libraryModel().setEvent(std::nullopt);
         runEvent();
       },
       false, project},
  };
  for (const auto& c : cases) {
    c.step();
    ASSERT_TRUE(waitUntil([&] { return page->tree()->isExample() == c.example; }, 10000)) << c.label;
    settle();
    auto* picture = page->tree()->findChild<QWidget*>(QStringLiteral("subProjectExample"));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->isVisible(), c.example) << c.label;
    EXPECT_EQ(page->tree()->project(), c.project) << c.label;
    EXPECT_FALSE(labelled(QStringLiteral("Sous-projet A"))) << c.label;
    EXPECT_FALSE(labelled(QStringLiteral("Sous-projet B"))) << c.label;
    if (c.example) {
      EXPECT_EQ(picture->accessibleName(),
                QStringLiteral("Exemple : ") + c.project +
                    QStringLiteral(" et ses sous-projets Général, Sous-projet A, Sous-projet B"))
          << c.label;
      EXPECT_FALSE(labelled(page->tree()->project())) << c.label;
    } else {
      EXPECT_TRUE(labelled(QStringLiteral("Veille")));
      EXPECT_TRUE(labelled(page->tree()->project()));
    }
    if (qEnvironmentVariableIsSet("VANTEL_SHOTS_DIR"))
      page->grab().save(shotsDir() + QStringLiteral("/sub-projects-") + QString::fromLatin1(c.label) + ".png");
  }
}

// The crew typed on its sub-page is stored and shown again in a window made anew.
TEST_F(ShootSettings, TheCrewTypedInTheWindowIsThereAfterReopening) {
  begin();
  runEvent();
  openWindow();
  clickSidebar(QStringLiteral("Tournage"));
  clickSegment(Page::equipe);
  auto* crew = qobject_cast<TournageEquipeSettings*>(container()->content());
  ASSERT_NE(crew, nullptr);
  QTest::mouseClick(crew->cameras(), Qt::LeftButton);
  QTest::keyClicks(crew->cameras(), QStringLiteral("R5C, A7V"));
  ASSERT_TRUE(waitUntil([&] { return model().settings().eventCameras == QStringLiteral("R5C, A7V"); }, 10000));
  window_->close();
  openWindow();
  crew = qobject_cast<TournageEquipeSettings*>(container()->content());
  ASSERT_NE(crew, nullptr);
  EXPECT_EQ(crew->cameras()->text(), QStringLiteral("R5C, A7V"));
}

// Outside a shoot the role can be chosen, and the caption says where else the choice shows.
TEST(ShootRoleBlock, TheChooserIsShutOnlyWhileAShootRuns) {
  SettingsBench bench;
  ShootRoleBlock block(bench.parts(), new QPushButton(QStringLiteral("Rôle")));
  for (bool shooting : {false, true, false}) {
    bench.setEvent(shooting);
    QApplication::processEvents();
    EXPECT_EQ(block.chooser()->isEnabled(), !shooting) << shooting;
    EXPECT_EQ(block.caption()->text(),
              shooting
                  ? QStringLiteral("Pendant un tournage, le rôle de cet ordinateur reste celui choisi au démarrage.")
                  : QStringLiteral("Le seul réglage du rôle de cet ordinateur : l'étape 1 du Tournage reprend ce "
                                   "choix."))
        << shooting;
  }
}

// The two cards and the wizard's layout menu write the one setting: a click on a card shows in the menu, a choice in
// the menu moves the selected card, and the choice is there after a restart.
TEST_F(ShootSettings, TheLayoutCardsAndTheLayoutMenuShareOneStoredChoice) {
  begin();
  runEvent();
  openWindow();
  clickSidebar(QStringLiteral("Tournage"));
  clickSegment(Page::sousProjets);
  auto* page = qobject_cast<ShootSubProjectsPage*>(container()->content());
  ASSERT_NE(page, nullptr);
  ResolveLayoutPicker menu(model().settingsModel());
  menu.show();
  const auto selected = [&] {
    return QString::fromLatin1(page->cards()->shared()->selected() ? "shared" : "") +
           QString::fromLatin1(page->cards()->perSubProject()->selected() ? "perSub" : "");
  };
  EXPECT_EQ(selected(), QStringLiteral("shared"));
  EXPECT_EQ(menu.menu()->currentText(), QStringLiteral("Un seul projet partagé (un chutier par sous-projet)"));

  window_->pageArea()->ensureWidgetVisible(page->cards());
  QTest::mouseClick(page->cards()->perSubProject(), Qt::LeftButton);
  settle();
  EXPECT_EQ(model().settings().resolveLayout, ResolveLayout::perSubProject);
  EXPECT_EQ(selected(), QStringLiteral("perSub"));
  EXPECT_EQ(menu.menu()->currentText(), QStringLiteral("Un projet par sous-projet"));

  menu.menu()->setFocus();
  QTest::keyClick(menu.menu(), Qt::Key_Up);
  settle();
  EXPECT_EQ(model().settings().resolveLayout, ResolveLayout::shared);
  EXPECT_EQ(selected(), QStringLiteral("shared"));

  QTest::mouseClick(page->cards()->perSubProject(), Qt::LeftButton);
  settle();
  shoot(QStringLiteral("shoot-sousProjets-per-sub-project"));
  window_.reset();
  diskState_.reset();
  model_.reset();
  settle();
  start();
  AppModel& m = model();
  diskState_ = std::make_unique<SettingsDisks>(m.disksModel(), m.libraryModel(), m.diskServices());
  runEvent();
  openWindow();
  ASSERT_NE(container(), nullptr);
  page = qobject_cast<ShootSubProjectsPage*>(container()->content());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(selected(), QStringLiteral("perSub"));
}

// Every text a window shows or says: labels, buttons and what a screen reader hears.
QStringList windowTexts(const QWidget* window) {
  QStringList texts{window->windowTitle(), window->accessibleName()};
  for (const QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisibleTo(window)) continue;
    texts << w->accessibleName() << w->toolTip();
    if (const auto* label = qobject_cast<const QLabel*>(w)) texts << label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) texts << button->text();
  }
  texts.removeAll(QString());
  return texts;
}

// The phone entry invites to set it up while public access is off, its sheet saying what will stand there, and
// turns into its configured form once access is on. No iPhone goes with this system: the page names a phone.
TEST_F(ShootSettings, ThePhoneEntryInvitesUntilPublicAccessIsOn) {
  begin();
  runEvent();
  openWindow();
  clickSidebar(QStringLiteral("Tournage"));
  clickSegment(Page::suivi);
  auto* gate = container()->content()->findChild<Shell::SetupGate*>();
  ASSERT_NE(gate, nullptr);
  const auto saysNoIPhone = [](const QWidget* window) {
    const QStringList texts = windowTexts(window);
    EXPECT_TRUE(texts.filter(QStringLiteral("iPhone")).isEmpty()) << texts.join(u'\n').toStdString();
    return texts;
  };
  EXPECT_TRUE(saysNoIPhone(window_.get()).contains(QStringLiteral("Suivi sur téléphone")));
  EXPECT_TRUE(gate->tile()->isVisible());
  EXPECT_FALSE(gate->editButton()->isVisible());
  QTest::mouseClick(gate->tile(), Qt::LeftButton);
  settle();
  ASSERT_NE(gate->sheet(), nullptr);
  saysNoIPhone(gate->sheet());
  auto* pending = gate->sheet()->findChild<QLabel*>(QStringLiteral("followPlaceholder"));
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(pending->text(), ShootFollowPage::pendingText());
  EXPECT_TRUE(gate->sheet()->grab().save(shotsDir() + QStringLiteral("/shoot-suivi-sheet.png")));
  gate->sheet()->close();
  settle();

  model().changeSettings([](AppSettings& s) { s.statusPagePublic = true; });
  settle();
  EXPECT_FALSE(gate->tile()->isVisible());
  EXPECT_TRUE(gate->editButton()->isVisible());
  EXPECT_EQ(gate->summaryLabel()->text(),
            QStringLiteral("Le QR code est sur l'écran Suivi, bouton « Téléphone ». Jamais de fichiers ni de noms "
                           "de fichiers."));
  saysNoIPhone(window_.get());
  shoot(QStringLiteral("shoot-suivi-configured"));
}

// "Ce Mac": the copy choice sits in the fold, folded the first time; both stay as the user left them.
TEST_F(ShootSettings, TheShootDefaultsFoldAndCopyChoiceStayAcrossReopening) {
  begin();
  runEvent();
  openWindow();
  clickSidebar(QStringLiteral("Tournage"));
  clickSegment(Page::ceMac);
  ShootPage* defaults = container()->defaults();
  ASSERT_NE(defaults, nullptr);
  EXPECT_FALSE(defaults->fold()->isOpen());
  EXPECT_FALSE(defaults->oneDiskFirst()->isVisible());
  QTest::mouseClick(defaults->fold()->button(), Qt::LeftButton);
  settle();
  ASSERT_TRUE(defaults->oneDiskFirst()->isVisible());
  EXPECT_EQ(defaults->oneDiskFirst()->currentText(), QStringLiteral("Deux disques en même temps"));
  defaults->oneDiskFirst()->setFocus();
  QTest::keyClick(defaults->oneDiskFirst(), Qt::Key_Down);
  settle();
  EXPECT_TRUE(model().settings().oneDiskFirst);
  window_->close();
  openWindow();
  defaults = container()->defaults();
  ASSERT_NE(defaults, nullptr);
  EXPECT_TRUE(defaults->fold()->isOpen());
  EXPECT_EQ(defaults->oneDiskFirst()->currentText(), QStringLiteral("Mon disque d'abord"));
}

}  // namespace
