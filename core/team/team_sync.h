#pragma once

#include "core/team/team_change.h"
#include "core/team/team_client.h"
#include "core/team/team_key.h"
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

  struct Result {
    int sent = 0;
    int received = 0;
    int unreadable = 0;
    int replayed = 0;  // packets read before, handed over again: refused
    bool serverReset = false;
    qint64 last = 0;
    QList<TeamChange> settings;  // other computers' shared settings, in the order read
    bool resend = false;         // the directory asked for this computer's whole library again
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
  Result run(AppDatabase& db, qint64 since, const QString& person, const QString& computerName,
             const QMap<QString, TeamLocalDisk>& mounted, bool canWrite, const std::optional<QString>& thumbnails,
             bool skipUnchanged, const QList<TeamChange>& settings,
             const std::optional<QSet<QString>>& sharedDisks) const;
};
