// The sub-projects of the event's project: the ones this computer receives, the filter of each destination, and
// the folders laid out on the event's disks.
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/state/error_log.h"
#include "common/platform_words.h"
#include "core/ingest/ingest_plan.h"
#include "tests/support/test_support.h"
#include "tests/support/unchangeable_folder.h"
#include "platform/fake_volume_source.h"
#include "platform/volume_source.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QThreadPool>

#include <iterator>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kProject = QStringLiteral("P-Mariage");

// The model's parts the projects part reads, with two disks mounted as folders.
class ProjectsModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QDir().mkpath(QFileInfo(ErrorLog::path()).absolutePath());
    QFile::remove(ErrorLog::path());
    AppSettings s;
    s.subProjectsChecked.clear();
    settings_.setSettings(s);
    projects_.setParts(&disks_, &window_);
    workRoot_ = vantel::test::makeTempDir(QStringLiteral("ROUGE"));
    backupRoot_ = vantel::test::makeTempDir(QStringLiteral("BLEU"));
    disks_.setVolumes({{QStringLiteral("EV-WORK"), QStringLiteral("ROUGE"), true, workRoot_},
                       {QStringLiteral("EV-BACK"), QStringLiteral("BLEU"), true, backupRoot_}});
  }
  void TearDown() override { QThreadPool::globalInstance()->waitForDone(); }

  void startEvent(const std::optional<QString>& mirror = QStringLiteral("EV-BACK"), const QString& project = kProject) {
    EventRecord ev;
    ev.id = 1;
    ev.project = project;
    ev.workUUID = QStringLiteral("EV-WORK");
    ev.mirrorUUID = mirror;
    ev.startedAt = QDateTime::currentDateTimeUtc();
    library_.setEvent(ev);
  }
  QStringList stored() const { return settings_.settings().subProjectsChecked.value(kProject); }
  static void settle() {
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
  }

  SettingsModel settings_;
  CardsModel cards_;
  LibraryModel library_;
  ImportsModel imports_{settings_};
  ProjectsModel projects_{settings_, cards_, library_};
  DisksModel disks_{settings_, cards_, imports_, library_, projects_, *VolumeSource::current()};
  WindowModel window_{settings_};
  QString workRoot_;
  QString backupRoot_;
};

TEST_F(ProjectsModelTest, CheckingKeepsASortedListPerProjectAndGeneralIsAlwaysReceived) {
  projects_.setChecked(QStringLiteral("MARIAGE"), true);  // no event yet: nothing to keep it for
  EXPECT_FALSE(settings_.settings().subProjectsChecked.contains(kProject));
  EXPECT_EQ(projects_.checkedSubProjects(std::nullopt), QSet<QString>{QStringLiteral("Général")});

  startEvent();
  const struct {
    QString name;
    bool on;
    QStringList stored;
  } steps[] = {
      {QStringLiteral("MARIAGE"), true, {QStringLiteral("MARIAGE")}},
      {QStringLiteral("COCKTAIL"), true, {QStringLiteral("COCKTAIL"), QStringLiteral("MARIAGE")}},
      {QStringLiteral("COCKTAIL"), true, {QStringLiteral("COCKTAIL"), QStringLiteral("MARIAGE")}},
      {QStringLiteral("Général"), true, {QStringLiteral("COCKTAIL"), QStringLiteral("MARIAGE")}},
      {QStringLiteral("Général"), false, {QStringLiteral("COCKTAIL"), QStringLiteral("MARIAGE")}},
      {QStringLiteral("MARIAGE"), false, {QStringLiteral("COCKTAIL")}},
      {QStringLiteral("COCKTAIL"), false, {}},
  };
  for (const auto& s : steps) {
    projects_.setChecked(s.name, s.on);
    EXPECT_EQ(stored(), s.stored) << s.name.toStdString() << " " << s.on;
  }
  // Unchecking the last one keeps the project's entry, empty: only "Général" is received.
  EXPECT_TRUE(settings_.settings().subProjectsChecked.contains(kProject));
  EXPECT_EQ(projects_.checkedSubProjects(kProject), QSet<QString>{QStringLiteral("Général")});
  // The choice is saved: a new settings part reads it back.
  projects_.setChecked(QStringLiteral("MARIAGE"), true);
  EXPECT_EQ(SettingsModel().settings().subProjectsChecked.value(kProject), QStringList{QStringLiteral("MARIAGE")});
}

TEST_F(ProjectsModelTest, EachDestinationReceivesWhatItsStationOrThisComputerChose) {
  startEvent();
  projects_.setChecked(QStringLiteral("COCKTAIL"), true);
  const QList<Destination> dests = {
      {QStringLiteral("ST-A"), QStringLiteral("/a")},     // a station receiving MARIAGE
      {QStringLiteral("ST-B"), QStringLiteral("/b")},     // a station that publishes no list
      {QStringLiteral("EV-WORK"), QStringLiteral("/w")},  // this computer's event work disk: COCKTAIL
      {QStringLiteral("OTHER"), QStringLiteral("/o")},    // no station, not the event's disk
      {QStringLiteral("ST-C"), QStringLiteral("/c")},     // a station receiving only "Général"
  };
  const QList<ProjectsModel::StationChoice> stations = {
      {std::nullopt, QStringList{QStringLiteral("COCKTAIL")}},  // no disk: matches nothing
      {QStringLiteral("ST-A"), QStringList{QStringLiteral("Général"), QStringLiteral("MARIAGE")}},
      {QStringLiteral("ST-B"), std::nullopt},
      {QStringLiteral("ST-C"), QStringList{}},
      {QStringLiteral("ST-A"), QStringList{QStringLiteral("COCKTAIL")}},  // only the first station of a disk counts
  };
  const ProjectsModel::SubProjectFilter filter = projects_.subProjectFilter(dests, stations);
  const struct {
    QString path;
    std::array<bool, 5> received;
  } paths[] = {
      {QStringLiteral("MARIAGE/2-RUSHS/A001/C0001.MP4"), {true, true, false, true, false}},
      {QStringLiteral("COCKTAIL/7-PHOTOS/IMG_1.CR3"), {false, true, true, true, false}},
      {QStringLiteral("2-RUSHS/A001/C0001.MP4"), {true, true, true, true, true}},
      {QStringLiteral("MARIAGE/notes.txt"), {true, true, true, true, true}},  // no marker inside: "Général"
      {QStringLiteral("2-RUSHS/1-PROJET/x.drp"), {true, true, true, true, true}},
  };
  for (const auto& p : paths)
    for (qsizetype i = 0; i < dests.size(); ++i)
      EXPECT_EQ(filter(i, p.path), p.received[size_t(i)]) << p.path.toStdString() << " to " << i;

  // The filter holds its own copy: later choices do not reach it, and another thread may call it.
  projects_.setChecked(QStringLiteral("COCKTAIL"), false);
  bool onThread = false;
  std::thread([&] { onThread = filter(2, QStringLiteral("COCKTAIL/2-RUSHS/b.mov")); }).join();
  EXPECT_TRUE(onThread);
  EXPECT_FALSE(projects_.subProjectFilter(dests, stations)(2, QStringLiteral("COCKTAIL/2-RUSHS/b.mov")));
}

TEST_F(ProjectsModelTest, WithoutAnEventOnlyStationsDisksAreFiltered) {
  settings_.changeSettings([](AppSettings& s) { s.subProjectsChecked.insert(kProject, {}); });
  const QList<Destination> dests = {{QStringLiteral("EV-WORK"), QStringLiteral("/w")},
                                    {QStringLiteral("ST-A"), QStringLiteral("/a")}};
  const ProjectsModel::SubProjectFilter filter =
      projects_.subProjectFilter(dests, {{QStringLiteral("ST-A"), QStringList{}}});
  EXPECT_TRUE(filter(0, QStringLiteral("MARIAGE/2-RUSHS/a.mov")));
  EXPECT_FALSE(filter(1, QStringLiteral("MARIAGE/2-RUSHS/a.mov")));
  EXPECT_TRUE(filter(7, QStringLiteral("MARIAGE/2-RUSHS/a.mov")));  // an index of no destination: everything
}

TEST_F(ProjectsModelTest, TheStructureIsLaidOutOnTheEventsWorkAndBackupDisks) {
  startEvent();
  const struct {
    QString base;
    QString folder;  // where the template's folders go, inside the project
  } cases[] = {{QString(), QString()}, {QStringLiteral("MARIAGE"), QStringLiteral("/MARIAGE")}};
  for (const auto& c : cases) {
    projects_.makeStructure(kProject, c.base);
    settle();
    for (const QString& root : {workRoot_, backupRoot_})
      EXPECT_TRUE(QFileInfo(root + QLatin1Char('/') + kProject + c.folder + QStringLiteral("/2-RUSHS")).isDir())
          << root.toStdString() << c.base.toStdString();
  }
  // Names that are no folder of a project, or a base that would leave it, make nothing anywhere.
  for (const QString& name : {QStringLiteral(".."), QStringLiteral("P-A/B"), QString()})
    projects_.makeStructure(name, QString());
  projects_.makeStructure(kProject, QStringLiteral("../P-Autre"));
  settle();
  EXPECT_EQ(QDir(workRoot_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{kProject});
  EXPECT_EQ(QDir(QFileInfo(workRoot_).absolutePath()).entryList({QStringLiteral("P-Autre")}), QStringList{});
}

TEST_F(ProjectsModelTest, AFailingDiskIsLoggedAndTheOtherStillLaidOut) {
  startEvent();
  vantel::test::writeFile(workRoot_ + QLatin1Char('/') + kProject, "a file where the project folder goes");
  projects_.makeStructure(kProject, QStringLiteral("MARIAGE"));
  settle();
  EXPECT_TRUE(QFileInfo(backupRoot_ + QLatin1Char('/') + kProject + QStringLiteral("/MARIAGE/2-RUSHS")).isDir());
  const QByteArray log = vantel::test::readFile(ErrorLog::path());
  EXPECT_TRUE(log.contains("Dossiers du sous-projet MARIAGE : ")) << log.toStdString();
  EXPECT_EQ(log.count("Dossiers du sous-projet"), 1);

  // Without a Sauvegarde disk in the event, only Travail is laid out; "Général" names the project's own part.
  QFile::remove(workRoot_ + QLatin1Char('/') + kProject);
  vantel::test::writeFile(backupRoot_ + QStringLiteral("/P-Gala"), "x");
  startEvent(std::nullopt, QStringLiteral("P-Gala"));
  projects_.makeStructure(QStringLiteral("P-Gala"), QString());
  settle();
  EXPECT_TRUE(QFileInfo(workRoot_ + QStringLiteral("/P-Gala/2-RUSHS")).isDir());
  EXPECT_EQ(vantel::test::readFile(ErrorLog::path()).count("Dossiers du sous-projet"), 1);
}

}  // namespace

// A project that cannot be made says why in one sentence: the creator's reason, then the way out that fits it.
TEST_F(ProjectsModelTest, AProjectThatCannotBeMadeSaysWhyInOneSentence) {
  startEvent(std::nullopt);
  ASSERT_TRUE(vantel::test::writeFile(workRoot_ + QStringLiteral("/P-Festival"), "x"));
  projects_.createProject(QStringLiteral("Festival"), QStringLiteral("EV-WORK"), std::nullopt);
  settle();
  settle();
  ASSERT_TRUE(window_.lastError());
  const QString said = *window_.lastError();
  EXPECT_TRUE(said.contains(QStringLiteral("un fichier occupe déjà cette place. Vérifie que le disque Travail")))
      << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral(".."))) << said.toStdString();
  const QString refused = ProjectsModel::refusedText(QStringLiteral("MONTAGE"));
  EXPECT_TRUE(
      refused.startsWith(QStringLiteral("Accès refusé : ton compte n'a pas le droit d'écrire sur « MONTAGE »")));
  EXPECT_FALSE(refused.contains(QStringLiteral("plein")));
  EXPECT_FALSE(PlatformWords::namesMac(refused));
}

// A project refused by the system on one of its two disks names that disk, and of two disks of one name, says which
// one with the beginning of its UUID.
TEST_F(ProjectsModelTest, AProjectRefusedOnADiskNamesThatDisk) {
  startEvent();
  const QString twinWork = vantel::test::makeTempDir(QStringLiteral("ROUGE2"));
  disks_.setVolumes({{QStringLiteral("EV-WORK"), QStringLiteral("ROUGE"), true, workRoot_},
                     {QStringLiteral("EV-BACK"), QStringLiteral("BLEU"), true, backupRoot_},
                     {QStringLiteral("EV-TWIN"), QStringLiteral("ROUGE"), true, twinWork}});
  const struct {
    const char* name;
    QString refusedRoot;
    QString disk;
  } cases[] = {
      {"on the work disk, whose twin is plugged", workRoot_, QStringLiteral("« ROUGE · EV-W »")},
      {"on the backup disk", backupRoot_, QStringLiteral("« BLEU »")},
  };
  int made = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const vantel::test::UnchangeableFolder locked(c.refusedRoot);
    if (!locked.set()) GTEST_SKIP() << "this file system or account cannot mark a folder immutable";
    window_.setLastError(std::nullopt);
    QSignalSpy done(&projects_, &ProjectsModel::creationDone);
    projects_.createProject(QStringLiteral("Festival %1").arg(++made), QStringLiteral("EV-WORK"),
                            QStringLiteral("EV-BACK"));
    ASSERT_TRUE(done.wait(5000));
    const QString said = window_.lastError().value_or(QString());
    EXPECT_TRUE(said.contains(QStringLiteral("Accès refusé : ton compte n'a pas le droit d'écrire sur ") + c.disk))
        << said.toStdString();
  }
}

// A work disk pulled out after it was chosen, before the project is made: nothing is laid out in its empty mount
// folder on the computer's own disk, nor in one made again, and the window says why. One still there gets it.
TEST_F(ProjectsModelTest, AWorkDiskPulledOutBeforeTheProjectIsMadeGetsNothing) {
  const struct {
    const char* name;
    bool pulled;
    bool folderRemoved;
  } cases[] = {{"still plugged in", false, false},
               {"pulled out, its mount folder left empty", true, false},
               {"pulled out, its mount folder removed", true, true}};
  startEvent(std::nullopt);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstalledFakeVolumes volumes;
    const QString root = vantel::test::makeTempDir(QStringLiteral("media")) + QStringLiteral("/TRAVAIL");
    ASSERT_TRUE(QDir().mkpath(root));
    volumes.plug(root, QStringLiteral("/dev/sdz1"), QStringLiteral("EV-WORK"), QStringLiteral("TRAVAIL"));
    QSignalSpy read(&disks_, &DisksModel::volumesRead);
    disks_.refreshVolumes();
    ASSERT_TRUE(read.wait(5000));
    window_.setLastError(std::nullopt);
    cards_.setSelectedProject(std::nullopt);
    if (c.pulled) {
      // Gone before the window heard of it.
      volumes.blockSignals(true);
      volumes.unmount(root);
      if (c.folderRemoved) {
        ASSERT_TRUE(QDir(root).removeRecursively());
      }
    }
    QSignalSpy done(&projects_, &ProjectsModel::creationDone);
    projects_.createProject(QStringLiteral("Festival"), QStringLiteral("EV-WORK"), std::nullopt);
    ASSERT_TRUE(done.wait(5000));
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/P-Festival/2-RUSHS")).isDir(), !c.pulled);
    EXPECT_EQ(QFileInfo::exists(root), !c.folderRemoved);
    if (!c.pulled) {
      EXPECT_FALSE(window_.lastError());
      continue;
    }
    const QString said = window_.lastError().value_or(QString());
    EXPECT_TRUE(said.startsWith(
        QStringLiteral("Création du projet impossible : le disque TRAVAIL n'est plus branché. Vérifie")))
        << said.toStdString();
    EXPECT_NE(cards_.selectedProject(), std::optional<QString>(QStringLiteral("P-Festival")));
  }
}

// The same for a sub-project's folders on the event's disks: the disk pulled out gets none, its mount folder is not
// made again, the error log says why, and the disk still there gets them.
TEST_F(ProjectsModelTest, AnEventDiskPulledOutGetsNoSubProjectFolders) {
  startEvent();
  InstalledFakeVolumes volumes;
  const QString media = vantel::test::makeTempDir(QStringLiteral("media"));
  const QString work = media + QStringLiteral("/TRAVAIL"), backup = media + QStringLiteral("/SECOURS");
  ASSERT_TRUE(QDir().mkpath(work) && QDir().mkpath(backup));
  volumes.plug(work, QStringLiteral("/dev/sdz1"), QStringLiteral("EV-WORK"), QStringLiteral("TRAVAIL"));
  volumes.plug(backup, QStringLiteral("/dev/sdy1"), QStringLiteral("EV-BACK"), QStringLiteral("SECOURS"));
  QSignalSpy read(&disks_, &DisksModel::volumesRead);
  disks_.refreshVolumes();
  ASSERT_TRUE(read.wait(5000));
  volumes.blockSignals(true);
  volumes.unmount(work);
  ASSERT_TRUE(QDir(work).removeRecursively());
  projects_.makeStructure(kProject, QStringLiteral("MARIAGE"));
  settle();
  EXPECT_FALSE(QFileInfo::exists(work));
  EXPECT_TRUE(QFileInfo(backup + QLatin1Char('/') + kProject + QStringLiteral("/MARIAGE/2-RUSHS")).isDir());
  const QByteArray log = vantel::test::readFile(ErrorLog::path());
  EXPECT_TRUE(log.contains("Dossiers du sous-projet MARIAGE : le disque TRAVAIL n'est plus branché"))
      << log.toStdString();
}

// What the system refuses this account is told apart from a missing or full disk, the disk's access list counted:
// checked as an ordinary user, in a child process that gives up root.
TEST(ProjectsModelAccess, TheSystemsRefusalIsToldApartFromAnyOtherFailure) {
  if (::geteuid() != 0) GTEST_SKIP() << "the check changes its user";
  if (!QFile::exists(QStringLiteral("/usr/bin/setfacl"))) GTEST_SKIP() << "setfacl is missing";
  const QString root = vantel::test::makeTempDir(QStringLiteral("acces"));
  const QString closed = root + QStringLiteral("/ferme");
  const QString opened = root + QStringLiteral("/ouvert");
  ASSERT_TRUE(QDir().mkpath(closed) && QDir().mkpath(opened));
  QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                  QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
  ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/setfacl"),
                              {QStringLiteral("-m"), QStringLiteral("u:65534:rwx"), opened}),
            0);
  const struct {
    QString path;
    bool refused;
  } cases[] = {
      {closed, true},
      {closed + QStringLiteral("/P-Projet/3-SONS"), true},
      {opened, false},
      {opened + QStringLiteral("/P-Projet/3-SONS"), false},
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(255);
    int bits = 0;
    for (int i = 0; i < int(std::size(cases)); ++i)
      if (ProjectsModel::writeRefused(cases[i].path)) bits |= 1 << i;
    ::_exit(bits);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 255);
  for (int i = 0; i < int(std::size(cases)); ++i)
    EXPECT_EQ((WEXITSTATUS(status) >> i & 1) != 0, cases[i].refused) << cases[i].path.toStdString();
  EXPECT_FALSE(ProjectsModel::writeRefused(closed)) << "root is refused nothing";
}
