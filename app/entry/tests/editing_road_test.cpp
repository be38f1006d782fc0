// The editing road (root only): the editing page set by clicks (DaVinci Resolve found in a stand-in install, proxies
// made with ffmpeg, a proxy disk chosen), a card imported through the window onto loop-mounted disks; the stand-in
// Resolve receives the preparation, then again with the proxies; the proxies play and are copied unchanged to the
// proxy disk; a preparation that met another open project waits, stays while Resolve is closed and runs at the next
// start with Resolve open.
#include "app/editing/tests/resolve_stub.h"
#include "app/entry/tests/user_road_fixture.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/settings/editing_page.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"
#include "tests/support/sanitizer_slowdown.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <csignal>

namespace {

using namespace vantel::test;
using namespace vantel::road;

const QString kProject = QStringLiteral("P-Montage");

void pick(QComboBox* combo, const QString& text) {
  ASSERT_NE(combo, nullptr);
  const int index = combo->findText(text);
  ASSERT_GE(index, 0) << "no entry " << text.toStdString();
  QTest::mouseClick(combo, Qt::LeftButton);
  QAbstractItemView* view = combo->view();
  ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }, 3000));
  const QModelIndex at = view->model()->index(index, combo->modelColumn(), view->rootIndex());
  view->scrollTo(at);
  // The open list takes no click in the first moments after it opens.
  QTest::qWait(QApplication::doubleClickInterval() + 50);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(at).center());
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// The preparations sent to the stand-in, without the periodic backups of the open project.
QList<QJsonObject> preparations(const QString& log) {
  QList<QJsonObject> sent = ResolveStub::requests(log);
  sent.removeIf([](const QJsonObject& o) { return !o.contains(QStringLiteral("projectName")); });
  return sent;
}

// The stand-in Resolve programs still running (started by the preparations or by the test).
void endResolve(const QString& root) {
  const QByteArray program = (root + QStringLiteral("/bin/resolve")).toUtf8();
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool number = false;
    const int n = pid.toInt(&number);
    if (number && readFile(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline")).contains(program))
      ::kill(n, SIGKILL);
  }
}

struct Env {
  Env(const char* name, const QByteArray& value) : name_(name) { qputenv(name, value); }
  ~Env() { qunsetenv(name_); }
  const char* name_;
};

// The import through the card panel once the card is shown, to its end.
void importShownCard(AppModel& model, MainWindow& window, const QString& mountPoint, const QString& title,
                     const std::function<void()>& beforeImport = {}) {
  auto* view = qobject_cast<ImportView*>(window.rootView()->currentView());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(
      waitUntil([&] { return model.cardsModel().card() && model.cardsModel().card()->volumePath == mountPoint; },
                60000))
      << "the card is not shown";
  ASSERT_TRUE(waitUntil([&] { return !model.cardsModel().card()->probing; }, 60000));
  auto* importButton = view->cardPanel()->findChild<QPushButton*>(QStringLiteral("importButton"));
  ASSERT_NE(importButton, nullptr);
  ASSERT_TRUE(waitUntil([&] { return importButton->isVisible() && importButton->isEnabled(); }, 60000))
      << "the import button stays off";
  if (beforeImport) beforeImport();
  if (::testing::Test::HasFatalFailure()) return;
  QTest::mouseClick(importButton, Qt::LeftButton);
  ASSERT_TRUE(waitUntil(
      [&] {
        const ImportJob* j = jobFor(model, title);
        return j && j->finished();
      },
      180000))
      << "the import did not finish";
  EXPECT_EQ(jobFor(model, title)->step, ImportJob::Step::done);
}

}  // namespace

TEST(EditingRoad, ACardGoesToResolveWithItsProxiesAndAWaitingPreparationRunsAtTheNextStart) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the cards and the disks";
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRootsFor roots(mountRoot);
  LoopImage workDisk(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), newUUID(), 64);
  LoopImage backupDisk(mountRoot + QStringLiteral("/SAUVEGARDE"), QStringLiteral("SAUVEGARDE"), newUUID(), 64);
  const QString proxyUUID = newUUID();
  LoopImage proxyDisk(mountRoot + QStringLiteral("/PROXYSSD"), QStringLiteral("PROXYSSD"), proxyUUID, 48);
  ASSERT_TRUE(workDisk.ok() && backupDisk.ok() && proxyDisk.ok()) << "the disk images could not be mounted";
  std::unique_ptr<LoopImage> cardA, cardB;

  // DaVinci Resolve, installed (the stand-in) but not running.
  const QString resolveRoot = makeTempDir(QStringLiteral("resolve"));
  const QString log = makeTempDir(QStringLiteral("stub-log"));
  ASSERT_TRUE(ResolveStub::install(resolveRoot));
  // The stand-in programs the preparations start end with the test, whichever way it ends.
  const std::shared_ptr<void> ending(nullptr, [resolveRoot](void*) { endResolve(resolveRoot); });
  Env root("VANTEL_RESOLVE_ROOT", resolveRoot.toUtf8());
  Env logged("VANTEL_STUB_LOG", log.toUtf8());
  qputenv("VANTEL_STUB_RESOLVE", "ok");

  QJsonObject options;
  options[QStringLiteral("parallelImports")] = 1;
  options[QStringLiteral("ejectWhenDone")] = false;
  saveOptions(options);

  auto app = std::make_unique<VantelApp>();
  {
    AppModel& model = app->model();
    MainWindow& window = app->window();
    window.resize(1280, 900);
    window.show();
    giveRoles(*app, QStringLiteral("TRAVAIL"), QStringLiteral("SAUVEGARDE"));
    if (HasFatalFailure()) return;

    // The editing page, from the settings window's sidebar.
    ASSERT_TRUE(waitUntil([&] {
      return std::any_of(model.volumes().begin(), model.volumes().end(),
                         [](const VolumeIdentity& v) { return v.name == QStringLiteral("PROXYSSD"); });
    }));
    QToolButton* open = nullptr;
    for (QToolButton* b : window.findChildren<QToolButton*>())
      if (b->text() == QStringLiteral("Réglages")) open = b;
    ASSERT_NE(open, nullptr);
    QTest::mouseClick(open, Qt::LeftButton);
    SettingsWindow* settings = app->settingsWindow();
    ASSERT_TRUE(settings && waitUntil([&] { return settings->isVisible(); }, 10000));
    QListWidget* pages = settings->sidebar();
    const int row = int(settings->listed().indexOf(SettingsSection::montage));
    ASSERT_GE(row, 0);
    QTest::mouseClick(pages->viewport(), Qt::LeftButton, {}, pages->visualItemRect(pages->item(row)).center());
    auto* page = qobject_cast<EditingPage*>(settings->page());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([page] { return page->probed(); }, 10000))
        << "the installed applications were not found";
    EXPECT_EQ(page->appBadge(LinkedApp::resolve)->text(), QStringLiteral("✓ Détecté"));
    EXPECT_EQ(page->appBadge(LinkedApp::captureOne)->text(), QStringLiteral("− Pas installé"));
    QTest::mouseClick(page->premiere(), Qt::LeftButton, {}, QPoint(8, page->premiere()->height() / 2));
    EXPECT_TRUE(model.settings().premiereXML);
    pick(page->proxyEngine(), QStringLiteral("FFmpeg (dans l'app)"));
    ASSERT_TRUE(waitUntil([&] { return page->proxyDisk()->findText(QStringLiteral("PROXYSSD")) >= 0; }));
    pick(page->proxyDisk(), QStringLiteral("PROXYSSD"));
    EXPECT_TRUE(model.settings().launchProxyGenerator);
    EXPECT_EQ(model.settings().proxyEngine, ProxyEngine::ffmpeg);
    ASSERT_TRUE(model.settings().proxyDiskUUID.has_value());
    EXPECT_EQ(*model.settings().proxyDiskUUID, proxyUUID);
    shoot(settings, QStringLiteral("editing-page"));
    settings->close();

    // A card, and a project made for it from the project panel.
    CardOptions canon;
    canon.volumeName = QStringLiteral("EOS_R5");
    canon.photos = 0;
    canon.rawPair = false;
    cardA = std::make_unique<LoopImage>(mountRoot + QStringLiteral("/EOS_R5"), QStringLiteral("EOS_R5"));
    ASSERT_TRUE(cardA->ok());
    const FixtureCard filesA = makeCard(CardFamily::canonDcim, mountRoot, canon);
    ASSERT_TRUE(waitUntil([&] { return model.cardsModel().card() && !model.cardsModel().card()->probing; }, 60000));
    auto* newProject = window.findChild<QPushButton*>(QStringLiteral("newProjectButton"));
    ASSERT_NE(newProject, nullptr);
    ASSERT_TRUE(waitUntil([&] { return newProject->isVisible() && newProject->isEnabled(); }, 60000));
    QTest::mouseClick(newProject, Qt::LeftButton);
    auto* sheet = window.findChild<NewProjectSheet*>();
    ASSERT_TRUE(sheet && waitUntil([&] { return sheet->isVisible(); }));
    QTest::keyClicks(sheet->nameField(), QStringLiteral("montage"));
    QTest::keyClick(sheet->nameField(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return model.cardsModel().selectedProject() == kProject; }, 60000));
    importShownCard(model, window, cardA->mountPoint(), QStringLiteral("EOS_R5"));
    if (HasFatalFailure()) return;

    // The proxies, made by ffmpeg into 8-PROXY; then Resolve gets the card's clips, and again with the proxies.
    ASSERT_TRUE(waitUntil(
        [&] {
          const ImportJob* j = jobFor(model, QStringLiteral("EOS_R5"));
          return j && j->proxyMessage && j->proxyMessage->startsWith(QStringLiteral("Proxys prêts"));
        },
        90000))
        << jobFor(model, QStringLiteral("EOS_R5"))->proxyMessage.value_or(QString()).toStdString() << " / "
        << jobFor(model, QStringLiteral("EOS_R5"))->resolveMessage.value_or(QString()).toStdString() << " / "
        << ResolveStub::requests(log).size();
    ASSERT_TRUE(waitUntil(
        [&] {
          const QList<QJsonObject> sent = preparations(log);
          return !sent.isEmpty() && sent.last().contains(QStringLiteral("proxies"));
        },
        120000))
        << "Resolve never received the proxies";
    const QList<QJsonObject> sent = preparations(log);
    const QJsonObject& first = sent.first();
    const QString workProject = workDisk.mountPoint() + QLatin1Char('/') + kProject;
    EXPECT_EQ(first.value(QStringLiteral("projectName")).toString(), kProject);
    EXPECT_EQ(first.value(QStringLiteral("timelineWidth")).toInt(), 3840);
    EXPECT_EQ(first.value(QStringLiteral("timelineHeight")).toInt(), 2160);
    EXPECT_EQ(first.value(QStringLiteral("fps")).toDouble(), 25.0);
    // One bin for the card under its day, holding every clip the card gave.
    const QJsonObject bins = first.value(QStringLiteral("bins")).toObject();
    ASSERT_EQ(bins.size(), 1) << QJsonDocument(bins).toJson().toStdString();
    // The bin is the card's folder of the day under 2-RUSHS, where its clips were copied.
    const QString bin = bins.keys().first();
    EXPECT_TRUE(bin.startsWith(QStringLiteral("2-RUSHS/") + canon.firstShot.date().toString(Qt::ISODate)))
        << bin.toStdString();
    const QJsonArray clips = bins.begin().value().toArray();
    for (const auto& clip : clips)
      EXPECT_EQ(QFileInfo(clip.toString()).path(), workProject + QLatin1Char('/') + bin)
          << clip.toString().toStdString();
    EXPECT_EQ(clips.size(), canon.clips);
    const QJsonObject proxies = sent.last().value(QStringLiteral("proxies")).toObject();
    EXPECT_EQ(proxies.size(), canon.clips);
    for (const auto& clip : clips) {
      SCOPED_TRACE(clip.toString().toStdString());
      EXPECT_TRUE(clip.toString().startsWith(workProject + QStringLiteral("/2-RUSHS/")));
      const QString proxy = proxies.value(clip.toString()).toString();
      ASSERT_TRUE(proxy.startsWith(workProject + QStringLiteral("/8-PROXY/"))) << proxy.toStdString();
      ASSERT_TRUE(QFileInfo(proxy).isFile());
      EXPECT_FALSE(QFileInfo::exists(proxy + QStringLiteral(".part")));
      // It plays: ProRes, at most 1080 lines.
      const std::optional<QByteArray> probe =
          standardOutputOf(QStringLiteral("ffprobe"),
                           {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_name,height", "-of",
                            "default=noprint_wrappers=1", proxy});
      ASSERT_TRUE(probe.has_value());
      EXPECT_TRUE(probe->contains("codec_name=prores")) << probe->toStdString();
      const int height = QString::fromUtf8(*probe).section(QStringLiteral("height="), 1).trimmed().toInt();
      EXPECT_GT(height, 0);
      EXPECT_LE(height, 1080);
    }
    // The Premiere file the switch asked for: one document listing the card's clips.
    const QStringList premiere =
        QDir(workProject + QStringLiteral("/1-PROJET/PREMIERE")).entryList({QStringLiteral("*.xml")}, QDir::Files);
    ASSERT_EQ(premiere.size(), 1);
    const QByteArray xml = readFile(workProject + QStringLiteral("/1-PROJET/PREMIERE/") + premiere.first());
    EXPECT_TRUE(
        xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE xmeml>\n<xmeml version=\"4\">\n"));
    for (const auto& clip : clips)
      EXPECT_TRUE(xml.contains(QFileInfo(clip.toString()).fileName().toUtf8())) << clip.toString().toStdString();
    // The stand-in's project holds them with their proxies linked.
    const QJsonObject project =
        ResolveStub::state(log).value(QStringLiteral("projects")).toObject().value(kProject).toObject();
    EXPECT_EQ(project.value(QStringLiteral("proxies")).toObject(), proxies);

    // Another project is open in Resolve when the next card comes: its preparation waits.
    qputenv("VANTEL_STUB_RESOLVE", "autre_projet");
    CardOptions second = canon;
    second.volumeName = QStringLiteral("EOS_R5_B");
    second.firstShot = canon.firstShot.addDays(1);
    cardB = std::make_unique<LoopImage>(mountRoot + QStringLiteral("/EOS_R5_B"), QStringLiteral("EOS_R5_B"));
    ASSERT_TRUE(cardB->ok());
    makeCard(CardFamily::canonDcim, mountRoot, second);
    // With the next card shown, the project panel's proxy copy: the proxy disk gets them, byte for byte.
    const auto copyProxies = [&] {
      shoot(&window, QStringLiteral("editing-proxies"));
      QPushButton* copy = nullptr;
      ASSERT_TRUE(waitUntil(
          [&] {
            copy = shownChild<QPushButton>(&window, QStringLiteral("proxyCopyButton"));
            return copy && copy->isEnabled();
          },
          30000))
          << window.findChildren<QPushButton*>(QStringLiteral("proxyCopyButton")).size();
      QTest::mouseClick(copy, Qt::LeftButton);
      ASSERT_TRUE(waitUntil(
          [&] { return model.proxiesModel().proxyCopiesDone() > 0 && !model.proxiesModel().proxyCopyRunning(); },
          120000))
          << "the proxy copy did not end";
      for (const auto& value : proxies) {
        const QString proxy = value.toString();
        const QString onDisk = proxyDisk.mountPoint() + proxy.mid(workDisk.mountPoint().size());
        EXPECT_TRUE(QFileInfo(onDisk).isFile()) << onDisk.toStdString();
        EXPECT_EQ(readFile(onDisk), readFile(proxy)) << onDisk.toStdString();
      }
    };
    importShownCard(model, window, cardB->mountPoint(), QStringLiteral("EOS_R5_B"), copyProxies);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(waitUntil([&] { return model.settingsModel().resolvePending().contains(kProject); }, 120000))
        << "the preparation does not wait";
    ASSERT_TRUE(waitUntil(
        [&] {
          return !jobFor(model, QStringLiteral("EOS_R5_B"))->proxyMessage ||
                 jobFor(model, QStringLiteral("EOS_R5_B"))->proxyMessage->startsWith(QStringLiteral("Proxys prêts"));
        },
        180000));
  }
  app.reset();
  endResolve(resolveRoot);
  qputenv("VANTEL_STUB_RESOLVE", "ok");
  const qsizetype before = preparations(log).size();

  // Resolve closed at the next start: the preparation stays.
  app = std::make_unique<VantelApp>();
  QTest::qWait(3000);
  EXPECT_TRUE(app->model().settingsModel().resolvePending().contains(kProject));
  EXPECT_EQ(preparations(log).size(), before);
  app.reset();

  // Resolve open, with the project: at the next start the waiting preparation goes in and leaves the table. The
  // stand-in keeps what is open in its state across its runs; what the runs with another project open left there
  // is not this step's: the project is set open, as in a Resolve opened with it.
  {
    QJsonObject state = ResolveStub::state(log);
    ASSERT_TRUE(state.value(QStringLiteral("projects")).toObject().contains(kProject));
    state.insert(QStringLiteral("current"), kProject);
    ASSERT_TRUE(writeFile(log + QStringLiteral("/state.json"), QJsonDocument(state).toJson()));
  }
  QProcess resolve;
  resolve.start(resolveRoot + QStringLiteral("/bin/resolve"), {});
  ASSERT_TRUE(resolve.waitForStarted());
  app = std::make_unique<VantelApp>();
  // The waiting preparations are tried once a minute by the clock, which a sanitizer does not slow: the start's own
  // try may come before Resolve answers, so two tries a minute apart, each as slow as the build runs (within the
  // test's own time limit).
  EXPECT_TRUE(waitUntil([&] { return app->model().settingsModel().resolvePending().isEmpty(); },
                        2 * 60000 + 30000 * vantel::test::kSanitizerSlowdown));
  const QList<QJsonObject> after = preparations(log);
  ASSERT_GT(after.size(), before);
  EXPECT_EQ(after.last().value(QStringLiteral("projectName")).toString(), kProject);
  EXPECT_EQ(after.last().value(QStringLiteral("onlyIfOpen")), QJsonValue(true));
  app.reset();
  resolve.kill();
  resolve.waitForFinished();
  endResolve(resolveRoot);
  qunsetenv("VANTEL_STUB_RESOLVE");
}
