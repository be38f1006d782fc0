/*
 * Holds the state behind the clip detail and turns user actions into background work. show() and
 * appeared() lead to load(), which copies what it needs on the main thread, reads the database and
 * the disks on the pool, and hands the result to loaded(), which fills the members and emits
 * changed(). Where a file opens from is not stored: it is worked out at each call from row_,
 * copies_, existing_ and the live services. Loads and existence checks each have a counter, so a
 * late result is recognised and dropped. Keyword edits finish with a new load(), so the lists
 * shown come from the database.
 */
#include "app/library/clip_detail_controller.h"

#include "app/library/clip_keywords.h"
#include "app/library/mounted_places.h"
#include "app/player/preview_player.h"
#include "core/database/app_database.h"
#include "core/database/disk_check_files.h"
#include "platform/async.h"

#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <utility>

// What one load() brings back from the pool. A read that fails leaves its field empty, and
// loaded() then stores that empty value over the former one.
struct ClipDetailController::Loaded {
  QStringList keywords;
  QStringList library;
  QList<FileRow> copies;
  QSet<qint64> damaged;
  QSet<QString> existing;
};

namespace {

// Where each mounted disk's root is, for the places looked up on the pool.
QHash<QString, QString> roots(const QList<VolumeIdentity>& volumes) {
  QHash<QString, QString> out;
  for (const VolumeIdentity& v : volumes)
    if (v.rootPath) out.insert(v.uuid, *v.rootPath);
  return out;
}

std::optional<QString> placeOn(const QHash<QString, QString>& roots, const FileRow& row) {
  const auto it = roots.constFind(row.volume.uuid);
  if (it == roots.cend()) return std::nullopt;
  return row.pathOn(*it);
}

// Runs on the pool, so it works from a copied uuid-to-root table instead of the services. The
// context carries just sourcePath, which is what decides whether a missing file's place can be
// looked at.
QSet<QString> existingPlaces(const QHash<QString, QString>& roots, const FileRow& row, const QList<FileRow>& copies) {
  ClipAvailability::Context c;
  c.sourcePath = [&](const FileRow& r) { return placeOn(roots, r); };
  QSet<QString> found;
  for (const QString& place : ClipAvailability::placesToCheck(row, copies, c))
    if (QFileInfo::exists(place)) found.insert(place);
  return found;
}

}  // namespace

ClipDetailController::ClipDetailController(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
  // Without a watch service the controller still works, but disk changes no longer trigger a new
  // existence check.
  if (services_.watch)
    services_.watch(
        this, [this] { emit changed(); }, [this] { volumesChanged(); });
}

ClipDetailController::~ClipDetailController() = default;

void ClipDetailController::show(const FileRow& row, const QList<FileRow>& selected) {
  // ticket_ stays 0 until a first load starts, so the first file shown is loaded even if it
  // compares equal to the default row_.
  const bool fresh = !row.sameFile(row_) || ticket_ == 0;
  row_ = row;
  selected_ = selected;
  given_ = true;
  if (fresh)
    load();
  else
    emit changed();
}

void ClipDetailController::appeared() {
  onScreen_ = true;
  // Loads even if show() already did: load() announces the file id while the pane is on screen,
  // and onScreen_ was false until now.
  load();
}

void ClipDetailController::disappeared() {
  onScreen_ = false;
  if (player_ && !services_.lightboxActive()) player_->pause();
  services_.setDetailShownFileID(std::nullopt);
}

QList<FileRow> ClipDetailController::copies() const {
  return ClipDetailTexts::mountedNow(copies_, MountedPlaces::uuids(services_.volumes()));
}

void ClipDetailController::setNewKeyword(const QString& text) {
  if (text == newKeyword_) return;
  newKeyword_ = text;
  emit changed();
}

QStringList ClipDetailController::suggestions() const {
  return ClipKeywords::suggestions(libraryKeywords_, newKeyword_, keywords_);
}

void ClipDetailController::dismissAsk() {
  if (!askDisk_) return;
  askDisk_ = false;
  emit changed();
}

ClipAvailability::Context ClipDetailController::context() const {
  ClipAvailability::Context c;
  // The lambda asks for the mounted disks each time it is called, while existing_ is copied as it
  // stands. It captures this, so a context must not outlive the controller.
  c.sourcePath = [this](const FileRow& r) { return MountedPlaces::sourcePath(services_.volumes(), r); };
  c.workDisks = services_.workDisks();
  c.existing = existing_;
  c.holders = services_.holders();
  return c;
}

std::optional<QString> ClipDetailController::availablePath() const {
  return ClipAvailability::availablePath(row_, copies(), context());
}

std::optional<FileRow> ClipDetailController::lostRow() const {
  return ClipAvailability::lostRow(row_, copies(), context());
}

ClipAvailability::DiskMessage ClipDetailController::diskMessage() const {
  return ClipAvailability::diskMessage(row_, copies(), context());
}

QList<ClipDetailTexts::CopyLine> ClipDetailController::copyLines() const {
  const QSet<QString> mounted = MountedPlaces::uuids(services_.volumes());
  FileRow row = row_;
  // The row needs the same refresh as the copies, because copyLines() falls back on it when there
  // are no copies to list.
  row.isMounted = mounted.contains(row.volume.uuid);
  return ClipDetailTexts::copyLines(
      row, ClipDetailTexts::mountedNow(copies_, mounted),
      [this](const QString& uuid) { return services_.offLabel(uuid); }, damaged_);
}

bool ClipDetailController::lostDiskScanning() const {
  const auto lost = lostRow();
  return lost && services_.scanning(lost->volume.uuid);
}

bool ClipDetailController::factsBeingRead() const { return services_.scanning && services_.scanning(row_.volume.uuid); }

void ClipDetailController::load() {
  // Raising the counter makes every load still running stale. With loads 1 and 2 under way, result
  // 1 is ignored whichever comes back first.
  const int ticket = ++ticket_;
  if (onScreen_) services_.setDetailShownFileID(row_.file.id);
  // The services belong to the main thread, so their values are taken here and captured by copy;
  // the pool lambda touches no member.
  const std::shared_ptr<AppDatabase> db = services_.db();
  const QSet<QString> hidden = services_.hiddenTeamVolumes();
  const QHash<QString, QString> where = roots(services_.volumes());
  const FileRow row = row_;
  Async::run(
      this,
      [db, hidden, where, row] {
        Loaded out;
        if (db) {
          // Each read has its own try, so that one failing does not cost the others their results.
          try {
            if (row.file.id) out.keywords = db->keywords(*row.file.id);
          } catch (...) {
          }
          try {
            for (const FileRow& c : db->copies(row.file))
              if (!hidden.contains(c.volume.uuid)) out.copies << c;
          } catch (...) {
          }
          try {
            QList<qint64> ids;
            // Must follow the read of the copies. With none, the row itself is checked, the same
            // fallback copyLines() uses.
            for (const FileRow& c : out.copies.isEmpty() ? QList<FileRow>{row} : out.copies) ids << c.identity();
            out.damaged = DiskCheckFiles::damagedFiles(*db, ids);
          } catch (...) {
          }
          try {
            out.library = db->allKeywords();
          } catch (...) {
          }
        }
        // Stands outside the database test because missing files can be looked up from the row
        // alone, and comes last because it also covers the copies just read.
        out.existing = existingPlaces(where, row, out.copies);
        return out;
      },
      [this, ticket](Loaded result) { loaded(ticket, std::move(result)); });
}

void ClipDetailController::loaded(int ticket, Loaded result) {
  if (ticket != ticket_) return;
  // appeared() may load before show() has given a file; that result does not make the pane ready.
  if (given_) ready_ = true;
  keywords_ = std::move(result.keywords);
  libraryKeywords_ = std::move(result.library);
  copies_ = std::move(result.copies);
  damaged_ = std::move(result.damaged);
  existing_ = std::move(result.existing);
  std::shared_ptr<PreviewPlayer> next;
  // Must come after copies_ and existing_ are replaced, since availablePath() reads both.
  // playerForm() is false without a path, which is what allows the dereference on the next line.
  const auto available = availablePath();
  if (ClipDetailTexts::playerForm(row_.file, available.has_value())) next = services_.player(row_.file.id, *available);
  takePlayer(std::move(next));
  emit changed();
}

void ClipDetailController::takePlayer(std::shared_ptr<PreviewPlayer> next) {
  // A reload that gets the same player back, as after a keyword edit, must not interrupt playback.
  if (next.get() == player_.get()) return;
  if (player_) player_->pause();
  player_ = std::move(next);
}

// A mounted disk triggers an existence check but no load, so a file that became reachable since
// the last load gets its player here.
void ClipDetailController::ensurePlayer() {
  if (player_) return;
  const auto available = availablePath();
  if (!ClipDetailTexts::playerForm(row_.file, available.has_value())) return;
  player_ = services_.player(row_.file.id, *available);
}

void ClipDetailController::recheckExisting(std::function<void()> then) {
  // Every waiting continuation runs once the newest check is in: a later check never drops an earlier one's.
  if (then) waiting_ << std::move(then);
  // A counter apart from ticket_, so that a check does not cancel a load. If checks 1 and 2 are
  // under way with one continuation each, result 1 is ignored and result 2 runs both.
  const int ticket = ++checkTicket_;
  const QHash<QString, QString> where = roots(services_.volumes());
  const FileRow row = row_;
  const QList<FileRow> copies = copies_;
  Async::run(
      this, [where, row, copies] { return existingPlaces(where, row, copies); },
      [this, ticket](QSet<QString> existing) {
        if (ticket != checkTicket_) return;
        existing_ = std::move(existing);
        // The list is emptied before anything runs, so a continuation that asks for another check
        // queues on a new list and not on the one being walked. existing_ is already up to date
        // for them.
        const QList<std::function<void()>> waiting = std::exchange(waiting_, {});
        for (const auto& then : waiting) then();
        emit changed();
      });
}

void ClipDetailController::volumesChanged() {
  recheckExisting([this] {
    // Tested once the check is in, so a request dismissed meanwhile reveals nothing. If the file
    // is still out of reach, the request stays open for the next disk change.
    if (!askDisk_) return;
    const auto available = availablePath();
    if (!available) return;
    askDisk_ = false;
    services_.reveal(*available);
  });
}

QList<qint64> ClipDetailController::selectedIDs() const {
  QList<qint64> ids;
  // Rows without a database id are skipped, as keywords are attached by id.
  for (const FileRow& r : selected_)
    if (r.file.id) ids << *r.file.id;
  return ids;
}

void ClipDetailController::edit(std::function<void(AppDatabase&, const QList<qint64>&)> change) {
  const std::shared_ptr<AppDatabase> db = services_.db();
  const auto after = [this] {
    load();
    emit keywordsEdited();
  };
  if (!db) {
    after();
    return;
  }
  Async::run(
      this,
      [db, ids = selectedIDs(), change = std::move(change)] {
        // The ids were collected when the edit was asked for, so a selection changed since does
        // not redirect it. Exceptions stop here, and the reload follows in either case.
        try {
          change(*db, ids);
        } catch (...) {
          // Nothing is told: the chips show what the library reads back.
        }
      },
      after);
}

void ClipDetailController::add() {
  const QString keyword = ClipKeywords::trimmed(newKeyword_);
  if (keyword.isEmpty()) return;
  // The field empties at once, without waiting for the write; the lambda holds its own copy of the
  // keyword.
  newKeyword_.clear();
  emit changed();
  edit([keyword](AppDatabase& db, const QList<qint64>& ids) { db.addKeywords({keyword}, ids); });
}

void ClipDetailController::addSuggestion(const QString& keyword) {
  newKeyword_ = keyword;
  add();
}

void ClipDetailController::remove(const QString& keyword) {
  edit([keyword](AppDatabase& db, const QList<qint64>& ids) { db.removeKeywords({keyword}, ids); });
}

void ClipDetailController::block(const QString& keyword) {
  services_.blockKeyword(keyword);
  remove(keyword);
}

void ClipDetailController::rescanLostDisk() {
  const auto lost = lostRow();
  if (!lost) return;
  // The disk is searched for among those mounted now, and nothing starts if it has gone.
  for (const VolumeIdentity& v : services_.volumes())
    if (v.uuid == lost->volume.uuid) {
      services_.startScan(v);
      return;
    }
}

void ClipDetailController::openNearestFolder() {
  const auto lost = lostRow();
  if (!lost) return;
  const auto path = MountedPlaces::sourcePath(services_.volumes(), *lost);
  const auto root = MountedPlaces::rootOf(services_.volumes(), lost->volume.uuid);
  if (!path || !root) return;
  // Climbing the folders tests the disk at each step, so it is done on the pool and only the
  // opening comes back here.
  Async::run(
      this,
      [path = *path, root = *root] {
        return ClipAvailability::nearestFolder(path, root, [](const QString& p) { return QFileInfo::exists(p); });
      },
      [this](const QString& folder) { services_.open(folder); });
}

// Tries three things in order: reveal a place available now, wake the first sleeping disk that
// holds the file, or else ask for a disk. In the last case volumesChanged() completes the request.
void ClipDetailController::revealInFileManager() {
  if (const auto available = availablePath()) {
    services_.reveal(*available);
    return;
  }
  for (const FileRow& r : ClipAvailability::listed(row_, copies())) {
    if (!services_.isSleeping(r.volume.uuid)) continue;
    // Waking a disk may outlast the controller, and the continuation belongs to the service, hence
    // the guarded pointer. The new check is needed because files marked missing on that disk could
    // not be looked up while it was not mounted.
    QPointer<ClipDetailController> self(this);
    services_.wake(r.volume.uuid, QStringLiteral("pour l'ouvrir"), [self] {
      if (!self) return;
      self->recheckExisting([self] {
        if (const auto available = self->availablePath()) self->services_.reveal(*available);
      });
    });
    return;
  }
  askDisk_ = true;
  emit changed();
}

void ClipDetailController::openWithRawPlayer() {
  if (const auto available = availablePath()) services_.openWithRawPlayer(*available);
}
