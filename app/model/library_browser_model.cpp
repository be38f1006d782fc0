/*
 * Turns edits of the library screen's state, index changes and disk changes into searches. Such a
 * change rebuilds a search key, and a key that differs restarts a single-shot timer; reload then
 * gathers settings, disks and event holders, runs the search on the pool and lets finish put the
 * rows into the state. Integer tickets decide which answers still count. The totals, projects,
 * volumes and cameras are read separately, when the index version has moved. No search starts
 * before begin, and end drops whatever waits or runs.
 */
#include "app/model/library_browser_model.h"

#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/state/settings_writer.h"
#include "core/database/app_database.h"
#include "platform/async.h"

#include <QSettings>

namespace {
const QString showFoldersKey = QStringLiteral("showFolders");
}

LibraryBrowserModel::LibraryBrowserModel(SettingsModel& settings, LibraryModel& library, DisksModel& disks,
                                         Services services, QObject* parent)
    : QObject(parent), settings_(settings), library_(library), disks_(disks), services_(std::move(services)) {
  delay_.setSingleShot(true);
  delay_.setInterval(searchDelayMs);
  connect(&delay_, &QTimer::timeout, this, &LibraryBrowserModel::reload);
  connect(&library_, &LibraryModel::indexVersionChanged, this, &LibraryBrowserModel::keyMayHaveChanged);
  connect(&library_, &LibraryModel::eventChanged, this, &LibraryBrowserModel::keyMayHaveChanged);
  connect(&disks_, &DisksModel::volumesChanged, this, &LibraryBrowserModel::keyMayHaveChanged);
  showTeamDisks_ = settings_.settings().showTeamDisks;
  connect(&settings_, &SettingsModel::settingsChanged, this, [this] {
    placesMayHaveChanged();
    // The setting is no argument of the search key, so its change has to be noticed here and
    // searched again explicitly.
    const bool show = settings_.settings().showTeamDisks;
    if (show == showTeamDisks_) return;
    showTeamDisks_ = show;
    if (visiting_) reload();
  });
}

void LibraryBrowserModel::begin() {
  ++visits_;
  state_ = LibraryState();
  ++resultsVersion_;
  state_.showFolders = SettingsWriter::value(showFoldersKey, true).toBool();
  visiting_ = true;
  // With running_ at 4, both become 5: a late answer carrying ticket 4 no longer matches, and
  // searching() stays false until reload takes ticket 6.
  applied_ = ++running_;  // a search of the last visit still running is dropped
  ++listsTicket_;
  // Index versions count up from 0, so -1 matches none and the first reload of the visit reads the
  // lists again.
  listsVersion_ = -1;
  known_.clear();
  searchedEventDisks_.reset();
  // The key is stored here so that a signal arriving during the first wait, with nothing really
  // changed, does not restart the timer.
  key_ = LibraryQueryKey::of(state_, library_.indexVersion(), int(disks_.volumes().size()));
  delay_.start();
  // Words typed before the first results find the order of the worded searches read meanwhile: its read only
  // starts a thread of its own.
  if (const std::shared_ptr<AppDatabase>& db = library_.db()) db->expectWordedSearches();
  emit stateChanged();
}

void LibraryBrowserModel::end() {
  // A screen made before the last one went keeps the visit going.
  if (--visits_ > 0) return;
  // An end without a begin would leave -1 here, and a later visit shared by two screens would then
  // stop when the first of them goes.
  visits_ = 0;
  visiting_ = false;
  delay_.stop();
  applied_ = running_;  // whatever still runs is dropped
}

void LibraryBrowserModel::change(const std::function<void(LibraryState&)>& edit) {
  const bool folders = state_.showFolders;
  const bool whole = state_.wholeLibrary;
  edit(state_);
  // Done after the edit, so a folder or disk filter set by the same edit that switches the scope
  // is dropped too.
  if (state_.wholeLibrary != whole) {
    state_.filters.folder.reset();
    state_.filters.volumeUUIDs.reset();
  }
  if (state_.showFolders != folders) SettingsWriter::setInBackground(showFoldersKey, state_.showFolders);
  // The file open in the lightbox becomes the whole selection; an index outside the rows, or a row
  // without an id, leaves the selection alone.
  if (state_.lightbox && *state_.lightbox >= 0 && *state_.lightbox < state_.rows.size())
    if (const auto& id = state_.rows[*state_.lightbox].file.id) state_.selection = {*id};
  emit stateChanged();
  keyMayHaveChanged();
}

void LibraryBrowserModel::keyMayHaveChanged() {
  if (!visiting_) return;
  const LibraryQueryKey key = LibraryQueryKey::of(state_, library_.indexVersion(), int(disks_.volumes().size()));
  if (key_ && *key_ == key) return;
  key_ = key;
  delay_.start();  // a wait still running is cancelled and never searches
}

LibraryEnvironment LibraryBrowserModel::environment() const {
  LibraryEnvironment env;
  env.event = library_.event();
  env.settings = settings_.settings();
  for (const VolumeIdentity& v : disks_.volumes()) env.mounted.insert(v.uuid);
  if (services_.teamHolders) env.holders = services_.teamHolders();
  // Needs the holders and settings filled in just above.
  env.hidden = SearchScopes::hiddenTeamVolumes(env.holders, disks_.volumes(), env.settings);
  env.stationDisks = holders().stationDisks;
  return env;
}

LibraryBrowserModel::Holders LibraryBrowserModel::holders() const {
  Holders out;
  // With no event running the holders keep their default values, so the end of an event compares
  // as a change in placesMayHaveChanged.
  if (!library_.event()) return out;
  out.monteur = settings_.settings().eventRole == StationRole::monteur;
  out.editorName = settings_.editorName();
  if (services_.stations)
    for (const StationStatus& s : services_.stations()) {
      out.stations.append({s.name, s.workDisk});
      if (s.workUUID) out.stationDisks.append(*s.workUUID);
    }
  // centralDisks stays absent when no status could be read, which differs from an empty list: a
  // central computer that names no disk.
  if (services_.centralStatus)
    if (const std::optional<EventStatus> central = services_.centralStatus()) {
      QStringList names;
      for (const EventStatus::Disk& d : central->disks) names.append(d.name);
      out.centralDisks = names;
    }
  return out;
}

LibraryTexts::EventContext LibraryBrowserModel::eventContext() const {
  LibraryTexts::EventContext context;
  context.event = library_.event();
  context.monteur = settings_.settings().eventRole == StationRole::monteur;
  context.editorName = settings_.editorName();
  Holders h = holders();
  context.stations = std::move(h.stations);
  context.centralDisks = std::move(h.centralDisks);
  context.twins = LibraryTexts::twins(volumes_);
  return context;
}

void LibraryBrowserModel::placesMayHaveChanged() {
  Holders now = holders();
  if (now == holdersSeen_) return;
  // Station disks are not part of the search key, so a change of them calls reload directly; a
  // change of names or role alone redraws the place texts without a search.
  const bool scope = now.stationDisks != holdersSeen_.stationDisks;
  holdersSeen_ = std::move(now);
  ++placesVersion_;
  emit stateChanged();
  if (scope && visiting_) reload();
}

QList<VolumeRecord> LibraryBrowserModel::offeredVolumes() const {
  return LibrarySearch::scoped(volumes_, state_, environment());
}

void LibraryBrowserModel::reload() {
  // A direct call replaces the search still waiting, which would otherwise run a second time for
  // the same state.
  delay_.stop();
  if (!visiting_) return;
  const LibraryEnvironment env = environment();
  const std::optional<QSet<QString>> eventDisks = LibrarySearch::eventDisks(state_, env);
  // Following the event's disks may edit the state, so the key is taken again to match it and the
  // request is built only afterwards.
  if (LibrarySearch::followEventDisks(state_, searchedEventDisks_, eventDisks)) {
    key_ = LibraryQueryKey::of(state_, library_.indexVersion(), int(disks_.volumes().size()));
    emit stateChanged();
  }
  searchedEventDisks_ = eventDisks;
  LibrarySearchRequest request = LibrarySearch::request(state_, env, QDateTime::currentDateTime());
  // Sub-projects known for an older index must not enter the request. readLists records the new
  // version at once, so another reload meanwhile does not read the lists twice.
  if (listsVersion_ != library_.indexVersion()) {
    known_.clear();
    readLists();
  }
  request.known = known_;
  const int ticket = ++running_;
  ++searchesStarted_;
  emit searchStarted();
  Async::run(
      this, [db = library_.db(), request] { return LibrarySearch::run(db.get(), request); },
      [this, ticket](LibrarySearchResult result) { finish(ticket, std::move(result)); });
}

void LibraryBrowserModel::finish(int ticket, LibrarySearchResult result) {
  if (ticket != running_ || !visiting_) return;  // an older query's results, or the screen has gone
  applied_ = ticket;
  // If the index moved from 7 to 8 during the search, what it learned belongs to 7 and is not
  // kept; the rows are still shown until the next search.
  if (listsVersion_ == library_.indexVersion()) known_ = std::move(result.known);
  LibrarySearch::apply(state_, std::move(result));
  ++resultsVersion_;
  emit resultsChanged();
  emit stateChanged();
}

void LibraryBrowserModel::readLists() {
  listsVersion_ = library_.indexVersion();
  const int ticket = ++listsTicket_;
  Async::run(
      this, [db = library_.db()] { return LibrarySearch::lists(db.get()); },
      [this, ticket](LibraryLists lists) {
        if (ticket != listsTicket_ || !visiting_) return;
        state_.stats = lists.stats;
        projects_ = std::move(lists.projects);
        // The results name their disks again when a disk of one name comes or goes.
        if (LibraryTexts::twins(lists.volumes) != LibraryTexts::twins(volumes_)) ++placesVersion_;
        volumes_ = std::move(lists.volumes);
        cameras_ = std::move(lists.cameras);
        emit stateChanged();
      });
}

void LibraryBrowserModel::setLibraryVolume(const std::optional<QString>& uuid) {
  // Repeating the pending request signals nothing: it has to be cleared before the same disk can
  // be asked for again.
  if (libraryVolume_ == uuid) return;
  libraryVolume_ = uuid;
  emit libraryVolumeChanged();
}
