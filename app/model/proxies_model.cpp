/*
 * Ties the proxy work to the settings, the disks, the library and the window. Encodes go to a
 * ProxyJobs, which reaches the models through the callbacks filled in here. Copies and the search
 * for missing proxies run on a worker, with their inputs captured beforehand, and end in a
 * callback on the main thread that touches the members again. proxyCopyRunning_ lets one copy
 * through at a time, and the stop source ends it when the model goes. After a failed copy, a count
 * of the files set aside on the disk decides what the user is told.
 */
#include "app/model/proxies_model.h"

#include "app/editing/proxy_routing.h"
#include "app/cards/user_notices.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "app/state/error_log.h"
#include "common/vantel_error.h"
#include "core/events/mirror_decision.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"
#include "platform/file_io.h"
#include "platform/folder_entries.h"

#include <QDateTime>
#include <QDir>

namespace {

// Carried from the worker to the main thread. Either result or error is set: a refused run and a
// caught exception both fill error and leave result empty.
struct CopyOutcome {
  std::optional<ProjectSync::Result> result;
  std::optional<QString> error;
  // Differing proxies of the disk this run set aside before it stopped; nothing when that cannot be read.
  std::optional<int> setAside = 0;
};

// The files under the project's "_SUPPRIMES/<stamp>…" folders of this run (stamps from its start on).
// Every file below `folder`, hidden ones too, links not followed.
int filesBelow(const QString& folder) {
  // Counted depth first: two files beside a subfolder holding three give 2 + 3 = 5. A folder that
  // gives no listing adds 0.
  int count = 0;
  for (const FolderEntries::Entry& e : FolderEntries::of(folder).value_or(QList<FolderEntries::Entry>())) {
    // Tested before the type, so a link to a parent folder cannot send the recursion round in
    // circles.
    if (e.link) continue;
    if (e.type == FolderEntries::Entry::Type::folder)
      count += filesBelow(folder + QLatin1Char('/') + e.name);
    else if (e.type == FolderEntries::Entry::Type::file)
      ++count;
  }
  return count;
}

// The files under the project's "_SUPPRIMES/<stamp>…" folders of this run (stamps from its start on). By the names'
// bytes: Qt's listing leaves out a proxy named in Latin-1, and the copy would then say that nothing was overwritten.
std::optional<int> setAsideSince(const QString& projectOnDisk, const QString& startStamp) {
  // Nothing, unlike 0, means that the count is unknown: once the disk is unplugged there is no
  // project folder left to look at.
  if (!FileIO::isDirectory(projectOnDisk)) return std::nullopt;
  const QString root = projectOnDisk + QStringLiteral("/_SUPPRIMES");
  int count = 0;
  for (const FolderEntries::Entry& stamp : FolderEntries::of(root).value_or(QList<FolderEntries::Entry>())) {
    // Stamps compare as text: a folder named with the start stamp, or with that stamp and a
    // suffix, is counted, since a string never sorts before its own prefix. Loose files directly
    // under _SUPPRIMES are not.
    if (stamp.type != FolderEntries::Entry::Type::folder || stamp.name.startsWith(QLatin1Char('.')) ||
        stamp.name < startStamp)
      continue;
    count += filesBelow(root + QLatin1Char('/') + stamp.name);
  }
  return count;
}

}  // namespace

ProxiesModel::ProxiesModel(SettingsModel& settings, LibraryModel& library, DisksModel& disks, WindowModel& window,
                           ImportsModel& imports, QObject* parent)
    : QObject(parent),
      settings_(settings),
      library_(library),
      disks_(disks),
      window_(window),
      imports_(imports),
      sync_([](const QString& source, const Destination& dest, const QString& folder,
               const MirrorSync::PathFilter& only,
               const std::stop_token& stop) { return ProjectSync::run(source, dest, folder, only, {}, stop); }) {
  // The callbacks read the models and hooks_ when they are called, not now, so hooks given through
  // setHooks() after construction are still found.
  ProxyJobs::Host host;
  host.settings = [this] { return settings_.settings(); };
  host.proxyDiskHint = [this] { return proxyDiskHint(); };
  host.report = [this](const QString& text) { window_.report(text); };
  host.sharedResolve = [this](const ResolvePrepRequest& r) {
    return hooks_.sharedResolve ? hooks_.sharedResolve(r) : r;
  };
  // Read on a worker: the hooks are set once, before the first import.
  host.runResolve = [this](const ResolvePrepRequest& r) -> EditingApps::ResolveOutcome {
    if (!hooks_.runResolve) return ResolvePrepError::failed(QStringLiteral("DaVinci Resolve n'est pas installé."));
    return hooks_.runResolve(r);
  };
  // The import recorded each clip's probed length: a long clip's encode is given the time it needs.
  host.clipLengths = [this]() -> std::function<std::optional<double>(const QString&)> {
    // The captured shared pointer keeps the database object alive for as long as the lookup
    // function exists, whatever library_ holds by then. The volumes are those listed when the
    // function was asked for.
    const std::shared_ptr<AppDatabase> db = library_.db();
    if (!db) return nullptr;
    return
        [db, volumes = disks_.volumes()](const QString& source) { return ProxyJobs::clipLength(*db, volumes, source); };
  };
  jobs_ = std::make_unique<ProxyJobs>(std::move(host), this);
  connect(jobs_.get(), &ProxyJobs::resumed, this, [](int count) {
    UserNotice n;
    n.title = QStringLiteral("Proxys repris");
    n.body = QString::number(count) + QStringLiteral(" proxy(s) terminé(s) dans 8-PROXY.");
    n.sound = QStringLiteral("Glass");
    UserNotices::post(n);
  });
}

// The token held by a running copy shares its state with stop_, so the copy still sees the request
// after the member is destroyed.
ProxiesModel::~ProxiesModel() { stop_.request_stop(); }

void ProxiesModel::queueProxies(const QString& projectFolder, const QStringList& relativePaths,
                                const std::optional<ResolvePrepRequest>& request,
                                std::function<void(const QString&)> report) {
  jobs_->queue(projectFolder, relativePaths, request, std::move(report));
}

std::optional<VolumeIdentity> ProxiesModel::proxyDiskVolume() const {
  const std::optional<QString>& uuid = settings_.settings().proxyDiskUUID;
  // An empty UUID counts as no disk chosen.
  if (!uuid || uuid->isEmpty()) return std::nullopt;
  return disks_.mounted(*uuid);
}

QString ProxiesModel::proxyDiskName(const VolumeIdentity& disk) const {
  return TwinDisks::besidePlugged(disk.name, disk.uuid, disks_.volumes());
}

QString ProxiesModel::proxyDiskHint() const {
  const std::optional<VolumeIdentity> disk = proxyDiskVolume();
  if (!disk) return {};
  return QStringLiteral(" · « Copier les nouveaux proxys » sur ") + proxyDiskName(*disk) +
         QStringLiteral(" dans le panneau Projet");
}

void ProxiesModel::copyProxies(const QString& project) {
  // Whatever project the running copy is for: a second request is dropped, not queued.
  if (proxyCopyRunning_) return;
  const std::optional<QString> source = disks_.projectFolderPath(project);
  if (!source) return;
  const std::optional<VolumeIdentity> disk = proxyDiskVolume();
  if (!disk) return;
  const std::optional<Destination> dest = disks_.destination(disk);
  if (!dest) return;
  // Set before changed() goes out and the worker starts, so a call made from a slot of that signal
  // already meets the guard above.
  proxyCopyRunning_ = project;
  emit changed();
  CopyCoordinator* copies = &imports_.copies();
  // sync_ is copied, so a later setSync() leaves this run alone. The disk's name is worked out
  // now, while the disk is mounted; by the end it may be gone.
  Async::run(
      this,
      [sync = sync_, source = *source, dest = *dest, project, copies, uuid = disk->uuid, stop = stop_.get_token()] {
        CopyOutcome out;
        // Taken before the copy begins: a stamp read afterwards could be later than the folders
        // this run made, and setAsideSince() would skip them.
        const QString start = MirrorDecision::stamp(QDateTime::currentDateTime());
        try {
          out.result = copies->run(
              QStringLiteral("proxys-") + project, CopyCoordinator::Kind::proxy, QStringLiteral("Proxys de ") + project,
              {{uuid, project}}, [&] { return sync(source, dest, project, &ProxyRouting::isProxy, stop); }, stop);
          // No exception and no result: this is turned into an error, so that the outcome never
          // comes back with neither.
          if (!out.result) out.error = QStringLiteral("une copie des mêmes proxys attend déjà");
        } catch (const VantelError& e) {
          out.error = e.description();
        } catch (const std::exception& e) {
          out.error = QString::fromLocal8Bit(e.what());
        }
        // Stopped as the model goes, nobody reads what it left.
        if (!out.result && !stop.stop_requested())
          out.setAside = setAsideSince(QDir::cleanPath(dest.rootPath + QLatin1Char('/') + project), start);
        return out;
      },
      [this, project, name = proxyDiskName(*disk)](const CopyOutcome& out) {
        // Cleared on success and failure alike, and before changed() is emitted; left set, it
        // would make copyProxies() ignore every later request.
        proxyCopyRunning_.reset();
        // Counts the attempts that ended, failed ones included.
        ++proxyCopiesDone_;
        // A result may still list failures: 8 copied and 2 failed end the text with "8 proxy(s)
        // copié(s) et vérifié(s) sur <name>, 2 en échec."
        if (out.result) {
          UserNotice n;
          n.title = QStringLiteral("Proxys de ") + project;
          n.body =
              QString::number(out.result->copied) + QStringLiteral(" proxy(s) copié(s) et vérifié(s) sur ") + name +
              (out.result->failed.isEmpty()
                   ? QStringLiteral(".")
                   : QStringLiteral(", ") + QString::number(out.result->failed.size()) + QStringLiteral(" en échec."));
          UserNotices::post(n);
        } else {
          ErrorLog::append(QStringLiteral("Copie des proxys de ") + project + QStringLiteral(" : ") +
                           out.error.value_or(QString()));
          // setAside picks the ending: 0 says that nothing was overwritten, 3 that three proxies
          // were replaced. An empty optional equals no number, so it falls through to the last
          // message, which only says "peut-être".
          const QString stopped =
              QStringLiteral("Copie des proxys de ") + project + QStringLiteral(" arrêtée (disque débranché ?). ");
          // The older version of a replaced proxy is kept aside, not lost, but the disk's proxy did change.
          if (out.setAside == 0)
            window_.report(stopped + QStringLiteral("Rien n'a été écrasé ; relance-la."));
          else if (out.setAside)
            window_.report(stopped + QString::number(*out.setAside) +
                           QStringLiteral(" proxy(s) modifié(s) remplacé(s) sur ") + name +
                           QStringLiteral(", l'ancienne version gardée dans _SUPPRIMES ; relance-la."));
          else
            window_.report(stopped + QStringLiteral("Des proxys modifiés ont peut-être été remplacés sur ") + name +
                           QStringLiteral(" (anciennes versions dans _SUPPRIMES) ; relance-la."));
        }
        emit changed();
      });
}

void ProxiesModel::resumeProxies() {
  const AppSettings& s = settings_.settings();
  // Only the ffmpeg engine is resumed here. A resumption still going on is left alone, which
  // matters because this may be called again at each mount.
  if (!s.launchProxyGenerator || s.proxyEngine != ProxyEngine::ffmpeg || jobs_->resuming()) return;
  const std::shared_ptr<AppDatabase> db = library_.db();
  if (!db) return;
  QSet<QString> mounted;
  // The worker gets its own set of UUIDs, as the disks model is read on the main thread.
  for (const VolumeIdentity& v : disks_.volumes()) mounted.insert(v.uuid);
  // Reading the imports and testing each clip's proxy touch the disks: off the main thread.
  Async::run(
      this,
      [db, mounted]() -> std::optional<QList<ProxyRouting::Pair>> {
        try {
          // -7 × 24 × 3600 is -604,800 seconds: imports from seven days back to now.
          return ProxyJobs::missing(db->ingests(QDateTime::currentDateTime().addSecs(-7LL * 24 * 3600)), mounted);
        } catch (const std::exception&) {
          return std::nullopt;  // a library that cannot be read: nothing is resumed
        }
      },
      [this](const std::optional<QList<ProxyRouting::Pair>>& pairs) {
        // The setting is read again, since it may have been switched off while the worker was
        // reading the library.
        if (pairs && settings_.settings().launchProxyGenerator) jobs_->resume(*pairs);
      });
}
