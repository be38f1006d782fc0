#pragma once

// A card import in-process: a fixture card, two temporary folders standing for the work and the backup disks,
// the real queue, coordinator, copier, library and report writers, the model's real parts around them and a
// small planner standing for the card intake.

#include "app/cards/user_notices.h"
#include "app/import/import_controller.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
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
#include "platform/volume_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <mutex>

#include <sys/stat.h>

namespace vantel::test {

// Inspection without outside tools: the fixture's files are all an import needs.
class NoProbe : public MediaProbe {
 public:
  MediaInfo probe(const QString&) const override { return {}; }
};

// Runs the event loop until the condition holds; false after the time-out.
template <typename F>
bool waitFor(F condition, int timeoutMs = 60000) {
  return vantel::test::waitUntil(condition, timeoutMs);
}

// The model's parts an import works through, real, under the test's HOME: the library and the queue file are the
// application folder's, as the model's are. Made again on the same folder, they are the next launch's.
struct ImportParts {
  SettingsModel settings;
  LibraryModel library;
  CardsModel cards;
  ImportsModel imports{settings};
  ProjectsModel projects{settings, cards, library};
  DisksModel disks{settings, cards, imports, library, projects, *VolumeSource::current()};

  ImportParts() {
    library.open();
    if (!waitFor([this] { return !library.opening(); })) throw std::runtime_error("the library did not open");
  }
  ImportController::Parts with(EditingApps& apps) { return {settings, library, cards, projects, imports, disks, apps}; }
  void change(const std::function<void(AppSettings&)>& change) { settings.changeSettings(change); }
  const AppSettings& s() const { return settings.settings(); }

  void setScreen(const CardChoices& c) {
    cards.setSelectedProject(c.project);
    cards.setCameraName(c.camera);
    cards.setCardOperator(c.operatorName);
    cards.setCardName(c.cardName);
    cards.setShootingNote(c.note);
    cards.setCardSubProject(c.subProject);
    cards.setTwoDisks(c.twoDisks);
    cards.setChosenWorkUUID(c.work);
    cards.setChosenBackupUUID(c.backup);
  }
};

// What the import asked of the rest of the application.
struct Asked {
  QList<QUuid> ejected;
};

// The card intake's side as a small planner over the parts: the card as the screen's choices file it, the reasons
// a disk is missing, the card's own raw-only choice; the ejects are noted.
inline ImportController::Services plannerServices(ImportParts& p, Asked& asked) {
  ImportController::Services s;
  s.computePlan = [&p](const DetectedCard& card, bool, const CardChoices& c) -> std::optional<IngestPlan> {
    const auto project = ProjectName::existingFolder(c.project.value_or(QString()));
    if (!project) return std::nullopt;
    IngestPlan plan = IngestPlanner::plan(card.inspection, card.infos, *project, c.camera, {},
                                          p.projects.folder(c.project, false, c.rushFolder), p.s().photoFolder,
                                          c.operatorName, nullptr, QString());
    if (card.selection) plan = IngestPlanner::select(plan, *card.selection);
    return plan;
  };
  s.blockers = [&p](const IngestPlan& plan, const DetectedCard&, bool nothingToCopyIsProblem, const CardChoices& c) {
    QStringList problems;
    if (!p.disks.work(c)) problems << QStringLiteral("Aucun disque de travail branché.");
    if (c.twoDisks && !p.disks.backup(c))
      problems << QStringLiteral(
          "Aucun disque de sauvegarde branché : branche-le, ou clique « Importer sur une "
          "seule copie » (à droite, sous « Disque de sauvegarde »).");
    if (nothingToCopyIsProblem && plan.copies.isEmpty()) problems << QStringLiteral("Rien à copier.");
    return problems;
  };
  s.rawOnly = [](const DetectedCard& card) { return card.rawOnly.value_or(false); };
  s.eject = [&asked](const QUuid& job) { asked.ejected << job; };
  return s;
}

// A fresh application folder: no library, no queue file left by an earlier fixture of this process.
struct FreshAppFolder {
  FreshAppFolder() {
    const QString folder = AppPaths::appSupport();
    QDir().mkpath(folder);
    for (const char* name : {"vantel.sqlite", "vantel.sqlite-wal", "vantel.sqlite-shm", "file-des-cartes.json"})
      QFile::remove(folder + QLatin1Char('/') + QLatin1String(name));
  }
};

// The folders of the fixture are where external disks are mounted.
inline void mountRootsAt(const QStringList& roots) { qputenv("VANTEL_MOUNT_ROOTS", roots.join(u':').toUtf8()); }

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

struct ImportFixture {
  // The editing applications the hand-offs prepare: none installed unless a fixture brings its own.
  explicit ImportFixture(EditingApps* apps = nullptr) : editingApps(apps ? apps : &noApps) {
    mountRootsAt({folder, secondDisk->path()});
    AppSettings s;
    s.workDisks = {{QStringLiteral("UUID-TRAVAIL"), QString()}};
    s.backupDisks = {{QStringLiteral("UUID-SAUVEGARDE"), QString()}};
    s.officialReport = true;
    s.premiereXML = true;
    s.notifyProgress = false;
    s.ejectWhenDone = true;
    parts.settings.setSettings(s);
    parts.disks.setVolumes({disk(QStringLiteral("UUID-TRAVAIL"), QStringLiteral("TRAVAIL"), workRoot),
                            disk(QStringLiteral("UUID-SAUVEGARDE"), QStringLiteral("SAUVEGARDE"), backupRoot)});
    QObject::connect(&parts.projects, &ProjectsModel::pendingBackupCountChanged, [this] { ++pendingChanges; });
  }

  FreshAppFolder fresh;
  QString folder = makeTempDir(QStringLiteral("import"));
  QString workRoot = folder + QStringLiteral("/TRAVAIL");
  OtherDisk secondDisk = otherDisk();
  QString backupRoot = secondDisk->path() + QStringLiteral("/SAUVEGARDE");
  ImportParts parts;
  int openedVersion = parts.library.indexVersion();  // the library's own raise as it opened
  int pendingChanges = 0;                            // new counts of the imports owed a second copy
  Asked asked;
  EditingApps noApps;
  EditingApps* editingApps;
  Recorder recorder;
  ImportController controller{parts.with(*editingApps), plannerServices(parts, asked)};

  const std::shared_ptr<AppDatabase>& db() const { return parts.library.db(); }
  CardQueue& queue() { return parts.imports.queue(); }
  static QString queueFile() { return AppPaths::appSupport() + QStringLiteral("/file-des-cartes.json"); }
  // The raises of the library's index version since it opened.
  int indexBumps() const { return parts.library.indexVersion() - openedVersion; }

  // Every import worker has returned and the main thread has applied what they sent, the parts' reads included.
  bool settle(int timeoutMs = 60000) {
    const bool done = waitFor([this] { return controller.workers() == 0; }, timeoutMs);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    return done;
  }

  ImportJob jobOf(const QUuid& id) const {
    for (const ImportJob& j : parts.imports.jobs())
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
