#pragma once

// The card intake controller on the model's real parts, with its services standing in.

#include "app/cards/user_notices.h"
#include "app/import/card_intake_controller.h"
#include "app/import/import_controller.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "core/database/app_database.h"
#include "core/ingest/tests/string_printers.h"
#include "core/ingest/ingest_planner.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"
#include "platform/volume_source.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <tuple>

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

// The model's real parts as the card intake controller sees them in the application, and stand-ins for its
// services that record what they were asked. Volumes are set by hand; a work or backup disk is mounted, chosen for
// the import and put under the mount roots. The enqueue stand-in decides as the import road does (plan with the disk
// check, blockers, nothing to copy).
class IntakeModel {
 public:
  IntakeModel()
      : home_(cleanHome()),
        projects(settings, cards, library),
        imports(settings),
        disks(settings, cards, imports, library, projects, *VolumeSource::current()),
        window(settings),
        mountRoots_(qgetenv("VANTEL_MOUNT_ROOTS")) {
    projects.setParts(&disks, &window);
    change([](AppSettings& a) { a.editorName = QStringLiteral("MONTAGE-2"); });
    cards.setTwoDisks(false);  // one copy unless a case asks for two
    QObject::connect(&cards, &CardsModel::cardChanged, [this] {
      const std::optional<DetectedCard>& card = cards.card();
      if (card && card->probing && (!lastShown_ || lastShown_->id != card->id || lastShown_->probed != card->probed))
        probedShown << card->probed;
      lastShown_ = card;
    });
    QObject::connect(&window, &WindowModel::lastErrorChanged, [this] {
      if (window.lastError()) reports << *window.lastError();
    });
  }
  ~IntakeModel() {
    if (mountRoots_.isNull())
      qunsetenv("VANTEL_MOUNT_ROOTS");
    else
      qputenv("VANTEL_MOUNT_ROOTS", mountRoots_);
  }
  IntakeModel(const IntakeModel&) = delete;
  IntakeModel& operator=(const IntakeModel&) = delete;

  // The controller the enqueue road plans with.
  CardIntakeController* intake = nullptr;

 private:
  bool home_;  // first: the settings, the queue and the library of earlier cases are gone before the parts load

 public:
  SettingsModel settings;
  LibraryModel library;
  CardsModel cards;
  ProjectsModel projects;
  ImportsModel imports;
  DisksModel disks;
  WindowModel window;

  // --- What the services were asked, and what they answer
  QList<int> probedShown;  // the count of probed files each time it changed on the shown card while probing
  QStringList reports;     // every message shown to the user
  QList<VolumeIdentity> scansQueued;
  QStringList scansCancelled;
  int refreshes = 0;
  QList<VolumeIdentity> verified;
  QSet<QString> checking;
  DiskActivity activity;
  QMap<QString, qint64> netFree;
  QStringList nightReasons;
  std::optional<QString> playerFile;
  int playerStops = 0;
  int panelOpened = 0;
  // Enqueue: every accepted (card, entry), and an answer the test may force instead of planning.
  QList<std::pair<DetectedCard, CardQueue::Entry>> enqueued;
  std::function<std::optional<bool>(const DetectedCard&, const CardQueue::Entry&)> forceEnqueue;
  // The plans made ready on the pool ("Importer", a card taken up again) that the enqueue stand-in took, in order.
  QList<std::optional<IngestPlan>> plansTaken;

  const AppSettings& s() const { return settings.settings(); }
  void change(const std::function<void(AppSettings&)>& edit) { settings.changeSettings(edit); }
  // The reasons the last enqueue gave.
  void setProblems(const QStringList& problems, bool nothingToCopy = false) {
    imports.setLastEnqueue(problems, nothingToCopy);
  }

  // --- Disks
  // The volumes mounted besides the work and backup disks.
  void setMounted(const QList<VolumeIdentity>& volumes) {
    mounted_ = volumes;
    remount();
  }
  void mount(const VolumeIdentity& volume) { setMounted(mounted_ + QList<VolumeIdentity>{volume}); }
  void setWork(const std::optional<VolumeIdentity>& disk) {
    workDisk_ = disk;
    takeRole(disk, &AppSettings::workDisks);
    cards.setChosenWorkUUID(disk ? std::optional<QString>(disk->uuid) : std::nullopt);
    remount();
  }
  void setBackup(const std::optional<VolumeIdentity>& disk) {
    backupDisk_ = disk;
    takeRole(disk, &AppSettings::backupDisks);
    cards.setChosenBackupUUID(disk ? std::optional<QString>(disk->uuid) : std::nullopt);
    remount();
  }
  const std::optional<VolumeIdentity>& workDisk() const { return workDisk_; }

  // --- The library
  // A new, empty library, opened as the application opens it.
  void openLibrary() {
    for (const char* suffix : {"", "-wal", "-shm"})
      QFile::remove(AppDatabase::appSupport() + QStringLiteral("/vantel.sqlite") + QString::fromUtf8(suffix));
    library.open();
    waitFor([this] { return !library.opening(); });
  }

  CardIntakeController::Services services() {
    CardIntakeController::Services sv;
    sv.enqueue = [this](const DetectedCard& card, const CardQueue::Entry& entry) { return enqueue(card, entry); };
    sv.entryPlan = [this](const DetectedCard& card, const CardQueue::Entry& entry) { return entryPlan(card, entry); };
    sv.diskActivity = [this] { return activity; };
    sv.networkFreeSpace = [this](const VolumeIdentity& v) -> std::optional<qint64> {
      if (!netFree.contains(v.uuid)) return std::nullopt;
      return netFree.value(v.uuid);
    };
    sv.withNightDisk = [this](const QString& reason, const std::function<void()>& action) {
      nightReasons << reason;
      action();
    };
    sv.queuedScans = [this] { return scansQueued; };
    sv.setQueuedScans = [this](const QList<VolumeIdentity>& d) { scansQueued = d; };
    sv.cancelScan = [this](const QString& uuid) { scansCancelled << uuid; };
    sv.refreshVolumes = [this] { ++refreshes; };
    sv.diskCheckRunning = [this](const QString& uuid) { return checking.contains(uuid); };
    sv.verifyDisk = [this](const VolumeIdentity& d) { verified << d; };
    sv.sharedPlayerFile = [this] { return playerFile; };
    sv.stopSharedPlayer = [this] {
      ++playerStops;
      playerFile.reset();
    };
    sv.openMenuBarPanel = [this] { ++panelOpened; };
    return sv;
  }
  CardIntakeController::Parts parts() {
    return CardIntakeController::Parts{settings, library, cards, projects, imports, disks, window};
  }

 private:
  static bool cleanHome() {
    AppSettings::waitForSaves();
    QSettings().clear();
    QDir().mkpath(AppDatabase::appSupport());
    QFile::remove(AppDatabase::appSupport() + QStringLiteral("/file-des-cartes.json"));
    return true;
  }

  // The card is planned with the entry's choices, as the import road does.
  std::pair<DetectedCard, CardChoices> entryPlan(const DetectedCard& card, const CardQueue::Entry& entry) const {
    CardChoices choices = ImportController::entryChoices(cards.choices(), entry, library.event().has_value());
    // Here the disks are the ones setWork and setBackup chose, whatever the project: none remembers its own.
    choices.work = cards.chosenWorkUUID();
    choices.backup = cards.chosenBackupUUID();
    DetectedCard c = card;
    if (entry.selection) c.selection = QSet<QString>(entry.selection->begin(), entry.selection->end());
    if (entry.clockOffset) c.clockOffset = *entry.clockOffset;
    if (entry.rawOnly) c.rawOnly = entry.rawOnly;
    return {c, choices};
  }

  bool enqueue(const DetectedCard& card, const CardQueue::Entry& entry) {
    if (forceEnqueue)
      if (const auto forced = forceEnqueue(card, entry)) {
        if (*forced) enqueued.append({card, entry});
        return *forced;
      }
    auto [c, choices] = entryPlan(card, entry);
    // The plan "Importer" made ready, as the application's road takes it; else planned here.
    std::optional<std::optional<IngestPlan>> prepared = intake->takePreparedPlan(c, choices);
    std::optional<IngestPlan> plan = prepared ? std::move(*prepared) : intake->computePlan(c, true, choices);
    if (prepared) plansTaken.append(plan);
    if (plan) ImportController::keepResumedTargets(*plan, entry);
    const bool nothingToCopy = plan && plan->copies.isEmpty() && !plan->skipped.isEmpty();
    // Those of the plan made ready, checked with it on the pool, as the application's road takes them.
    const std::optional<QStringList> checked = intake->preparedBlockers(c, choices);
    const QStringList problems = !plan     ? QStringList{QStringLiteral("Aucun projet choisi.")}
                                 : checked ? *checked
                                           : intake->blockers(*plan, c, true, choices);
    imports.setLastEnqueue(problems, nothingToCopy);
    // An entry the queue file kept whose card the disks hold whole: the road says it done and takes it off the queue.
    const QList<CardQueue::Entry>& kept = imports.queue().saved();
    const bool restored =
        std::any_of(kept.cbegin(), kept.cend(), [&](const CardQueue::Entry& e) { return e.id == entry.id; });
    const QString alreadyOn = QStringLiteral("Rien à copier : la carte est déjà sur ");
    const bool foundDone =
        restored && nothingToCopy && !problems.isEmpty() &&
        std::all_of(problems.cbegin(), problems.cend(), [&](const QString& p) { return p.startsWith(alreadyOn); });
    if (foundDone) imports.queue().finished(entry.id);
    const bool accepted = foundDone || (plan && problems.isEmpty() && disks.destination(disks.work(choices)));
    if (accepted) enqueued.append({c, entry});
    if (accepted && !foundDone) imports.queue().add(entry.id, entry);
    return accepted;
  }

  // A network disk is among the copy destinations only with its role; every disk's folder is put under the mount
  // roots, as external disks are.
  void takeRole(const std::optional<VolumeIdentity>& disk, QList<DiskRole> AppSettings::*roles) {
    if (!disk) return;
    if (disk->isNetwork())
      change([&](AppSettings& a) {
        const QList<DiskRole>& list = a.*roles;
        if (std::none_of(list.cbegin(), list.cend(), [&](const DiskRole& r) { return r.uuid == disk->uuid; }))
          (a.*roles).append(DiskRole{disk->uuid, QString()});
      });
    if (disk->rootPath && !AppPaths::underMountRoots(*disk->rootPath)) {
      const QString parent = QFileInfo(QDir::cleanPath(*disk->rootPath)).path();
      const QByteArray now = qgetenv("VANTEL_MOUNT_ROOTS");
      qputenv("VANTEL_MOUNT_ROOTS", now.isEmpty() ? parent.toUtf8() : now + ':' + parent.toUtf8());
    }
  }
  void remount() {
    QList<VolumeIdentity> all = mounted_;
    if (workDisk_) all.append(*workDisk_);
    if (backupDisk_) all.append(*backupDisk_);
    disks.setVolumes(all);
  }

  QByteArray mountRoots_;
  QList<VolumeIdentity> mounted_;
  std::optional<VolumeIdentity> workDisk_, backupDisk_;
  std::optional<DetectedCard> lastShown_;
};

// The parts, the stand-ins and their controller.
struct Intake {
  explicit Intake(std::shared_ptr<const MediaProbe> probe = nullptr)
      : controller(probe ? std::make_unique<CardIntakeController>(model.parts(), model.services(), std::move(probe))
                         : std::make_unique<CardIntakeController>(model.parts(), model.services())) {
    model.intake = controller.get();
  }
  IntakeModel model;
  std::unique_ptr<CardIntakeController> controller;
  CardIntakeController& c() { return *controller; }
  // "Importer" pressed, and its plan made ready and queued (or refused).
  void startImport() {
    controller->startImport();
    waitFor([this] { return !controller->preparingImport(); });
  }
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
    // The file on the card carries the date the record says, as an inspection would have read it.
    QFile written(path);
    if (written.open(QIODevice::ReadWrite)) written.setFileTime(modified, QFileDevice::FileModificationTime);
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
