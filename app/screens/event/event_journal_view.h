#pragma once

#include "core/events/event_journal.h"

#include <QList>
#include <QWidget>

class QVBoxLayout;

// "Journal de l'événement": every line of the journal it is given, by day, the latest first. It only reads; its
// owner passes the lines again whenever the journal changes (this computer's own, or on an editing station the
// central computer's).
class EventJournalView : public QWidget {
  Q_OBJECT
 public:
  explicit EventJournalView(QWidget* parent = nullptr);
  void set(const QList<EventLogEntry>& log);

 private:
  QWidget* page_;
  QVBoxLayout* days_;
  QList<EventLogEntry> shown_;
};
