#include "app/screens/event/tournage_wizard.h"
#include "app/state/settings_writer.h"
#include "app/screens/shell/tests/text_fit.h"

#include "app/event/event_controller.h"
#include "app/screens/event/event_setup.h"
#include "app/screens/event/role_chooser.h"
#include "app/screens/event/tests/event_screen_fixture.h"
#include "app/screens/shell/root_view.h"
#include "common/platform_words.h"

#include <QAccessible>
#include <QApplication>
#include <QScrollArea>
#include <QComboBox>
#include <QAbstractItemView>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QStringLiteral(" | ")).toStdString(); }

namespace {

using vantel::test::waitUntil;
using Step = TournageWizard::Step;

const QString kVault = QStringLiteral("EV-VAULT");

class TournageWizardTest : public EventPieceTest {
 protected:
  // The event's two disks, and an archive disk with no role that the library knows; on it a folder of projects
  // beside a file and folders that are not projects.
  AppModel& startWizard(const std::function<void(AppSettings&)>& change = {}) {
    AppModel& m = startWithDisks([&](AppSettings& s) {
      s.archiveDisks = {{kVault, QString()}};
      if (change) change(s);
    });
    if (vaultRoot_.isEmpty())
      vaultRoot_ = disk(QStringLiteral("COFFRE"), kVault,
                        {{QStringLiteral("P-Alpha/2-RUSHS/.keep"), "x"},
                         {QStringLiteral("P_Beta/.keep"), "x"},
                         {QStringLiteral("P-Fichier"), "not a project"},
                         {QStringLiteral("p-minuscule/.keep"), "x"},
                         {QStringLiteral(".P-cache/.keep"), "x"}});
    m.db()->upsertVolume({kVault, QStringLiteral("COFFRE"), true, vaultRoot_}, 1);
    // A disk declared and never connected: no choice of archive.
    m.db()->upsertVolume({QStringLiteral("a-brancher-1"), QStringLiteral("PROMIS"), true, std::nullopt}, 1);
    m.projectsModel().refresh(false);
    settle();
    return m;
  }

  TournageWizard& showWizard() {
    setup_ = &show<EventSetup>();
    EXPECT_TRUE(setup_->showsWizard()) << "the wizard is the set-up's first face";
    return *setup_->wizard();
  }

  // Leaves the wizard for the full form and comes back, as the user does with the two links.
  void leaveAndComeBack() {
    click(setup_->wizard()->allSettingsButton());
    ASSERT_FALSE(setup_->showsWizard());
    click(setup_->backToWizardButton());
    ASSERT_TRUE(setup_->showsWizard());
  }

  static void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString() << " is not shown";
    ASSERT_TRUE(w->isEnabled()) << w->objectName().toStdString() << " is disabled";
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
  }

  static void clickTile(WizardTiles* grid, const QString& title) {
    for (WizardTile* t : grid->tiles())
      if (t->text() == title) return click(t);
    ADD_FAILURE() << "no tile " << title.toStdString() << " among " << grid->titles().join(u'|').toStdString();
  }

  static void pickRole(TournageWizard& w, StationRole role) {
    RoleChooser* chooser = w.roleChooser();
    switch (role) {
      case StationRole::seul: return click(chooser->alone());
      case StationRole::central: click(chooser->several()); return click(chooser->central());
      case StationRole::monteur: click(chooser->several()); return click(chooser->station());
      case StationRole::stationArchive: return click(chooser->archiveOnly());
    }
  }

  static void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QApplication::processEvents();
  }

  static void choose(QComboBox* box, const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->showPopup();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }, 5000));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(index, 0)).center());
    ASSERT_TRUE(waitUntil([&] { return !view->isVisible(); }, 5000));
  }

  static QString title(const TournageWizard& w) { return w.pageTitle() ? w.pageTitle()->text() : QString(); }

  // Each page as the user sees it, for a look by eye when shots are asked for.
  void shoot(TournageWizard& w, const QString& name) {
    const QString folder = qEnvironmentVariable("VANTEL_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    settle();
    w.window()->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
  }

  QString vaultRoot_;
  EventSetup* setup_ = nullptr;
};

struct Walk {
  StationRole role;
  QStringList titles;  // the pages in order, the summary last
};

void PrintTo(const Walk& w, std::ostream* os) { *os << TournageWizard::roleName(w.role).toStdString(); }

class TournageWizardWalk : public TournageWizardTest, public ::testing::WithParamInterface<Walk> {};

// The wizard walked by clicks for each role, each page checked as it comes, to the start.
TEST_P(TournageWizardWalk, WalksTheRolesStepsByClicksToTheStart) {
  const Walk& c = GetParam();
  {
    AppModel& m = startWizard();
    TournageWizard& w = showWizard();
    const QString tag = TournageWizard::roleName(c.role).replace(u' ', u'-').replace(u'\'', u'-');
    const int count = int(c.titles.size());

    ASSERT_EQ(title(w), QStringLiteral("Tournage"));
    EXPECT_FALSE(w.previousButton()->isVisible()) << "nothing before the first step";
    EXPECT_FALSE(w.restartButton()->isVisible());
    pickRole(w, c.role);
    ASSERT_EQ(w.role(), c.role);
    EXPECT_EQ(w.progressText()->text(), QStringLiteral("Étape 1 / %1").arg(count));
    EXPECT_EQ(w.position(), 0) << "picking a role does not move";
    SettingsWriter::waitForWrites();  // written off the window's thread
    EXPECT_TRUE(QSettings().value(TournageWizard::roleChosenKey).toBool());
    if (c.role == StationRole::stationArchive)
      EXPECT_EQ(m.settings().eventRole, StationRole::seul) << "the archive station is no role of the shoot";
    else
      EXPECT_EQ(m.settings().eventRole, c.role);
    shoot(w, QStringLiteral("%1-%2-role").arg(tag).arg(0));

    for (int at = 0; at < count - 1; ++at) {
      const Step step = w.step();
      SCOPED_TRACE(c.titles[at].toStdString());
      ASSERT_EQ(title(w), c.titles[at]);
      EXPECT_EQ(w.progressText()->text(), QStringLiteral("Étape %1 / %2").arg(at + 1).arg(count));
      EXPECT_EQ(w.previousButton()->isVisible(), at >= 1);
      EXPECT_EQ(w.nextButton()->text(), at == count - 2 ? QStringLiteral("Terminer") : QStringLiteral("Suivant"));

      // A step that needs an answer holds the user back until it has one, and says so: no choice yet, or a choice
      // refused.
      const auto blocked = [&](const QString& why = QStringLiteral("Choisis d'abord une option ci-dessus.")) {
        EXPECT_FALSE(w.nextButton()->isEnabled());
        EXPECT_TRUE(w.hint()->isVisible());
        EXPECT_EQ(w.hint()->text(), why);
      };
      switch (step) {
        case Step::project:
          blocked();
          EXPECT_EQ(w.projectTiles()->titles(), (QStringList{EventTest::project, QStringLiteral("Nouveau projet")}));
          EXPECT_TRUE(w.projectTiles()->tiles().last()->dashed());
          clickTile(w.projectTiles(), EventTest::project);
          EXPECT_EQ(w.projectTiles()->chosen(), EventTest::project);
          break;
        case Step::disks:
          // Both disks came from their roles: nothing holds the user back; the work disk is not offered as backup.
          EXPECT_EQ(w.workTiles()->chosen(), QStringLiteral("ROUGE"));
          EXPECT_EQ(w.mirrorTiles()->chosen(), QStringLiteral("BLEU"));
          EXPECT_EQ(w.workTiles()->titles(), QStringList{QStringLiteral("ROUGE")})
              << "disks of the backup and archive roles are no work disks";
          EXPECT_FALSE(w.mirrorTiles()->titles().contains(QStringLiteral("ROUGE")));
          EXPECT_TRUE(w.nextButton()->isEnabled());
          EXPECT_FALSE(w.hint()->isVisible());
          clickTile(w.mirrorTiles(), QStringLiteral("BLEU"));
          EXPECT_TRUE(waitUntil([&] {
            return w.mirrorTiles()->tiles().at(0)->line().endsWith(QStringLiteral(" libres"));
          })) << "the free space under the disk's name";
          break;
        case Step::team:
          EXPECT_TRUE(w.nextButton()->isEnabled()) << "no camera named yet is no reason to stop";
          EXPECT_FALSE(w.hint()->isVisible());
          EXPECT_TRUE(w.teamFields()->isVisible());
          break;
        case Step::options:
          if (c.role == StationRole::central) {
            const QStringList offered = [&] {
              QStringList l;
              for (int i = 0; i < w.archivePicker()->count(); ++i) l << w.archivePicker()->itemText(i);
              return l;
            }();
            EXPECT_EQ(offered, (QStringList{QStringLiteral("Aucune"), QStringLiteral("COFFRE")}))
                << "not the work or backup disk, not a disk declared and never connected";
            choose(w.archivePicker(), QStringLiteral("COFFRE"));
          }
          break;
        case Step::myDisk: EXPECT_EQ(w.myDiskTiles()->chosen(), QStringLiteral("ROUGE")); break;
        case Step::name:
          // A name that cannot name a folder is said to be refused, and the computer's name is used.
          typeInto(w.nameField(), QStringLiteral(".."));
          EXPECT_TRUE(w.nameRefusal()->isVisible());
          EXPECT_EQ(w.nameLine()->text(), QStringLiteral("Il s'ajoute à tes dossiers de cartes (…_C1-Poste-Test)."));
          typeInto(w.nameField(), QStringLiteral("Jean/Paul:2"));
          EXPECT_FALSE(w.nameRefusal()->isVisible());
          EXPECT_EQ(w.nameLine()->text(), QStringLiteral("Il s'ajoute à tes dossiers de cartes (…_C1-Jean-Paul-2)."));
          break;
        case Step::archiveDisk:
          blocked();
          EXPECT_FALSE(w.diskReadyLine()->isVisible());
          EXPECT_FALSE(w.archiveDiskRefusal()->isVisible());
          // The work disk that holds the projects is no archive: said, and the step still holds.
          clickTile(w.archiveDiskTiles(), QStringLiteral("ROUGE"));
          EXPECT_TRUE(w.archiveDiskRefusal()->isVisible());
          EXPECT_TRUE(w.archiveDiskRefusal()->text().startsWith(QStringLiteral("Ce disque porte les projets")));
          EXPECT_FALSE(w.diskReadyLine()->isVisible());
          blocked(QStringLiteral("Choisis un autre disque ci-dessus."));
          clickTile(w.archiveDiskTiles(), QStringLiteral("COFFRE"));
          EXPECT_FALSE(w.archiveDiskRefusal()->isVisible());
          EXPECT_TRUE(waitUntil([&] { return w.diskReadyLine()->isVisible(); }));
          EXPECT_TRUE(w.diskReadyLine()->text().startsWith(QStringLiteral("Disque prêt · ")))
              << w.diskReadyLine()->text().toStdString();
          break;
        case Step::archiveProject:
          blocked();
          // Folders named as projects only: not the file, not the lower-case or hidden ones.
          // They come from a reading of the disk; tiles added then show at the window's next turn.
          EXPECT_TRUE(waitUntil([&] {
            const QList<WizardTile*>& tiles = w.archiveProjectTiles()->tiles();
            return !tiles.isEmpty() &&
                   std::all_of(tiles.begin(), tiles.end(), [](WizardTile* t) { return t->isVisible(); });
          }));
          EXPECT_EQ(w.archiveProjectTiles()->titles(),
                    (QStringList{QStringLiteral("P-Alpha"), QStringLiteral("P_Beta")}));
          clickTile(w.archiveProjectTiles(), QStringLiteral("P-Alpha"));
          EXPECT_TRUE(w.nextButton()->isEnabled());
          // A typed name takes the place of the chosen project once it makes a folder name.
          typeInto(w.stationNewName(), QStringLiteral("///"));
          EXPECT_EQ(w.archiveProjectTiles()->chosen(), QString());
          EXPECT_TRUE(w.stationFolderLine()->text().startsWith(QStringLiteral("Ce nom ne donne aucun nom de dossier")));
          blocked();
          typeInto(w.stationNewName(), QStringLiteral("../Mariage Dupont/2026"));
          EXPECT_EQ(w.stationFolderLine()->text(), QStringLiteral("Dossier : P-MariageDupont2026"));
          break;
        default: break;
      }
      shoot(w, QStringLiteral("%1-%2-%3").arg(tag).arg(at).arg(int(step)));
      ASSERT_TRUE(w.nextButton()->isEnabled());
      click(w.nextButton());
      // The archive station's road, kept in no setting, is remembered as its start.
      SettingsWriter::waitForWrites();  // written off the window's thread
      EXPECT_EQ(QSettings().value(TournageWizard::stepKey).toInt(), c.role == StationRole::stationArchive ? 0 : at + 1);
      // The keyboard on the new step's first control, which shows and which a screen reader names (a step whose
      // controls are still coming holds it on its page).
      QWidget* focus = w.window()->focusWidget();
      ASSERT_NE(focus, nullptr);
      bool controls = false;
      for (QWidget* c : focus->findChildren<QWidget*>())
        controls = controls || (c->isVisibleTo(w.window()) && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus));
      if (controls || (focus->focusPolicy() & Qt::TabFocus)) {
        EXPECT_TRUE(w.isAncestorOf(focus) && focus->isVisibleTo(w.window()) && (focus->focusPolicy() & Qt::TabFocus))
            << focus->metaObject()->className() << " " << focus->objectName().toStdString();
        QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(focus);
        EXPECT_FALSE(heard && heard->text(QAccessible::Name).isEmpty()) << focus->metaObject()->className();
      }
    }

    // The summary: no progress row, no next button, the start.
    ASSERT_EQ(w.step(), Step::ready);
    EXPECT_FALSE(w.progressRow()->isVisible());
    EXPECT_FALSE(w.nextButton()->isVisible());
    EXPECT_FALSE(w.previousButton()->isVisible());
    EXPECT_TRUE(w.allSettingsButton()->isVisible());
    shoot(w, QStringLiteral("%1-ready").arg(tag));
    QMap<QString, QString> rows;
    for (const auto& [label, value] : w.summary()) rows.insert(label, value);
    EXPECT_EQ(rows.value(QStringLiteral("Rôle")), TournageWizard::roleName(c.role));
    switch (c.role) {
      case StationRole::central:
      case StationRole::seul:
        EXPECT_EQ(rows.value(QStringLiteral("Travail")), QStringLiteral("ROUGE"));
        EXPECT_EQ(rows.value(QStringLiteral("Sauvegarde")), QStringLiteral("BLEU"));
        EXPECT_EQ(rows.value(QStringLiteral("Archive"), QStringLiteral("(none)")),
                  c.role == StationRole::central ? QStringLiteral("COFFRE") : QStringLiteral("(none)"));
        EXPECT_EQ(w.startButton()->text(), QStringLiteral("Démarrer le tournage"));
        break;
      case StationRole::monteur:
        EXPECT_EQ(rows.value(QStringLiteral("Mon disque")), QStringLiteral("ROUGE"));
        EXPECT_FALSE(rows.contains(QStringLiteral("Sauvegarde")));
        EXPECT_EQ(rows.value(QStringLiteral("Ton nom")), QStringLiteral("Jean-Paul-2"));
        EXPECT_EQ(w.startButton()->text(), QStringLiteral("Rejoindre le tournage"));
        break;
      case StationRole::stationArchive:
        EXPECT_EQ(rows.value(QStringLiteral("Disque d'archive")), QStringLiteral("COFFRE"));
        EXPECT_EQ(rows.value(QStringLiteral("Projet")), QStringLiteral("P-MariageDupont2026"));
        EXPECT_EQ(w.startButton()->text(), QStringLiteral("Démarrer la station"));
        break;
    }
    ASSERT_TRUE(w.startButton()->isEnabled());
    click(w.startButton());
    SettingsWriter::waitForWrites();  // written off the window's thread
    EXPECT_EQ(QSettings().value(TournageWizard::stepKey).toInt(), -1) << "the next set-up begins at the role";

    if (c.role == StationRole::stationArchive) {
      EXPECT_TRUE(m.settings().archiveStation);
      EXPECT_EQ(m.settings().stationDisk, kVault);
      EXPECT_EQ(m.settings().stationProject, QStringLiteral("P-MariageDupont2026"));
      EXPECT_EQ(m.settings().eventRole, StationRole::seul);
      EXPECT_EQ(m.windowModel().screen(), Screen::archiveStation);
      EXPECT_EQ(RootView::chooseView(m.windowModel().screen(),
                                     {m.settings().archiveStation, false, QStringLiteral("seul")}),
                RootView::View::archiveStationView);
      settle();
      EXPECT_FALSE(m.event().has_value());
    } else {
      ASSERT_TRUE(waitUntil([&] { return m.event().has_value(); }, 20000)) << "no event started";
      const EventRecord ev = *m.event();
      EXPECT_EQ(ev.project, EventTest::project);
      EXPECT_EQ(ev.workUUID, EventTest::workUUID);
      EXPECT_EQ(ev.mirrorUUID, c.role == StationRole::monteur ? std::nullopt : std::optional(EventTest::backupUUID));
      EXPECT_EQ(ev.archiveUUID, c.role == StationRole::central ? std::optional(kVault) : std::nullopt);
      if (c.role == StationRole::monteur) {
        // The editor's folders carry the name as a folder can: never a folder per piece of "Jean/Paul:2".
        const QString music = workRoot_ + u'/' + EventTest::project + QStringLiteral("/3-SONS/MUSIQUE/");
        EXPECT_TRUE(waitUntil([&] { return QFileInfo(music + QStringLiteral("Jean-Paul-2")).isDir(); }));
        EXPECT_FALSE(QFileInfo::exists(music + QStringLiteral("Jean")));
      }
    }
  }
}

const QString kLink = PlatformWords::apply(QStringLiteral("Relier les Mac"));
INSTANTIATE_TEST_SUITE_P(
    Roles, TournageWizardWalk,
    ::testing::Values(
        Walk{StationRole::central, {"Tournage", kLink, "Projet", "Disques", "Équipe", "Options", "Prêt ✓"}},
        Walk{StationRole::monteur, {"Tournage", "Rejoindre l'équipe", "Projet", "Ton disque", "Ton nom", "Prêt ✓"}},
        Walk{StationRole::stationArchive, {"Tournage", "Disque d'archive", "Projet", "Prêt ✓"}},
        Walk{StationRole::seul, {"Tournage", "Projet", "Disques", "Équipe", "Options", "Prêt ✓"}}),
    [](const ::testing::TestParamInfo<Walk>& info) { return std::to_string(int(info.param.role)); });

// The place in the steps outlives the window and the application; a shorter list lands on its own last step; an
// archive station left half-way comes back as the role of the settings.
// The role page with its second question open shows every text whole at the window's smallest, middle and large
// sizes: the role cards' titles and lines, the tiles and the links.
TEST_F(TournageWizardTest, TheRolePageShowsEveryTextWholeAtEveryWindowSize) {
  startWizard();
  TournageWizard& w = showWizard();
  click(w.roleChooser()->several());
  ASSERT_TRUE(waitUntil([&] { return w.roleChooser()->station()->isVisible(); }, 2000));
  QWidget* host = hosts_.back().get();
  for (const QSize window : {QSize(1080, 620), QSize(1200, 700), QSize(1600, 900)}) {
    const std::string size = std::to_string(window.width()) + "x" + std::to_string(window.height());
    host->resize(window - QSize(237, 0));
    settle();
    QApplication::processEvents();
    if (qEnvironmentVariableIsSet("VANTEL_SHOTS_DIR"))
      host->grab().save(qEnvironmentVariable("VANTEL_SHOTS_DIR") + QStringLiteral("/wizard-role-") +
                        QString::fromStdString(size) + QStringLiteral(".png"));
    const QStringList cut = cutTexts(host);
    EXPECT_TRUE(cut.isEmpty()) << size << ":\n" << cut.join(u'\n').toStdString();
  }
}

TEST_F(TournageWizardTest, ThePlaceIsKeptAcrossARestartAndClampedToTheRolesSteps) {
  startWizard([](AppSettings& s) { s.eventRole = StationRole::central; });
  {
    TournageWizard& w = showWizard();
    ASSERT_EQ(w.role(), StationRole::central) << "the role comes from the settings";
    EXPECT_EQ(w.progressText()->text(), QStringLiteral("Étape 1 / 7"));
    click(w.nextButton());
    click(w.nextButton());
    clickTile(w.projectTiles(), EventTest::project);
    click(w.nextButton());
    ASSERT_EQ(title(w), QStringLiteral("Disques"));
  }
  // A restart: a new model and a new window on the same settings.
  hosts_.clear();
  startWizard([](AppSettings& s) { s.eventRole = StationRole::central; });
  TournageWizard& w = showWizard();
  EXPECT_EQ(title(w), QStringLiteral("Disques"));
  EXPECT_EQ(w.progressText()->text(), QStringLiteral("Étape 4 / 7"));
  EXPECT_TRUE(w.previousButton()->isVisible());
  clickTile(w.mirrorTiles(), QStringLiteral("BLEU"));
  click(w.nextButton());
  click(w.nextButton());
  ASSERT_EQ(w.nextButton()->text(), QStringLiteral("Terminer"));
  click(w.nextButton());
  ASSERT_EQ(w.step(), Step::ready);
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_EQ(QSettings().value(TournageWizard::stepKey).toInt(), 6);

  // The role changed on the full form: the central computer's summary (7th step) is this computer alone's 6th.
  click(w.allSettingsButton());
  for (SetupRoleTile* t : setup_->roleTiles())
    if (t->role() == StationRole::seul) click(t);
  click(setup_->backToWizardButton());
  ASSERT_EQ(w.role(), StationRole::seul);
  EXPECT_EQ(w.step(), Step::ready);
  EXPECT_EQ(w.position(), 5);
  EXPECT_FALSE(w.progressRow()->isVisible());

  // "Modifier" moves the view only: coming back shows the summary again.
  click(w.modifyButton());
  EXPECT_EQ(title(w), QStringLiteral("Tournage"));
  EXPECT_EQ(w.progressText()->text(), QStringLiteral("Étape 1 / 6"));
  EXPECT_FALSE(w.previousButton()->isVisible());
  leaveAndComeBack();
  EXPECT_EQ(w.step(), Step::ready);

  // "Recommencer" keeps the answers given.
  click(w.modifyButton());
  click(w.nextButton());
  click(w.restartButton());
  EXPECT_EQ(w.position(), 0);
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_EQ(QSettings().value(TournageWizard::stepKey).toInt(), 0);

  // An archive station left half-way: the settings' role, from its first step.
  pickRole(w, StationRole::stationArchive);
  click(w.nextButton());
  ASSERT_EQ(title(w), QStringLiteral("Disque d'archive"));
  EXPECT_EQ(model().settings().eventRole, StationRole::seul);
  leaveAndComeBack();
  EXPECT_EQ(w.role(), StationRole::seul);
  EXPECT_EQ(title(w), QStringLiteral("Tournage"));
  EXPECT_EQ(w.progressText()->text(), QStringLiteral("Étape 1 / 6"));
}

// An archive station's set-up left half-way, whichever way the form is made again (the screen left for another and
// shown anew, the application started again), starts again at the role step of the settings' role, never on a step
// of that role's road under the archive's step number; the archive chosen again goes on from there.
TEST_F(TournageWizardTest, AnArchiveStationLeftHalfWayStartsAgainAtTheRoleStep) {
  struct Case {
    const char* name;
    int stepsIn;  // the archive road's steps passed before leaving
    bool restart;
  };
  for (const Case& c : {Case{"disk step, screen made anew", 1, false}, Case{"project step, screen made anew", 2, false},
                        Case{"disk step, application started again", 1, true}}) {
    SCOPED_TRACE(c.name);
    hosts_.clear();
    SettingsWriter::remove(TournageWizard::stepKey);
    startWizard();
    {
      TournageWizard& w = showWizard();
      pickRole(w, StationRole::stationArchive);
      for (int i = 0; i < c.stepsIn; ++i) {
        if (w.step() == Step::archiveDisk) clickTile(w.archiveDiskTiles(), QStringLiteral("COFFRE"));
        click(w.nextButton());
      }
      ASSERT_EQ(w.position(), c.stepsIn);
      ASSERT_EQ(w.progressText()->text(), QStringLiteral("Étape %1 / 4").arg(c.stepsIn + 1));
    }
    hosts_.clear();
    if (c.restart) startWizard();
    TournageWizard& w = showWizard();
    EXPECT_EQ(w.role(), StationRole::seul);
    EXPECT_EQ(title(w), QStringLiteral("Tournage"));
    EXPECT_EQ(w.progressText()->text(), QStringLiteral("Étape 1 / 6"));
    EXPECT_FALSE(w.previousButton()->isVisible());
    pickRole(w, StationRole::stationArchive);
    click(w.nextButton());
    EXPECT_EQ(title(w), QStringLiteral("Disque d'archive"));
    EXPECT_EQ(w.progressText()->text(), QStringLiteral("Étape 2 / 4"));
  }
}

// The screen left for another in the middle of the set-up and shown anew: every answer is still there, the archive
// disk as much as the project and the two disks, up to the start.
TEST_F(TournageWizardTest, TheAnswersStayWhenTheScreenIsLeftAndShownAgain) {
  AppModel& m = startWizard();
  {
    TournageWizard& w = showWizard();
    pickRole(w, StationRole::central);
    click(w.nextButton());
    click(w.nextButton());
    clickTile(w.projectTiles(), EventTest::project);
    click(w.nextButton());
    click(w.nextButton());
    click(w.nextButton());
    ASSERT_EQ(w.step(), Step::options);
    choose(w.archivePicker(), QStringLiteral("COFFRE"));
    ASSERT_EQ(setup_->archive(), kVault);
  }
  const auto leave = [&] {
    hosts_.clear();
    return &showWizard();
  };
  TournageWizard* w = leave();
  ASSERT_EQ(w->step(), Step::options);
  EXPECT_EQ(w->archivePicker()->currentText(), QStringLiteral("COFFRE"));
  click(w->nextButton());
  ASSERT_EQ(w->step(), Step::ready);

  w = leave();
  ASSERT_EQ(w->step(), Step::ready);
  QMap<QString, QString> rows;
  for (const auto& [label, value] : w->summary()) rows.insert(label, value);
  EXPECT_EQ(rows.value(QStringLiteral("Projet")), EventTest::project);
  EXPECT_EQ(rows.value(QStringLiteral("Travail")), QStringLiteral("ROUGE"));
  EXPECT_EQ(rows.value(QStringLiteral("Sauvegarde")), QStringLiteral("BLEU"));
  EXPECT_EQ(rows.value(QStringLiteral("Archive"), QStringLiteral("(none)")), QStringLiteral("COFFRE"));
  click(w->allSettingsButton());
  EXPECT_EQ(setup_->archivePicker()->currentText(), QStringLiteral("COFFRE")) << "the full form has it too";
  click(setup_->backToWizardButton());

  click(w->startButton());
  ASSERT_TRUE(waitUntil([&] { return m.event().has_value(); }, 20000)) << "no event started";
  EXPECT_EQ(m.event()->archiveUUID, std::optional(kVault));
  EXPECT_EQ(m.event()->mirrorUUID, std::optional(EventTest::backupUUID));
  EXPECT_FALSE(m.events().setupDraft().has_value()) << "the next set-up starts afresh";
}

// The project page offers the first twelve names in code-point order, the chosen one even when unlisted, and makes
// a new project through the set-up's sheet, whose typed name becomes a valid folder name before any folder is made.
TEST_F(TournageWizardTest, TheProjectPageOffersTwelveNamesAndMakesANewProjectWithAValidName) {
  AppModel& m = startWizard();
  for (const char* name :
       {"P-b", "P-A", "P-C", "P-d", "P-E", "P-F", "P-G", "P-H", "P-I", "P-J", "P-K", "P-L", "P-M", "P-N"})
    QDir().mkpath(workRoot_ + u'/' + QLatin1String(name));
  m.projectsModel().refresh(false);
  ASSERT_TRUE(waitUntil([&] { return m.projectsModel().projects().size() == 15; }));
  TournageWizard& w = showWizard();
  pickRole(w, StationRole::seul);
  click(w.nextButton());
  ASSERT_EQ(w.step(), Step::project);
  const QStringList first = w.projectTiles()->titles();
  EXPECT_EQ(first, (QStringList{"P-A", "P-C", "P-E", "P-F", "P-G", "P-H", "P-I", "P-J", "P-K", "P-L", "P-M", "P-N",
                                "Nouveau projet"}))
      << "upper case before lower case, twelve at most, then the new project";

  click(w.projectTiles()->tiles().last());
  QDialog* sheet = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (sheet = setup_->findChild<QDialog*>()) && sheet->isVisible(); }))
      << "\"Nouveau projet\" opens the set-up's sheet";
  auto* name = sheet->findChild<QLineEdit*>(QStringLiteral("projectName"));
  ASSERT_NE(name, nullptr);
  QTest::keyClicks(name, QStringLiteral("Festival/../2026 ete"));
  click(sheet->findChild<QPushButton*>(QStringLiteral("createButton")));
  ASSERT_TRUE(waitUntil([&] { return w.projectTiles()->chosen() == QStringLiteral("P-Festival2026Ete"); }, 10000))
      << w.projectTiles()->titles().join(u'|').toStdString();
  EXPECT_TRUE(QFileInfo(workRoot_ + QStringLiteral("/P-Festival2026Ete")).isDir());
  EXPECT_FALSE(QFileInfo::exists(workRoot_ + QStringLiteral("/P-Festival")));
  EXPECT_TRUE(w.nextButton()->isEnabled());
}

// Before the station joins, its share reads no status of the central computer: the project page offers the
// shoot the central computer announces on the network, and a click takes it; none is offered once it is chosen.
TEST_F(TournageWizardTest, TheStationsProjectPageOffersTheShootTheCentralAnnounces) {
  std::optional<QString> announced = QStringLiteral("P-Annonce");
  linking_.invitation = [&announced] { return announced; };
  startWizard();
  TournageWizard& w = showWizard();
  pickRole(w, StationRole::monteur);
  click(w.nextButton());
  click(w.nextButton());
  ASSERT_EQ(w.step(), Step::project);
  QPushButton* central = w.centralProjectButton();
  ASSERT_TRUE(central->isVisible());
  EXPECT_EQ(central->text(), QStringLiteral("Utiliser « P-Annonce » (ordinateur central)"));
  click(central);
  EXPECT_EQ(w.projectTiles()->chosen(), QStringLiteral("P-Annonce"));
  EXPECT_FALSE(central->isVisible()) << "the project chosen is the central's: nothing more to offer";
  EXPECT_TRUE(w.nextButton()->isEnabled());

  announced.reset();
  w.refresh();
  EXPECT_FALSE(central->isVisible());
}

// A station's own disk is often new here: the disk step offers a plugged-in disk of no role after the work disks,
// and choosing it makes it a work disk. Joining opens that disk to the central first, and only then starts.
TEST_F(TournageWizardTest, AStationJoinsWithANewDiskOpenedToTheCentralFirst) {
  const QString uuid = QStringLiteral("uuid-montage");
  QString opened;
  std::function<void()> whenOpened;
  linking_.openWorkDisk = [&](const QString& work, const std::function<void()>& done) {
    opened = work;
    whenOpened = done;
  };
  AppModel& m = startWizard();
  disk(QStringLiteral("MONTAGE"), uuid);
  TournageWizard& w = showWizard();
  pickRole(w, StationRole::monteur);
  while (w.step() != Step::myDisk) {
    if (w.step() == Step::project) clickTile(w.projectTiles(), EventTest::project);
    click(w.nextButton());
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(w.myDiskTiles()->titles(), (QStringList{QStringLiteral("ROUGE"), QStringLiteral("MONTAGE")}))
      << "not the backup or archive disks";
  clickTile(w.myDiskTiles(), QStringLiteral("MONTAGE"));
  EXPECT_EQ(w.myDiskTiles()->chosen(), QStringLiteral("MONTAGE"));
  EXPECT_TRUE(m.settings().roleUUIDs().contains(uuid));
  EXPECT_EQ(m.settings().workDisks.last().uuid, uuid);
  while (w.step() != Step::ready) click(w.nextButton());
  ASSERT_EQ(w.startButton()->text(), QStringLiteral("Rejoindre le tournage"));
  click(w.startButton());
  EXPECT_EQ(opened, uuid);
  settle();
  EXPECT_FALSE(m.event().has_value()) << "joined before the disk was opened";
  EXPECT_FALSE(w.startButton()->isEnabled()) << "a second click would open it twice";
  ASSERT_TRUE(whenOpened);
  whenOpened();
  ASSERT_TRUE(waitUntil([&] { return m.event().has_value(); }, 20000)) << "not joined once the disk was opened";
  EXPECT_EQ(m.event()->workUUID, uuid);
}

// Each disk row offers the disks of its role; a network disk says so; a choice is never cleared by another row.
TEST_F(TournageWizardTest, TheDiskRowsOfferTheDisksOfTheirRoleAndKeepEachChoice) {
  const QString share = volumeFolder(QStringLiteral("PARTAGE"), false);
  startWizard();
  mount(share, std::nullopt, 4'000'000'000'000, QStringLiteral("nas.local"));
  // A network share counts as a disk once it has a role: here a second work disk.
  QString netUUID;
  for (const VolumeIdentity& v : model().volumes())
    if (v.isNetwork()) netUUID = v.uuid;
  ASSERT_FALSE(netUUID.isEmpty());
  model().settingsModel().changeSettings([&](AppSettings& s) { s.workDisks.append({netUUID, QString()}); });
  TournageWizard& w = showWizard();
  pickRole(w, StationRole::seul);
  click(w.nextButton());
  clickTile(w.projectTiles(), EventTest::project);
  click(w.nextButton());
  ASSERT_EQ(w.step(), Step::disks);

  EXPECT_EQ(w.workTiles()->titles(), (QStringList{QStringLiteral("ROUGE"), QStringLiteral("PARTAGE")}))
      << "the work disks in the settings' order";
  const QStringList backups = w.mirrorTiles()->titles();
  EXPECT_TRUE(backups.contains(QStringLiteral("BLEU")) && backups.contains(QStringLiteral("COFFRE")) &&
              backups.contains(QStringLiteral("PARTAGE")) && !backups.contains(QStringLiteral("ROUGE")))
      << backups.join(u'|').toStdString();
  for (WizardTile* t : w.workTiles()->tiles())
    if (t->text() == QStringLiteral("PARTAGE")) {
      EXPECT_TRUE(t->line().endsWith(QStringLiteral(" · réseau"))) << t->line().toStdString();
    }

  // The network disk as backup, then as work disk: the backup stays chosen though no longer offered.
  clickTile(w.mirrorTiles(), QStringLiteral("PARTAGE"));
  clickTile(w.workTiles(), QStringLiteral("PARTAGE"));
  EXPECT_EQ(w.workTiles()->chosen(), QStringLiteral("PARTAGE"));
  EXPECT_EQ(w.mirrorTiles()->chosen(), QString());
  EXPECT_FALSE(w.mirrorTiles()->titles().contains(QStringLiteral("PARTAGE")));
  EXPECT_TRUE(w.nextButton()->isEnabled()) << "both disks are still chosen";
  clickTile(w.workTiles(), QStringLiteral("ROUGE"));
  EXPECT_EQ(w.mirrorTiles()->chosen(), QStringLiteral("PARTAGE"));

  // The archive station never archives onto a network disk.
  click(w.restartButton());
  pickRole(w, StationRole::stationArchive);
  click(w.nextButton());
  ASSERT_EQ(w.step(), Step::archiveDisk);
  EXPECT_FALSE(w.archiveDiskTiles()->titles().contains(QStringLiteral("PARTAGE")))
      << w.archiveDiskTiles()->titles().join(u'|').toStdString();
}

// Two disks bought together and both named « SAUVEGARDE », one for the work and one for the backup, and two archive
// disks of one name the library knows: each tile, each archive choice and the summary say which disk it is by the
// beginning of its UUID, also where the other disk of that name is on another row.
TEST_F(TournageWizardTest, DisksOfOneNameReadApartOnTheTilesTheArchiveChoiceAndTheSummary) {
  const QString first = QStringLiteral("3f2a91c0-1111-4aaa-8bbb-000000000001");
  const QString second = QStringLiteral("77d0e5b2-2222-4ccc-8ddd-000000000002");
  AppModel& m = startWizard([&](AppSettings& s) {
    s.workDisks.append({first, QString()});
    s.backupDisks.append({second, QString()});
  });
  for (const auto& [folder, uuid] :
       {std::pair(QStringLiteral("SAUVEGARDE"), first), std::pair(QStringLiteral("SAUVEGARDE1"), second)})
    mountLabelled(volumeFolder(folder, false), uuid, QStringLiteral("SAUVEGARDE"),
                  QStringLiteral("/dev/") + folder.toLower());
  for (const char* uuid : {"c41b7e00-3333-4eee-8fff-000000000003", "d99e0000-4444-4eee-8fff-000000000004"})
    m.db()->upsertVolume({QString::fromLatin1(uuid), QStringLiteral("ARCHIVE"), false,
                          QStringLiteral("/media/ARCHIVE")},
                         1);
  settle();
  TournageWizard& w = showWizard();
  pickRole(w, StationRole::central);
  click(w.nextButton());
  ASSERT_EQ(w.step(), Step::link);
  click(w.nextButton());
  clickTile(w.projectTiles(), EventTest::project);
  click(w.nextButton());
  ASSERT_EQ(w.step(), Step::disks);

  EXPECT_EQ(w.workTiles()->titles(), (QStringList{QStringLiteral("ROUGE"), QStringLiteral("SAUVEGARDE · 3f2a")}));
  clickTile(w.workTiles(), QStringLiteral("SAUVEGARDE · 3f2a"));
  // The other one alone of its name on the backup row still says which one it is.
  const QStringList backups = w.mirrorTiles()->titles();
  EXPECT_TRUE(backups.contains(QStringLiteral("SAUVEGARDE · 77d0")) && !backups.contains(QStringLiteral("SAUVEGARDE")))
      << backups.join(u'|').toStdString();
  clickTile(w.mirrorTiles(), QStringLiteral("SAUVEGARDE · 77d0"));
  click(w.nextButton());
  ASSERT_EQ(w.step(), Step::team);
  click(w.nextButton());
  ASSERT_EQ(w.step(), Step::options);
  ASSERT_TRUE(waitUntil([&] { return w.archivePicker()->count() >= 4; })) << "the library's disks are read";
  QStringList archives;
  for (int i = 0; i < w.archivePicker()->count(); ++i) archives << w.archivePicker()->itemText(i);
  archives.sort();
  EXPECT_EQ(archives, (QStringList{QStringLiteral("ARCHIVE · c41b"), QStringLiteral("ARCHIVE · d99e"),
                                   QStringLiteral("Aucune"), QStringLiteral("COFFRE")}));
  choose(w.archivePicker(), QStringLiteral("ARCHIVE · d99e"));
  click(w.nextButton());
  ASSERT_EQ(w.step(), Step::ready);

  QMap<QString, QString> summary;
  for (const auto& [label, value] : w.summary()) summary.insert(label, value);
  EXPECT_EQ(summary.value(QStringLiteral("Travail")), QStringLiteral("SAUVEGARDE · 3f2a"));
  EXPECT_EQ(summary.value(QStringLiteral("Sauvegarde")), QStringLiteral("SAUVEGARDE · 77d0"));
  EXPECT_EQ(summary.value(QStringLiteral("Archive")), QStringLiteral("ARCHIVE · d99e"));
}

}  // namespace

namespace {

// A 1920 × 1080 screen at 200 % leaves the wizard 960 − 237 pixels beside the sidebar and about 480 in height: each
// step of the central computer's walk shows its texts whole and keeps « Suivant » on the screen.
TEST_F(TournageWizardTest, EachStepFitsAWindowAtTwoHundredPercent) {
  startWizard();
  TournageWizard& w = showWizard();
  QWidget* host = hosts_.back().get();
  host->resize(960 - 237, 480);
  pickRole(w, StationRole::central);
  for (int at = 0; at < 7 && w.nextButton()->isVisible(); ++at) {
    const std::string step = title(w).toStdString();
    SCOPED_TRACE(step);
    if (w.step() == Step::project) clickTile(w.projectTiles(), EventTest::project);
    settle();
    QApplication::processEvents();
    const QStringList cut = cutTexts(host);
    EXPECT_TRUE(cut.isEmpty()) << cut.join(u'\n').toStdString();
    QPushButton* next = w.nextButton();
    // Below the fold of a scrolling page is within reach: the page scrolls to it, by the wheel or by Tab.
    QScrollArea* page = nullptr;
    for (QWidget* p = next->parentWidget(); p && p != host; p = p->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(p)) page = scroll;
    if (page) {
      page->ensureWidgetVisible(next);
      QApplication::processEvents();
    }
    EXPECT_TRUE(host->rect().contains(QRect(next->mapTo(host, QPoint(0, 0)), next->size())))
        << "« " << next->text().toStdString() << " » is out of reach, at " << next->mapTo(host, QPoint(0, 0)).y()
        << " px in a window " << host->height() << " px high";
    if (!next->isEnabled()) break;
    click(next);
  }
}

}  // namespace
