// TeamController: creating a team, hosting it here, joining, inviting, the rescue invitation, roles, removing,
// leaving and pausing. Directory calls and the costly code derivations run on the pool.
#include "app/team/team_controller.h"

#include "app/state/app_settings.h"
#include "app/team/rescue_sheet_pdf.h"
#include "app/team/team_beacon.h"
#include "app/team/team_home_host.h"
#include "common/platform_words.h"
#include "core/database/app_database.h"
#include "core/team/team_invitation.h"
#include "platform/async.h"
#include "platform/keychain.h"

#include <QUuid>

namespace {

// Each call gives a fresh random identity in upper case, so a computer that leaves and joins again
// is a new computer to the directory.
QString newComputerID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// Holds either the value or the error: the error is set when the work threw, the value when it
// returned. Callers must test `error` first, since `*value` is empty after a failure.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::exception_ptr error;
};

// Runs `work` on the pool and gives its value or its exception back on the main thread.
template <typename T, typename Work, typename Then>
void offThread(QObject* context, Work work, Then then) {
  Async::run(
      context,
      [work = std::move(work)]() mutable {
        Outcome<T> out;
        // An exception is caught on the worker and carried back as plain data, so `then` runs in
        // both cases and decides what to report.
        try {
          out.value = work();
        } catch (...) {
          out.error = std::current_exception();
        }
        return out;
      },
      std::move(then));
}

}  // namespace

// `address` is tried first as a connection link, which brings its own server, fingerprint and
// code; `installCode` is then ignored. Otherwise it must be a plain server address, used with
// `installCode` and no pinned fingerprint. Anything else ends in badAddress before any request is
// made.
void TeamController::connect(const QString& address, const QString& installCode, const Done& done) {
  QUrl server;
  std::optional<QString> pin;
  QString code = installCode;
  if (const auto link = TeamInvitation::parseConnection(address)) {
    server = link->server;
    pin = link->pin;
    code = link->installCode;
  } else if (const auto typed = TeamClient::address(address)) {
    server = *typed;
  } else {
    done(std::make_exception_ptr(TeamError(TeamError::Kind::badAddress)));
    return;
  }
  // The token, the identity and the team key are all made here. createTeam() is passed the code,
  // the identity and the token, but not the key, which goes into this computer's own store once
  // the server has accepted.
  const QString token = TeamClient::newToken();
  const QString computer = newComputerID();
  const TeamKey key = TeamKey::random();
  const TeamClient c = client(reach(server), std::nullopt, pin);
  offThread<std::pair<QString, TeamRole>>(
      this, [c, code, computer, token] { return c.createTeam(code, computer, token); },
      [this, server, pin, computer, token, key, done](const Outcome<std::pair<QString, TeamRole>>& got) {
        if (got.error) return done(got.error);
        try {
          // Secrets come before the configuration. If storing them throws, nothing is saved and
          // `done` gets the error; a configuration without its secrets would have cycleAccess()
          // report a missing key.
          store(token, key);
        } catch (...) {
          return done(std::current_exception());
        }
        Config next;
        // The address is kept as it was given, not as reach() returned it, because sync() applies
        // reach() again when it builds its client.
        next.server = server;
        next.team = got.value->first;
        next.role = got.value->second;
        next.computer = computer;
        next.pin = pin;
        next.fallback = home_->fallbackAddress();
        save(next);
        // The team's maker is its first administrator: only its changes of key, and those of whom it names, count.
        const QByteArray secret = TeamSeal::newSecret();
        // The first key is generation 0. A computer that joins later takes the generation from its
        // invitation packet instead.
        storeKeyring({key, 0, {}, secret, QMap<QString, QByteArray>{{computer, TeamSeal::publicOf(secret)}}});
        setStatus({Status::Kind::idle, {}});
        announce();
        // The cycle reads the configuration, token and keyring written above, so it starts after
        // them. `done` does not wait for it: success here means the team exists, not that a first
        // cycle has ended.
        sync();
        done(nullptr);
      });
}

void TeamController::hostHere(const QString& publicAddress, const Done& done) {
  QPointer<TeamController> self(this);
  // The link from the local host goes through connect() like one pasted by hand, and the code is
  // left empty because the link is expected to carry it. If the controller is gone by then, `done`
  // is not called.
  home_->enable(publicAddress, [self, done](const QString& link, const std::exception_ptr& error) {
    if (!self) return;
    if (error) return done(error);
    self->connect(link, QString(), done);
  });
}

// The server comes from the invitation, else from the typed address, else from the beacon; the
// fingerprint comes from the invitation, else from `pin`. A later source is consulted only when
// the earlier one gave nothing, so a typed address cannot override the one in the invitation.
void TeamController::join(const QString& invitation, const QString& address, const QString& pin, Done done) {
  const auto fail = [&](TeamError::Kind kind) { done(std::make_exception_ptr(TeamError(kind))); };
  const auto parsed = TeamInvitation::parse(invitation);
  if (!parsed) return fail(TeamError::Kind::badInvitation);
  const auto& found = beacon_->found();
  std::optional<QUrl> server = parsed->server;
  if (!server) server = TeamClient::address(address);
  std::optional<QString> chosenPin = parsed->pin;
  if (!chosenPin) chosenPin = TeamInvitation::validPin(pin);
  if (!server && found) {
    // Any computer of the network may announce a team: the one-time invitation goes only to the server whose
    // fingerprint the person confirmed (`pin`), never to an announcement taken on its word.
    const std::optional<QString> announced = TeamInvitation::validPin(found->pin);
    // Without a confirmed fingerprint `chosenPin` is empty, which differs from any announced one,
    // so the join stops here as wrongServer.
    if (!announced || chosenPin != announced) return fail(TeamError::Kind::wrongServer);
    server = found->server;
  }
  if (!server) return fail(TeamError::Kind::badAddress);
  const QString token = TeamClient::newToken();
  const QString computer = newComputerID();
  const TeamClient first = client(*server, std::nullopt, chosenPin);
  std::optional<TeamClient> second;
  if (parsed->fallback) second = client(*parsed->fallback, std::nullopt, chosenPin);
  struct Joined {
    TeamClient::Joined answer;
    TeamInvitation::Opened opened;
    bool fallback = false;
    QByteArray rescueSecret;  // joined by the rescue sheet
  };
  const QString code = parsed->code;
  offThread<Joined>(
      this,
      [first, second, code, computer, token] {
        // Costly on purpose (the derivation): here, off the main thread.
        const auto keys = TeamInvitation::keys(code);
        if (!keys) throw TeamError(TeamError::Kind::badInvitation);
        bool fallback = false;
        TeamClient::Joined answer;
        try {
          // The server is given the lookup derived from the code, not the code itself. The code
          // stays here to open the packet that comes back.
          answer = first.join(keys->lookup, computer, token);
        } catch (const TeamError& e) {
          // Only an unreachable first address leads to the fallback. A refusal by a server that
          // did answer is final and is thrown on. Both attempts use the same identity and token,
          // so what is saved afterwards fits whichever one succeeded.
          if (e.kind != TeamError::Kind::offline || !second) throw;
          answer = second->join(keys->lookup, computer, token);
          fallback = true;
        }
        Joined out{answer, TeamInvitation::read(answer.packet, code), fallback, {}};
        // Only the rescue sheet's invitation makes an administrator.
        if (answer.role == TeamRole::admin) out.rescueSecret = TeamInvitation::rescueSecret(*keys);
        return out;
      },
      [this, server = *server, fallbackURL = parsed->fallback, chosenPin, computer, token,
       done](const Outcome<Joined>& got) {
        if (got.error) return done(got.error);
        const Joined& joined = *got.value;
        try {
          store(token, joined.opened.key);
        } catch (...) {
          return done(std::current_exception());
        }
        Config next;
        // The address that answered becomes the main one. With A in the invitation and B as its
        // fallback, if A is offline and B answers, the server saved is B and the fallback is A.
        // cycleEnded() makes the same swap.
        next.server = got.value->fallback ? *fallbackURL : server;
        next.fallback = got.value->fallback ? std::optional<QUrl>(server) : fallbackURL;
        next.team = got.value->answer.team;
        next.role = got.value->answer.role;
        next.computer = computer;
        next.pin = chosenPin;
        save(next);
        // The key, generation and administrators come from the opened packet, while the sealing
        // secret is new and belongs to this computer. `rescueSecret` stays empty unless the server
        // gave the administrator role; cycleEnded() tells a rescue join by that.
        const TeamKeyring keys{joined.opened.key,     joined.opened.generation, {},
                               TeamSeal::newSecret(), joined.opened.admins,     joined.rescueSecret};
        storeKeyring(keys);
        if (!keys.admins)
          log(
              QStringLiteral("Équipe à distance : invitation sans liste des administrateurs (version précédente) : "
                             "tout membre de la liste peut changer la clé de l'équipe"));
        setStatus({Status::Kind::idle, {}});
        announce();
        sync();
        done(nullptr);
      });
}

void TeamController::invite(bool readOnly, const Done& done) {
  const auto keys = keysWithPair();
  if (!config_ || !token() || !keys) return done(nullptr);
  const TeamClient c = memberClient();
  // A copy, because `config_` may change or be emptied while the worker runs. The link must
  // describe the team the invitation was registered with.
  const Config captured = *config_;
  offThread<TeamInvitation::Made>(
      this,
      [c, key = keys->current, generation = keys->generation, admins = adminsToCarry(*keys), readOnly] {
        auto made = TeamInvitation::make(key, false, admins, generation);
        // Registered before it is shown: setInvitation() runs only if the server accepted, so the
        // page has no code the server does not know. The server receives the lookup and the
        // packet; the code itself travels in the link.
        c.invite(made.lookup, made.packet, readOnly ? TeamRole::lecture : TeamRole::membre, false);
        return made;
      },
      [this, captured, done](const Outcome<TeamInvitation::Made>& got) {
        if (got.error) return done(got.error);
        setInvitation(Invitation{got.value->code, TeamInvitation::link(captured.server, captured.fallback, captured.pin,
                                                                       got.value->code)});
        done(nullptr);
      });
}

void TeamController::rescueSheet(const QString& chosenPath, const std::function<void(const RescueOutcome&)>& done) {
  const auto keys = keysWithPair();
  // The database may be missing. The sheet is then still registered and written, but no change of
  // key carries its public key to the members.
  const auto db = hasHost_ && host_.db ? host_.db() : nullptr;
  if (!config_ || !token() || !keys || chosenPath.isEmpty()) {
    RescueOutcome out;
    out.error = message(TeamError(TeamError::Kind::badPacket));
    return done(out);
  }
  const TeamClient c = memberClient();
  const Rescue base{config_->server, config_->pin, {}};
  const QDateTime date = now();
  struct Made {
    Rescue rescue;
    std::optional<QString> writeError;
    bool sent = false;  // the sheet's key sent to the team with a new key
    std::exception_ptr sendError = nullptr;
  };
  const std::optional<TeamSync> changer = keyChanger(c, *keys);
  offThread<Made>(
      this,
      [c, key = keys->current, generation = keys->generation, admins = adminsToCarry(*keys), changer, db, base, date,
       chosenPath] {
        auto made = TeamInvitation::make(key, true, admins, generation);
        // Registered only now that the file is chosen: a cancelled choice never voids the printed sheet.
        c.invite(made.lookup, made.packet, TeamRole::membre, true);
        Made out{base, std::nullopt};
        // The members take a change of key from the sheet's holder only once a change of this administrator
        // gave them the sheet's public key.
        if (changer && db) {
          try {
            changer->changeRescue(*db, c.computers(), made.rescuePublic);
            out.sent = true;
          } catch (...) {
            // Kept instead of thrown, because the invitation is already registered by now. The
            // sheet must still be written, and the result reports the two failures separately.
            out.sendError = std::current_exception();
          }
        }
        out.rescue.code = made.code;
        const QByteArray pdf = RescueSheetPDF::render({base.server, base.pin, made.code, date});
        if (pdf.isEmpty())
          out.writeError = QStringLiteral("la page n'a pas pu être dessinée");
        else
          out.writeError = RescueSheetPDF::write(chosenPath, pdf);
        return out;
      },
      [this, done](const Outcome<Made>& got) {
        RescueOutcome out;
        if (got.error) {
          out.error = message(got.error);
          return done(out);
        }
        if (got.value->sendError) {
          log(QStringLiteral("Équipe à distance : fiche de secours : changement de clé : ") +
              describe(got.value->sendError));
          // When the file could not be written either, that message is set further down instead,
          // as it already asks for the sheet to be made again.
          if (!got.value->writeError)
            out.error = QStringLiteral(
                "La fiche de secours est écrite, mais sa clé n'a pas pu être envoyée aux autres ordinateurs, qui "
                "refuseraient celui qu'elle ferait entrer : refais la fiche de secours.");
        }
        if (got.value->sent) sync();
        out.rescue = got.value->rescue;
        // True even when writing failed: the server took the new invitation before the page was
        // drawn. `written` tells whether a file exists for it.
        out.registered = true;
        out.written = !got.value->writeError;
        if (got.value->writeError)
          out.error = QStringLiteral(
                          "La nouvelle invitation de secours est enregistrée, mais la fiche n'a pas pu être écrite "
                          "(") +
                      *got.value->writeError +
                      QStringLiteral("). L'ancienne fiche ne sert plus : refais la fiche de secours.");
        done(out);
      });
}

void TeamController::setRole(const QString& computer, TeamRole role, const Done& done) {
  if (!config_ || !token()) return done(nullptr);
  const TeamClient c = memberClient();
  const auto keys = keyring();
  const auto db = hasHost_ && host_.db ? host_.db() : nullptr;
  const std::optional<TeamSync> changer = keys && db ? keyChanger(c, *keys) : std::nullopt;
  struct Changed {
    bool rotated = false;
    std::exception_ptr error;
  };
  offThread<Changed>(
      this,
      [c, computer, role, changer, db] {
        // The directory comes first: if it refuses, this throws, no change of key is tried and
        // `done` gets the error. A failure of the later key change is kept in `Changed` instead,
        // because the role has already changed; it shows in the status while `done` still reports
        // success.
        c.setRole(computer, role);
        Changed out;
        // The members learn who is an administrator from a change of key of one, never from the directory.
        if (changer) {
          try {
            out.rotated = changer->changeAdmins(*db, c.computers(), computer, role == TeamRole::admin);
          } catch (...) {
            out.error = std::current_exception();
          }
        }
        return out;
      },
      [this, done, computer,
       named = role == TeamRole::admin && changer &&
               !(keys->admins && keys->admins->contains(computer))](const Outcome<Changed>& got) {
        if (got.error) return done(got.error);
        // `named` was worked out before the call: the new role is administrator, a key changer
        // exists and the list held here lacks this computer. For one already on the list, a change
        // that returns false therefore gives no warning.
        if (got.value->error) {
          log(QStringLiteral("Équipe à distance : liste des administrateurs : ") + describe(got.value->error));
          setStatus(Status::failed(QStringLiteral(
              "La liste des administrateurs n'a pas pu être envoyée aux autres ordinateurs. Refais le changement de "
              "rôle.")));
        }
        // Named administrator by the directory but not yet by the team: it has sent no public key to name it by.
        else if (named && !got.value->rotated)
          setStatus(Status::failed(
              QStringLiteral("%1 ne pourra changer la clé de l'équipe qu'une fois synchronisé : refais ce changement "
                             "de rôle ensuite.")
                  .arg(displayName(computer))));
        if (got.value->rotated) sync();
        refreshComputers([done] { done(nullptr); });
      });
}

void TeamController::remove(const QString& computer, const Done& done) {
  if (!config_ || !token()) return done(nullptr);
  const TeamClient c = memberClient();
  // The bool carries no meaning: Outcome needs a value type, and std::optional cannot hold void.
  offThread<bool>(
      this,
      [c, computer] {
        c.remove(computer);
        return true;
      },
      [this, done](const Outcome<bool>& got) {
        if (got.error) return done(got.error);
        // The team key is not changed by the removal itself. refreshComputers() reads the list
        // again and, if this computer has a key changer, lets it rotate the key for the computers
        // now marked as removed.
        refreshComputers([done] { done(nullptr); });
      });
}

void TeamController::leave(const std::function<void()>& done) {
  const bool tell = config_ && token();
  // Built while the configuration and token still exist, since both are erased below and the
  // worker needs this client to tell the server.
  const std::optional<TeamClient> c = tell ? std::optional(memberClient()) : std::nullopt;
  const QString me = config_ ? config_->computer : QString();
  const auto db = hasHost_ && host_.db ? host_.db() : nullptr;
  // This computer is out at once: a cycle ending meanwhile finds no team and writes nothing back.
  Keychain::set(prefix_ + QStringLiteral(".jeton"), std::nullopt);
  Keychain::set(prefix_ + QStringLiteral(".cle"), std::nullopt);
  save(std::nullopt);
  // This remembers the generation a key change was sent from. A new team starts again at 0, so a
  // leftover 0 would match it and refreshComputers() would skip the rotation until a cycle cleared
  // the mark.
  keyChangedFrom_.reset();
  announce();
  setStatus({Status::Kind::idle, {}});
  setComputers({});
  setInvitation(std::nullopt);
  // Two separate errors, because the steps are independent: an unreachable server must not keep
  // the local team tables from being emptied.
  struct Told {
    std::exception_ptr removeError;
    std::exception_ptr forgetError;
  };
  Async::run(
      this,
      [c, me, db] {
        Told out;
        if (c) {
          try {
            c->remove(me);
          } catch (...) {
            out.removeError = std::current_exception();
          }
        }
        if (db) {
          try {
            // A cycle still running may write to these tables after this. When it ends with no
            // configuration left, cycleEnded() has them emptied again.
            TeamLibrary::forget(*db);
          } catch (...) {
            out.forgetError = std::current_exception();
          }
        }
        return out;
      },
      [this, done](const Told& told) {
        if (told.removeError)
          log(PlatformWords::apply(
                  QStringLiteral("Équipe à distance : retrait de ce Mac sur le serveur impossible : ")) +
              describe(told.removeError));
        if (told.forgetError) dbFailed(QStringLiteral("quitter l'équipe"), told.forgetError);
        // Runs after the tables were emptied so that the holders are read from their new state.
        // With no configuration left, adoptRoles() also withdraws the roles still on offer.
        refreshHolders(done);
      });
}

bool TeamController::isPaused() const { return hasHost_ && host_.settings && host_.settings().teamPaused; }

void TeamController::setPaused(bool on) {
  if (!hasHost_ || !host_.changeSettings) return;
  // The setting must change before sync() is called: cycleAccess() reads it and would put the
  // status back to userPaused. It is also what holds back later cycles, as the status set below
  // only shows the pause.
  host_.changeSettings([on](AppSettings& s) { s.teamPaused = on; });
  if (on)
    setStatus({Status::Kind::userPaused, {}});
  else
    sync();
}
