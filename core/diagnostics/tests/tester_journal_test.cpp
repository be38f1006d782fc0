/*
 * Checks the tester's journal: how an event becomes a line, how the file is created, trimmed and
 * cleared, and how it is exported together with settings and error lines. Times are passed in, so
 * the lines can be compared exactly. The export takes error lines through the same cleaning that
 * sanitize is tested for alone, because the exported text promises to hold no file, folder,
 * project or disk name.
 */
#include "core/diagnostics/tester_journal.h"
#include "tests/support/absent_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <sys/stat.h>

namespace {

// A fixed UTC time, so the expected stamps hold on a machine in any time zone.
const QDateTime kAt = QDateTime(QDate(2025, 3, 1), QTime(9, 15, 2), Qt::UTC);

std::string s(const QString& t) { return t.toStdString(); }

// Keeps the set-id and sticky bits along with the permissions, so an unexpected one would show. A
// failed stat gives 0, which matches no expected mode.
mode_t modeOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}

// Umask 0 while it lives: a file made with the default mode would be readable by everyone.
struct OpenUmask {
  // umask sets the new mask and returns the old one. The mask belongs to the whole process, so the
  // destructor puts it back even when an ASSERT leaves the test early.
  mode_t old = ::umask(0);
  ~OpenUmask() { ::umask(old); }
};

}  // namespace

TEST(TesterJournal, LinesOfEveryEvent) {
  using E = TesterJournal::Event;
  // A screen name is cut to 30 characters, so ten of these forty go.
  const QString forty = QString(40, u'a');
  // The cut counts what the user sees: 29 b and one e with its accent make 30 characters though 31
  // code units. The second such letter is dropped whole, and no accent is parted from its letter.
  const QString e = QStringLiteral("e\u0301");  // one character as the user sees it, two code points
  // Tab separates the fields and a line break ends the entry, so in the tester's own words both
  // become spaces. importFinished takes files, bytes, seconds and success, in that order.
  const struct {
    E event;
    const char* line;
  } cases[] = {
      {E::launched(), "2025-03-01T09:15:02Z\tlancement"},
      {E::errorNoted(), "2025-03-01T09:15:02Z\terreur"},
      {E::screen(QStringLiteral("importer")), "2025-03-01T09:15:02Z\técran\timporter"},
      {E::screen(forty), "2025-03-01T09:15:02Z\técran\taaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {E::screen(QString(29, u'b') + e + e), "2025-03-01T09:15:02Z\técran\tbbbbbbbbbbbbbbbbbbbbbbbbbbbbbe\u0301"},
      {E::feedback(QStringLiteral("bien\tmais\nlent\r ok")), "2025-03-01T09:15:02Z\tavis\tbien mais lent\r ok"},
      {E::importFinished(412, 128849018880, 934, true),
       "2025-03-01T09:15:02Z\timport\t412 fichiers\t128849018880 octets\t934 s\tok"},
      {E::importFinished(0, 0, 12, false), "2025-03-01T09:15:02Z\timport\t0 fichiers\t0 octets\t12 s\téchec"},
  };
  for (const auto& c : cases) EXPECT_EQ(s(TesterJournal::line(c.event, kAt)), c.line);
  // 20 characters of time stamp, 6 for the word avis between its two tabs, and 2000 of the 2500
  // characters of text.
  EXPECT_EQ(TesterJournal::line(E::feedback(QString(2500, u'x')), kAt).size(), 20 + 6 + 2000);
  // Any time zone is written in UTC.
  EXPECT_EQ(s(TesterJournal::stamp(kAt.toOffsetFromUtc(3600))), "2025-03-01T09:15:02Z");
}

TEST(TesterJournal, TheFileIsTheOwnersOnlyFromItsCreationAndAfterTrimming) {
  // Must come before the first record: with no mask to narrow the mode, 0600 can come only from
  // the journal itself.
  OpenUmask open;
  const QString dir = vantel::test::makeTempDir() + QStringLiteral("/a/b");
  TesterJournal journal(dir + QStringLiteral("/journal-testeur.tsv"));
  journal.record(TesterJournal::Event::launched(), kAt);  // makes the folders too
  ASSERT_TRUE(QFile::exists(journal.file()));
  EXPECT_EQ(modeOf(journal.file()), 0600u);
  journal.record(TesterJournal::Event::errorNoted(), kAt);
  EXPECT_EQ(vantel::test::readFile(journal.file()).toStdString(),
            "2025-03-01T09:15:02Z\tlancement\n2025-03-01T09:15:02Z\terreur\n");

  // Trimmed: rewritten whole, still the owner's only.
  QByteArray big;
  while (big.size() < 1'000'001) big += "2025-03-01T09:15:02Z\tavis\t" + QByteArray(60, 'x') + "\n";
  // One byte above the million, the smallest size that is trimmed.
  big.truncate(1'000'001);
  // Whatever mode the support function leaves, 0600 is set again before the trimming, so the next
  // check is about the journal alone.
  ASSERT_TRUE(vantel::test::writeFile(journal.file(), big));
  ::chmod(QFile::encodeName(journal.file()).constData(), 0600);
  journal.record(TesterJournal::Event::launched(), kAt);
  EXPECT_EQ(modeOf(journal.file()), 0600u);
  // Hidden files are counted as well, so a temporary file with a leading dot would be noticed.
  EXPECT_TRUE(QDir(dir).entryList(QDir::Files | QDir::Hidden).size() == 1) << "no file left aside";
}

TEST(TesterJournal, OverAMillionBytesIsCutToTheLastHalfMillionBeforeTheLine) {
  const QString file = vantel::test::makeTempDir() + QStringLiteral("/journal-testeur.tsv");
  TesterJournal journal(file);
  const QByteArray line = "2025-03-01T09:15:02Z\tavis\t" + QByteArray(73, 'x') + "\n";  // 100 bytes
  // The limit itself and one byte more. The first is 10000 whole lines; the second ends with the
  // first byte of another line.
  for (qint64 size : {1'000'000, 1'000'001}) {
    QByteArray content;
    for (int i = 0; content.size() < size; ++i) content += line;
    // The loop may run past the size by part of a line; this brings it back to the exact byte.
    content.truncate(size);
    ASSERT_TRUE(vantel::test::writeFile(file, content));
    journal.record(TesterJournal::Event::launched(), kAt);
    const QByteArray after = vantel::test::readFile(file);
    const QByteArray added = "2025-03-01T09:15:02Z\tlancement\n";
    ASSERT_TRUE(after.endsWith(added));
    if (size == 1'000'000) {
      EXPECT_EQ(after.size(), size + added.size()) << "exactly the limit is kept whole";
    } else {
      // Takes off the line just recorded, leaving what survived of the old content. The last
      // 500'000 bytes begin at 500'001, one byte into a line, so the kept part starts at the next
      // line, at 500'100, and holds 499'901 bytes.
      const QByteArray kept = after.left(after.size() - added.size());
      EXPECT_LE(kept.size(), 500'000);
      // Starting on a whole line may cost less than one line, never more.
      EXPECT_GT(kept.size(), 500'000 - line.size());
      EXPECT_TRUE(content.endsWith(kept)) << "the newest part is kept";
      EXPECT_TRUE(kept.startsWith("2025-")) << "from a whole line";
    }
  }
}

TEST(TesterJournal, ClearingAMissingJournalIsNoFailure) {
  TesterJournal journal(vantel::test::makeTempDir() + QStringLiteral("/journal-testeur.tsv"));
  // The first call finds no file, the second one that record has made; either way none is left.
  journal.clear();
  journal.record(TesterJournal::Event::launched(), kAt);
  journal.clear();
  EXPECT_FALSE(QFile::exists(journal.file()));
}

TEST(TesterJournal, SanitizedErrorLines) {
  // Quoted text, paths and file names become one mark, together with the punctuation stuck to
  // them. A final dot as in fin. is no extension, nor is the single letter of a.b. Two apostrophes
  // count as a pair of quotes, so l'app s'est loses what lies between them; a quote that never
  // closes hides nothing.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"Copie impossible : « clip A.mov » vers /media/bob/T7/P-Film/x", "Copie impossible : … vers …"},
      {"lecture de clip.mov, puis clip.mov), puis fin.", "lecture de … puis … puis fin."},
      {"valeur a.b reste", "valeur a.b reste"},
      {"l'app s'est fermée", "l…est fermée"},
      {"“un” \"deux\" ‘trois’ «quatre»", "… … … …"},
      {"« ouvert sans fin", "« ouvert sans fin"},
      {"disque 0A1B2C3D-4E5F-6789-ABCD-EF0123456789 absent", "disque <id> absent"},
      {"deux  espaces", "deux  espaces"},
  };
  for (const auto& c : cases) EXPECT_EQ(s(TesterJournal::sanitize(QString::fromUtf8(c.in))), c.out) << c.in;
}

// Names without quotes, slash or extension: project folders by their form, disks and projects by the names the
// library knows.
TEST(TesterJournal, SanitizedErrorLinesHoldNoProjectNorDiskName) {
  const QStringList names{QStringLiteral("SAUVEGARDE"), QStringLiteral("Fête des vignes"), QStringLiteral("CARTE A")};
  // P-Mariage is not in the list and goes by its form, which must start the word: APP-1 stays.
  // Listed names match in any case but as whole words, so carte A goes while CARTES and
  // sauvegardes stay.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"2e copie de P-Mariage vers SAUVEGARDE impossible", "2e copie de … vers … impossible"},
      {"projet Fête des vignes : 3 fichiers", "projet … : 3 fichiers"},
      {"carte A vue, CARTE A éjectée, CARTES rangées", "… vue, … éjectée, CARTES rangées"},
      {"P_Film: copie faite", "… copie faite"},
      {"APP-1 et sauvegardes", "APP-1 et sauvegardes"},
  };
  for (const auto& c : cases) EXPECT_EQ(s(TesterJournal::sanitize(QString::fromUtf8(c.in), names)), c.out) << c.in;

  const QString file = vantel::test::makeTempDir() + QStringLiteral("/journal-testeur.tsv");
  // The names must reach the cleaning through the export too, not only when sanitize is called
  // directly.
  const QString text =
      TesterJournal(file).exportText(QStringLiteral("A"), QStringLiteral("S"), std::nullopt, {},
                                     {QStringLiteral("2e copie de P-Mariage vers SAUVEGARDE impossible")}, kAt, names);
  EXPECT_FALSE(text.contains(QStringLiteral("Mariage")));
  EXPECT_FALSE(text.contains(QStringLiteral("SAUVEGARDE")));
}

// The error log writes a line break, a tab or a direction control of a name as a visible escape: the name is
// hidden in that form as in its own.
TEST(TesterJournal, NamesHoldingControlCharactersAreHiddenAsTheErrorLogWritesThem) {
  // Each name holds a character that the log writes as an escape: line break, tab, direction
  // control, carriage return, escape.
  const QStringList names{QStringLiteral("CARTE\nA"), QStringLiteral("T7\tB"),
                          QString(QChar(0x202e)) + QStringLiteral("DSS"), QStringLiteral("Fin\r\n"),
                          QStringLiteral("SAUVE\x1b[2J")};
  // A double backslash in this table is one backslash in the text, the form the log writes; the
  // rows with a single one hold the raw character. Hex digits match in either case, 202e or 202E.
  // The whole-word rule holds for the escaped form as well, so CARTE\nAB is not the disk CARTE\nA.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"copie de CARTE\\nA impossible", "copie de … impossible"},
      {"copie de CARTE\nA impossible", "copie de … impossible"},
      {"disque T7\\tB absent", "disque … absent"},
      {"disque \\u202eDSS absent", "disque … absent"},
      {"disque \\u202EDSS absent", "disque … absent"},
      {"\u202eDSS plein", "… plein"},
      {"vers Fin\\r\\n refusée", "vers … refusée"},
      {"vers SAUVE\\x1b[2J refusée", "vers … refusée"},
      {"CARTE\\nAB reste", "CARTE\\nAB reste"},
  };
  for (const auto& c : cases) EXPECT_EQ(s(TesterJournal::sanitize(QString::fromUtf8(c.in), names)), c.out) << c.in;

  const QString file = vantel::test::makeTempDir() + QStringLiteral("/journal-testeur.tsv");
  const QString text = TesterJournal(file).exportText(QStringLiteral("A"), QStringLiteral("S"), std::nullopt, {},
                                                      {QStringLiteral("copie de CARTE\\nA impossible")}, kAt, names);
  EXPECT_FALSE(text.contains(QStringLiteral("CARTE"))) << s(text);
}

TEST(TesterJournal, ExportTextHasItsSectionsOnlyWhenTheyHoldSomething) {
  const QString file = vantel::test::makeTempDir() + QStringLiteral("/journal-testeur.tsv");
  TesterJournal journal(file);
  // A minute later than kAt, so the time of export cannot be mistaken for that of an event or of
  // the consent.
  const QDateTime now = kAt.addSecs(60);
  const QString bare =
      journal.exportText(QStringLiteral("Vantel Studio 1 (2)"), QStringLiteral("Debian"), std::nullopt, {}, {}, now);
  // No consent time is written as non noté. Empty settings and errors lose their headings, but the
  // journal keeps its own even without a file.
  EXPECT_EQ(s(bare),
            "Journal de bêta-test — Vantel Studio 1 (2)\nSystème : Debian\nExporté le : 2025-03-01T09:16:02Z\n"
            "Accord du testeur (programme bêta) : non noté\n"
            "Ce journal ne contient aucun nom de fichier, de dossier, de projet ni de disque.\n\n== Journal\n");

  journal.record(TesterJournal::Event::launched(), kAt);
  // The consent is a time and is written as a stamp. The error line shows that the export cleans
  // what it is given: the path under /home becomes one mark.
  const QString full = journal.exportText(QStringLiteral("A"), QStringLiteral("S"), kAt, {QStringLiteral("k=oui")},
                                          {QStringLiteral("2025 échec de /home/bob/x")}, now);
  EXPECT_TRUE(full.contains(QStringLiteral("Accord du testeur (programme bêta) : 2025-03-01T09:15:02Z\n")));
  EXPECT_TRUE(
      full.contains(QStringLiteral("\n\n== Réglages (oui/non et nombres seulement)\nk=oui\n\n"
                                   "== Fin du journal d'erreurs (chemins et noms retirés)\n2025 échec de …\n\n"
                                   "== Journal\n2025-03-01T09:15:02Z\tlancement\n")));
  EXPECT_TRUE(full.endsWith(QStringLiteral("lancement\n")));

  // A journal that is not UTF-8 gives an empty journal part.
  ASSERT_TRUE(vantel::test::writeFile(file, "\xff\xfe\n"));
  EXPECT_TRUE(journal.exportText({}, {}, std::nullopt, {}, {}, now).endsWith(QStringLiteral("== Journal\n")));
}

TEST(TesterJournal, SettingsLinesAreYesNoAndNumbersSorted) {
  // Text, lists and null are left out, since a text such as a folder name could tell something of
  // the tester. A large number is written in full, 756000000, without exponent or decimals.
  QJsonObject o{
      {QStringLiteral("parallelImports"), 2},           {QStringLiteral("aiShareOwn"), true},
      {QStringLiteral("ejectWhenDone"), false},         {QStringLiteral("lastSpeed"), 1.5},
      {QStringLiteral("lastUpdateCheck"), 756000000.0}, {QStringLiteral("rushFolder"), QStringLiteral("2-RUSHS")},
      {QStringLiteral("workDisks"), QJsonArray{1}},     {QStringLiteral("nothing"), QJsonValue::Null}};
  EXPECT_EQ(TesterJournal::settingsLines(o),
            (QStringList{QStringLiteral("aiShareOwn=oui"), QStringLiteral("ejectWhenDone=non"),
                         QStringLiteral("lastSpeed=1.5"), QStringLiteral("lastUpdateCheck=756000000"),
                         QStringLiteral("parallelImports=2")}));
}

TEST(TesterJournal, ErrorTailKeepsTheLast300NonEmptyLines) {
  const QString log = vantel::test::makeTempDir() + QStringLiteral("/erreurs.log");
  EXPECT_TRUE(TesterJournal::errorTail(log).isEmpty());
  QByteArray text;
  // An empty line follows each numbered one. Were those counted, the last 300 would begin at ligne
  // 250 instead of ligne 100.
  for (int i = 0; i < 400; ++i) text += "ligne " + QByteArray::number(i) + "\n\n";
  ASSERT_TRUE(vantel::test::writeFile(log, text));
  const QStringList tail = TesterJournal::errorTail(log);
  ASSERT_EQ(tail.size(), 300);
  EXPECT_EQ(s(tail.first()), "ligne 100");
  EXPECT_EQ(s(tail.last()), "ligne 399");
}

// The application folder on a disk that is not plugged in: no line lands in the disk's empty folder.
TEST(TesterJournal, NoLineInTheEmptyFolderOfADiskNotPluggedIn) {
  // Set up before standard() is asked for its journal, and alive until the check below.
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  TesterJournal::standard().record(TesterJournal::Event::launched(), QDateTime::currentDateTimeUtc());
  EXPECT_EQ(disk.written(), QStringList());
}
