/*
 * Builds the list of status reports the phone page reads, as JSON bytes kept in a cache. The work
 * has two halves: snapshot() copies what the models hold on the main thread, then build() reads
 * the library and the disks' free space in the background from that copy alone. refresh() joins
 * them, one build at a time, and stores the result under lock_. json() may be called from another
 * thread: it returns the cache, or asks for a refresh and waits a bounded time. Free space seen by
 * a build goes back to the settings, so that a disk unplugged later still shows it.
 */
#include "app/status_page/status_reporter.h"

#include "app/ai/ai_describer.h"
#include "app/cards/import_job.h"
#include "app/cards/library_guard.h"
#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/event/studio_controller.h"
#include "app/model/archives_model.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "core/events/event_status.h"
#include "core/status/status_page.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"
#include "platform/volume_info.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace {

// The page's word for a copy's phase; a failed copy is called "error" there, the same word
// currentTransfers() gives a failed import.
QString state(CopyProgress::Phase::Kind kind) {
  switch (kind) {
    case CopyProgress::Phase::Kind::copying: return QStringLiteral("copying");
    case CopyProgress::Phase::Kind::verifying: return QStringLiteral("verifying");
    case CopyProgress::Phase::Kind::done: return QStringLiteral("done");
    case CopyProgress::Phase::Kind::failed: return QStringLiteral("error");
  }
  return QStringLiteral("copying");
}

// The card's note and light on the page, by its state.
std::pair<QString, QString> cardLook(EventCard::State s) {
  using S = EventCard::State;
  // Green goes only with the notes that say the card can be formatted, red with an incomplete
  // copy, orange with the rest.
  const QString orange = QStringLiteral("orange"), green = QStringLiteral("green");
  switch (s) {
    case S::waiting: return {QStringLiteral("Attends · pas encore copiée"), orange};
    case S::running: return {QStringLiteral("Attends · copie en cours"), orange};
    case S::workOnly: return {QStringLiteral("Attends · Sauvegarde pas encore vérifiée"), orange};
    case S::mirrored: return {QStringLiteral("Formatable · vérifiée sur Travail et Sauvegarde"), green};
    case S::archived: return {QStringLiteral("Formatable · vérifiée sur Travail, Sauvegarde et Archive"), green};
    case S::error: return {QStringLiteral("Problème · copie incomplète"), QStringLiteral("red")};
    case S::backup: return {QStringLiteral("Formatable · vérifiée sur ce disque et l'ordinateur central"), green};
    case S::partial: return {QStringLiteral("Attends · fichiers de la carte pas encore importés"), orange};
  }
  // A value outside the enumeration gets no note and stays orange, so it never reads as a card
  // that can be formatted.
  return {{}, orange};
}

// The same rule dates the stations' reports and the central computer's: past it, their disks are
// listed as offline.
bool fresh(const QDateTime& updated, const QDateTime& now) { return EventExchange::connected(updated, now); }

}  // namespace

StatusReporter::StatusReporter(Parts parts, Services services, QObject* parent)
    : QObject(parent), parts_(parts), services_(std::move(services)) {}

StatusReporter::~StatusReporter() = default;

// Whole seconds left, rounded down and never negative: 90.5 s ahead gives 90, a finish time 3 s
// past gives 0. Without a finish time the result stays empty, which is not the same as 0.
std::optional<qint64> StatusReporter::etaSeconds(const std::optional<QDateTime>& finishAt, const QDateTime& now) {
  if (!finishAt) return std::nullopt;
  return std::max<qint64>(0, now.msecsTo(*finishAt) / 1000);
}

StatusReport::Transfer StatusReporter::transfer(const EventStatus::Transfer& t, const QString& project,
                                                const QDateTime& now) {
  // The kind is read from the words of the label, case included, and the first match wins: a label
  // naming both "Sauvegarde" and "Archive" is a backup. A label with none of the words counts as
  // an import.
  QString kind = QStringLiteral("import");
  if (t.label.contains(QLatin1String("Sauvegarde")))
    kind = QStringLiteral("backup");
  else if (t.label.contains(QLatin1String("Archive")))
    kind = QStringLiteral("archive");
  else if (t.label.contains(QLatin1String("monteurs")))
    kind = QStringLiteral("sync");
  // The state is "copying" for each transfer another computer lists.
  return {t.label, project, kind, t.done, t.total, etaSeconds(t.finishAt, now), QStringLiteral("copying")};
}

// Gathers this computer's copies: the import jobs first, then the event's backup and archive, the
// separate archive job and the editors' disks. The project given is the event's, used for the
// event's own two copies; the others carry theirs.
QList<StatusReport::Transfer> StatusReporter::currentTransfers(const QDateTime& now, const QString& project) const {
  QList<StatusReport::Transfer> out;
  using Step = ImportJob::Step;
  for (const ImportJob& job : parts_.imports.jobs()) {
    if (job.step == Step::waiting) continue;
    // A finished job stays on the page for ten minutes: at 599,999 ms it is still listed, at
    // 600,000 it is gone. A job without a finish time is not aged.
    if (job.finishedAt && job.finishedAt->msecsTo(now) >= 600'000) continue;
    StatusReport::Transfer t;
    t.card = job.title;
    t.project = job.project;
    t.kind = QStringLiteral("import");
    if (job.progress) {
      t.doneBytes = job.progress->bytesDone;
      t.totalBytes = job.progress->bytesTotal;
      // A copy stopped by a pulled card or disk keeps its last progress, finish time included: nothing is left
      // to wait for.
      if (job.step != Step::failed && job.step != Step::done) t.etaSeconds = etaSeconds(job.progress->finishAt, now);
    } else {
      // Before the first progress, the job's own size gives the page a total to show.
      t.totalBytes = job.bytes;
    }
    // Steps other than these three read as "copying"; waiting jobs were left out above.
    t.state = job.step == Step::verifying ? QStringLiteral("verifying")
              : job.step == Step::failed  ? QStringLiteral("error")
              : job.step == Step::done    ? QStringLiteral("done")
                                          : QStringLiteral("copying");
    out.append(t);
  }
  // The fields are filled by position, so a change of order in StatusReport::Transfer must be
  // followed here and in transfer().
  auto add = [&](const CopyProgress& p, const QString& card, const QString& proj, const QString& kind) {
    out.append({card, proj, kind, p.bytesDone, p.bytesTotal, etaSeconds(p.finishAt, now), state(p.phase.kind)});
  };
  const EventController& e = parts_.events;
  // Busy and progress are tested together because a copy can be busy with no progress yet, and the
  // progress is dereferenced.
  if (e.mirrorBusy() && e.mirrorProgress()) add(*e.mirrorProgress(), QStringLiteral("Sauvegarde"), project, "backup");
  if (e.archiveBusy() && e.archiveProgress()) add(*e.archiveProgress(), QStringLiteral("Archive"), project, "archive");
  if (const auto& job = parts_.archives.archiveJob(); job && !job->finished && job->progress)
    add(*job->progress, QStringLiteral("Archive"), job->project, QStringLiteral("archive"));
  // busy() holds the name of the project being synced, which becomes the transfer's project.
  if (parts_.studio.busy() && parts_.studio.progress())
    add(*parts_.studio.progress(), QStringLiteral("Disques des monteurs"), *parts_.studio.busy(),
        QStringLiteral("sync"));
  return out;
}

// The first match wins, and the active event goes before the settings: a disk kept in the settings
// for backups but used as the event's work disk reads "travail". The editors' disks come last, so
// a disk with another role keeps that one.
QString StatusReporter::diskRole(const QString& uuid) const {
  if (const auto& event = parts_.library.event()) {
    if (event->workUUID == uuid) return QStringLiteral("travail");
    // With no backup or archive disk chosen, the optional is empty and equals no identity.
    if (event->mirrorUUID == uuid) return QStringLiteral("sauvegarde");
    if (event->archiveUUID == uuid) return QStringLiteral("archive");
  }
  const AppSettings& s = parts_.settings.settings();
  auto in = [&](const QList<DiskRole>& roles) {
    return std::any_of(roles.begin(), roles.end(), [&](const DiskRole& r) { return r.uuid == uuid; });
  };
  if (in(s.workDisks)) return QStringLiteral("travail");
  if (in(s.backupDisks)) return QStringLiteral("sauvegarde");
  if (in(s.archiveDisks)) return QStringLiteral("archive");
  if (s.studioBackup == uuid) return QStringLiteral("sauvegarde");
  if (s.studioDisks.contains(uuid)) return QStringLiteral("monteur");
  return QStringLiteral("autre");
}

// Lists the disks the other computers report: each station's work disk, then the disks of the
// central computer. Its own name is skipped in both, since this computer's disks are listed from
// what is mounted here.
QList<StatusReport::Disk> StatusReporter::otherMacDisks(const QDateTime& now, const QString& me) const {
  QList<StatusReport::Disk> out;
  for (const StationStatus& st : parts_.share.stations()) {
    if (st.name == me || !st.workDisk) continue;
    const bool on = fresh(st.updated, now);
    // A report too old to count as connected shows the disk offline, last seen when that report
    // was written; a recent one needs no date.
    out.append(StatusReport::Disk(*st.workDisk, QStringLiteral("monteur"), st.workFree, std::nullopt, on,
                                  on ? std::nullopt : std::optional<QDateTime>(st.updated), st.name));
  }
  if (const auto& central = parts_.share.status(); central && central->central != me) {
    const bool on = fresh(central->updated, now);
    for (const EventStatus::Disk& d : central->disks) {
      const QString lower = d.role.toLower();
      // Role words from the central computer are put in lower case, and those outside the three
      // known ones become "autre", so the page meets only words diskRole() also uses.
      const QString role =
          lower == QLatin1String("travail") || lower == QLatin1String("sauvegarde") || lower == QLatin1String("archive")
              ? lower
              : QStringLiteral("autre");
      out.append(StatusReport::Disk(d.name, role, d.free, std::nullopt, on,
                                    on ? std::nullopt : std::optional<QDateTime>(central->updated), central->central));
    }
  }
  return out;
}

// Copies everything build() needs, so that no model is read away from the main thread. Data that
// build() comes to need has to be added to the snapshot here.
StatusReporter::Snapshot StatusReporter::snapshot() const {
  Snapshot s;
  // One time serves the whole snapshot, so ages and remaining times in all the reports are
  // measured from the same moment.
  s.now = services_.now ? services_.now() : QDateTime::currentDateTimeUtc();
  s.me = EventShare::name();
  const AppSettings& set = parts_.settings.settings();
  const std::optional<EventRecord>& event = parts_.library.event();
  const QString project = event ? event->project : QString();

  StatusReport& r = s.base;
  r.mac = s.me;
  r.role = StatusReport::roleFor(set.archiveStation, event.has_value(), int(set.eventRole), set.studioMode);
  r.sentAt = s.now;
  if (event) r.shoot = StatusReport::Shoot{event->project, true};
  r.transfers = currentTransfers(s.now, project);
  if (event)
    for (const EventCard& card : parts_.events.cards()) {
      const auto [note, light] = cardLook(card.state);
      r.cards.append({card.label, light, note});
    }
  // The sync line appears only on the central computer, in studio mode, with an event active.
  if (set.eventRole == StationRole::central && set.studioMode && !project.isEmpty())
    if (const auto summary = parts_.studio.summary(project)) {
      StatusReport::Sync sync{summary->text, parts_.studio.lastSync(), std::nullopt};
      // Without a status for the project the count of conflicts stays empty, which differs from
      // zero conflicts.
      if (const auto it = parts_.studio.status().constFind(project); it != parts_.studio.status().cend())
        sync.conflicts = it->conflicts.size();
      r.sync = sync;
    }
  QStringList failed;
  // No ten-minute limit here, unlike the transfers: a failed import stays in the alerts as long as
  // its job is in the list.
  for (const ImportJob& job : parts_.imports.jobs())
    if (job.step == ImportJob::Step::failed) failed << job.title;
  r.alerts =
      StatusReport::alertsFor(parts_.window.lastError().has_value(), parts_.studio.message().has_value(), failed);
  r.event = StatusReport::Event{event.has_value(), event ? std::optional<QString>(event->project) : std::nullopt,
                                event ? std::optional<QDateTime>(event->startedAt) : std::nullopt};
  // The project comes from the active event, else from the one chosen for the cards, else from the
  // last one used.
  if (event)
    r.project = event->project;
  else if (parts_.cards.selectedProject())
    r.project = parts_.cards.selectedProject();
  else
    r.project = set.lastProject;
  if (const auto& st = parts_.describer.status()) r.analysis = StatusReport::Analysis{st->first, st->second};
  r.appVersion = services_.appVersion ? services_.appVersion() : QString();
  // The date of the last backup is filled in by build(), which dereferences r.backups: it has to
  // be set here even when nothing is pending.
  r.backups = StatusReport::Backups{parts_.projects.pendingBackupCount(), std::nullopt};

  // The other computers of the event.
  for (const StationStatus& st : parts_.share.stations()) {
    if (st.name == s.me) continue;
    // Another computer's report starts without disks or cards; its disks are listed in this
    // computer's report through otherMacDisks().
    StatusReport o(st.name, QStringLiteral("poste"), st.updated,
                   st.project ? std::optional<StatusReport::Shoot>(StatusReport::Shoot{*st.project, true})
                              : std::nullopt,
                   {}, {}, std::nullopt, {});
    for (const EventStatus::Transfer& t : st.transfers)
      o.transfers.append(transfer(t, st.project.value_or(QString()), s.now));
    s.others.append(o);
  }
  if (const auto& central = parts_.share.status(); central && central->central != s.me) {
    StatusReport o(central->central, QStringLiteral("central"), central->updated,
                   StatusReport::Shoot{central->project, true}, {}, {}, std::nullopt, {});
    for (const EventStatus::Transfer& t : central->transfers) o.transfers.append(transfer(t, central->project, s.now));
    // The light follows canFormat first. Red is then recognised by the state's text starting with
    // "Problème", so a change to that wording would turn the light orange.
    for (const EventStatus::Card& c : central->cards)
      o.cards.append({c.label,
                      c.canFormat                                      ? QStringLiteral("green")
                      : c.state.startsWith(QStringLiteral("Problème")) ? QStringLiteral("red")
                                                                       : QStringLiteral("orange"),
                      c.state});
    s.others.append(o);
  }

  // What the details need.
  s.db = parts_.library.db();
  s.mounted = parts_.disks.externalDisks();
  s.otherMacDisks = otherMacDisks(s.now, s.me);
  s.roleUUIDs = set.roleUUIDs();
  // Gathers the identities whose role and sleep are looked up below: disks with a role, mounted
  // disks, those held by the team, the event's, the editors' and those with a remembered free
  // space. A set, so that a disk found in several places is looked up once.
  QSet<QString> known = s.roleUUIDs;
  for (const VolumeIdentity& v : s.mounted) known.insert(v.uuid);
  s.holders = services_.teamHolders ? services_.teamHolders() : QList<TeamHolder>{};
  for (const TeamHolder& h : s.holders) known.insert(h.volumeUUID);
  if (event)
    known << event->workUUID << event->mirrorUUID.value_or(QString()) << event->archiveUUID.value_or(QString());
  known.unite(QSet<QString>(set.studioDisks.begin(), set.studioDisks.end()));
  if (set.studioBackup) known.insert(*set.studioBackup);
  s.lastFree = set.diskLastFree;
  for (auto it = s.lastFree.cbegin(); it != s.lastFree.cend(); ++it) known.insert(it.key());
  // Roles and sleep of every identity the library may name are settled here, on the main thread.
  for (const QString& uuid : std::as_const(known)) s.roles.insert(uuid, diskRole(uuid));
  // Kept as a set of the sleeping ones, so that build() does not have to call the service from its
  // own thread.
  if (services_.isSleeping)
    for (const QString& uuid : std::as_const(known))
      if (services_.isSleeping(uuid)) s.sleeping.insert(uuid);
  s.team = services_.teamReport ? services_.teamReport() : std::nullopt;
  // Unlike r.project above, this does not fall back on the last project used: it may stay empty.
  if (event)
    s.currentProject = event->project;
  else
    s.currentProject = parts_.cards.selectedProject();
  // The function itself is handed over, not its answers: build() calls it in the background, so it
  // has to work off the main thread.
  s.space = services_.space;
  return s;
}

// Works from the snapshot alone and runs off the main thread. It returns the reports with the free
// space read on the way, which refresh() passes to remember().
StatusReporter::Built StatusReporter::build(const Snapshot& s) {
  Built out;
  StatusReport r = s.base;
  // An identity the snapshot did not settle gets "autre", the word diskRole() ends on when nothing
  // matches.
  auto role = [&](const QString& uuid) { return s.roles.value(uuid, QStringLiteral("autre")); };

  QList<AppDatabase::IngestSummary> ingests;
  QHash<QString, QList<StatusReport::DiskProject>> byVolume;
  QList<VolumeRecord> records;
  QList<AppDatabase::ProjectSummary> projects;
  if (s.db) {
    // Each read of the library fails on its own: its list stays empty and the rest of the report
    // is still made.
    try {
      ingests = s.db->recentIngestSummaries(10);
    } catch (const std::exception&) {
    }
    byVolume = LibraryGuard::dbTry(QStringLiteral("projets de chaque disque"), [&] {
                 return s.db->projectsByVolume(30);
               }).value_or(QHash<QString, QList<StatusReport::DiskProject>>{});
    try {
      records = s.db->volumes();
    } catch (const std::exception&) {
    }
    try {
      projects = s.db->projectSummaries(20);
    } catch (const std::exception&) {
    }
  }

  QList<StatusReport::RecentImport> recent;
  for (const auto& summary : ingests) recent.append(StatusReport::RecentImport::from(summary));
  r.recentImports = recent;
  // The last backup is the latest recent import with two copies. With imports ended at 9:00 (two
  // copies), 10:00 (two) and 11:00 (one), it is 10:00. Only the ten summaries read above are
  // looked at.
  for (const auto& i : recent)
    if (i.copies == 2 && (!r.backups->lastAt || i.finishedAt > *r.backups->lastAt)) r.backups->lastAt = i.finishedAt;

  QSet<QString> mountedIds;
  for (const VolumeIdentity& v : s.mounted) mountedIds.insert(v.uuid);
  // Disks that are plugged in here or have a role here count as this computer's own, even if a
  // teammate holds them too; teamDisks() is given the same set.
  QSet<QString> mine = mountedIds;
  mine.unite(s.roleUUIDs);
  QSet<QString> teamOnly;
  for (const TeamHolder& h : s.holders)
    if (!mine.contains(h.volumeUUID)) teamOnly.insert(h.volumeUUID);
  // Known disks that are not plugged in. Network volumes ("net:") are left out, and so are disks
  // only the team holds, which teamDisks() adds further down.
  QList<VolumeRecord> offline;
  for (const VolumeRecord& rec : records)
    if (!mountedIds.contains(rec.uuid) && !rec.uuid.startsWith(QLatin1String("net:")) && !teamOnly.contains(rec.uuid))
      offline.append(rec);
  // Last seen first. A disk with no date takes one in the far past and goes to the end; equal
  // dates keep the order of the library.
  std::stable_sort(offline.begin(), offline.end(), [](const VolumeRecord& a, const VolumeRecord& b) {
    const QDateTime far = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2);
    return a.lastSeen.value_or(far) > b.lastSeen.value_or(far);
  });

  // The phone lists every disk the library knows, plugged or not: two of one name each carry their mark, as in the
  // sidebar, so that a plugged disk and an unplugged one of its name read apart.
  QHash<QString, QString> names;
  QHash<QString, qint64> capacity;
  for (const VolumeRecord& rec : records) {
    names.insert(rec.uuid, rec.displayName());
    if (rec.capacity && !capacity.contains(rec.uuid)) capacity.insert(rec.uuid, *rec.capacity);
  }
  // The marks depend on the whole list, so mounted, unplugged and team disks are gathered before a
  // single name is written. A team disk the library has no name for cannot be compared and is left
  // out.
  QList<TwinDisks::Shown> known;
  for (const VolumeIdentity& v : s.mounted) known.append({v.uuid, v.name});
  for (const VolumeRecord& rec : offline) known.append({rec.uuid, rec.displayName()});
  for (const QString& uuid : std::as_const(teamOnly))
    if (names.contains(uuid)) known.append({uuid, names.value(uuid)});
  const QHash<QString, QString> twins = TwinDisks::marks(known);
  // The names are marked in place because teamDisks() receives them below.
  for (auto it = names.begin(); it != names.end(); ++it) *it = TwinDisks::among(*it, it.key(), twins);

  QList<StatusReport::Disk> disks;
  for (const VolumeIdentity& v : s.mounted) {
    // Free and total space stay empty for a network volume, a volume without a root path, or when
    // no space service was given.
    std::optional<qint64> free, total;
    if (!v.uuid.startsWith(QLatin1String("net:")) && v.rootPath && s.space)
      std::tie(free, total) = s.space(*v.rootPath);
    StatusReport::Disk d(TwinDisks::among(v.name, v.uuid, twins), role(v.uuid), free, total, true, std::nullopt,
                         std::nullopt);
    if (byVolume.contains(v.uuid)) d.projects = byVolume.value(v.uuid);
    disks.append(d);
    // Only a size really read is remembered; an empty one would otherwise wipe the last known
    // value.
    if (free) out.freeSeen.insert(v.uuid, *free);
  }
  disks << s.otherMacDisks;

  for (const VolumeRecord& rec : offline) {
    // For an unplugged disk the free space is the last one saved by remember(), and the capacity
    // is the library's.
    StatusReport::Disk d(TwinDisks::among(rec.displayName(), rec.uuid, twins), role(rec.uuid),
                         s.lastFree.contains(rec.uuid) ? std::optional<qint64>(s.lastFree.value(rec.uuid))
                                                       : std::nullopt,
                         rec.capacity, false, rec.lastSeen, std::nullopt);
    // A sleeping disk shows as asleep instead of with a last-seen date.
    if (s.sleeping.contains(rec.uuid)) {
      d.sleeping = true;
      d.lastSeenAt.reset();
    }
    if (byVolume.contains(rec.uuid)) d.projects = byVolume.value(rec.uuid);
    disks.append(d);
  }
  disks << StatusReport::teamDisks(s.holders, mine, names, capacity, byVolume);
  // The limit cuts from the end, so the order above decides what stays. With 3 mounted disks, 2
  // from other computers and 50 unplugged, 35 unplugged ones are kept and no team disk.
  if (disks.size() > 40) disks.resize(40);
  r.disks = disks;
  r.team = s.team;
  r.projects = StatusReport::projectsFor(projects, s.currentProject);

  // This computer's report comes first in the list, the others follow.
  out.reports.append(r);
  out.reports << s.others;
  return out;
}

namespace {

// Milliseconds that only move forward, so a change of the system clock cannot make the cache look
// fresh or old.
qint64 steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Gives the cached list, waiting for a newer one only when called from another thread. On the
// object's own thread it returns what there is: waiting there would block the very thread that has
// to do the refresh.
QByteArray StatusReporter::json() {
  // Tells the timer in follow() that the page is being read; it is noted even when the cache
  // answers.
  askedAt_ = QDateTime::currentMSecsSinceEpoch();
  const qint64 asked = steadyMs();
  std::unique_lock guard(lock_);
  const bool fresh = !cache_.isEmpty() && asked - cacheAt_ <= freshMs;
  if (!fresh && QThread::currentThread() != thread()) {
    // The model is read on the main thread: a build is asked there and its list awaited, within a bound.
    QMetaObject::invokeMethod(
        this,
        [this] {
          // A build already running read the models before this request, so its list would be too
          // old: one more is asked for when it ends. Being queued, this runs on the object's own
          // thread, where building_ and again_ need no lock.
          if (building_)
            again_ = true;
          else
            refresh();
        },
        Qt::QueuedConnection);
    // The wait releases lock_ so that refresh() can store its list, and ends once the models were
    // read at or after the request. Asked at 5,000, a list read at 4,800 does not end it; the next
    // one, read at 5,100, does. When the time runs out, the older list is returned.
    built_.wait_for(guard, std::chrono::milliseconds(waitMs), [&] { return cacheAt_ >= asked; });
  }
  return cache_.isEmpty() ? QByteArrayLiteral("[]") : cache_;
}

// One build at a time: a call made while one runs returns at once, and its done is not called.
void StatusReporter::refresh(const std::function<void()>& done) {
  if (building_) return;
  building_ = true;
  // Taken before the models are read, so the cache never claims to be newer than its contents.
  const qint64 readAt = steadyMs();
  const Snapshot s = snapshot();
  Async::run(
      this, [s] { return build(s); },
      [this, done, readAt](const Built& built) {
        // Cleared first, so that done() or the repeat below can start the next build.
        building_ = false;
        // Encoded before taking lock_, so that readers wait only for the swap of the bytes.
        const QByteArray bytes = StatusPage::encode(built.reports);
        {
          const std::lock_guard guard(lock_);
          cache_ = bytes;
          cacheAt_ = readAt;
        }
        // Wakes every waiting json(), since one list can answer several requests; each checks for
        // itself whether it is recent enough.
        built_.notify_all();
        remember(built.freeSeen);
        if (done) done();
        // The flag is cleared before the repeat, so several requests made during one build lead to
        // a single further build.
        if (std::exchange(again_, false)) refresh();
      });
}

// Switches the regular refresh on or off; asking twice for the same state changes nothing.
void StatusReporter::follow(bool on) {
  if (!on) {
    delete timer_;
    timer_ = nullptr;
    return;
  }
  if (timer_) return;
  timer_ = new QTimer(this);
  timer_->setInterval(1000);
  connect(timer_, &QTimer::timeout, this, [this] {
    // Only while the page is read: a phone asks every 5 seconds.
    const bool followed = QDateTime::currentMSecsSinceEpoch() - askedAt_.load() < 60'000;
    // The cache is shared with the threads that call json(), so even this test needs the lock,
    // released before refresh().
    bool empty;
    {
      const std::lock_guard guard(lock_);
      empty = cache_.isEmpty();
    }
    // With no reader for a minute the ticks build nothing, except while there is no list yet, so
    // that the first phone finds one.
    if (followed || empty) refresh();
  });
  timer_->start();
  // The first list is started at once instead of after the first tick.
  refresh();
}

// Gathers the changed sizes in freeToSave_ from build to build and writes them to the settings
// together. Sizes found too soon after a save are kept for a later call.
void StatusReporter::remember(const QMap<QString, qint64>& freeSeen) {
  const QMap<QString, qint64>& saved = parts_.settings.settings().diskLastFree;
  for (auto it = freeSeen.cbegin(); it != freeSeen.cend(); ++it)
    if (!saved.contains(it.key()) || saved.value(it.key()) != it.value()) freeToSave_.insert(it.key(), it.value());
  if (freeToSave_.isEmpty()) return;
  // The settings file is written at most once a minute, however often the page is read.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // A save dated ahead (the clock was set back) is old, else nothing would be saved until the clock caught up.
  if (savedAt_.isValid() && savedAt_ <= now && savedAt_.msecsTo(now) < qint64(services_.rememberEvery * 1000)) return;
  savedAt_ = now;
  // The pending sizes are taken out before the save, leaving an empty list for the next builds to
  // fill.
  const QMap<QString, qint64> changes = std::exchange(freeToSave_, {});
  parts_.settings.changeSettings([&changes](AppSettings& st) {
    // Merged disk by disk: a disk that is not plugged in now keeps the size saved for it earlier.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) st.diskLastFree.insert(it.key(), it.value());
  });
}
