// The diagnostics blocks of the general page, driven with the mouse and keys: the tester journal, the crash
// reports and the reset.
#include "app/screens/diagnostics/crash_report_section.h"
#include "app/screens/diagnostics/reset_section.h"
#include "app/screens/diagnostics/tester_journal_section.h"
#include "app/diagnostics/tester_journal_writer.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <sys/stat.h>

namespace {

// Turns Qt text into a type that can be streamed into a failure message.
std::string s(const QString& t) { return t.toStdString(); }

// The application as the blocks see it: a settings record in memory, reports and log lines kept, quits counted.
class Sections : public ::testing::Test {
 protected:
  // Separate folders keep the journal, the crash reports and the saved exports apart, so a file
  // found in one cannot come from another step.
  void SetUp() override {
    folder = vantel::test::makeTempDir(QStringLiteral("support"));
    crashes = vantel::test::makeTempDir(QStringLiteral("crashes"));
    saveTo = vantel::test::makeTempDir(QStringLiteral("saved"));
  }

  // The functions read the fixture's members when called, so a test may change settings, secrets
  // or names later. The two folder paths are copied here instead: a test that alters one must do
  // so before calling access().
  DiagnosticsAccess access() {
    DiagnosticsAccess a;
    a.settings = [this] { return settings; };
    // The change is applied before the refreshes run, so that they read the new values. The
    // counter goes up by one per call, which lets a test tell one save from two.
    a.change = [this](const std::function<void(AppSettings&)>& change) {
      change(settings);
      ++changes;
      for (auto& refresh : refreshes) refresh();
    };
    a.report = [this](const QString& t) { reports << t; };
    a.logError = [this](const QString& t) { logged << t; };
    // The context object is ignored and callbacks are not removed, so a section must stay alive as
    // long as the test still changes settings through the access.
    a.onSettingsChanged = [this](QObject*, std::function<void()> refresh) { refreshes.push_back(std::move(refresh)); };
    a.appSupport = folder;
    a.crashFolder = crashes;
    a.secrets = [this] { return secrets; };
    a.names = [this] { return names; };
    a.quit = [this] { ++quits; };
    return a;
  }
  // A save panel that answers with a file of the test's folder, or cancels; it keeps the proposed names.
  SavePanel panel() {
    return [this](QWidget*, const QString& proposed) -> std::optional<QString> {
      // The name is kept before the answer is chosen, so a cancelled panel leaves a trace too. An
      // empty proposedNames therefore proves that no panel was asked.
      proposedNames << proposed;
      if (cancelPanel) return std::nullopt;
      return saveTo + u'/' + saveName;
    };
  }
  // Searches the whole tree below the parent for the exact text, and gives null when no button has
  // it.
  QPushButton* buttonIn(QWidget* parent, const QString& text) {
    for (QPushButton* b : parent->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }

  AppSettings settings;
  int changes = 0;
  std::vector<std::function<void()>> refreshes;
  QStringList reports, logged, secrets, names, proposedNames;
  int quits = 0;
  bool cancelPanel = false;
  QString saveName = QStringLiteral("export.txt");
  QString folder, crashes, saveTo;
};

}  // namespace

// Follows the switch through refusal, acceptance, off and on again. The two later clicks must work
// without a question, because the date outlives the switch.
TEST_F(Sections, TheJournalSwitchAsksConsentOnceThenSwitchesFreely) {
  TesterJournalSection section(access(), panel());
  section.show();
  EXPECT_FALSE(section.opinionField()->isVisible());

  QTest::mouseClick(section.journalSwitch(), Qt::LeftButton);
  EXPECT_FALSE(section.journalSwitch()->isChecked()) << "off until the tester accepts";
  ASSERT_TRUE(section.consentAlert());
  EXPECT_EQ(section.consentAlert()->windowTitle(), QStringLiteral("Programme bêta-testeurs"));
  EXPECT_TRUE(section.consentAlert()->informativeText().startsWith(QStringLiteral("Tu utilises une version bêta")));
  // Refusing must not even call change: the counter checked below stays at 0, not merely the
  // values unchanged.
  QTest::mouseClick(buttonIn(section.consentAlert(), QStringLiteral("Annuler")), Qt::LeftButton);
  EXPECT_FALSE(settings.testerJournal);
  EXPECT_FALSE(settings.testerConsentDate);
  EXPECT_EQ(changes, 0);

  // The refused alert is closed, so it does not block this second question.
  QTest::mouseClick(section.journalSwitch(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return section.consentAlert() != nullptr; }));
  // One second of slack keeps the comparison from depending on the exact moment of the click.
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  QTest::mouseClick(buttonIn(section.consentAlert(), QStringLiteral("J'accepte")), Qt::LeftButton);
  EXPECT_TRUE(settings.testerJournal);
  ASSERT_TRUE(settings.testerConsentDate);
  EXPECT_GE(*settings.testerConsentDate, before);
  EXPECT_EQ(changes, 2) << "the date, then the switch, each saved";
  EXPECT_TRUE(section.journalSwitch()->isChecked());
  EXPECT_TRUE(section.opinionField()->isVisible());
  EXPECT_TRUE(section.exportButton()->isVisible());

  QTest::mouseClick(section.journalSwitch(), Qt::LeftButton);
  EXPECT_FALSE(settings.testerJournal);
  EXPECT_TRUE(settings.testerConsentDate) << "the consent stays";
  QTest::mouseClick(section.journalSwitch(), Qt::LeftButton);
  EXPECT_TRUE(settings.testerJournal);
  // The accepted alert may still be waiting for deletion here, so a hidden one passes as well as
  // none.
  EXPECT_TRUE(!section.consentAlert() || !section.consentAlert()->isVisible()) << "asked once only";
}

TEST_F(Sections, AnOpinionIsAddedAsTypedAndTheJournalCleared) {
  // Journal and consent are set beforehand, so the rows show at once and no question gets in the
  // way.
  settings.testerJournal = true;
  settings.testerConsentDate = QDateTime::currentDateTimeUtc();
  TesterJournalSection section(access(), panel());
  section.show();
  // Blanks alone must not enable the button, although the field may hold characters.
  QTest::keyClicks(section.opinionField(), QStringLiteral(" \t "));
  EXPECT_FALSE(section.addButton()->isEnabled());
  section.opinionField()->clear();
  QTest::keyClicks(section.opinionField(), QStringLiteral("  Trop lent"));
  ASSERT_TRUE(section.addButton()->isEnabled());
  QTest::mouseClick(section.addButton(), Qt::LeftButton);
  EXPECT_TRUE(section.opinionField()->text().isEmpty());
  EXPECT_EQ(section.messageLabel()->text(), QStringLiteral("Avis ajouté au journal."));
  // The line is written by the writer, not during the click, so the file is read after the queue
  // has emptied.
  TesterJournalWriter::waitUntilIdle();
  const QString journal = folder + QStringLiteral("/journal-testeur.tsv");
  // The two spaces before the words show that the opinion was not trimmed on its way to the file.
  EXPECT_TRUE(vantel::test::readFile(journal).endsWith("\tavis\t  Trop lent\n"));
  struct stat st {};
  ::stat(QFile::encodeName(journal).constData(), &st);
  // The mask keeps the nine permission bits. 0600 means that the owner reads and writes and nobody
  // else has access.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  QTest::mouseClick(section.clearButton(), Qt::LeftButton);
  EXPECT_EQ(section.messageLabel()->text(), QStringLiteral("Journal effacé."));
  TesterJournalWriter::waitUntilIdle();
  // Clearing removes the file itself rather than leaving an empty one.
  EXPECT_FALSE(QFile::exists(journal));
}

// The export carries the settings' yes/no and numbers, the cleaned error tail and the journal, and never a secret:
// not in an opinion, an error line or anywhere else.
TEST_F(Sections, TheExportCarriesNoSecret) {
  settings.testerJournal = true;
  // A fixed time in UTC lets the consent line of the export be compared as a whole, whatever the
  // machine's time zone.
  settings.testerConsentDate = QDateTime(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
  // One of these is typed into the opinion and the other two are planted in the error file, so
  // both ways into the export are tried.
  secrets = {QStringLiteral("CODE-4821"), QStringLiteral("PEER-9173"), QStringLiteral("jeton-equipe-55aa")};
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/erreurs.log"),
                                      "2026-12-26T10:00:00Z Appairage refusé avec PEER-9173 pour /home/bob/P-Film\n"
                                      "2026-12-26T10:01:00Z Équipe : jeton-equipe-55aa invalide\n"));
  TesterJournalSection section(access(), panel());
  section.show();
  QTest::keyClicks(section.opinionField(), QStringLiteral("Mon code est CODE-4821"));
  QTest::mouseClick(section.addButton(), Qt::LeftButton);

  QTest::mouseClick(section.exportButton(), Qt::LeftButton);
  // The text, the panel and the write follow one another through the event loop. The flag drops
  // after the last of them, when the label and the file can be checked.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !section.exporting(); }));
  EXPECT_EQ(proposedNames, QStringList{QStringLiteral("Journal-bêta-Vantel-Studio.txt")});
  EXPECT_EQ(section.messageLabel()->text(),
            QStringLiteral("Journal enregistré : relis-le, puis envoie-le toi-même avec ton avis."));
  const QString text = QString::fromUtf8(vantel::test::readFile(saveTo + QStringLiteral("/export.txt")));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Journal de bêta-test — Vantel Studio "))) << s(text);
  EXPECT_TRUE(text.contains(QStringLiteral("\nAccord du testeur (programme bêta) : 2026-12-01T08:00:00Z\n")));
  // The test does not set this number, so it comes from the default settings.
  EXPECT_TRUE(text.contains(QStringLiteral("\nparallelImports=2\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\ntesterJournal=oui\n")));
  EXPECT_FALSE(text.contains(QStringLiteral("rushFolder"))) << "no text-valued setting";
  EXPECT_TRUE(text.contains(QStringLiteral("== Fin du journal d'erreurs (chemins et noms retirés)\n")));
  // The secret is replaced inside its line and the words around it stay, which shows that the
  // opinion was not simply dropped.
  EXPECT_TRUE(text.contains(QStringLiteral("\tavis\tMon code est <secret>\n"))) << s(text);
  for (const QString& secret : secrets) EXPECT_FALSE(text.contains(secret)) << s(secret);
  EXPECT_FALSE(text.contains(QStringLiteral("/home/bob")));

  // Cancelled: no file, the message stays; a folder that cannot be written: said.
  QFile::remove(saveTo + QStringLiteral("/export.txt"));
  cancelPanel = true;
  QTest::mouseClick(section.exportButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !section.exporting(); }));
  EXPECT_FALSE(QFile::exists(saveTo + QStringLiteral("/export.txt")));
  cancelPanel = false;
  // The subfolder does not exist and the export does not create it, so the write fails and the
  // message must say so.
  saveName = QStringLiteral("absent/export.txt");
  QTest::mouseClick(section.exportButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !section.exporting(); }));
  EXPECT_TRUE(section.messageLabel()->text().startsWith(QStringLiteral("Export impossible : ")));
}

// The error lines name no project nor disk, even bare: a project folder by its form, a disk by the names known.
TEST_F(Sections, TheExportNamesNoProjectNorDisk) {
  // No consent date is set here: the export button depends on the journal switch alone, and the
  // export takes a missing date.
  settings.testerJournal = true;
  // The first is the disk and the second a project with no telling prefix. The project folder of
  // the first error line is left out of this list on purpose, so it has to be recognised by its
  // form.
  names = {QStringLiteral("SAUVEGARDE"), QStringLiteral("Mariage Dupont")};
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/erreurs.log"),
                                      "2026-12-26T10:00:00Z 2e copie de P-Mariage vers SAUVEGARDE impossible\n"
                                      "2026-12-26T10:01:00Z Projet Mariage Dupont : 2 fichiers manquent\n"));
  TesterJournalSection section(access(), panel());
  section.show();
  QTest::mouseClick(section.exportButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !section.exporting(); }));
  const QString text = QString::fromUtf8(vantel::test::readFile(saveTo + QStringLiteral("/export.txt")));
  // Two names give two ellipses here, and the "2e" survives. In the next line a two-word name
  // becomes a single ellipsis, and the count of 2 files stays.
  EXPECT_TRUE(text.contains(QStringLiteral("2026-12-26T10:00:00Z 2e copie de … vers … impossible\n"))) << s(text);
  EXPECT_TRUE(text.contains(QStringLiteral("2026-12-26T10:01:00Z Projet … : 2 fichiers manquent\n"))) << s(text);
  // The first word belongs to both projects, so it would catch a leftover of either.
  for (const char* name : {"Mariage", "SAUVEGARDE"}) EXPECT_FALSE(text.contains(QLatin1String(name))) << name;
}

TEST_F(Sections, NoCrashShowsThatNoneWasFoundAndAnUnreadableOneSaysSo) {
  CrashReportSection section(access(), panel());
  section.show();
  EXPECT_FALSE(section.emptyLabel()->isVisible()) << "not before the first search";
  QTest::mouseClick(section.searchButton(), Qt::LeftButton);
  // Not being busy is also true before a search, so searched() is needed to know that one has
  // finished.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return section.searched() && !section.busy(); }));
  EXPECT_TRUE(section.emptyLabel()->isVisible());
  EXPECT_EQ(section.emptyLabel()->text(), QStringLiteral("Aucun plantage récent (30 derniers jours)."));

  // A file with unreadable content is still listed. The trouble shows when its report is prepared,
  // not during the search.
  ASSERT_TRUE(vantel::test::writeFile(crashes + QStringLiteral("/Vantel Studio-2026.crash"), "\xff\xfe\xfd"));
  QTest::mouseClick(section.searchButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return section.prepareButtons().size() == 1 && !section.busy(); }));
  EXPECT_FALSE(section.emptyLabel()->isVisible());
  QTest::mouseClick(section.prepareButtons()[0], Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !section.busy(); }));
  EXPECT_EQ(section.messageLabel()->text(), QStringLiteral("Ce rapport n'a pas pu être lu."));
  // The report is read before the save panel is asked, so an unreadable one proposes no name.
  EXPECT_TRUE(proposedNames.isEmpty());
  // A new search hides the message.
  QTest::mouseClick(section.searchButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !section.busy(); }));
  EXPECT_FALSE(section.messageLabel()->isVisible());
}

// A program that crashes on purpose, started from a folder whose path names a user, a project and a secret: its
// report is listed, and the copy saved for sending names none of them.
TEST_F(Sections, ACrashedProgramsReportIsListedAndSavedClean) {
  // The user, the project and the secret are put in the program's own path because the report
  // quotes that path.
  const QString place = vantel::test::makeTempDir() + QStringLiteral("/home/alice/P-Film 1/CODE-4821");
  ASSERT_TRUE(QDir().mkpath(place));
  const QString program = place + QStringLiteral("/vantel-crash");
  // The helper is copied rather than started in place, so that it runs from the telling path.
  ASSERT_TRUE(QFile::copy(vantel::test::binDir() + QStringLiteral("/../tests/core_diagnostics_crash_helper"), program));
  secrets = {QStringLiteral("CODE-4821")};
  QProcess crash;
  // The arguments give the folder for the report, a secret, and the kind of crash, which the
  // report shows as SIGSEGV.
  crash.start(program, {crashes, QStringLiteral("CODE-4821"), QStringLiteral("segv")});
  ASSERT_TRUE(crash.waitForFinished(60000));
  // A normal exit would mean that the program did not crash, and the steps below would then test
  // nothing.
  ASSERT_EQ(crash.exitStatus(), QProcess::CrashExit);

  CrashReportSection section(access(), panel());
  section.show();
  QTest::mouseClick(section.searchButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return section.prepareButtons().size() == 1 && !section.busy(); }));
  ASSERT_EQ(section.rowDates().size(), 1);
  // The report is dated while the test runs, so the label is compared with the section's own
  // formatting of that date rather than a fixed text.
  EXPECT_EQ(section.rowDates()[0]->text(), CrashReportSection::shownDate(section.found()[0].date));
  QTest::mouseClick(section.prepareButtons()[0], Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !section.busy(); }));
  EXPECT_EQ(proposedNames, QStringList{QStringLiteral("Plantage-Vantel-Studio.txt")});
  EXPECT_EQ(section.messageLabel()->text(),
            QStringLiteral("Rapport nettoyé enregistré : relis-le, puis envoie-le toi-même."));
  const QString text = QString::fromUtf8(vantel::test::readFile(saveTo + QStringLiteral("/export.txt")));
  EXPECT_TRUE(text.startsWith(QStringLiteral("Rapport de plantage — Vantel Studio "))) << s(text);
  EXPECT_TRUE(text.contains(QStringLiteral("Signal : SIGSEGV"))) << s(text);
  // Replacement works piece by piece: the user becomes a placeholder, the project keeps its "P-"
  // and its " 1" around another, and the secret folder becomes a third. The program's file name
  // stays readable.
  EXPECT_TRUE(text.contains(QStringLiteral("/home/<utilisateur>/P-<projet> 1/<secret>/vantel-crash"))) << s(text);
  for (const char* name : {"alice", "Film", "CODE-4821"}) EXPECT_FALSE(text.contains(QLatin1String(name))) << name;
  // The original stays as the program wrote it.
  EXPECT_TRUE(vantel::test::readFile(section.found()[0].path).contains("alice"));
}

// Goes through the reset twice, once cancelled and once confirmed, to show that the request file
// appears in the second case and not in the first.
TEST_F(Sections, TheResetNeedsTheWordThenLeavesTheRequestAndQuits) {
  ResetSection section(access());
  section.show();
  QTest::mouseClick(section.resetButton(), Qt::LeftButton);
  ASSERT_TRUE(section.alert());
  EXPECT_FALSE(section.confirmButton()->isEnabled());
  QTest::keyClicks(section.typedField(), QStringLiteral("recommencer"));
  EXPECT_TRUE(section.confirmButton()->isEnabled()) << "lower case counts";
  // The comparison ignores case but does not trim, so one space after the right word disables the
  // button again.
  QTest::keyClick(section.typedField(), Qt::Key_Space);
  EXPECT_FALSE(section.confirmButton()->isEnabled()) << "a trailing blank does not";
  QTest::mouseClick(section.cancelButton(), Qt::LeftButton);
  // Gives the event loop 50 ms to get rid of the closed alert, so that alert() can read as null.
  QTest::qWait(50);
  EXPECT_FALSE(section.alert());
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/recommencer-a-zero.json")));

  QTest::mouseClick(section.resetButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return section.alert() != nullptr; }));
  EXPECT_TRUE(section.typedField()->text().isEmpty()) << "every opening starts empty";
  QTest::keyClicks(section.typedField(), QStringLiteral("RECOMMENCER"));
  QTest::mouseClick(section.confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return quits == 1; }));
  // By the time the quit is asked for, the request must already be on disk, since the application
  // is about to stop.
  EXPECT_EQ(vantel::test::readFile(folder + QStringLiteral("/recommencer-a-zero.json")), QByteArray("{}"));
  EXPECT_TRUE(reports.isEmpty());
}

// Covers the failing write: the user gets a report, the log gets one line with its own wording,
// and the application keeps running.
TEST_F(Sections, AResetRequestThatCannotBeWrittenIsReportedAndLogged) {
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/fichier"), "x"));
  folder += QStringLiteral("/fichier/Vantel Studio");  // under a file: no folder can be made
  // access() copies the folder's path, so the change above has to come before this call.
  ResetSection section(access());
  section.show();
  QTest::mouseClick(section.resetButton(), Qt::LeftButton);
  QTest::keyClicks(section.typedField(), QStringLiteral("RECOMMENCER"));
  QTest::mouseClick(section.confirmButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !reports.isEmpty(); }));
  EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Impossible de préparer le recommencement : "))) << s(reports[0]);
  ASSERT_EQ(logged.size(), 1);
  EXPECT_TRUE(logged[0].startsWith(QStringLiteral("Recommencer à zéro : demande impossible : ")));
  // Quitting here would close the application with no reset request left behind.
  EXPECT_EQ(quits, 0);
}
