#pragma once

#include "app/screens/event/event_parts.h"
#include "core/events/event_journal.h"

#include <QList>
#include <QWidget>

#include <optional>

class QVBoxLayout;

// "Journal de l'événement": every line of the journal, by day, the latest first. It only reads. Over the event's
// parts it follows the journal itself: on an editing station the central computer's once its status file has been
// read, else this computer's own; without them it shows the lines it is given.
class EventJournalView : public QWidget {
  Q_OBJECT
 public:
  explicit EventJournalView(QWidget* parent = nullptr);
  explicit EventJournalView(EventParts parts, QWidget* parent = nullptr);
  void set(const QList<EventLogEntry>& log);

 private:
  void follow();

  std::optional<EventParts> parts_;
  QWidget* page_;
  QVBoxLayout* days_;
  QList<EventLogEntry> shown_;
};
