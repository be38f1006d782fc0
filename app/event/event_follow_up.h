#pragma once

#include "app/cards/import_job.h"
#include "app/event/event_controller.h"
#include "app/monitoring/suivi_records.h"
#include "core/database/volume_record.h"
#include "core/events/event_card.h"
#include "core/events/event_record.h"
#include "core/events/event_status.h"
#include "core/ingest/copy_progress.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

struct AppSettings;
class StudioController;

// The running event's follow-up board: what is copied now, the card tiles, every disk of the event grouped by
// computer, and the footer. Pure functions of the live state below, rebuilt on every redraw; nothing is written.
namespace EventFollowUp {

// What the board reads of the event controller, taken at one instant.
struct Live {
  bool mirrorBusy = false;
  std::optional<CopyProgress> mirrorProgress;
  std::optional<EventController::Lag> mirrorLag;
  std::optional<QDateTime> lastMirrorSync;
  bool archiveBusy = false;
  std::optional<CopyProgress> archiveProgress;
  std::optional<EventController::Lag> archiveLag;
  std::optional<QDateTime> lastArchive;
  bool mirrorMounted = false;
  bool archiveMounted = false;
  QList<EventCard> cards;
  QList<EventController::DiskSpace> spaces;
  QMap<QString, QString> mounted;  // uuid → volume name, of the event's disks that are mounted now
  std::function<QString(const EventCard&)> stateText;
};
// The controller's state now, with the event's mounted disks.
Live live(const EventController& events);

// An editing station as its last status file told it.
struct Station {
  QString name;
  QDateTime updated;
  std::optional<QString> workDisk;
  std::optional<qint64> workFree;
  int transfers = 0;
};

using DiskGroup = std::pair<QString, QList<SuiviDisk>>;  // computer, its disks

// The editing stations as the event share last read their files, in its order.
QList<Station> stations(const QList<StationStatus>& read);
// The central computer's sync of the stations' disks, said in one line for the event's project: only on the central
// computer with studio mode on; absent when the sync has nothing to say yet.
std::optional<QString> studioSummary(const AppSettings& settings, const StudioController& studio,
                                     const std::optional<EventRecord>& event);

// A copy's fraction: 0 below a byte to copy, never clamped to 1.
double fraction(const std::optional<CopyProgress>& progress);
// "H 'h' mm" in the local time zone: 9 h 05.
QString hourText(const QDateTime& time);

// One flow per job (in the order given), then the mirror copy while it runs.
QList<SuiviFlow> flows(const Live& live, const EventRecord& event, const QList<ImportJob>& jobs);
// One card's tile.
SuiviCard card(const Live& live, const EventCard& card);
// This computer's disks, work, backup, archive. `known` is the library's volume list, absent when it could not be
// read: it names the disks that are not mounted.
QList<SuiviDisk> disks(const Live& live, const EventRecord& event, const std::optional<QList<VolumeRecord>>& known);
// "Ce Mac" first, then one group per other station that reports a work disk.
QList<DiskGroup> diskGroups(const Live& live, const EventRecord& event, const std::optional<QList<VolumeRecord>>& known,
                            const QList<Station>& stations, const QString& ownName, const QDateTime& now);
// The studio's summary (when there is one), then the three latest formatable cards; absent with neither.
std::optional<QString> footerLine(const QList<EventCard>& cards, const std::optional<QString>& studioSummary);

}  // namespace EventFollowUp
