// The editing page driven by clicks and keys in the settings window: the linked applications' rows, the Premiere
// and auto-open switches, the proxy engine and disk, the Resolve folders, the timeline size and rate, and the
// Resolve project server block with its panel, on real parts and a server whose system the test plays.
#include "app/editing/resolve_server.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/editing_page.h"
#include "app/screens/settings/resolve_server_panel.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/shell/assistant_sheet.h"
#include "app/screens/shell/setup_gate.h"
#include "app/screens/shell/theme.h"
#include "app/settings/tests/settings_bench.h"
#include "core/integrations/resolve_prep_request.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <mutex>

namespace {

using vantel::test::waitUntil;

// Handles the events already posted, in several rounds because handling one can post another. It
// does not wait for work on other threads; tests use waitUntil for that.
void settle() {
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
}

// Entries without text, such as separators, are left out, so the size of this list can be smaller
// than the combo's count().
QStringList itemsOf(QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i)
    if (!combo->itemText(i).isEmpty()) items << combo->itemText(i);
  return items;
}

// Opens the list with a click and clicks the entry.
void pick(QComboBox* combo, const QString& text) {
  // A failed ASSERT returns from this helper only; the test that called it goes on, and its own
  // expectations then fail as well.
  ASSERT_NE(combo, nullptr);
  const int index = combo->findText(text);
  ASSERT_GE(index, 0) << "no entry " << text.toStdString() << " in " << itemsOf(combo).join(u'|').toStdString();
  QTest::mouseClick(combo, Qt::LeftButton);
  QAbstractItemView* view = combo->view();
  ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }, 3000));
  // The position is taken in the view's model, with the combo's column and root, since the click
  // goes to the view and not to the combo.
  const QModelIndex at = view->model()->index(index, combo->modelColumn(), view->rootIndex());
  // An entry scrolled out of sight would have a rectangle outside the viewport, and the click
  // would miss it.
  view->scrollTo(at);
  // The open list takes no click in the first moments after it opens (the opening click's own release).
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
  settle();
}

// The toggle of a setting row is at its trailing end: click it where a user would.
void click(QAbstractButton* b) {
  ASSERT_NE(b, nullptr);
  // A control inside the closed fold is not visible, so tests call unfold before clicking one.
  ASSERT_TRUE(b->isVisible());
  // The point is 8 pixels from the left edge of the button, at half its height: (8, 15) for a
  // button 30 pixels high.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
  settle();
}

// Plays the system that ResolveServer talks to. Tests set the answers through the atomics and read
// back which hosts were probed. The probes run on other threads, hence the atomics and the lock.
struct ServerWorld {
  std::atomic<int> probes{0};
  std::mutex lock;  // the probes run on the pool
  // Read it through probed(), which copies it under the lock; a probe may be appending at the same
  // moment.
  QStringList probedHosts;
  // Read at the moment of each probe, so a change applies from the next probe on and leaves
  // results already given alone.
  std::atomic<bool> answer{true};
  std::atomic<bool> running{false};
  QStringList probed() {
    std::lock_guard g(lock);
    return probedHosts;
  }
  // Several of these functions keep a pointer to this object, so it must outlive the server that
  // receives them.
  ResolveServer::System system() {
    ResolveServer::System s;
    s.projectServerInstalled = [] { return false; };
    s.resolveRunning = [this] { return running.load(); };
    // Two fixed addresses, which the panel test expects back in this order with these labels.
    s.addresses = [] {
      return QList<ResolveServerProbe::Address>{{QStringLiteral("Ethernet ou Wi-Fi"), QStringLiteral("192.168.1.20")},
                                                {QStringLiteral("Câble Thunderbolt"), QStringLiteral("169.254.3.4")}};
    };
    // The host is recorded before the count goes up: a test that sees the new count also finds the
    // host in the list. The inner block releases the lock before the rest runs.
    s.probe = [this](const QString& host, quint16) {
      {
        std::lock_guard g(lock);
        probedHosts << host;
      }
      ++probes;
      return answer.load();
    };
    // Gives a token that is not null and holds nothing, so the test computer's own sleep settings
    // are left alone.
    s.keepAwake = [](const QString&) { return std::make_shared<int>(0); };
    s.notify = [](const QString&, const QString&) {};
    // Each backup succeeds at once with this message, which the backup test looks for in the
    // panel.
    s.backup = [](const QMap<QString, QString>&, const QDateTime&) {
      return ResolveServer::System::BackupOutcome{true, QStringLiteral("Projet sauvegardé.")};
    };
    s.now = [] { return QDateTime::currentDateTime(); };
    return s;
  }
};

// Each test gets its own bench, server and settings window. The server reads and changes the same
// settings record as the page, so a choice made by a click can be checked in bench_.record().
class EditingPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    // Clears what an earlier test may have stored, so that each one starts from the same state.
    QSettings().clear();
    ResolveServer::Inputs in;
    // Returns a reference to the bench's record and not a copy, so the server sees later changes.
    // The explicit return type is needed: without it the lambda would return a copy.
    in.settings = [this]() -> const AppSettings& { return bench_.record(); };
    in.changeSettings = [this](const std::function<void(AppSettings&)>& c) { bench_.changeSettings(c); };
    // No event, no central status, no volumes and no project disks: the server has nothing but the
    // settings to go by.
    in.eventActive = [] { return false; };
    in.centralStatus = [] { return std::optional<QJsonObject>(); };
    in.volumes = [] { return QList<VolumeIdentity>(); };
    in.projectDisk = [] { return QMap<QString, QString>(); };
    server_ = std::make_unique<ResolveServer>(in, world_.system());
  }

  // The settings window as the application opens it, on the editing page chosen in its sidebar.
  EditingPage* open(bool resolveInstalled = true, bool proxyGenerator = false) {
    window_ = std::make_unique<SettingsWindow>(bench_.parts(), chooser_);
    EditingPage::Services services;
    // Resolve is the one application that can be found here. The flags are captured by value,
    // because the page calls these functions later, when the arguments of open may be gone.
    services.location = [resolveInstalled](LinkedApp app) -> std::optional<QString> {
      if (app == LinkedApp::resolve && resolveInstalled) return QStringLiteral("/opt/resolve/bin/resolve");
      return std::nullopt;
    };
    services.captureOneInstalled = [] { return false; };
    services.proxyGenerator = [proxyGenerator]() -> std::optional<QString> {
      if (proxyGenerator) return QStringLiteral("/Applications/Blackmagic Proxy Generator.app");
      return std::nullopt;
    };
    // Keeps each list in order, so that a test can check how many times the page sent one and what
    // it held each time.
    services.setResolveFolders = [this](const QStringList& folders) { enabled_.append(folders); };
    services.server = server_.get();
    window_->setEditingServices(services);
    window_->resize(900, 700);
    // The window must be shown: the clicks and the isVisible checks of the tests depend on it.
    window_->show();
    QListWidget* sidebar = window_->sidebar();
    // Found by its text, so the test does not depend on the order of the sidebar.
    for (int i = 0; i < sidebar->count(); ++i)
      if (sidebar->item(i)->text() == QStringLiteral("Montage"))
        QTest::mouseClick(sidebar->viewport(), Qt::LeftButton, {}, sidebar->visualItemRect(sidebar->item(i)).center());
    settle();
    // Null when the click opened another page or none. A function that returns a value cannot use
    // ASSERT, so the failure is noted here and each test checks the pointer before using it.
    auto* page = qobject_cast<EditingPage*>(window_->page());
    EXPECT_NE(page, nullptr) << "the editing page did not open";
    // The page looks for the installed applications off the main thread: as a user would, wait for its answer.
    if (page) {
      EXPECT_TRUE(QTest::qWaitFor([page] { return page->probed(); }, 5000));
    }
    return page;
  }
  // Clicks only when the fold is closed, so calling it on an open one leaves it open.
  void unfold(EditingPage* page) {
    if (!page->fold()->isOpen()) QTest::mouseClick(page->fold()->button(), Qt::LeftButton);
    settle();
  }

  // The order of the members matters. They are destroyed from last to first, so the window goes
  // before the server it points to, and both go before the bench and the world that their
  // functions use.
  SettingsBench bench_;
  FakeFolderChooser chooser_;
  ServerWorld world_;
  std::unique_ptr<ResolveServer> server_;
  std::unique_ptr<SettingsWindow> window_;
  QList<QStringList> enabled_;
};

TEST_F(EditingPageTest, ANewRecordShowsTheDefaults) {
  EditingPage* page = open();
  ASSERT_NE(page, nullptr);
  unfold(page);
  EXPECT_TRUE(page->autoOpen()->isChecked());
  EXPECT_FALSE(page->premiere()->isChecked());
  EXPECT_EQ(page->proxyEngine()->currentText(), QStringLiteral("Aucun"));  // although the engine is ffmpeg
  EXPECT_EQ(itemsOf(page->proxyEngine()),
            (QStringList{QStringLiteral("Aucun"), QStringLiteral("FFmpeg (dans l'app)")}));
  EXPECT_EQ(page->proxyDisk()->currentText(), QStringLiteral("— Aucun —"));
  // Compared with a fresh AppSettings instead of a fixed list, so the check follows the defaults
  // if they change.
  for (const QString& f : EditingPage::resolveFolderChoices())
    EXPECT_EQ(page->resolveFolder(f)->isChecked(), AppSettings().resolveFolders.contains(f)) << f.toStdString();
  EXPECT_EQ(page->timelineSize()->currentText(), QStringLiteral("UHD 4K · 3840 × 2160"));
  EXPECT_FALSE(page->customSizeRow()->isVisible());
  EXPECT_EQ(page->timelineRate()->currentData().toDouble(), 25.0);
  EXPECT_EQ(page->timelineRate()->count(), 8);
  EXPECT_EQ(page->templateStatus()->text(),
            QStringLiteral(
                "Modèle intégré : les dossiers de la liste ci-dessous sont créés dans chaque nouveau projet."));
  // Resolve found, the photo applications not: their rows say so and the style field is absent.
  EXPECT_EQ(page->appBadge(LinkedApp::resolve)->text(), QStringLiteral("✓ Détecté"));
  EXPECT_EQ(page->appBadge(LinkedApp::captureOne)->text(), QStringLiteral("− Pas installé"));
  EXPECT_EQ(page->appBadge(LinkedApp::lightroom)->text(), QStringLiteral("− Pas installé"));
  EXPECT_FALSE(page->captureOneStyle()->isVisible());
  // Opening and unfolding the page must store nothing; filling the controls could otherwise count
  // as a user's change.
  EXPECT_EQ(bench_.saves, 0);
}

// The switch and the stored flag are opposites: switch on means neverAutoOpen is false. Each
// switch is clicked twice, to check the way back as well.
TEST_F(EditingPageTest, SwitchesStoreAutoOpenInvertedAndThePremiereFile) {
  EditingPage* page = open();
  ASSERT_NE(page, nullptr);
  click(page->premiere());
  EXPECT_TRUE(bench_.record().premiereXML);
  click(page->autoOpen());
  EXPECT_TRUE(bench_.record().neverAutoOpen);
  EXPECT_FALSE(page->autoOpen()->isChecked());
  click(page->autoOpen());
  EXPECT_FALSE(bench_.record().neverAutoOpen);
  click(page->premiere());
  EXPECT_FALSE(bench_.record().premiereXML);
}

// The picker stands for two stored values, whether to launch and which engine. "Aucun" clears the
// first and leaves the second, so the ffmpeg choice is still in the record.
TEST_F(EditingPageTest, TheEngineChoiceKeepsTheLastEngineWhenTurnedOff) {
  EditingPage* page = open();
  ASSERT_NE(page, nullptr);
  pick(page->proxyEngine(), QStringLiteral("FFmpeg (dans l'app)"));
  EXPECT_TRUE(bench_.record().launchProxyGenerator);
  EXPECT_EQ(bench_.record().proxyEngine, ProxyEngine::ffmpeg);
  pick(page->proxyEngine(), QStringLiteral("Aucun"));
  EXPECT_FALSE(bench_.record().launchProxyGenerator);
  EXPECT_EQ(bench_.record().proxyEngine, ProxyEngine::ffmpeg);
  EXPECT_FALSE(page->proxyGeneratorWarning()->isVisible());

  // Proxy Generator stored but missing: not offered, and the warning shows whatever the picker shows.
  bench_.changeSettings([](AppSettings& s) {
    s.proxyEngine = ProxyEngine::blackmagic;
    s.launchProxyGenerator = false;
  });
  settle();
  EXPECT_EQ(itemsOf(page->proxyEngine()),
            (QStringList{QStringLiteral("Aucun"), QStringLiteral("FFmpeg (dans l'app)")}));
  EXPECT_TRUE(page->proxyGeneratorWarning()->isVisible());
  EXPECT_EQ(page->proxyGeneratorWarning()->text(),
            QStringLiteral("Proxy Generator introuvable sur cet ordinateur : choisis FFmpeg."));
}

// Of the three disks mounted, only SSD PROXY is offered: the network share and the disk without a
// path are filtered out. The stored identifier matches none of them, so it gets an entry of its
// own, showing its first eight characters: 0123456789abcdef becomes 01234567….
TEST_F(EditingPageTest, TheProxyDiskListsLocalDisksAndKeepsAnUnpluggedOneShown) {
  bench_.setMounted({{QStringLiteral("uuid-ssd-1"), QStringLiteral("SSD PROXY"), true, QStringLiteral("/media/u/SSD")},
                     {QStringLiteral("net:nas/share"), QStringLiteral("NAS"), true, QStringLiteral("/mnt/nas")},
                     {QStringLiteral("uuid-noroot"), QStringLiteral("SANS RACINE"), false, std::nullopt}});
  bench_.changeSettings([&](AppSettings& s) { s.proxyDiskUUID = QStringLiteral("0123456789abcdef"); });
  EditingPage* page = open();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(itemsOf(page->proxyDisk()), (QStringList{QStringLiteral("— Aucun —"), QStringLiteral("SSD PROXY"),
                                                     QStringLiteral("Débranché (01234567…)")}));
  EXPECT_EQ(page->proxyDisk()->currentText(), QStringLiteral("Débranché (01234567…)"));
  pick(page->proxyDisk(), QStringLiteral("SSD PROXY"));
  EXPECT_EQ(bench_.record().proxyDiskUUID, QStringLiteral("uuid-ssd-1"));
  // Three entries became two: the unplugged one exists only while the record names it.
  EXPECT_EQ(itemsOf(page->proxyDisk()).size(), 2);  // the unplugged entry went with the value
  pick(page->proxyDisk(), QStringLiteral("— Aucun —"));
  EXPECT_EQ(bench_.record().proxyDiskUUID, std::nullopt);
  // A known disk left out by the filter has no entry at all.
  bench_.changeSettings([](AppSettings& s) { s.proxyDiskUUID = QStringLiteral("net:nas/share"); });
  settle();
  // The share is mounted, hence known, so it gets no unplugged entry either, although the record
  // names it.
  EXPECT_EQ(itemsOf(page->proxyDisk()), (QStringList{QStringLiteral("— Aucun —"), QStringLiteral("SSD PROXY")}));
}

// The list starts as 2-RUSHS, 4-GRAPHISMES, TIMELINES and AUTRE, with 3-SONS among them. The first
// click takes 3-SONS out, the second puts it back at the end, and the third adds 7-PHOTOS after
// it. AUTRE has no switch on the page and must survive each change.
TEST_F(EditingPageTest, ResolveFoldersStoreTheOrderTheyWereSwitchedOnIn) {
  bench_.changeSettings(
      [&](AppSettings& s) { s.resolveFolders.append(QStringLiteral("AUTRE")); });  // not offered, kept
  EditingPage* page = open();
  ASSERT_NE(page, nullptr);
  unfold(page);
  click(page->resolveFolder(QStringLiteral("3-SONS")));
  click(page->resolveFolder(QStringLiteral("3-SONS")));
  click(page->resolveFolder(QStringLiteral("7-PHOTOS")));
  const QStringList expected{QStringLiteral("2-RUSHS"), QStringLiteral("4-GRAPHISMES"), QStringLiteral("TIMELINES"),
                             QStringLiteral("AUTRE"),   QStringLiteral("3-SONS"),       QStringLiteral("7-PHOTOS")};
  EXPECT_EQ(bench_.record().resolveFolders, expected);
  ASSERT_EQ(enabled_.size(), 3);  // after each switch, the list the next preparations take
  EXPECT_EQ(enabled_.last(), expected);
  // The first list sent, after 3-SONS was switched off; the two later clicks must not have altered
  // it.
  EXPECT_EQ(enabled_[0], (QStringList{QStringLiteral("2-RUSHS"), QStringLiteral("4-GRAPHISMES"),
                                      QStringLiteral("TIMELINES"), QStringLiteral("AUTRE")}));
}

// 1920 × 1200 matches no listed size and 48 no listed rate, so the custom fields show and the rate
// picker gets a ninth entry.
TEST_F(EditingPageTest, TheTimelineSizeShowsItsCustomFieldsWhileNoRowMatches) {
  bench_.changeSettings([&](AppSettings& s) { s.timelineWidth = 1920; });
  bench_.changeSettings([&](AppSettings& s) { s.timelineHeight = 1200; });
  bench_.changeSettings([&](AppSettings& s) { s.timelineFPS = 48; });
  EditingPage* page = nullptr;
  {
    // The rates are written the French way even in a session in English (LANG=en_US.UTF-8).
    struct SessionLocale {
      // The English locale holds just for this block, while the page is built and its texts are
      // written. The destructor puts the system locale back even if something fails in between.
      SessionLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
      ~SessionLocale() { QLocale::setDefault(QLocale::system()); }
    } english;
    page = open();
  }
  ASSERT_NE(page, nullptr);
  unfold(page);
  EXPECT_EQ(page->timelineRate()->itemText(0), QStringLiteral("23,976 i/s"));
  EXPECT_EQ(page->timelineRate()->itemText(3), QStringLiteral("29,97 i/s"));
  EXPECT_EQ(page->timelineSize()->currentText(), QStringLiteral("Personnalisée…"));
  ASSERT_TRUE(page->customSizeRow()->isVisible());
  EXPECT_EQ(page->timelineRate()->count(), 9);
  EXPECT_EQ(page->timelineRate()->itemText(8), QStringLiteral("48 i/s"));
  EXPECT_EQ(page->timelineRate()->currentIndex(), 8);
  // 1080 typed in the height: the HD row matches and the fields go.
  page->customHeight()->setFocus();
  // Selected first, so that the typed digits replace 1200 instead of being added to it.
  page->customHeight()->selectAll();
  QTest::keyClicks(page->customHeight(), QStringLiteral("1080"));
  settle();
  // Stored while typing, with neither Enter nor a move to another field.
  EXPECT_EQ(bench_.record().timelineHeight, 1080);
  EXPECT_EQ(page->timelineSize()->currentText(), QStringLiteral("HD · 1920 × 1080"));
  EXPECT_FALSE(page->customSizeRow()->isVisible());
  // "Personnalisée…" keeps the fields shown while the picker shows the listed row; choosing a row keeps them too.
  pick(page->timelineSize(), QStringLiteral("Personnalisée…"));
  EXPECT_TRUE(page->customSizeRow()->isVisible());
  EXPECT_EQ(page->timelineSize()->currentText(), QStringLiteral("HD · 1920 × 1080"));
  pick(page->timelineSize(), QStringLiteral("Vertical 4K · 2160 × 3840"));
  EXPECT_EQ(bench_.record().timelineWidth, 2160);
  EXPECT_EQ(bench_.record().timelineHeight, 3840);
  EXPECT_TRUE(page->customSizeRow()->isVisible());
  // Taken by position, since the test above already checked that the first text is "23,976 i/s";
  // the stored value is the number 23.976.
  pick(page->timelineRate(), page->timelineRate()->itemText(0));
  EXPECT_EQ(bench_.record().timelineFPS, 23.976);
  EXPECT_EQ(page->timelineRate()->count(), 8);  // the stored 48 is gone with its entry
}

// What the fields take goes into the format of Resolve's new projects: no side of 0, below nor past what it takes.
TEST_F(EditingPageTest, TheCustomSizeTakesOnlySidesResolveAccepts) {
  // 1920 × 1200 is no listed size, which is what brings up the custom fields.
  bench_.changeSettings([&](AppSettings& s) { s.timelineWidth = 1920; });
  bench_.changeSettings([&](AppSettings& s) { s.timelineHeight = 1200; });
  EditingPage* page = open();
  ASSERT_NE(page, nullptr);
  unfold(page);
  ASSERT_TRUE(page->customSizeRow()->isVisible());
  // The cases share one record and run in order. 0 and -5 leave the 1920 already stored, 99999
  // ends at 9999, and 720 is taken as typed.
  const struct {
    const char* typed;
    int width;
  } cases[] = {{"0", 1920}, {"-5", 1920}, {"99999", 9999}, {"720", 720}};
  for (const auto& c : cases) {
    page->customWidth()->setFocus();
    page->customWidth()->selectAll();
    QTest::keyClicks(page->customWidth(), QString::fromLatin1(c.typed));
    // Tab leaves the field, which makes the spin box settle a text that is not a valid value, such
    // as 0.
    QTest::keyClick(page->customWidth(), Qt::Key_Tab);
    settle();
    EXPECT_EQ(bench_.record().timelineWidth, c.width) << c.typed;
    EXPECT_GE(page->customWidth()->value(), 16) << c.typed;
  }
  // A value stored by other means reaches Resolve within its bounds too.
  ResolvePrepRequest request;
  // Goes around the page and its fields: the request itself brings 0 up to 16 and 40000 down to
  // 32768 when it is written out.
  request.timelineWidth = 0;
  request.timelineHeight = 40000;
  EXPECT_EQ(request.toJson().value(QStringLiteral("timelineWidth")).toInt(), 16);
  EXPECT_EQ(request.toJson().value(QStringLiteral("timelineHeight")).toInt(), 32768);
}

// The block is not created at all, rather than hidden: the gate is null and no panel exists under
// the page.
TEST_F(EditingPageTest, WithoutResolveThereIsNoServerBlock) {
  EditingPage* page = open(false);
  ASSERT_NE(page, nullptr);
  unfold(page);
  EXPECT_EQ(page->serverGate(), nullptr);
  EXPECT_EQ(page->appBadge(LinkedApp::resolve)->text(), QStringLiteral("− Pas installé"));
  EXPECT_EQ(page->findChild<ResolveServerPanel*>(), nullptr);
}

TEST_F(EditingPageTest, TheServerIsSetUpFromItsGateAndItsPanel) {
  EditingPage* page = open();
  ASSERT_NE(page, nullptr);
  unfold(page);
  Shell::SetupGate* gate = page->serverGate();
  ASSERT_NE(gate, nullptr);
  // Nothing is chosen yet, so the gate shows its unconfigured tile; the checks below see it change
  // with the role.
  EXPECT_FALSE(gate->configured());
  QTest::mouseClick(gate->tile(), Qt::LeftButton);
  // The sheet is made by the click, so both its existence and its visibility are waited for.
  ASSERT_TRUE(waitUntil([&] { return gate->sheet() && gate->sheet()->isVisible(); }, 3000));
  auto* panel = gate->sheet()->findChild<ResolveServerPanel*>();
  ASSERT_NE(panel, nullptr);
  settle();
  // Not used: only the picker, the backup switch and row, the caption.
  EXPECT_FALSE(panel->addressField()->isVisible());
  EXPECT_FALSE(panel->statusRow()->isVisible());
  EXPECT_FALSE(panel->guidance()->isVisible());
  EXPECT_TRUE(panel->backupToggle()->isChecked());
  EXPECT_FALSE(panel->backupButton()->isEnabled());  // Resolve is not running

  // Hosting: a pass runs at once, the status and the addresses appear.
  world_.answer = true;
  // Choosing the role is enough to start a probe; no button is pressed here.
  pick(panel->rolePicker(), QStringLiteral("Héberge le serveur (ordinateur central)"));
  EXPECT_EQ(bench_.record().resolveServerRole, ResolveServerPlace::ceMac);
  EXPECT_TRUE(panel->statusRow()->isVisible());
  ASSERT_TRUE(waitUntil([&] { return panel->statusText()->text() == QStringLiteral("Le serveur répond ✓"); }, 5000))
      << panel->statusText()->text().toStdString();
  EXPECT_EQ(panel->statusColour(), Theme::greenDot());
  // Exactly one probe, to this computer itself: nothing was probed while the server was not in
  // use.
  EXPECT_EQ(world_.probed(), QStringList{QStringLiteral("127.0.0.1")});
  EXPECT_TRUE(panel->guidance()->text().startsWith(QStringLiteral("Cet ordinateur reste éveillé")));
  EXPECT_EQ(panel->addressRows(),
            (QList<QPair<QString, QString>>{{QStringLiteral("Ethernet ou Wi-Fi"), QStringLiteral("192.168.1.20")},
                                            {QStringLiteral("Câble Thunderbolt"), QStringLiteral("169.254.3.4")}}));
  EXPECT_TRUE(gate->configured());
  EXPECT_EQ(gate->summaryLabel()->text(), QStringLiteral("Sur cet ordinateur."));

  // Reaching another computer, no address yet: the green answer stays until a probe ends; nothing to probe.
  pick(panel->rolePicker(), QStringLiteral("Se connecte à l'ordinateur central"));
  ASSERT_TRUE(waitUntil([&] { return panel->statusText()->text() == QStringLiteral("Vérification…"); }, 5000));
  EXPECT_EQ(gate->summaryLabel()->text(), QStringLiteral("Sur un autre ordinateur : ."));
  EXPECT_TRUE(panel->addressField()->isVisible());
  // Counted before typing, to show further down that the digits alone start no probe. From here on
  // the server no longer answers, so the probe that Return starts must fail.
  const int before = world_.probes;
  world_.answer = false;
  QTest::keyClicks(panel->addressField(), QStringLiteral("10.0.0.7"));
  settle();
  EXPECT_EQ(bench_.record().resolveServerAddress, QStringLiteral("10.0.0.7"));
  EXPECT_EQ(world_.probes, before);  // typing alone does not probe
  // Return is what sends the typed address to a probe; the record already held it.
  QTest::keyClick(panel->addressField(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil(
      [&] {
        return panel->statusText()->text() ==
               QStringLiteral("L'ordinateur central ne répond pas : câble, adresse, ou serveur arrêté.");
      },
      5000));
  EXPECT_EQ(world_.probed().last(), QStringLiteral("10.0.0.7"));
  EXPECT_EQ(panel->statusColour(), Theme::red());
  EXPECT_EQ(gate->summaryLabel()->text(), QStringLiteral("Sur un autre ordinateur : 10.0.0.7."));

  // "Vérifier" probes again; the switch turns the backup off.
  world_.answer = true;
  // The address is unchanged, so only the new answer can turn the status from failure back to
  // success.
  QTest::mouseClick(panel->checkButton(), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return panel->statusText()->text() == QStringLiteral("Le serveur répond ✓"); }, 5000));
  click(panel->backupToggle());
  EXPECT_FALSE(bench_.record().resolveBackup);
}

TEST_F(EditingPageTest, TheBackupButtonRunsOneBackupAndShowsItsOutcome) {
  // Set before the page opens, because the panel reads it in the background when it opens and the
  // button stays disabled until then.
  world_.running = true;
  EditingPage* page = open();
  ASSERT_NE(page, nullptr);
  unfold(page);
  QTest::mouseClick(page->serverGate()->tile(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return page->serverGate()->sheet() && page->serverGate()->sheet()->isVisible(); }));
  auto* panel = page->serverGate()->sheet()->findChild<ResolveServerPanel*>();
  ASSERT_NE(panel, nullptr);
  // Whether Resolve runs is read in the background when the panel opens.
  ASSERT_TRUE(waitUntil([&] { return panel->backupButton()->isEnabled(); }, 5000));
  QTest::mouseClick(panel->backupButton(), Qt::LeftButton);
  // This is the message of ServerWorld's backup, so the outcome went through the server and back
  // to the panel.
  ASSERT_TRUE(waitUntil([&] { return panel->backupMessage()->text() == QStringLiteral("Projet sauvegardé."); }, 5000));
  EXPECT_TRUE(panel->backupMessage()->isVisible());
  EXPECT_FALSE(panel->backupProgress()->isVisible());
  // The time of the backup was stored in the same record, through the changeSettings function
  // given to the server.
  EXPECT_TRUE(bench_.record().lastResolveBackup.has_value());
}

}  // namespace
