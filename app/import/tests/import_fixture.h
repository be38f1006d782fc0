#pragma once

// A card import in-process: a fixture card, two temporary folders standing for the work and the backup disks,
// the real queue, coordinator, copier, library and report writers, and a small model around them.

#include "app/import/import_controller.h"
#include "app/cards/user_notices.h"
#include "core/copy/card_queue.h"
#include "core/copy/copy_coordinator.h"
#include "core/database/app_database.h"
#include "core/ingest/card_inspector.h"
#include "core/copy/ingest_planner_select.h"
#include "core/ingest/ingest_planner.h"
#include "core/ingest/media_probe.h"
#include "core/ingest/tests/card_fixtures.h"
#include "core/library/library.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <mutex>

namespace vantel::test {

// Inspection without outside tools: the fixture's files are all an import needs.
class NoProbe : public MediaProbe {
 public:
  MediaInfo probe(const QString&) const override { return {}; }
};

class TestHost : public ImportHost {
 public:
  explicit TestHost(const QString& folder) : queue_(2, folder + QStringLiteral("/file-des-cartes.json")), copies_(2) {}

  AppSettings appSettings;
  QList<ImportJob> jobList;
  QMap<QUuid, CardQueue::Entry> failed;
  std::optional<DetectedCard> shown;
  QList<DetectedCard> waiting;
  QList<VolumeIdentity> mounted;
  ScreenChoices screen;
  QString subProject = QStringLiteral("Général");
  std::shared_ptr<AppDatabase> library;
  EditingApps defaultApps;
  EditingApps* apps = &defaultApps;
  QString workUUID, backupUUID;
  std::optional<EventRecord> running;
  QList<QUuid> ejected;
  int pendingRefreshes = 0, projectRefreshes = 0, indexVersion = 0;
  std::function<void()> onJobsChanged = [] {};
  QStringList lastProblems;
  bool lastNothingToCopy = false;

  const AppSettings& settings() const override { return appSettings; }
  void setSettings(const AppSettings& s) override { appSettings = s; }
  CardQueue& queue() override { return queue_; }
  CopyCoordinator& copies() override { return copies_; }
  const std::shared_ptr<AppDatabase>& db() const override { return library; }
  EditingApps& editingApps() override { return *apps; }
  const QList<ImportJob>& jobs() const override { return jobList; }
  void setJobs(const QList<ImportJob>& jobs) override {
    jobList = jobs;
    onJobsChanged();
  }
  QMap<QUuid, CardQueue::Entry>& failedEntries() override { return failed; }
  const std::optional<DetectedCard>& card() const override { return shown; }
  const QList<DetectedCard>& cardsWaiting() const override { return waiting; }

  const std::optional<QString>& selectedProject() const override { return screen.project; }
  void setSelectedProject(const std::optional<QString>& p) override { screen.project = p; }
  const QString& cameraName() const override { return screen.camera; }
  void setCameraName(const QString& c) override { screen.camera = c; }
  const QString& cardName() const override { return screen.cardName; }
  void setCardName(const QString& n) override { screen.cardName = n; }
  const QString& cardOperator() const override { return screen.operatorName; }
  void setCardOperator(const QString& o) override { screen.operatorName = o; }
  const QString& shootingNote() const override { return screen.note; }
  void setShootingNote(const QString& n) override { screen.note = n; }
  const QString& cardSubProject() const override { return subProject; }
  bool twoDisks() const override { return screen.twoDisks; }
  void setTwoDisks(bool on) override { screen.twoDisks = on; }
  const std::optional<QString>& chosenWorkUUID() const override { return screen.work; }
  void setChosenWorkUUID(const std::optional<QString>& u) override { screen.work = u; }
  const std::optional<QString>& chosenBackupUUID() const override { return screen.backup; }
  void setChosenBackupUUID(const std::optional<QString>& u) override { screen.backup = u; }
  std::optional<QString> rushFolderOverride() const override { return screen.rushFolder; }
  void setRushFolderOverride(const std::optional<QString>& f) override { screen.rushFolder = f; }
  const std::optional<EventRecord>& event() const override { return running; }

  const QList<VolumeIdentity>& volumes() const override { return mounted; }
  std::optional<VolumeIdentity> disk(const QString& uuid) const {
    for (const VolumeIdentity& v : mounted)
      if (v.uuid == uuid && v.isMounted) return v;
    return std::nullopt;
  }
  std::optional<VolumeIdentity> work() const override { return disk(workUUID); }
  std::optional<VolumeIdentity> backup() const override {
    if (backupUUID == workUUID) return std::nullopt;
    return disk(backupUUID);
  }
  std::optional<Destination> destination(const std::optional<VolumeIdentity>& d,
                                         const std::optional<QString>& = std::nullopt) const override {
    if (!d || !d->rootPath) return std::nullopt;
    return Destination{d->uuid, *d->rootPath};
  }
  QString folder(const QString&) const override { return QString(); }
  QString folder(const std::optional<QString>&, bool photos) const override {
    return photos ? appSettings.photoFolder : screen.rushFolder.value_or(appSettings.rushFolder);
  }
  std::optional<Destinations> importDestinations() const override {
    return Destinations::of(destination(work()), destination(backup()), screen.twoDisks);
  }

  std::optional<IngestPlan> computePlan(const DetectedCard& card, bool) override {
    const auto project = ProjectName::existingFolder(screen.project.value_or(QString()));
    if (!project) return std::nullopt;
    IngestPlan plan =
        IngestPlanner::plan(card.inspection, card.infos, *project, screen.camera, {}, folder(screen.project, false),
                            appSettings.photoFolder, screen.operatorName, nullptr, QString());
    if (card.selection) plan = IngestPlanner::select(plan, *card.selection);
    return plan;
  }
  QStringList blockers(const IngestPlan& plan, const DetectedCard&, bool nothingToCopyIsProblem) override {
    QStringList problems;
    if (!work()) problems << QStringLiteral("Aucun disque de travail branché.");
    if (screen.twoDisks && !backup())
      problems << QStringLiteral(
          "Aucun disque de sauvegarde branché : branche-le, ou clique « Importer sur une "
          "seule copie » (à droite, sous « Disque de sauvegarde »).");
    if (nothingToCopyIsProblem && plan.copies.isEmpty()) problems << QStringLiteral("Rien à copier.");
    return problems;
  }
  bool rawOnly(const DetectedCard& card) const override { return card.rawOnly.value_or(false); }
  void setLastEnqueue(const QStringList& problems, bool nothing) override {
    lastProblems = problems;
    lastNothingToCopy = nothing;
  }

  void refreshPending() override { ++pendingRefreshes; }
  void refreshProjects(bool) override { ++projectRefreshes; }
  void bumpIndexVersion() override { ++indexVersion; }
  void eject(const QUuid& job) override { ejected << job; }

 private:
  CardQueue queue_;
  CopyCoordinator copies_;
};

// Notifications as the import posts them, and the sounds they carry.
class Recorder {
 public:
  Recorder() {
    UserNotices::setSink([this](const UserNotice& n) {
      std::lock_guard guard(lock);
      notices.append(n);
      if (n.sound) sounds.append(*n.sound);
    });
  }
  ~Recorder() { UserNotices::setSink({}); }
  QList<UserNotice> all() {
    std::lock_guard guard(lock);
    return notices;
  }
  QStringList titles() {
    QStringList t;
    for (const UserNotice& n : all()) t << n.title;
    return t;
  }
  std::mutex lock;
  QList<UserNotice> notices;
  QStringList sounds;
};

// A folder on another file system than the temporary HOME (tmpfs), so that the work and backup folders stand for two
// physical disks: a verdict never counts two folders of one disk as two copies.
inline std::unique_ptr<QTemporaryDir> otherDisk() {
  auto dir = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/vantel-XXXXXX"));
  if (!dir->isValid()) throw std::runtime_error("no /dev/shm for the second disk");
  return dir;
}

inline VolumeIdentity disk(const QString& uuid, const QString& name, const QString& root) {
  QDir().mkpath(root);
  return VolumeIdentity{uuid, name, true, root};
}

inline DetectedCard detect(const QString& root, bool folder = false) {
  DetectedCard card;
  card.id = QUuid::createUuid();
  card.volumePath = root;
  card.volumeName = QFileInfo(root).fileName();
  card.inspection = CardInspector::inspect(root, NoProbe(), CardInspector::defaultShortNames());
  card.isFolder = folder;
  return card;
}

inline CardQueue::Entry entryFor(const DetectedCard& card, const QString& project, bool twoDisks,
                                 const QString& cardName = QString()) {
  CardQueue::Entry e;
  e.id = QUuid::createUuid();
  e.cardPath = card.volumePath;
  e.project = project;
  e.camera = QStringLiteral("FX6");
  e.operatorName = QStringLiteral("Léa");
  e.cardName = cardName;
  e.twoDisks = twoDisks;
  e.rawOnly = false;
  return e;
}

// Runs the event loop until the condition holds; false after the time-out.
template <typename F>
bool waitFor(F condition, int timeoutMs = 60000) {
  return vantel::test::waitUntil(condition, timeoutMs);
}

struct ImportFixture {
  QString folder = makeTempDir(QStringLiteral("import"));
  QString workRoot = folder + QStringLiteral("/TRAVAIL");
  std::unique_ptr<QTemporaryDir> secondDisk = otherDisk();
  QString backupRoot = secondDisk->path() + QStringLiteral("/SAUVEGARDE");
  TestHost host{folder};
  Recorder recorder;
  ImportController controller{host};

  ImportFixture() {
    QDir().mkpath(AppPaths::appSupport());
    host.library = Library::open(folder + QStringLiteral("/vantel.sqlite"));
    host.mounted = {disk(QStringLiteral("UUID-TRAVAIL"), QStringLiteral("TRAVAIL"), workRoot),
                    disk(QStringLiteral("UUID-SAUVEGARDE"), QStringLiteral("SAUVEGARDE"), backupRoot)};
    host.workUUID = QStringLiteral("UUID-TRAVAIL");
    host.backupUUID = QStringLiteral("UUID-SAUVEGARDE");
    host.appSettings.officialReport = true;
    host.appSettings.premiereXML = true;
    host.appSettings.notifyProgress = false;
    host.appSettings.ejectWhenDone = true;
  }

  // Every import worker has returned and the main thread has applied what they sent.
  bool settle(int timeoutMs = 60000) {
    const bool done = waitFor([this] { return controller.workers() == 0; }, timeoutMs);
    QCoreApplication::processEvents();
    return done;
  }

  ImportJob jobOf(const QUuid& id) const {
    for (const ImportJob& j : host.jobList)
      if (j.id == id) return j;
    return {};
  }
};

// A Sony card made in the fixture's folder, whose folder PRIVATE/M4ROOT/SUB could not be read.
inline DetectedCard cardWithAnUnreadFolder(const ImportFixture& f) {
  CardOptions options;
  options.volumeName = QStringLiteral("A7V");
  DetectedCard card = detect(makeCard(CardFamily::sonyXavc, f.folder + QStringLiteral("/cartes"), options).root);
  card.inspection.unreadFolders = {QStringLiteral("PRIVATE/M4ROOT/SUB")};
  return card;
}

}  // namespace vantel::test
