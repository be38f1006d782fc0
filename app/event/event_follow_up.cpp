/*
 * Turns one snapshot of the event controller, plus the import jobs and the stations' last reports,
 * into the French records the follow-up board shows. live() has to run first: flows, card, disks
 * and diskGroups read the controller through its result, so everything built from one snapshot
 * describes the same copies and mounts. Disk names are looked up by uuid among the mounted
 * volumes, with a fallback when a disk is absent. Copy progress goes through fraction(), whose
 * value feeds both the bars and the percentages. diskGroups places this computer's disks ahead of
 * those the stations report, and footerLine condenses the formatable cards into one line.
 */
#include "app/event/event_follow_up.h"

#include "app/event/studio_controller.h"
#include "app/state/app_settings.h"
#include "common/french_counts.h"
#include "common/platform_words.h"

#include "core/events/card_verdict.h"
#include "core/events/event_status.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>

namespace EventFollowUp {

namespace {

// The cast drops the decimals instead of rounding: 0.999 gives "99 %", so "100 %" waits until
// every byte is counted. A fraction above 1 passes through, 1.2 giving "120 %".
QString percentText(double f) { return QString::number(static_cast<qint64>(f * 100)) + QStringLiteral(" %"); }

// Absent when nothing is reported or no finish time is estimated yet; callers store that absence
// directly as the disk's detail.
std::optional<QString> finishText(const std::optional<CopyProgress>& progress) {
  if (!progress || !progress->finishAt) return std::nullopt;
  return QStringLiteral("fini vers ") + hourText(*progress->finishAt);
}

// Absent and 0 differ here: an idle disk has no fraction even if an old progress remains, while a
// busy copy with a total of 0 bytes gives 0.
std::optional<double> busyFraction(bool busy, const std::optional<CopyProgress>& progress) {
  if (!busy || !progress) return std::nullopt;
  return fraction(progress);
}

// The fallback serves both a missing uuid and a disk that is not mounted; the library's volume
// list is not consulted, unlike in diskName.
QString mountedName(const Live& live, const std::optional<QString>& uuid, const QString& otherwise) {
  if (!uuid) return otherwise;
  return live.mounted.value(*uuid, otherwise);
}

// The mounted name comes first because it is the current one; the library's record only names a
// disk that is away. A dash covers a missing uuid, an unreadable list and an unknown volume alike.
QString diskName(const Live& live, const std::optional<QString>& uuid,
                 const std::optional<QList<VolumeRecord>>& known) {
  if (!uuid) return QStringLiteral("—");
  if (const auto it = live.mounted.constFind(*uuid); it != live.mounted.cend()) return *it;
  if (known)
    for (const VolumeRecord& v : *known)
      if (v.uuid == *uuid) return v.displayName();
  return QStringLiteral("—");
}

// Without a matching measurement, free and total keep the values the record already had.
void addSpace(const Live& live, const std::optional<QString>& uuid, SuiviDisk& disk) {
  if (!uuid) return;
  for (const EventController::DiskSpace& s : live.spaces)
    if (s.uuid == *uuid) {
      disk.free = s.free;
      disk.total = s.total;
      return;
    }
}

}  // namespace

Live live(const EventController& events) {
  Live out;
  out.mirrorBusy = events.mirrorBusy();
  out.mirrorProgress = events.mirrorProgress();
  out.mirrorLag = events.mirrorLag();
  out.lastMirrorSync = events.lastMirrorSync();
  out.archiveBusy = events.archiveBusy();
  out.archiveProgress = events.archiveProgress();
  out.archiveLag = events.archiveLag();
  out.lastArchive = events.lastArchive();
  out.mirrorMounted = events.mirrorMounted();
  out.archiveMounted = events.archiveMounted();
  out.cards = events.cards();
  out.spaces = events.spaces();
  // The work uuid is wrapped in an optional so that the three fit one list. A uuid is dereferenced
  // only once a volume was found for it.
  if (const std::optional<EventRecord>& ev = events.event())
    for (const std::optional<QString>& uuid : {std::optional<QString>(ev->workUUID), ev->mirrorUUID, ev->archiveUUID})
      if (const std::optional<VolumeIdentity> v = events.volume(uuid)) out.mounted.insert(*uuid, v->name);
  // This captures the controller by reference, so the snapshot must not outlive it. Unlike the
  // copied fields, the text is worked out when called, not when the snapshot was taken.
  out.stateText = [&events](const EventCard& c) { return events.stateText(c); };
  return out;
}

double fraction(const std::optional<CopyProgress>& progress) {
  if (!progress || progress->bytesTotal < 1) return 0;
  // Both counts become doubles before dividing: 3 of 4 bytes gives 0.75, where integer division
  // would give 0.
  return double(progress->bytesDone) / double(progress->bytesTotal);
}

// The inner h is quoted because Qt would otherwise read it as an hour field.
QString hourText(const QDateTime& time) { return QLocale().toString(time.toLocalTime(), QStringLiteral("H 'h' mm")); }

QList<SuiviFlow> flows(const Live& live, const EventRecord& event, const QList<ImportJob>& jobs) {
  QList<SuiviFlow> out;
  for (const ImportJob& job : jobs) {
    SuiviFlow f;
    f.id = job.id.toString(QUuid::WithoutBraces);
    f.card = job.title;
    f.work = mountedName(live, event.workUUID, QStringLiteral("Travail"));
    if (event.mirrorUUID) f.mirror = mountedName(live, event.mirrorUUID, QStringLiteral("Sauvegarde"));
    // A job waiting for its turn has copied nothing yet, whatever an earlier attempt reported.
    f.toWork = job.step == ImportJob::Step::waiting ? 0 : fraction(job.progress);
    if (job.progress) {
      f.speed = job.progress->bytesPerSecond;
      f.finish = job.progress->finishAt;
    }
    f.icon = QStringLiteral("sdcard.fill");
    out << f;
  }
  if (live.mirrorBusy) {
    SuiviFlow f;
    f.id = QStringLiteral("mirror");
    f.card = QStringLiteral("Sauvegarde");
    // For this flow the work field holds the backup disk's name, empty when it is not mounted, so
    // toWork measures progress towards the backup.
    f.work = mountedName(live, event.mirrorUUID, QString());
    f.toWork = fraction(live.mirrorProgress);
    if (live.mirrorProgress) {
      f.speed = live.mirrorProgress->bytesPerSecond;
      f.finish = live.mirrorProgress->finishAt;
    }
    f.icon = QStringLiteral("externaldrive.fill.badge.checkmark");
    out << f;
  }
  return out;
}

SuiviCard card(const Live& live, const EventCard& c) {
  // One test decides the note, the state and the hint, so a tile cannot announce "Formatable"
  // while its state asks for a check.
  const bool green = EventCard::canFormat(c.state);
  SuiviCard out;
  out.id = QStringLiteral("c") + QString::number(c.id);
  out.title = c.label;
  QStringList pieces{c.camera};
  if (c.cardOperator) pieces << *c.cardOperator;
  pieces << QString::number(c.files) + QStringLiteral(" fichiers · ") + FrenchCounts::bytes(c.bytes);
  out.subtitle = pieces.join(QStringLiteral(" · "));
  // stateText is tested first because calling an empty std::function throws.
  out.note = green ? QStringLiteral("Formatable") : live.stateText ? live.stateText(c) : QString();
  out.problem = c.state == EventCard::State::error;
  out.state = green ? SuiviCard::State::formatable : SuiviCard::State::check;
  // A card on a single copy is told to wait for the green: its one-copy line would read "Formatable".
  if (green) out.hint = FormatHint::text(verifiedCopies(c.state));
  return out;
}

// The work disk is always listed; the backup and the archive appear only when the event has a uuid
// for them.
QList<SuiviDisk> disks(const Live& live, const EventRecord& event, const std::optional<QList<VolumeRecord>>& known) {
  QList<SuiviDisk> out;

  SuiviDisk work;
  work.id = QStringLiteral("work");
  work.role = QStringLiteral("Travail");
  work.name = diskName(live, event.workUUID, known);
  addSpace(live, event.workUUID, work);
  if (live.mounted.contains(event.workUUID)) {
    work.state = QStringLiteral("Branché");
    work.detail = QStringLiteral("Le disque de montage, il fait foi");
    work.level = SuiviDisk::Level::ok;
  } else {
    work.state = QStringLiteral("Débranché");
    work.detail = QStringLiteral("Rebranche-le pour continuer");
    work.level = SuiviDisk::Level::problem;
  }
  out << work;

  if (event.mirrorUUID) {
    SuiviDisk m;
    m.id = QStringLiteral("mirror");
    m.role = QStringLiteral("Sauvegarde");
    m.name = diskName(live, event.mirrorUUID, known);
    addSpace(live, event.mirrorUUID, m);
    // An unknown lag counts as 0 files and so reads as up to date further down; the archive treats
    // an unknown lag the other way.
    const int behind = live.mirrorLag ? live.mirrorLag->files : 0;
    // Mounting is tested before copying, so a disk pulled out in mid-copy reads "Débranché" rather
    // than "En cours".
    if (!live.mirrorMounted) {
      m.state = QStringLiteral("Débranché");
      m.detail = QStringLiteral("Les cartes restent sur une seule copie");
      m.level = SuiviDisk::Level::problem;
    } else if (live.mirrorBusy) {
      m.state = QStringLiteral("En cours ") +
                (live.mirrorProgress ? percentText(fraction(live.mirrorProgress)) : QStringLiteral("…"));
      m.detail = finishText(live.mirrorProgress);
      m.level = SuiviDisk::Level::busy;
    } else if (behind < 1) {
      m.state = QStringLiteral("À jour");
      if (live.lastMirrorSync) m.state += QLatin1Char(' ') + hourText(*live.lastMirrorSync);
      m.detail = QStringLiteral("Copie identique de Travail");
      m.level = SuiviDisk::Level::ok;
    } else {
      m.state = QStringLiteral("En retard · ") + QString::number(behind) + QStringLiteral(" fichier") +
                (behind == 1 ? QString() : QStringLiteral("s"));
      m.detail = QStringLiteral("Rattrapage automatique");
      m.level = SuiviDisk::Level::warning;
    }
    m.progress = busyFraction(live.mirrorBusy, live.mirrorProgress);
    out << m;
  }

  if (event.archiveUUID) {
    SuiviDisk a;
    a.id = QStringLiteral("archive");
    a.role = QStringLiteral("Archive");
    a.name = diskName(live, event.archiveUUID, known);
    addSpace(live, event.archiveUUID, a);
    if (!live.archiveMounted) {
      a.state = QStringLiteral("Débranché");
      // An absent archive is merely off, whereas an absent work or backup disk is a problem.
      a.level = SuiviDisk::Level::off;
    } else if (live.archiveBusy) {
      a.state = QStringLiteral("Archivage ") +
                (live.archiveProgress ? percentText(fraction(live.archiveProgress)) : QStringLiteral("…"));
      a.level = SuiviDisk::Level::busy;
    } else if (live.archiveLag && live.archiveLag->files == 0) {
      a.state = QStringLiteral("À jour");
      if (live.lastArchive) a.state += QLatin1Char(' ') + hourText(*live.lastArchive);
      a.level = SuiviDisk::Level::ok;
    } else {
      // No lag known counts as behind here: nothing says the archive has every file.
      a.state = QStringLiteral("Branché");
      a.level = SuiviDisk::Level::warning;
    }
    // A running copy without an estimate leaves the detail absent; the fixed sentence also shows
    // while the archive is unplugged.
    a.detail = live.archiveBusy ? finishText(live.archiveProgress)
                                : std::optional<QString>(QStringLiteral("Rien n'y est jamais supprimé"));
    a.progress = busyFraction(live.archiveBusy, live.archiveProgress);
    out << a;
  }
  return out;
}

QList<DiskGroup> diskGroups(const Live& live, const EventRecord& event, const std::optional<QList<VolumeRecord>>& known,
                            const QList<Station>& stations, const QString& ownName, const QDateTime& now) {
  QList<DiskGroup> out{{PlatformWords::apply(QStringLiteral("Ce Mac")), disks(live, event, known)}};
  for (const Station& s : stations) {
    // This computer is skipped by name, since its disks already form the first group.
    if (s.name == ownName || !s.workDisk) continue;
    const bool online = EventExchange::connected(s.updated, now);
    SuiviDisk d;
    // The station's name is part of the id because two stations may have disks with the same name.
    d.id = s.name + *s.workDisk;
    d.role = QStringLiteral("monteur");
    d.name = *s.workDisk;
    d.state = online ? QStringLiteral("En ligne") : QStringLiteral("Vu à ") + hourText(s.updated);
    // A station gone silent in the middle of a copy still lists it: nothing says it goes on.
    if (online && s.transfers > 0) d.detail = QString::number(s.transfers) + QStringLiteral(" copie(s) en cours");
    d.level = online ? SuiviDisk::Level::ok : SuiviDisk::Level::off;
    // Stations report free space but no total, and a silent one keeps the last figure it gave.
    d.free = s.workFree;
    out.append({s.name, {d}});
  }
  return out;
}

QList<Station> stations(const QList<StationStatus>& read) {
  QList<Station> out;
  out.reserve(read.size());
  // Only the number of transfers is kept. The int conversion is explicit because braces refuse a
  // narrowing one.
  for (const StationStatus& s : read) out.append({s.name, s.updated, s.workDisk, s.workFree, int(s.transfers.size())});
  return out;
}

std::optional<QString> studioSummary(const AppSettings& settings, const StudioController& studio,
                                     const std::optional<EventRecord>& event) {
  if (settings.eventRole != StationRole::central || !settings.studioMode) return std::nullopt;
  const std::optional<StudioController::Summary> summary = studio.summary(event ? event->project : QString());
  if (!summary) return std::nullopt;
  return summary->text;
}

std::optional<QString> footerLine(const QList<EventCard>& cards, const std::optional<QString>& studioSummary) {
  QList<EventCard> green;
  for (const EventCard& c : cards)
    if (EventCard::canFormat(c.state)) green << c;
  // Newest first, on a copy that leaves the caller's list alone; cards imported at the same
  // instant keep their given order. Imports at 8:00, 11:00, 9:05 and 10:30 show as 11 h 00, 10 h
  // 30, 9 h 05.
  std::stable_sort(green.begin(), green.end(),
                   [](const EventCard& a, const EventCard& b) { return a.importedAt > b.importedAt; });
  QStringList recent;
  for (qsizetype i = 0; i < green.size() && i < 3; ++i)
    recent << green[i].label + QLatin1Char(' ') + hourText(green[i].importedAt);
  QStringList pieces;
  if (studioSummary) pieces << *studioSummary;
  if (!recent.isEmpty()) pieces << QStringLiteral("Dernières : ") + recent.join(QStringLiteral(", "));
  if (pieces.isEmpty()) return std::nullopt;
  return pieces.join(QStringLiteral("   ·   "));
}

}  // namespace EventFollowUp
