/*
 * Checks when an idle disk may be put to sleep, what putting it to sleep and waking it do, and
 * what the history and the open-file check report. The rule tests feed a policy fixed times. The
 * night mode tests drive the real mode over a fake controller, which records attempts and can
 * refuse them, so results are compared with both the mode's sleeping set and the recorded calls.
 * The log tests write to temporary folders, while the open-file tests parse canned output and then
 * run lsof on real processes. Because the clock is passed in, no rule test waits for time to pass.
 */
#include "core/volumes/night_mode.h"
#include "core/volumes/open_file_holders.h"
#include "core/volumes/sleep_log.h"
#include "platform/child_process.h"
#include "tests/support/absent_disk.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <condition_variable>
#include <csignal>
#include <future>
#include <map>
#include <mutex>

namespace {

const QTimeZone utc = QTimeZone::utc();

// A time of day on a fixed date, in UTC: the clock the tests hand to the night mode.
QDateTime at(const char* hhmm, qint64 plusSeconds = 0) {
  // Each call falls on the same date, so at("12:00") is eleven hours before at("23:00"). Going
  // back 86400 seconds from a result reaches the same time on the previous day.
  return QDateTime(QDate(2026, 3, 10), QTime::fromString(QString::fromLatin1(hhmm), QStringLiteral("HH:mm")), utc)
      .addSecs(plusSeconds);
}

// Only the switch differs from a default policy. The tests lean on those defaults: a night from
// 22:00 to 07:00 and an idle limit of 30 minutes.
NightPolicy enabledPolicy() {
  NightPolicy p;
  p.enabled = true;
  return p;
}

// Disks as a test sets them: mounted or not, attached or not, who holds files on them, unmounts that fail.
class FakeDisks : public DiskController {
 public:
  // The count lets a test prove that a decision was taken without asking about the disk at all.
  bool isMounted(const QString& uuid) override {
    std::lock_guard lock(mutex);
    ++mountedAsked;
    return mounted.contains(uuid);
  }
  // The attempt is recorded before the refusal is thrown, so unmounts lists tries, not successes.
  // A refused disk stays in mounted, which lets a later tick try it again.
  void unmount(const QString& uuid) override {
    std::lock_guard lock(mutex);
    unmounts.append(uuid);
    if (refuseUnmount.contains(uuid)) throw std::runtime_error("target is busy");
    mounted.remove(uuid);
  }
  // As with unmounts, a failed try is recorded too: a test can tell a mount that failed from one
  // never attempted.
  void mount(const QString& uuid) override {
    std::lock_guard lock(mutex);
    mounts.append(uuid);
    if (refuseMount.contains(uuid)) throw std::runtime_error("no such device");
    mounted.insert(uuid);
  }
  // A mounted disk counts as attached, so a test lists in attached just the disks that are plugged
  // in but not mounted.
  bool isAttached(const QString& uuid) override {
    std::lock_guard lock(mutex);
    return attached.contains(uuid) || mounted.contains(uuid);
  }
  // Three answers are possible: a list of names, an empty list for a folder nobody holds, and no
  // value when the holders can't be told.
  std::optional<QStringList> openBy(const QString& folder) override {
    std::unique_lock lock(mutex);
    openAsked.append(folder);
    if (holdFirstOpenBy) {
      // Cleared before waiting, so a later call goes straight through. It also keeps the promise
      // from being set twice, which would throw.
      holdFirstOpenBy = false;
      insideOpenBy.set_value();
      // The wait gives up the mutex while it sleeps; otherwise the test could not take it to set
      // release.
      released.wait(lock, [this] { return release; });
    }
    auto it = holders.find(folder);
    return it == holders.end() ? std::optional<QStringList>(QStringList()) : it->second;
  }

  // Guards the fields below while a pass runs on another thread. Tests fill them directly, without
  // the lock, before that thread starts.
  std::mutex mutex;
  QSet<QString> mounted, attached, refuseUnmount, refuseMount;
  // An entry without a value means "cannot tell", which differs from having no entry.
  std::map<QString, std::optional<QStringList>> holders;  // by folder; absent: nothing open
  QStringList unmounts, mounts, openAsked;
  int mountedAsked = 0;
  // Holds the first openBy until release is set.
  bool holdFirstOpenBy = false;
  // Set under the mutex, then followed by a notify on released. The waiting call rechecks it, so a
  // spurious wake-up does not let it go early.
  bool release = false;
  std::promise<void> insideOpenBy;
  std::condition_variable released;
};

// The fake is shared with the mode, so a test can change the disks and read the recorded calls
// while the mode uses them. disks must stay declared before mode: members are built in that order,
// and mode is built from disks.
struct Night {
  std::shared_ptr<FakeDisks> disks = std::make_shared<FakeDisks>();
  NightMode mode;
  // sleeping is the set of disks the mode starts out believing asleep, which spares a test from
  // putting them to sleep first.
  explicit Night(NightPolicy policy = enabledPolicy(), QSet<QString> sleeping = {})
      : mode(std::move(policy), disks, std::move(sleeping), utc) {}
};

}  // namespace

// Bounds are minutes since midnight, with the start included and the end left out. 1320 to 420
// runs from 22:00 to 07:00 across midnight, so 06:59 is night and 07:00 is not. Equal bounds make
// an empty window, not a full day, and a missing start means no night at all.
TEST(NightPolicy, WindowAcrossAndWithinTheDay) {
  const struct {
    std::optional<qint64> start;
    qint64 end;
    const char* time;
    bool night;
  } cases[] = {
      {1320, 420, "21:59", false}, {1320, 420, "22:00", true},  {1320, 420, "00:00", true},
      {1320, 420, "06:59", true},  {1320, 420, "07:00", false}, {540, 1020, "08:59", false},
      {540, 1020, "09:00", true},  {540, 1020, "16:59", true},  {540, 1020, "17:00", false},
      {600, 600, "10:00", false},  {600, 600, "03:00", false},  {std::nullopt, 420, "23:00", false},
  };
  for (const auto& c : cases) {
    NightPolicy p = enabledPolicy();
    p.startMinute = c.start;
    p.endMinute = c.end;
    EXPECT_EQ(p.isNight(at(c.time), utc), c.night) << c.start.value_or(-1) << "-" << c.end << " at " << c.time;
    // With the switch off, the same times are never night, whatever the window.
    p.enabled = false;
    EXPECT_FALSE(p.isNight(at(c.time), utc));
  }
  // The time of day is read in the zone given, not in the date's own.
  NightPolicy p = enabledPolicy();
  // 20:30 UTC is 22:30 two hours east, inside the default night, while it is still day in UTC.
  const QTimeZone plusTwo(2 * 3600);
  EXPECT_TRUE(p.isNight(at("20:30"), plusTwo));
  EXPECT_FALSE(p.isNight(at("20:30"), utc));
}

// At night 600 seconds of quiet are enough; otherwise the idle limit applies, in minutes, so 30
// needs 1800 seconds. Each boundary is tried one second short and then exactly. Copying or not
// being mounted overrules any length of quiet.
TEST(NightPolicy, ShouldUnmountByNightQuietOrIdleTime) {
  const struct {
    const char* name;
    std::optional<qint64> start, idle;
    const char* time;
    qint64 quiet;
    bool copying, mounted, expected;
  } cases[] = {
      {"night, 9 min 59 s quiet", 1320, 30, "23:00", 599, false, true, false},
      {"night, 10 min quiet", 1320, 30, "23:00", 600, false, true, true},
      {"day, idle 29 min 59 s", 1320, 30, "12:00", 1799, false, true, false},
      {"day, idle 30 min", 1320, 30, "12:00", 1800, false, true, true},
      {"no idle rule", 1320, std::nullopt, "12:00", 86400, false, true, false},
      {"idle 0 is no rule", 1320, 0, "12:00", 86400, false, true, false},
      {"negative idle is no rule", 1320, -5, "12:00", 86400, false, true, false},
      {"no window, idle reached", std::nullopt, 30, "23:00", 1800, false, true, true},
      {"no window, night quiet only", std::nullopt, 30, "23:00", 600, false, true, false},
      {"copying", 1320, 30, "23:00", 86400, true, true, false},
      {"not mounted", 1320, 30, "23:00", 86400, false, false, false},
  };
  for (const auto& c : cases) {
    NightPolicy p = enabledPolicy();
    p.startMinute = c.start;
    p.idleMinutes = c.idle;
    const QDateTime now = at(c.time);
    // The quiet time becomes the moment of last activity. For 86400 seconds that is 23:00 the day
    // before, so the rule has to compare full dates, not times of day.
    EXPECT_EQ(p.shouldUnmount(now, now.addSecs(-c.quiet), c.copying, c.mounted, utc), c.expected) << c.name;
  }
  // 22 hours of quiet at 23:00 would satisfy the night rule, so the refusal comes from the switch
  // being off by default.
  NightPolicy off;
  EXPECT_FALSE(off.shouldUnmount(at("23:00"), at("01:00"), false, true, utc));
}

// Null has two meanings, depending on the key: for startMinute and idleMinutes it removes the
// rule, for endMinute and neverSleep it gives the default. A value of the wrong type, even a
// fraction or a number inside the list, rejects the whole policy.
TEST(NightPolicy, JsonDefaultsNullsAndWrongTypes) {
  const struct {
    const char* json;
    std::optional<NightPolicy> expected;
  } cases[] = {
      {R"({"enabled":true})", enabledPolicy()},
      {R"({"startMinute":null})",
       [] {
         NightPolicy p;
         p.startMinute.reset();
         return p;
       }()},
      {R"({"idleMinutes":null})",
       [] {
         NightPolicy p;
         p.idleMinutes.reset();
         return p;
       }()},
      // A null end or list is its default, not a reason to drop the whole policy.
      {R"({"enabled":true,"endMinute":null,"neverSleep":null})", enabledPolicy()},
      {R"({"neverSleep":["A","B"],"diskUUID":"D","endMinute":360})",
       [] {
         NightPolicy p;
         p.neverSleep = {"A", "B"};
         p.diskUUID = "D";
         p.endMinute = 360;
         return p;
       }()},
      {R"({"startMinute":"22"})", std::nullopt},
      {R"({"endMinute":7.5})", std::nullopt},
      {R"({"enabled":1})", std::nullopt},
      {R"({"neverSleep":[1]})", std::nullopt},
      {R"({"neverSleep":"A"})", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NightPolicy::fromJson(QJsonDocument::fromJson(c.json).object()), c.expected) << c.json;

  // Absent idle minutes must be written as an explicit null. If the key were left out, reading it
  // back would give the default of 30 minutes and the round trip would no longer match. An unset
  // diskUUID has no such default to override, so its key is omitted.
  NightPolicy p = enabledPolicy();
  p.idleMinutes.reset();
  p.neverSleep = {"X"};
  EXPECT_EQ(NightPolicy::fromJson(p.toJson()), p);
  const QJsonObject o = p.toJson();
  EXPECT_TRUE(o.value("idleMinutes").isNull());
  EXPECT_FALSE(o.contains("diskUUID"));
}

// Runs the default rules through the mode and checks three effects together: the answer, the
// unmount attempts and the sleeping set. The rows at 23:00 have a full day of quiet, so the one
// flag changed in each is what keeps the disk from sleeping.
TEST(NightMode, TickSleepsOnlyAQuietMountedDiskTheRulesAllow) {
  const struct {
    const char* name;
    const char* time;
    qint64 quiet;
    bool busy, isProtected, neverSleep, enabled, mounted;
    bool expected;
  } cases[] = {
      {"night, 599 s", "22:00", 599, false, false, false, true, true, false},
      {"night, 600 s", "22:00", 600, false, false, false, true, true, true},
      {"end of the night is day", "07:00", 600, false, false, false, true, true, false},
      {"day, idle reached", "12:00", 1800, false, false, false, true, true, true},
      {"day, idle not reached", "12:00", 1799, false, false, false, true, true, false},
      {"busy", "23:00", 86400, true, false, false, true, true, false},
      {"shoot in progress", "23:00", 86400, false, true, false, true, true, false},
      {"never sleep", "23:00", 86400, false, false, true, true, true, false},
      {"policy off", "23:00", 86400, false, false, false, false, true, false},
      {"not mounted", "23:00", 86400, false, false, false, true, false, false},
  };
  for (const auto& c : cases) {
    NightPolicy policy = enabledPolicy();
    policy.enabled = c.enabled;
    if (c.neverSleep) policy.neverSleep = {"T7"};
    Night night(policy);
    if (c.mounted) night.disks->mounted.insert("T7");
    const QDateTime now = at(c.time);
    EXPECT_EQ(night.mode.tick("T7", now, now.addSecs(-c.quiet), c.busy, c.isProtected), c.expected) << c.name;
    EXPECT_EQ(night.disks->unmounts, c.expected ? QStringList{"T7"} : QStringList()) << c.name;
    EXPECT_EQ(night.mode.sleeping(), c.expected ? QSet<QString>{"T7"} : QSet<QString>()) << c.name;
  }
}

TEST(NightMode, AsleepRefusedAndWokenDisks) {
  // Already asleep: false without asking the controller.
  Night asleep(enabledPolicy(), {"T7"});
  // Eleven quiet hours at night would allow sleep, so the answer comes from the disk already being
  // in the sleeping set.
  EXPECT_FALSE(asleep.mode.tick("T7", at("23:00"), at("12:00"), false, false));
  EXPECT_EQ(asleep.disks->mountedAsked, 0);

  // A refused unmount answers false and records nothing; the next tick tries again.
  Night refused;
  refused.disks->mounted.insert("T7");
  // The fake throws here, so the mode has to turn the exception into a plain false.
  refused.disks->refuseUnmount.insert("T7");
  EXPECT_FALSE(refused.mode.tick("T7", at("23:00"), at("12:00"), false, false));
  EXPECT_TRUE(refused.mode.sleeping().isEmpty());
  refused.disks->refuseUnmount.clear();
  EXPECT_TRUE(refused.mode.tick("T7", at("23:01"), at("12:00"), false, false));

  // Waking: a mounted disk is only forgotten; a disk this service did not put to sleep is never mounted; a failed
  // mount keeps the disk asleep.
  Night wake(enabledPolicy(), {"MOUNTED", "ASLEEP", "DEAD"});
  wake.disks->mounted.insert("MOUNTED");
  wake.disks->refuseMount.insert("DEAD");
  EXPECT_TRUE(wake.mode.wake("MOUNTED"));
  EXPECT_FALSE(wake.mode.wake("STRANGER"));
  EXPECT_TRUE(wake.mode.wake("ASLEEP"));
  EXPECT_FALSE(wake.mode.wake("DEAD"));
  // DEAD appears because the fake records a mount before failing it. MOUNTED and STRANGER are
  // missing because no mount was tried for them.
  EXPECT_EQ(wake.disks->mounts, (QStringList{"ASLEEP", "DEAD"}));
  EXPECT_EQ(wake.mode.sleeping(), QSet<QString>{"DEAD"});
  // Drops the disk from the set without a mount, the way out for one that can no longer be
  // mounted.
  wake.mode.forget("DEAD");
  EXPECT_TRUE(wake.mode.sleeping().isEmpty());
}

// The holders of the folder are asked for first, and the unmount is tried only on a definite empty
// list. Not being able to tell counts as held, with a general message in place of names. The
// message names the user's programs alone, while the returned list also keeps the application's
// own entry.
TEST(NightMode, SleepByHandRefusedWhileAProgramHoldsAFileNamingIt) {
  const struct {
    const char* name;
    std::optional<QStringList> holders;
    bool refuseUnmount;
    NightMode::SleepAttempt expected;
  } cases[] = {
      {"held",
       QStringList{"resolve", "vlc"},
       false,
       {false, "un fichier est ouvert dessus (resolve, vlc)", {"resolve", "vlc"}}},
      {"cannot tell",
       std::nullopt,
       false,
       {false, "un fichier est ouvert dessus (Resolve, Capture One, gestionnaire de fichiers…)", {}}},
      {"free", QStringList(), false, {true, "", {}}},
      {"unmount refused", QStringList(), true, {false, "le système a refusé le démontage", {}}},
      // Our own helper is not the user's to close; the user's own programs still are named.
      {"our helper only",
       QStringList{"Vantel Studio"},
       false,
       {false, "Vantel Studio y travaille encore (une vignette ou un proxy en cours)", {"Vantel Studio"}}},
      {"our helper and the user's",
       QStringList{"Vantel Studio", "vlc"},
       false,
       {false, "un fichier est ouvert dessus (vlc)", {"Vantel Studio", "vlc"}}},
  };
  for (const auto& c : cases) {
    // Neither the switch nor the never-sleep list applies to a sleep by hand.
    NightPolicy policy;
    // This disk is on the list and the policy is off, so the automatic rules would refuse it twice
    // over.
    policy.neverSleep = {"T7"};
    Night night(policy);
    night.disks->mounted.insert("T7");
    night.disks->holders["/media/u/T7"] = c.holders;
    if (c.refuseUnmount) night.disks->refuseUnmount.insert("T7");
    EXPECT_EQ(night.mode.sleepByHand("T7", "/media/u/T7"), c.expected) << c.name;
    // One attempt is expected for an empty list, even when the unmount is then refused; for held
    // or unknown, none.
    EXPECT_EQ(night.disks->unmounts.size(), c.holders && c.holders->isEmpty() ? 1 : 0) << c.name;
    EXPECT_EQ(night.mode.sleeping().contains("T7"), c.expected.slept) << c.name;
  }
}

// Takes one disk for each outcome. BACK is mounted again and GONE is no longer attached, so both
// leave the sleeping set, while ASLEEP is attached but unmounted and stays. COPY is busy, OPEN is
// held and UNSURE gives no answer, so they are kept awake. SHOOT is protected and appears in no
// list. IDLE goes to sleep.
TEST(NightMode, PassForgetsReturnedDisksKeepsBusyOnesAwakeAndSleepsTheIdle) {
  Night night(enabledPolicy(), {"BACK", "GONE", "ASLEEP"});
  FakeDisks& disks = *night.disks;
  disks.mounted = {"BACK", "COPY", "OPEN", "IDLE", "SHOOT", "UNSURE"};
  disks.attached = {"ASLEEP"};
  disks.holders["/m/OPEN"] = QStringList{"rsync"};
  disks.holders["/m/UNSURE"] = std::nullopt;
  const QDateTime now = at("23:30");
  // An hour exceeds both the 10 minutes of the night and the 30 of the idle rule, so quiet time
  // holds no disk back here.
  const QDateTime longAgo = now.addSecs(-3600);
  NightMode::Pass facts{enabledPolicy(),
                        {"BACK", "GONE", "ASLEEP"},
                        {"BACK", "COPY", "OPEN", "IDLE", "SHOOT", "UNSURE"},
                        {{"COPY", "Copie", "/m/COPY", true, false, longAgo},
                         {"OPEN", "Ouvert", "/m/OPEN", false, false, longAgo},
                         {"UNSURE", "Incertain", "/m/UNSURE", false, false, longAgo},
                         {"IDLE", "T7 Rushs", "/m/IDLE", false, false, longAgo},
                         {"SHOOT", "Tournage", "/m/SHOOT", false, true, longAgo}},
                        now};
  const auto result = night.mode.pass(facts);
  ASSERT_TRUE(result);
  // The lists are, in order, the disks kept awake by identifier, those just put to sleep by
  // display name, and the whole sleeping set by identifier. That is why IDLE also shows up as "T7
  // Rushs".
  EXPECT_EQ(*result, (NightMode::PassResult{{"COPY", "OPEN", "UNSURE"}, {"T7 Rushs"}, {"ASLEEP", "IDLE"}}));
  EXPECT_EQ(disks.unmounts, QStringList{"IDLE"});
  // A disk busy with the application's own work needs no lsof.
  EXPECT_FALSE(disks.openAsked.contains("/m/COPY"));

  // Off with nothing asleep: no outside program runs, nothing sleeps.
  Night off(NightPolicy{});
  off.disks->mounted = {"IDLE"};
  const auto quiet =
      off.mode.pass({NightPolicy{}, {}, {"IDLE"}, {{"IDLE", "T7", "/m/IDLE", false, false, longAgo}}, now});
  ASSERT_TRUE(quiet);
  EXPECT_EQ(*quiet, NightMode::PassResult{});
  EXPECT_TRUE(off.disks->openAsked.isEmpty());
}

// The first pass is parked inside openBy on another thread while the test calls pass again. The
// second call must return no value at once: if it waited for the first, the test would hang, since
// release is set only afterwards.
TEST(NightMode, APassDoesNotStartWhileThePreviousOneRuns) {
  Night night;
  night.disks->mounted = {"IDLE"};
  night.disks->holdFirstOpenBy = true;
  // Taken before the thread starts, so the signal can't be missed or raced.
  std::future<void> inside = night.disks->insideOpenBy.get_future();
  const QDateTime now = at("23:30");
  const NightMode::Pass facts{
      enabledPolicy(), {}, {"IDLE"}, {{"IDLE", "T7", "/m/IDLE", false, false, now.addSecs(-3600)}}, now};

  // The launch policy forces a real thread. A deferred task would run only at get(), and the wait
  // below would never end.
  auto first = std::async(std::launch::async, [&] { return night.mode.pass(facts); });
  inside.wait();  // the first pass is inside its lsof
  EXPECT_FALSE(night.mode.pass(facts).has_value());
  {
    // Changing the flag under the mutex keeps it from slipping between the waiter's check and its
    // sleep, where the notification would be lost.
    std::lock_guard lock(night.disks->mutex);
    night.disks->release = true;
  }
  night.disks->released.notify_all();
  const auto done = first.get();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->slept, QStringList{"T7"});
  // Still one query after both calls: the refused pass asked nothing about the disk.
  EXPECT_EQ(night.disks->openAsked.size(), 1);
  // Once it ended, the next one runs.
  EXPECT_TRUE(night.mode.pass(facts).has_value());
}

TEST(SleepLog, DayMonthTimeTwoBlanksAndNewestFirst) {
  // Seconds are cut, not rounded: 07:04:59 is written as 07:04.
  EXPECT_EQ(SleepLog::line("T7 mis en veille", QDateTime(QDate(2026, 3, 5), QTime(7, 4, 59))),
            QStringLiteral("05.03 07:04  T7 mis en veille\n"));
  // The subfolder does not exist yet. Reading then gives an empty list, and the first append has
  // to create the folder.
  const QString file = vantel::test::makeTempDir() + "/pas-encore/veille-disques.log";
  EXPECT_TRUE(SleepLog::recent(5, file).isEmpty());
  const QDateTime t(QDate(2026, 12, 24), QTime(23, 15));
  SleepLog::append("A mis en veille", t, file);
  SleepLog::append("B réveillé pour l'import", t.addSecs(60), file);
  SleepLog::append("C pas mis en veille : le système a refusé le démontage", t.addSecs(120), file);
  // The file keeps lines in the order written; the reversal happens on reading, which also strips
  // the line ends.
  EXPECT_EQ(QString::fromUtf8(vantel::test::readFile(file)),
            "24.12 23:15  A mis en veille\n24.12 23:16  B réveillé pour l'import\n"
            "24.12 23:17  C pas mis en veille : le système a refusé le démontage\n");
  EXPECT_EQ(SleepLog::recent(5, file),
            (QStringList{"24.12 23:17  C pas mis en veille : le système a refusé le démontage",
                         "24.12 23:16  B réveillé pour l'import", "24.12 23:15  A mis en veille"}));
  EXPECT_EQ(SleepLog::recent(1, file).size(), 1);
  EXPECT_TRUE(SleepLog::path().endsWith("/Vantel Studio/veille-disques.log"));
}

// A disk's name is whatever it was formatted with: a line break in it neither starts a forged line of the history the
// settings show nor pushes a real one out.
TEST(SleepLog, ADiskNameWithALineBreakStaysOnItsEventsLine) {
  const QString file = vantel::test::makeTempDir() + "/veille-disques.log";
  const QDateTime t(QDate(2026, 12, 24), QTime(23, 15));
  SleepLog::append("A mis en veille", t, file);
  // The break, the carriage return and the tab are written as visible backslash sequences. The
  // text after the break would otherwise pass for an event of its own at 23:59, and the list would
  // hold three lines, not two.
  SleepLog::append("SSD\n24.12 23:59  T7 réveillé pour l'import\r\tx mis en veille", t.addSecs(60), file);
  EXPECT_EQ(SleepLog::recent(5, file),
            (QStringList{"24.12 23:16  SSD\\n24.12 23:59  T7 réveillé pour l'import\\r\\tx mis en veille",
                         "24.12 23:15  A mis en veille"}));
}

// In lsof's field output p starts a process, R gives its parent's number and c its command. Names
// come back sorted and without repeats, so bash, vim, bash gives bash, vim. Empty output means
// nothing open, but a line that is not a field gives no value, so a complaint can't pass for a
// free disk.
TEST(OpenFileHolders, ParsesFieldsAndRefusesComplaints) {
  const struct {
    const char* output;
    std::optional<QStringList> expected;
    // Left at 0, it matches no parent in these rows, so ffmpeg keeps its own name even under
    // parent 77.
    qint64 parent = 0;
  } cases[] = {
      {"", QStringList()},
      {"p12\ncbash\np13\ncvim\np14\ncbash\n", QStringList{"bash", "vim"}},
      {"p12\ncDaVinci Resolve\n", QStringList{"DaVinci Resolve"}},
      {"lsof: status error on /m/T7: No such file or directory\n", std::nullopt},
      // The children of the parent given are its own work, whatever their command; the others keep their names.
      {"p12\nR1\ncbash\np13\nR77\ncffmpeg\np14\nR12\ncffmpeg\n", QStringList{"Vantel Studio", "bash", "ffmpeg"}, 77},
      {"p13\nR77\ncffmpeg\np14\nR77\ncexiftool\n", QStringList{"Vantel Studio"}, 77},
      {"p13\nR77\ncffmpeg\n", QStringList{"ffmpeg"}},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenFileHolders::parse(c.output, c.parent), c.expected) << c.output;
  // With leftOut the children of 77 disappear from the list instead of being shown under the
  // application's name.
  EXPECT_EQ(OpenFileHolders::parse("p12\nR1\ncbash\np13\nR77\ncffmpeg\n", 77, OpenFileHolders::OwnHelpers::leftOut),
            QStringList{"bash"});
}

// A helper this process started, working on the disk (an ffmpeg making a proxy), holds it as the application's own
// work: it is not named as a program for the user to close, but the disk is still held. A program of the user's,
// started by a shell, is named.
TEST(OpenFileHolders, TheApplicationsOwnHelperIsNamedAsTheApplication) {
  ASSERT_TRUE(OpenFileHolders::lsof());
  const QString folder = vantel::test::makeTempDir("T7");
  // A started process is not sleep at once: it is first env or a shell. Polling its name in /proc
  // until it reads sleep ensures the folder has been entered before lsof looks.
  const auto waitFor = [](ChildProcess& p, const QString& child) {
    return vantel::test::waitUntil(
        [&] {
          // env turns into sleep and keeps its number, so the process's own number serves. For the
          // shell, sleep is a child, whose number is read from the children file; that is empty
          // until the child is started.
          const QByteArray pid =
              child.isEmpty() ? QByteArray::number(p.pid()) : vantel::test::readFile(child).trimmed();
          return !pid.isEmpty() && vantel::test::readFile("/proc/" + QString::fromLatin1(pid) + "/comm") == "sleep\n";
        },
        30000);
  };
  // -C makes the folder the working directory of sleep, which is enough to hold it without opening
  // a file.
  ChildProcess helper("/usr/bin/env", {"-C", folder, "sleep", "60"});
  ASSERT_TRUE(waitFor(helper, {}));
  EXPECT_EQ(OpenFileHolders::of(folder), QStringList{"Vantel Studio"});
  // The subshell enters the folder and becomes sleep, while the outer shell stays outside and
  // waits. The parent of sleep is therefore the shell, not this process, so it is listed under its
  // own name. The extra "sh" fills $0, leaving the folder as $1.
  ChildProcess shell("/bin/sh", {"-c", "(cd \"$1\" && exec sleep 60) & wait", "sh", folder});
  ASSERT_TRUE(waitFor(shell, QStringLiteral("/proc/%1/task/%1/children").arg(shell.pid())));
  EXPECT_EQ(OpenFileHolders::of(folder), (QStringList{"Vantel Studio", "sleep"}));
  for (ChildProcess* p : {&helper, &shell}) {
    // The whole group is signalled because killing the shell alone would leave its sleep running
    // in the folder.
    p->signalGroup(SIGKILL);
    p->waitForExit(ChildProcess::deadlineAfter(30));
  }
}

TEST(OpenFileHolders, NamesTheProgramHoldingAFileAndNeverWaitsPastItsLimit) {
  // A stuck lsof, a missing one, a mount point that does not exist: none of them reads as "nothing open".
  const QString tools = vantel::test::makeTempDir("tools");
  const QString stuck = tools + "/lsof";
  ASSERT_TRUE(vantel::test::writeFile(stuck, "#!/bin/sh\nexec sleep 600\n"));
  // Without the execute bit the stub would fail to start, and the time limit would not be
  // exercised.
  QFile::setPermissions(stuck, QFile::permissions(stuck) | QFileDevice::ExeOwner);
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(OpenFileHolders::of("/", stuck, 1), std::nullopt);
  // The bound is far above the limit of 1 passed in, to allow for a slow machine, yet far below
  // the stub's 600 seconds.
  EXPECT_LT(clock.elapsed(), 120'000);  // the stub would sleep ten minutes
  EXPECT_EQ(OpenFileHolders::of("/", std::nullopt), std::nullopt);
  ASSERT_TRUE(OpenFileHolders::lsof());
  EXPECT_EQ(OpenFileHolders::of(vantel::test::tempHome() + "/nulle-part"), std::nullopt);

  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a disk of its own needs root";
  const QString point = vantel::test::makeTempDir("T7");
  // A fresh mount of its own has no other users, so the empty list expected next is a definite
  // answer.
  ASSERT_EQ(vantel::test::runProgram("mount", {"-t", "tmpfs", "-o", "size=1m", "none", point}), 0);
  EXPECT_EQ(OpenFileHolders::of(point), QStringList());
  {
    // The block closes the file before the umount below, which would otherwise fail because the
    // mount is busy.
    QFile held(point + "/clip.mov");
    ASSERT_TRUE(held.open(QIODevice::WriteOnly));
    // The expected name is read from the kernel, which shortens long ones, rather than taken from
    // the program's file name. This process appears under its own name, since it is its children
    // that are shown as the application.
    const QString me = QString::fromUtf8(vantel::test::readFile("/proc/self/comm")).trimmed();
    const auto holders = OpenFileHolders::of(point);
    ASSERT_TRUE(holders);
    EXPECT_TRUE(holders->contains(me)) << holders->join(",").toStdString() << " / " << me.toStdString();
  }
  EXPECT_EQ(vantel::test::runProgram("umount", {point}), 0);
}

// The application folder on a disk that is not plugged in: no line lands in the disk's empty folder.
TEST(SleepLog, NoLineInTheEmptyFolderOfADiskNotPluggedIn) {
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  // No file is given, so the line goes to the default place, which AbsentDisk has put on the
  // missing disk.
  SleepLog::append(QStringLiteral("T7 mis en veille"));
  EXPECT_EQ(disk.written(), QStringList());
}
