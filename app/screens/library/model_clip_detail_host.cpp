/*
 * Answers the clip views' questions from the application's models and passes their actions on to
 * those models, the disk services and the file manager. Most values are read at the time of the
 * call, so the host's own state is small: the last list of volume ids and the path of the raw
 * player. The constructor funnels the signals of several models into changed(), which tells the
 * views to ask again. The team holders are shared by all hosts through one static function.
 */
#include "app/screens/library/model_clip_detail_host.h"

#include "app/disks/search_scope.h"
#include "app/disks/disk_services.h"
#include "app/model/clip_views_model.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/thumbnails_model.h"
#include "app/model/window_model.h"
#include "app/player/player_model.h"
#include "common/vantel_error.h"
#include "core/ingest/blackmagic_raw.h"
#include "platform/async.h"
#include "platform/child_process.h"
#include "platform/file_manager.h"

namespace {

// Keeps the order of the volumes, so the constructor's comparison takes a reordering for a change
// as well.
QStringList idsOf(const QList<VolumeIdentity>& volumes) {
  QStringList ids;
  for (const VolumeIdentity& v : volumes) ids << v.uuid;
  return ids;
}

}  // namespace

// Takes the volume ids at once, so the first signal has something to be compared with. Going from
// ids A, B to A, C emits volumesChanged() and then changed(); a signal that leaves the ids as they
// were emits changed() alone.
ModelClipDetailHost::ModelClipDetailHost(const LibraryParts& parts, QObject* parent)
    : ClipDetailHost(parent), parts_(parts), volumeIDs_(idsOf(parts.disks.volumes())) {
  connect(&parts_.disks, &DisksModel::volumesChanged, this, [this] {
    const QStringList ids = idsOf(parts_.disks.volumes());
    if (ids != volumeIDs_) {
      // Stored before the signal goes out, so a slot that leads back here does not find the old
      // list.
      volumeIDs_ = ids;
      emit volumesChanged();
    }
    emit changed();
  });
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &ClipDetailHost::changed);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &ClipDetailHost::changed);
  connect(&parts_.diskServices.scans(), &DiskScans::scansChanged, this, &ClipDetailHost::changed);
  connect(&parts_.diskServices.sleep(), &DiskSleep::passEnded, this, &ClipDetailHost::changed);
  // The maker's player is looked for on the disk once per run: not on this thread.
  Async::run(
      this, [] { return BlackmagicRaw::player(); },
      [this](std::optional<QString> player) {
        rawPlayer_ = std::move(player);
        // Finding none needs no signal, because rawPlayer() was already empty while the search
        // ran.
        if (rawPlayer_) emit changed();
      });
}

std::shared_ptr<AppDatabase> ModelClipDetailHost::db() const { return parts_.library.db(); }
const AppSettings& ModelClipDetailHost::settings() const { return parts_.settings.settings(); }
QList<VolumeIdentity> ModelClipDetailHost::volumes() const { return parts_.disks.volumes(); }

// Joins the disks set as work disks with the current event's, if there is an event. Being a set,
// it holds a disk named in both places once.
QSet<QString> ModelClipDetailHost::workDisks() const {
  QSet<QString> out;
  for (const DiskRole& r : parts_.settings.settings().workDisks) out.insert(r.uuid);
  if (const auto& event = parts_.library.event()) out.insert(event->workUUID);
  return out;
}

namespace {
// A static inside a function is built at first use, so it does not depend on the order in which
// other files' globals are set up.
std::function<QMap<QString, QString>()>& teamHolders() {
  static std::function<QMap<QString, QString>()> holders;
  return holders;
}
}  // namespace

// Replaces the function for every host and emits no signal: views see the new holders when they
// next ask.
void ModelClipDetailHost::setTeamHolders(std::function<QMap<QString, QString>()> holders) {
  teamHolders() = std::move(holders);
}

QMap<QString, QString> ModelClipDetailHost::holders() const {
  // The function is called at each request and nothing is cached; before one is set, no disk
  // counts as held.
  return teamHolders() ? teamHolders()() : QMap<QString, QString>();
}

QSet<QString> ModelClipDetailHost::hiddenTeamVolumes() const {
  // Kept in a local because both key iterators below must come from the same map; two calls to
  // holders() would give two maps.
  const QMap<QString, QString> held = holders();
  return SearchScopes::hiddenTeamVolumes(QSet<QString>(held.keyBegin(), held.keyEnd()), parts_.disks.volumes(),
                                         parts_.settings.settings());
}

bool ModelClipDetailHost::isSleeping(const QString& uuid) const { return parts_.diskServices.sleep().isSleeping(uuid); }
QString ModelClipDetailHost::offLabel(const QString& uuid) const { return parts_.diskServices.sleep().offLabel(uuid); }
bool ModelClipDetailHost::scanning(const QString& uuid) const {
  return parts_.diskServices.scans().scans().contains(uuid);
}
std::shared_ptr<const ThumbnailGenerator> ModelClipDetailHost::thumbnails() const {
  return parts_.thumbnails.generator();
}

// Held in the clip views model, not here. Lightbox::close() asks for the same kind of id when it
// decides whether to pause the player.
std::optional<qint64> ModelClipDetailHost::detailShownFileID() const { return parts_.clipViews.detailShownFileID(); }
void ModelClipDetailHost::setDetailShownFileID(std::optional<qint64> id) { parts_.clipViews.setDetailShownFileID(id); }
bool ModelClipDetailHost::lightboxActive() const { return parts_.clipViews.lightboxActive(); }
void ModelClipDetailHost::setLightboxActive(bool active) { parts_.clipViews.setLightboxActive(active); }

std::shared_ptr<PreviewPlayer> ModelClipDetailHost::player(std::optional<qint64> id, const QString& path) {
  return parts_.player.player(id, path);
}

void ModelClipDetailHost::startScan(const VolumeIdentity& disk) { parts_.diskServices.scans().startScan(disk); }

void ModelClipDetailHost::wake(const QString& uuid, const QString& reason, std::function<void()> then) {
  parts_.diskServices.sleep().wakeIfSleeping(uuid, reason, std::move(then));
}

void ModelClipDetailHost::blockKeyword(const QString& word) {
  // The word is captured by reference, which relies on changeSettings() running the function
  // before it returns.
  parts_.settings.changeSettings([&](AppSettings& s) { s.keywordRules.block(word); });
}

void ModelClipDetailHost::reveal(const QString& path) { FileManager::reveal(path); }
void ModelClipDetailHost::open(const QString& path) { FileManager::open(path); }

// Does nothing until the constructor's search has found a player. The launch runs off this thread,
// with the path of the player copied so that the task does not touch the host's members.
void ModelClipDetailHost::openWithRawPlayer(const QString& path) {
  if (!rawPlayer_) return;
  Async::run(
      this,
      [player = *rawPlayer_, path]() -> std::optional<QString> {
        try {
          ChildProcess::launch(player, {path});
          return std::nullopt;
        } catch (const VantelError& e) {
          // The error travels back as a value because the window's model is to be touched only in
          // the second function, back with the host. A successful launch returns nothing and
          // leaves the last error as it was.
          return e.description();
        }
      },
      [this](const std::optional<QString>& failure) {
        if (failure) parts_.window.setLastError(failure);
      });
}
