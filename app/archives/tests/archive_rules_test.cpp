// What the archive station, the archive sheet and the station set-up derive from the model's state.
#include "app/archives/archive_sheet_rules.h"
#include "app/archives/archive_texts.h"
#include "app/archives/station_box.h"
#include "app/archives/station_folder.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// The id is fresh for each job, so no two jobs of a list are taken for the same one. Without a
// message the field stays nullopt, which the box table uses for its failed card with an empty
// sentence.
ImportJob job(ImportJob::Step step, qint64 bytes = 0, std::optional<QString> message = std::nullopt) {
  ImportJob j;
  j.id = QUuid::createUuid();
  j.step = step;
  j.bytes = bytes;
  j.message = std::move(message);
  return j;
}

// A job with byte counts but, by default, no finish time: progress() then gives the percentage
// alone, without "fini vers".
ImportJob copying(qint64 done, qint64 total, std::optional<QDateTime> finishAt = std::nullopt) {
  ImportJob j = job(ImportJob::Step::copying);
  CopyProgress p;
  p.bytesDone = done;
  p.bytesTotal = total;
  p.finishAt = std::move(finishAt);
  j.progress = p;
  return j;
}

// Fixed byte formatter for the functions that take one. Integer division cuts the rest off, so
// 1'999'999'999 reads "1 Go", and QString::number adds no thousands separator, hence "1000 Go"
// below.
QString gigabytes(qint64 bytes) { return QString::number(bytes / 1'000'000'000) + QStringLiteral(" Go"); }

// The uuid doubles as the name, and the root path is made from it, so one short word describes a
// whole volume.
VolumeIdentity disk(const QString& uuid) { return {uuid, uuid, true, QStringLiteral("/m/") + uuid}; }

// Reduces volumes to their uuids in the given order, so that a comparison checks the order as well
// as the content.
QStringList uuids(const QList<VolumeIdentity>& disks) {
  QStringList out;
  for (const VolumeIdentity& d : disks) out << d.uuid;
  return out;
}

}  // namespace

// Rows overlap on purpose: the first case also has a running job and a card being read, yet the
// missing disk decides. The last two cases hold the same two outcomes in opposite order, which
// shows that the first job of the list gives the verdict, not the better or the worse one.
TEST(StationBox, TheFirstMatchingRowDecidesTheBox) {
  using S = ImportJob::Step;
  const struct {
    const char* name;
    bool mounted;
    QList<ImportJob> jobs;  // newest first
    QStringList reading;
    int order;
    QString title;
    QString sentence;
  } cases[] = {
      {"disk unplugged overrides a running job",
       false,
       {job(S::copying)},
       {"A001"},
       1,
       "BRANCHE LE DISQUE D'ARCHIVE",
       "Sans lui, aucune carte ne peut être archivée."},
      {"a running job before a card being read",
       true,
       {job(S::preparing), job(S::done)},
       {"A002"},
       2,
       "ARCHIVAGE EN COURS",
       "Ne retire pas la carte. Préparation…"},
      {"a card read while the last verdict stands",
       true,
       {job(S::done, 10)},
       {"A003", "B001"},
       3,
       "LECTURE DE LA CARTE…",
       "A003, B001"},
      {"nothing finished yet",
       true,
       {},
       {},
       4,
       "INSÈRE UNE CARTE",
       "L'app la copie sur le disque d'archive, vérifie chaque fichier, puis te dit dans quelle boîte la poser."},
      {"the newest finished job counts",
       true,
       {job(S::done, 5, "Tout est là."), job(S::failed)},
       {},
       5,
       "ARCHIVÉE ✓",
       "Tout est là."},
      {"a failed card without message", true, {job(S::failed), job(S::done)}, {}, 6, "PAS ARCHIVÉE", ""},
  };
  for (const auto& c : cases) {
    // Adds the case's name to a failed expectation; the loop goes on, so one run reports every
    // case that fails.
    SCOPED_TRACE(c.name);
    const StationBox::Box box = StationBox::box(c.mounted, c.jobs, c.reading);
    EXPECT_EQ(box.order, c.order);
    EXPECT_EQ(box.title, c.title);
    EXPECT_EQ(box.sentence, c.sentence);
  }
}

TEST(StationBox, ProgressSentenceAndTheBoxLine) {
  const QDateTime at(QDate(2026, 3, 4), QTime(14, 5));
  EXPECT_EQ(StationBox::progress(copying(42, 100, at)), QStringLiteral("42 % · fini vers 14 h 05"));
  EXPECT_EQ(StationBox::progress(copying(999, 1000)), QStringLiteral("99 %"));  // truncated, never rounded up
  // A total of 0 bytes gives no percentage to compute, so the text falls back to the preparation
  // sentence although the step is copying.
  EXPECT_EQ(StationBox::progress(copying(0, 0)), QStringLiteral("Préparation…"));
  EXPECT_EQ(StationBox::progress(job(ImportJob::Step::waiting)), QStringLiteral("En attente dans la file."));

  using S = ImportJob::Step;
  // No finished job means no card to put away, hence no line.
  EXPECT_FALSE(StationBox::boxLine({}, {}));
  EXPECT_FALSE(StationBox::boxLine({job(S::done)}, {"A004"}));  // hidden while a card is read
  // The waiting job is newer than the finished one, and work still to do hides the line just as a
  // card being read does.
  EXPECT_FALSE(StationBox::boxLine({job(S::waiting), job(S::done)}, {}));
  EXPECT_EQ(StationBox::boxLine({job(S::done)}, {})->text,
            QStringLiteral("Carte à mettre dans la boîte « Archivée »."));
  // A failed card gets a line too, in red, so the colour tells the two boxes apart.
  EXPECT_EQ(StationBox::boxLine({job(S::failed)}, {})->colour, StationBox::Colour::red);
}

TEST(StationBox, CardsOfRoomAndTheAlertThreshold) {
  using S = ImportJob::Step;
  // Cards with nothing new (0 bytes) and unfinished ones do not count; none gives 50 GB.
  EXPECT_EQ(StationBox::averageCard({}), 50'000'000'000);
  EXPECT_EQ(StationBox::averageCard({job(S::done, 0), job(S::failed, 9)}), 50'000'000'000);
  // (10 + 20) / 2 = 15; counting the empty card as a third would give 10.
  EXPECT_EQ(StationBox::averageCard({job(S::done, 10), job(S::done, 20), job(S::done, 0)}), 15);

  // Holds the average card at 50 GB so that just the free space and the alert vary. The result is
  // dereferenced directly, which holds because the free space is given here; the unknown case is
  // tested apart.
  const auto line = [](qint64 free, qint64 alert) {
    return *StationBox::diskLine("Archive", free, 50'000'000'000, alert, gigabytes);
  };
  // 1000 GB free / 50 GB a card = 20 cards. The alert is in whole gigabytes while the free space
  // is in bytes.
  EXPECT_EQ(line(1'000'000'000'000, 200).text, QStringLiteral("Archive · 1000 Go libres · place pour ~20 carte(s)"));
  EXPECT_EQ(line(200'000'000'000, 200).colour, StationBox::Colour::secondary);  // exactly the alert: not orange
  // One byte under 200 GB is enough to turn the line orange.
  EXPECT_EQ(line(199'999'999'999, 200).colour, StationBox::Colour::orange);
  EXPECT_EQ(line(999'999'999, 0).colour, StationBox::Colour::orange);  // 0 counts as 1 GB
  // Exactly 1 GB with an alert of 1 is not below it, the same edge as 200 GB above.
  EXPECT_EQ(line(1'000'000'000, 1).colour, StationBox::Colour::secondary);
  EXPECT_FALSE(StationBox::diskLine("Archive", std::nullopt, 1, 200, gigabytes));
}

// A row must pass two tests, the project's name and the start of the day; each is failed by one of
// the four ingests.
TEST(StationBox, TheDayJournalOfTheStationProject) {
  const QDateTime today(QDate(2026, 5, 2), QTime(0, 0));
  auto ingest = [](const char* project, QDateTime date, IngestRecord::Status status) {
    IngestRecord r;
    r.project = QString::fromUtf8(project);
    r.date = std::move(date);
    r.status = status;
    return r;
  };
  using St = IngestRecord::Status;
  // Newest first. Against "P-Noces" and midnight, the second row falls out by its project and the
  // last by its date, 60 seconds before the day starts, which leaves the first and the third.
  const QList<IngestRecord> all{ingest("P-Noces", today.addSecs(3600), St::running),
                                ingest("P-Autre", today.addSecs(60), St::complete),
                                ingest("P-Noces", today.addSecs(30), St::complete),
                                ingest("P-Noces", today.addSecs(-60), St::complete)};
  const QList<IngestRecord> rows = StationBox::journal(all, QStringLiteral("P-Noces"), today);
  // ASSERT ends the test here on a wrong size, because the next line indexes the list.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].status, St::running);  // newest first, as given
  // A running ingest counts as not archived yet: the journal has one complete and one running row.
  EXPECT_EQ(StationBox::journalSummary(rows), QStringLiteral("1 archivée · 1 pas archivée"));
  EXPECT_EQ(StationBox::journalSummary({}), QStringLiteral("0 archivée · 0 pas archivée"));
  // The summary counts the rows it is given, without filtering by project or day: three complete
  // ones, including the other project's and yesterday's, and the running one twice. "archivée"
  // takes its s from 2 on; 0 and 1 stay singular.
  EXPECT_EQ(StationBox::journalSummary({all[1], all[2], all[3], all[0], all[0]}),
            QStringLiteral("3 archivées · 2 pas archivées"));
}

TEST(ArchiveSheetRules, OfferedDisksAndTheOneProposed) {
  const QList<VolumeIdentity> external{disk("W1"), disk("B1"), disk("A1"), disk("A2"), disk("W2")};
  // The project's work disk and every work disk of the settings are never offered; a backup disk is.
  const QList<VolumeIdentity> offered = ArchiveSheetRules::candidates(external, QStringLiteral("W1"), {"W2"});
  // What remains keeps the order of the external disks, on which the fallback to the first offered
  // disk relies below.
  EXPECT_EQ(uuids(offered), (QStringList{"B1", "A1", "A2"}));
  const QList<VolumeIdentity> archives{disk("A1"), disk("A2")};
  // A preferred disk that is offered wins over A1, though A1 comes first among the archive disks.
  EXPECT_EQ(ArchiveSheetRules::initialDisk(QStringLiteral("A2"), offered, archives, "W1"), QStringLiteral("A2"));
  // Without a preference, the archive disk A1 is proposed ahead of B1, the first disk offered.
  EXPECT_EQ(ArchiveSheetRules::initialDisk(std::nullopt, offered, archives, "W1"), QStringLiteral("A1"));
  // W1 is preferred but not offered, and there is no archive disk, so the first offered one is
  // left: B1.
  EXPECT_EQ(ArchiveSheetRules::initialDisk(QStringLiteral("W1"), offered, {}, "W1"), QStringLiteral("B1"));
  // Being an archive disk does not help W1 when nothing is offered: no disk is proposed.
  EXPECT_EQ(ArchiveSheetRules::initialDisk(std::nullopt, {}, {disk("W1")}, "W1"), std::nullopt);
}

// Validation is blocked by what is known to be wrong: no disk, another archive running, or too
// little room. An unknown free space or an unmeasured size does not block it; in the last case 1
// byte free is accepted because there is no size to compare it with. Free space equal to the size
// is refused.
TEST(ArchiveSheetRules, ValidationWaitsForADiskAndRoom) {
  // One new file of 10 GB stands for the whole difference to copy, so the size text below reads
  // "10 Go · 1 fichier(s)".
  ProjectSync::Pending tenGB;
  MirrorSync::Entry e;
  e.relativePath = QStringLiteral("a.mov");
  e.size = 10'000'000'000;
  tenGB.newFiles = {e};
  const struct {
    const char* name;
    std::optional<QString> disk;
    bool otherRunning;
    std::optional<qint64> free;
    std::optional<ProjectSync::Pending> toCopy;
    bool enabled;
  } cases[] = {
      {"no disk", std::nullopt, false, 20'000'000'000, tenGB, false},
      {"another archive runs", "A1", true, 20'000'000'000, tenGB, false},
      {"10 GB to copy, 10 GB free", "A1", false, 10'000'000'000, tenGB, false},
      {"10 GB to copy, 20 GB free", "A1", false, 20'000'000'000, tenGB, true},
      {"free space unknown", "A1", false, std::nullopt, tenGB, true},
      {"size not measured yet", "A1", false, 1, std::nullopt, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ArchiveSheetRules::canValidate(c.disk, c.otherRunning, c.free, c.toCopy), c.enabled);
  }
  EXPECT_EQ(ArchiveSheetRules::sizeText(tenGB, true, gigabytes), QStringLiteral("10 Go · 1 fichier(s)"));
  // Without a size the flag chooses the text: true means it is still being computed, false gives a
  // dash.
  EXPECT_EQ(ArchiveSheetRules::sizeText(std::nullopt, true, gigabytes), QStringLiteral("calcul…"));
  EXPECT_EQ(ArchiveSheetRules::sizeText(std::nullopt, false, gigabytes), QStringLiteral("–"));
}

// Refused folders include a ".." in the middle, an empty part from a double slash and "/" alone,
// so looking at the start of the text would not be enough.
TEST(StationFolder, OnlyFoldersOfTheDiskAreUsable) {
  const struct {
    const char* folder;
    bool usable;
  } cases[] = {
      {"", true},           {"Archives", true},  {"Archives/2026", true},
      {"..", false},        {"../Autre", false}, {"Archives/../../etc", false},
      {"/Archives", false}, {"/", false},        {"Archives//2026", false},
      {"./x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(StationFolder::isUsable(QString::fromUtf8(c.folder)), c.usable);
  }
}

// The lost roles are named just when there are some: both, joined by "ni", then one, then none,
// where the whole middle clause goes.
TEST(ArchiveTexts, TheDiskThatBecomesAnArchiveDiskSaysWhichRolesItLost) {
  EXPECT_EQ(ArchiveTexts::becameArchiveDisk("T7", true, true),
            QStringLiteral("T7 devient un disque d'archive : il n'est plus disque de travail ni disque de sauvegarde "
                           "(modifiable dans les Réglages)."));
  EXPECT_EQ(ArchiveTexts::becameArchiveDisk("T7", false, true),
            QStringLiteral("T7 devient un disque d'archive : il n'est plus disque de sauvegarde (modifiable dans les "
                           "Réglages)."));
  EXPECT_EQ(ArchiveTexts::becameArchiveDisk("T7", false, false),
            QStringLiteral("T7 devient un disque d'archive (modifiable dans les Réglages)."));
  // With no newer file at home the second sentence is left out, while the count of copied files is
  // told even at 0.
  EXPECT_EQ(ArchiveTexts::returnDone(0, 0), QStringLiteral("0 fichier(s) copié(s) et vérifié(s)."));
  EXPECT_EQ(ArchiveTexts::returnDone(3, 1),
            QStringLiteral("3 fichier(s) copié(s) et vérifié(s). 1 fichier(s) plus récent(s) à la maison, laissé(s) "
                           "tel(s) quel(s)."));
}
