/*
 * Starts the built program in an empty home folder and watches its library from outside, through a
 * second read-only connection, until all the expected migrations are recorded or a minute has
 * passed. The program is then stopped and the recorded names are compared with the list.
 */
#include "core/database/database_connection.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

// The application creates its library at start-up, in the application folder of the user's data folder.
TEST(AppStartup, CreatesTheLibraryWithEveryMigration) {
  const QString program = vantel::test::binDir() + QStringLiteral("/vantel-studio");
  ASSERT_TRUE(QFileInfo(program).isExecutable()) << "build vantel-studio first: " << program.toStdString();

  const QString home = vantel::test::makeTempDir(QStringLiteral("home"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home);
  // These variables take precedence over HOME on Linux. If one stayed set, the program would open
  // the library of whoever runs the test instead of the one looked for below.
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
    env.remove(QLatin1String(name));
  // Lets the program start on a computer without a display.
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

  QProcess app;
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(program, {});
  ASSERT_TRUE(app.waitForStarted(60000));

  QStringList expected{"v1",
                       "v2",
                       "v3",
                       "v4",
                       "v5",
                       "v6",
                       "v7",
                       "v8",
                       "v9",
                       "v10",
                       "v11",
                       "v12",
                       "equipe-v1",
                       "equipe-v2",
                       "equipe-sequences",
                       "equipe-cles",
                       "equipe-cles-retires",
                       "equipe-dates-en-avance",
                       "equipe-lu-avant",
                       "equipe-vignettes-en-attente",
                       "equipe-sequences-en-avance",
                       "v13",
                       "copies-abimees"};
  expected.sort();
  const QString library = home + QStringLiteral("/.local/share/Vantel Studio/vantel.sqlite");
  // Each migration is written as it is applied: the table is read until every one is there.
  QStringList applied;
  for (QDeadlineTimer deadline(60000); !deadline.hasExpired() && applied.size() < expected.size();
       QThread::msleep(100)) {
    if (!QFileInfo::exists(library)) continue;
    try {
      // Read-only, so that the test neither creates the file nor changes it.
      DatabaseConnection db(library, SQLite::OPEN_READONLY);
      db.sqlite().setBusyTimeout(2000);
      Query query = db.prepare("SELECT identifier FROM vantelMigration");
      // Each round reads the whole table again, so the list starts empty or names would be counted
      // twice.
      applied.clear();
      while (query.step()) applied << query.text(0);
    } catch (const SQLite::Exception&) {
      // Not written yet.
    }
  }
  app.terminate();
  if (!app.waitForFinished(15000)) app.kill();

  // Both lists are sorted: the names are checked, not the order in which they were applied.
  applied.sort();
  EXPECT_EQ(applied, expected);
}
