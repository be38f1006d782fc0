#pragma once

#include "app/cards/import_job.h"
#include "core/copy/copy_coordinator.h"
#include "core/events/event_card.h"
#include "core/events/event_status.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

// What the menu-bar extra shows: the label beside its icon and the rows of the activity list, computed from the
// model's values. Main thread.
namespace MenuBarActivity {

enum class Tone { green, orange, red, accent, grey };

struct Light {
  Tone tone = Tone::grey;
  QString title;
  QString detail;
  friend bool operator==(const Light&, const Light&) = default;
};

// The label rule: "sdcard.fill" and a percentage (or "…") while jobs run; the symbol alone otherwise.
struct Label {
  QString symbol;
  std::optional<QString> text;
  friend bool operator==(const Label&, const Label&) = default;
};
Label label(const QList<ImportJob>& jobs);

QList<ImportJob> running(const QList<ImportJob>& jobs);
QList<ImportJob> waiting(const QList<ImportJob>& jobs);

// bytesDone × 100 / bytesTotal truncated, or none below one byte in all.
std::optional<int> percent(const std::optional<CopyProgress>& progress);
// "Préparation", or "Copie et vérification" with the minutes left and the finish hour when estimated.
QString caption(const ImportJob& job, const QDateTime& now);

struct Situation {
  bool runningOrWaiting = false;
  bool finishedJobs = false;
  bool event = false;
  bool describing = false;
  bool scanning = false;
  bool card = false;
};
bool empty(const Situation& s);

// At most four rows under "Dernières cartes", from the finished jobs, most recently started first.
QList<Light> lastCards(const QList<ImportJob>& jobs);
// The event's form of "Dernières cartes": its first four cards (newest import first), each with the event's text for
// its state.
QList<Light> eventCards(const QList<EventCard>& cards, const std::function<QString(const EventCard&)>& stateText);
// On an editing station, the central computer as its last status tells it: how many of its cards may be formatted.
Light centralRow(const EventStatus& status);
// On the central computer, one row per editing station: linked, copying or silent, by the age of its last status.
QList<Light> stationRows(const QList<StationStatus>& stations, const QDateTime& now);
// The clips' descriptions while the describer runs and knows where it stands.
std::optional<Light> describing(bool running, const std::optional<std::pair<int, int>>& status);
std::optional<Light> owedCopies(int pending, const std::optional<QString>& problem);
QList<Light> backgroundJobs(const QList<CopyCoordinator::Work>& work);

struct Scan {
  QString uuid;
  QString phase;
  int filesSeen = 0;
  int thumbsDone = 0;
  int thumbsTotal = 0;
};
Light scan(const Scan& scan, const QList<VolumeIdentity>& volumes);

}  // namespace MenuBarActivity
