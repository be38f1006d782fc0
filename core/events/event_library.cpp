/*
 * Opens and closes events in the library and works out, from the import history, how well each
 * card of an event is copied. eventCards reads the project's ingests since the event's start,
 * joins those that share a file into one card, and merges the volumes each file was verified on.
 * stateOf turns these marks and the latest ingest's status into a state. Two later checks replace
 * a state that allows formatting: files on the card that are not saved twice make it partial, and
 * a copy unlike the card makes it an error.
 */
#include "core/events/event_library.h"

#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/ingest_record.h"
#include "core/database/record_table.h"
#include "core/database/row.h"
#include "core/database/verified_disks.h"
#include "core/ingest/ingest_plan.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <map>

namespace EventLibrary {

namespace {

// One ingest row with the files recorded for it. The aggregate initialiser in eventCards fills the
// fields by position, so their order matters; files and unlikeItsCard start empty and are set
// while the ingestFile rows are read.
struct Ingest {
  qint64 id = 0;
  QDateTime date;
  QString camera;
  std::optional<QString> cardLabel;
  std::optional<QString> cardOperator;
  QString status;
  std::optional<QString> cardFiles;
  QList<std::pair<FileFingerprint, QSet<QString>>> files;
  bool unlikeItsCard = false;  // a file of it was read again on the work disk and no longer matches the card
};

struct CardFileEntry {
  FileFingerprint file;
  std::optional<quint64> digest;  // read from the card at its import
};

// All or nothing: one element that is not an object, or has no valid fingerprint, gives an empty
// list and not a partial one.
QList<CardFileEntry> cardFilesOf(const std::optional<QString>& json) {
  if (!json) return {};
  const QJsonDocument doc = QJsonDocument::fromJson(json->toUtf8());
  if (!doc.isArray()) return {};
  QList<CardFileEntry> out;
  for (const QJsonValue v : doc.array()) {
    if (!v.isObject()) return {};
    const QJsonObject o = v.toObject();
    const auto f = FileFingerprint::fromJsonObject(o);
    if (!f) return {};
    CardFileEntry entry{*f, std::nullopt};
    bool parsed = false;
    // The digest is hexadecimal text, so "ff" reads as 255. A missing or unreadable digest leaves
    // the entry without one, but the file still counts as being on the card.
    const quint64 digest = o.value(QStringLiteral("xxh64")).toString().toULongLong(&parsed, 16);
    if (parsed) entry.digest = digest;
    out.append(entry);
  }
  return out;
}

// The card's state from the merged files; `work`, `mirror`, `archive` and `backup` are volume UUIDs compared as
// exact texts. A second copy must lie on another physical disk than the work disk.
EventCard::State stateOf(const QString& status, const QHash<FileFingerprint, QSet<QString>>& merged,
                         const EventRecord& event, const std::optional<QString>& backup,
                         const QHash<QString, QString>& disks) {
  const auto physical = [&](const QString& v) { return VerifiedDisks::physical({v}, disks); };
  // An absent volume or a card with no readable file gives false; without the empty check, a card
  // with no files would pass as fully copied.
  const auto allOn = [&](const std::optional<QString>& volume) {
    if (!volume || merged.isEmpty()) return false;
    for (const QSet<QString>& on : merged)
      if (!on.contains(*volume)) return false;
    return true;
  };
  // The volumes are compared by physical disk first, so a second partition of the work disk does
  // not count however many files were verified there.
  const auto secondDisk = [&](const std::optional<QString>& volume) {
    return volume && physical(*volume) != physical(event.workUUID) && allOn(volume);
  };
  // Tested before the copies, because an import under way may still have files to verify and would
  // otherwise show as an error.
  if (status == QLatin1String("running")) return EventCard::State::running;
  const auto known = ingestStatusFromString(status);
  // A status text that is not recognised is treated like a failed import.
  if (!known || *known == IngestRecord::Status::failed) return EventCard::State::error;
  if (!allOn(event.workUUID)) return EventCard::State::error;
  // The archive counts only on top of a complete mirror. A card complete on the work and archive
  // disks but not on the mirror goes on to the backup test, and is workOnly if that fails.
  if (secondDisk(event.mirrorUUID))
    return secondDisk(event.archiveUUID) ? EventCard::State::archived : EventCard::State::mirrored;
  return secondDisk(backup) ? EventCard::State::backup : EventCard::State::workOnly;
}

}  // namespace

// Closing and inserting share one write, so a reader sees neither two open events nor the gap
// between them.
EventRecord startEvent(AppDatabase& db, EventRecord event) {
  return db.queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE event SET closedAt = ? WHERE closedAt IS NULL").bind(QDateTime::currentDateTimeUtc()).run();
    Records::insert(c, event);
    return event;
  });
}

std::optional<EventRecord> activeEvent(AppDatabase& db) {
  return db.queue().read([&](DatabaseConnection& c) -> std::optional<EventRecord> {
    // The id settles the choice when two open events have the same start.
    Query q = c.prepare("SELECT * FROM event WHERE closedAt IS NULL ORDER BY startedAt DESC, id DESC LIMIT 1");
    if (!q.step()) return std::nullopt;
    return EventRecord::fromRow(Row(q));
  });
}

// The update does not look at closedAt, so closing an event again moves its end to the new time.
void closeEvent(AppDatabase& db, qint64 id) {
  db.queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE event SET closedAt = ? WHERE id = ?").bind(QDateTime::currentDateTimeUtc(), id).run();
  });
}

QList<EventCard> eventCards(AppDatabase& db, const EventRecord& event, const std::optional<QString>& backup,
                            const QSet<QString>& unlikeTheirCard) {
  const QHash<QString, QString> disks = db.physicalDisks();
  return db.queue().read([&](DatabaseConnection& c) { return eventCards(c, event, backup, disks, unlikeTheirCard); });
}

// Works in passes: read the ingests, join them through shared files, build one card per group,
// then sort. It runs wholly on the given connection, so all its queries belong to the caller's
// read.
QList<EventCard> eventCards(DatabaseConnection& db, const EventRecord& event, const std::optional<QString>& backup,
                            const QHash<QString, QString>& disks, const QSet<QString>& unlikeTheirCard) {
  QList<Ingest> ingests;
  {
    // Oldest first: the later passes rely on a higher index meaning a later ingest.
    Query q = db.prepare(
        "SELECT id, date, camera, cardLabel, cardOperator, status, cardFiles FROM ingest "
        "WHERE project = ? AND date >= ? ORDER BY date ASC, id ASC");
    q.bind(event.project, event.startedAt);
    while (q.step()) {
      const Row row(q);
      ingests.append(Ingest{row.int64("id"),
                            row.date("date"),
                            row.text("camera"),
                            row.optionalText("cardLabel"),
                            row.optionalText("cardOperator"),
                            row.text("status"),
                            row.optionalText("cardFiles"),
                            {},
                            false});
    }
  }

  // Ingests that share a file are one card: a union of groups over the files, in the order of the ingests.
  QList<qsizetype> parent(ingests.size());
  // Follows the links up to the ingest that is its own parent, which stands for the whole group.
  const auto root = [&](qsizetype i) {
    while (parent[i] != i) i = parent[i];
    return i;
  };
  QHash<FileFingerprint, qsizetype> claimedBy;
  for (qsizetype i = 0; i < ingests.size(); ++i) {
    // claimedBy names ingests up to this one, so root() does not reach an entry that is still
    // unset.
    parent[i] = i;
    Query q = db.prepare(
        "SELECT fileFingerprint, verifiedOn, relativeTarget FROM ingestFile WHERE ingestID = ? ORDER BY rowid");
    q.bind(ingests[i].id);
    while (q.step()) {
      // Checked before the fingerprint is decoded, so a row with an unreadable fingerprint still
      // marks its ingest.
      if (const std::optional<QString> target = q.optionalText(2); target && unlikeTheirCard.contains(*target))
        ingests[i].unlikeItsCard = true;
      const auto f = FileFingerprint::fromJson(q.text(0).toUtf8());
      if (!f) continue;
      ingests[i].files.append({*f, VerifiedDisks::parse(q.text(1))});
      const auto claimed = claimedBy.constFind(*f);
      if (claimed == claimedBy.cend()) {
        claimedBy.insert(*f, i);
        continue;
      }
      // Roots are linked, not the ingests themselves, so whole groups merge without a cycle. If
      // ingests 0 and 1 share nothing and 2 has a file of each, 2 joins 0 first, then root 0 is
      // linked to 1, and all three are one card.
      const qsizetype mine = root(i), theirs = root(*claimed);
      if (mine != theirs) parent[mine] = theirs;
    }
  }

  std::map<qsizetype, QList<qsizetype>> groups;  // representative → members in ingest order
  for (qsizetype i = 0; i < ingests.size(); ++i) groups[root(i)].append(i);

  QList<EventCard> cards;
  for (const auto& [rep, members] : groups) {
    const Ingest& latest = ingests[members.last()];
    // Marks add up across ingests: a file verified on the work disk by one and on the mirror by
    // another counts as being on both.
    QHash<FileFingerprint, QSet<QString>> merged;
    for (qsizetype m : members)
      for (const auto& [f, on] : ingests[m].files) merged[f].unite(on);
    qint64 bytes = 0;
    // A file imported twice has one key here, so its size is added once.
    for (auto it = merged.cbegin(); it != merged.cend(); ++it) bytes += it.key().size;

    EventCard card;
    card.id = latest.id;
    card.label = latest.cardLabel.value_or(QStringLiteral("Carte ") + QString::number(latest.id));
    card.camera = latest.camera;
    // The newest ingest that names an operator wins; the label, in contrast, comes from the latest
    // ingest alone.
    for (qsizetype k = members.size() - 1; k >= 0 && !card.cardOperator; --k)
      card.cardOperator = ingests[members[k]].cardOperator;
    card.files = int(merged.size());
    card.bytes = bytes;
    card.importedAt = latest.date;
    // Only the latest status is passed, so an earlier failed import does not spoil a card that was
    // imported again.
    card.state = stateOf(latest.status, merged, event, backup, disks);

    QSet<FileFingerprint> onCard;
    // What the card's bytes hashed to when they were read; two ingests that read other bytes under one
    // fingerprint leave none: the file is not known.
    QHash<FileFingerprint, std::optional<quint64>> digests;
    for (qsizetype m : members)
      for (const CardFileEntry& e : cardFilesOf(ingests[m].cardFiles)) {
        onCard.insert(e.file);
        if (!e.digest) continue;
        // A conflict is final: the emptied digest differs from any later one and is reset again,
        // so a third reading cannot bring it back.
        const auto it = digests.constFind(e.file);
        if (it == digests.cend())
          digests.insert(e.file, e.digest);
        else if (*it != e.digest)
          digests[e.file].reset();
      }
    // What stays is on the card but in none of its ingests. With 10 files listed and 8 of them
    // imported, 2 are left to look up elsewhere in the library.
    for (auto it = merged.cbegin(); it != merged.cend(); ++it) onCard.remove(it.key());
    card.notImported =
        onCard.isEmpty() ? 0 : AppDatabase::notSavedTwice(db, onCard, disks, [&digests](const FileFingerprint& f) {
          return digests.value(f);
        });
    // A running or failed card keeps its state, which says more than partial would.
    if (card.notImported > 0 && EventCard::canFormat(card.state)) card.state = EventCard::State::partial;
    // Verified copies of bytes the card no longer matches save nothing of the card.
    if (EventCard::canFormat(card.state) &&
        std::any_of(members.cbegin(), members.cend(), [&](qsizetype m) { return ingests[m].unlikeItsCard; }))
      card.state = EventCard::State::error;
    cards.append(card);
  }
  // Cards with the same import date keep the order of their groups.
  std::stable_sort(cards.begin(), cards.end(),
                   [](const EventCard& a, const EventCard& b) { return a.importedAt > b.importedAt; });
  return cards;
}

}  // namespace EventLibrary
