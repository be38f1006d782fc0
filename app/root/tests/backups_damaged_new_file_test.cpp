// A file a disk check found damaged on the work disk, not yet on the backup: the checked project's backup still
// copies it (the only copy there may be), but that copy is the damaged bytes and must never count as a sound one.
#include "app/backups/checked_projects.h"
#include "app/root/tests/model_fixture.h"

#include "core/copy/xxh64.h"
#include "core/events/project_sync.h"

#include <QDir>

#include <chrono>

namespace {

QString sqlite(const QString& query) {
  const std::optional<QByteArray> out =
      vantel::test::standardOutputOf(QStringLiteral("sqlite3"),
                                     {AppDatabase::appSupport() + QStringLiteral("/vantel.sqlite"), query});
  return out ? QString::fromUtf8(*out).trimmed() : QStringLiteral("(sqlite3 failed)");
}

QString digest(const QByteArray& bytes) {
  XXH64Hasher h;
  h.update(bytes);
  return xxh64Hex(h.finalize());
}

// What a check of the work disk W1 leaves of a file it found rotten, with what it should hold.
void foundDamagedOnWork(AppModel& m, const QString& relativePath, const QByteArray& shouldHold) {
  m.db()->queue().write([&](DatabaseConnection& w) {
    w.prepare(
         "INSERT INTO damagedCopy (volumeUUID, relativePath, xxh64, unreadable, since) "
         "VALUES ('W1', ?, ?, 0, '2027-01-02 17:00:00.000')")
        .bind(relativePath, digest(shouldHold))
        .run();
  });
}

class BackupsDamagedNewFileTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ProjectSync::settle = std::chrono::milliseconds(20);
  }
};

}  // namespace

TEST_F(BackupsDamagedNewFileTest, ItsCopyOnTheBackupIsMarkedDamagedAndSaidSo) {
  const QByteArray cardBytes = "clip two, as the card gave it";
  const struct {
    const char* name;
    QString target;
    QByteArray onWork;
    bool fromACard;  // an import recorded it with its card's digest
  } files[] = {
      {"no card behind it", QStringLiteral("1-PROJET/montage.prproj"), "project v1 but rotten", false},
      {"a card's clip", QStringLiteral("2-RUSHS/A002.MP4"), "clip two, as the card gave iX", true},
  };
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks.append({QStringLiteral("W1"), QString()});
    s.backupDisks.append({QStringLiteral("B1"), QString()});
  });
  QStringList said;
  QObject::connect(&m.windowModel(), &WindowModel::lastErrorChanged, [&] {
    if (m.windowModel().lastError()) said << *m.windowModel().lastError();
  });
  const QString work = volumeFolder(QStringLiteral("TRAVAIL"), false);
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  ASSERT_TRUE(vantel::test::writeFile(work + QStringLiteral("/P-Film/2-RUSHS/A001.MP4"), "clip one"));
  for (const auto& f : files)
    ASSERT_TRUE(vantel::test::writeFile(work + QStringLiteral("/P-Film/") + f.target, f.onWork));
  mount(work, QStringLiteral("W1"));
  mount(backup, QStringLiteral("B1"));
  for (const auto& f : files) {
    if (f.fromACard) {
      CardFile card;
      card.path = work + QStringLiteral("/P-Film/") + f.target;
      card.relativePath = QFileInfo(f.target).fileName();
      card.size = cardBytes.size();
      card.modified = QDateTime::currentDateTimeUtc();
      card.kind = MediaKind::video;
      XXH64Hasher h;
      h.update(cardBytes);
      const CopyResult r(PlannedCopy{card, f.target}, h.finalize(), {{QStringLiteral("W1"), true}});
      IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Film")), QStringLiteral("CAM"), {}, {}, 0, {}};
      plan.copies.append(r.file);
      const QDateTime now = QDateTime::currentDateTimeUtc();
      m.db()->recordIngest(plan, {r}, 1, IngestRecord::Status::single, std::nullopt, now, now,
                           Destination{QStringLiteral("W1"), work}, std::nullopt);
    }
    // What a check of TRAVAIL left of it (its disk taken out of its import's list).
    m.db()->queue().write([&](DatabaseConnection& w) {
      w.prepare(
           "INSERT INTO damagedCopy (volumeUUID, relativePath, xxh64, unreadable, since, project, relativeTarget) "
           "VALUES ('W1', ?, ?, 0, '2027-01-02 17:00:00.000', ?, ?)")
          .bind(QStringLiteral("P-Film/") + f.target, digest(f.fromACard ? cardBytes : QByteArray("project v1")),
                f.fromACard ? std::optional<QString>(QStringLiteral("P-Film")) : std::nullopt,
                f.fromACard ? std::optional<QString>(f.target) : std::nullopt)
          .run();
      w.execute("UPDATE ingestFile SET verifiedOn = ''");
    });
  }

  m.backupsModel().setBackedUp(QStringLiteral("P-Film"), true);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return m.backupsModel().syncsDone() == 1;
  }));
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Film/2-RUSHS/A001.MP4")), QByteArray("clip one"));
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    // Copied as it is: it is the only copy the backup can have yet.
    EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Film/") + f.target), f.onWork);
    // Marked like its source, with what it should hold.
    EXPECT_EQ(sqlite(QStringLiteral("SELECT xxh64 FROM damagedCopy WHERE volumeUUID = 'B1' AND relativePath = '") +
                     QStringLiteral("P-Film/") + f.target + u'\''),
              digest(f.fromACard ? cardBytes : QByteArray("project v1")));
    // Said on the screen, by name, with the backup disk.
    const QString name = QFileInfo(f.target).fileName();
    EXPECT_TRUE(std::any_of(said.cbegin(), said.cend(), [&](const QString& s) {
      return s.contains(name) && s.contains(QStringLiteral("abîmé")) && s.contains(QStringLiteral("SAUVEGARDE")) &&
             s.contains(QStringLiteral("ne compte"));
    })) << said.join(u'\n').toStdString();
  }
  // No verified list counts the backup for them.
  EXPECT_EQ(sqlite(QStringLiteral("SELECT count(*) FROM ingestFile WHERE instr(verifiedOn, 'B1') > 0")),
            QStringLiteral("0"));
}

// A backup disk whose role keeps its projects in a folder of its own: the mark names the copy where it lies.
TEST_F(BackupsDamagedNewFileTest, TheMarkNamesTheCopyInTheBackupDisksOwnFolder) {
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks.append({QStringLiteral("W1"), QString()});
    s.backupDisks.append({QStringLiteral("B1"), QStringLiteral("Secours")});
  });
  const QString work = volumeFolder(QStringLiteral("TRAVAIL"), false);
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  ASSERT_TRUE(QDir(backup).mkpath(QStringLiteral("Secours")));
  ASSERT_TRUE(
      vantel::test::writeFile(work + QStringLiteral("/P-Film/1-PROJET/montage.prproj"), "project v1 but rotten"));
  mount(work, QStringLiteral("W1"));
  mount(backup, QStringLiteral("B1"));
  foundDamagedOnWork(m, QStringLiteral("P-Film/1-PROJET/montage.prproj"), "project v1");

  m.backupsModel().setBackedUp(QStringLiteral("P-Film"), true);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return m.backupsModel().syncsDone() == 1;
  }));
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/Secours/P-Film/1-PROJET/montage.prproj")),
            QByteArray("project v1 but rotten"));
  EXPECT_EQ(sqlite(QStringLiteral("SELECT relativePath || ' ' || xxh64 FROM damagedCopy WHERE volumeUUID = 'B1'")),
            QStringLiteral("Secours/P-Film/1-PROJET/montage.prproj ") + digest("project v1"));
}

// The copy of a whole project to the backup disk takes such a file as it is too: marked, said, not counted verified.
TEST_F(BackupsDamagedNewFileTest, AProjectCopyMarksItsCopyAndDoesNotCountItVerified) {
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks.append({QStringLiteral("W1"), QString()});
    s.backupDisks.append({QStringLiteral("B1"), QString()});
  });
  QStringList said;
  QObject::connect(&m.windowModel(), &WindowModel::lastErrorChanged, [&] {
    if (m.windowModel().lastError()) said << *m.windowModel().lastError();
  });
  const QString work = volumeFolder(QStringLiteral("TRAVAIL"), false);
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  ASSERT_TRUE(vantel::test::writeFile(work + QStringLiteral("/P-Film/2-RUSHS/A001.MP4"), "clip one"));
  ASSERT_TRUE(
      vantel::test::writeFile(work + QStringLiteral("/P-Film/1-PROJET/montage.prproj"), "project v1 but rotten"));
  mount(work, QStringLiteral("W1"));
  mount(backup, QStringLiteral("B1"));
  foundDamagedOnWork(m, QStringLiteral("P-Film/1-PROJET/montage.prproj"), "project v1");
  settle();

  m.backupsModel().copyProjectToBackupNow(QStringLiteral("P-Film"));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return m.backupsModel().projectCopiesDone() == 1;
  }));
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Film/1-PROJET/montage.prproj")),
            QByteArray("project v1 but rotten"));
  EXPECT_EQ(sqlite(QStringLiteral("SELECT relativePath || ' ' || xxh64 FROM damagedCopy WHERE volumeUUID = 'B1'")),
            QStringLiteral("P-Film/1-PROJET/montage.prproj ") + digest("project v1"));
  EXPECT_EQ(said, QStringList{CheckedProjects::damagedCopiedMessage(QStringLiteral("P-Film"),
                                                                    {QStringLiteral("1-PROJET/montage.prproj")},
                                                                    QStringLiteral("SAUVEGARDE"))});
}

// Two checked projects of one run each with such a file: both are said, the second not in place of the first.
TEST_F(BackupsDamagedNewFileTest, TwoProjectsOfOneRunAreBothSaid) {
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks.append({QStringLiteral("W1"), QString()});
    s.backupDisks.append({QStringLiteral("B1"), QString()});
    s.backupProjects = {QStringLiteral("P-Clip"), QStringLiteral("P-Film")};
  });
  const QString work = volumeFolder(QStringLiteral("TRAVAIL"), false);
  const QString backup = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
  const QStringList projects = {QStringLiteral("P-Clip"), QStringLiteral("P-Film")};
  for (const QString& project : projects) {
    ASSERT_TRUE(vantel::test::writeFile(work + u'/' + project + QStringLiteral("/1-PROJET/montage.prproj"),
                                        "project v1 but rotten"));
    foundDamagedOnWork(m, project + QStringLiteral("/1-PROJET/montage.prproj"), "project v1");
  }
  mount(work, QStringLiteral("W1"));
  mount(backup, QStringLiteral("B1"));  // its arrival backs the checked projects up, in one run
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return m.backupsModel().syncsDone() >= 1 &&
           QFileInfo::exists(backup + QStringLiteral("/P-Film/1-PROJET/montage.prproj")) &&
           QFileInfo::exists(backup + QStringLiteral("/P-Clip/1-PROJET/montage.prproj"));
  }));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    const QString shown = m.windowModel().lastError().value_or(QString());
    return shown.contains(QStringLiteral("P-Film")) && shown.contains(QStringLiteral("P-Clip"));
  })) << m.windowModel().lastError().value_or(QString()).toStdString();
  for (const QString& project : projects)
    EXPECT_TRUE(m.windowModel().lastError()->contains(
        CheckedProjects::damagedCopiedMessage(project, {QStringLiteral("1-PROJET/montage.prproj")},
                                              QStringLiteral("SAUVEGARDE"))))
        << project.toStdString();
}
