#pragma once

#include "core/events/event_journal.h"

#include <QDate>
#include <QList>

// The journal as its screen shows it: one group per local day, the latest day first, and in each day the latest
// line first (the journal itself is kept oldest first).
struct JournalDay {
  QDate day;
  QList<EventLogEntry> lines;
  friend bool operator==(const JournalDay&, const JournalDay&) = default;
};

QList<JournalDay> journalDays(const QList<EventLogEntry>& log);
