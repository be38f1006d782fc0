// Which disk plays which role, their comings and goings, their space, and the battery.
#include "app/cards/import_job.h"
#include "app/event/event_controller.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/event/event_space.h"
#include "app/model/settings_model.h"
#include "common/french_counts.h"
#include "common/platform_words.h"
#include "core/volumes/twin_disks.h"
#include "platform/async.h"

// Ties the event's three disks, known by UUID, to the volumes plugged in now, and acts when one
// arrives, leaves or fills up. A mount goes through role() to a journal line, then starts the work
// that disk was missing. Space is measured in a round trip: checkSpace() gathers targets, a
// background job reads them, and spaceMeasured() publishes the result and raises alerts through
// warnSpace(). The battery check follows the same ask-then-answer path. Flags keep one reading of
// each kind in flight, and remembered alert levels keep a lasting condition from being announced
// at every check.
std::optional<VolumeIdentity> EventController::volume(const std::optional<QString>& uuid) const {
  if (!uuid) return std::nullopt;
  return DisksModel::firstWithUUID(parts_.disks.volumes(), *uuid);
}

QString EventController::shownName(const QString& name, const QString& uuid) const {
  return TwinDisks::besidePlugged(name, uuid, parts_.disks.volumes());
}

// Compares UUIDs with the event record and not with the mounted volumes, so it still answers for a
// disk that has just been unplugged.
std::optional<QString> EventController::role(const QString& uuid) const {
  const std::optional<EventRecord>& ev = event();
  if (!ev) return std::nullopt;
  // Tested in this order: a disk that holds two roles is named by the first.
  if (ev->workUUID == uuid) return QStringLiteral("Travail");
  if (ev->mirrorUUID == uuid) return QStringLiteral("Sauvegarde");
  if (ev->archiveUUID == uuid) return QStringLiteral("Archive");
  return std::nullopt;
}

bool EventController::mirrorMounted() const {
  const std::optional<EventRecord>& ev = event();
  return ev && volume(ev->mirrorUUID).has_value();
}

bool EventController::archiveMounted() const {
  const std::optional<EventRecord>& ev = event();
  return ev && volume(ev->archiveUUID).has_value();
}

namespace {

// Jobs are tied to the event by project name. A waiting job counts as much as one copying, while a
// finished or failed job has nothing more to write.
bool importsInto(const ImportJob& job, const EventRecord& ev) {
  if (job.project != ev.project) return false;
  switch (job.step) {
    case ImportJob::Step::waiting:
    case ImportJob::Step::preparing:
    case ImportJob::Step::copying:
    case ImportJob::Step::verifying: return true;
    case ImportJob::Step::done:
    case ImportJob::Step::failed: return false;
  }
  return false;
}

}  // namespace

bool EventController::importRunning() const {
  const std::optional<EventRecord>& ev = event();
  if (!ev) return false;
  const QList<ImportJob>& jobs = parts_.imports.jobs();
  return std::any_of(jobs.begin(), jobs.end(), [&](const ImportJob& j) { return importsInto(j, *ev); });
}

// Bytes that unfinished imports still have to write, each job prorated by its progress: a job of
// 40 GB with 10 of 40 GB done counts for 40 × 0.75 = 30 GB.
qint64 EventController::pendingImportBytes() const {
  const std::optional<EventRecord>& ev = event();
  if (!ev) return 0;
  qint64 total = 0;
  for (const ImportJob& j : parts_.imports.jobs()) {
    if (!importsInto(j, *ev)) continue;
    // Without a usable total the whole job is counted, which also keeps the division below from
    // dividing by zero.
    if (!j.progress || j.progress->bytesTotal < 1) {
      total += j.bytes;
    } else {
      const double left = 1.0 - double(j.progress->bytesDone) / double(j.progress->bytesTotal);
      total += qint64(double(j.bytes) * left);
    }
  }
  return total;
}

void EventController::volumeMounted(const QString& uuid) {
  // Held by value: the role tests below all use the same record, whatever start() and the other
  // calls do in between.
  const std::optional<EventRecord> ev = event();
  if (!ev) return;
  if (const std::optional<QString> r = role(uuid)) {
    const std::optional<VolumeIdentity> v = volume(uuid);
    note(*r + QStringLiteral(" rebranché (") + (v ? shownName(v->name, v->uuid) : QString()) + QStringLiteral(")."), 0);
  }
  // Each role on its own: one disk may hold two.
  if (ev->workUUID == uuid) start();
  if (ev->mirrorUUID == uuid) syncMirror();
  if (ev->archiveUUID == uuid) {
    // One or the other: while moves are waiting for this disk, the archive copy is not started
    // from here.
    if (!pendingArchiveMoves().isEmpty())
      applyArchiveMoves();
    else
      archiveNow();
  }
  refresh();
}

void EventController::volumeUnmounted(const QString& uuid, const QString& name) {
  const std::optional<QString> r = role(uuid);
  if (!r) return;
  // The Archive disk comes and goes by design; Travail and Sauvegarde are needed for every card.
  const int level = *r == QLatin1String("Archive") ? -1 : 1;
  note(*r + QStringLiteral(" débranché (") + shownName(name, uuid) + QStringLiteral(")."), level);
  // The dashboard no longer shows a disk that is gone; nothing to read for that.
  QList<DiskSpace> left = spaces_;
  left.removeIf([&uuid](const DiskSpace& s) { return s.uuid == uuid; });
  if (left != spaces_) {
    spaces_ = left;
    emit spacesChanged();
  }
}

// Requests that arrive during a reading are folded into one: however many come, spaceMeasured()
// runs a single further check once the reading ends.
void EventController::checkSpace() {
  if (spaceReading_) {
    spaceAgain_ = true;
    return;
  }
  const std::optional<EventRecord> ev = event();
  if (!ev) {
    if (!spaces_.isEmpty()) {
      spaces_.clear();
      emit spacesChanged();
    }
    return;
  }
  // The same import bytes are held against both Travail and Sauvegarde; Archive is charged with
  // its own lag instead.
  const qint64 imports = pendingImportBytes();
  const struct {
    QString role;
    std::optional<QString> uuid;
    qint64 pending;
  } roles[] = {{QStringLiteral("Travail"), ev->workUUID, imports},
               {QStringLiteral("Sauvegarde"), ev->mirrorUUID, imports},
               {QStringLiteral("Archive"), ev->archiveUUID, archiveLag_ ? archiveLag_->bytes : 0}};
  QList<SpaceTarget> targets;
  for (const auto& r : roles) {
    const std::optional<VolumeIdentity> v = volume(r.uuid);
    // A role with no disk, or whose disk is not mounted, is left out of the measure.
    if (!v || !v->rootPath) continue;
    // A disk holding two roles is measured once, under the first.
    if (std::any_of(targets.cbegin(), targets.cend(), [&](const SpaceTarget& t) { return t.volume.uuid == v->uuid; }))
      continue;
    SpaceTarget t{r.role, *v, r.pending, std::nullopt, std::nullopt};
    // Network volumes take the figures the disks model already holds. The background job skips
    // them, so it does not query a share.
    if (v->isNetwork()) {
      const DisksModel::Space cached = parts_.disks.networkSpace(*v);
      t.free = cached.free;
      t.capacity = cached.capacity;
    }
    targets.append(t);
  }
  spaceReading_ = true;
  // Captured now and compared on return, to recognise a result that belongs to an earlier start.
  const quint64 generation = generation_;
  Async::run(
      this,
      [targets]() mutable {
        // Works on the lambda's own copy of the targets; no member of the controller is touched
        // off its thread.
        for (SpaceTarget& t : targets) {
          if (t.volume.isNetwork()) continue;
          const DisksModel::Space s = DisksModel::readSpace(*t.volume.rootPath);
          t.free = s.free;
          t.capacity = s.capacity;
        }
        return targets;
      },
      [this, generation](const QList<SpaceTarget>& read) { spaceMeasured(generation, read); });
}

void EventController::spaceMeasured(quint64 generation, const QList<SpaceTarget>& read) {
  // Cleared before the generation test: a result that is thrown away must still let the next
  // reading start.
  spaceReading_ = false;
  // Measured for an older start: its event, or its alert levels, are not this one's.
  if (generation == generation_ && event()) {
    qint64 cardBytes = 0;
    for (const EventCard& c : cards_) cardBytes += c.bytes;
    // Average size of the event's cards, used to turn free space into a number of cards: cards of
    // 60, 50 and 40 GB give 50 GB. With no card yet it is 0, which avoids dividing by zero.
    const qint64 average = cards_.isEmpty() ? 0 : cardBytes / cards_.size();
    const qint64 alertGB = parts_.settings.settings().spaceAlertGB;
    QList<DiskSpace> measured;
    for (const SpaceTarget& t : read) {
      if (!t.free) continue;  // unreadable: neither shown nor warned about
      DiskSpace d;
      d.role = t.role;
      d.uuid = t.volume.uuid;
      d.name = t.volume.name;
      d.free = *t.free;
      // With an unknown capacity the free space stands in as the total shown, while the level
      // below still receives the capacity as unknown.
      d.total = t.capacity.value_or(*t.free);
      d.pending = t.pending;
      d.level = EventSpace::level(d.free, d.pending, alertGB, t.capacity, average);
      // Left unset without cards, since there is no average to count with; warnSpace() then leaves
      // the estimate out of its message.
      if (!cards_.isEmpty()) d.cardsLeft = EventSpace::cardsLeft(d.free, d.pending, average);
      measured.append(d);
    }
    if (measured != spaces_) {
      spaces_ = measured;
      emit spacesChanged();
    }
    // Runs even when the figures did not change. Each level is compared with the last one stored
    // for that disk: 0, 1, 1, 2 warns at the first 1 and at 2, and a later fall to 0 followed by 1
    // warns again.
    for (const DiskSpace& d : std::as_const(spaces_)) {
      if (d.level > spaceAlerted_.value(d.uuid, 0)) warnSpace(d);
      // Also when lower: a disk that went back warns again when it rises.
      spaceAlerted_.insert(d.uuid, d.level);
    }
  }
  // The flag is lowered before the call, so the new check can record further requests of its own.
  if (spaceAgain_) {
    spaceAgain_ = false;
    checkSpace();
  }
}

void EventController::warnSpace(const DiskSpace& d) {
  const QString free = FrenchCounts::bytes(d.free);
  // Marked here only: the name sent to the other stations stays the disk's own.
  const QString name = shownName(d.name, d.uuid);
  // Level 2 and above means full and asks for another disk now; lower levels reaching this method
  // get the softer message, with the cards estimate if there is one.
  if (d.level >= 2) {
    note(d.role + QStringLiteral(" (") + name + QStringLiteral(") plein : ") + free + QStringLiteral(" libres."), 2);
    warn(QStringLiteral("⛔️ ") + d.role + QStringLiteral(" plein"),
         name + QStringLiteral(" : plus assez de place pour les cartes en cours (") + free +
             QStringLiteral(" libres). Branche un autre disque."));
    return;
  }
  note(d.role + QStringLiteral(" (") + name + QStringLiteral(") presque plein : ") + free + QStringLiteral(" libres."),
       1);
  QString body = name + QStringLiteral(" : ") + free + QStringLiteral(" libres");
  if (d.cardsLeft) body += QStringLiteral(", environ ") + FrenchCounts::of(*d.cardsLeft, QStringLiteral("carte"));
  body += QStringLiteral(". Prévois un autre disque.");
  warn(QStringLiteral("⚠️ ") + d.role + QStringLiteral(" presque plein"), body);
}

// Does nothing where no battery query was supplied, or while an earlier one is still unanswered.
void EventController::checkPower() {
  if (!services_.onBattery || powerReading_) return;
  powerReading_ = true;
  // The answer comes from the system bus, which may be slow to reply.
  Async::run(
      this, [ask = services_.onBattery] { return ask(); },
      [this](std::optional<bool> onBattery) {
        powerReading_ = false;
        powerRead(onBattery);
      });
}

// Alerts once per stretch on battery: the answers true, true, false, true give two alerts. An
// unknown answer leaves the flag as it was, so it neither alerts nor rearms.
void EventController::powerRead(std::optional<bool> onBattery) {
  if (!onBattery) return;  // no power information here: nothing to say
  if (!*onBattery) {
    onBatteryAlerted_ = false;
    return;
  }
  if (onBatteryAlerted_) return;
  onBatteryAlerted_ = true;
  note(PlatformWords::apply(
           QStringLiteral("Le Mac est sur batterie : branche-le au secteur pour que les copies ne s'arrêtent pas.")),
       1);
  warn(PlatformWords::apply(QStringLiteral("🔌 Mac sur batterie")),
       QStringLiteral("Branche le chargeur : s'il s'éteint, les copies de l'événement s'arrêtent."));
}
