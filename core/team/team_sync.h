#pragma once

#include "core/team/team_change.h"
#include "core/team/team_client.h"
#include "core/team/team_key.h"
#include "core/team/team_keyring.h"
#include "core/team/team_library.h"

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

  struct Result {
    int sent = 0;
    int received = 0;
    int unreadable = 0;
    int replayed = 0;  // packets read before, handed over again: refused
    int refused = 0;   // packets of a computer no longer on the team's list, sealed with a key it still has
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
  void rotate(AppDatabase& db, const QStringList& members, const QStringList& left = {}) const;
  // An administrator's reading of the directory's computers: when one it says removed may still hold the current
  // key (on the team's list, invited after it, or any before the first change of key), the key changes for the
  // others. True then.
  bool rotateOnRemovals(AppDatabase& db, const QList<TeamClient::Computer>& computers) const;
  TeamKeyring keyring() const { return {key, generation, previous, secret}; }
  // The current key sealed to the members on its list who had none when it was made (a build without keys then)
  // and have said their public key since; pushed under the key before, the one they hold. Throws TeamError.
  void grantLatecomers(AppDatabase& db, const TeamKeyring& held) const;

  Result run(AppDatabase& db, qint64 since, const QString& person, const QString& computerName,
             const QMap<QString, TeamLocalDisk>& mounted, bool canWrite, const std::optional<QString>& thumbnails,
             bool skipUnchanged, const QList<TeamChange>& settings,
             const std::optional<QSet<QString>>& sharedDisks) const;
};
