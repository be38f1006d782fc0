#include "app/model/library_model.h"

#include "core/database/app_database.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

using namespace vantel::test;

namespace {

mode_t modeOf(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 0777;
}

}  // namespace

// The catalogue of every disk and project is nobody else's business: the application folder is closed to other
// accounts, and so are the library and what an earlier run left open beside it. A link there is left alone.
TEST(LibraryModel, TheApplicationFolderAndTheLibraryAreTheOwnersAlone) {
  const QString app = AppDatabase::appSupport();
  ASSERT_TRUE(writeFile(app + QStringLiteral("/erreurs.log"), "une ligne\n"));
  ASSERT_TRUE(QDir().mkpath(app + QStringLiteral("/Thumbnails")));
  const QString outside = makeTempDir(QStringLiteral("ailleurs")) + QStringLiteral("/partagé.txt");
  ASSERT_TRUE(writeFile(outside, "à tous"));
  ASSERT_TRUE(QFile::link(outside, app + QStringLiteral("/lien")));
  for (const QString& open : {app, app + QStringLiteral("/Thumbnails")})
    ::chmod(QFile::encodeName(open).constData(), 0755);
  for (const QString& open : {app + QStringLiteral("/erreurs.log"), outside})
    ::chmod(QFile::encodeName(open).constData(), 0644);
  const mode_t mask = ::umask(022);  // what most accounts run with

  LibraryModel library;
  bool opened = false;
  QObject::connect(&library, &LibraryModel::opened, [&] { opened = true; });
  library.open();
  ASSERT_TRUE(waitUntil([&] { return opened; }));
  ::umask(mask);
  ASSERT_TRUE(library.db());

  EXPECT_EQ(modeOf(app), 0700u);
  for (const char* name : {"vantel.sqlite", "vantel.sqlite-wal", "vantel.sqlite-shm", "erreurs.log"}) {
    if (QFileInfo::exists(app + u'/' + QLatin1String(name))) {
      EXPECT_EQ(modeOf(app + u'/' + QLatin1String(name)) & 077, 0u) << name;
    }
  }
  EXPECT_TRUE(QFileInfo::exists(app + QStringLiteral("/vantel.sqlite")));
  EXPECT_EQ(modeOf(app + QStringLiteral("/Thumbnails")), 0700u);
  EXPECT_EQ(modeOf(outside), 0644u);
}
