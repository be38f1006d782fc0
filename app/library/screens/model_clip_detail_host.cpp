/*
 * Connects the clip detail to the application model: most calls pass straight through to one of
 * the model's parts, and the signals of disks, settings, library, scans and sleep come back as
 * changed(). Its own state is the last seen list of volume uuids, which decides when
 * volumesChanged() is emitted, and the path of the raw player, which stays empty until a
 * background lookup finds one.
 */
#include "app/library/screens/model_clip_detail_host.h"

#include "app/disks/search_scope.h"
#include "app/model/app_model.h"
#include "common/vantel_error.h"
#include "core/ingest/blackmagic_raw.h"
#include "platform/async.h"
#include "platform/child_process.h"
#include "platform/file_manager.h"


namespace {

// The order of the volumes is kept, so two lists of the same disks in another order compare as
// different.
QStringList idsOf(const QList<VolumeIdentity>& volumes) {
  QStringList ids;
  for (const VolumeIdentity& v : volumes) ids << v.uuid;
  return ids;
}

}  // namespace

// The uuids are taken before the signals are connected, so the first volumesChanged is compared
// with the disks present at construction and not with an empty list.
ModelClipDetailHost::ModelClipDetailHost(AppModel& model, QObject* parent)
    : ClipDetailHost(parent), model_(model), volumeIDs_(idsOf(model.volumes())) {
  DisksModel& disks = model.disksModel();
  connect(&disks, &DisksModel::volumesChanged, this, [this] {
    const QStringList ids = idsOf(model_.volumes());
    // The disks model can signal with the same disks still mounted. Then only changed() goes out,
    // and volumesChanged() is kept for a real difference in uuids.
    if (ids != volumeIDs_) {
      // Stored before the signal, so that a slot leading back here compares with the new list.
      volumeIDs_ = ids;
      emit volumesChanged();
    }
    emit changed();
  });
  connect(&model.settingsModel(), &SettingsModel::settingsChanged, this, &ClipDetailHost::changed);
  connect(&model.libraryModel(), &LibraryModel::eventChanged, this, &ClipDetailHost::changed);
  connect(&model.diskServices().scans(), &DiskScans::scansChanged, this, &ClipDetailHost::changed);
  connect(&model.diskServices().sleep(), &DiskSleep::passEnded, this, &ClipDetailHost::changed);
  // The maker's player is looked for on the disk once per run: not on this thread.
  Async::run(
      this, [] { return BlackmagicRaw::player(); },
      [this](std::optional<QString> player) {
        rawPlayer_ = std::move(player);
        // Without a player nothing differs from the state before the lookup, so nothing is
        // announced.
        if (rawPlayer_) emit changed();
      });
}

std::shared_ptr<AppDatabase> ModelClipDetailHost::db() const { return model_.db(); }
const AppSettings& ModelClipDetailHost::settings() const { return model_.settings(); }
QList<VolumeIdentity> ModelClipDetailHost::volumes() const { return model_.volumes(); }

// The work disks of the settings plus the current event's own. Being a set, it holds a disk named
// by both once.
QSet<QString> ModelClipDetailHost::workDisks() const {
  QSet<QString> out;
  for (const DiskRole& r : model_.settings().workDisks) out.insert(r.uuid);
  if (const auto& event = model_.event()) out.insert(event->workUUID);
  return out;
}

QMap<QString, QString> ModelClipDetailHost::holders() const { return {}; }

QSet<QString> ModelClipDetailHost::hiddenTeamVolumes() const {
  // The map is kept in a local because keyBegin() and keyEnd() must come from the same object; two
  // calls of holders() would give iterators into two different temporaries.
  const QMap<QString, QString> held = holders();
  return SearchScopes::hiddenTeamVolumes(QSet<QString>(held.keyBegin(), held.keyEnd()), model_.volumes(),
                                         model_.settings());
}

bool ModelClipDetailHost::isSleeping(const QString& uuid) const {
  return model_.diskServices().sleep().isSleeping(uuid);
}
QString ModelClipDetailHost::offLabel(const QString& uuid) const { return model_.diskServices().sleep().offLabel(uuid); }
bool ModelClipDetailHost::scanning(const QString& uuid) const {
  return model_.diskServices().scans().scans().contains(uuid);
}
std::shared_ptr<const ThumbnailGenerator> ModelClipDetailHost::thumbnails() const { return model_.thumbnails(); }

std::optional<qint64> ModelClipDetailHost::detailShownFileID() const { return model_.clipViews().detailShownFileID(); }
void ModelClipDetailHost::setDetailShownFileID(std::optional<qint64> id) { model_.clipViews().setDetailShownFileID(id); }
bool ModelClipDetailHost::lightboxActive() const { return model_.clipViews().lightboxActive(); }
void ModelClipDetailHost::setLightboxActive(bool active) { model_.clipViews().setLightboxActive(active); }

std::shared_ptr<PreviewPlayer> ModelClipDetailHost::player(std::optional<qint64> id, const QString& path) {
  return model_.playerModel().player(id, path);
}

void ModelClipDetailHost::startScan(const VolumeIdentity& disk) { model_.diskServices().scans().startScan(disk); }

void ModelClipDetailHost::wake(const QString& uuid, const QString& reason, std::function<void()> then) {
  model_.diskServices().sleep().wakeIfSleeping(uuid, reason, std::move(then));
}

void ModelClipDetailHost::blockKeyword(const QString& word) {
  model_.changeSettings([&](AppSettings& s) { s.keywordRules.block(word); });
}

void ModelClipDetailHost::reveal(const QString& path) { FileManager::reveal(path); }
void ModelClipDetailHost::open(const QString& path) { FileManager::open(path); }

void ModelClipDetailHost::openWithRawPlayer(const QString& path) {
  // Does nothing until the lookup of the constructor has found a player.
  if (!rawPlayer_) return;
  Async::run(
      this,
      [player = *rawPlayer_, path]() -> std::optional<QString> {
        try {
          // The launch runs in the background task with its own copies of both paths. A
          // VantelError becomes text there and reaches the second callback as an ordinary result,
          // which shows it as the window's last error.
          ChildProcess::launch(player, {path});
          return std::nullopt;
        } catch (const VantelError& e) {
          return e.description();
        }
      },
      [this](const std::optional<QString>& failure) {
        if (failure) model_.windowModel().setLastError(failure);
      });
}
