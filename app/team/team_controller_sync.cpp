// TeamController: the sync cycle, the disks the teammates hold, the roles they offer here, the share progress and
// the team's computers.
#include "app/team/team_controller.h"

#include "app/state/app_settings.h"
#include "app/team/team_home_host.h"
#include "common/platform_words.h"
#include "common/shown_name.h"
#include "core/database/app_database.h"
#include "core/team/team_sync.h"
#include "platform/async.h"

#include <QPointer>
#include <QUuid>

namespace {

constexpr qint64 gigabyte = 1000000000;

std::optional<TeamDiskRole> roleIn(const AppSettings& s, const QString& uuid) {
  const auto has = [&](const QList<DiskRole>& list) {
    return std::any_of(list.begin(), list.end(), [&](const DiskRole& r) { return r.uuid == uuid; });
  };
  if (has(s.workDisks)) return TeamDiskRole::travail;
  if (has(s.backupDisks)) return TeamDiskRole::sauvegarde;
  if (has(s.archiveDisks)) return TeamDiskRole::archive;
  return std::nullopt;
}

DiskUse use(TeamDiskRole role) {
  switch (role) {
    case TeamDiskRole::travail: return DiskUse::travail;
    case TeamDiskRole::sauvegarde: return DiskUse::sauvegarde;
    case TeamDiskRole::archive: return DiskUse::archive;
  }
  return DiskUse::travail;
}

QString place(const TeamHolder& h) {
  if (h.computerName && !h.computerName->isEmpty()) return QStringLiteral("chez ") + *h.computerName;
  if (h.person && !h.person->isEmpty()) return QStringLiteral("chez ") + *h.person;
  return PlatformWords::apply(QStringLiteral("chez un autre Mac"));
}

QString declinedKey(const QString& uuid, const QString& holder, TeamDiskRole role) {
  return uuid + u'|' + holder + u'|' + toString(role);
}

bool isRefusedComputer(const TeamError& e) {
  return e.kind == TeamError::Kind::server && (e.code == "ordinateur-retire" || e.code == "non-connecte");
}

}  // namespace

QString TeamController::describe(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const TeamError& e) {
    switch (e.kind) {
      case TeamError::Kind::offline: return QStringLiteral("annuaire injoignable");
      case TeamError::Kind::badInvitation: return QStringLiteral("invitation invalide");
      case TeamError::Kind::badPacket: return QStringLiteral("paquet ou clé illisible");
      case TeamError::Kind::badAddress: return QStringLiteral("adresse invalide");
      case TeamError::Kind::wrongServer: return QStringLiteral("empreinte du serveur différente");
      case TeamError::Kind::server:
        if (e.code == "reponse-trop-grosse") return QStringLiteral("réponse trop grosse de l'annuaire");
        if (e.code == "trop-de-pages") return QStringLiteral("l'annuaire n'en finit pas de ses pages");
        if (e.code == "reponse-illisible") return QStringLiteral("réponse illisible de l'annuaire");
        return QStringLiteral("refus de l'annuaire (%1 %2)").arg(e.status).arg(QString::fromUtf8(e.code));
    }
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
  }
  return QStringLiteral("erreur inconnue");
}

// --- The cycle

// What a cycle reads of this computer before it leaves the main thread.
struct TeamCycleInput {
  QString person, computerName;
  QMap<QString, TeamLocalDisk> mounted;
  bool canWrite = true;
  std::optional<QString> thumbnails;
  QList<TeamChange> settings;
  QMap<QString, bool> sharedDisks;
  bool shareByDefault = false;
  bool full = false;
};

// What a cycle brings back to the main thread.
struct TeamCycleOutcome {
  std::optional<TeamSync::Result> result;
  bool fallback = false;
  std::exception_ptr error;
  std::optional<QHash<QString, QString>> names;
  std::exception_ptr namesError;
};

namespace {

// The disks whose files this computer shares: each by its own choice, or the default.
QSet<QString> sharedVolumes(AppDatabase& db, const TeamCycleInput& in) {
  QSet<QString> shared;
  for (const QString& uuid : TeamLibrary::allVolumeUUIDs(db)) {
    const bool on =
        !in.sharedDisks.isEmpty() && in.sharedDisks.contains(uuid) ? in.sharedDisks.value(uuid) : in.shareByDefault;
    if (on) shared.insert(uuid);
  }
  return shared;
}

// The cycle itself, on a worker: the first address, then the fallback when the first cannot be reached; then the
// computers' names as the library now knows them. `began`: when it began, on this computer's clock.
TeamCycleOutcome runCycle(AppDatabase& db, TeamSync first, std::optional<TeamSync> second, const TeamCycleInput& in,
                          qint64 since, const QDateTime& began) {
  TeamCycleOutcome out;
  bool firstOfRun = false;
  // Pictures a crash left half received go at the full check, once the pull has put in place those of pages that
  // committed, and never while a page could be writing them.
  const auto sweep = [&] {
    if (in.full && in.thumbnails) TeamLibrary::ThumbnailWrites::sweepLeftovers(*in.thumbnails, std::chrono::hours(1));
  };
  try {
    // The first cycle of a run: the one that read up to `since` was in a run before.
    firstOfRun = !first.readBefore;
    if (firstOfRun) {
      first.readBefore = TeamSync::keptReadBefore(db, first.team, since, began);
      if (second) second->readBefore = first.readBefore;
    }
    const QSet<QString> shared = sharedVolumes(db, in);
    const auto run = [&](const TeamSync& engine) {
      return engine.run(db, since, in.person, in.computerName, in.mounted, in.canWrite, in.thumbnails, !in.full,
                        in.settings, shared);
    };
    try {
      out.result = run(first);
    } catch (const TeamError& e) {
      if (e.kind != TeamError::Kind::offline || !second) throw;
      out.result = run(*second);
      out.fallback = true;
    }
  } catch (...) {
    out.error = std::current_exception();
    sweep();
    return out;
  }
  sweep();
  // Kept when the packets reached move, and once a run: an earlier start for the same packet number is still one
  // before it, and a cycle that read nothing new then writes nothing to the library.
  try {
    if (firstOfRun || out.result->last != since) TeamSync::keepReadBefore(db, first.team, out.result->last, began);
  } catch (...) {
    // Only the next run's first cycle goes without it: this run keeps it in memory.
  }
  try {
    out.names = TeamLibrary::computerNames(db, true);
  } catch (...) {
    out.namesError = std::current_exception();
  }
  return out;
}

}  // namespace

void TeamController::sync(std::function<void()> done) {
  if (config_ && !secretsAtHand([this, done] { sync(done); })) return;
  const auto db = hasHost_ && host_.db ? host_.db() : nullptr;
  const std::optional<std::pair<QString, TeamKeyring>> access = db ? cycleAccess() : std::nullopt;
  if (!access) {
    if (done) done();
    return;
  }
  setStatus({Status::Kind::syncing, {}});
  const Config captured = *config_;
  // The engine tells of packets it passes over from its worker: the lines are written from here.
  QPointer<TeamController> self(this);
  const std::function<void(const QString&)> logger = [self](const QString& text) {
    Async::post(nullptr, [self, text] {
      if (self) self->log(text);
    });
  };
  const QString& token = access->first;
  const TeamKeyring& keys = access->second;
  const auto engine = [&](const QUrl& server) {
    return TeamSync{client(reach(server), token, captured.pin),
                    keys.current,
                    captured.team,
                    captured.computer,
                    logger,
                    keys.generation,
                    keys.previous,
                    keys.secret,
                    keys.admins,
                    keys.rescueSecret};
  };
  TeamSync first = engine(captured.server);
  std::optional<TeamSync> second;
  if (captured.fallback) second = engine(*captured.fallback);
  // What the directory holds after `since` came after the cycle that read up to it began.
  if (readUpTo_ && readUpTo_->team == captured.team && readUpTo_->since == captured.since) {
    first.readBefore = readUpTo_->began;
    if (second) second->readBefore = readUpTo_->began;
  }
  const QDateTime began = now();
  Async::run(
      this,
      [db, first, second, in = cycleInput(captured), since = captured.since, began] {
        return runCycle(*db, first, second, in, since, began);
      },
      [this, captured, done, sent = keyChangesSent_, began](const TeamCycleOutcome& out) {
        if (out.result) readUpTo_ = ReadUpTo{captured.team, out.result->last, began};
        cycleEnded(captured, out, sent, done);
      });
}

std::optional<std::pair<QString, TeamKeyring>> TeamController::cycleAccess() {
  if (!hasHost_ || !config_ || !host_.settings) return std::nullopt;
  if (status_.kind == Status::Kind::syncing || status_.kind == Status::Kind::removed) return std::nullopt;
  if (host_.eventRunning && host_.eventRunning()) {
    setStatus({Status::Kind::paused, {}});
    return std::nullopt;
  }
  if (host_.settings().teamPaused) {
    setStatus({Status::Kind::userPaused, {}});
    return std::nullopt;
  }
  const auto token = this->token();
  const auto keys = keysWithPair();
  if (!token || !keys) {
    setStatus(Status::failed(PlatformWords::apply(QStringLiteral(
        "La clé de l'équipe manque dans le Trousseau de ce Mac. Quitte l'équipe, puis rejoins-la de nouveau."))));
    return std::nullopt;
  }
  return std::pair{*token, *keys};
}

TeamCycleInput TeamController::cycleInput(const Config& captured) {
  const AppSettings& settings = host_.settings();
  TeamCycleInput in{person_,
                    computerName_,
                    mountedDisks(),
                    captured.role != TeamRole::lecture,
                    host_.thumbnailsFolder ? host_.thumbnailsFolder() : std::nullopt,
                    sharedSettings(),
                    settings.teamSharedDisks,
                    settings.teamShareByDefault,
                    false};
  const QDateTime started = now();
  // One dated ahead (the clock was set back) is due, else no full check until the clock caught up.
  if (!lastFullCheck_.isValid() || lastFullCheck_ > started ||
      double(lastFullCheck_.secsTo(started)) > fullCheckEvery) {
    lastFullCheck_ = started;
    in.full = true;
  }
  return in;
}

void TeamController::cycleEnded(const Config& captured, const TeamCycleOutcome& out, int sentBefore,
                                const std::function<void()>& done) {
  const auto before = holders_;
  const auto after = [this, before, captured, done] {
    refreshHolders([this, before, captured, done] {
      if (captured.since > 0) announceMoves(before);
      if (done) done();
    });
  };
  if (out.error) {
    cycleFailed(out.error);
    return after();
  }
  const TeamSync::Result& r = *out.result;
  // Left or changed team meanwhile: the cycle's end must not bring the old team back.
  if (config_ && config_->team == captured.team) {
    Config next = captured;
    if (out.fallback && next.fallback) std::swap(next.server, *next.fallback);
    next.since = r.last;
    next.lastSync = now();
    if (r.rotated) storeKeyring(*r.rotated);
    save(next);
  }
  if (!config_) return forgetAfterLeaving(after);
  if (r.unreadable > 0)
    log(QStringLiteral("Équipe à distance : %1 paquet(s) illisible(s) ignoré(s)").arg(r.unreadable));
  // Their rows are committed and no packet brings them again: the disk is the user's to look at. Said once per
  // folder until it keeps a picture again, as a disk that refuses every flush would have it said at each cycle.
  const QString pictures =
      hasHost_ && host_.thumbnailsFolder ? host_.thumbnailsFolder().value_or(QString()) : QString();
  if (r.picturesLost > 0 && hasHost_ && host_.report && !picturesLostSaid_.contains(pictures)) {
    picturesLostSaid_.insert(pictures);
    host_.report(PlatformWords::apply(QStringLiteral("Équipe à distance : %1 vignette(s) reçue(s) n'ont pas pu être "
                                                     "enregistrées sur le disque de ce Mac, qui a refusé de les "
                                                     "écrire. Vérifie ce disque : ces vignettes manqueront dans la "
                                                     "bibliothèque."))
                     .arg(r.picturesLost));
  } else if (r.picturesLost == 0 && r.picturesKept > 0) {
    picturesLostSaid_.remove(pictures);
  }
  if (hasHost_ && r.received > 0 && host_.bumpIndexVersion) host_.bumpIndexVersion();
  applySharedSettings(r.settings);
  if (out.names)
    setNames(*out.names);
  else if (out.namesError)
    dbFailed(QStringLiteral("noms des ordinateurs"), out.namesError);
  refreshProgress();
  setStatus({Status::Kind::idle, {}});
  const auto keys = keyring();
  const QString rescueId = QString::fromLatin1(TeamSync::rescueAdmin);
  // Joined by a sheet printed before the lists of administrators: said on the page at every cycle, since members
  // that hold such a list refuse every change of key of this computer.
  if (keys && !keys->rescueSecret.isEmpty() &&
      (!keys->admins || keys->admins->value(rescueId) != TeamSeal::publicOf(keys->rescueSecret)))
    setStatus(Status::failed(PlatformWords::apply(QStringLiteral(
        "Cette fiche de secours n'est pas celle que connaissent les autres ordinateurs : ceux qui connaissent les "
        "administrateurs de l'équipe refuseront les changements de clé de ce Mac."))));
  const bool rescuing = keys && keys->admins && !keys->admins->contains(captured.computer) &&
                        !keys->rescueSecret.isEmpty() &&
                        keys->admins->value(rescueId) == TeamSeal::publicOf(keys->rescueSecret);
  // A change of key sent from here once this cycle had started may have come after its reading: another cycle
  // reads it. One sent before it and still not taken is gone from the directory, and may be made again.
  const bool readAgain = keys && keyChangedFrom_ == keys->generation && sentBefore != keyChangesSent_;
  if (!readAgain) keyChangedFrom_.reset();
  if (readAgain) sync();
  // A computer removed once the new key's list was sealed holds that key: an administrator looks at the removals
  // again as soon as it takes a key, and the key changes once more; the rescue sheet's holder changes it at once.
  if ((r.rotated || rescuing) && config_->role == TeamRole::admin) return refreshComputers(after);
  after();
}

void TeamController::cycleFailed(const std::exception_ptr& error) {
  const QString failed = QStringLiteral("La mise à jour de l'annuaire a échoué. Elle sera retentée dans 2 minutes.");
  try {
    std::rethrow_exception(error);
  } catch (const TeamError& e) {
    if (isRefusedComputer(e)) {
      setStatus({Status::Kind::removed, {}});
    } else if (e.kind == TeamError::Kind::offline) {
      setStatus({Status::Kind::offline, {}});
    } else {
      log(QStringLiteral("Équipe à distance : synchro : ") + describe(error));
      QString text = failed;
      // What a directory sent that this computer would not read: said on the page, not only in the log.
      if (e.kind == TeamError::Kind::server &&
          (e.code == "reponse-trop-grosse" || e.code == "trop-de-pages" || e.code == "reponse-illisible"))
        text += QStringLiteral(" Cause : ") + describe(error) + u'.';
      setStatus(Status::failed(text));
    }
  } catch (...) {
    log(QStringLiteral("Équipe à distance : synchro : ") + describe(error));
    setStatus(Status::failed(failed));
  }
}

// What the cycle wrote after leaving emptied the tables goes too.
void TeamController::forgetAfterLeaving(const std::function<void()>& after) {
  const auto db = hasHost_ && host_.db ? host_.db() : nullptr;
  if (!db) return after();
  Async::run(
      this,
      [db]() -> std::exception_ptr {
        try {
          TeamLibrary::forget(*db);
        } catch (...) {
          return std::current_exception();
        }
        return nullptr;
      },
      [this, after](const std::exception_ptr& error) {
        if (error) dbFailed(QStringLiteral("quitter l'équipe"), error);
        after();
      });
}

void TeamController::dbFailed(const QString& label, const std::exception_ptr& error) const {
  if (hasHost_ && host_.dbFailed) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      host_.dbFailed(label, e);
      return;
    } catch (...) {
    }
  }
  log(label + QStringLiteral(" : ") + describe(error));
}

// --- Disks held elsewhere, and the roles they bring

void TeamController::refreshHolders(const std::function<void()>& done) {
  const auto db = hasHost_ && host_.db ? host_.db() : nullptr;
  if (!db) {
    if (done) done();
    return;
  }
  const QString me = config_ ? config_->computer : QString();
  Async::run(
      this,
      [db, me]() -> std::pair<QHash<QString, TeamHolder>, std::exception_ptr> {
        try {
          return {TeamLibrary::holders(*db, me), nullptr};
        } catch (...) {
          return {{}, std::current_exception()};
        }
      },
      [this, done](const std::pair<QHash<QString, TeamHolder>, std::exception_ptr>& got) {
        if (got.second) dbFailed(QStringLiteral("disques de l'équipe"), got.second);
        setHolders(got.first);
        adoptRoles();
        if (done) done();
      });
}

void TeamController::adoptRoles() {
  QList<RoleProposal> offered;
  if (hasHost_ && config_ && host_.volumes && host_.settings && !(host_.eventRunning && host_.eventRunning())) {
    const QSet<QString> withRole = host_.settings().roleUUIDs();
    QSet<QString> seen;
    for (const VolumeIdentity& v : host_.volumes()) {
      if (v.isNetwork() || withRole.contains(v.uuid) || seen.contains(v.uuid)) continue;
      const auto it = holders_.constFind(v.uuid);
      if (it == holders_.constEnd() || !it->role) continue;
      if (declined_.contains(declinedKey(v.uuid, it->computerID, *it->role))) continue;
      seen.insert(v.uuid);
      offered.append({v.uuid, v.name, *it->role, place(*it), it->computerID});
    }
  }
  setProposals(offered);
}

void TeamController::acceptRole(const QString& volumeUUID) {
  const auto it = std::find_if(proposals_.begin(), proposals_.end(),
                               [&](const RoleProposal& p) { return p.volumeUUID == volumeUUID; });
  if (it == proposals_.end() || !hasHost_ || !host_.setDiskRole) return;
  const RoleProposal p = *it;
  auto rest = proposals_;
  rest.removeIf([&](const RoleProposal& o) { return o.volumeUUID == volumeUUID; });
  setProposals(rest);
  host_.setDiskRole(p.volumeUUID, use(p.role));
  auto adopted = adopted_;
  adopted.removeIf([&](const RoleProposal& o) { return o.volumeUUID == volumeUUID; });
  adopted.append(p);
  setAdopted(adopted);
  if (host_.report)
    host_.report(ShownName::of(p.volumeName) + QStringLiteral(" (disque de l'équipe, ") + ShownName::of(p.place) +
                 PlatformWords::apply(QStringLiteral(") : repris sur ce Mac comme disque de ")) + label(p.role) +
                 QStringLiteral("."));
}

void TeamController::declineRole(const QString& volumeUUID) {
  const auto it = std::find_if(proposals_.begin(), proposals_.end(),
                               [&](const RoleProposal& p) { return p.volumeUUID == volumeUUID; });
  if (it == proposals_.end()) return;
  declined_.insert(declinedKey(it->volumeUUID, it->holder, it->role));
  auto rest = proposals_;
  rest.removeIf([&](const RoleProposal& o) { return o.volumeUUID == volumeUUID; });
  setProposals(rest);
}

void TeamController::undoRole(const QString& volumeUUID) {
  const auto it =
      std::find_if(adopted_.begin(), adopted_.end(), [&](const RoleProposal& p) { return p.volumeUUID == volumeUUID; });
  if (it == adopted_.end()) return;
  const RoleProposal p = *it;
  auto adopted = adopted_;
  adopted.removeIf([&](const RoleProposal& o) { return o.volumeUUID == volumeUUID; });
  setAdopted(adopted);
  // Only the role taken over goes; one the user chose since stays.
  if (!hasHost_ || !host_.settings || !host_.setDiskRole || roleIn(host_.settings(), volumeUUID) != p.role) return;
  declined_.insert(declinedKey(p.volumeUUID, p.holder, p.role));
  host_.setDiskRole(volumeUUID, std::nullopt);
  if (host_.report)
    host_.report(ShownName::of(p.volumeName) + QStringLiteral(" : n'est plus disque de ") + label(p.role) +
                 QStringLiteral(" ici (rôle de l'équipe annulé)."));
  adoptRoles();
}

QMap<QString, TeamLocalDisk> TeamController::mountedDisks(const Host& host) {
  QMap<QString, TeamLocalDisk> out;
  if (!host.volumes || !host.settings) return out;
  const AppSettings& s = host.settings();
  for (const VolumeIdentity& v : host.volumes()) {
    if (out.contains(v.uuid)) continue;
    TeamLocalDisk d;
    if (v.rootPath && host.freeSpace)
      if (const auto free = host.freeSpace(v); free && *free >= 0) d.free = *free / gigabyte * gigabyte;
    d.role = roleIn(s, v.uuid);
    out.insert(v.uuid, d);
  }
  for (const QString& uuid : s.roleUUIDs())
    if (!out.contains(uuid)) out.insert(uuid, TeamLocalDisk{std::nullopt, roleIn(s, uuid)});
  return out;
}

QMap<QString, TeamLocalDisk> TeamController::mountedDisks() const {
  if (!hasHost_) return {};
  return mountedDisks(host_);
}

void TeamController::announceMoves(const QHash<QString, TeamHolder>& before) {
  const QDateTime cutoff = now().addSecs(-3600);
  QList<TeamHolder> moved;
  for (const TeamHolder& h : holders_) {
    if (!(h.seenAt > cutoff)) continue;
    const auto old = before.constFind(h.volumeUUID);
    if (old == before.constEnd() || old->computerID != h.computerID) moved.append(h);
  }
  const auto db = hasHost_ && host_.db ? host_.db() : nullptr;
  if (moved.isEmpty() || !db) return;
  Async::run(
      this,
      [db] {
        QHash<QString, QString> names;
        try {
          for (const VolumeRecord& v : db->volumes()) {
            if (names.contains(v.uuid)) continue;
            names.insert(v.uuid, v.label && !v.label->isEmpty() ? *v.label : v.name);
          }
        } catch (...) {
        }
        return names;
      },
      [this, moved](const QHash<QString, QString>& names) {
        if (!hasHost_ || !host_.notify) return;
        for (const TeamHolder& h : moved) {
          Notifier::Notification n;
          n.identifier = QStringLiteral("equipe-") + h.volumeUUID;
          n.title = QStringLiteral("Équipe");
          n.body = QStringLiteral("Le disque ") + names.value(h.volumeUUID, QStringLiteral("inconnu")) +
                   QStringLiteral(" est branché chez ") + h.who() + QStringLiteral(".");
          host_.notify(n);
        }
      });
}

// --- Share progress and the team's computers

void TeamController::refreshProgress(const std::function<void()>& done) {
  const auto db = hasHost_ && host_.db ? host_.db() : nullptr;
  if (!db || !config_) {
    if (done) done();
    return;
  }
  const QString me = config_->computer;
  const QString cache = host_.thumbnailsFolder ? host_.thumbnailsFolder().value_or(QString()) : QString();
  Async::run(
      this,
      [db, me, cache]() -> std::pair<std::optional<TeamShareProgress>, std::exception_ptr> {
        try {
          return {TeamLibrary::shareProgress(*db, me, cache), nullptr};
        } catch (...) {
          return {std::nullopt, std::current_exception()};
        }
      },
      [this, done](std::pair<std::optional<TeamShareProgress>, std::exception_ptr> got) {
        if (got.second) dbFailed(QStringLiteral("avancée du partage"), got.second);
        if (got.first) {
          const auto& next = *got.first;
          if (progress_ && progress_->thumbs - progress_->thumbsSent > 0 && next.thumbs - next.thumbsSent <= 0 &&
              hasHost_ && host_.settings && host_.settings().notifyDone && host_.notify) {
            Notifier::Notification n;
            n.identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
            n.title = QStringLiteral("Partage terminé");
            n.body = PlatformWords::apply(
                QStringLiteral("Toutes les vignettes de ce Mac sont arrivées dans la bibliothèque partagée."));
            host_.notify(n);
          }
          setProgress(next);
        }
        if (done) done();
      });
}

void TeamController::refreshComputers(const std::function<void()>& done) {
  if (config_ && !secretsAtHand([this, done] { refreshComputers(done); })) return;
  const auto token = this->token();
  const auto db = hasHost_ && host_.db ? host_.db() : nullptr;
  if (!config_ || !token || !db) {
    if (done) done();
    return;
  }
  const TeamClient c = memberClient();
  const Config captured = *config_;
  // An administrator changes the team key once the directory says a computer that knows it was removed.
  std::optional<TeamSync> rotation;
  const auto keys = keyring();
  if (keys && keyChangedFrom_ != keys->generation) {
    if (keyChanging_)
      keyRecheck_ = true;
    else
      rotation = keyChanger(c, *keys);
  }
  const bool changing = rotation.has_value();
  const qint64 from = keys ? keys->generation : 0;
  if (changing) keyChanging_ = true;
  struct Out {
    QList<TeamClient::Computer> computers;
    std::exception_ptr error;
    std::optional<QHash<QString, QString>> names;
    std::exception_ptr namesError;
    bool rotated = false;
    std::exception_ptr rotationError;
  };
  Async::run(
      this,
      [c, db, rotation] {
        Out out;
        try {
          out.computers = c.computers();
        } catch (...) {
          out.error = std::current_exception();
          return out;
        }
        if (rotation) {
          try {
            out.rotated = rotation->rotateOnRemovals(*db, out.computers);
          } catch (...) {
            out.rotationError = std::current_exception();
          }
        }
        try {
          out.names = TeamLibrary::computerNames(*db, true);
        } catch (...) {
          out.namesError = std::current_exception();
        }
        return out;
      },
      [this, captured, done, changing, from](const Out& out) {
        const bool recheck = changing && std::exchange(keyRecheck_, false);
        if (changing) keyChanging_ = false;
        if (out.rotated) {
          keyChangedFrom_ = from;
          ++keyChangesSent_;
        }
        if (out.error) {
          log(QStringLiteral("Équipe à distance : liste des ordinateurs : ") + describe(out.error));
        } else {
          QList<TeamClient::Computer> kept;
          for (const auto& c : out.computers)
            if (!c.removed) kept.append(c);
          setComputers(kept);
          for (const auto& c : kept) {
            if (c.id != captured.computer || !config_ || config_->team != captured.team) continue;
            if (c.role != config_->role) {
              Config next = *config_;
              next.role = c.role;
              save(next);
            }
          }
          if (out.namesError) dbFailed(QStringLiteral("noms des ordinateurs"), out.namesError);
          setNames(out.names.value_or(QHash<QString, QString>()));
          if (out.rotationError) {
            log(QStringLiteral("Équipe à distance : changement de clé : ") + describe(out.rotationError));
            setStatus(Status::failed(QStringLiteral(
                "La clé de l'équipe n'a pas pu être changée après le retrait. Un nouvel essai suivra.")));
          }
          // The new key is taken, here as on every other member, when the cycle reads it back.
          if (out.rotated) sync();
        }
        if (recheck) refreshComputers();
        if (done) done();
      });
}
