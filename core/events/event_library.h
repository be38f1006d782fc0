#pragma once

#include "core/events/event_card.h"
#include "core/events/event_record.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class AppDatabase;
class DatabaseConnection;

// The library's events and the cards imported during them. Each call is one transaction of the library, throws its
// errors unchanged and may run on any worker thread; nothing is kept between calls. Operators and verified marks
// are the library's own (AppDatabase::setCardOperator, AppDatabase::markVerified).
namespace EventLibrary {

// Closes every open event, then inserts this one; returns it with its id.
EventRecord startEvent(AppDatabase& db, EventRecord event);
// The open event that started last; nothing when every event is closed.
std::optional<EventRecord> activeEvent(AppDatabase& db);
// Sets the event's end to now; an unknown id changes nothing.
void closeEvent(AppDatabase& db, qint64 id);

// The event's cards, newest first: the ingests of its project dated from its start on, grouped into one card
// whenever two share a file. `backup` is the one other disk whose verified copies count as the central computer's
// copy (the event's known backup disk on an editing station); a disk that is the work disk, or another volume of
// the work disk's physical disk, never counts as a second copy. A card one of whose files lies at a path of
// `unlikeTheirCard` (project-relative, as read again on the work disk and found unlike the card's digest) is never
// one that may be formatted: it shows as a copy problem.
QList<EventCard> eventCards(AppDatabase& db, const EventRecord& event, const std::optional<QString>& backup,
                            const QSet<QString>& unlikeTheirCard = {});
// The same inside the caller's read, with the physical disk of each known volume (AppDatabase::physicalDisks).
QList<EventCard> eventCards(DatabaseConnection& db, const EventRecord& event, const std::optional<QString>& backup,
                            const QHash<QString, QString>& disks, const QSet<QString>& unlikeTheirCard = {});

}  // namespace EventLibrary
