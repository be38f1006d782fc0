// The project list: which folders are projects, and how the disks' and the library's lists are merged.
#include "app/projects/project_list.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

using namespace vantel::test;

// Noon UTC on a day of January 2026, so a higher number is a later date in any time zone. The day
// must be 1 to 31: beyond that QDate is invalid, and the entry would count as one without a date.
QDateTime at(int day) { return QDateTime(QDate(2026, 1, day), QTime(12, 0), Qt::UTC); }

// The third field follows the root: std::nullopt makes a disk without a root, as « GONE » in the
// places test. The default root only has to be present, since the tests that use it compare names
// and UUIDs.
VolumeIdentity disk(const QString& uuid, const QString& name,
                    const std::optional<QString>& root = QStringLiteral("/m")) {
  return {uuid, name, root.has_value(), root};
}

TEST(ProjectList, OnlyFoldersWithTheProjectPrefixAreProjects) {
  const QString root = makeTempDir(QStringLiteral("disk"));
  // Both « P- » and « P_ » count as the prefix. A lower-case p, a missing prefix, a control
  // character and trailing spaces each rule a folder out. The control character is written in
  // octal because \x01 would go on to take the C and the a of « Cache » as hex digits.
  for (const char* folder : {"P-Forel", "P_Aube", "p-minuscule", "Forel", "P-\001Cache", "P-Mariage  "})
    QDir(root).mkpath(QString::fromUtf8(folder));
  // A plain file with a valid project name: the prefix alone does not make a project.
  QFile file(root + QStringLiteral("/P-Fichier"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  QStringList names;
  for (const ProjectList::Entry& e : ProjectList::list(root, QStringLiteral("U1"))) {
    names.append(e.name);
    EXPECT_EQ(e.disk, QStringLiteral("U1"));
    EXPECT_TRUE(e.date.isValid());
  }
  // Sorted here so that the test does not depend on the order the folders are read in; '-' sorts
  // before '_'.
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("P-Forel"), QStringLiteral("P_Aube")}));
  // A root that does not exist gives an empty list, not an error.
  EXPECT_TRUE(ProjectList::list(root + QStringLiteral("/absent"), QStringLiteral("U1")).isEmpty());
}

TEST(ProjectList, PlacesLeaveOutBackupArchiveAndRootlessDisks) {
  // One candidate for each outcome: W has a projects folder of its own, B is in the excluded set,
  // X has no root, and the network disk has no projects folder named.
  const QList<VolumeIdentity> candidates{disk("W", "TRAVAIL", QStringLiteral("/m/W")),
                                         disk("B", "SAUV", QStringLiteral("/m/B")), disk("X", "GONE", std::nullopt),
                                         disk("net:h/p", "NAS", QStringLiteral("/m/nas"))};
  const QList<ProjectList::Place> places =
      ProjectList::places(candidates, {QStringLiteral("B")},
                          [](const QString& uuid) { return uuid == u"W" ? QStringLiteral("Projets") : QString(); });
  ASSERT_EQ(places.size(), 2);
  // The folder's name is joined to the root, /m/W and Projets giving /m/W/Projets; an empty name
  // leaves the root as it is, with no slash added. Of the two places kept, only the network one
  // carries true.
  EXPECT_EQ(places[0], (ProjectList::Place{QStringLiteral("W"), QStringLiteral("/m/W/Projets"), false}));
  EXPECT_EQ(places[1], (ProjectList::Place{QStringLiteral("net:h/p"), QStringLiteral("/m/nas"), true}));
}

TEST(ProjectList, FirstOfEachNameNewestFirstThenTheLibrarysUnmountedProjects) {
  const QList<ProjectList::Entry> entries{
      {QStringLiteral("P-Old"), QStringLiteral("W"), at(1)},
      {QStringLiteral("P-Both"), QStringLiteral("W"), at(5)},
      {QStringLiteral("P-NoDate"), QStringLiteral("W"), QDateTime()},
      {QStringLiteral("P-Same1"), QStringLiteral("W"), at(3)},
      {QStringLiteral("P-Same2"), QStringLiteral("W"), at(3)},
      {QStringLiteral("P-Both"), QStringLiteral("E"), at(9)},  // a later disk's copy of the same project
      {QStringLiteral("P-Lost"), QStringLiteral("Z"), at(2)},  // a disk not among the volumes
  };
  // P-Both is already listed from a disk, so its row adds nothing. P-Far comes twice and its first
  // row wins, hence ARCH. Sans lacks the prefix and is dropped. Six listed projects and P-Far make
  // the seven items.
  const QList<KnownProjects::Row> known{{QStringLiteral("P-Both"), QStringLiteral("E"), QStringLiteral("EXT")},
                                        {QStringLiteral("P-Far"), QStringLiteral("A"), QStringLiteral("ARCH")},
                                        {QStringLiteral("P-Far"), QStringLiteral("C"), QStringLiteral("OTHER")},
                                        {QStringLiteral("Sans"), QStringLiteral("C"), QStringLiteral("OTHER")}};
  const ProjectList::Result r = ProjectList::build(entries, {disk("W", "TRAVAIL"), disk("E", "EXT")}, known);
  // By day: 5, 3, 3, 2, 1, then the project without a date. The two of day 3 stay in the order
  // they were given.
  EXPECT_EQ(r.projects, (QStringList{"P-Both", "P-Same1", "P-Same2", "P-Lost", "P-Old", "P-NoDate"}));
  // Without a map of the disks that hold files, the first entry wins, even though the copy on E is
  // newer (day 9 against day 5).
  EXPECT_EQ(r.projectDisk.value(QStringLiteral("P-Both")), QStringLiteral("W"));
  ASSERT_EQ(r.items.size(), 7);
  EXPECT_EQ(r.items[0], (ProjectSearch::Item{QStringLiteral("P-Both"), QStringLiteral("TRAVAIL"), true}));
  // Z is not among the volumes, so there is no name to show, but the folder was listed and the
  // item keeps true. P-Far, known to the library alone, has false.
  EXPECT_EQ(r.items[3], (ProjectSearch::Item{QStringLiteral("P-Lost"), QString(), true}));
  EXPECT_EQ(r.items[6], (ProjectSearch::Item{QStringLiteral("P-Far"), QStringLiteral("ARCH"), false}));
}

// The same project folder on two disks, one of them an empty skeleton: the one whose disk holds the project's files
// in the library is the project's, whichever disk was listed first.
TEST(ProjectList, AProjectFolderOnTheDiskThatHoldsItsFilesIsTakenOverAnEmptyOne) {
  // The copy on E is the newer one, so a choice made by date would fail the cases that expect W.
  // P-Other, of day 1, comes second whichever copy is taken.
  const QList<ProjectList::Entry> entries{{QStringLiteral("P-Both"), QStringLiteral("W"), at(5)},
                                          {QStringLiteral("P-Both"), QStringLiteral("E"), at(9)},
                                          {QStringLiteral("P-Other"), QStringLiteral("W"), at(1)}};
  const QList<VolumeIdentity> volumes{disk("W", "TRAVAIL"), disk("E", "EXT")};
  // projectVolumes gives, for each project, the UUIDs of the disks that hold its files. It decides
  // only when it tells the two disks apart: with both or neither in it, the disk listed first is
  // kept.
  const struct {
    const char* what;
    QHash<QString, QSet<QString>> projectVolumes;
    const char* disk;
    const char* diskName;
  } cases[] = {
      {"the files on the disk listed second", {{QStringLiteral("P-Both"), {QStringLiteral("E")}}}, "E", "EXT"},
      {"the files on the disk listed first", {{QStringLiteral("P-Both"), {QStringLiteral("W")}}}, "W", "TRAVAIL"},
      {"the files on both", {{QStringLiteral("P-Both"), {QStringLiteral("W"), QStringLiteral("E")}}}, "W", "TRAVAIL"},
      {"no file known", {}, "W", "TRAVAIL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ProjectList::Result r = ProjectList::build(entries, volumes, {}, c.projectVolumes);
    EXPECT_EQ(r.projects, (QStringList{"P-Both", "P-Other"}));
    EXPECT_EQ(r.projectDisk.value(QStringLiteral("P-Both")), QLatin1String(c.disk));
    // value(0) gives a default item when the list is empty, so a failure is reported instead of an
    // index out of range.
    EXPECT_EQ(r.items.value(0), (ProjectSearch::Item{QStringLiteral("P-Both"), QLatin1String(c.diskName), true}));
  }
}

TEST(ProjectList, SingleDiskProjectsAndListingSignatures) {
  // P-Work alone has a single disk, is named in the second argument and lies outside the disks of
  // the third. P-Arch fails the last two conditions, P-Two the first two.
  const QHash<QString, QSet<QString>> volumes{{QStringLiteral("P-Work"), {QStringLiteral("W")}},
                                              {QStringLiteral("P-Arch"), {QStringLiteral("A")}},
                                              {QStringLiteral("P-Two"), {QStringLiteral("W"), QStringLiteral("B")}}};
  EXPECT_EQ(ProjectList::singleDisk(volumes, {QStringLiteral("P-Work")}, {QStringLiteral("A")}),
            QSet<QString>{QStringLiteral("P-Work")});
  // Only the date differs between the two listings, and the signature must not change with it; an
  // empty listing must still differ from one that has a project.
  const QList<ProjectList::Entry> a{{QStringLiteral("P-A"), QStringLiteral("net:x"), at(1)}};
  const QList<ProjectList::Entry> sameOtherDate{{QStringLiteral("P-A"), QStringLiteral("net:x"), at(7)}};
  EXPECT_EQ(ProjectList::signature(a), ProjectList::signature(sameOtherDate));
  EXPECT_NE(ProjectList::signature(a), ProjectList::signature({}));
}

// Two disks bought together and both named « SAUVEGARDE », and a third of that name the library knows unplugged: each
// project's row says which one holds it by the beginning of its UUID; a disk alone of its name stays as it is.
TEST(ProjectList, ProjectsOnDisksOfOneNameSayWhichDisk) {
  const QList<ProjectList::Entry> entries{{QStringLiteral("P-Un"), QStringLiteral("3f2a91c0-1111"), at(3)},
                                          {QStringLiteral("P-Deux"), QStringLiteral("77d0e5b2-2222"), at(2)},
                                          {QStringLiteral("P-Trois"), QStringLiteral("W"), at(1)}};
  // This disk is not among the volumes passed to build, yet its name counts as shared and its own
  // row gets the suffix too.
  const QList<KnownProjects::Row> known{
      {QStringLiteral("P-Ancien"), QStringLiteral("c41b7e00-3333"), QStringLiteral("SAUVEGARDE")}};
  const ProjectList::Result r = ProjectList::build(
      entries, {disk("3f2a91c0-1111", "SAUVEGARDE"), disk("77d0e5b2-2222", "SAUVEGARDE"), disk("W", "TRAVAIL")}, known);
  QStringList rows;
  for (const ProjectSearch::Item& i : r.items) rows << i.name + QStringLiteral(" | ") + i.disk;
  // The suffix is the first four characters of the UUID: 3f2a91c0-1111 gives 3f2a. TRAVAIL, alone
  // of its name, has none.
  EXPECT_EQ(rows.join(u'\n').toStdString(),
            "P-Un | SAUVEGARDE · 3f2a\nP-Deux | SAUVEGARDE · 77d0\nP-Trois | TRAVAIL\nP-Ancien | SAUVEGARDE · c41b");
}

}  // namespace
