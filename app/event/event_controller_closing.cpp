// The end of an event: the full verification, the report and the cards that may be formatted.
#include "app/event/event_controller.h"

#include "app/cards/library_guard.h"
#include "app/cards/stopped_import.h"
#include "app/cards/user_notices.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/window_model.h"
#include "common/sentence.h"
#include "core/copy/card_hash_check.h"
#include "core/database/app_database.h"
#include "core/events/event_closing.h"
#include "core/events/event_library.h"
#include "core/volumes/clone_words.h"
#include "platform/async.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace {

const QString sauvegarde = QStringLiteral("Sauvegarde");
const QString archive = QStringLiteral("Archive");

// How often a closing asked during a copy looks whether the copy has ended.
constexpr int idlePollMs = 100;

struct ClosingOutcome {
  QMap<QString, EventClosing::Check> checks;
  QList<EventCard> cards;
  QStringList unlikeTheirCard;  // files of Travail whose bytes read now are no longer their card's
  std::optional<QString> report;
  bool ended = false;                   // Sauvegarde was checked: the event is closed in the library
  std::optional<QString> problem;       // why no report was written
  std::optional<QString> stationsAway;  // why the stations' cards are not all here: nothing verified, nothing ended
};

// The report beside the others on Sauvegarde, unless a file of that name is there already; failures are ignored.
void copyReport(const QString& report, const QString& mirrorProject) {
  QFile in(report);
  if (!in.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = in.readAll();
  const QString folder = QDir::cleanPath(mirrorProject) + QStringLiteral("/6-DOCUMENTS/LOGS INGEST");
  const QString target = folder + QLatin1Char('/') + QFileInfo(report).fileName();
  try {
    FileIO::makeFolders(folder);
    FileHandle out = FileHandle::createNew(target);  // never over a file of that name
    try {
      out.write(bytes.constData(), bytes.size());
      out.flushToMedium();
      out.close();
    } catch (const FileError&) {
      FileIO::removeFile(target);
    }
  } catch (const FileError&) {
  }
}

// Files of Travail that no longer match their card (the first few named): their cards stay unformatable.
QString unlikeTheirCardText(const QStringList& files) {
  const QString list = Sentence::firstFew(files);
  return QString::number(files.size()) +
         QStringLiteral(" fichier(s) ne sont plus identiques à la carte sur Travail (") + list +
         QStringLiteral(") : ne formate pas leurs cartes, reprends-les depuis la carte.");
}

}  // namespace

void EventController::close() {
  const std::optional<EventRecord>& ev = event();
  if (!ev || closing_ || !parts_.library.db()) return;
  if (!projectDir(ev->workUUID)) return;
  // A clone of a disk of the event shares its UUID: the verification would read whichever came first.
  // The disk and its clone bear one name: both are named by where they are plugged, a sentence for each such disk.
  const QString soThat = QStringLiteral("la vérification complète lise le bon disque");
  const QList<VolumeInfo>& table = parts_.disks.mountTable();
  QStringList held;
  for (const std::optional<QString>& uuid : {std::optional(ev->workUUID), ev->mirrorUUID, ev->archiveUUID}) {
    const std::optional<QString> dir = projectDir(uuid);
    if (!dir) continue;
    const QStringList clones = VolumeIdentity::otherDisksWithSameUUID(*uuid, *dir, table);
    if (clones.isEmpty()) continue;
    const std::optional<VolumeInfo> own = VolumeIdentity::holding(*dir, table);
    held << CloneWords::besideItsClones(own ? std::optional(own->mountPoint) : std::nullopt, clones, soThat);
  }
  if (!held.isEmpty()) {
    parts_.window.report(QStringLiteral("Événement pas terminé : ") + CloneWords::eachDisk(held));
    return;
  }
  ++closingRun_;
  closingEvent_ = ev->id;
  heldByClosing_ = 0;
  assign(closing_, std::optional<QString>(QStringLiteral("Vérification complète en cours…")));
  emit progressChanged();
  verifyWhenIdle(closingRun_);
}

bool EventController::holdForClosing(HeldPass pass) {
  if (!closing_) return false;
  heldByClosing_ |= pass;
  return true;
}

void EventController::releaseHeldPasses() {
  const int held = heldByClosing_;
  heldByClosing_ = 0;
  if (!event()) return;
  if (held & heldMirror) syncMirror();
  if (held & heldArchive) {
    if (!pendingArchiveMoves().isEmpty())
      applyArchiveMoves();
    else
      archiveNow();
  }
}

void EventController::verifyWhenIdle(quint64 run) {
  if (run != closingRun_ || !closing_) return;
  // A copy or a decision under way ends first: the verification reads what it leaves, and nothing starts after.
  if (mirrorBusy_ || archiveBusy_) {
    QTimer::singleShot(idlePollMs, this, [this, run] { verifyWhenIdle(run); });
    return;
  }
  const std::optional<EventRecord> ev = event();
  const std::optional<QString> work = ev ? projectDir(ev->workUUID) : std::nullopt;
  if (!ev || ev->id != closingEvent_ || !work) {  // the event or its work disk went away meanwhile
    assign(closing_, std::optional<QString>());
    emit progressChanged();
    releaseHeldPasses();
    return;
  }
  const std::optional<QString> mirror = projectDir(ev->mirrorUUID);
  const std::optional<QString> archiveFolder = projectDir(ev->archiveUUID);
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  std::function<std::optional<QString>()> stationsAway =
      services_.stationCardsAway ? services_.stationCardsAway(ev->project) : nullptr;
  std::stop_source stop;
  copyTasks_.append(stop);
  closingStop_ = stop;
  QPointer<EventController> self(this);
  Async::run(
      this,
      [self, run, ev = *ev, work = *work, mirror, archiveFolder, db, backup = backupDisk_, token = stop.get_token(),
       stationsAway = std::move(stationsAway)] {
        ClosingOutcome out;
        // The verification reads only this computer's disks: a station's card that is not on them yet would be
        // left out of it and of the report, and the event would end as if it were safe.
        if (stationsAway) {
          out.stationsAway = stationsAway();
          if (out.stationsAway) return out;
        }
        // What the cards gave: a copy identical to Travail saves nothing of a card Travail no longer matches.
        QHash<QString, QString> cardHashes;
        if (db) {
          try {
            cardHashes = db->cardHashes(ev.project);
          } catch (const std::exception&) {
            // no digest known: the copies are compared with Travail only
          }
        }
        QSet<QString> unlike;
        const auto hashed = [&](const QString& relativePath, quint64 hash) {
          if (CardHashCheck::differs(cardHashes, relativePath, hash) && !unlike.contains(relativePath)) {
            unlike.insert(relativePath);
            out.unlikeTheirCard.append(relativePath);
          }
        };
        const std::pair<QString, std::optional<QString>> copies[] = {{sauvegarde, mirror}, {archive, archiveFolder}};
        for (const auto& pair : copies) {
          const QString name = pair.first;
          const std::optional<QString>& folder = pair.second;
          if (!folder || !FileIO::isDirectory(*folder)) continue;
          const auto progress = [self, run, name](qint64 index, qint64 total) {
            const QString text = QStringLiteral("Vérification ") + name + QStringLiteral(" : ") +
                                 QString::number(index + 1) + QStringLiteral(" / ") + QString::number(total) +
                                 QStringLiteral(" fichiers");
            Async::post(nullptr, [self, run, text] {
              if (!self || run != self->closingRun_ || !self->closing_ || *self->closing_ == text) return;
              self->closing_ = text;
              emit self->progressChanged();
            });
          };
          try {
            out.checks.insert(name, EventClosing::verify(work, *folder, progress, token, hashed));
          } catch (const std::exception&) {
            // A copy that cannot be read whole proves nothing: no check under its name.
          }
        }
        // A report without the event's cards would read as an event of no cards: none is written then.
        if (db) {
          try {
            out.cards = EventLibrary::eventCards(*db, ev, backup, unlike);
          } catch (const std::exception& e) {
            out.problem = QStringLiteral(
                              "Rapport de fin non écrit : les cartes de l'événement n'ont pas pu être lues dans la "
                              "bibliothèque (") +
                          Sentence::open(StoppedImport::describe(e)) + QStringLiteral(").");
          }
        }
        if (!out.problem) {
          try {
            out.report = EventClosing::writeReport(work, ev, out.cards, out.checks, QDateTime::currentDateTime());
          } catch (const std::exception& e) {
            out.problem = Sentence::closed(QStringLiteral("Rapport de fin non écrit : ") + StoppedImport::describe(e));
          }
        }
        if (out.report && mirror) copyReport(*out.report, *mirror);
        if (out.checks.contains(sauvegarde)) {
          out.ended = true;
          if (db && ev.id)
            LibraryGuard::dbTry(QStringLiteral("fin du tournage"), [&] { EventLibrary::closeEvent(*db, *ev.id); });
        }
        return out;
      },
      [this, run, stop, id = ev->id](const ClosingOutcome& out) {
        copyTasks_.removeOne(stop);
        if (closingStop_ == stop) closingStop_.reset();
        if (run != closingRun_) return;
        const std::optional<EventRecord>& now = event();
        if (!now || now->id != id) {  // another event took its place meanwhile: the result is not its own
          assign(closing_, std::optional<QString>());
          emit progressChanged();
          releaseHeldPasses();
          return;
        }
        if (out.stationsAway) {
          assign(closing_, std::optional<QString>());
          emit progressChanged();
          parts_.window.report(QStringLiteral("Événement pas terminé : ") + *out.stationsAway +
                               QStringLiteral(". Termine-le quand les cartes des postes sont sur la sauvegarde "
                                              "de l'ordinateur central."));
          releaseHeldPasses();
          return;
        }
        const auto check = out.checks.constFind(sauvegarde);
        const bool complete = check != out.checks.cend() && check->isComplete();
        ClosingResult result;
        result.report = out.report;
        result.checks = out.checks;
        for (const EventCard& card : out.cards) {
          if (complete && EventCard::canFormat(card.state))
            result.formatable.append(card.label);
          else
            result.notFormatable.append(card.label);
        }
        assign(closingResult_, std::optional<ClosingResult>(result));
        assign(closing_, std::optional<QString>());
        emit progressChanged();
        if (!out.unlikeTheirCard.isEmpty()) parts_.window.report(unlikeTheirCardText(out.unlikeTheirCard));
        const QString problem = out.problem ? *out.problem + u' ' : QString();
        if (!out.ended) {
          parts_.window.report(
              problem +
              QStringLiteral("Branche le disque Sauvegarde pour terminer : la vérification complète en a besoin."));
          releaseHeldPasses();
          return;
        }
        if (out.problem) parts_.window.report(*out.problem);
        heldByClosing_ = 0;
        releaseStudioMode();
        parts_.library.setEvent(std::nullopt);
        start();
        UserNotice notice;
        notice.title = QStringLiteral("Événement terminé");
        notice.body = complete ? QStringLiteral("Travail et Sauvegarde sont identiques.")
                               : QStringLiteral("Des fichiers manquent ou diffèrent sur Sauvegarde : voir le rapport.");
        notice.sound = QStringLiteral("Glass");
        UserNotices::post(notice);
      });
}
