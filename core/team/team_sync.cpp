#include "core/team/team_sync.h"

#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "platform/file_io.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <future>

namespace {

QHash<QString, qint64> readSequences(AppDatabase& db) {
  return db.queue().read([](DatabaseConnection& c) {
    QHash<QString, qint64> out;
    Query q = c.prepare("SELECT computerID, last FROM teamSequence");
    while (q.step()) out.insert(q.text(0), q.int64(1));
    return out;
  });
}

void saveSequencesIn(DatabaseConnection& c, const QHash<QString, qint64>& sequences) {
  for (auto it = sequences.cbegin(); it != sequences.cend(); ++it)
    c.prepare(
         "INSERT INTO teamSequence(computerID, last) VALUES (?, ?) ON CONFLICT(computerID) DO UPDATE SET last = "
         "MAX(last, excluded.last)")
        .bind(it.key(), it.value())
        .run();
}

void saveSequences(AppDatabase& db, const QHash<QString, qint64>& sequences) {
  if (sequences.isEmpty()) return;
  db.queue().write([&](DatabaseConnection& c) { saveSequencesIn(c, sequences); });
}

// The first sequence of `count` packets this computer seals now, kept before they leave: above every one it sealed
// before and, should its library come back from a copy, above those too through the clock.
qint64 reserveSequences(AppDatabase& db, const QString& me, qint64 count) {
  const qint64 first = std::max(readSequences(db).value(me) + 1, QDateTime::currentMSecsSinceEpoch());
  saveSequences(db, {{me, first + count - 1}});
  return first;
}

}  // namespace

TeamSync::Result TeamSync::pull(AppDatabase& db, qint64 since, const std::optional<QString>& thumbnails) const {
  Result r;
  qint64 cursor = since;
  r.last = since;
  bool restarted = false;
  QHash<QString, qint64> sequences = readSequences(db);
  for (int pages = 0;; ++pages) {
    if (pages >= pagesPerCycle) throw TeamError::server(200, "trop-de-pages");
    const TeamClient::Page page = client.pull(cursor);
    // Every page starts past the cursor and goes up; one that says more follows holds something.
    qint64 previous = cursor;
    for (const TeamClient::Page::Item& item : page.changes) {
      if (item.n <= previous) throw TeamError::server(200, "reponse-illisible");
      previous = item.n;
    }
    if (page.more && page.changes.isEmpty()) throw TeamError::server(200, "reponse-illisible");
    if (page.last < cursor) {
      // Once a cycle: a directory that keeps restarting would have this library forget the team again and again.
      if (restarted) throw TeamError::server(200, "reponse-illisible");
      restarted = true;
      // The directory's numbering restarted: what this library recorded of the team no longer holds.
      TeamLibrary::forget(db);
      r.serverReset = true;
      cursor = 0;
      r.last = 0;
      continue;
    }
    if (page.resend) r.resend = true;
    Result pageResult;
    QHash<QString, qint64> read;
    // The page in one write transaction, with the sequences it read: a packet whose thumbnail cannot be written
    // is undone alone, through its savepoint.
    // A packet's batch, or nothing when it does not open: a pure step, run on another thread for the next packet
    // while this one is applied.
    const auto open = [this](const TeamClient::Page::Item& item) -> std::optional<TeamBatch> {
      const std::optional<QByteArray> decoded = TeamBatch::fromBase64(item.packet);
      if (!decoded) return std::nullopt;
      try {
        return TeamBatch::openBatch(*decoded, key, team, item.from);
      } catch (const TeamError&) {
        return std::nullopt;
      }
    };
    // The page's pictures follow its transaction: a row rolled back gives its id to another file.
    std::optional<TeamLibrary::ThumbnailWrites> pictures;
    if (thumbnails) pictures.emplace(*thumbnails);
    db.queue().write([&](DatabaseConnection& c) {
      int others = 0;
      int othersUnreadable = 0;
      std::future<std::optional<TeamBatch>> next;
      const auto openNext = [&](qsizetype i) {
        if (i < page.changes.size()) next = std::async(std::launch::async, open, std::cref(page.changes[i]));
      };
      openNext(0);
      for (qsizetype i = 0; i < page.changes.size(); ++i) {
        const TeamClient::Page::Item& item = page.changes[i];
        std::optional<TeamBatch> opened = next.get();
        openNext(i + 1);
        const bool mine = item.from == me;
        if (!mine) ++others;
        if (!opened) {
          ++pageResult.unreadable;
          if (!mine) ++othersUnreadable;
          continue;
        }
        const TeamBatch& batch = *opened;
        // A packet at or below its sender's highest sequence was read already, and one without a sequence from a
        // sender that has them is older than all of its numbered ones: applying it again would undo later changes.
        const qint64 highest = std::max(sequences.value(item.from), read.value(item.from));
        if (!mine && highest > 0 && batch.sequence <= highest) {
          ++pageResult.replayed;
          if (log) log(QStringLiteral("Paquet d'équipe %1 déjà lu (%2) : ignoré").arg(item.n).arg(item.from));
          continue;
        }
        if (!mine && batch.sequence > 0) read.insert(item.from, batch.sequence);
        const QList<TeamChange>& changes = batch.changes;
        // Only a thumbnail's file can fail a packet alone. A savepoint has the full-text index write what it
        // holds: the other packets go without one.
        const bool carries = std::any_of(changes.cbegin(), changes.cend(),
                                         [](const TeamChange& ch) { return ch.kind == TeamChange::Kind::thumbnail; });
        if (carries) c.execute("SAVEPOINT packet");
        const qsizetype mark = pictures ? pictures->mark() : 0;
        try {
          pageResult.received += TeamLibrary::applyIn(c, changes, item.from, me, pictures ? &*pictures : nullptr);
          if (carries) c.execute("RELEASE packet");
        } catch (const FileError& e) {
          if (!carries) throw;
          c.execute("ROLLBACK TO packet");
          c.execute("RELEASE packet");
          if (pictures) pictures->undoTo(mark);
          // A thumbnail that cannot be written: the packet is passed over and said, not read again forever.
          if (log) log(QStringLiteral("Paquet d'équipe %1 non appliqué : %2").arg(item.n).arg(e.description()));
        }
        if (!mine)
          for (const TeamChange& ch : changes)
            if (ch.kind == TeamChange::Kind::setting) pageResult.settings << ch;
      }
      if (others > 0 && othersUnreadable == others) throw TeamError(TeamError::Kind::badPacket);
      saveSequencesIn(c, read);
    });
    if (pictures)
      for (const QString& name : pictures->commit())
        if (log) log(QStringLiteral("Vignette d'équipe %1 non mise en place").arg(name));
    for (auto it = read.cbegin(); it != read.cend(); ++it) sequences.insert(it.key(), it.value());
    r.received += pageResult.received;
    r.replayed += pageResult.replayed;
    r.unreadable += pageResult.unreadable;
    r.settings << pageResult.settings;
    if (!page.changes.isEmpty()) {
      cursor = page.changes.last().n;
      r.last = cursor;
    }
    if (!page.more) return r;
  }
}

TeamSync::Result TeamSync::run(AppDatabase& db, qint64 since, const QString& person, const QString& computerName,
                               const QMap<QString, TeamLocalDisk>& mounted, bool canWrite,
                               const std::optional<QString>& thumbnails, bool skipUnchanged,
                               const QList<TeamChange>& settings,
                               const std::optional<QSet<QString>>& sharedDisks) const {
  Result r = pull(db, since, thumbnails);
  if (!canWrite) return r;
  if (r.resend) TeamLibrary::forgetSent(db, me);
  TeamPending pending =
      TeamLibrary::pendingChanges(db, me, person, computerName, mounted, skipUnchanged, settings, sharedDisks);
  if (!pending.changes.isEmpty()) {
    const int count = int(pending.changes.size());
    QList<TeamChange> others, named;
    others.reserve(pending.changes.size());
    for (TeamChange& c : pending.changes)
      (c.kind == TeamChange::Kind::project || c.kind == TeamChange::Kind::setting ? named : others) << std::move(c);
    pending.changes.clear();
    const auto runs = [](qsizetype n, int per) { return n == 0 ? 0 : (n + per - 1) / per; };
    qint64 next =
        reserveSequences(db, me, runs(others.size(), changesPerPacket) + runs(named.size(), changesPerPacket));
    QList<QByteArray> packets;
    if (!others.isEmpty()) packets << TeamBatch::seal(others, key, changesPerPacket, team, me, next);
    if (!named.isEmpty()) packets << TeamBatch::seal(named, key, changesPerPacket, team, me, next + packets.size());
    client.push(packets);
    // Project names and settings leave nothing to record.
    TeamLibrary::markSent(db, others, me);
    r.sent = count;
  }
  TeamLibrary::saveStamps(db, pending.stamps);
  if (thumbnails) {
    const QList<TeamChange> thumbs =
        TeamLibrary::pendingThumbnails(db, me, *thumbnails, thumbnailsPerCycle, sharedDisks);
    if (!thumbs.isEmpty()) {
      const qint64 first = reserveSequences(db, me, (thumbs.size() + thumbnailsPerPacket - 1) / thumbnailsPerPacket);
      client.push(TeamBatch::seal(thumbs, key, thumbnailsPerPacket, team, me, first));
      TeamLibrary::markSent(db, thumbs, me);
      r.sent += int(thumbs.size());
    }
  }
  return r;
}
