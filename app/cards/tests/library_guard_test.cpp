#include "app/cards/library_guard.h"

#include "app/cards/user_notices.h"
#include "app/state/error_log.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <QDir>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

QStringList logLines() {
  QStringList lines = QString::fromUtf8(vantel::test::readFile(ErrorLog::path())).split(u'\n', Qt::SkipEmptyParts);
  for (QString& l : lines) l = l.mid(21);  // the time stamp and its blank
  return lines;
}

// The flag is once per process, so the whole story of one launch is told in one test.
TEST(LibraryGuard, OneNoticePerLaunchNamingTheFirstFailure) {
  QDir().mkpath(AppPaths::appSupport());
  std::mutex lock;
  QList<UserNotice> notices;
  UserNotices::setSink([&](const UserNotice& n) {
    std::lock_guard guard(lock);
    notices.append(n);
  });

  // Success: the value comes back, nothing is logged; an absent value is not wrapped twice.
  EXPECT_EQ(LibraryGuard::dbTry(QStringLiteral("a"), [] { return 42; }), std::optional<int>(42));
  EXPECT_EQ(LibraryGuard::dbTry(QStringLiteral("b"), [] { return std::optional<int>(); }), std::nullopt);
  EXPECT_TRUE(LibraryGuard::dbTry(QStringLiteral("c"), [] {}));
  EXPECT_TRUE(logLines().isEmpty());
  EXPECT_FALSE(LibraryGuard::noticeShown());

  // Failures at the same moment on several threads: every one logged, one notice.
  std::vector<std::thread> threads;
  threads.reserve(4);
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([i] {
      const auto r = LibraryGuard::dbTry(
          QStringLiteral("registre de l'import arrêté"), []() -> int { throw std::runtime_error("disque plein"); },
          LibraryGuard::Copies::notVerified);
      EXPECT_FALSE(r) << i;
    });
  for (auto& t : threads) t.join();
  EXPECT_FALSE(LibraryGuard::dbTry(QStringLiteral("index des fichiers copiés"),
                                   [] { throw std::runtime_error("base verrouillée"); }));

  const QStringList lines = logLines();
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines.count(QStringLiteral("registre de l'import arrêté : disque plein")), 4);
  EXPECT_EQ(lines.last(), QStringLiteral("index des fichiers copiés : base verrouillée"));

  ASSERT_EQ(notices.size(), 1);
  EXPECT_EQ(notices[0].title, QStringLiteral("Mémoire de l'app"));
  // The stopped import has no verified copies: the notice does not say they are safe.
  EXPECT_EQ(notices[0].body, QStringLiteral("Une information n'a pas pu être enregistrée (registre de l'import "
                                            "arrêté). La liste de l'app peut être incomplète."));
  EXPECT_TRUE(LibraryGuard::noticeShown());
  UserNotices::setSink({});
}

// What the job on screen says of a failed step: SQLite's English texts in French, a full disk as the computer's.
TEST(LibraryGuard, OnScreenSaysWhatFailedAndWhy) {
  const struct {
    const char* name;
    std::exception_ptr error;
    LibraryGuard::Copies copies;
    QString said;
  } cases[] = {
      {"disk full", std::make_exception_ptr(SQLite::Exception("database or disk is full", SQLITE_FULL)),
       LibraryGuard::Copies::verified,
       "Mémoire de l'app : une information n'a pas pu être enregistrée (registre de l'import : le disque de "
       "l'ordinateur est plein, libère de la place dessus). Tes copies sont bien faites et vérifiées ; la liste de "
       "l'app peut être incomplète."},
      {"damaged file", std::make_exception_ptr(SQLite::Exception("database disk image is malformed", SQLITE_CORRUPT)),
       LibraryGuard::Copies::notVerified,
       "Mémoire de l'app : une information n'a pas pu être enregistrée (registre de l'import : le fichier est abîmé, "
       "une partie ne se relit plus (erreur SQLite 11)). La liste de l'app peut être incomplète."},
  };
  for (const auto& c : cases) try {
      std::rethrow_exception(c.error);
    } catch (const std::exception& e) {
      EXPECT_EQ(LibraryGuard::onScreen(QStringLiteral("registre de l'import"), e, c.copies), c.said) << c.name;
    }
}

}  // namespace
