// Calls that reach a file by a name that is not UTF-8 (a card written by another system) reach that very file.
#include "platform/folder_entries.h"

#include "platform/extended_attributes.h"
#include "platform/file_exchange.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Goes straight to open(2), so the bytes of the name reach the kernel unchanged. A failed
// assertion here marks the test as failed but returns only from this helper; the calling test runs
// on.
void touch(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0) << path.toStdString();
  ::close(fd);
}

}  // namespace

TEST(FolderEntries, EveryNameIsListedByItsBytesWithWhatItLeadsTo) {
  QTemporaryDir tmp;
  const QByteArray root = FsName::encode(tmp.path());
  // 0xE9 followed by a dot is not valid UTF-8, so this name survives only if its raw bytes are
  // carried through.
  touch(root + "/caf\xe9.MOV");
  ASSERT_EQ(::mkdir((root + "/JOUR\xff").constData(), 0755), 0);
  touch(root + "/.cache");
  // The target is relative and so resolved from the link's own folder: "lien" leads to the JOUR
  // folder and is expected as a folder, with the link flag set.
  ASSERT_EQ(::symlink("JOUR\xff", (root + "/lien").constData()), 0);
  ASSERT_EQ(::symlink("absent", (root + "/perdu").constData()), 0);
  ASSERT_EQ(::mkfifo((root + "/tube").constData(), 0644), 0);

  const auto entries = FolderEntries::of(tmp.path());
  ASSERT_TRUE(entries);
  using Type = FolderEntries::Entry::Type;
  // Keyed by name, so the comparison does not depend on the order in which the folder is read.
  QMap<QByteArray, QPair<Type, bool>> got;
  for (const auto& e : *entries) got.insert(FsName::encode(e.name), {e.type, e.link});
  const QMap<QByteArray, QPair<Type, bool>> expected{
      {"caf\xe9.MOV", {Type::file, false}}, {"JOUR\xff", {Type::folder, false}}, {".cache", {Type::file, false}},
      {"lien", {Type::folder, true}},       {"perdu", {Type::other, true}},      {"tube", {Type::other, false}},
  };
  EXPECT_EQ(got, expected);
}

TEST(FolderEntries, AFolderThatCannotBeReadIsNoEmptyListing) {
  QTemporaryDir tmp;
  EXPECT_FALSE(FolderEntries::of(tmp.path() + QStringLiteral("/absent")));
  touch(FsName::encode(tmp.path()) + "/fichier");
  EXPECT_FALSE(FolderEntries::of(tmp.path() + QStringLiteral("/fichier")));
  // The trailing slash must be accepted. The listing holds one entry, "fichier" created above; "."
  // and ".." are not counted.
  const auto empty = FolderEntries::of(tmp.path() + QStringLiteral("/"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->size(), 1);
}

TEST(ByteNames, TwoFilesSwapAndKeepTheirAttributesByTheirOwnNames) {
  QTemporaryDir tmp;
  const QByteArray root = FsName::encode(tmp.path());
  const QString a = FsName::decode(root + "/caf\xe9.MOV"), b = FsName::decode(root + "/.vantel-\xff.remplacement");
  for (const auto& [path, bytes] : {std::pair{a, QByteArray("ancien")}, std::pair{b, QByteArray("nouveau")}}) {
    FileHandle f = FileHandle::create(path);
    f.write(bytes.constData(), bytes.size());
    f.close();
  }
  FileExchange::setAvailable(true);
  ASSERT_TRUE(FileExchange::exchange(b, a));
  FileHandle f = FileHandle::openRead(a);
  char got[16] = {};
  // The buffer is larger than either content, and the length comes from read, so "nouveau" must
  // match as exactly 7 bytes.
  EXPECT_EQ(QByteArray(got, int(f.read(got, sizeof got))), QByteArray("nouveau"));

  try {
    ExtendedAttributes::set(a, "user.test", "1");
  } catch (const FileError& e) {
    // Some file systems have no user attributes: the swap is already checked by then, so only the
    // rest is skipped. Other errors are rethrown and fail the test.
    if (e.code() == ENOTSUP) GTEST_SKIP() << "no extended attributes here";
    throw;
  }
  EXPECT_EQ(ExtendedAttributes::get(a, "user.test"), QByteArray("1"));
  ExtendedAttributes::remove(a, "user.test");
  EXPECT_FALSE(ExtendedAttributes::get(a, "user.test"));
}
