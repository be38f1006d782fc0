/*
 * Checks the life of a crash report from the fatal signal to the cleaned text. CrashHandler writes
 * the report of a helper program that dies on purpose; CrashReport then gathers waiting reports
 * into a folder, lists the recent ones and turns one into text without names. The tests work on
 * real files in temporary folders, and touch() sets the file times that the listing sorts by.
 * Names, roots and mostly the present time are passed in, so the expected results do not depend on
 * the machine.
 */
#include "core/diagnostics/crash_report.h"
#include "platform/crash_handler.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <functional>
#include <sys/stat.h>

namespace {

// A std::string compares directly with the char literals of the tables and reads well in a failure
// message.
std::string s(const QString& t) { return t.toStdString(); }

// Writes first and sets the time last, since a later write would move the modification time to the
// present. setFileTime needs the file open. An ASSERT that fails here leaves only this function,
// not the test that called it.
void touch(const QString& path, const QDateTime& when) {
  ASSERT_TRUE(vantel::test::writeFile(path, "x"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

}  // namespace

// The application name and the extension choose the files, the modification time decides both the
// 30 days and the order, and the list stops at five.
TEST(CrashReport, RecentListsTheApplicationsReportsOfTheLast30DaysNewestFirst) {
  const QString dir = vantel::test::makeTempDir();
  const QDateTime now = QDateTime::currentDateTime();
  touch(dir + QStringLiteral("/Vantel Studio-a.ips"), now.addDays(-29));
  touch(dir + QStringLiteral("/Vantel Studio-b.crash"), now.addSecs(-3600));
  // 2'592'000 s is 30 × 86'400, exactly 30 days: the limit itself is already out, while the report
  // of 29 days is in.
  touch(dir + QStringLiteral("/Vantel Studio-old.crash"), now.addSecs(-2'592'000));
  // Each of the next three is as new as can be, so only its name keeps it out: another extension,
  // another letter case, another application.
  touch(dir + QStringLiteral("/Vantel Studio-c.txt"), now);
  touch(dir + QStringLiteral("/vantel studio-d.crash"), now);
  touch(dir + QStringLiteral("/Autre-e.crash"), now);
  // A time ahead of the clock does not exclude a report; it simply counts as the newest.
  touch(dir + QStringLiteral("/Vantel Studio-future.crash"), now.addDays(2));
  QList<CrashReport::Found> found = CrashReport::recent(dir, QStringLiteral("Vantel Studio"), now);
  QStringList names;
  for (const CrashReport::Found& f : found) names << QFileInfo(f.path).fileName();
  // Sorted by time and not by name: two days ahead, then one hour old, then 29 days old.
  EXPECT_EQ(names, (QStringList{QStringLiteral("Vantel Studio-future.crash"), QStringLiteral("Vantel Studio-b.crash"),
                                QStringLiteral("Vantel Studio-a.ips")}));

  // Adds five reports aged 60 to 300 s, which makes eight candidates for five places. The future
  // one stays first, n0 to n3 follow, and n4, b and a fall off the end.
  for (int i = 0; i < 5; ++i)
    touch(dir + QStringLiteral("/Vantel Studio-n%1.crash").arg(i), now.addSecs(-60 * qint64(i + 1)));
  found = CrashReport::recent(dir, QStringLiteral("Vantel Studio"), now);
  ASSERT_EQ(found.size(), 5);
  EXPECT_EQ(s(QFileInfo(found[1].path).fileName()), "Vantel Studio-n0.crash");
  EXPECT_EQ(s(QFileInfo(found[4].path).fileName()), "Vantel Studio-n3.crash");
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(CrashReport::recent(dir + QStringLiteral("/absent"), QStringLiteral("Vantel Studio"), now).isEmpty());
}

// The reports that waited elsewhere join the others; one whose name is taken there, and any other file, stay.
TEST(CrashReport, TakeWaitingMovesTheApplicationsReportsWithoutReplacingOne) {
  const QString waiting = vantel::test::makeTempDir(QStringLiteral("attente"));
  const QString folder = vantel::test::makeTempDir(QStringLiteral("rapports")) + QStringLiteral("/DiagnosticReports");
  const QDateTime now = QDateTime::currentDateTime();
  touch(waiting + QStringLiteral("/Vantel Studio-a.crash"), now);
  touch(waiting + QStringLiteral("/Vantel Studio-b.ips"), now);
  touch(waiting + QStringLiteral("/Autre-c.crash"), now);
  // The same name on both sides with different contents, so that the text read back below tells
  // which of the two survived.
  ASSERT_TRUE(vantel::test::writeFile(waiting + QStringLiteral("/Vantel Studio-d.crash"), "attendait"));
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/Vantel Studio-d.crash"), "déjà là"));
  CrashReport::takeWaiting(waiting, folder, QStringLiteral("Vantel Studio"));
  EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("Vantel Studio-a.crash"), QStringLiteral("Vantel Studio-b.ips"),
                         QStringLiteral("Vantel Studio-d.crash")}));
  EXPECT_EQ(vantel::test::readFile(folder + QStringLiteral("/Vantel Studio-d.crash")), QByteArray("déjà là"));
  // What stays behind does so for two reasons: Autre-c belongs to another application, and d found
  // its name taken.
  EXPECT_EQ(QDir(waiting).entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("Autre-c.crash"), QStringLiteral("Vantel Studio-d.crash")}));
}

// Only report files are taken: a link, folder or pipe named like a report stays where it is, so nothing outside
// the cache folder is moved in among the reports nor read later as one, and no real report is kept out by it.
TEST(CrashReport, TakeWaitingLeavesWhatIsNotAReportFile) {
  const QDateTime now = QDateTime::currentDateTime();
  // Each maker puts an entry at path. The links use outside as their target or as the start of a
  // missing one; the pipe and the folder ignore it.
  const struct {
    const char* what;
    std::function<bool(const QString& path, const QString& outside)> make;
  } cases[] = {
      {"link to a file", [](const QString& path, const QString& outside) { return QFile::link(outside, path); }},
      {"dangling link",
       [](const QString& path, const QString& outside) { return QFile::link(outside + QStringLiteral("-x"), path); }},
      {"pipe", [](const QString& path, const QString&) { return ::mkfifo(QFile::encodeName(path), 0600) == 0; }},
      {"folder", [](const QString& path, const QString&) { return QDir().mkpath(path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString waiting = vantel::test::makeTempDir(QStringLiteral("attente"));
    // Nothing creates DiagnosticReports here, so takeWaiting has to make the folder itself before
    // it can move the real report.
    const QString folder = vantel::test::makeTempDir(QStringLiteral("rapports")) + QStringLiteral("/DiagnosticReports");
    const QString outside = vantel::test::makeTempDir(QStringLiteral("ailleurs")) + QStringLiteral("/secret.txt");
    ASSERT_TRUE(vantel::test::writeFile(outside, "pas un rapport"));
    // The one real report: it must still be moved although entries of the wrong kind lie beside
    // it.
    touch(waiting + QStringLiteral("/Vantel Studio-a.crash"), now);
    // One entry for each report extension, so that neither is accepted on its name alone.
    ASSERT_TRUE(c.make(waiting + QStringLiteral("/Vantel Studio-l.crash"), outside));
    ASSERT_TRUE(c.make(waiting + QStringLiteral("/Vantel Studio-m.ips"), outside));

    CrashReport::takeWaiting(waiting, folder, QStringLiteral("Vantel Studio"));

    // QDir::System is needed to list pipes and dangling links; without it one that had been moved
    // here by mistake would go unnoticed.
    EXPECT_EQ(s(QDir(folder)
                    .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)
                    .join(u'|')),
              "Vantel Studio-a.crash");
    // exists() follows a link and is false for a dangling one, hence the isSymLink() test ahead of
    // it.
    for (const char* name : {"/Vantel Studio-l.crash", "/Vantel Studio-m.ips"})
      EXPECT_TRUE(QFileInfo(waiting + QLatin1String(name)).isSymLink() ||
                  QFileInfo::exists(waiting + QLatin1String(name)))
          << name;
    // The target of the link must be neither moved nor changed.
    EXPECT_EQ(vantel::test::readFile(outside), QByteArray("pas un rapport"));
  }
}

// Names go by their place (after /Users or /home, below a disk root, after P- or P_) or by their
// value (user and computer). The user name matches in any case and inside a longer word: bobby
// gives <nom>by. Names of two letters such as ab or aa are left, as they would match ordinary
// text. Addresses of a backtrace stay readable.
TEST(CrashReport, SanitizeTakesOutNamesAndKeepsTheRest) {
  // The roots overlap on purpose. Below /media/ab12 the next folder is the disk, so
  // /media/ab12/CARTE A/DCIM gives /media/ab12/<disque>/DCIM, while /media/T7/x falls to the
  // shorter root and gives /media/<disque>/x. When the user is ab12 too, the root must still be
  // recognised: were the name hidden first, /run/media/ab12 would no longer be found in the text.
  const QStringList roots{QStringLiteral("/media/ab12"), QStringLiteral("/run/media/ab12"), QStringLiteral("/media"),
                          QStringLiteral("/mnt"), QStringLiteral("/Volumes")};
  const struct {
    const char* in;
    const char* host;
    const char* user;
    const char* out;
  } cases[] = {
      {"/Users/ab12/Documents/P-Film 1/clip.mov", nullptr, "zz",
       "/Users/<utilisateur>/Documents/P-<projet> 1/clip.mov"},
      {"/home/ab12/Documents/P_Film 1/clip.mov", nullptr, "zz", "/home/<utilisateur>/Documents/P-<projet> 1/clip.mov"},
      {"/Volumes/CARTE A/DCIM", nullptr, "zz", "/Volumes/<disque>/DCIM"},
      {"/media/ab12/CARTE A/DCIM et /media/T7/x et /mnt/nas/y", nullptr, "zz",
       "/media/ab12/<disque>/DCIM et /media/<disque>/x et /mnt/<disque>/y"},
      {"/media/ab12/CARTE A et /media/T7 B/x", nullptr, "zz", "/media/ab12/<disque> A et /media/<disque>/x"},
      {"/run/media/ab12/T7/x", nullptr, "ab12", "/run/media/<nom>/<disque>/x"},
      {"ab dans ab", nullptr, "ab", "ab dans ab"},
      {"Bob, BOB et bobby", nullptr, "bob", "<nom>, <nom> et <nom>by"},
      {"station-7.local est station-7", "Station-7", "zz", "<nom>.local est <nom>"},
      {"aa bb", "aa", "zz", "aa bb"},
      {"0a1b2c3d-4e5f-6789-abcd-ef0123456789 0A1B2C3D-4E5F-6789-ABCD-EF0123456789", nullptr, "zz", "<id> <id>"},
      {"#3 0x00007f main + 12 (crash_helper)", nullptr, "zz", "#3 0x00007f main + 12 (crash_helper)"},
  };
  for (const auto& c : cases) {
    // A null host becomes nullopt, so that row has no computer name to hide.
    const std::optional<QString> host = c.host ? std::optional<QString>(QString::fromUtf8(c.host)) : std::nullopt;
    EXPECT_EQ(s(CrashReport::sanitize(QString::fromUtf8(c.in), host, QString::fromUtf8(c.user), roots)), c.out) << c.in;
  }
}

// The disk and project names the library knows go wherever they appear, whole words only, whatever their case.
TEST(CrashReport, SanitizeTakesOutTheKnownDiskAndProjectNames) {
  // Unlike the user name, these match whole words only: Rushs goes, Rushs2 stays. A slash bounds a
  // word as a space does, so the folder SAUVEGARDE inside a path goes too.
  const QStringList names{QStringLiteral("SAUVEGARDE"), QStringLiteral("Mariage Dupont"), QStringLiteral("T7"),
                          QStringLiteral("Rushs")};
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"copie vers SAUVEGARDE échouée", "copie vers <nom> échouée"},
      {"projet mariage dupont ouvert", "projet <nom> ouvert"},
      {"Rushs et Rushs2 et rushs", "<nom> et Rushs2 et <nom>"},
      {"T7 plein", "T7 plein"},  // too short to be told from a word
      {"/home/zz/SAUVEGARDE/x", "/home/<utilisateur>/<nom>/x"},
  };
  // No row holds qq and no disk root is given, so a replacement can come only from the list of
  // names or from the /home rule.
  for (const auto& c : cases)
    EXPECT_EQ(s(CrashReport::sanitize(QString::fromUtf8(c.in), std::nullopt, QStringLiteral("qq"), {}, names)), c.out)
        << c.in;
}

TEST(CrashReport, PreparedStartsWithTitleAndCleanedLine) {
  const QString file = vantel::test::makeTempDir() + QStringLiteral("/Vantel Studio-x.crash");
  ASSERT_TRUE(vantel::test::writeFile(file, "chemin /home/ab12/x\n"));
  // The title is taken as it is, double space and empty brackets included; the cleaning shows in
  // the body, where ab12 goes because of its place after /home.
  const std::optional<QString> text =
      CrashReport::prepared(file, QStringLiteral("Vantel Studio  ()"), std::nullopt, QStringLiteral("zz"), {});
  ASSERT_TRUE(text);
  EXPECT_EQ(s(*text),
            "Rapport de plantage — Vantel Studio  ()\nNettoyé par Vantel : sans nom d'utilisateur, de disque, de "
            "projet ni d'ordinateur.\n\nchemin /home/<utilisateur>/x\n");
  // 0xff and 0xfe never occur in UTF-8. A report that cannot be decoded gives no text at all, just
  // like a missing file, rather than a damaged one.
  ASSERT_TRUE(vantel::test::writeFile(file, "\xff\xfe"));
  EXPECT_FALSE(CrashReport::prepared(file, {}, std::nullopt, {}, {}));
  EXPECT_FALSE(CrashReport::prepared(file + QStringLiteral("-absent"), {}, std::nullopt, {}, {}));
}

TEST(CrashHandler, StemIsTheUtcTimeAndProcess) {
  EXPECT_EQ(CrashHandler::stem("Vantel Studio", 0, 1).toStdString(), "Vantel Studio-1970-01-01-000000-1");
  // 1740820502 s is 20148 whole days, which is 2025-03-01, and 33302 s, which is 9 h 15 min 2 s.
  // Hours, minutes and seconds are written without separators and padded to two digits.
  EXPECT_EQ(CrashHandler::stem("V", 1740820502, 4242).toStdString(), "V-2025-03-01-091502-4242");
  EXPECT_EQ(CrashHandler::stem("V", 951782400, 7).toStdString(), "V-2000-02-29-000000-7");  // a leap day
}

// A program that dies of the signal leaves a report in a folder made at that moment: the signal, the header given
// at install, a backtrace, and nothing of what the process held.
TEST(CrashHandler, AFatalSignalLeavesAReportOfTheOwnerOnly) {
  // The overflow ends in SIGSEGV as well, but with the stack used up: a report in that case shows
  // that the handler ran on a stack of its own.
  const struct {
    const char* how;
    int signal;
    const char* name;
  } cases[] = {{"segv", SIGSEGV, "SIGSEGV"}, {"abort", SIGABRT, "SIGABRT"}, {"overflow", SIGSEGV, "SIGSEGV"}};
  for (const auto& c : cases) {
    const QString folder = vantel::test::makeTempDir() + QStringLiteral("/pas/encore/DiagnosticReports");
    const QString secret = QStringLiteral("code-appairage-918273");
    QProcess helper;
    // A separate process, since the signal would otherwise end the test program itself.
    helper.start(vantel::test::binDir() + QStringLiteral("/../tests/core_diagnostics_crash_helper"),
                 {folder, secret, QString::fromLatin1(c.how)});
    ASSERT_TRUE(helper.waitForFinished(60000)) << c.how;
    // CrashExit means ended by a signal. A handler that wrote its report and then called exit
    // would give NormalExit.
    EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit) << c.how << ": the signal still ends the process";
    const QStringList reports = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(reports.size(), 1) << c.how;
    EXPECT_TRUE(reports[0].startsWith(QStringLiteral("Vantel Studio-")) &&
                reports[0].endsWith(QStringLiteral(".crash")))
        << s(reports[0]);
    const QString path = folder + u'/' + reports[0];
    // Starts at zero, so a stat that fails leaves mode 0 and the check below fails too.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QString text = QString::fromUtf8(vantel::test::readFile(path));
    EXPECT_TRUE(text.contains(QStringLiteral("Signal : ") + QLatin1String(c.name))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Application : Vantel Studio 0.1.0 (1)\n"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("Pile d'appels :\n"))) << s(text);
    EXPECT_TRUE(text.contains(QStringLiteral("core_diagnostics_crash_helper"))) << "frames name the program:\n"
                                                                                << s(text);
    EXPECT_FALSE(text.contains(secret)) << s(text);
    // It is one of the reports the search finds.
    EXPECT_EQ(CrashReport::recent(folder, QStringLiteral("Vantel Studio"), QDateTime::currentDateTime()).size(), 1);
  }
}
