// TeamLibrary: the digests, the holders and names, what was pushed, and the thumbnails to share. Its other parts:
// team_library_pending.cpp (what this computer must push) and team_library_apply.cpp (what another one sent).
#include "core/team/team_library.h"

#include "core/team/compact_json.h"

#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/team/team_library_query.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>

namespace {

// Lower-cased before sorting, so that neither case nor order counts: "B", "a" and "A", "b" both
// give "a", line feed, "b". Repeated words are kept.
QString wordsText(const QStringList& words) {
  QStringList lower;
  lower.reserve(words.size());
  for (const QString& w : words) lower << w.toLower();
  std::sort(lower.begin(), lower.end());
  return lower.join(QLatin1Char('\n'));
}

}  // namespace

// A started round counts as a whole one: 601 thumbnails left make (601 + 599) / 600 = 2 rounds, so
// 4 minutes.
std::optional<int> TeamShareProgress::thumbMinutesLeft() const {
  const qint64 left = thumbs - thumbsSent;
  if (left <= 0) return std::nullopt;
  return int((left + thumbsPerRound - 1) / thumbsPerRound) * roundMinutes;
}

size_t qHash(const TeamHolder& h, size_t seed) {
  return qHashMulti(seed, h.volumeUUID, h.computerID, h.person.value_or(QString()), h.computerName.value_or(QString()),
                    h.seenAt.toMSecsSinceEpoch(), h.free.value_or(-1), h.role ? int(*h.role) : -1);
}

// An empty text counts as absent, so an empty person with the computer "Studio" gives "Studio",
// without parentheses.
QString TeamHolder::who(const std::optional<QString>& person, const std::optional<QString>& computerName) {
  const bool hasPerson = person && !person->isEmpty();
  const bool hasName = computerName && !computerName->isEmpty();
  if (hasPerson && hasName) return *person + QStringLiteral(" (") + *computerName + QLatin1Char(')');
  if (hasPerson) return *person;
  if (hasName) return *computerName;
  return QStringLiteral("un autre ordinateur");
}

namespace TeamLibrary {

using detail::dateOf;

namespace {

// The first 12 bytes of the SHA-256 of `bytes`, in hexadecimal. One digest per file and sync: the algorithm is
// looked up once per thread, and its context used again.
QString hashed(const QByteArray& bytes) {
  struct Hasher {
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Hasher() {
      EVP_MD_CTX_free(context);
      EVP_MD_free(md);
    }
  };
  // Freed when its thread ends. No two threads share a context, so no lock is needed.
  thread_local Hasher h;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  // When a step fails, the Qt hash below gives the same 24 digits, so stored digests stay
  // comparable whichever way they were computed.
  if (h.md && h.context && EVP_DigestInit_ex(h.context, h.md, nullptr) == 1 &&
      EVP_DigestUpdate(h.context, bytes.constData(), size_t(bytes.size())) == 1 &&
      EVP_DigestFinal_ex(h.context, out, &size) == 1 && size >= 12) {
    static const char16_t digits[] = u"0123456789abcdef";
    QString hex(24, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(hex.data());
    for (int i = 0; i < 12; ++i) {
      *to++ = digits[out[i] >> 4];
      *to++ = digits[out[i] & 0xf];
    }
    return hex;
  }
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(12).toHex());
}

}  // namespace

QString hash(const QString& text) { return hashed(text.toUtf8()); }

QString digest(const TeamChange& change) {
  // The compact JSON text of the change without its date and keywords, as QJsonDocument writes it (keys sorted,
  // integral numbers as integers), written straight: a digest per file, on every sync.
  if ((change.duration && !std::isfinite(*change.duration)) || (change.fps && !std::isfinite(*change.fps)))
    return hash(QString());
  // One writer per thread, its room kept from one digest to the next.
  thread_local CompactJson json;
  json.restart();
  writeChangeFields(json, change, ChangeText::forDigest);
  json.close('}');
  return hashed(json.bytes());
}

QString wordsDigest(const QStringList& words) {
  // A card's files mostly carry the same words, or none: the last digest is kept for the next file.
  struct Last {
    QStringList words;
    QString digest;
  };
  thread_local std::optional<Last> last;
  // The comparison is on the words as given: the same words in another order miss the kept entry,
  // are hashed again and reach the same digest.
  if (!last || last->words != words) last = Last{words, hash(wordsText(words))};
  return last->digest;
}

// Computers and volumes are recorded here under `me`; the other kinds go through SentRows. All of
// it shares one transaction, so a failure records none of the packet as sent.
void markSent(AppDatabase& db, const QList<TeamChange>& changes, const QString& me) {
  db.queue().write([&](DatabaseConnection& c) {
    SentRows sent(c);
    for (const TeamChange& ch : changes) {
      if (ch.kind == TeamChange::Kind::computer) {
        c.prepare(
             "INSERT INTO teamComputer(id, person, name, seenAt) VALUES (?, ?, ?, ?)"
             " ON CONFLICT(id) DO UPDATE SET person = excluded.person, name = excluded.name, seenAt = excluded.seenAt")
            .bind(me, ch.person, ch.computerName, ch.date)
            .run();
      } else if (ch.kind == TeamChange::Kind::volume) {
        // An absent role is stored as NULL, and also replaces a role recorded earlier.
        const std::optional<QString> role = ch.role ? std::optional<QString>(toString(*ch.role)) : std::nullopt;
        c.prepare(
             "INSERT INTO teamVolume(uuid, computerID, seenAt, free, role, sent) VALUES (?, ?, ?, ?, ?, ?)"
             " ON CONFLICT(uuid) DO UPDATE SET computerID = excluded.computerID, seenAt = excluded.seenAt,"
             " free = excluded.free, role = excluded.role, sent = excluded.sent")
            .bind(ch.volume, me, ch.modified.value_or(ch.date), ch.free, role, digest(ch))
            .run();
      } else {
        sent.add(ch);
      }
    }
    // Must stay inside the transaction and after the loop, so that the rows gathered by `sent` are
    // written with the others.
    sent.flush();
  });
}

// Adds or replaces the given stamps; those whose key is not in the map stay as they are.
void saveStamps(AppDatabase& db, const QMap<QString, QString>& stamps) {
  db.queue().write([&](DatabaseConnection& c) {
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
      c.prepare(
           "INSERT INTO teamStamp(\"key\", stamp) VALUES (?, ?) ON CONFLICT(\"key\") DO UPDATE SET stamp = "
           "excluded.stamp")
          .bind(it.key(), it.value())
          .run();
  });
}

QHash<QString, TeamHolder> holders(AppDatabase& db, const QString& excluding) {
  return db.queue().read([&](DatabaseConnection& c) {
    QHash<QString, TeamHolder> out;
    // The left join keeps a disk whose computer has no row of its own: its person and name are
    // then absent, and who() falls back to its general text.
    Query q = c.prepare(
        "SELECT t.uuid, t.computerID, c.person, c.name, t.seenAt, t.free, t.role FROM teamVolume t"
        " LEFT JOIN teamComputer c ON c.id = t.computerID WHERE t.computerID <> ?");
    q.bind(excluding);
    while (q.step()) {
      TeamHolder h;
      h.volumeUUID = q.text(0);
      h.computerID = q.text(1);
      h.person = q.optionalText(2);
      h.computerName = q.optionalText(3);
      h.seenAt = dateOf(q, 4).value_or(QDateTime());
      h.free = q.optionalInt64(5);
      if (const std::optional<QString> role = q.optionalText(6)) h.role = teamDiskRoleFromString(*role);
      out.insert(h.volumeUUID, h);
    }
    return out;
  });
}

QHash<QString, QString> computerNames(AppDatabase& db, bool people) {
  return db.queue().read([&](DatabaseConnection& c) {
    QHash<QString, QString> out;
    Query q = c.prepare("SELECT id, person, name FROM teamComputer");
    // Without `people` the person is passed as absent, so the text comes from the computer's name
    // alone, or is the general one.
    while (q.step())
      out.insert(q.text(0), TeamHolder::who(people ? q.optionalText(1) : std::optional<QString>(), q.optionalText(2)));
    return out;
  });
}

void forget(AppDatabase& db) {
  db.queue().write([](DatabaseConnection& c) { forgetIn(c); });
}

// Opens no transaction: the caller's makes the five deletions take effect together, or not at all.
void forgetIn(DatabaseConnection& c) {
  c.execute("DELETE FROM teamComputer");
  c.execute("DELETE FROM teamVolume");
  c.execute("DELETE FROM teamSent");
  c.execute("DELETE FROM teamStamp");
  c.execute("DELETE FROM teamKeyWait");
}

void forgetSent(AppDatabase& db, const QString& me) {
  db.queue().write([&](DatabaseConnection& c) {
    // Limited to the disks recorded under `me`, so what is known of files on other computers'
    // disks stays. It needs the teamVolume rows, which the next statement keeps, clearing only
    // their digest.
    c.prepare("DELETE FROM teamSent WHERE volumeUUID IN (SELECT uuid FROM teamVolume WHERE computerID = ?)")
        .bind(me)
        .run();
    c.prepare("UPDATE teamVolume SET sent = NULL WHERE computerID = ?").bind(me).run();
    c.prepare("DELETE FROM teamComputer WHERE id = ?").bind(me).run();
    // Stamps let an unchanged area be skipped; left in place, they could keep the next push from
    // being complete.
    c.execute("DELETE FROM teamStamp");
  });
}

QStringList allVolumeUUIDs(AppDatabase& db) {
  return db.queue().read([](DatabaseConnection& c) {
    QStringList out;
    Query q = c.prepare("SELECT uuid FROM volume ORDER BY rowid");
    while (q.step()) out << q.text(0);
    return out;
  });
}

QString thumbnailName(const QString& volumeUUID, qint64 fileID) {
  QString volume = volumeUUID;
  // A slash would split the name into folders: volume "A/B" and file 7 give "A%2FB_7_0.heic".
  volume.replace(QLatin1Char('/'), QStringLiteral("%2F"));
  return volume + QLatin1Char('_') + QString::number(fileID) + QStringLiteral("_0.heic");
}

QList<TeamChange> pendingThumbnails(AppDatabase& db, const QString& me, const QString& cacheDir, int limit,
                                    const std::optional<QSet<QString>>& sharedDisks) {
  struct Row {
    qint64 id;
    QString volume, path;
  };
  // The rows are collected first and the pictures read afterwards, so that the database read does
  // not last as long as the file reads.
  const QList<Row> rows = db.queue().read([&](DatabaseConnection& c) {
    QList<Row> out;
    Query q = c.prepare(
        "SELECT f.id, f.volumeUUID, f.relativePath FROM file f JOIN teamVolume t ON t.uuid = f.volumeUUID"
        " JOIN teamSent s ON s.volumeUUID = f.volumeUUID AND s.relativePath = f.relativePath"
        " WHERE t.computerID = ? AND f.kind IN ('video', 'photo') AND f.missing = 0 AND s.goneSince IS NULL"
        " AND s.thumb = 0 ORDER BY CASE f.kind WHEN 'video' THEN 0 ELSE 1 END, f.id");
    q.bind(me);
    while (q.step()) {
      Row r{q.int64(0), q.text(1), q.text(2)};
      if (sharedDisks && !sharedDisks->contains(r.volume)) continue;
      out << r;
    }
    return out;
  });
  QList<TeamChange> out;
  const QDir dir(cacheDir);
  for (const Row& r : rows) {
    // Counts the thumbnails gathered, not the rows tried, so missing pictures do not use up the
    // limit. A limit of zero or less acts as 1.
    if (out.size() >= std::max(limit, 1)) break;
    QFile f(dir.filePath(thumbnailName(r.volume, r.id)));
    // The size is tested before reading, so that a large file is never loaded. Exactly 65,536
    // bytes is still accepted.
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0 || f.size() > 65536) continue;
    const QByteArray bytes = f.readAll();
    // Tested again on the bytes read, since the file can change or fail between the two steps.
    if (bytes.isEmpty() || bytes.size() > 65536) continue;
    TeamChange t = TeamChange::of(TeamChange::Kind::thumbnail);
    t.volume = r.volume;
    t.path = r.path;
    t.thumbnail = bytes;
    out << t;
  }
  return out;
}

// Counts files from the database in one read, then looks in the thumbnail folder for the pictures
// the database cannot vouch for.
TeamShareProgress shareProgress(AppDatabase& db, const QString& me, const QString& cacheDir) {
  struct Media {
    QString computer, volume;
    qint64 id;
    bool visual, thumb;
  };
  TeamShareProgress p;
  const QList<Media> files = db.queue().read([&](DatabaseConnection& c) {
    QList<Media> out;
    // The left join keeps files that were never sent: with no teamSent row, the sent column is 0
    // and COALESCE makes the thumbnail flag 0. A row with `goneSince` set does not count as sent
    // either.
    Query q = c.prepare(
        "SELECT t.computerID, f.volumeUUID, f.id, f.kind IN ('video', 'photo'),"
        " s.relativePath IS NOT NULL AND s.goneSince IS NULL, COALESCE(s.thumb, 0)"
        " FROM file f JOIN teamVolume t ON t.uuid = f.volumeUUID"
        " LEFT JOIN teamSent s ON s.volumeUUID = f.volumeUUID AND s.relativePath = f.relativePath"
        " WHERE f.missing = 0");
    while (q.step()) {
      const bool mine = q.text(0) == me;
      if (mine) {
        ++p.files;
        if (q.int64(4) != 0) ++p.filesSent;
      } else {
        ++p.received[q.text(0)];
      }
      out << Media{q.text(0), q.text(1), q.int64(2), q.int64(3) != 0, q.int64(5) != 0};
    }
    return out;
  });
  const QDir dir(cacheDir);
  for (const Media& m : files) {
    // Only videos and photos count towards thumbnails; the file totals above take every kind.
    if (!m.visual) continue;
    if (m.computer == me) {
      // A sent thumbnail counts in both totals even if its picture has since left the folder, so
      // `thumbsSent` never exceeds `thumbs`. An unsent one counts only once its picture exists:
      // with 10 sent, 5 waiting in the folder and 3 not made yet, the totals are 15 and 10.
      if (m.thumb) {
        ++p.thumbs;
        ++p.thumbsSent;
      } else if (QFileInfo::exists(dir.filePath(thumbnailName(m.volume, m.id)))) {
        ++p.thumbs;
      }
    } else if (QFileInfo::exists(dir.filePath(thumbnailName(m.volume, m.id)))) {
      ++p.receivedThumbs[m.computer];
    }
  }
  return p;
}

}  // namespace TeamLibrary
