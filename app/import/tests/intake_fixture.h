#pragma once

// A model for the card intake controller: plain fields behind the host interface, a real card queue, and an
// enqueue that decides as the import road does (plan with the disk check, blockers, nothing to copy).

#include "app/import/card_intake_controller.h"
#include "app/cards/user_notices.h"
#include "core/ingest/tests/string_printers.h"
#include "core/ingest/ingest_planner.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <mutex>

namespace intake_test {

inline bool waitFor(const std::function<bool()>& done, int ms = 60000) { return vantel::test::waitUntil(done, ms); }

// Lets queued main-thread work run for a while.
inline void settle(int ms = 100) {
  waitFor([] { return false; }, ms);
}

// Catches the notifications the controller posts, and the sounds they carry.
class NoticeRecorder {
 public:
  NoticeRecorder() {
    UserNotices::setSink([this](const UserNotice& n) {
      std::lock_guard g(lock_);
      notices_.append(n);
    });
  }
  ~NoticeRecorder() { UserNotices::setSink({}); }
  QList<UserNotice> notices() const {
    std::lock_guard g(lock_);
    return notices_;
  }
  QStringList sounds() const {
    QStringList sounds;
    for (const UserNotice& n : notices())
      if (n.sound) sounds << *n.sound;
    return sounds;
  }

 private:
  mutable std::mutex lock_;
  QList<UserNotice> notices_;
};

inline VolumeIdentity disk(const QString& uuid, const QString& name, const QString& root) {
  return VolumeIdentity{uuid, name, true, root};
}

class FakeHost : public IntakeHost {
 public:
  FakeHost() : queue_(1, std::nullopt, std::chrono::milliseconds(0)) {}

  // The controller the enqueue road plans with.
  CardIntakeController* intake = nullptr;

  // --- State the tests set and read
  AppSettings s;
  std::optional<DetectedCard> shown;
  QList<int> probedShown;  // the count of probed files each time it changed on the shown card while probing
  QList<DetectedCard> waiting;
  std::optional<QString> project;
  QString camera, cardNameText, operatorText, note;
  QString subProject = QStringLiteral("Général");
  bool two = false;
  QList<ImportJob> jobList;
  QList<CopyCoordinator::Work> work_;
  QMap<QString, CardQueue::Entry> resumes;
  QMap<QUuid, CardQueue::Entry> failed;
  QStringList problems;
  bool nothingToCopy = false;
  QList<VolumeIdentity> mounted;
  QSet<QString> ejectingSet;
  QList<VolumeIdentity> scansQueued;
  QStringList scansCancelled;
  QSet<QString> checking;
  QList<VolumeIdentity> verified;
  DiskActivity activity;
  QMap<QString, qint64> netFree;
  QStringList nightReasons;
  std::optional<VolumeIdentity> workDisk, backupDisk;
  std::shared_ptr<AppDatabase> library;
  std::optional<EventRecord> eventRecord;
  QString editor = QStringLiteral("MONTAGE-2");
  std::optional<QString> playerFile;
  int playerStops = 0;
  std::optional<QString> error;
  QStringList reports;
  int panelOpened = 0;
  int refreshes = 0;
  std::optional<QString> rushOverride;
  // Enqueue: every accepted (card, entry), and an answer the test may force instead of planning.
  QList<std::pair<DetectedCard, CardQueue::Entry>> enqueued;
  std::function<std::optional<bool>(const DetectedCard&, const CardQueue::Entry&)> forceEnqueue;

  // --- IntakeHost
  const AppSettings& settings() const override { return s; }
  void setSettings(const AppSettings& settings) override { s = settings; }
  const std::optional<DetectedCard>& card() const override { return shown; }
  void setCard(const std::optional<DetectedCard>& card) override {
    const bool countMoved = card && card->probing && (!shown || shown->id != card->id || shown->probed != card->probed);
    shown = card;
    if (countMoved) probedShown << card->probed;
  }
  const QList<DetectedCard>& cardsWaiting() const override { return waiting; }
  void setCardsWaiting(const QList<DetectedCard>& cards) override { waiting = cards; }
  const std::optional<QString>& selectedProject() const override { return project; }
  void setSelectedProject(const std::optional<QString>& p) override { project = p; }
  const QString& cameraName() const override { return camera; }
  void setCameraName(const QString& name) override { camera = name; }
  const QString& cardName() const override { return cardNameText; }
  void setCardName(const QString& name) override { cardNameText = name; }
  const QString& cardOperator() const override { return operatorText; }
  void setCardOperator(const QString& name) override { operatorText = name; }
  const QString& shootingNote() const override { return note; }
  const QString& cardSubProject() const override { return subProject; }
  bool twoDisks() const override { return two; }
  void setTwoDisks(bool on) override { two = on; }
  void setShootingNote(const QString& text) override { note = text; }

  CardQueue& queue() override { return queue_; }
  const QList<ImportJob>& jobs() const override { return jobList; }
  void setJobs(const QList<ImportJob>& jobs) override { jobList = jobs; }
  const QList<CopyCoordinator::Work>& copyWork() const override { return work_; }
  QMap<QString, CardQueue::Entry>& resumeEntryMap() override { return resumes; }
  QMap<QUuid, CardQueue::Entry>& failedEntries() override { return failed; }

  bool enqueue(const DetectedCard& card, const CardQueue::Entry& entry) override {
    if (forceEnqueue)
      if (const auto forced = forceEnqueue(card, entry)) {
        if (*forced) enqueued.append({card, entry});
        return *forced;
      }
    // The entry's choices stand in for the screen's while the card is planned, as the import road does.
    const auto saved = std::make_tuple(project, camera, operatorText, cardNameText, two, rushOverride);
    project = entry.project;
    camera = entry.camera;
    operatorText = entry.operatorName;
    two = entry.twoDisks;
    rushOverride = entry.rushFolder;
    DetectedCard c = card;
    if (entry.selection) c.selection = QSet<QString>(entry.selection->begin(), entry.selection->end());
    if (entry.clockOffset) c.clockOffset = *entry.clockOffset;
    if (entry.rawOnly) c.rawOnly = entry.rawOnly;
    const std::optional<IngestPlan> plan = intake->computePlan(c, true);
    nothingToCopy = plan && plan->copies.isEmpty() && !plan->skipped.isEmpty();
    problems = plan ? intake->blockers(*plan, c, true) : QStringList{QStringLiteral("Aucun projet choisi.")};
    const bool accepted = plan && problems.isEmpty() && destination(work());
    std::tie(project, camera, operatorText, cardNameText, two, rushOverride) = saved;
    if (accepted) {
      enqueued.append({c, entry});
      queue_.add(entry.id, entry);
    }
    return accepted;
  }
  const QStringList& lastEnqueueProblems() const override { return problems; }
  bool lastEnqueueNothingToCopy() const override { return nothingToCopy; }

  const QList<VolumeIdentity>& volumes() const override { return mounted; }
  void refreshVolumes() override { ++refreshes; }
  const QSet<QString>& ejecting() const override { return ejectingSet; }
  void setEjecting(const QSet<QString>& uuids) override { ejectingSet = uuids; }
  const QList<VolumeIdentity>& queuedScans() const override { return scansQueued; }
  void setQueuedScans(const QList<VolumeIdentity>& disks) override { scansQueued = disks; }
  void cancelScan(const QString& uuid) override { scansCancelled << uuid; }
  bool diskCheckRunning(const QString& uuid) const override { return checking.contains(uuid); }
  void verifyDisk(const VolumeIdentity& d) override { verified << d; }
  DiskActivity diskActivity() const override { return activity; }
  std::optional<qint64> networkFreeSpace(const VolumeIdentity& v) override {
    if (!netFree.contains(v.uuid)) return std::nullopt;
    return netFree.value(v.uuid);
  }
  void withNightDisk(const QString& reason, std::function<void()> action) override {
    nightReasons << reason;
    action();
  }

  std::optional<Destination> destination(const std::optional<VolumeIdentity>& d,
                                         const std::optional<QString>& folder = std::nullopt) const override {
    if (!d || !d->rootPath) return std::nullopt;
    const QString sub = folder.value_or(QString());
    return Destination{d->uuid, sub.isEmpty() ? *d->rootPath : *d->rootPath + QLatin1Char('/') + sub};
  }
  std::optional<VolumeIdentity> work() const override { return workDisk; }
  std::optional<VolumeIdentity> backup() const override { return backupDisk; }
  std::optional<Destinations> importDestinations() const override {
    return Destinations::of(destination(work()), destination(backup()), two);
  }
  QString folder(const std::optional<QString>& p, bool photos) const override {
    const QString fallback = photos ? s.photoFolder : rushOverride.value_or(s.rushFolder);
    return s.folderMemory.folder(p, photos, fallback);
  }
  QString effectiveTemplate(const std::optional<QString>& p, bool photos) const override {
    const IngestPlanner::Expanded e = IngestPlanner::expand(folder(p, photos), photos);
    if (p && s.rootInstead.contains(*p) && !e.base.isEmpty()) return e.folderTemplate.mid(e.base.size() + 1);
    return e.folderTemplate;
  }

  const std::shared_ptr<AppDatabase>& db() const override { return library; }
  const std::optional<EventRecord>& event() const override { return eventRecord; }
  QString editorName() const override { return editor; }
  std::optional<QString> sharedPlayerFile() const override { return playerFile; }
  void stopSharedPlayer() override {
    ++playerStops;
    playerFile.reset();
  }
  const std::optional<QString>& lastError() const override { return error; }
  void setLastError(const std::optional<QString>& text) override { error = text; }
  void report(const QString& text) override {
    error = text;
    reports << text;
  }
  void openMenuBarPanel() override { ++panelOpened; }

 private:
  CardQueue queue_;
};

// A host and its controller.
struct Intake {
  explicit Intake(std::shared_ptr<const MediaProbe> probe = nullptr)
      : controller(probe ? std::make_unique<CardIntakeController>(host, std::move(probe))
                         : std::make_unique<CardIntakeController>(host)) {
    host.intake = controller.get();
  }
  FakeHost host;
  std::unique_ptr<CardIntakeController> controller;
  CardIntakeController& c() { return *controller; }
};

// A card of plain files, for tests that need no media: each path gets `size` bytes.
inline DetectedCard plainCard(const QString& root, const QStringList& relativePaths, qint64 size = 100,
                              const QDateTime& modified = QDateTime(QDate(2024, 5, 1), QTime(10, 0),
                                                                    QTimeZone::utc())) {
  DetectedCard card;
  card.id = QUuid::createUuid();
  card.volumePath = root;
  card.volumeName = QFileInfo(root).fileName();
  card.inspection.isCameraCard = true;
  for (const QString& rel : relativePaths) {
    const QString path = root + QLatin1Char('/') + rel;
    vantel::test::writeFile(path, QByteArray(size, 'x'));
    CardFile f;
    f.path = path;
    f.relativePath = rel;
    f.size = size;
    f.modified = modified;
    f.kind = MediaKinds::kindForPath(rel);
    card.inspection.files.append(f);
  }
  std::sort(card.inspection.files.begin(), card.inspection.files.end(),
            [](const CardFile& a, const CardFile& b) { return a.relativePath < b.relativePath; });
  return card;
}

// Project-relative targets by card-relative path.
inline QMap<QString, QString> targets(const IngestPlan& plan) {
  QMap<QString, QString> out;
  for (const PlannedCopy& c : plan.copies) out.insert(c.source.relativePath, c.relativeTarget);
  return out;
}

}  // namespace intake_test
