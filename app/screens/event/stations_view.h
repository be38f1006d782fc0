#pragma once

#include "app/screens/event/event_parts.h"
#include "app/screens/shell/coalesced_call.h"
#include "core/events/event_status.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class StudioController;
class QVBoxLayout;

// "Postes et transferts", the central computer's view of its event: the copies running here and one tile per
// editing station the event share sees. It only reads and is drawn again whenever the share, the event or the
// settings change (the share assigns its stations every pass, so the freshness of each tile follows).
class StationsView : public QWidget {
  Q_OBJECT
 public:
  explicit StationsView(const EventParts& parts, QWidget* parent = nullptr);

  // A station counts as connected while its last status is younger than this.
  static constexpr qint64 connectedSeconds = 60;
  // The last four imports of a station, the latest first.
  static QList<StationStatus::Import> lastImports(const QList<StationStatus::Import>& imports);
  // The editing stations' sync that stopped or did not verify: its message and the retry planned; absent otherwise.
  static std::optional<QString> syncFailureText(const StudioController& studio);

  QLabel* problemLabel() const { return problem_; }
  QLabel* twoWritersLabel() const { return twoWriters_; }
  QLabel* conflictsLabel() const { return conflicts_; }
  QLabel* closingHint() const { return closing_; }
  QWidget* copiesPanel() const { return copies_; }
  QLabel* syncProblemLabel() const { return syncProblem_; }
  QLabel* untransferableLabel() const { return untransferable_; }
  // Stations whose disks this computer does not reach: nothing is copied between them and it, and why.
  QLabel* unreachedLabel() const { return unreached_; }
  QWidget* stationsPanel() const { return stations_; }

  // Where the view reads what the share does not let a test set: the copies of this computer and the clock.
  // Defaults read the share (and its clock).
  struct Readers {
    std::function<QList<EventStatus::Transfer>()> transfers;
    std::function<QDateTime()> now;
  };
  Readers& readers() { return readers_; }
  void redraw();

 private:
  QWidget* stationTile(const StationStatus& station, const QDateTime& now);

  EventParts parts_;
  Readers readers_;
  CoalescedCall redrawSoon_;
  QLabel* intro_;
  QLabel* problem_;
  QLabel* twoWriters_;
  QLabel* conflicts_;
  QWidget* copies_;
  QVBoxLayout* copiesList_;
  QLabel* syncProblem_;
  QLabel* untransferable_;
  QLabel* unreached_;
  QWidget* stations_;
  QVBoxLayout* stationsList_;
  QLabel* closing_;
};
