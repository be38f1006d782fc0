#include "core/team/team_sync.h"

#include "platform/file_io.h"

TeamSync::Result TeamSync::pull(AppDatabase& db, qint64 since, const std::optional<QString>& thumbnails) const {
  Result r;
  qint64 cursor = since;
  r.last = since;
  bool restarted = false;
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
    int others = 0;
    int othersUnreadable = 0;
    Result pageResult;
    for (const TeamClient::Page::Item& item : page.changes) {
      const bool mine = item.from == me;
      if (!mine) ++others;
      QList<TeamChange> changes;
      const auto decoded =
          QByteArray::fromBase64Encoding(item.packet.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
      try {
        if (!decoded) throw TeamError(TeamError::Kind::badPacket);
        changes = TeamBatch::open(*decoded, key, team, item.from);
      } catch (const TeamError&) {
        ++pageResult.unreadable;
        if (!mine) ++othersUnreadable;
        continue;
      }
      try {
        pageResult.received += TeamLibrary::apply(db, changes, item.from, me, thumbnails);
      } catch (const FileError& e) {
        // A thumbnail that cannot be written: the packet is passed over and said, not read again forever.
        if (log) log(QStringLiteral("Paquet d'équipe %1 non appliqué : %2").arg(item.n).arg(e.description()));
      }
      if (!mine)
        for (const TeamChange& c : changes)
          if (c.kind == TeamChange::Kind::setting) pageResult.settings << c;
    }
    if (others > 0 && othersUnreadable == others) throw TeamError(TeamError::Kind::badPacket);
    r.received += pageResult.received;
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
  const TeamPending pending =
      TeamLibrary::pendingChanges(db, me, person, computerName, mounted, skipUnchanged, settings, sharedDisks);
  if (!pending.changes.isEmpty()) {
    QList<TeamChange> others, named;
    for (const TeamChange& c : pending.changes)
      (c.kind == TeamChange::Kind::project || c.kind == TeamChange::Kind::setting ? named : others) << c;
    QList<QByteArray> packets;
    if (!others.isEmpty()) packets << TeamBatch::seal(others, key, changesPerPacket, team, me);
    if (!named.isEmpty()) packets << TeamBatch::seal(named, key, changesPerPacket, team, me);
    client.push(packets);
    TeamLibrary::markSent(db, pending.changes, me);
    r.sent = int(pending.changes.size());
  }
  TeamLibrary::saveStamps(db, pending.stamps);
  if (thumbnails) {
    const QList<TeamChange> thumbs =
        TeamLibrary::pendingThumbnails(db, me, *thumbnails, thumbnailsPerCycle, sharedDisks);
    if (!thumbs.isEmpty()) {
      client.push(TeamBatch::seal(thumbs, key, thumbnailsPerPacket, team, me));
      TeamLibrary::markSent(db, thumbs, me);
      r.sent += int(thumbs.size());
    }
  }
  return r;
}
