// What the launch does for the diagnostics: the reset asked in the last run, the journal's records of the model,
// the release-notes decision, and the secrets diagnostics keep out.
#include "app/diagnostics/diagnostics_names.h"
#include "app/diagnostics/diagnostics_secrets.h"
#include "app/diagnostics/release_notes_check.h"
#include "app/diagnostics/startup_reset.h"
#include "app/diagnostics/tester_journal_writer.h"
#include "app/import/import_controller.h"
#include "app/model/team_secrets.h"
#include "app/root/tests/model_fixture.h"
#include "core/database/app_data_reset.h"
#include "core/database/database_connection.h"
#include "core/diagnostics/secret_redaction.h"
#include "core/diagnostics/tester_journal.h"
#include "core/team/team_keyring.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

namespace {

class DiagnosticsStartup : public ModelTest {
 protected:
  QString journalFile() const { return AppPaths::appSupport() + QStringLiteral("/journal-testeur.tsv"); }
  // The kinds of the journal's lines, in order.
  QStringList kinds() {
    TesterJournalWriter::waitUntilIdle();
    QStringList out;
    for (const QString& line :
         QString::fromUtf8(vantel::test::readFile(journalFile())).split(u'\n', Qt::SkipEmptyParts))
      out << line.section(u'\t', 1);
    return out;
  }
  static void journalOn(bool on) {
    AppSettings s = AppSettings::load();
    s.testerJournal = on;
    s.save();
  }
};

}  // namespace

TEST_F(DiagnosticsStartup, AResetAskedLastRunMovesTheDataAsideAndStartsTheSettingsFromDefaults) {
  const QString folder = AppPaths::appSupport();
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/vantel.sqlite"), "ancienne"));
  // An older version's record, pairing code included.
  QSettings().setValue(AppSettings::key, QByteArray(R"({"parallelImports":3,"pairingCode":"CODE-7731"})"));
  AppDataReset::request(folder);
  const QDateTime now = QDateTime::currentDateTime();
  QString failure;
  const std::optional<QString> aside = StartupReset::run(folder, now, &failure);
  ASSERT_TRUE(aside);
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
  EXPECT_TRUE(QFileInfo(*aside).fileName().startsWith(QStringLiteral("Anciennes données ")));
  EXPECT_EQ(vantel::test::readFile(*aside + QStringLiteral("/vantel.sqlite")), QByteArray("ancienne"));
  const QByteArray before = vantel::test::readFile(*aside + QStringLiteral("/reglages-avant.json"));
  EXPECT_EQ(QJsonDocument::fromJson(before).object().value(QStringLiteral("parallelImports")).toInt(), 3);
  EXPECT_FALSE(before.contains("CODE-7731")) << "no secret lies in clear beside the old data";
  EXPECT_FALSE(QSettings().contains(AppSettings::key));
  EXPECT_EQ(AppSettings::load().parallelImports, 2);
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/vantel.sqlite")));
  // Done once: the next launch has nothing to do.
  EXPECT_FALSE(StartupReset::run(folder, now));
}

// The user asked for the reset: its failure is given for the window to say, with what blocks it and where, besides
// the log line.
TEST_F(DiagnosticsStartup, AResetThatCannotBeDoneIsLoggedAndTheRequestStays) {
  const QString folder = AppPaths::appSupport();
  // A request that cannot be taken away once the data is moved: a folder of that name, not empty.
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/recommencer-a-zero.json/x"), "x"));
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/vantel.sqlite"), "x"));
  const QDateTime now = QDateTime::currentDateTime();
  QString failure;
  EXPECT_FALSE(StartupReset::run(folder, now, &failure));
  EXPECT_EQ(failure.toStdString(),
            ("Recommencer à zéro n'a pas pu se faire dans « " + folder +
             " » : la demande « recommencer-a-zero.json » ne peut pas être retirée. Rien n'est supprimé ; Vantel "
             "réessaie au prochain lancement.")
                .toStdString());
  EXPECT_TRUE(AppDataReset::isRequested(folder));
  EXPECT_TRUE(QString::fromUtf8(vantel::test::readFile(ErrorLog::path()))
                  .contains(QStringLiteral(" Recommencer à zéro : rangement impossible : ")));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/vantel.sqlite"))) << "what was moved stays moved";
}

TEST_F(DiagnosticsStartup, TheModelRecordsLaunchScreensAndShownErrorsOnlyWhileTheJournalIsOn) {
  journalOn(false);
  AppModel& off = start();
  off.report(QStringLiteral("x"));
  off.windowModel().setScreen(Screen::library);
  off.imports().services().journalImportFinished(1, 2, 3, false);
  EXPECT_TRUE(kinds().isEmpty());
  EXPECT_FALSE(QFile::exists(journalFile()));
  model_.reset();

  journalOn(true);
  AppModel& on = start();
  on.report(QStringLiteral("Échec"));
  on.report(QStringLiteral("Échec"));  // the same text twice: two records
  on.windowModel().setScreen(Screen::library);
  on.windowModel().setScreen(Screen::library);  // no change, no record
  on.windowModel().setScreen(Screen::backups);
  on.imports().services().journalImportFinished(412, 128849018880, 934, true);  // as a card import ends
  EXPECT_EQ(kinds(), (QStringList{QStringLiteral("lancement"), QStringLiteral("erreur"), QStringLiteral("erreur"),
                                  QStringLiteral("écran\tlibrary"), QStringLiteral("écran\tbackups"),
                                  QStringLiteral("import\t412 fichiers\t128849018880 octets\t934 s\tok")}));
  struct stat st {};
  ::stat(QFile::encodeName(journalFile()).constData(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The error's text never reaches the journal.
  EXPECT_FALSE(vantel::test::readFile(journalFile()).contains("Échec"));
}

TEST(ReleaseNotesCheck, DecidesOncePerBuild) {
  using D = ReleaseNotesCheck::Decision;
  const QList<ReleaseNote> both = ReleaseNotes::unseen(474, 500);
  const QList<ReleaseNote> newest = ReleaseNotes::unseen(475, 500);
  const struct {
    qint64 current, last;
    bool tourSeen;
    D expected;
  } cases[] = {
      {0, 0, false, D{}},                             // no build number: nothing
      {500, 500, true, D{}},                          // already seen
      {500, 0, false, D{500, QList<ReleaseNote>{}}},  // first start: the welcome
      {500, 475, false, D{500, QList<ReleaseNote>{}}},
      {500, 0, true, D{500, both}},            // never stored: from 474
      {500, 475, true, D{500, newest}},        // an update brings its notes
      {480, 476, true, D{480, std::nullopt}},  // an update without notes stores the build, shows nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReleaseNotesCheck::decide(c.current, c.last, c.tourSeen), c.expected) << c.current << " " << c.last;
}

TEST_F(DiagnosticsStartup, TheSecretsDiagnosticsLeaveOutAreTheKeychainsOwn) {
  const QStringList services = DiagnosticsSecrets::services();
  EXPECT_TRUE(services.contains(TeamSecrets::pairingService()));
  EXPECT_TRUE(services.contains(TeamSecrets::peerService()));
  EXPECT_TRUE(services.contains(Keychain::pageService()));
  Keychain::set(TeamSecrets::pairingService(), QStringLiteral("CODE-1111"));
  Keychain::set(TeamSecrets::peerService(), QStringLiteral(R"({"atelier":"PEER-2222"})"));
  Keychain::set(Keychain::identifier() + QStringLiteral(".equipe-a-distance.cle"), QStringLiteral("KEY-3333"));
  const QStringList values = DiagnosticsSecrets::values();
  for (const char* v : {"CODE-1111", "PEER-2222", "KEY-3333"})
    EXPECT_TRUE(values.contains(QString::fromLatin1(v))) << v;
}

// The key ring the team keeps beside its key holds this computer's private key, the keys the team had before and
// the rescue secret: none may reach a report. What names the team and the computer is no secret and stays.
TEST_F(DiagnosticsStartup, TheTeamsKeyRingIsLeftOutOfDiagnostics) {
  TeamKeyring keys{TeamKey::random(), 2, {{0, TeamKey::random()}, {1, TeamKey::random()}}, TeamSeal::newSecret()};
  keys.rescueSecret = TeamSeal::newSecret();
  QJsonObject stored = QJsonDocument::fromJson(keys.extraJson()).object();
  stored.insert(QStringLiteral("equipe"), QStringLiteral("equipe-tournage"));
  stored.insert(QStringLiteral("ordinateur"), QStringLiteral("poste-montage"));
  Keychain::set(Keychain::identifier() + QStringLiteral(".equipe-a-distance.trousseau"),
                QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact)));
  const auto b64 = [](const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); };
  const struct {
    const char* what;
    QString secret;
  } cases[] = {
      {"private key", b64(keys.secret)},
      {"rescue secret", b64(keys.rescueSecret)},
      {"first key", b64(keys.previous.find(0)->data())},
      {"second key", b64(keys.previous.find(1)->data())},
  };
  const QStringList values = DiagnosticsSecrets::values();
  for (const auto& c : cases) {
    const QString line = QStringLiteral("Équipe à distance : paquet refusé (") + c.secret + u')';
    EXPECT_FALSE(SecretRedaction::apply(line, values).contains(c.secret)) << c.what;
  }
  const QString names = QStringLiteral("equipe-tournage / poste-montage");
  EXPECT_EQ(SecretRedaction::apply(names, values), names);
}

// The names diagnostics keep out come from the library and the mounted disks, read without changing either.
TEST_F(DiagnosticsStartup, TheNamesKeptOutAreTheLibrarysDisksAndProjectsAndTheMountedDisks) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("names"));
  const QString library = dir + QStringLiteral("/vantel.sqlite");
  {
    DatabaseConnection db(library, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.execute(
        "CREATE TABLE volume (uuid TEXT, name TEXT); CREATE TABLE project (name TEXT, folderName TEXT);"
        "INSERT INTO volume VALUES ('u1', 'SAUVEGARDE'); INSERT INTO project VALUES ('Mariage', 'P-Mariage')");
  }
  ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/media/ana/CARTE A")));
  const QStringList names = DiagnosticsNames::known(library, {dir + QStringLiteral("/media/ana"), dir + "/absent"});
  EXPECT_EQ(names, (QStringList{QStringLiteral("SAUVEGARDE"), QStringLiteral("Mariage"), QStringLiteral("P-Mariage"),
                                QStringLiteral("CARTE A")}));
  EXPECT_EQ(DiagnosticsNames::known(dir + QStringLiteral("/absent.sqlite"), {}), QStringList());
}

// Every name the library keeps goes out of the error tail, even in a library that lacks the other tables, and even
// once the card it names has left the reader.
TEST_F(DiagnosticsStartup, TheErrorTailLosesEveryNameTheLibraryKeeps) {
  const struct {
    const char* sql;
    const char* name;
  } cases[] = {
      {"CREATE TABLE volume (uuid TEXT, name TEXT, label TEXT); INSERT INTO volume VALUES ('u1', 'RUSHS', 'ZEPHYR B');",
       "ZEPHYR B"},
      {"CREATE TABLE ingest (camera TEXT, project TEXT, cardLabel TEXT);"
       " INSERT INTO ingest VALUES ('FX6', 'Tournage', 'A012_ZEPHYR');",
       "A012_ZEPHYR"},
      {"CREATE TABLE ingest (camera TEXT, project TEXT, cardLabel TEXT);"
       " INSERT INTO ingest VALUES ('FX6', 'Clip Zephyr', NULL);",
       "Clip Zephyr"},
      {"CREATE TABLE subProject (project TEXT, name TEXT); INSERT INTO subProject VALUES ('Zephyr', 'Making-of');",
       "Making-of"},
      {"CREATE TABLE event (project TEXT, workUUID TEXT); INSERT INTO event VALUES ('Salon Zephyr', 'u1');",
       "Salon Zephyr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString library = vantel::test::makeTempDir(QStringLiteral("tail")) + QStringLiteral("/vantel.sqlite");
    {
      DatabaseConnection db(library, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
      db.execute(c.sql);
    }
    const QString line = QStringLiteral("2027-01-01 10:00:00 Import ") + QString::fromUtf8(c.name) +
                         QStringLiteral(" : copie arrêtée, disque retiré");
    const QString cleaned = TesterJournal::sanitize(line, DiagnosticsNames::known(library, {}));
    EXPECT_FALSE(cleaned.contains(QString::fromUtf8(c.name), Qt::CaseInsensitive)) << cleaned.toStdString();
    EXPECT_TRUE(cleaned.contains(QStringLiteral("copie arrêtée, disque retiré"))) << cleaned.toStdString();
  }
}
