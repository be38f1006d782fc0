/*
 * Turns the state of the models into a small snapshot with French texts and saves it when it is
 * worth saving. Each tick goes through publish(), which gets one of three forms from snapshot()
 * and passes it to decide(), where it is compared with the last one saved. Without an event, a
 * first trip to the pool reads the ingests and the free space before the snapshot is built. The
 * flag writing_ covers that trip and the one that saves, so a tick that finds either under way
 * does nothing. Only a save that succeeded moves last_.
 */
#include "app/status_page/widget_publisher.h"

#include "app/cards/import_job.h"
#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "common/french_counts.h"
#include "core/schedule/heartbeat.h"
#include "core/database/app_database.h"
#include "core/events/card_verdict.h"
#include "core/events/event_status.h"
#include "platform/async.h"

#include <QLocale>

#include <algorithm>

namespace {

// Converted to local time first, since the times given may be in UTC: five past nine gives "9 h
// 05", the hour without a leading zero.
QString hour(const QDateTime& t) { return QLocale().toString(t.toLocalTime(), QStringLiteral("H 'h' mm")); }

}  // namespace

WidgetPublisher::WidgetPublisher(Parts parts, Services services, QObject* parent)
    : QObject(parent), parts_(parts), services_(std::move(services)) {}

WidgetPublisher::~WidgetPublisher() = default;

QDateTime WidgetPublisher::now() const { return services_.now ? services_.now() : QDateTime::currentDateTimeUtc(); }

void WidgetPublisher::start(Heartbeat& heartbeat) {
  publish();
  // The heartbeat keeps the callback, so it holds a QPointer: once the publisher is destroyed the
  // tick does nothing instead of calling a dead object.
  QPointer<WidgetPublisher> self(this);
  heartbeat.every(5, QStringLiteral("Widget"), QDateTime::currentDateTimeUtc(), [self] {
    if (self) self->publish();
  });
}

// A job at work wins over a waiting one wherever they stand in the list: with [waiting, copying]
// the second is given. Null when every job has ended. The pointer leads into the list of jobs and
// owns nothing, so use it at once and do not keep it.
const ImportJob* WidgetPublisher::activeJob() const {
  using Step = ImportJob::Step;
  const QList<ImportJob>& jobs = parts_.imports.jobs();
  for (const ImportJob& j : jobs)
    if (j.step == Step::preparing || j.step == Step::copying || j.step == Step::verifying) return &j;
  for (const ImportJob& j : jobs)
    if (j.step == Step::waiting) return &j;
  return nullptr;
}

void WidgetPublisher::jobProgress(WidgetSnapshot& s, const ImportJob& job) {
  // A total below 1 byte would make the division meaningless; such a job, like one without
  // progress yet, shows 0 and its title.
  if (job.progress && job.progress->bytesTotal >= 1) {
    s.progress = double(job.progress->bytesDone) / double(job.progress->bytesTotal);
    s.progressLabel = job.progress->finishAt ? QStringLiteral("Fin vers ") + hour(*job.progress->finishAt) +
                                                   QStringLiteral(" · ") + job.title
                                             : job.title;
  } else {
    s.progress = 0;
    s.progressLabel = job.title;
  }
}

WidgetSnapshot WidgetPublisher::normalSnapshot(const QDateTime& now, const Reads& reads) const {
  WidgetSnapshot s;
  s.title = QStringLiteral("Vantel Studio");
  s.headline = QStringLiteral("Rien en cours");
  s.updated = now;
  if (const ImportJob* job = activeJob()) {
    // Only the verifying step has its own words; preparing, copying and waiting share the others.
    s.headline =
        job->step == ImportJob::Step::verifying ? QStringLiteral("Vérification") : QStringLiteral("Copie en cours");
    if (job->progress && job->progress->finishAt) {
      // Whole minutes, rounded down but never below 1: 150 seconds left give 2, 30 seconds give 1,
      // and so does a finish time already past.
      const qint64 minutes = std::max<qint64>(1, now.secsTo(*job->progress->finishAt) / 60);
      s.headline += QStringLiteral(" · encore ~") + QString::number(minutes) + QStringLiteral(" min");
    }
    jobProgress(s, *job);
  } else if (const auto& card = parts_.cards.card()) {
    s.headline = QStringLiteral("Carte branchée : ") + card->volumeName;
  }
  // The number closing each line is its level, and the highest one becomes the level of the
  // snapshot. One import gives "1 import attend", three give "3 imports attendent".
  if (const int pending = parts_.projects.pendingBackupCount(); pending > 0)
    s.lines.append({QString::number(pending) + QStringLiteral(" import") +
                        (pending == 1 ? QStringLiteral(" attend") : QStringLiteral("s attendent")) +
                        QStringLiteral(" la Sauvegarde"),
                    1});
  // Set by a job that finished or failed. The ingests recorded in the database are listed only
  // while it stays false, so the two lists never appear together.
  bool ended = false;
  for (const ImportJob& j : parts_.imports.jobs()) {
    if (j.step == ImportJob::Step::failed) {
      s.lines.append({j.title + QStringLiteral(" : arrêté"), 2});
      ended = true;
    } else if (j.step == ImportJob::Step::done) {
      ended = true;
      // The card, still plugged in, holds a file not saved since: the verdict of its import no longer holds.
      if (j.cardUnsavedSince) {
        // Tested before formatable, so a card that gained an unsaved file is not announced as
        // formatable. The first letter is lowered because the text follows a title and a colon;
        // the verdict must not be empty, as its first character is written to.
        QString verdict = CardVerdict::noLongerSaved();
        verdict[0] = verdict[0].toLower();
        s.lines.append({j.title + QStringLiteral(" : ") + verdict, 1});
      } else if (j.formatable && !j.singleCopy)
        s.lines.append({j.title + QStringLiteral(" : formatable"), 0});
      else if (j.formatable)
        s.lines.append({j.title + QStringLiteral(" : formatable · une seule copie"), 1});
      else
        s.lines.append({j.title + QStringLiteral(" : terminé"), 1});
    }
  }
  if (!ended)
    for (const IngestRecord& i : reads.ingests) {
      using St = IngestRecord::Status;
      // std::pair deduces const char* from each literal, whatever its length, which gives every
      // branch the same type. The last branch takes any status not named before it.
      const std::pair<const char*, int> word = i.status == St::complete ? std::pair{"vérifiée sur 2 disques", 0}
                                               : i.status == St::backupPending ? std::pair{"une seule copie", 1}
                                               : i.status == St::failed        ? std::pair{"incomplète", 2}
                                               : i.status == St::single        ? std::pair{"1 copie", 0}
                                                                               : std::pair{"en cours", 1};
      s.lines.append({i.cardLabel.value_or(i.camera) + QStringLiteral(" → ") + i.project + QStringLiteral(" : ") +
                          QString::fromUtf8(word.first),
                      word.second});
    }
  // A disk gets a row only when it is chosen, has a root path and its free space could be read: an
  // unknown space leaves the row out rather than showing zero.
  const auto work = parts_.disks.work(), backup = parts_.disks.backup();
  if (work && work->rootPath && reads.workFree)
    s.disks.append(
        {QStringLiteral("Travail"), work->name, FrenchCounts::bytes(*reads.workFree) + QStringLiteral(" libres"), 0});
  if (backup && backup->rootPath && reads.backupFree)
    s.disks.append({QStringLiteral("Sauvegarde"), backup->name,
                    FrenchCounts::bytes(*reads.backupFree) + QStringLiteral(" libres"), 0});
  // Lines at 1, 0 and 2 make the snapshot 2. The disk rows above are all at 0 and need no part in
  // this.
  for (const auto& l : s.lines) s.level = std::max(s.level, l.level);
  return s;
}

// Describes the event as the central computer last reported it through the share; only the
// progress comes from this computer's own jobs. The level is set by hand here and not taken from
// the lines.
WidgetSnapshot WidgetPublisher::stationSnapshot(const QDateTime& now) const {
  WidgetSnapshot s;
  s.event = true;
  const auto& event = parts_.library.event();
  s.title = QStringLiteral("Poste · ") + (event ? event->project : QString());
  s.headline = QStringLiteral("Relié à l'ordinateur central");
  s.updated = now;
  if (const auto& status = parts_.share.status(); !status) {
    s.headline = QStringLiteral("En attente de l'ordinateur central");
    s.level = 1;
  } else {
    // Strictly more than 30 seconds: a status exactly 30 000 ms old still counts as connected. A
    // silent central computer changes the headline and the level, but its last known cards and
    // transfers stay listed below.
    if (status->updated.msecsTo(now) > 30'000) {
      s.headline = QStringLiteral("Poste central muet");
      s.level = 1;
    }
    const qint64 formatable = std::count_if(status->cards.begin(), status->cards.end(),
                                            [](const EventStatus::Card& c) { return c.canFormat; });
    s.lines.append({QString::number(status->cards.size()) + QStringLiteral(" carte(s) · ") +
                        QString::number(formatable) + QStringLiteral(" formatable(s)"),
                    -1});
    // At most the first two transfers are shown; the bound also covers a list of one or none.
    for (qsizetype i = 0; i < std::min<qsizetype>(2, status->transfers.size()); ++i) {
      const EventStatus::Transfer& t = status->transfers[i];
      // A speed from another computer, made safe before it becomes a byte count.
      s.lines.append({t.label + QStringLiteral(" · ") +
                          FrenchCounts::bytes(qint64(EventExchange::clampSpeed(t.speed))) + QStringLiteral("/s"),
                      -1});
    }
  }
  if (const ImportJob* job = activeJob()) jobProgress(s, *job);
  return s;
}

WidgetSnapshot WidgetPublisher::eventSnapshot(const QDateTime& now) const {
  WidgetSnapshot s;
  s.event = true;
  const auto& event = parts_.library.event();
  const QString project = event ? event->project : QString();
  s.title = QStringLiteral("Événement · ") + project;
  s.headline = QStringLiteral("Tout est en double ✓");
  s.updated = now;
  const EventController& e = parts_.events;
  // The level of the headline, kept apart until the lines and the disks are known. An unplugged
  // backup is tested first and hides any lag.
  qint64 headLevel = 0;
  if (!e.mirrorMounted()) {
    s.headline = QStringLiteral("Sauvegarde débranchée");
    headLevel = 2;
  } else if (e.mirrorLag() && e.mirrorLag()->files > 0) {
    s.headline = QStringLiteral("Sauvegarde en retard : ") + QString::number(e.mirrorLag()->files) +
                 QStringLiteral(" fichier(s), ") + FrenchCounts::bytes(e.mirrorLag()->bytes);
    headLevel = 1;
  }
  const ImportJob* job = activeJob();
  // A job of another project does not take the progress bar of this event: the copy to the backup
  // disk gets it then, if one is running with a known total.
  if (job && job->project == project) {
    jobProgress(s, *job);
  } else if (e.mirrorBusy() && e.mirrorProgress() && e.mirrorProgress()->bytesTotal >= 1) {
    s.progress = double(e.mirrorProgress()->bytesDone) / double(e.mirrorProgress()->bytesTotal);
    s.progressLabel =
        QStringLiteral("Copie vers Sauvegarde") +
        (e.mirrorProgress()->finishAt ? QStringLiteral(" · fin vers ") + hour(*e.mirrorProgress()->finishAt)
                                      : QString());
  }
  const QList<EventCard>& cards = e.cards();
  const qint64 formatable =
      std::count_if(cards.begin(), cards.end(), [](const EventCard& c) { return EventCard::canFormat(c.state); });
  // Level 1 until every card is formatable: 2 of 3 gives 1, 3 of 3 gives 0, and so does an event
  // without cards.
  s.lines.append({QString::number(cards.size()) + QStringLiteral(" carte(s) · ") + QString::number(formatable) +
                      QStringLiteral(" formatable(s)"),
                  formatable != cards.size() ? 1 : 0});
  const qint64 errors =
      std::count_if(cards.begin(), cards.end(), [](const EventCard& c) { return c.state == EventCard::State::error; });
  if (errors > 0) s.lines.append({QString::number(errors) + QStringLiteral(" carte(s) en erreur"), 2});
  if (const qsizetype changes = e.mirrorModified().size() + e.mirrorDeleted().size(); changes > 0)
    s.lines.append({QString::number(changes) + QStringLiteral(" changement(s) à valider sur Sauvegarde"), 1});
  // At level -1 the line informs without ever raising the overall level, which starts at 0 or
  // more.
  if (e.archiveLag() && e.archiveLag()->files > 0)
    s.lines.append(
        {QStringLiteral("Archive : ") + QString::number(e.archiveLag()->files) + QStringLiteral(" fichier(s) à copier"),
         -1});
  for (const EventController::DiskSpace& d : e.spaces())
    s.disks.append(
        {d.role, d.name,
         FrenchCounts::bytes(d.free) +
             (d.cardsLeft ? QStringLiteral(" · ~") + QString::number(*d.cardsLeft) + QStringLiteral(" cartes")
                          : QString()),
         d.level});
  // The worst of headline, lines and disks wins: a late backup (1) with a disk at 2 gives 2.
  s.level = headLevel;
  for (const auto& l : s.lines) s.level = std::max(s.level, l.level);
  for (const auto& d : s.disks) s.level = std::max(s.level, d.level);
  return s;
}

// The clock is read once, so the stamp and the ages within one snapshot agree. Only the form
// without an event uses the reads; the two others ignore them.
WidgetSnapshot WidgetPublisher::snapshot(const Reads& reads) const {
  const QDateTime at = now();
  if (!parts_.library.event()) return normalSnapshot(at, reads);
  if (parts_.settings.settings().eventRole == StationRole::monteur) return stationSnapshot(at);
  return eventSnapshot(at);
}

void WidgetPublisher::publish() {
  // The tick is dropped, not queued: the next one builds from fresher state anyway.
  if (writing_) return;
  if (parts_.library.event()) {
    decide(snapshot({}));
    return;
  }
  // The normal form reads the library and the disks: on the pool.
  writing_ = true;
  // What the pool needs is taken here, before the work starts; the shared pointer keeps the
  // database alive until the reading ends.
  const std::shared_ptr<AppDatabase> db = parts_.library.db();
  const auto work = parts_.disks.work(), backup = parts_.disks.backup();
  DisksModel& disks = parts_.disks;
  // Gives back a function for the pool to call, chosen here on the calling thread. A network
  // volume is answered from the model's cache now, and the function merely returns that value; a
  // local one carries its root path and is measured on the pool. The reference to the model is
  // used only during this call and is not held by the functions returned.
  auto freeOf = [&disks](const std::optional<VolumeIdentity>& v) -> std::function<std::optional<qint64>()> {
    if (!v || !v->rootPath) return [] { return std::optional<qint64>(); };
    if (v->uuid.startsWith(QLatin1String("net:"))) {
      const std::optional<qint64> cached = disks.networkSpace(*v).free;  // a cache refreshed in the background
      return [cached] { return cached; };
    }
    const QString root = *v->rootPath;
    return [root] { return DisksModel::readSpace(root).free; };
  };
  auto workFree = freeOf(work), backupFree = freeOf(backup);
  Async::run(
      this,
      [db, workFree, backupFree] {
        // A database that throws leaves the ingests empty, and the free space is still read.
        Reads r;
        if (db) {
          try {
            r.ingests = db->ingests(4);
          } catch (const std::exception&) {
          }
        }
        r.workFree = workFree();
        r.backupFree = backupFree();
        return r;
      },
      [this](const Reads& r) {
        // Cleared before decide(), which sets it again if it saves. When an event began during the
        // reading, the result is dropped and a later tick publishes the event's form.
        writing_ = false;
        if (!parts_.library.event()) decide(snapshot(r));
      });
}

void WidgetPublisher::decide(WidgetSnapshot s) {
  if (last_ && last_->sameContent(s)) {
    // Unchanged content is saved again only once it is old enough. Without a job, a snapshot saved
    // at 12:00:00 is skipped at 12:00:55 and saved at 12:01:00.
    const qint64 refresh = activeJob() ? 15'000 : 60'000;
    if (last_->updated.msecsTo(s.updated) < refresh) return;
  }
  s.updated = now();
  writing_ = true;
  // Copied so that the pool does not touch services_, which callers can change through services().
  const std::function<void(const WidgetSnapshot&)> save = services_.save;
  Async::run(
      this,
      [s, save] {
        try {
          if (save)
            save(s);
          else
            s.save();
          return true;
        } catch (const std::exception&) {
          return false;  // the next tick tries again
        }
      },
      [this, s](bool ok) {
        writing_ = false;
        // After a failure last_ keeps the earlier snapshot, so the next comparison still finds new
        // content or an old stamp and saves again.
        if (ok) last_ = s;
      });
}
