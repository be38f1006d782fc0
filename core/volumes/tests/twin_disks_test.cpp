// Disks of one name are told apart by the beginning of their UUID, the part the system's disk tools show first.
#include "core/volumes/twin_disks.h"

#include <gtest/gtest.h>

// marks returns one entry per disk that needs telling apart, keyed by its UUID. Names match
// whatever their case, and a mark starts at four characters and grows until no other local disk of
// that name begins alike. 3f2a91c0-1111 and 3f2a91c0-2222 share nine characters, dash included, so
// each mark takes ten, while 3f2b0000-3333 already differs at the fourth and stays 3f2b.
TEST(TwinDisks, OnlyDisksSharingANameGetTheBeginningOfTheirUUID) {
  using Expected = QHash<QString, QString>;
  const struct {
    const char* name;
    QList<TwinDisks::Shown> disks;
    // Compared as a whole hash, so a mark given to a disk that needs none fails the case as surely
    // as a missing one.
    Expected marks;
  } cases[] = {
      {"two disks bought together, both named SAUVEGARDE",
       {{"3f2a91c0-1111-4aaa-8bbb-000000000001", "SAUVEGARDE"},
        {"77d0e5b2-2222-4ccc-8ddd-000000000002", "SAUVEGARDE"},
        {"0a0a0a0a-3333-4eee-8fff-000000000003", "TRAVAIL"}},
       {{"3f2a91c0-1111-4aaa-8bbb-000000000001", "3f2a"}, {"77d0e5b2-2222-4ccc-8ddd-000000000002", "77d0"}}},
      {"UUIDs alike at first: as long as it takes, never ending on a dash",
       {{"3f2a91c0-1111", "SAUVEGARDE"}, {"3f2a91c0-2222", "Sauvegarde"}, {"3f2b0000-3333", "sauvegarde"}},
       {{"3f2a91c0-1111", "3f2a91c0-1"}, {"3f2a91c0-2222", "3f2a91c0-2"}, {"3f2b0000-3333", "3f2b"}}},
      {"two camera cards formatted in turn, FAT serials",
       {{"3F2A-91C0", "EOS_DIGITAL"}, {"3F2A-91C1", "EOS_DIGITAL"}},
       {{"3F2A-91C0", "3F2A-91C0"}, {"3F2A-91C1", "3F2A-91C1"}}},
      {"one disk listed twice (a second mount point) is no twin of itself",
       {{"3f2a91c0-1111", "SAUVEGARDE"}, {"3f2a91c0-1111", "SAUVEGARDE"}},
       {}},
      {"different names", {{"3f2a", "A"}, {"3f2a9", "B"}}, {}},
      {"a station's network share named like two local disks: only the local ones",
       {{"3f2a91c0-1111", "T7"}, {"net:poste/T7", "T7"}, {"77d0e5b2-2222", "T7"}},
       {{"3f2a91c0-1111", "3f2a"}, {"77d0e5b2-2222", "77d0"}}},
      {"a network share beside one local disk of its name", {{"3f2a91c0-1111", "T7"}, {"net:poste/T7", "T7"}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TwinDisks::marks(c.disks), c.marks);
  }
  EXPECT_EQ(TwinDisks::named(QStringLiteral("SAUVEGARDE"), QStringLiteral("3f2a")),
            QStringLiteral("SAUVEGARDE · 3f2a"));
  // A null mark leaves the name bare. QHash::value gives just that for a disk absent from the
  // marks.
  EXPECT_EQ(TwinDisks::named(QStringLiteral("TRAVAIL"), QString()), QStringLiteral("TRAVAIL"));
}
