// An import cut short by quitting or a crash, taken up at the next start.
#include "app/cards/user_notices.h"
#include "app/import/card_intake_controller.h"
#include "app/root/app_model.h"
#include "app/root/tests/model_fixture.h"
#include "platform/app_paths.h"
#include "tests/support/library_open.h"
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

// Every card of one camera make has the same volume name, so after a restart another card may sit at the place of
// the card whose copy was cut short. The queue file names the card's volume: only that card is taken up with the
// choices made for it; another one is shown as a new card, and its leaving does not end the wait for the right one.
// An entry written before the volume was named is taken up by its place alone.
TEST_F(ModelTest, AfterARestartOnlyTheCardWhoseCopyWasCutShortIsTakenUp) {
  struct Case {
    const char* what;
    std::optional<QString> saved;  // the volume the queue file names
    QString plugged;               // the volume at the card's place
    bool takenUp;
  };
  const Case cases[] = {
      {"another card of the same name", QStringLiteral("CARTE-A"), QStringLiteral("CARTE-B"), false},
      {"the card itself", QStringLiteral("CARTE-A"), QStringLiteral("CARTE-A"), true},
      {"an entry that names no volume", std::nullopt, QStringLiteral("CARTE-B"), true},
  };
  const QString card = volumeFolder(QStringLiteral("EOS_DIGITAL"), true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model_.reset();
    settle();
    fake_.unmount(card);
    QDir(AppPaths::appSupport()).removeRecursively();
    CardQueue::Entry e;
    e.id = QUuid::createUuid();
    e.cardPath = card;
    e.project = QStringLiteral("P-Mariage");
    e.cardName = QStringLiteral("A001");
    QByteArray file = CardQueue::encode({e});
    if (c.saved) file.insert(file.size() - 2, ",\"cardUUID\":\"" + c.saved->toUtf8() + '"');
    QDir().mkpath(AppPaths::appSupport());
    ASSERT_TRUE(vantel::test::writeFile(AppPaths::appSupport() + QStringLiteral("/file-des-cartes.json"), file));
    mount(card, c.plugged);
    // No work disk is plugged in: a card taken up waits for it with its entry.
    AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{QStringLiteral("W"), QString()}}; });
    ASSERT_TRUE(vantel::test::waitForLibrary(m.libraryModel()));
    settle();
    const auto takenUp = [&] {
      const auto blocked = m.intake().resumeBlocked();
      return blocked.contains(card) && blocked.value(card).entry.id == e.id &&
             blocked.value(card).entry.cardName == QStringLiteral("A001");
    };
    EXPECT_EQ(takenUp(), c.takenUp);
    if (c.takenUp) continue;
    EXPECT_EQ(cardPaths(), QStringList{card});
    EXPECT_TRUE(m.importsModel().resumeEntries().contains(card));

    fake_.unmount(card);
    settle();
    EXPECT_TRUE(m.importsModel().resumeEntries().contains(card));
    EXPECT_TRUE(m.importsModel().queue().waiting().contains(e.id));
    mount(card, *c.saved);
    settle();
    EXPECT_TRUE(takenUp());
  }
}
