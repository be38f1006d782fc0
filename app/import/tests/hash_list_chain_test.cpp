/*
 * Checks how HashListChain::merged joins a backup's chain with the work's: the backup's entries
 * come first, the work's missing ones follow. Most cases compare whole bytes with what the chain
 * helper builds, so its layout must match the merger's output exactly.
 */
#include "app/import/hash_list_chain.h"

#include "core/copy/ascmhl_chain.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

namespace {

// The digest comes from the first four characters of the name: 0002_P-X_other.mhl and
// 0002_P-X_new.mhl both get c40002, and only the path tells them apart.
QByteArray chain(const QList<std::pair<int, QString>>& entries) {
  QByteArray text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n";
  for (const auto& [n, name] : entries)
    text += QStringLiteral("  <hashlist sequencenr=\"%1\">\n    <path>%2</path>\n    <c4>c4%3</c4>\n  </hashlist>\n")
                .arg(n)
                .arg(name)
                .arg(name.left(4))
                .toUtf8();
  return text + "</ascmhldirectory>\n";
}

TEST(HashListChain, WorkEntriesAreAppendedAfterTheBackupsOwnHistory) {
  const QByteArray backup = chain({{1, "0001_P-X_old.mhl"}, {2, "0002_P-X_other.mhl"}});
  const QByteArray work = chain({{1, "0001_P-X_old.mhl"}, {2, "0002_P-X_new.mhl"}, {3, "0003_P-X_last.mhl"}});
  const auto merged = HashListChain::merged(backup, work);
  ASSERT_TRUE(merged);
  // Entry 1, in both chains, appears once. The two lists numbered 2 have different names, so both
  // stay and neither is renumbered.
  EXPECT_EQ(
      *merged,
      chain({{1, "0001_P-X_old.mhl"}, {2, "0002_P-X_other.mhl"}, {2, "0002_P-X_new.mhl"}, {3, "0003_P-X_last.mhl"}}));
  // Merging again changes nothing.
  EXPECT_EQ(HashListChain::merged(*merged, work), merged);
}

TEST(HashListChain, EmptyOrForeignLinesKeepOnlyEntries) {
  EXPECT_EQ(HashListChain::merged(QByteArray(), chain({{1, "0001_a.mhl"}})), chain({{1, "0001_a.mhl"}}));
  QByteArray noisy = chain({{1, "0001_a.mhl"}});
  noisy.replace("<ascmhldirectory", "<!-- note -->\n<ascmhldirectory");
  // The work adds nothing here, yet the XML comment goes: the result is rebuilt from the entries.
  EXPECT_EQ(HashListChain::merged(noisy, chain({})), chain({{1, "0001_a.mhl"}}));
}

TEST(HashListChain, ABackupChainThatIsNotTextIsLeftAlone) {
  // The byte 0xff never occurs in UTF-8, so merged returns no value rather than a chain without
  // the backup's history.
  EXPECT_FALSE(HashListChain::merged(QByteArray("\xff\xfe<hashlist", 11), chain({{1, "0001_a.mhl"}})));
}

// A backup chain another tool wrote on one line with a prefix is read whole; lists the backup holds in its own
// version take its C4, never the work's, and an entry the backup already had keeps its own.
TEST(HashListChain, ForeignBackupChainIsExtendedWithTheBackupsOwnDigests) {
  const QByteArray backup =
      "<d:ascmhldirectory xmlns:d=\"urn:ASC:MHL:DIRECTORY:v2.0\"><d:hashlist sequencenr='1'>"
      "<d:path>0001_old.mhl</d:path><d:c4>c4backup</d:c4></d:hashlist></d:ascmhldirectory>";
  const QByteArray work = chain({{1, "0001_old.mhl"}, {2, "0002_new.mhl"}});
  // The third argument gives digests by list name: c4nope loses to the c4backup already in the
  // chain, while c4own replaces the work's c40002.
  const auto merged = HashListChain::merged(backup, work, {{"0001_old.mhl", "c4nope"}, {"0002_new.mhl", "c4own"}});
  ASSERT_TRUE(merged);
  const auto read = ASCMHLChain::parse(*merged);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->entries,
            (QList<ASCMHLChain::Entry>{{"1", "0001_old.mhl", "c4backup"}, {"2", "0002_new.mhl", "c4own"}}));
}

}  // namespace
