// An event running in the built program, which is killed (SIGKILL) while its mirror copies to the backup disk and
// then started again (root only: the disks and the card are loop-mounted ext4 images). The event and its journal
// come back, nothing copied before the kill counts as verified on the backup, and the mirror finishes.
#include "app/root/app_model.h"
#include "app/import/card_intake_controller.h"
#include "core/database/app_database.h"
#include "core/events/event_record.h"
#include "core/events/event_library.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QThreadPool>
#include <QUuid>

#include <csignal>

namespace {

using namespace vantel::test;

const QString kProject = QStringLiteral("P-Reprise");
constexpr qsizetype kLongClip = qsizetype(300) * 1024 * 1024;

QString newUUID() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The project's library files and the disks each is verified on, read by Python's sqlite3 without writing.
QMap<QString, QStringList> verifiedOn(const QString& database) {
  static const char* script = R"(
import json, sqlite3, sys
db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True, timeout=30)
rows = db.execute("SELECT f.relativeTarget, COALESCE(f.verifiedOn, '') FROM ingestFile f "
                  "JOIN ingest i ON i.id = f.ingestID WHERE i.project = ?", (sys.argv[2],)).fetchall()
print(json.dumps({r[0]: [d for d in r[1].split(',') if d] for r in rows}))
)";
  QProcess python;
  python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), database, kProject});
  QMap<QString, QStringList> out;
  if (!python.waitForFinished(60000) || python.exitCode() != 0) {
    ADD_FAILURE() << "the library could not be read: " << python.readAllStandardError().toStdString();
    return out;
  }
  const QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
  for (auto it = o.begin(); it != o.end(); ++it) {
    QStringList disks;
    for (const auto& v : it.value().toArray()) disks << v.toString();
    out.insert(it.key(), disks);
  }
  return out;
}

// The texts of the journal files of the project's events, in file order, whatever their layout (one JSON array or
// one JSON object a line).
QStringList journalTexts(const QString& appSupport) {
  QStringList texts;
  QDirIterator it(appSupport + QStringLiteral("/Evenements"), {kProject + QStringLiteral("-*")}, QDir::Files);
  QStringList files;
  while (it.hasNext()) files << it.next();
  files.sort();
  static const QRegularExpression text(QStringLiteral("\"text\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)*)\""));
  for (const QString& f : files) {
    const QString content = QString::fromUtf8(readFile(f));
    for (auto m = text.globalMatch(content); m.hasNext();) {
      const QJsonDocument d = QJsonDocument::fromJson("[\"" + m.next().captured(1).toUtf8() + "\"]");
      texts << d.array().at(0).toString();
    }
  }
  return texts;
}

// The files of a folder with their sizes, hidden ones too, for a failure's message.
std::string folderText(const QString& folder) {
  QStringList out;
  for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
    out << f.fileName() + u' ' + QString::number(f.size());
  return out.join(QStringLiteral(", ")).toStdString();
}

class Program {
 public:
  explicit Program(const QProcessEnvironment& env) {
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
    process_.start(binDir() + QStringLiteral("/vantel-studio"), {});
  }
  ~Program() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(pid_t(process_.processId()), SIGKILL);
    process_.waitForFinished(30000);
  }
  bool started() { return process_.waitForStarted(60000); }
  bool running() const { return process_.state() == QProcess::Running; }
  qint64 pid() const { return process_.processId(); }
  void kill9() {
    ::kill(pid_t(process_.processId()), SIGKILL);
    process_.waitForFinished(30000);
  }
  // SIGTERM goes through the quit guard; no copy runs any more, so it quits at once.
  int terminate() {
    ::kill(pid_t(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(60000)) return -1;
    return process_.exitCode();
  }

 private:
  QProcess process_;
};

TEST(EventRestart, KilledInTheMiddleOfTheMirrorTheEventComesBackAndTheMirrorFinishes) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the disks and the card";
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString appSupport = AppPaths::appSupport();
  const QString database = appSupport + QStringLiteral("/vantel.sqlite");
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  qputenv("VANTEL_MOUNT_ROOTS", mountRoot.toUtf8());
  const QString workUUID = newUUID(), backupUUID = newUUID();
  LoopImage work(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), workUUID, 512);
  LoopImage backup(mountRoot + QStringLiteral("/SECOURS"), QStringLiteral("SECOURS"), backupUUID, 512);
  ASSERT_TRUE(work.ok() && backup.ok());
  ASSERT_TRUE(backup.unmount());  // plugged in while the program runs
  for (const char* f : {"1-PROJET", "2-RUSHS", "6-DOCUMENTS/LOGS INGEST", "7-PHOTOS/BRUTES"})
    ASSERT_TRUE(QDir().mkpath(work.mountPoint() + u'/' + kProject + u'/' + QLatin1String(f)));

  // The library as an earlier day left it: a card with a long clip imported to the work disk alone, and the event
  // of its project open since before that import.
  {
    auto card =
        std::make_unique<LoopImage>(mountRoot + QStringLiteral("/EOS_R5"), QStringLiteral("EOS_R5"), QString(), 400);
    ASSERT_TRUE(card->ok());
    CardOptions options;
    options.volumeName = QStringLiteral("EOS_R5");
    const FixtureCard files = makeCard(CardFamily::canonDcim, mountRoot, options);
    QString clip;
    for (const FixtureFile& f : files.files)
      if (f.kind == MediaKind::video && clip.isEmpty()) clip = QFileInfo(f.relativePath).path() + "/MVI_9999.MP4";
    QByteArray bytes(kLongClip, Qt::Uninitialized);
    QRandomGenerator(9).fillRange(reinterpret_cast<quint32*>(bytes.data()), kLongClip / 4);
    writeFile(files.path(clip), bytes);

    AppSettings s;
    s.roleSoloMigrated = s.teamShareMigrated = true;
    s.workDisks = {DiskRole{workUUID, QString()}};
    s.ejectWhenDone = false;
    s.save();
    AppModel model;
    ASSERT_TRUE(waitUntil([&] { return model.cardsModel().card() && !model.cardsModel().card()->probing; }, 120000))
        << "the card is not read";
    ASSERT_TRUE(waitUntil([&] { return model.projectsModel().projects().contains(kProject); }, 60000));
    model.cardsModel().setSelectedProject(kProject);
    model.cardsModel().setTwoDisks(false);
    ASSERT_TRUE(waitUntil([&] { return model.intake().plan(*model.cardsModel().card()).has_value(); }, 60000));
    model.intake().startImport();
    ASSERT_TRUE(
        waitUntil([&] { return !model.importsModel().jobs().isEmpty() && model.importsModel().jobs()[0].finished(); },
                  300000))
        << "the seeding import did not finish";
    ASSERT_EQ(model.importsModel().jobs()[0].step, ImportJob::Step::done);
    EventRecord event;
    event.project = kProject;
    event.workUUID = workUUID;
    event.mirrorUUID = backupUUID;
    event.startedAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
    EventLibrary::startEvent(*model.db(), event);
    QThreadPool::globalInstance()->waitForDone();
  }
  const QMap<QString, QStringList> imported = verifiedOn(database);
  ASSERT_FALSE(imported.isEmpty());
  QString clipTarget;
  for (auto it = imported.begin(); it != imported.end(); ++it) {
    EXPECT_EQ(it.value(), QStringList{workUUID}) << it.key().toStdString();
    if (it.key().endsWith(QLatin1String("MVI_9999.MP4"))) clipTarget = it.key();
  }
  ASSERT_FALSE(clipTarget.isEmpty()) << "the long clip is not in the library";
  const QString onWork = work.mountPoint() + u'/' + kProject + u'/' + clipTarget;
  const QString onBackup = backup.mountPoint() + u'/' + kProject + u'/' + clipTarget;

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("VANTEL_MOUNT_ROOTS"), mountRoot);

  // First run: the backup is plugged in; the mirror starts; the program is killed while the clip is copied.
  QStringList before;
  {
    Program first(env);
    ASSERT_TRUE(first.started());
    ASSERT_TRUE(waitUntil([&] { return !first.running() || catchesSignal(first.pid(), SIGTERM); }, 120000));
    ASSERT_TRUE(first.running()) << "the program stopped by itself";
    ASSERT_TRUE(backup.mount());
    // The clip's copy: any file of its name on the backup, not yet whole.
    const QString folder = QFileInfo(onBackup).path();
    bool caught = false;
    ASSERT_TRUE(waitUntil(
        [&] {
          for (const QFileInfo& f :
               QDir(folder).entryInfoList({QStringLiteral("*MVI_9999*")}, QDir::Files | QDir::Hidden))
            if (f.size() > 0 && f.size() < kLongClip) caught = true;
          return caught || !first.running();
        },
        180000))
        << "the mirror never began the clip";
    ASSERT_TRUE(caught) << "the program stopped before the clip was copied";
    first.kill9();
    before = journalTexts(appSupport);
  }
  // Nothing of that pass counts: no file is verified on the backup.
  const QMap<QString, QStringList> afterKill = verifiedOn(database);
  for (auto it = afterKill.cbegin(); it != afterKill.cend(); ++it)
    EXPECT_FALSE(it.value().contains(backupUUID)) << it.key().toStdString() << " counted before its re-read";
  EXPECT_FALSE(before.isEmpty()) << "the first run left no journal line";

  // Second run: the event is still the library's, its journal comes back, the mirror finishes.
  Program second(env);
  ASSERT_TRUE(second.started());
  ASSERT_TRUE(waitUntil(
      [&] {
        if (!second.running()) return true;
        const QMap<QString, QStringList> now = verifiedOn(database);
        return std::all_of(now.cbegin(), now.cend(), [&](const QStringList& d) { return d.contains(backupUUID); });
      },
      300000))
      << "the mirror did not finish after the restart; journal: " << journalTexts(appSupport).join(" | ").toStdString()
      << "; the clip's folder on the backup: " << folderText(QFileInfo(onBackup).path());
  ASSERT_TRUE(second.running()) << "the restarted program stopped by itself";
  EXPECT_EQ(readFile(onBackup), readFile(onWork)) << "the clip on the backup is not the work disk's";
  for (const QString& target : imported.keys())
    EXPECT_TRUE(QFileInfo(backup.mountPoint() + u'/' + kProject + u'/' + target).isFile()) << target.toStdString();
  QStringList after;
  EXPECT_TRUE(waitUntil(
      [&] {
        after = journalTexts(appSupport);
        return std::any_of(after.cbegin(), after.cend(), [](const QString& t) {
          return t.startsWith(QLatin1String("Sauvegarde : ")) && t.endsWith(QStringLiteral(" copié(s) et vérifié(s)."));
        });
      },
      60000))
      << "the journal does not tell the finished copy: " << after.join(" | ").toStdString();
  for (const QString& line : before)
    EXPECT_TRUE(after.contains(line)) << "lost from the journal: " << line.toStdString();
  EXPECT_EQ(second.terminate(), 0);
  // Still open in the library: the restart did not end it.
  QProcess python;
  python.start(QStringLiteral("python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sqlite3, sys\n"
                               "db = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', uri=True)\n"
                               "print('|'.join(str(v) for v in db.execute('SELECT project, mirrorUUID, closedAt FROM "
                               "event ORDER BY id DESC LIMIT 1').fetchone()))"),
                database});
  ASSERT_TRUE(python.waitForFinished(60000));
  EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
            kProject + u'|' + backupUUID + QStringLiteral("|None"))
      << python.readAllStandardError().toStdString();
  qunsetenv("VANTEL_MOUNT_ROOTS");
}

}  // namespace
