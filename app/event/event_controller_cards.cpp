// The event's cards, their states and the announcement of each card that may be formatted.
#include "app/event/event_controller.h"

#include "app/cards/import_job.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "common/sentence.h"
#include "core/database/app_database.h"
#include "core/events/event_library.h"
#include "app/cards/user_notices.h"
#include "platform/async.h"

// Reads the event's cards from the library in the background, then publishes them and announces
// those that have newly become formatable. A finished import is noted if it belongs to the current
// event's project, then triggers a new read and a pass of the mirror. The text helpers put a
// card's state into words, and these depend on where its second copy is expected.
void EventController::refresh() {
  // Taken before the early return, so that losing the event or the library also discards a query
  // still running, which would otherwise refill the emptied list.
  const quint64 ticket = ++refreshTicket_;
  const std::optional<EventRecord>& ev = event();
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  if (!ev || !db) {
    assign(cards_, QList<EventCard>());
    return;
  }
  // The mismatches found apply to one event only; for another event the query gets an empty set.
  const QSet<QString> unlike = unlikeEvent_ == ev->id ? unlikeTheirCard_ : QSet<QString>();
  Async::run(
      this,
      [db, ev = *ev, backup = backupDisk_, unlike]() -> std::optional<QList<EventCard>> {
        try {
          return EventLibrary::eventCards(*db, ev, backup, unlike);
        } catch (const std::exception&) {
          return std::nullopt;
        }
      },
      [this, ticket](const std::optional<QList<EventCard>>& found) {
        if (ticket != refreshTicket_) return;  // a later query is on its way
        // A query that failed says nothing of the cards: what was known stays, so nothing is announced twice.
        if (found) {
          assign(cards_, *found);
          QSet<qint64> formatable;
          for (const EventCard& c : cards_)
            if (EventCard::canFormat(c.state)) formatable.insert(c.id);
          // The first successful read only sets the baseline and announces nothing. After that,
          // with 1 and 2 known and 2 and 3 found, only 3 is announced.
          if (knownFormatable_)
            for (const EventCard& c : cards_) {
              if (!formatable.contains(c.id) || knownFormatable_->contains(c.id)) continue;
              assign(lastGreen_, std::optional<qint64>(c.id));
              const QString reason = c.state == EventCard::State::backup
                                         ? QStringLiteral(
                                               "Copiée et vérifiée sur ce disque et sur la sauvegarde de "
                                               "l'ordinateur central.")
                                         : QStringLiteral("Copiée et vérifiée sur Travail et Sauvegarde.");
              note(QStringLiteral("Carte ") + c.label + QStringLiteral(" (") + c.camera +
                       QStringLiteral(") formatable. ") + reason,
                   0);
              warn(QStringLiteral("✅ Carte ") + c.label + QStringLiteral(" formatable"),
                   reason + QStringLiteral(" Tu peux la formater."));
            }
          // Replaced, not merged: a card that stops being formatable and later is again gets a
          // second announcement.
          knownFormatable_ = formatable;
        }
        // Runs after a failed query too, but not after an outdated one.
        checkSpace();
      });
}

void EventController::importFinished(const std::optional<ImportJob>& job) {
  const std::optional<EventRecord>& ev = event();
  if (job && ev && job->project == ev->project) {
    if (job->step == ImportJob::Step::done)
      note(QStringLiteral("Carte importée : ") + job->title + QLatin1Char('.'), 0);
    else
      note(Sentence::then(QStringLiteral("Import arrêté : ") + job->title, job->message.value_or(QString())), 2);
  }
  refresh();
  syncMirror();
}

// A mirror disk set on the event wins over the station's role.
QString EventController::secondCopy() const {
  const std::optional<EventRecord>& ev = event();
  if (ev && ev->mirrorUUID) return QStringLiteral("Sauvegarde");
  if (parts_.settings.settings().eventRole == StationRole::monteur)
    return QStringLiteral("copie de l'ordinateur central");
  return QStringLiteral("Sauvegarde");
}

// The comparison relies on the exact word secondCopy() returns, so change both together.
QString EventController::stateText(EventCard::State state) const {
  // Only the card waiting for its second copy says which copy that is.
  if (state == EventCard::State::workOnly && secondCopy() != QLatin1String("Sauvegarde"))
    return QStringLiteral("Attends · ordinateur central pas encore vérifié");
  return toString(state);
}

// A partial card shows its count: 3 files not imported gives "Attends · 3 fichier(s)…".
QString EventController::stateText(const EventCard& card) const {
  if (card.state == EventCard::State::partial)
    return QStringLiteral("Attends · ") + QString::number(card.notImported) +
           QStringLiteral(" fichier(s) de la carte pas encore importé(s)");
  return stateText(card.state);
}
