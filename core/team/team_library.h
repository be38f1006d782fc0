#pragma once

#include "core/team/team_change.h"
#include "core/team/team_sent_rows.h"
#include "core/team/thumbnail_writes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

class AppDatabase;
class DatabaseConnection;

// What this computer knows live about one of its mounted disks.
struct TeamLocalDisk {
  std::optional<qint64> free;
  std::optional<TeamDiskRole> role;
  friend bool operator==(const TeamLocalDisk&, const TeamLocalDisk&) = default;
};

// A disk held by another computer of the team.
struct TeamHolder {
  QString volumeUUID;
  QString computerID;
  std::optional<QString> person;
  std::optional<QString> computerName;
  QDateTime seenAt;
  std::optional<qint64> free;
  std::optional<TeamDiskRole> role;

  // "Person (Computer)", one of them alone, or "un autre ordinateur".
  static QString who(const std::optional<QString>& person, const std::optional<QString>& computerName);
  QString who() const { return who(person, computerName); }
  friend bool operator==(const TeamHolder&, const TeamHolder&) = default;
};
size_t qHash(const TeamHolder& h, size_t seed = 0);

// The changes this computer must push, and the stamps to save once they are pushed.
struct TeamPending {
  QList<TeamChange> changes;
  QMap<QString, QString> stamps;
};

// How much of this computer's library has reached the team, and how much of each teammate's is here.
struct TeamShareProgress {
  qint64 files = 0;
  qint64 filesSent = 0;
  qint64 thumbs = 0;
  qint64 thumbsSent = 0;
  QHash<QString, qint64> received;        // per other computer: its files known here
  QHash<QString, qint64> receivedThumbs;  // per other computer: its videos and photos with a thumbnail here

  static constexpr int thumbsPerRound = 600;
  static constexpr int roundMinutes = 2;
  // Minutes until every thumbnail is sent at one round's share; absent when none is left.
  std::optional<int> thumbMinutesLeft() const;
  friend bool operator==(const TeamShareProgress&, const TeamShareProgress&) = default;
};

// The remote team's record inside the library: who holds which disk, what was exchanged of each file, and stamps
// of whole areas so that an unchanged disk is not read again. Every call is synchronous and throws the library's
// error; the writing ones run in one transaction, all or nothing. Remote texts reach SQL as bound values only.
namespace TeamLibrary {

// SHA-256 of the UTF-8 text, its first 12 bytes in lower-case hexadecimal (24 digits).
QString hash(const QString& text);
// The hash of the change's sorted-key JSON without its date and keywords.
QString digest(const TeamChange& change);
// The hash of the words lower-cased, sorted and joined by line feeds.
QString wordsDigest(const QStringList& words);

// The fixed stamp keys besides the volumes' own.
inline constexpr const char* projectsStamp = "*projets*";
inline constexpr const char* settingsStamp = "*reglages*";
inline constexpr const char* keywordsStamp = "*mots-cles*";

// What this computer must push: its identity, then per disk (by uuid) its report and its files, then project names,
// shared settings and keyword edits of other computers' files. `sharedDisks` absent: every disk may be shared.
TeamPending pendingChanges(AppDatabase& db, const QString& me, const QString& person, const QString& computerName,
                           const QMap<QString, TeamLocalDisk>& mounted, bool skipUnchanged,
                           const QList<TeamChange>& settings, const std::optional<QSet<QString>>& sharedDisks);
QList<TeamChange> pending(AppDatabase& db, const QString& me, const QString& person, const QString& computerName,
                          const QMap<QString, TeamLocalDisk>& mounted, const std::optional<QSet<QString>>& sharedDisks);
// Records pushed changes (one transaction).
void markSent(AppDatabase& db, const QList<TeamChange>& changes, const QString& me);
void saveStamps(AppDatabase& db, const QMap<QString, QString>& stamps);
// Every disk held by another computer than `excluding`, by volume uuid.
QHash<QString, TeamHolder> holders(AppDatabase& db, const QString& excluding);
// Every recorded computer's display text, by its team identifier; the person's name only when `people`.
QHash<QString, QString> computerNames(AppDatabase& db, bool people);
// Empties the team's tables (this computer left the team).
void forget(AppDatabase& db);
// The same within a write transaction of the caller's.
void forgetIn(DatabaseConnection& c);
// Forgets what this computer sent of its own disks and the stamps, so that its next push holds its whole library.
void forgetSent(AppDatabase& db, const QString& me);
QStringList allVolumeUUIDs(AppDatabase& db);

// The name of a file's first thumbnail in the thumbnail folder: "<volume with %2F>_<file id>_0.heic".
QString thumbnailName(const QString& volumeUUID, qint64 fileID);
// Up to `limit` thumbnails of this computer's disks whose file's record reached the team and whose picture did not,
// videos first, each at most 64 KiB; unreadable thumbnails are left for a later round.
QList<TeamChange> pendingThumbnails(AppDatabase& db, const QString& me, const QString& cacheDir, int limit,
                                    const std::optional<QSet<QString>>& sharedDisks);
TeamShareProgress shareProgress(AppDatabase& db, const QString& me, const QString& cacheDir);

// Applies another computer's changes in one write transaction and returns how many were applied: a computer's own
// changes are never applied, file facts only from the computer that holds the disk, disk reports only when not older
// than what is known. Thumbnails go to `thumbnails` when given. A change whose texts exceed the library's lengths
// is skipped. Throws the library's or the file system's error, and then nothing of the packet stays.
// `madeAfter`: a time on this computer's clock before which the packet cannot have been made (it was not there at
// a read that began then); a sender's dates further back than that are its clock's, and taken off its disk reports.
int apply(AppDatabase& db, const QList<TeamChange>& changes, const QString& from, const QString& me,
          const std::optional<QString>& thumbnails, const std::optional<QDateTime>& madeAfter = std::nullopt);
// The same inside the caller's write transaction, for several packets in one: its changes stay when it throws, for
// the caller to roll back. Thumbnails go to `thumbnails` when given, for the caller to commit or undo with the
// transaction.
int applyIn(DatabaseConnection& c, const QList<TeamChange>& changes, const QString& from, const QString& me,
            ThumbnailWrites* thumbnails, const std::optional<QDateTime>& madeAfter = std::nullopt);
// The parts of apply, inside its transaction.
bool applyVolume(DatabaseConnection& c, const TeamChange& change, const QString& from,
                 const std::optional<QDateTime>& madeAfter = std::nullopt);
std::optional<qint64> applyFile(DatabaseConnection& c, const TeamChange& change);
void setKeywords(DatabaseConnection& c, qint64 fileID, const QStringList& keywords);
std::optional<qint64> fileID(DatabaseConnection& c, const TeamChange& change);
// Stores a received thumbnail (an HEIF image of 13 to 65,536 bytes) as "<volume with %2F>_<file id>_0.heic" in the
// folder unless it is there already, when `from` does not hold the disk (the holder's replaces it): true in these
// cases, false when refused. Throws FileError when it cannot write.
bool applyThumbnail(DatabaseConnection& c, const TeamChange& change, ThumbnailWrites& folder, const QString& from);

}  // namespace TeamLibrary
