// A termination signal while a card of many small files is being copied, through the application object and its
// window: the quit guard's question, asked with nobody to answer it, is taken as a yes at its limit, and that limit
// is the end's deadline: the program leaves then, whatever its closing still waits for. And a copy that ends while
// the question is open is not taken up again at the next start.
#include "app/model/window_model.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/shell/quit_guard.h"
#include "platform/app_paths.h"
#include "platform/end_deadline.h"
#include "platform/fake_volume_source.h"
#include "platform/unix_signals.h"
#include "user_road_fixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace {

using namespace vantel::road;

const QString project = QStringLiteral("P-2024-05_Grande");

// Folders of 999 photos, as a camera makes them, each file a few bytes of its own.
void writeCard(const QString& root, int files) {
  for (int i = 0; i < files; ++i) {
    const QString folder = QStringLiteral("%1/DCIM/%2CANON").arg(root).arg(100 + i / 999);
    ASSERT_TRUE(writeFile(QStringLiteral("%1/IMG_%2.JPG").arg(folder).arg(i % 9999 + 1, 4, 10, QLatin1Char('0')),
                          QByteArray::number(i) + " photo"));
  }
}

}  // namespace

TEST(QuitDuringCopy, ATerminationSignalDuringACardCopyEndsTheApplicationByTheGuardsLimit) {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRootsFor roots(mountRoot);
  FakeVolumeSource fake;
  VolumeSource::install(&fake);
  for (const QString& name : {QStringLiteral("TRAVAIL"), QStringLiteral("SAUVEGARDE")}) {
    VolumeInfo v;
    v.mountPoint = mountRoot + QLatin1Char('/') + name;
    QDir().mkpath(v.mountPoint);
    v.uuid = newUUID();
    v.label = name;
    v.source = QStringLiteral("/dev/fake");
    fake.mount(v, {8'000'000'000, 16'000'000'000});
  }
  QDir().mkpath(mountRoot + QStringLiteral("/TRAVAIL/") + project);
  const QString card = makeTempDir(QStringLiteral("carte"));
  writeCard(card, 3000);
  if (HasFatalFailure()) return;

  UnixSignals::install();
  // The program's deadline, wired as its main() wires it; its leave only notes the time here, and the closing then
  // goes on in the test's process.
  QElapsedTimer clock;
  std::atomic<int> leaves{0};
  std::atomic<qint64> leftAt{-1};
  EndDeadline deadline([&] {
    leftAt = clock.elapsed();
    ++leaves;
  });
  auto app = std::make_unique<VantelApp>();
  UnixSignals signals_;
  QuitGuard* guard = app->window().quitGuard();
  QObject::connect(&signals_, &UnixSignals::terminationRequested, guard, &QuitGuard::quit);
  QObject::connect(guard, &QuitGuard::mustEndBy, qApp, [&](auto at) { deadline.arm(at); });
  QObject::connect(guard, &QuitGuard::endCalledOff, qApp, [&] { deadline.disarm(); });
  constexpr int limitMs = 2000;  // the guard's limit, shorter for the test
  guard->setAnswerLimit(limitMs);
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1280, 900);
  window.show();
  giveRoles(*app, QStringLiteral("TRAVAIL"), QStringLiteral("SAUVEGARDE"));
  if (HasFatalFailure()) return;
  auto* view = qobject_cast<ImportView*>(window.rootView()->currentView());
  ASSERT_NE(view, nullptr);
  CardPanel* panel = view->cardPanel();
  panel->setFolderChooser([&](QWidget*) { return std::optional<QString>(card); });
  auto* chooseFolder = shownChild<QPushButton>(view, QStringLiteral("chooseFolder"));
  ASSERT_NE(chooseFolder, nullptr);
  QTest::mouseClick(chooseFolder, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return model.cardsModel().card() && !model.cardsModel().card()->probing; }, 120000))
      << "the card was not read";

  // The project lies on the work disk: the user picks it in the project list.
  QAbstractButton* row = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        for (QAbstractButton* b : view->findChildren<QAbstractButton*>(QStringLiteral("projectRow")))
          if (auto* name = b->findChild<QLabel*>(QStringLiteral("projectName"));
              name && name->text() == project && b->isVisible())
            row = b;
        return row != nullptr;
      },
      60000))
      << "the project is not listed";
  QTest::mouseClick(row, Qt::LeftButton);
  auto* importButton = panel->findChild<QPushButton*>(QStringLiteral("importButton"));
  ASSERT_NE(importButton, nullptr);
  ASSERT_TRUE(waitUntil([&] { return importButton->isVisible() && importButton->isEnabled(); }, 120000))
      << "the import button stays off";
  QTest::mouseClick(importButton, Qt::LeftButton);
  ASSERT_TRUE(waitUntil(
      [&] {
        const QList<ImportJob> jobs = model.importsModel().jobs();
        return !jobs.isEmpty() && jobs.last().progress && jobs.last().progress->bytesDone > 0 &&
               jobs.last().progress->bytesDone * 4 < jobs.last().progress->bytesTotal * 3;
      },
      120000))
      << "the copy was not seen under way";

  clock.start();
  ::kill(::getpid(), SIGTERM);
  EXPECT_EQ(QApplication::exec(), 0);
  const qint64 loopEnded = clock.elapsed();
  app.reset();
  const qint64 gone = clock.elapsed();
  VolumeSource::install(nullptr);
  EXPECT_GE(loopEnded, limitMs) << "the question was not asked";
  // The program leaves at the limit counted from the signal; the margin is only the deadline's own thread waking
  // on a busy machine, not any of the closing.
  EXPECT_EQ(leaves, 1);
  EXPECT_GE(leftAt, limitMs);
  EXPECT_LE(leftAt, limitMs + 250) << "left " << leftAt << " ms after the signal";
  // In this process the closing then goes on: the copy stops and everything closes, in well under two seconds on a
  // machine at rest; a disk busy with others' writes can hold the copy's last write longer, which the deadline
  // above does not wait for.
  EXPECT_LT(gone, limitMs + 8000) << "loop ended after " << loopEnded << " ms, application gone after " << gone
                                  << " ms";
}

namespace {

// The work and backup disks under the mount root, with the free space the system tells.
struct TwoDisks {
  FakeVolumeSource fake;
  QList<VolumeInfo> volumes;
  explicit TwoDisks(const QString& mountRoot) {
    for (const QString& name : {QStringLiteral("TRAVAIL"), QStringLiteral("SAUVEGARDE")}) {
      VolumeInfo v;
      v.mountPoint = mountRoot + QLatin1Char('/') + name;
      QDir().mkpath(v.mountPoint);
      v.uuid = newUUID();
      v.label = name;
      v.source = QStringLiteral("/dev/fake");
      volumes << v;
      fake.mount(v, {8'000'000'000, 16'000'000'000});
    }
    VolumeSource::install(&fake);
  }
  ~TwoDisks() { VolumeSource::install(nullptr); }
  void setFree(qint64 free) {
    for (const VolumeInfo& v : volumes) fake.mount(v, {free, 16'000'000'000});
  }
};

}  // namespace

// The copy of a card ends while the quit question is open, and the user then answers "Quitter quand même" before the
// window took the end in: its report says every file is safe. At the next start, on disks now too full for the whole
// card again, nothing resumes it and nothing says its copy could not resume.
TEST(QuitDuringCopy, ACopyThatEndsWhileTheQuitQuestionIsOpenIsNotTakenUpAgainAtTheNextStart) {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRootsFor roots(mountRoot);
  TwoDisks disks(mountRoot);
  QDir().mkpath(mountRoot + QStringLiteral("/TRAVAIL/") + project);
  const QString card = makeTempDir(QStringLiteral("carte"));
  writeCard(card, 1500);
  if (HasFatalFailure()) return;
  const QString reports =
      mountRoot + QStringLiteral("/TRAVAIL/") + project + QStringLiteral("/6-DOCUMENTS/LOGS INGEST");

  {
    auto app = std::make_unique<VantelApp>();
    AppModel& model = app->model();
    MainWindow& window = app->window();
    window.resize(1280, 900);
    window.show();
    giveRoles(*app, QStringLiteral("TRAVAIL"), QStringLiteral("SAUVEGARDE"));
    if (HasFatalFailure()) return;
    auto* view = qobject_cast<ImportView*>(window.rootView()->currentView());
    ASSERT_NE(view, nullptr);
    CardPanel* panel = view->cardPanel();
    panel->setFolderChooser([&](QWidget*) { return std::optional<QString>(card); });
    auto* chooseFolder = shownChild<QPushButton>(view, QStringLiteral("chooseFolder"));
    ASSERT_NE(chooseFolder, nullptr);
    QTest::mouseClick(chooseFolder, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return model.cardsModel().card() && !model.cardsModel().card()->probing; }, 120000));
    QAbstractButton* row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          for (QAbstractButton* b : view->findChildren<QAbstractButton*>(QStringLiteral("projectRow")))
            if (auto* name = b->findChild<QLabel*>(QStringLiteral("projectName"));
                name && name->text() == project && b->isVisible())
              row = b;
          return row != nullptr;
        },
        60000));
    QTest::mouseClick(row, Qt::LeftButton);
    auto* importButton = panel->findChild<QPushButton*>(QStringLiteral("importButton"));
    ASSERT_NE(importButton, nullptr);
    ASSERT_TRUE(waitUntil([&] { return importButton->isVisible() && importButton->isEnabled(); }, 120000));
    QTest::mouseClick(importButton, Qt::LeftButton);
    ASSERT_TRUE(waitUntil(
        [&] {
          const QList<ImportJob> jobs = model.importsModel().jobs();
          return !jobs.isEmpty() && jobs.last().progress && jobs.last().progress->bytesDone > 0;
        },
        120000));

    // The question comes up while the copy runs; "Quitter quand même" is clicked once the copy's report is written.
    QStringList asked;
    QTimer answer;
    answer.setInterval(2);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || QDir(reports).entryList({QStringLiteral("*.csv")}, QDir::Files).isEmpty()) return;
      answer.stop();
      asked << box->text();
      for (QAbstractButton* b : box->buttons())
        if (b->text() == QStringLiteral("Quitter quand même")) b->click();
    });
    answer.start();
    QTimer::singleShot(0, [&window] { window.quitGuard()->quit(); });
    QTimer never;
    never.setSingleShot(true);
    never.callOnTimeout([] { QCoreApplication::exit(4); });
    never.start(120000);
    EXPECT_EQ(QApplication::exec(), 0) << "the question was not answered";
    ASSERT_EQ(asked, QStringList{QStringLiteral("Une carte est en cours de copie")});
  }
  const QString queueFile = AppPaths::appSupport() + QStringLiteral("/file-des-cartes.json");
  EXPECT_EQ(QJsonDocument::fromJson(vantel::test::readFile(queueFile)).array().size(), 0)
      << vantel::test::readFile(queueFile).toStdString();

  // The next start: the card is still there, the disks hold it whole and have little room left.
  disks.setFree(10'000);
  auto app = std::make_unique<VantelApp>();
  AppModel& model = app->model();
  MainWindow& window = app->window();
  window.resize(1280, 900);
  window.show();
  const QString failed = QStringLiteral("n'a pas pu reprendre");
  waitUntil([&] { return model.windowModel().lastError().has_value() || !model.importsModel().jobs().isEmpty(); },
            10000);
  EXPECT_FALSE(model.windowModel().lastError() && model.windowModel().lastError()->contains(failed))
      << model.windowModel().lastError()->toStdString();
  EXPECT_EQ(shownTexts(&window).find(failed.toStdString()), std::string::npos) << shownTexts(&window);
  for (const ImportJob& j : model.importsModel().jobs())
    EXPECT_NE(j.step, ImportJob::Step::failed) << j.title.toStdString();
  EXPECT_EQ(QJsonDocument::fromJson(vantel::test::readFile(queueFile)).array().size(), 0);
}
