// The rules of the settings pages: which page shows, what a disk tile says, what the sleep and copy summaries
// read, and the edits the pages make.
#include "app/settings/disk_role_tiles.h"
#include "app/settings/disks_protection.h"
#include "app/settings/general_options.h"
#include "app/settings/import_options.h"
#include "app/settings/memory_backup.h"
#include "app/settings/settings_section.h"
#include "app/settings/sleep_settings.h"
#include "app/settings/tests/settings_bench.h"
#include "common/french_counts.h"
#include "platform/fake_volume_source.h"
#include "platform/login_item.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

using S = SettingsSection;

// selected() picks among the rows it is given, so the same word can lead to different pages:
// "equipe" opens its own page without an event and falls back to general during one, while
// "reseau" opens tournage during an event and general without one.
TEST(SettingsSection, StoredWordsMapToTheListedPage) {
  struct Case {
    const char* stored;
    bool event;
    S shown;
  };
  // "import" and "importer" both open the import page, but "Import" falls back to general because
  // the match is case sensitive. Empty and unknown words end on general too.
  const Case cases[] = {
      {"", false, S::general},          {"general", false, S::general},   {"import", false, S::importer},
      {"importer", false, S::importer}, {"disques", true, S::disques},    {"avance", false, S::general},
      {"Import", false, S::general},    {"n'importe", false, S::general}, {"equipe", false, S::equipe},
      {"equipe", true, S::general},     {"tournage", false, S::general},  {"tournage", true, S::tournage},
      {"mac", true, S::tournage},       {"suivi", true, S::tournage},     {"reseau", true, S::tournage},
      {"reseau", false, S::general},
  };
  for (const Case& c : cases) {
    const auto rows = SettingsSections::sidebar(c.event);
    EXPECT_EQ(SettingsSections::selected(QString::fromUtf8(c.stored), rows), c.shown) << c.stored << " " << c.event;
  }
  // List equality checks the order of the rows as well as their presence.
  EXPECT_EQ(SettingsSections::sidebar(false),
            (QList<S>{S::general, S::importer, S::disques, S::montage, S::recherche, S::equipe}));
  EXPECT_EQ(SettingsSections::sidebar(true).last(), S::tournage);
  // The raw values are exactly the ten ids; "importer" is not one of them.
  EXPECT_FALSE(SettingsSections::fromId(QStringLiteral("importer")));
  // The round trip also proves that the identifiers differ: if two pages shared one, fromId()
  // could give back only one of them.
  for (S s : SettingsSections::all()) EXPECT_EQ(SettingsSections::fromId(SettingsSections::id(s)), s);
  // Pages this build has no content for stay out of the list.
  EXPECT_EQ(SettingsSections::listed(false, {S::general, S::importer, S::disques, S::tournage}),
            (QList<S>{S::general, S::importer, S::disques}));
  // Some sections have no content of their own and show that of another page.
  EXPECT_EQ(SettingsSections::content(S::suivi), S::tournage);
  EXPECT_EQ(SettingsSections::content(S::avance), S::general);
}

// Fills the identity by position. The root matters most here, since the choices offered by the
// pages depend on whether it lies under VANTEL_MOUNT_ROOTS.
VolumeIdentity volume(const QString& uuid, const QString& name, const QString& root) {
  return {uuid, name, true, root};
}

// The mount roots come from an environment variable, which belongs to the whole process, so each
// test sets it to a fresh folder and unsets it afterwards. The bench is a member and is therefore
// built before SetUp() runs; tests hand it volumes only later, once the variable is set.
class DiskTiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = vantel::test::makeTempDir(QStringLiteral("media"));
    qputenv("VANTEL_MOUNT_ROOTS", root_.toUtf8());
  }
  void TearDown() override { qunsetenv("VANTEL_MOUNT_ROOTS"); }
  QString root_;
  SettingsBench bench;
};

TEST_F(DiskTiles, NameIconAndLineFollowTheDiskState) {
  const QString away = QStringLiteral("0123456789abcdef");
  // Not connected, not known, not asleep: the fallback name and "débranché".
  DiskRoleTiles::Tile t = DiskRoleTiles::tile({away, QString()}, bench.parts());
  // The fallback name keeps the first eight characters of the uuid.
  EXPECT_EQ(t.name, QStringLiteral("Disque 01234567…"));
  EXPECT_EQ(t.icon, QStringLiteral("externaldrive"));
  EXPECT_EQ(t.line, QStringLiteral("débranché"));
  EXPECT_FALSE(t.mounted);

  // The library's label wins over its name while disconnected; an empty label does not.
  bench.known = {VolumeRecord{away, QStringLiteral("RUSHS"), {}, {}, {}, QStringLiteral("Mon SSD")}};
  // Filling known is not enough: a read copies it when asked, so touch() starts a new read and
  // waits for its result.
  bench.touch();
  EXPECT_EQ(DiskRoleTiles::tile({away, QString()}, bench.parts()).name, QStringLiteral("Mon SSD"));
  bench.known[0].label = QString();
  bench.touch();
  EXPECT_EQ(DiskRoleTiles::tile({away, QString()}, bench.parts()).name, QStringLiteral("RUSHS"));

  // Asleep.
  bench.asleep.insert(away);
  // No touch() is needed here, since the bench's isSleeping service looks in asleep when it is
  // called.
  t = DiskRoleTiles::tile({away, QString()}, bench.parts());
  EXPECT_EQ(t.icon, QStringLiteral("moon.zzz.fill"));
  EXPECT_EQ(t.line, QStringLiteral("en veille"));
  EXPECT_TRUE(t.sleeping);

  // Connected, failing, kept awake, with a folder: the parts in order with nothing between.
  bench.free[away] = 5'000'000'000;
  // The free space has to be set before this call: the read started by the new volume list copies
  // what free holds at that moment, and setMounted() waits for it to end. The health set just
  // after needs no read, because its service returns the current map.
  bench.setMounted({volume(away, QStringLiteral("TRAVAIL"), root_ + QStringLiteral("/TRAVAIL"))});
  bench.health[away] = DiskHealth::Status::failing;
  bench.changeSettings([&](AppSettings& s) { s.nightPolicy.neverSleep = {away}; });
  t = DiskRoleTiles::tile({away, QStringLiteral("Projets/2026")}, bench.parts());
  EXPECT_EQ(t.name, QStringLiteral("TRAVAIL"));
  EXPECT_EQ(t.icon, QStringLiteral("externaldrive.fill"));
  EXPECT_EQ(t.line, QStringLiteral("⚠️ panne annoncée (SMART) · ") + FrenchCounts::bytes(5'000'000'000) +
                        QStringLiteral(" libres · jamais en veille · Projets/2026"));
  // The uuid is still in asleep from the step above; being mounted is what overrides it.
  EXPECT_FALSE(t.sleeping) << "a mounted disk is not asleep";
  // Another health status shows no warning; unknown free space reads "branché".
  bench.health[away] = DiskHealth::Status::unknown;
  // With no entry for this disk, the next read reports no free space at all, which is not the same
  // as 0 bytes.
  bench.free.clear();
  bench.touch();
  // The tile takes the never-sleep list from the current record, so this edit can follow the last
  // touch().
  bench.changeSettings([](AppSettings& s) { s.nightPolicy.neverSleep.clear(); });
  EXPECT_EQ(DiskRoleTiles::tile({away, QString()}, bench.parts()).line, QStringLiteral("branché"));
}

// Two filters are at work: the mount must lie under the roots, which rules out c in /srv, and the
// disk must have no role yet. With a on the work list and d on the archive list, only b is left,
// whichever role is asked for. The record is a plain local one, edited without the bench.
TEST_F(DiskTiles, CandidatesLeaveOutEveryDiskWithARoleAndEveryMountOutsideTheRoots) {
  AppSettings record;
  const QList<VolumeIdentity> mounted = {volume(QStringLiteral("a"), QStringLiteral("A"), root_ + QStringLiteral("/A")),
                                         volume(QStringLiteral("b"), QStringLiteral("B"), root_ + QStringLiteral("/B")),
                                         volume(QStringLiteral("c"), QStringLiteral("C"), QStringLiteral("/srv/C")),
                                         volume(QStringLiteral("d"), QStringLiteral("D"),
                                                root_ + QStringLiteral("/D"))};
  record.workDisks = {{QStringLiteral("a"), QString()}};
  record.archiveDisks = {{QStringLiteral("d"), QString()}};
  const auto ids = [](const QList<VolumeIdentity>& vs) {
    QStringList out;
    for (const auto& v : vs) out << v.uuid;
    return out;
  };
  using R = DiskRoleTiles::Role;
  // Nothing is on the backup list yet, so a and d are both left out through others().
  EXPECT_EQ(ids(DiskRoleTiles::candidates(mounted, record.backupDisks, DiskRoleTiles::others(record, R::backup))),
            QStringList{QStringLiteral("b")});
  // Here a is left out by the list passed in, and d by others().
  EXPECT_EQ(ids(DiskRoleTiles::candidates(mounted, record.workDisks, DiskRoleTiles::others(record, R::work))),
            QStringList{QStringLiteral("b")});
  // Once b is a backup disk, the work role has no candidate left: a and d have roles, and c is
  // outside the roots.
  DiskRoleTiles::add(record, R::backup, QStringLiteral("b"));
  EXPECT_TRUE(DiskRoleTiles::candidates(mounted, record.workDisks, DiskRoleTiles::others(record, R::work)).isEmpty());

  // Removing takes every entry of that uuid off one list only.
  record.workDisks = {{QStringLiteral("b"), QStringLiteral("x")},
                      {QStringLiteral("a"), QString()},
                      {QStringLiteral("b"), QString()}};
  // The two entries of b have different folders, so this shows that removal looks at the uuid
  // alone.
  DiskRoleTiles::remove(record, R::work, QStringLiteral("b"));
  EXPECT_EQ(record.workDisks, (QList<DiskRole>{{QStringLiteral("a"), QString()}}));
  // The backup entry is the one made by add() above, which gives a new disk an empty folder.
  EXPECT_EQ(record.backupDisks, (QList<DiskRole>{{QStringLiteral("b"), QString()}}));
}

// Two results must be kept apart: an empty string is the root of the disk itself, and no value is
// a folder on another disk. Trailing slashes on either path make no difference. The comparison has
// to stop at a path separator, since a plain prefix test would accept /media/TRAVAIL2/Projets for
// the root /media/TRAVAIL and return "2/Projets".
TEST(DiskRoleFolder, ChosenFolderBecomesRelativeOnlyOnTheSameDisk) {
  struct Case {
    const char* root;
    const char* chosen;
    std::optional<QString> folder;
  };
  const Case cases[] = {
      {"/media/TRAVAIL", "/media/TRAVAIL", QString()},
      {"/media/TRAVAIL", "/media/TRAVAIL/", QString()},
      {"/media/TRAVAIL/", "/media/TRAVAIL/Projets/2026", QStringLiteral("Projets/2026")},
      {"/media/TRAVAIL", "/media/TRAVAIL/Projets/", QStringLiteral("Projets")},
      {"/media/TRAVAIL", "/media/SAUVEGARDE/Projets", std::nullopt},
      // A disk whose name extends this one's is another disk.
      {"/media/TRAVAIL", "/media/TRAVAIL2/Projets", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DiskRoleTiles::folderOnDisk(QString::fromUtf8(c.root), QString::fromUtf8(c.chosen)), c.folder)
        << c.chosen;
}

// The list starts as u1, x, u1. After two calls that turn the setting on, a single u1 remains,
// behind x; turning it off then leaves x alone. Comparing the lists checks that order too.
TEST(DiskRoleNeverSleep, OnTwiceKeepsOneEntryOffRemovesAllInTwoSaves) {
  SettingsBench bench;
  const QString u = QStringLiteral("u1");
  bench.changeSettings([&](AppSettings& s) { s.nightPolicy.neverSleep = {u, QStringLiteral("x"), u}; });
  DiskRoleTiles::setNeverSleep(bench.settings, u, true);
  DiskRoleTiles::setNeverSleep(bench.settings, u, true);
  EXPECT_EQ(bench.record().nightPolicy.neverSleep, (QStringList{QStringLiteral("x"), u}));
  DiskRoleTiles::setNeverSleep(bench.settings, u, false);
  EXPECT_EQ(bench.record().nightPolicy.neverSleep, QStringList{QStringLiteral("x")});
}

TEST(SleepSettings, SummaryAndChoices) {
  struct Case {
    std::optional<qint64> idle, start;
    const char* sentence;
  };
  // The values are minutes: 1320 / 60 gives 22 h, and 90 / 60 drops the half hour. The start of 0
  // is midnight and must not be taken for an absent start, as in the second case.
  const Case cases[] = {
      {30, 1320, "Activée, après 30 min, et la nuit dès 22 h."},
      {std::nullopt, std::nullopt, "Activée, seulement la nuit."},
      {120, std::nullopt, "Activée, après 2 h."},
      {std::nullopt, 0, "Activée, seulement la nuit, et la nuit dès 0 h."},
      {90, std::nullopt, "Activée, après 1 h."},
  };
  for (const Case& c : cases) {
    NightPolicy p;
    p.idleMinutes = c.idle;
    p.startMinute = c.start;
    EXPECT_EQ(SleepSettings::summary(p), QString::fromUtf8(c.sentence));
    p.enabled = true;
    EXPECT_EQ(SleepSettings::summary(p), QString::fromUtf8(c.sentence)) << "the same sentence, on or off";
  }
  QStringList labels;
  for (const auto& c : SleepSettings::idleChoices(30)) labels << c.label;
  // The stored 30 is already offered, so the list gains no extra entry.
  EXPECT_EQ(labels, (QStringList{"Seulement la nuit", "15 min", "30 min", "1 h", "2 h"}));
  labels.clear();
  for (const auto& c : SleepSettings::startChoices(1320)) labels << c.label;
  EXPECT_EQ(labels, (QStringList{"Non", "dès 18 h", "dès 19 h", "dès 20 h", "dès 21 h", "dès 22 h", "dès 23 h",
                                 "dès 0 h", "dès 1 h"}));
  // "Non" is at index 0 and the hours 18 to 23 fill 1 to 6, so index 7 is midnight: its value is
  // 0, not an absent one.
  EXPECT_EQ(SleepSettings::startChoices(std::nullopt)[7].value, 0);
  labels.clear();
  for (const auto& c : SleepSettings::endChoices(420)) labels << c.label;
  EXPECT_EQ(labels, (QStringList{"5 h", "6 h", "7 h", "8 h", "9 h", "10 h"}));
  // A stored value no picker offers stays visible as one more choice.
  EXPECT_EQ(SleepSettings::idleChoices(90).last(), (SleepSettings::Choice{90, QStringLiteral("1 h")}));
  // 450 minutes is 7 h 30, which is not among the six hours offered, so it comes as a seventh
  // choice.
  EXPECT_EQ(SleepSettings::endChoices(450).size(), 7);
}

TEST(MemoryBackup, SummaryAndFolderList) {
  // Without a date of last copy, the sentence ends right after the number of folders.
  EXPECT_EQ(MemoryBackup::summary({"/a", "/b"}, std::nullopt), QStringLiteral("Copiée chaque jour dans 2 dossier(s)."));
  const QDateTime at(QDate(2026, 3, 3), QTime(14, 5));
  const QString s = MemoryBackup::summary({"/a"}, at);
  // Only the start and the final full stop are fixed, so the wording after the time can vary
  // without failing the test.
  EXPECT_TRUE(s.startsWith(QStringLiteral("Copiée chaque jour dans 1 dossier(s), dernière fois 3 mars 2026 14:05")))
      << s.toStdString();
  EXPECT_TRUE(s.endsWith(QLatin1Char('.')));
  // The list starts with /a twice. Adding /b, already present, leaves three entries; removing /a
  // takes out both copies.
  QStringList folders{"/a", "/b", "/a"};
  MemoryBackup::add(folders, "/b");
  EXPECT_EQ(folders.size(), 3);
  MemoryBackup::remove(folders, "/a");
  EXPECT_EQ(folders, QStringList{"/b"});
}

TEST(ImportOptions, CustomModeAndRawCount) {
  // Either the flag or the pattern is enough for custom mode: this pattern with the flag off is
  // not custom, whereas "{date}-{num}" is custom even with the flag off.
  EXPECT_FALSE(ImportOptions::customMode(false, QStringLiteral("{projet}_{date}_{num}")));
  EXPECT_TRUE(ImportOptions::customMode(true, QStringLiteral("{projet}_{date}_{num}")));
  EXPECT_TRUE(ImportOptions::customMode(false, QStringLiteral("{date}-{num}")));
  // Only the entries set to true are counted, and a count of zero has its own wording.
  EXPECT_EQ(ImportOptions::rawOnlyCount({{"a", false}}), QStringLiteral("aucun appareil"));
  EXPECT_EQ(ImportOptions::rawOnlyCount({{"a", true}, {"b", false}}), QStringLiteral("1 appareil"));
  EXPECT_EQ(ImportOptions::rawOnlyCount({{"a", true}, {"b", true}, {"c", true}}), QStringLiteral("3 appareils"));
  // Capitals sort before small letters, which puts "canon" after "Sony". The flag doesn't filter:
  // Ricoh is listed though it is false.
  EXPECT_EQ(ImportOptions::sortedCameras({{"canon", true}, {"Sony", true}, {"Ricoh", false}}),
            (QStringList{"Ricoh", "Sony", "canon"}));
}

TEST(DisksProtection, ProjectBackupChoicesHealthHelpAndSpaceLabel) {
  const QString root = vantel::test::makeTempDir(QStringLiteral("media"));
  qputenv("VANTEL_MOUNT_ROOTS", root.toUtf8());
  AppSettings s;
  const QList<VolumeIdentity> volumes{volume("v1", "SSD", root + "/SSD"), volume("v2", "SYS", "/boot/efi")};
  // The record is captured by reference, so each call shows the edits made since the last one.
  auto labels = [&] {
    QStringList out;
    for (const auto& c : DisksProtection::projectBackupChoices(s, volumes)) out << c.label;
    return out;
  };
  // SYS is mounted at /boot/efi, outside the roots, and is not offered. The first choice reads "—
  // Aucun —" as long as no disk has the backup role.
  EXPECT_EQ(labels(), (QStringList{"— Aucun —", "SSD"}));
  s.backupDisks = {{"v1", ""}};
  s.projectBackupDisk = QStringLiteral("abcdef0123456789");
  // Giving v1 the backup role changes the first choice, and the stored disk, which is not
  // connected, is added last under the first eight characters of its uuid.
  EXPECT_EQ(labels(), (QStringList{"Premier disque de Sauvegarde", "SSD", "Disque débranché (abcdef01…)"}));
  s.projectBackupDisk = QStringLiteral("v1");
  // The stored disk is now one that is already offered, so no entry is added.
  EXPECT_EQ(labels().size(), 2);
  // There is no fixture to do this here. A failed EXPECT doesn't leave the test, so the variable
  // is unset even when a check above fails.
  qunsetenv("VANTEL_MOUNT_ROOTS");

  // With the first flag off, the text passed in is ignored; with it on, that text comes first, and
  // a notice about smartctl follows when the second flag is off.
  EXPECT_EQ(DisksProtection::healthHelp(false, false, "G"),
            QStringLiteral("Alerte si un disque annonce une panne (SMART)."));
  EXPECT_EQ(DisksProtection::healthHelp(true, true, "G"), QStringLiteral("G"));
  const QString missing = DisksProtection::healthHelp(true, false, "G");
  EXPECT_TRUE(missing.startsWith(
      QStringLiteral("G smartctl n'est pas installé : seuls les disques qui donnent le SMART au système")));
  // The number is shown as given: 4000 stays in Go and gets no thousands separator.
  EXPECT_EQ(DisksProtection::spaceAlertLabel(4000), QStringLiteral("Alerte d'espace · 4000 Go"));
}

TEST(GeneralOptions, MissingToolsAndLoginItem) {
  EXPECT_TRUE(GeneralOptions::missingToolsText({}).isEmpty());
  EXPECT_TRUE(GeneralOptions::missingToolsText({"exiftool", "ffmpeg"})
                  .startsWith(QStringLiteral("Il manque sur cet ordinateur : exiftool, ffmpeg. Sans eux,")));
  EXPECT_TRUE(GeneralOptions::missingToolsText({"ffmpeg"})
                  .startsWith(QStringLiteral("Il manque sur cet ordinateur : ffmpeg. Sans eux,")));

  // The switch reads the autostart entry each time; off removes it.
  EXPECT_FALSE(GeneralOptions::startsAtLogin());
  // No value means success; a refusal would come back as a text to show.
  EXPECT_EQ(GeneralOptions::setStartsAtLogin(true), std::nullopt);
  EXPECT_TRUE(GeneralOptions::startsAtLogin());
  EXPECT_EQ(GeneralOptions::setStartsAtLogin(false), std::nullopt);
  EXPECT_FALSE(GeneralOptions::startsAtLogin());
  // A refusal (the autostart folder is a file) is told, and the switch still reads the system's state.
  const QString autostart =
      QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/autostart");
  // The folder has to go first, since a file of the same name can't be written while it exists.
  // With a file in its place, no entry can be created inside it.
  QDir(autostart).removeRecursively();
  vantel::test::writeFile(autostart, "not a folder");
  // ASSERT, unlike EXPECT, leaves the test here if there is no refusal, before the lines below
  // dereference it.
  const std::optional<QString> refused = GeneralOptions::setStartsAtLogin(true);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->startsWith(QStringLiteral("Réglage impossible : "))) << refused->toStdString();
  EXPECT_TRUE(
      refused->endsWith(QStringLiteral(". Ajoute Vantel à la main dans les applications au démarrage de ta session.")));
  EXPECT_FALSE(GeneralOptions::startsAtLogin());
  // The file would make the setting fail for later code that uses the same configuration folder.
  QFile::remove(autostart);
}

}  // namespace

// What the settings pages show of the disks, on the application's own reading: the free space of the local volumes
// is read on the pool and kept; a volume plugged in while a read runs is read too; without the disk services, no
// disk sleeps and none can be put to sleep.
TEST(SettingsDisksReading, LocalSpaceIsReadAgainWhenTheVolumesChange) {
  // Declared before the bench so that it is destroyed after it: the bench waits for running reads
  // in its destructor, and those may still use this source.
  FakeVolumeSource source;
  // This must come before the bench is built, because its disks model takes the current source at
  // construction.
  VolumeSource::install(&source);
  SettingsBench bench;
  // A second reader on the bench's model. Having no services, it does its own reading of the
  // source, whereas the bench's diskState returns what the test put in free.
  SettingsDisks disks(bench.disks, bench.library, SettingsDisks::Services{});
  const QString root = vantel::test::makeTempDir(QStringLiteral("media"));
  // Creates the folder, declares it to the source as a mounted volume and returns the matching
  // identity. The disks model learns of it only through setVolumes().
  const auto plug = [&](const QString& uuid, qint64 free) {
    VolumeInfo info;
    info.mountPoint = root + QLatin1Char('/') + uuid;
    info.uuid = uuid;
    QDir().mkpath(info.mountPoint);
    source.mount(info, {free, 4 * free});
    return VolumeIdentity{uuid, uuid, true, info.mountPoint};
  };
  const VolumeIdentity a = plug(QStringLiteral("A"), 1000);
  // Calls the model directly, since the bench's setMounted() would also wait for the read to end
  // and the next check would come too late.
  bench.disks.setVolumes({a});
  EXPECT_EQ(disks.freeBytes(a), std::nullopt) << "nothing read on the main thread";
  // The second disk comes while the first read runs.
  const VolumeIdentity b = plug(QStringLiteral("B"), 2000);
  // No event has been processed since the first call, so the first result has not been delivered
  // yet. The list now holds a disk that read doesn't know, which calls for another one.
  bench.disks.setVolumes({a, b});
  // settle() repeats its wait several times, which leaves room for a read that starts only when
  // the previous one hands over its result.
  bench.settle();
  EXPECT_EQ(disks.freeBytes(a), 1000);
  EXPECT_EQ(disks.freeBytes(b), 2000);
  EXPECT_TRUE(disks.knownDisks().isEmpty()) << "no library";
  EXPECT_FALSE(disks.canSleep());
  EXPECT_FALSE(disks.isSleeping(a.uuid));
  EXPECT_EQ(disks.offLabel(QStringLiteral("C")), QStringLiteral("débranché"));
  // The source is a local variable, so it must not stay installed once the test returns.
  VolumeSource::install(nullptr);
}

// The free space comes from the volume source the disks model was handed, not from the one installed for the process.
TEST(SettingsDisksReading, LocalSpaceComesFromTheDisksModelsOwnVolumeSource) {
  // The models are built by hand below because the bench would hand its disks model the installed
  // source, and the test could not tell the two apart.
  FakeVolumeSource given, installed;
  VolumeSource::install(&installed);
  SettingsModel settings;
  CardsModel cards;
  LibraryModel library;
  ImportsModel imports{settings};
  ProjectsModel projects{settings, cards, library};
  DisksModel disks{settings, cards, imports, library, projects, given};
  SettingsDisks reading(disks, library, SettingsDisks::Services{});
  const QString root = vantel::test::makeTempDir(QStringLiteral("media")) + QStringLiteral("/A");
  QDir().mkpath(root);
  VolumeInfo info;
  info.mountPoint = root;
  info.uuid = QStringLiteral("A");
  // Both sources know the same uuid at the same mount point and differ only in their sizes: 1000
  // free bytes here, 7 in the installed one. The number read therefore tells which source was
  // asked.
  given.mount(info, {1000, 4000});
  installed.mount(info, {7, 28});
  const VolumeIdentity a{QStringLiteral("A"), QStringLiteral("A"), true, root};
  disks.setVolumes({a});
  // Without a bench there is no settle(), so the test waits until the read has delivered a value;
  // it stops here if none comes.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return reading.freeBytes(a).has_value(); }));
  EXPECT_EQ(reading.freeBytes(a), 1000);
  VolumeSource::install(nullptr);
}
