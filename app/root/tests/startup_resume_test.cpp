// An import cut short by quitting or a crash, taken up at the next start.
#include "app/cards/user_notices.h"
#include "app/root/app_model.h"
#include "app/root/tests/model_fixture.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <mutex>

// The user is told the copy is taken up, the job's steps only move forward, and the import ends as any other.
TEST_F(ModelTest, AnImportCutShortIsTakenUpAtStartAndSaysSo) {
  const QString work = volumeFolder(QStringLiteral("Travail"), false);
  mount(work, QStringLiteral("W-1"));
  const QString folder = vantel::test::makeTempDir(QStringLiteral("Import"));
  for (int i = 1; i <= 4; ++i)
    vantel::test::writeRandomFile(folder + QStringLiteral("/A00%1.MOV").arg(i), 3'000'000, quint64(i));
  CardQueue::Entry e;
  e.id = QUuid::createUuid();
  e.cardPath = folder;
  e.project = QStringLiteral("P-Mariage");
  e.cardName = QStringLiteral("A001");
  e.twoDisks = false;
  QDir().mkpath(AppPaths::appSupport());
  ASSERT_TRUE(vantel::test::writeFile(AppPaths::appSupport() + QStringLiteral("/file-des-cartes.json"),
                                      CardQueue::encode({e})));
  AppSettings s;
  s.workDisks = {{QStringLiteral("W-1"), QString()}};
  s.roleSoloMigrated = s.teamShareMigrated = true;
  s.save();

  std::mutex lock;
  QList<UserNotice> notices;
  model_ = std::make_unique<AppModel>();
  // After the model's start-up, which hands the notices to the notifier; the card is inspected later.
  UserNotices::setSink([&](const UserNotice& n) {
    std::lock_guard g(lock);
    notices.append(n);
  });
  AppModel& m = model();
  QList<ImportJob::Step> steps;
  QObject::connect(&m.importsModel(), &ImportsModel::jobsChanged, &m, [&] {
    if (!m.importsModel().jobs().isEmpty() && (steps.isEmpty() || steps.last() != m.importsModel().jobs().first().step))
      steps << m.importsModel().jobs().first().step;
  });
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] { return !m.importsModel().jobs().isEmpty() && m.importsModel().jobs().first().finished(); }, 60'000));
  UserNotices::setSink({});

  using S = ImportJob::Step;
  EXPECT_EQ(steps, (QList<S>{S::waiting, S::preparing, S::copying, S::verifying, S::done}));
  std::lock_guard g(lock);
  QStringList titles;
  for (const UserNotice& n : notices) titles << n.title + QStringLiteral(": ") + n.body;
  // A copy that runs long on a loaded machine says when it should end: that notice is not this test's.
  notices.removeIf([](const UserNotice& n) { return n.title.startsWith(QStringLiteral("Copie en cours · ")); });
  ASSERT_EQ(notices.size(), 2) << titles.join(u'\n').toStdString();
  EXPECT_EQ(notices[0].title, QStringLiteral("Import repris"));
  EXPECT_EQ(notices[0].body.toStdString(),
            (QStringLiteral("La copie de ") + QFileInfo(folder).fileName() +
             QStringLiteral(" vers P-Mariage, interrompue au dernier lancement, reprend là où elle s'était arrêtée."))
                .toStdString());
  EXPECT_EQ(notices[1].title, QStringLiteral("Import terminé"));
}
