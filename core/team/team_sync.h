#pragma once

#include "core/team/team_change.h"
#include "core/team/team_client.h"
#include "core/team/team_key.h"
#include "core/team/team_keyring.h"
#include "core/team/team_library.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class AppDatabase;

// One synchronisation of this computer with the remote team's directory: every packet since the last cycle read,
// opened and applied, then this computer's pending changes and a share of its thumbnails pushed. Holds nothing
// between cycles: the caller keeps `last` for the next one. Blocks its worker thread.
struct TeamSync {
  TeamClient client;
  TeamKey key;
  QString team;  // what the packets are bound to, with their sender
  QString me;
  // Where a packet that cannot be applied is told (it is then passed over, not read again).
  std::function<void(const QString&)> log;
  // The rest of this computer's keys: `key` is of `generation`, the keys it replaced still open the packets of
  // members not yet upgraded (while they are on the team's list); `secret` opens a new key sealed to this computer.
  qint64 generation = 0;
  QMap<qint64, TeamKey> previous{};
  QByteArray secret{};
  // The administrators this computer knows (TeamKeyring::admins): with them, a change of key is taken from them
  // alone, each under the public key the list gives it; without, from any member of the team's list.
  std::optional<QMap<QString, QByteArray>> admins = std::nullopt;
  // On the computer the rescue sheet joined: seals its changes of key while it is not on the list by its own id.
  QByteArray rescueSecret{};
  // On this computer's clock, when the last cycle that read the directory up to the `since` given began: a packet
  // after `since` was not there then, so it was made since, whatever its sender's clock says.
  std::optional<QDateTime> readBefore = std::nullopt;
  // The `readBefore` a cycle of `team` that read up to `since` and began at `began` leaves for the cycles after it,
  // kept in the library so that the first one after a start has it too. One kept later than `now` is none: this
  // computer's clock was set back since.
  static void keepReadBefore(AppDatabase& db, const QString& team, qint64 since, const QDateTime& began);
  static std::optional<QDateTime> keptReadBefore(AppDatabase& db, const QString& team, qint64 since,
                                                 const QDateTime& now);
  // The lists' place for the rescue sheet's public key: no computer has this id.
  static constexpr const char* rescueAdmin = "secours";

  struct Result {
    int sent = 0;
    int received = 0;
    int unreadable = 0;
    int replayed = 0;      // packets read before, handed over again: refused
    int refused = 0;       // packets of a computer no longer on the team's list, sealed with a key it still has
    int picturesLost = 0;  // received pictures the disk would not take: their rows say them here
    int picturesKept = 0;  // received pictures put in place
    bool serverReset = false;
    qint64 last = 0;
    QList<TeamChange> settings;          // other computers' shared settings, in the order read
    bool resend = false;                 // the directory asked for this computer's whole library again
    std::optional<TeamKeyring> rotated;  // the team key changed: the keys to keep from now on
  };

  static constexpr int changesPerPacket = 400;
  static constexpr int thumbnailsPerPacket = 10;
  static constexpr int thumbnailsPerCycle = 600;
  // Pages read in one cycle at most (500 packets each): a directory that never ends its pages stops the cycle
  // with TeamError "trop-de-pages"; one whose pages do not move forward, with "reponse-illisible".
  static constexpr int pagesPerCycle = 250;

  // Reads and applies every packet after `since`. A page in which no packet of another computer opens ends the
  // cycle with TeamError::badPacket before the cursor moves: a wrong key never skips the history in silence.
  Result pull(AppDatabase& db, qint64 since, const std::optional<QString>& thumbnails) const;
  // At a removal: a new team key sealed to each of `members` (this computer among them) whose public key this
  // library has read, with the list of members sealed with it, pushed under the current key. Each member takes it
  // when its pull reads it, in the directory's order: two changes of the same key, the first one read. `left`:
  // the computers removed by then, which the list says it leaves out. Throws TeamError; badPacket without a secret
  // of this computer.
  // The change carries the list of administrators `admins`; by default the list this computer holds (its own
  // entry alone when it holds none) without the computers no longer members, this computer in it once the rescue
  // sheet's key sealed the change.
  void rotate(AppDatabase& db, const QStringList& members, const QStringList& left = {},
              const std::optional<QMap<QString, QByteArray>>& admins = std::nullopt) const;
  // An administrator's reading of the directory's computers: when one it says removed may still hold the current
  // key (on the team's list, invited after it, or any before the first change of key), the key changes for the
  // others. True then.
  bool rotateOnRemovals(AppDatabase& db, const QList<TeamClient::Computer>& computers) const;
  // The list of administrators with `computer` made one (its public key as this library read it) or no longer one,
  // sent with a new key to the directory's `computers`. False when that list is the one held already, or when the
  // computer to make administrator has said no public key yet. Throws TeamError.
  bool changeAdmins(AppDatabase& db, const QList<TeamClient::Computer>& computers, const QString& computer,
                    bool admin) const;
  // The rescue sheet's new public key in the list of administrators, sent with a new key. Throws TeamError.
  void changeRescue(AppDatabase& db, const QList<TeamClient::Computer>& computers,
                    const QByteArray& rescuePublic) const;
  // Joined by the rescue sheet and not yet an administrator by its own id: its next change of key is sealed with
  // the sheet's key, and it makes one at its first reading of the directory's computers.
  bool rescuing() const;
  TeamKeyring keyring() const { return {key, generation, previous, secret, admins, rescueSecret}; }
  // The current key sealed to the members on its list who had none when it was made (a build without keys then)
  // and have said their public key since; pushed under the key before, the one they hold. Throws TeamError.
  void grantLatecomers(AppDatabase& db, const TeamKeyring& held) const;

  Result run(AppDatabase& db, qint64 since, const QString& person, const QString& computerName,
             const QMap<QString, TeamLocalDisk>& mounted, bool canWrite, const std::optional<QString>& thumbnails,
             bool skipUnchanged, const QList<TeamChange>& settings,
             const std::optional<QSet<QString>>& sharedDisks) const;
};
