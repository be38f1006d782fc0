/*
 * Exercises SharedPath on two levels. The first two tests build real folders and links in a
 * temporary directory, call point(), then read the disk back to see what was made, kept or
 * refused. The last one checks map(), which rewrites the paths of a request from the real folder
 * to the link, using fixed paths that the test doesn't create.
 */
#include "core/database/shared_path.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// lstat describes the link itself rather than its target, so an equal number before and after a
// call shows that the link was left alone. Returns 0 when the entry can't be read.
ino_t inode(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

// The link is made in a root that did not exist, left alone when it already points to the folder, replaced when
// it points elsewhere, and never made over a real entry nor outside the root.
TEST(SharedPath, PointsTheProjectLinkAndNeverTouchesOtherEntries) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("shared-path"));
  // Neither "Partage" nor "Vantel" exists yet, so the first call has to create both levels.
  const QString root = dir + QStringLiteral("/Partage/Vantel");
  const QString real = dir + QStringLiteral("/Disque/P-Mariage");
  ASSERT_TRUE(QDir().mkpath(real));

  const QString link = SharedPath::point(QStringLiteral("Mariage"), real, root);
  EXPECT_EQ(link, root + QStringLiteral("/Mariage"));
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
  const ino_t first = inode(link);
  // Same name and same target: the link must stay as it is, not be removed and made again.
  EXPECT_EQ(SharedPath::point(QStringLiteral("Mariage"), real, root), link);
  EXPECT_EQ(inode(link), first);

  // The name stays "Mariage" while the target moves to a path with a space, so the old link has to
  // give way.
  const QString renamed = dir + QStringLiteral("/Disque 2/P-Mariage");
  ASSERT_TRUE(QDir().mkpath(renamed));
  SharedPath::point(QStringLiteral("Mariage"), renamed, root);
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), renamed);

  ASSERT_TRUE(vantel::test::writeFile(root + QStringLiteral("/Gala/note.txt"), "à moi"));
  // A plain try block instead of EXPECT_THROW, because the path carried by the exception is
  // checked too.
  try {
    SharedPath::point(QStringLiteral("Gala"), real, root);
    ADD_FAILURE() << "an entry that is not a link was replaced";
  } catch (const SharedPath::Occupied& e) {
    EXPECT_EQ(e.path(), root + QStringLiteral("/Gala"));
  }
  EXPECT_EQ(vantel::test::readFile(root + QStringLiteral("/Gala/note.txt")), "à moi");

  // A name that would reach outside the root, where a link of someone else's would be replaced.
  ASSERT_EQ(::symlink("/ailleurs", QFile::encodeName(dir + QStringLiteral("/Partage/autre")).constData()), 0);
  // "../autre" resolves to the link planted just above, ".." to the parent of the root, an empty
  // name to the root itself, and "a/b" to a level below it.
  for (const char* name : {"../autre", "..", "", "a/b"})
    EXPECT_THROW(SharedPath::point(QString::fromUtf8(name), real, root), VantelError) << name;
  EXPECT_EQ(QFileInfo(dir + QStringLiteral("/Partage/autre")).symLinkTarget(), QStringLiteral("/ailleurs"));
}

// The root lies in a folder every user writes: one another user made, or a link put in its place, is not used; one
// of ours left open to others is closed first.
TEST(SharedPath, ARootThatIsNotOursIsRefused) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("shared-root"));
  const QString real = dir + QStringLiteral("/Disque/P-Mariage");
  ASSERT_TRUE(QDir().mkpath(real));
  const QString elsewhere = dir + QStringLiteral("/ailleurs");
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  // The link leads to a folder of our own, so a check that followed it would find the right owner;
  // the link itself has to be noticed.
  const QString linked = dir + QStringLiteral("/lien");
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(linked).constData()), 0);
  EXPECT_THROW(SharedPath::point(QStringLiteral("Mariage"), real, linked), VantelError);
  EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/Mariage")));

  const QString open = dir + QStringLiteral("/ouvert");
  ASSERT_TRUE(QDir().mkpath(open));
  // Set by chmod because the umask would trim the mode given by mkpath.
  ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
  SharedPath::point(QStringLiteral("Mariage"), real, open);
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(open).constData(), &st), 0);
  // Only the write bits of group and others are gone: 0777 becomes 0755, so other users can still
  // read and enter the root.
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  const QString theirs = dir + QStringLiteral("/autre");
  ASSERT_TRUE(QDir().mkpath(theirs));
  // Changing the owner normally needs root privileges. An ordinary run is reported as skipped
  // here, after the checks above have already run.
  if (::chown(QFile::encodeName(theirs).constData(), 65534, 65534) != 0) GTEST_SKIP() << "no other owner here";
  EXPECT_THROW(SharedPath::point(QStringLiteral("Mariage"), real, theirs), VantelError);
  EXPECT_FALSE(QFileInfo(theirs + QStringLiteral("/Mariage")).isSymLink());
}

TEST(SharedPath, MapRewritesOnlyPathsInsideTheRealFolder) {
  const QString link = QStringLiteral("/home/Shared/Vantel/Mariage");
  ResolvePrepRequest request;
  request.projectName = QStringLiteral("Mariage");
  // Four cases: a file inside the folder, one on another disk, one in a sibling whose name merely
  // starts with the same text, and the folder itself.
  request.bins = {
      {QStringLiteral("Cam A"),
       {QStringLiteral("/media/u/Travail/P-Mariage/4-RUSHES/A/C0001.MP4"), QStringLiteral("/media/u/Autre/C0002.MP4"),
        QStringLiteral("/media/u/Travail/P-Mariage2/x.MP4"), QStringLiteral("/media/u/Travail/P-Mariage")}}};
  request.keywords = {{QStringLiteral("/media/u/Travail/P-Mariage/a.MP4"), {QStringLiteral("mariée")}}};
  request.proxies = QMap<QString, QString>{
      {QStringLiteral("/media/u/Travail/P-Mariage/a.MP4"), QStringLiteral("/media/u/Travail/P-Mariage/Proxy/a.mov")}};
  request.projectDir = QStringLiteral("/media/u/Travail/P-Mariage");
  request.libraryDir = QStringLiteral("/media/u/Travail/P-Mariage/1-PROJET");

  // The real folder is passed with a trailing slash although projectDir has none; both spellings
  // must match.
  const ResolvePrepRequest mapped = SharedPath::map(request, QStringLiteral("/media/u/Travail/P-Mariage/"), link);
  // Only the first path changes. The bare folder stays as it is in a bin, while the same text in
  // projectDir becomes the link.
  EXPECT_EQ(mapped.bins.value(QStringLiteral("Cam A")),
            (QStringList{link + QStringLiteral("/4-RUSHES/A/C0001.MP4"), QStringLiteral("/media/u/Autre/C0002.MP4"),
                         QStringLiteral("/media/u/Travail/P-Mariage2/x.MP4"),
                         QStringLiteral("/media/u/Travail/P-Mariage")}));
  EXPECT_EQ(mapped.keywords.keys(), QStringList{link + QStringLiteral("/a.MP4")});
  // Both sides of a proxy pair are rewritten, the key as well as the value.
  EXPECT_EQ(mapped.proxies->value(link + QStringLiteral("/a.MP4")), link + QStringLiteral("/Proxy/a.mov"));
  EXPECT_EQ(mapped.projectDir, link);
  EXPECT_EQ(mapped.libraryDir, link + QStringLiteral("/1-PROJET"));
  EXPECT_FALSE(mapped.marks.has_value());
  EXPECT_EQ(mapped.projectName, request.projectName);
}
