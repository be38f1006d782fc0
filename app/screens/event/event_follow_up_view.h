#pragma once

#include "app/screens/event/event_parts.h"
#include "app/screens/shell/coalesced_call.h"
#include "core/database/volume_record.h"

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class SuiviDisks;
class SuiviNow;
class SuiviToFormat;

// The follow-up half of the running event's screen: what is copied now, the cards to format and to check, every disk
// of the event, and the footer line of the latest green cards. Drawn again from the controller and the model.
class EventFollowUpView : public QWidget {
  Q_OBJECT
 public:
  explicit EventFollowUpView(EventParts parts, QWidget* parent = nullptr);

  SuiviNow* now() const { return now_; }
  SuiviToFormat* toFormat() const { return toFormat_; }
  SuiviDisks* disks() const { return disks_; }
  QLabel* footer() const { return footer_; }

 private:
  void redraw();
  // The library's disks, read on the pool: they name the event's disks that are not mounted.
  void readKnownVolumes();

  EventParts parts_;
  CoalescedCall redraw_;
  SuiviNow* now_;
  SuiviToFormat* toFormat_;
  SuiviDisks* disks_;
  QLabel* footer_;
  std::optional<QList<VolumeRecord>> known_;
  quint64 readTicket_ = 0;
};
