// The copy of a project's proxies to the proxy disk, asked from the backups screen's row menu and from the project
// panel: only the proxies go, verified, byte for byte; the item waits for the disk and for the copy that runs; a
// copy that stops says what it left.
#include "app/cards/user_notices.h"
#include "app/root/app_import_services.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/backups/tests/backups_fixture.h"
#include "core/ingest/tests/string_printers.h"
#include "app/screens/backups/backups_view.h"
#include "app/screens/projects/project_panel.h"
#include "core/copy/xxh64.h"
#include "core/events/project_sync.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <atomic>

namespace {

class ProxyCopyTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ProjectSync::settle = std::chrono::milliseconds(20);
    AppSettings s;
    s.roleSoloMigrated = s.teamShareMigrated = true;
    s.workDisks = {{QStringLiteral("W1"), QString()}};
    s.proxyDiskUUID = QStringLiteral("X1");
    s.save();
  }
  // The model started, its notices recorded here (the card intake points them at the notifier when it is made).
  AppModel& begin() {
    AppModel& m = start();
    UserNotices::setSink([this](const UserNotice& n) { notices_ << n.title + QStringLiteral(" | ") + n.body; });
    return m;
  }
  void TearDown() override {
    UserNotices::setSink({});
    ModelTest::TearDown();
  }

  // P-Film on the work disk with two proxies and a clip; the proxy disk made but not plugged in.
  void seed() {
    work_ = volumeFolder(QStringLiteral("TRAVAIL"), false);
    mount(work_, QStringLiteral("W1"), 2'000'000'000'000);
    film_ = work_ + QStringLiteral("/P-Film");
    const QByteArray clip = QByteArray(4000, 'c');
    for (const auto& [path, bytes] : {std::pair{QStringLiteral("2-RUSHS/J1/A001.MP4"), clip},
                                      std::pair{QStringLiteral("8-PROXY/J1/A001.mov"), QByteArray(3000, 'p')},
                                      std::pair{QStringLiteral("2-RUSHS/J1/Proxy/B002.mov"), QByteArray(2000, 'b')}})
      vantel::test::writeFile(film_ + QLatin1Char('/') + path, bytes);
    model().db()->indexImported({QStringLiteral("W1"), QStringLiteral("TRAVAIL"), true, work_},
                                QStringLiteral("P-Film"),
                                {onDisk(QStringLiteral("W1"), QStringLiteral("2-RUSHS/J1/A001.MP4"), clip, film_)}, {},
                                {});
    model().bumpIndexVersion();
    model().projectsModel().refresh(false);
    proxyDisk_ = volumeFolder(QStringLiteral("PROXYS"), false);
    settle();
  }
  void plugProxyDisk() { mount(proxyDisk_, QStringLiteral("X1"), 1'000'000'000'000); }

  // The row menu's entries as they are when it opens.
  QList<QAction*> menuEntries(BackupsView& view) {
    QMenu* menu = view.actionsMenu(QStringLiteral("P-Film"));
    if (!menu) return {};
    QMetaObject::invokeMethod(menu, "aboutToShow");
    return menu->actions();
  }
  QAction* proxyEntry(BackupsView& view) {
    for (QAction* a : menuEntries(view))
      if (a->text().startsWith(QStringLiteral("Copier les nouveaux proxys"))) return a;
    return nullptr;
  }
  // Opens the row's menu with a click and clicks the proxy entry in it.
  void clickProxyEntry(BackupsView& view) {
    bool clicked = false;
    QTimer::singleShot(50, [&clicked] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
          for (QAction* a : menu->actions())
            if (a->text() == QStringLiteral("Copier les nouveaux proxys sur PROXYS")) {
              QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
              clicked = true;
              return;
            }
    });
    QTest::mouseClick(view.row(QStringLiteral("P-Film"))->findChild<QToolButton*>(QStringLiteral("actions")),
                      Qt::LeftButton);
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      QApplication::processEvents();
      return clicked;
    }));
  }
  bool waitForCopies(int done) {
    return vantel::test::waitUntil([&] {
      settle();
      return model().proxiesModel().proxyCopiesDone() == done;
    });
  }
  std::unique_ptr<BackupsView> showView() {
    auto view = std::make_unique<BackupsView>(model().settingsModel(), model().libraryModel(), model().disksModel(),
                                              model().backupsModel());
    view->setProxies(&model().proxiesModel());
    view->resize(900, 560);
    view->show();
    EXPECT_TRUE(vantel::test::waitUntil([&] {
      settle();
      return view->rowNames().contains(QStringLiteral("P-Film"));
    }));
    return view;
  }

  QString work_, film_, proxyDisk_;
  QStringList notices_;
};

}  // namespace

TEST_F(ProxyCopyTest, TheRowMenuCopiesOnlyTheProxiesVerified) {
  begin();
  seed();
  const auto view = showView();
  EXPECT_EQ(proxyEntry(*view), nullptr);  // the proxy disk is not plugged in
  plugProxyDisk();
  ASSERT_NE(proxyEntry(*view), nullptr);
  EXPECT_TRUE(proxyEntry(*view)->isEnabled());

  ASSERT_NO_FATAL_FAILURE(clickProxyEntry(*view));
  ASSERT_TRUE(waitForCopies(1));
  const QString onProxyDisk = proxyDisk_ + QStringLiteral("/P-Film/");
  for (const char* proxy : {"8-PROXY/J1/A001.mov", "2-RUSHS/J1/Proxy/B002.mov"})
    EXPECT_EQ(vantel::test::readFile(onProxyDisk + proxy), vantel::test::readFile(film_ + "/" + proxy)) << proxy;
  EXPECT_FALSE(QFileInfo::exists(onProxyDisk + "2-RUSHS/J1/A001.MP4"));
  EXPECT_EQ(notices_, QStringList{"Proxys de P-Film | 2 proxy(s) copié(s) et vérifié(s) sur PROXYS."});

  // Only what is new goes the next time; nothing new still says so.
  vantel::test::writeFile(film_ + "/8-PROXY/J1/A002.mov", QByteArray(1000, 'n'));
  ASSERT_NO_FATAL_FAILURE(clickProxyEntry(*view));
  ASSERT_TRUE(waitForCopies(2));
  ASSERT_NO_FATAL_FAILURE(clickProxyEntry(*view));
  ASSERT_TRUE(waitForCopies(3));
  EXPECT_EQ(notices_.mid(1), (QStringList{"Proxys de P-Film | 1 proxy(s) copié(s) et vérifié(s) sur PROXYS.",
                                          "Proxys de P-Film | 0 proxy(s) copié(s) et vérifié(s) sur PROXYS."}));
}

// The application quits while the proxies are copied to a slow proxy disk: the copy stops where it is, so the model
// is gone at once, and no proxy stands under its name on that disk unless it is whole.
TEST_F(ProxyCopyTest, QuittingDuringAProxyCopyStopsItAtOnce) {
  AppModel& m = begin();
  seed();
  plugProxyDisk();
  std::atomic<bool> copying = false;
  m.proxiesModel().setSync([&copying](const QString& source, const Destination& dest, const QString& folder,
                                      const MirrorSync::PathFilter& only, const std::stop_token& stop) {
    const auto slowDisk = [&](const CopyProgress& p) {
      if (p.phase.kind != CopyProgress::Phase::Kind::copying) return;
      copying = true;
      holdUntilStopped(stop);
    };
    return ProjectSync::run(source, dest, folder, only, slowDisk, stop);
  });
  m.proxiesModel().copyProxies(QStringLiteral("P-Film"));
  // The pool is not waited for: the copy holds it until the quit.
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    QCoreApplication::processEvents();
    return copying.load();
  }));

  QElapsedTimer quitting;
  quitting.start();
  model_.reset();
  settle();  // and the work it left on the pool
  EXPECT_LT(quitting.elapsed(), 3000);
  for (const char* proxy : {"/P-Film/8-PROXY/J1/A001.mov", "/P-Film/2-RUSHS/J1/Proxy/B002.mov"})
    if (QFileInfo::exists(proxyDisk_ + proxy)) {
      EXPECT_EQ(vantel::test::readFile(proxyDisk_ + proxy), vantel::test::readFile(work_ + proxy)) << proxy;
    }
  EXPECT_TRUE(notices_.isEmpty()) << notices_.join(QLatin1Char('\n')).toStdString();
}

// While a proxy copy runs, for this project or another, the entry is greyed out and a second request is dropped.
TEST_F(ProxyCopyTest, OneCopyAtATime) {
  AppModel& m = begin();
  seed();
  plugProxyDisk();
  std::atomic<bool> hold = true;
  std::atomic<int> runs = 0;
  m.proxiesModel().setSync([&](const QString& source, const Destination& dest, const QString& folder,
                               const MirrorSync::PathFilter& only, const std::stop_token& stop) {
    ++runs;
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ProjectSync::run(source, dest, folder, only, {}, stop);
  });
  const auto view = showView();
  ASSERT_NO_FATAL_FAILURE(clickProxyEntry(*view));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return runs == 1; }));
  EXPECT_EQ(m.proxiesModel().proxyCopyRunning(), QStringLiteral("P-Film"));
  EXPECT_FALSE(proxyEntry(*view)->isEnabled());
  m.proxiesModel().copyProxies(QStringLiteral("P-Film"));
  hold = false;
  ASSERT_TRUE(waitForCopies(1));
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(proxyEntry(*view)->isEnabled());
}

// A copy that stops as a whole says so; it says nothing was overwritten only when no proxy of the disk was
// replaced, and otherwise where the replaced one went.
TEST_F(ProxyCopyTest, ACopyThatStopsTellsWhatItLeft) {
  AppModel& m = begin();
  seed();
  plugProxyDisk();
  // The proxy disk holds an older, different A001.mov: the copy replaces it and sets the older one aside.
  const QString older = proxyDisk_ + "/P-Film/8-PROXY/J1/A001.mov";
  vantel::test::writeFile(older, QByteArray(10, 'o'));
  FileIO::setModificationDate(older, QDateTime::currentDateTime().addDays(-2));
  const struct {
    const char* name;
    bool copyFirst;
    QString message;
  } cases[] = {
      {"unplugged before anything", false,
       "Copie des proxys de P-Film arrêtée (disque débranché ?). Rien n'a été écrasé ; relance-la."},
      {"unplugged after a replacement", true,
       "Copie des proxys de P-Film arrêtée (disque débranché ?). 1 proxy(s) modifié(s) remplacé(s) sur PROXYS, "
       "l'ancienne version gardée dans _SUPPRIMES ; relance-la."},
  };
  const auto view = showView();
  int done = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.proxiesModel().setSync([copyFirst = c.copyFirst](const QString& source, const Destination& dest,
                                                       const QString& folder, const MirrorSync::PathFilter& only,
                                                       const std::stop_token& stop) -> ProjectSync::Result {
      if (copyFirst) ProjectSync::run(source, dest, folder, only, {}, stop);
      throw FileError(EIO, dest.rootPath);
    });
    ASSERT_NO_FATAL_FAILURE(clickProxyEntry(*view));
    ASSERT_TRUE(waitForCopies(++done));
    EXPECT_EQ(m.windowModel().lastError(), c.message);
  }
  EXPECT_TRUE(notices_.isEmpty());
  EXPECT_EQ(vantel::test::readFile(older), QByteArray(3000, 'p'));
  EXPECT_TRUE(logTexts().filter(QStringLiteral("Copie des proxys de P-Film : ")).size() == 2)
      << logTexts().join('\n').toStdString();
}

// A replaced proxy named in Latin-1 counts as any other: the copy that stops never says nothing was overwritten.
TEST_F(ProxyCopyTest, AReplacedProxyWhoseNameIsNotUtf8IsCounted) {
  AppModel& m = begin();
  seed();
  plugProxyDisk();
  const QString name = QStringLiteral("/P-Film/8-PROXY/J1/") + FsName::decode("\xe9t\xe9.mov");
  for (const auto& [path, fill] : {std::pair{work_ + name, 'n'}, std::pair{proxyDisk_ + name, 'o'}}) {
    FileIO::makeFolders(path.left(path.lastIndexOf(u'/')));
    FileHandle f = FileHandle::create(path);
    const QByteArray bytes(1000, fill);
    f.write(bytes.constData(), bytes.size());
    f.close();
  }
  FileIO::setModificationDate(proxyDisk_ + name, QDateTime::currentDateTime().addDays(-2));
  m.proxiesModel().setSync([](const QString& source, const Destination& dest, const QString& folder,
                              const MirrorSync::PathFilter& only, const std::stop_token& stop) -> ProjectSync::Result {
    EXPECT_TRUE(ProjectSync::run(source, dest, folder, only, {}, stop).failed.isEmpty());
    throw FileError(EIO, dest.rootPath);
  });
  const auto view = showView();
  ASSERT_NO_FATAL_FAILURE(clickProxyEntry(*view));
  ASSERT_TRUE(waitForCopies(1));
  const QString said = m.windowModel().lastError().value_or(QString());
  EXPECT_EQ(
      said,
      QStringLiteral(
          "Copie des proxys de P-Film arrêtée (disque débranché ?). 1 proxy(s) modifié(s) remplacé(s) sur PROXYS, "
          "l'ancienne version gardée dans _SUPPRIMES ; relance-la."))
      << said.toStdString();
}

TEST_F(ProxyCopyTest, TheProjectPanelOffersTheCopyWhileTheDiskIsThere) {
  AppModel& m = begin();
  seed();
  AppImportServices services(m);
  ProjectPanel panel({m.settingsModel(), m.cardsModel(), m.projectsModel(), m.disksModel(), m.libraryModel(),
                      m.backupsModel(), m.archivesModel(), &m.proxiesModel()},
                     services);
  panel.resize(360, 900);
  panel.show();
  m.cardsModel().setSelectedProject(QStringLiteral("P-Film"));
  settle();
  ASSERT_TRUE(panel.storage()->isVisible());
  EXPECT_FALSE(panel.proxyCopyButton()->isVisible());
  plugProxyDisk();
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return panel.proxyCopyButton()->isVisible();
  }));
  EXPECT_EQ(panel.proxyCopyButton()->text(), QStringLiteral("Copier les nouveaux proxys sur PROXYS"));

  std::atomic<bool> hold = true;
  m.proxiesModel().setSync([&](const QString& source, const Destination& dest, const QString& folder,
                               const MirrorSync::PathFilter& only, const std::stop_token& stop) {
    while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ProjectSync::run(source, dest, folder, only, {}, stop);
  });
  QTest::mouseClick(panel.proxyCopyButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    QApplication::processEvents();
    return panel.proxyCopyButton()->text() == QStringLiteral("Copie des proxys en cours…");
  }));
  EXPECT_FALSE(panel.proxyCopyButton()->isEnabled());
  hold = false;
  ASSERT_TRUE(waitForCopies(1));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    QApplication::processEvents();
    return panel.proxyCopyButton()->isEnabled();
  }));
  EXPECT_EQ(panel.proxyCopyButton()->text(), QStringLiteral("Copier les nouveaux proxys sur PROXYS"));
  EXPECT_TRUE(QFileInfo::exists(proxyDisk_ + "/P-Film/8-PROXY/J1/A001.mov"));
}

// Two disks named PROXYS are plugged in: the entry, the button and every message about the copy name the chosen one
// with the beginning of its UUID, so the user picks up the right disk.
TEST_F(ProxyCopyTest, OfTwoDisksOfOneNameTheProxyDiskIsNamedApart) {
  AppModel& m = begin();
  seed();
  plugProxyDisk();
  mountLabelled(volumeFolder(QStringLiteral("PROXYS-2"), false), QStringLiteral("X2"), QStringLiteral("PROXYS"),
                QStringLiteral("/dev/sdy1"));
  settle();
  const QString older = proxyDisk_ + "/P-Film/8-PROXY/J1/A001.mov";
  vantel::test::writeFile(older, QByteArray(10, 'o'));
  FileIO::setModificationDate(older, QDateTime::currentDateTime().addDays(-2));
  const auto view = showView();
  AppImportServices services(m);
  ProjectPanel panel({m.settingsModel(), m.cardsModel(), m.projectsModel(), m.disksModel(), m.libraryModel(),
                      m.backupsModel(), m.archivesModel(), &m.proxiesModel()},
                     services);
  panel.resize(360, 900);
  panel.show();
  m.cardsModel().setSelectedProject(QStringLiteral("P-Film"));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return panel.proxyCopyButton()->isVisible();
  }));

  // The copy replaces the older proxy, then the disk goes.
  m.proxiesModel().setSync([](const QString& source, const Destination& dest, const QString& folder,
                              const MirrorSync::PathFilter& only, const std::stop_token& stop) -> ProjectSync::Result {
    ProjectSync::run(source, dest, folder, only, {}, stop);
    throw FileError(EIO, dest.rootPath);
  });
  QTest::mouseClick(panel.proxyCopyButton(), Qt::LeftButton);
  ASSERT_TRUE(waitForCopies(1));
  const QString stopped = m.windowModel().lastError().value_or(QString());
  m.proxiesModel().setSync(
      [](const QString& source, const Destination& dest, const QString& folder, const MirrorSync::PathFilter& only,
         const std::stop_token& stop) { return ProjectSync::run(source, dest, folder, only, {}, stop); });
  QTest::mouseClick(panel.proxyCopyButton(), Qt::LeftButton);
  ASSERT_TRUE(waitForCopies(2));
  QApplication::processEvents();

  QAction* entry = proxyEntry(*view);
  ASSERT_NE(entry, nullptr);
  const struct {
    const char* where;
    QString said, meant;
  } texts[] = {
      {"row menu", entry->text(), "Copier les nouveaux proxys sur PROXYS · X1"},
      {"project panel", panel.proxyCopyButton()->text(), "Copier les nouveaux proxys sur PROXYS · X1"},
      {"hint after the proxies are made", m.proxiesModel().proxyDiskHint(),
       " · « Copier les nouveaux proxys » sur PROXYS · X1 dans le panneau Projet"},
      {"copy stopped", stopped,
       "Copie des proxys de P-Film arrêtée (disque débranché ?). 1 proxy(s) modifié(s) remplacé(s) sur PROXYS · X1, "
       "l'ancienne version gardée dans _SUPPRIMES ; relance-la."},
      {"copy done", notices_.value(0), "Proxys de P-Film | 0 proxy(s) copié(s) et vérifié(s) sur PROXYS · X1."},
  };
  for (const auto& t : texts) EXPECT_EQ(t.said.toStdString(), t.meant.toStdString()) << t.where;
  EXPECT_EQ(notices_.size(), 1) << notices_.join('\n').toStdString();
}
