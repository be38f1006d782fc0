/*
 * Checks the verdict a user gets at the end of a card import: a status, several flags and the
 * exact French text that says whether the card may be formatted. Table rows feed one Input to
 * CardVerdict::decide and compare the whole result, so a changed word fails as surely as a changed
 * flag. The test on shared disks first derives a disk count from destinations with diskCount, then
 * hands that count to decide. The last two tests cover the short hint built from a number of
 * copies and the number of copies each event state stands for.
 */
#include "core/events/card_verdict.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>

using Status = IngestRecord::Status;

// A row starts from a default Input, which the first row shows to mean two disks and nothing
// wrong, and changes a few fields. Rows that set several fields at once fix which one wins when
// they compete.
TEST(CardVerdict, Decisions) {
  // Shared with the last row, where the sentence about twins is appended to it.
  const QString twoDisks = QStringLiteral("Tout est vérifié sur les 2 disques. Tu peux formater la carte.");
  // Takes a callable that edits a default Input in place, so a row can set its fields in any
  // order, which designated initializers would not allow.
  auto input = [](auto change) {
    CardVerdict::Input in;
    change(in);
    return in;
  };
  // expected is filled by position: status, three flags, text, then one or two more flags. The
  // first flag is true in just the rows whose text allows formatting, and the third turns false
  // when autoEject is off. A row that leaves out the final flag gets the member's default for it.
  const struct {
    const char* name;
    CardVerdict::Input in;
    CardVerdict expected;
  } cases[] = {
      {"defaults", {}, {Status::complete, true, false, true, twoDisks, false}},
      {"one failed file on two disks, twins left",
       input([](auto& i) {
         // A failure outranks twins: three are left here, yet the text leaves them out and the
         // flag after it stays false.
         i.failed = 1;
         i.ignoredTwins = 3;
       }),
       {Status::failed, false, false, false,
        QStringLiteral(
            "1 fichier(s) illisible(s) ou différent(s) de la carte, non vérifié(s). Ne formate pas la carte."),
        false}},
      {"one disk by choice",
       input([](auto& i) { i.disks = 1; }),
       {Status::single, true, true, true,
        QStringLiteral("Copié et vérifié sur Travail (une seule copie, comme choisi). Tu peux formater la carte. Pense "
                       "à la Sauvegarde plus tard."),
        false}},
      {"one disk, no automatic eject",
       input([](auto& i) {
         i.disks = 1;
         // Turning ejection off changes the third flag alone; the card remains formattable with
         // the same text.
         i.autoEject = false;
       }),
       {Status::single, true, true, false,
        QStringLiteral("Copié et vérifié sur Travail (une seule copie, comme choisi). Tu peux formater la carte. Pense "
                       "à la Sauvegarde plus tard."),
        false}},
      {"one disk in event mode",
       input([](auto& i) {
         i.disks = 1;
         // The single disk that counts as a finished choice outside an event is only pending here,
         // and the formatting flag drops to false. This is the one row where the final flag is
         // true; the next rows show what takes it away.
         i.inEvent = true;
       }),
       {Status::backupPending, false, false, false,
        QStringLiteral("Copié et vérifié sur Travail. Ne formate pas : attends le vert."), false, true}},
      // The central's backup proves this import's files only: the card's other files still keep it unformattable.
      {"one disk in event mode, a card file not imported",
       input([](auto& i) {
         i.disks = 1;
         i.inEvent = true;
         // One file is enough to turn the final flag off and to replace the advice to wait for the
         // green, since waiting would not help that file.
         i.notImported = 1;
       }),
       {Status::backupPending, false, false, false,
        QStringLiteral("Vantel choisis copiés et vérifiés. Ne formate pas la carte : 1 fichier de la carte n'est pas "
                       "encore sauvegardé (importe-le dans un autre projet ou plus tard)."),
        false, false}},
      {"one disk in event mode, a card folder unread",
       input([](auto& i) {
         i.disks = 1;
         i.inEvent = true;
         // An unread folder hides an unknown number of files, so the text counts folders instead,
         // and the final flag is again false.
         i.unreadFolders = 1;
       }),
       {Status::backupPending, false, false, false,
        QStringLiteral("1 dossier(s) de la carte illisible(s) : leurs fichiers ne sont pas copiés. Ne formate pas la "
                       "carte."),
        false, false}},
      {"a folder in event mode",
       input([](auto& i) {
         i.disks = 1;
         i.inEvent = true;
         // A folder source has no card to format, so the text carries no formatting advice and the
         // final flag is false, though the status is still backupPending.
         i.isFolder = true;
       }),
       {Status::backupPending, false, false, false,
        QStringLiteral("Copié et vérifié sur Travail seulement (une seule copie)."), false, false}},
      {"folder on two disks",
       input([](auto& i) { i.isFolder = true; }),
       {Status::complete, false, false, false, QStringLiteral("Tout est vérifié sur les 2 disques."), false}},
      {"folder on one disk",
       input([](auto& i) {
         i.isFolder = true;
         // isFolder keeps the first three flags false, where a card on one disk by choice gets all
         // three true.
         i.disks = 1;
       }),
       {Status::single, false, false, false,
        QStringLiteral("Copié et vérifié sur Travail seulement (une seule copie)."), false}},
      {"archive station, archived",
       input([](auto& i) {
         i.station = true;
         // On a station one verified archive disk is enough for complete, but the formatting flag
         // remains false and the card is sent to a box. The two twins go unmentioned.
         i.archived = true;
         i.disks = 1;
         i.ignoredTwins = 2;
       }),
       {Status::complete, false, false, true,
        QStringLiteral("Archivée ✓ Chaque fichier est vérifié sur le disque d'archive. Carte à mettre dans la boîte « "
                       "Archivée »."),
        false}},
      {"archive station, not archived",
       input([](auto& i) {
         // archived and failed keep their defaults, yet the text speaks of 1 file: the sentence
         // does not show a count of 0.
         i.station = true;
         i.disks = 1;
       }),
       {Status::complete, false, false, false,
        QStringLiteral("Pas archivée : 1 fichier(s) non vérifié(s) sur le disque d'archive. La carte n'est pas éjectée "
                       ": mets-la dans la boîte « Pas archivée »."),
        false}},
      {"archive station, 3 failed",
       input([](auto& i) {
         i.station = true;
         i.disks = 1;
         // With real failures the count is shown as given, 3, and the status becomes failed
         // instead of complete.
         i.failed = 3;
       }),
       {Status::failed, false, false, false,
        QStringLiteral("Pas archivée : 3 fichier(s) non vérifié(s) sur le disque d'archive. La carte n'est pas éjectée "
                       ": mets-la dans la boîte « Pas archivée »."),
        false}},
      {"4 card files not saved twice",
       input([](auto& i) {
         // Files not imported leave the status at complete, since what was chosen is verified, but
         // turn off both formatting and ejection. The sentence about the 2 twins is dropped as
         // well.
         i.notImported = 4;
         i.ignoredTwins = 2;
       }),
       {Status::complete, false, false, false,
        QStringLiteral("Vantel choisis copiés et vérifiés. Ne formate pas la carte : 4 fichiers de la carte ne sont "
                       "pas encore sauvegardés (importe-les dans un autre projet ou plus tard)."),
        false}},
      {"one card file not saved twice",
       input([](auto& i) { i.notImported = 1; }),
       {Status::complete, false, false, false,
        QStringLiteral("Vantel choisis copiés et vérifiés. Ne formate pas la carte : 1 fichier de la carte n'est pas "
                       "encore sauvegardé (importe-le dans un autre projet ou plus tard)."),
        false}},
      // Links and pipes: no import takes them, so none is advised; they keep the card from being formatted.
      {"three entries left aside, twins left",
       input([](auto& i) {
         i.leftAside = 3;
         i.ignoredTwins = 2;
       }),
       {Status::complete, false, false, false,
        QStringLiteral("Vantel choisis copiés et vérifiés. Ne formate pas la carte : 3 éléments de la carte ne sont ni "
                       "des fichiers ni des dossiers (liens, tubes ou périphériques) : aucune copie ne les prend, ils "
                       "restent sur la carte."),
        false}},
      {"one disk by choice, one entry left aside and two files not saved",
       input([](auto& i) {
         i.disks = 1;
         i.leftAside = 1;
         // Two reasons to keep the card are joined in one text: files not saved come first, then
         // entries left aside, each with its own plural, here 2 files and 1 element.
         i.notImported = 2;
       }),
       {Status::single, false, false, false,
        QStringLiteral("Vantel choisis copiés et vérifiés. Ne formate pas la carte : 2 fichiers de la carte ne sont "
                       "pas encore sauvegardés (importe-les dans un autre projet ou plus tard). 1 élément de la carte "
                       "n'est ni un fichier ni un dossier (lien, tube ou périphérique) : aucune copie ne le prend, il "
                       "reste sur la carte."),
        false}},
      {"two card folders unread",
       input([](auto& i) {
         // The folder sentence stands alone: the twin set below is not reported beside it.
         i.unreadFolders = 2;
         i.ignoredTwins = 1;
       }),
       {Status::complete, false, false, false,
        QStringLiteral("2 dossier(s) de la carte illisible(s) : leurs fichiers ne sont pas copiés. Ne formate pas la "
                       "carte."),
        false}},
      {"one disk by choice, a card folder unread",
       input([](auto& i) {
         i.disks = 1;
         // One disk by choice normally allows formatting; one unread folder takes that away while
         // the status remains single.
         i.unreadFolders = 1;
       }),
       {Status::single, false, false, false,
        QStringLiteral("1 dossier(s) de la carte illisible(s) : leurs fichiers ne sont pas copiés. Ne formate pas la "
                       "carte."),
        false}},
      {"a failed file and a card folder unread",
       input([](auto& i) {
         i.failed = 1;
         // The failure sentence already forbids formatting, so the folder part shrinks to its
         // count instead of repeating the warning.
         i.unreadFolders = 1;
       }),
       {Status::failed, false, false, false,
        QStringLiteral(
            "1 fichier(s) illisible(s) ou différent(s) de la carte, non vérifié(s). Ne formate pas la carte. "
            "1 dossier(s) de la carte illisible(s)."),
        false}},
      {"archive station, every file archived but a card folder unread",
       input([](auto& i) {
         i.station = true;
         i.archived = true;
         i.disks = 1;
         // The unread folder overrides archived = true: the text says the card is not archived and
         // it is not ejected, because the files in that folder could not be read.
         i.unreadFolders = 1;
       }),
       {Status::complete, false, false, false,
        QStringLiteral(
            "Pas archivée : 1 dossier(s) de la carte illisible(s). La carte n'est pas éjectée : mets-la dans "
            "la boîte « Pas archivée »."),
        false}},
      {"5 twins left",
       input([](auto& i) { i.ignoredTwins = 5; }),
       {Status::complete, true, false, true,
        twoDisks + QStringLiteral(" 5 JPEG/HEIF non copiés (ton choix : RAW seulement), laissés sur la carte."), true}},
  };
  for (const auto& c : cases) EXPECT_EQ(CardVerdict::decide(c.in), c.expected) << c.name;
  // In the second call one disk gives complete, with the third argument true; the station rows
  // above get the same status from decide.
  EXPECT_EQ(CardVerdict::statusFor(0, 2, false, false), Status::complete);
  EXPECT_EQ(CardVerdict::statusFor(0, 1, true, false), Status::complete);
}

// Two folders of one disk are one copy, not two: the card would be called formatable on a single disk.
TEST(CardVerdict, OneDiskNeverCountsTwice) {
  const QString base = vantel::test::makeTempDir(QStringLiteral("disks"));
  const Destination work{QStringLiteral("UUID-A"), base + QStringLiteral("/TRAVAIL")};
  // The identifiers differ, but both folders are created under one temporary directory, so they
  // are on the same disk.
  const Destination backupSameDisk{QStringLiteral("UUID-B"), base + QStringLiteral("/SECOURS")};
  // The reverse case: the identifier of work with a path that does not exist, so only the
  // identifier can tell that it is the same disk.
  const Destination sameUUID{QStringLiteral("UUID-A"), QStringLiteral("/nonexistent/elsewhere")};
  const Destination unplugged{QStringLiteral("UUID-C"), QStringLiteral("/nonexistent/backup")};
  // Only these two are created. The other two paths must stay absent for the counts below to cover
  // destinations that cannot be examined.
  for (const auto& d : {work, backupSameDisk}) QDir().mkpath(d.rootPath);
  EXPECT_EQ(CardVerdict::diskCount({work}), 1);
  // Going by UUID-A and UUID-B alone would give 2 here and let one disk pass for two.
  EXPECT_EQ(CardVerdict::diskCount({work, backupSameDisk}), 1);
  EXPECT_EQ(CardVerdict::diskCount({work, sameUUID}), 1);
  // An absent disk with an identifier of its own still counts.
  EXPECT_EQ(CardVerdict::diskCount({work, unplugged}), 2);
  EXPECT_EQ(CardVerdict::diskCount({}), 0);
  // sameDisk keeps its default, so decide has just the count of 1 to go by.
  CardVerdict::Input in;
  in.disks = CardVerdict::diskCount({work, backupSameDisk});
  EXPECT_EQ(CardVerdict::decide(in).status, Status::single);
  EXPECT_FALSE(CardVerdict::decide(CardVerdict::Input{.disks = in.disks, .inEvent = true}).formatable);

  // The user asked for two copies: one disk holding both is said plainly, and the card is not called formatable.
  const QString bothOnOne = QStringLiteral(
      "Copié et vérifié sur Travail et Sauvegarde, mais les deux sont sur le même "
      "disque : une seule copie.");
  // Starts with a space because it is appended to bothOnOne; the folder row leaves it out, having
  // no card to keep.
  const QString keepCard = QStringLiteral(" Ne formate pas la carte : copie-la aussi sur un autre disque.");
  // One disk by choice also has disks = 1; sameDisk makes the difference and turns off the three
  // flags that the choice leaves true. Twins are still reported after the warning, while a failed
  // file replaces the whole text. The designators must follow the order in which Input declares
  // its fields.
  const struct {
    const char* name;
    CardVerdict::Input in;
    CardVerdict expected;
  } cases[] = {
      {"a card", {.disks = 1, .sameDisk = true}, {Status::single, false, false, false, bothOnOne + keepCard, false}},
      {"a folder",
       {.disks = 1, .sameDisk = true, .isFolder = true},
       {Status::single, false, false, false, bothOnOne, false}},
      {"twins left",
       {.disks = 1, .sameDisk = true, .ignoredTwins = 2},
       {Status::single, false, false, false,
        bothOnOne + keepCard +
            QStringLiteral(" 2 JPEG/HEIF non copiés (ton choix : RAW seulement), laissés sur la carte."),
        true}},
      {"a failed file",
       {.failed = 1, .disks = 1, .sameDisk = true},
       {Status::failed, false, false, false,
        QStringLiteral(
            "1 fichier(s) illisible(s) ou différent(s) de la carte, non vérifié(s). Ne formate pas la carte."),
        false}},
  };
  for (const auto& c : cases) EXPECT_EQ(CardVerdict::decide(c.in), c.expected) << c.name;
}

// Zero and negative counts give no hint at all rather than a sentence with 0. One copy has its own
// wording; from two on the number is inserted.
TEST(FormatHint, Lines) {
  EXPECT_EQ(FormatHint::text(0), std::nullopt);
  EXPECT_EQ(FormatHint::text(-2), std::nullopt);
  EXPECT_EQ(FormatHint::text(1), QStringLiteral("Formatable · une seule copie"));
  EXPECT_EQ(FormatHint::text(2), QStringLiteral("Formatable · 2 copies vérifiées"));
  EXPECT_EQ(FormatHint::text(3), QStringLiteral("Formatable · 3 copies vérifiées"));
}

TEST(CardVerdict, VerifiedCopiesOfEventStates) {
  using S = EventCard::State;
  // partial and error count 0 just like waiting and running, so copies that may exist in those
  // states are not credited. mirrored and backup both stand for 2.
  const QList<std::pair<S, int>> table{{S::waiting, 0},  {S::running, 0}, {S::workOnly, 1}, {S::mirrored, 2},
                                       {S::archived, 3}, {S::error, 0},   {S::backup, 2},   {S::partial, 0}};
  // The state is printed as a number on failure, to be matched against the enum.
  for (const auto& [state, copies] : table) EXPECT_EQ(verifiedCopies(state), copies) << int(state);
}
