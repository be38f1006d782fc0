#include "app/event/event_share.h"

#include "common/platform_words.h"

#include "app/cards/import_job.h"
#include "app/cards/library_guard.h"
#include "app/event/event_card_lists.h"
#include "app/event/event_controller.h"
#include "app/event/studio_controller.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "core/schedule/heartbeat.h"
#include "app/model/window_model.h"
#include "core/database/app_database.h"
#include "core/events/backup_receipt.h"
#include "core/events/json_file.h"
#include "core/events/mirror_sync.h"
#include "core/events/receipt_seal.h"
#include "core/events/studio_sync.h"
#include "core/events/sub_projects.h"
#include "core/linking/announcement.h"
#include "platform/async.h"
#include "platform/host_name.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <memory>

namespace ShareTexts {

QString noFolderSetting() {
  return PlatformWords::apply(QStringLiteral(
      "Choisis le dossier partagé de l'ordinateur central dans Réglages › Relier les Mac › Inventaire partagé."));
}
QString folderMissing() { return QStringLiteral("Dossier partagé introuvable : l'ordinateur central est-il relié ?"); }
QString otherProject(const QString& project) {
  return QStringLiteral("L'ordinateur central suit « ") + project + QStringLiteral(" », pas ce projet.");
}
QString twoCentrals() {
  return QStringLiteral(
      "Un autre ordinateur écrit aussi « evenement.json » : un seul ordinateur central par tournage.");
}
QString twoStations(const QString& name) {
  return QStringLiteral("Deux postes portent le nom « ") + name +
         QStringLiteral(" » : change le nom de l'un d'eux dans Réglages.");
}
QString untransferable(const QStringList& paths, bool central) {
  constexpr qsizetype shown = 5;
  QStringList names;
  for (const QString& p : paths.mid(0, shown))
    names << QStringLiteral("« ") + EventExchange::neutralised(p) + QStringLiteral(" »");
  QString text = QString::number(paths.size()) +
                 (central ? QStringLiteral(" fichier(s) ne peuvent pas aller sur les postes par le réseau")
                          : QStringLiteral(" fichier(s) de l'ordinateur central ne peuvent pas venir par le réseau")) +
                 QStringLiteral(
                     " : leur nom contient \" < > \\ : | ? * ou un retour à la ligne, ou finit par un point ou une "
                     "espace. Renomme-les sur l'ordinateur central. ") +
                 names.join(QStringLiteral(", "));
  if (paths.size() > shown)
    text += QStringLiteral(" … et ") + QString::number(paths.size() - shown) + QStringLiteral(" autre(s)");
  return text;
}
QString misnamedStation(const QString& file, const QString& claimed) {
  return QStringLiteral("Le fichier « postes/") + file + QStringLiteral(" » se dit le poste « ") + claimed +
         QStringLiteral(" » sans en être le fichier : il n'est pas montré.");
}
QString twoStationWriters(const QString& name) {
  return QStringLiteral("Deux ordinateurs écrivent le fichier du poste « ") + name +
         QStringLiteral(" » : un seul est montré. Donne un autre nom à l'un d'eux dans Réglages.");
}
QString oneFileTwoStations(const QString& name) {
  return QStringLiteral("Deux ordinateurs répondent comme un seul poste « ") + name +
         QStringLiteral(
             " » (même nom, même identité de machine : copiés d'une même image ?). Ce qui est montré "
             "pour ce poste mêle les deux. Donne un autre nom à l'un d'eux dans Réglages.");
}
QString unknownStationComputer(const QString& name) {
  return QStringLiteral("Le fichier du poste « ") + name +
         PlatformWords::apply(QStringLiteral(" » a été écrit par une machine que ce Mac ne connaît pas : il n'est pas "
                                             "montré. Relie ce poste dans Réglages › Relier les Mac."));
}
QString receiptNotAuthentic() {
  return QStringLiteral(
      "Reçu de sauvegarde refusé : il n'est pas signé par l'ordinateur central de ce tournage. Tes cartes restent "
      "à ne pas formater.");
}
QString otherCentralKey() {
  return QStringLiteral(
      "L'ordinateur central ne présente plus la clé du début du tournage : ses reçus de sauvegarde sont refusés. "
      "Arrête puis relance le tournage sur ce poste si l'ordinateur central a été réinstallé.");
}

}  // namespace ShareTexts

namespace {

constexpr double passSeconds = 5;
constexpr qint64 manifestSpacing = 60;  // seconds between manifests, and after a comparison
// The least between two manifests when what the project folder holds changed: a burst of imports or copies makes
// one every so often, not one each.
constexpr qint64 manifestFloor = 10;
constexpr qint64 recentSeconds = 600;  // what is told to the team is at most that old
// Another computer's write counts as a second writer while this close to our clock (both write every 5 s; clocks
// of a shoot's computers may be a little apart).
constexpr qint64 writerWindow = 60;
// A warning stays this long after the last pass that saw the other writer, so that it does not blink.
constexpr qint64 writerHold = 30;

const QString receiptLabel = PlatformWords::apply(QStringLiteral("reçu de la sauvegarde du Mac central"));

// Another computer's record in a file this one writes, written lately enough to be a live writer: anything but
// what our own last write of it put there (whatever the other computer's clock or identity: two computers copied
// from one disk image carry the same machine id), or another machine's record dated close to our clock.
bool otherWriter(const QByteArray& found, const std::optional<QString>& machine, const QDateTime& updated,
                 const QString& ours, const QDateTime& now, const std::optional<QByteArray>& ourLastWrite) {
  if (ourLastWrite) return found != *ourLastWrite;
  if (!machine || machine->isEmpty() || *machine == ours) return false;
  return updated.isValid() && std::abs(updated.secsTo(now)) < writerWindow;
}

std::optional<QByteArray> keyFrom(const std::optional<QString>& base64) {
  if (!base64) return std::nullopt;
  const auto decoded = QByteArray::fromBase64Encoding(base64->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != ReceiptSeal::publicBytes) return std::nullopt;
  return decoded.decoded;
}

// The central's key this station took for the event, as kept in its file.
std::optional<QByteArray> keptKey(const QString& file, qint64 event) {
  if (file.isEmpty()) return std::nullopt;
  const std::optional<QJsonObject> o = JsonFile::readObject(file);
  if (!o || o->value(QStringLiteral("event")).toDouble(-1) != double(event)) return std::nullopt;
  return keyFrom(o->value(QStringLiteral("key")).toString());
}

void keepKey(const QString& file, qint64 event, const QByteArray& key) {
  if (file.isEmpty()) return;
  const QJsonObject o{{QStringLiteral("event"), double(event)},
                      {QStringLiteral("key"), QString::fromLatin1(key.toBase64())}};
  try {
    JsonFile::writeAtomically(file, QJsonDocument(o).toJson(QJsonDocument::Compact));
  } catch (const std::exception&) {
    // kept in memory for this run; the next pass writes it again
  }
}

// A write killed between its temporary file and the rename leaves the temporary file behind: the next pass removes
// those of the file it writes. Only ours are touched, and only when old enough not to be a write under way. The
// share's server dates the files by its own clock: a temporary file's age is taken against the file we last wrote
// there, or while there is none against the folder (changed by the last entry made in it), never against our clock.
void removeStaleTemporaries(const QString& path) {
  const QFileInfo target(path);
  const QDir dir = target.dir();
  const QDateTime now = target.exists() ? target.lastModified() : QFileInfo(dir.path()).lastModified();
  if (!now.isValid()) return;
  const QString prefix = QStringLiteral(".") + target.fileName() + QStringLiteral(".tmp-");
  for (const QFileInfo& entry :
       dir.entryInfoList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks))
    if (entry.fileName().startsWith(prefix) && entry.lastModified().secsTo(now) > 30) QFile::remove(entry.filePath());
}

EventStatus::Transfer transferOf(const QString& label, const CopyProgress& p) {
  return {label, std::max<qint64>(p.bytesDone, 0), std::max<qint64>(p.bytesTotal, 0),
          EventExchange::clampSpeed(p.bytesPerSecond), p.finishAt};
}

}  // namespace

// What a pass brings back from the pool.
struct EventShare::PassResult {
  std::optional<qint64> eventId;
  QString project;
  QString exchange;
  bool station = false;
  bool missing = false;  // nothing at the shared folder's path
  std::optional<EventStatus> status;
  QList<StationStatus> stations;
  QList<std::pair<QString, QString>> misnamed;
  std::optional<QString> twoWriters;
  // The receipt the station took, and how many files it marked.
  std::optional<QString> receiptDisk;
  int receiptChanges = 0;
  // The imports the taken receipt proves whole on the central's backup.
  QSet<qint64> backedUp;
  // The central's key for the event (station), and what stood in the way of a receipt.
  QByteArray centralKey;
  std::optional<QString> receiptProblem;
  std::optional<qint64> workFree;
  QString workFreeOf;
  std::optional<FileStamp> manifest;  // station: the central's manifest file as found
  QString wrote;                      // our own file, when this pass's write of it went through
  QByteArray wroteBytes;              // and what it wrote there
};

EventShare::EventShare(Parts parts, Services services, QObject* parent)
    : QObject(parent), parts_(parts), services_(std::move(services)) {}

EventShare::~EventShare() = default;

QString EventShare::name() {
  static const QString computed = HostName::pretty();
  return computed;
}

QDateTime EventShare::now() const { return services_.now ? services_.now() : QDateTime::currentDateTimeUtc(); }

void EventShare::start() {
  QPointer<EventShare> self(this);
  parts_.heartbeat.every(passSeconds, QStringLiteral("Partage du tournage"), now(), [self] {
    if (self) self->tick();
  });
  tick();
}

std::optional<QString> EventShare::folder() const {
  const QString shared = parts_.settings.settings().sharedIndexFolder;
  if (shared.isEmpty() || !QFileInfo::exists(shared)) return std::nullopt;
  return EventExchange::folder(shared);
}

QList<EventStatus::Transfer> EventShare::transfers() const {
  QList<EventStatus::Transfer> out;
  for (const ImportJob& job : parts_.imports.jobs()) {
    const bool copying = job.step == ImportJob::Step::preparing || job.step == ImportJob::Step::copying ||
                         job.step == ImportJob::Step::verifying;
    if (copying && job.progress) out.append(transferOf(QStringLiteral("Carte · ") + job.title, *job.progress));
  }
  const EventController& events = parts_.events;
  if (events.mirrorBusy() && events.mirrorProgress())
    out.append(transferOf(QStringLiteral("Travail → Sauvegarde"), *events.mirrorProgress()));
  if (events.archiveBusy() && events.archiveProgress())
    out.append(transferOf(QStringLiteral("Travail → Archive"), *events.archiveProgress()));
  const StudioController& studio = parts_.studio;
  if (studio.busy() && studio.progress())
    out.append(
        transferOf(QStringLiteral("Ordinateur central · ") + *studio.busy() + QStringLiteral(" → disques des monteurs"),
                   *studio.progress()));
  return out;
}

StationStatus EventShare::stationStatus() const {
  StationStatus s;
  s.name = parts_.events.editorName();
  s.updated = now();
  s.machine = services_.machineId ? std::optional<QString>(services_.machineId()) : std::nullopt;
  const std::optional<EventRecord>& ev = parts_.library.event();
  if (!ev) return s;
  s.project = ev->project;
  bool mounted = false;
  if (const std::optional<VolumeIdentity> work = parts_.events.volume(ev->workUUID)) {
    mounted = work->rootPath.has_value();
    s.workDisk = work->name;
    if (work->rootPath) {
      if (work->isNetwork())
        s.workFree = parts_.disks.networkSpace(*work).free;
      else if (workFreeOf_ == work->uuid)
        s.workFree = workFree_;  // measured on the pool by the last pass
    }
  }
  s.transfers = transfers();
  const QDateTime at = now();
  for (const ImportJob& job : parts_.imports.jobs()) {
    if (job.project != ev->project) continue;
    if (job.step != ImportJob::Step::done && job.step != ImportJob::Step::failed) continue;
    s.imports.append({job.title, job.finishedAt.value_or(at), job.step == ImportJob::Step::done});
  }
  if (services_.resolveReachable) s.resolveReachable = services_.resolveReachable();
  s.workUUID = ev->workUUID;
  QStringList subs = parts_.projects.checkedSubProjects(ev->project).values();
  std::sort(subs.begin(), subs.end());
  s.subProjects = subs;
  // What the central's screen says this station lacks is this station's own count, made on its work disk: none
  // while that disk is pulled out.
  if (comparison_ && mounted)
    s.lacking = StationStatus::Lacking{comparison_->missingCount(), comparison_->missingBytes};
  s.sharedFile = twoWriters_.has_value();
  return s;
}

EventStatus EventShare::centralStatus() const {
  EventStatus s;
  const EventController& events = parts_.events;
  s.central = events.editorName();
  s.updated = now();
  if (const std::optional<EventRecord>& ev = parts_.library.event()) s.project = ev->project;
  for (const EventCard& c : events.cards()) {
    EventStatus::Card card;
    card.label = c.label;
    card.camera = c.camera;
    card.op = c.cardOperator;
    card.files = c.files;
    card.bytes = c.bytes;
    card.state = toString(c.state) + QStringLiteral(" · ") + cardAdvice(c.state);
    card.canFormat = EventCard::canFormat(c.state);
    card.importedAt = c.importedAt;
    s.cards.append(card);
  }
  for (const EventController::FolderState& f : events.folders()) s.folders.append({f.id, f.files, f.onMirror});
  s.transfers = transfers();
  for (const EventController::DiskSpace& d : events.spaces()) s.disks.append({d.role, d.name, d.free});
  s.log = EventExchange::publishedLog(events.log());
  if (services_.resolveReachable) s.resolveReachable = services_.resolveReachable();
  s.lastSync = parts_.studio.lastSync();
  s.syncProblem = parts_.studio.message();
  if (services_.resolvePublished)
    if (const std::optional<Services::ResolvePublished> published = services_.resolvePublished()) {
      s.resolveHost = published->host;
      s.resolveLibrary = published->library;
    }
  s.machine = services_.machineId ? std::optional<QString>(services_.machineId()) : std::nullopt;
  // The stations take receipts only for the disk the sync writes them for.
  const AppSettings& settings = parts_.settings.settings();
  if (settings.studioBackup && !settings.studioBackup->isEmpty()) s.backupDisk = settings.studioBackup;
  return s;
}

// Everything the pool needs, copied here on the main thread.
struct EventShare::PassInput {
  bool station = false;
  QString shared;
  QString exchange;
  QString ours;  // this machine's id
  QDateTime at;
  EventRecord event;
  std::optional<StationStatus> own;
  std::optional<EventStatus> central;
  std::optional<QString> localRoot;  // the station's work disk, when it is a local one
  std::shared_ptr<AppDatabase> db;
  QString sealFile;
  QString centralKeyFile;
  QByteArray knownKey;  // the central's key this run already took for the event
  std::optional<QString> linkedKey;
  std::shared_ptr<ExchangeReads> reads;
  QString wrote;  // the file this computer wrote at its last pass, when that write went through
  QByteArray wroteBytes;
  // What our last pass wrote to `file`, when it wrote that file.
  std::optional<QByteArray> ourLastWrite(const QString& file) const {
    return wrote == file ? std::optional<QByteArray>(wroteBytes) : std::nullopt;
  }
};

void EventShare::tick() {
  const std::optional<EventRecord>& ev = parts_.library.event();
  if (!ev) {
    status_.reset();
    stations_.clear();
    emit statusChanged();
    emit stationsChanged();
    emit changed();
    return;
  }
  // Files of a share that stopped answering can take long: a pass at a time, the next heartbeat skipped. The screens
  // still hear it: what they say of the central's or a station's last word depends on the time, not only on a pass.
  if (passing_) {
    emit changed();
    return;
  }
  const AppSettings& settings = parts_.settings.settings();
  if (settings.sharedIndexFolder.isEmpty()) {
    assign(problem_, std::optional<QString>(ShareTexts::noFolderSetting()));
    return;
  }
  passing_ = true;
  Async::run(
      this, [in = passInput(*ev)]() mutable { return pass(std::move(in)); },
      [this](const PassResult& r) {
        passing_ = false;
        applyPass(r);
      });
}

EventShare::PassInput EventShare::passInput(const EventRecord& ev) const {
  const AppSettings& settings = parts_.settings.settings();
  PassInput in;
  in.station = settings.eventRole == StationRole::monteur;
  in.shared = settings.sharedIndexFolder;
  in.exchange = EventExchange::folder(in.shared);
  in.ours = services_.machineId ? services_.machineId() : QString();
  in.at = now();
  in.event = ev;
  // The central dates its receipts by its own clock: what started the event here is put on that clock before a
  // receipt's date is compared with it.
  if (in.station) in.event.startedAt = ev.startedAt.addMSecs(-centralClock_.offsetMs());
  in.sealFile = services_.sealFile;
  in.centralKeyFile = services_.centralKeyFile;
  in.knownKey = keyEvent_ == ev.id ? centralKey_ : QByteArray();
  in.reads = reads_;
  in.wrote = wrote_;
  in.wroteBytes = wroteBytes_;
  if (in.station) {
    if (services_.linkedCentralKey) in.linkedKey = services_.linkedCentralKey();
    in.own = stationStatus();
    if (const std::optional<VolumeIdentity> work = parts_.events.volume(ev.workUUID))
      if (work->rootPath && !work->isNetwork()) in.localRoot = *work->rootPath;
    in.db = parts_.library.db();
  } else {
    in.central = centralStatus();
  }
  return in;
}

EventShare::PassResult EventShare::pass(PassInput in) {
  PassResult r;
  r.eventId = in.event.id;
  r.project = in.event.project;
  r.exchange = in.exchange;
  r.station = in.station;
  if (!QFileInfo::exists(in.shared)) {
    r.missing = true;
    return r;
  }
  QDir().mkpath(in.exchange + QStringLiteral("/postes"));
  if (in.station)
    stationPass(in, r);
  else
    centralPass(in, r);
  return r;
}

void EventShare::stationPass(PassInput& in, PassResult& r) {
  if (in.localRoot) {
    r.workFree = DisksModel::readSpace(*in.localRoot).free;
    r.workFreeOf = in.event.workUUID;
    in.own->workFree = r.workFree;
  }
  writeOwnStatus(in, r);
  if (const std::optional<QByteArray> bytes = JsonFile::read(centralFile(in.exchange), JsonFile::statusMaxBytes))
    r.status = EventStatus::decode(*bytes);
  // Only looked at: the comparison reads the manifest when it changed.
  if (const std::optional<QString> path = EventManifest::path(in.exchange, in.event.project))
    if (const QFileInfo manifest(*path); manifest.isFile())
      r.manifest = FileStamp{manifest.lastModified().toMSecsSinceEpoch(), manifest.size()};
  takeCentralKey(in, r);
  if (in.db) takeReceipt(in, r);
}

QString EventShare::centralFile(const QString& exchange) { return exchange + QStringLiteral("/evenement.json"); }

std::optional<QString> EventShare::runningShoot(const QString& exchangeMount, int waitMs) {
  const QString file = centralFile(EventExchange::folder(exchangeMount));
  const auto read = [&]() -> std::optional<EventStatus> {
    const std::optional<QByteArray> bytes = JsonFile::read(file, JsonFile::statusMaxBytes);
    std::optional<EventStatus> status = bytes ? EventStatus::decode(*bytes) : std::nullopt;
    if (!status || status->project.isEmpty()) return std::nullopt;
    return status;
  };
  const std::optional<EventStatus> status = read();
  if (!status) return std::nullopt;
  if (status->updated.secsTo(QDateTime::currentDateTimeUtc()) < EventExchange::stationFreshSeconds)
    return status->project;
  // As old as a station file that no longer counts: an ended shoot's, or a central whose clock is half a day or more
  // behind ours. A central that runs writes its file again at each of its passes.
  QDeadlineTimer wait(waitMs);
  while (!wait.hasExpired()) {
    QThread::msleep(std::min<qint64>(250, std::max<qint64>(wait.remainingTime(), 1)));
    if (const std::optional<EventStatus> again = read(); again && again->updated != status->updated)
      return again->project;
  }
  return std::nullopt;
}

void EventShare::writeOwnStatus(const PassInput& in, PassResult& r) {
  // Our own file read back first: another station of the same name wrote it since our last write.
  const QString ownFile = in.exchange + QLatin1Char('/') + EventExchange::stationFile(in.own->name);
  if (const std::optional<QByteArray> bytes = JsonFile::read(ownFile, JsonFile::statusMaxBytes))
    if (const std::optional<StationStatus> there = StationStatus::decode(*bytes))
      if (otherWriter(*bytes, there->machine, there->updated, in.ours, in.at, in.ourLastWrite(ownFile)))
        r.twoWriters = ShareTexts::twoStations(in.own->name);
  removeStaleTemporaries(ownFile);
  try {
    if (!in.own->name.isEmpty()) {
      const QByteArray encoded = in.own->encode();
      JsonFile::writeAtomically(ownFile, encoded);
      r.wrote = ownFile;
      r.wroteBytes = encoded;
    }
  } catch (const std::exception&) {
    // the previous file stays; the next pass writes again
  }
}

void EventShare::takeCentralKey(const PassInput& in, PassResult& r) {
  // The central's key is taken once per event, from the link to the central computer (without a link, from the
  // first status of the event's project that offers one), and kept: a key the link or the status offers later that
  // differs is refused, and so is every receipt signed with any other key.
  const qint64 eventKey = in.event.id.value_or(-1);
  QByteArray key = in.knownKey.isEmpty() ? keptKey(in.centralKeyFile, eventKey).value_or(QByteArray()) : in.knownKey;
  std::optional<QByteArray> offered;
  if (r.status && r.status->project == in.event.project) offered = keyFrom(r.status->receiptKey);
  const std::optional<QByteArray> taken = in.linkedKey ? keyFrom(*in.linkedKey) : offered;
  if (taken && key.isEmpty()) {
    key = *taken;
    keepKey(in.centralKeyFile, eventKey, key);
  }
  if (!key.isEmpty() && ((taken && *taken != key) || (offered && *offered != key)))
    r.receiptProblem = ShareTexts::otherCentralKey();
  r.centralKey = key;
}

void EventShare::takeReceipt(const PassInput& in, PassResult& r) {
  // A receipt is taken only signed with the central's key and for the disk the central computer says its receipts
  // are for; apply() also checks the project and every file's size and digest against our own records. The
  // signature is checked on the file's bytes before its entries are built, once per version of it.
  const std::optional<QString> path = BackupReceipt::path(in.exchange, in.event.project);
  if (!path) return;
  const QByteArray& key = r.centralKey;
  bool forged = false;
  const std::optional<BackupReceipt> receipt = in.reads->receipt(*path, key, &forged);
  if (forged && !r.receiptProblem) r.receiptProblem = ShareTexts::receiptNotAuthentic();
  if (!receipt) return;
  const QString known = r.status ? r.status->backupDisk.value_or(QString()) : QString();
  const BackupReceipt::Refusal refused = BackupReceipt::refusal(*receipt, in.event, known, key);
  if (refused == BackupReceipt::Refusal::none) {
    r.receiptDisk = receipt->disk;
    // An import the receipt completes is a change too: the count of imports waiting follows.
    r.receiptChanges = LibraryGuard::dbTry(receiptLabel, [&] {
                         int completed = 0;
                         const int marked =
                             BackupReceipt::apply(*in.db, *receipt, in.event, known, key, &completed, &r.backedUp);
                         return marked + completed;
                       }).value_or(0);
  } else if (refused == BackupReceipt::Refusal::notAuthentic && !r.receiptProblem) {
    r.receiptProblem = ShareTexts::receiptNotAuthentic();
  }
}

void EventShare::centralPass(PassInput& in, PassResult& r) {
  const QString file = centralFile(in.exchange);
  // Whoever else writes "evenement.json" shows in the file just before we write it.
  if (const std::optional<QByteArray> bytes = JsonFile::read(file, JsonFile::statusMaxBytes))
    if (const std::optional<EventStatus> there = EventStatus::decode(*bytes))
      if (otherWriter(*bytes, there->machine, there->updated, in.ours, in.at, in.ourLastWrite(file)))
        r.twoWriters = ShareTexts::twoCentrals();
  // The public half of the key our receipts are signed with.
  if (!in.sealFile.isEmpty())
    if (const std::optional<QByteArray> seed = ReceiptSeal::loadOrCreate(in.sealFile))
      if (const std::optional<QByteArray> key = ReceiptSeal::publicKey(*seed))
        in.central->receiptKey = QString::fromLatin1(key->toBase64());
  removeStaleTemporaries(file);
  try {
    const QByteArray encoded = in.central->encode();
    JsonFile::writeAtomically(file, encoded);
    r.wrote = file;
    r.wroteBytes = encoded;
  } catch (const std::exception&) {
    // the previous file stays; the next pass writes again
  }
  r.stations = EventExchange::readStations(in.exchange, &r.misnamed, in.reads.get());
}

void EventShare::applyPass(const PassResult& r) {
  wrote_ = r.wrote;
  wroteBytes_ = r.wroteBytes;
  const std::optional<EventRecord>& ev = parts_.library.event();
  // The event ended or changed meanwhile: the next pass starts afresh.
  if (!ev || ev->id != r.eventId || ev->project != r.project) return;
  if (r.missing) {
    assign(problem_, std::optional<QString>(ShareTexts::folderMissing()));
    return;
  }
  noteTwoWriters(r.twoWriters);
  if (r.station) {
    if (r.workFree) {
      workFree_ = r.workFree;
      workFreeOf_ = r.workFreeOf;
    }
    if (!r.centralKey.isEmpty()) {
      keyEvent_ = r.eventId;
      centralKey_ = r.centralKey;
    }
    if (r.status) {
      // Another central (or this one reinstalled) has a clock of its own.
      if (r.status->machine != centralMachine_) centralClock_ = {};
      centralMachine_ = r.status->machine;
      centralClock_.heard(r.status->updated, now());
      status_ = EventExchange::onOurClock(*r.status, centralClock_);
    } else {
      status_.reset();
    }
    emit statusChanged();
    emit changed();
    teamNotices();
    std::optional<QString> problem;
    if (status_ && status_->project != ev->project)
      problem = ShareTexts::otherProject(status_->project);
    else
      problem = r.receiptProblem;
    assign(problem_, problem);
    readReceipt(r);
    compareWithCentral(r.exchange, r.manifest);
    return;
  }
  assign(problem_, std::optional<QString>());
  publishManifest(r.exchange);
  const QDateTime at = now();
  QList<StationStatus> kept;
  QStringList conflicts;
  for (const auto& [file, claimed] : r.misnamed) conflicts << ShareTexts::misnamedStation(file, claimed);
  // Files carrying no identity (older versions) are taken by their name, as before.
  const std::optional<QSet<QString>> crew = services_.crewMachines ? services_.crewMachines() : std::nullopt;
  // A share anyone can write may bring any number of names over a day: the clocks of names no longer there go.
  if (stationClocks_.size() > 4 * EventExchange::maxStationFiles) {
    QSet<QString> there;
    for (const StationStatus& written : r.stations) there.insert(written.name);
    stationClocks_.removeIf([&](const auto& entry) { return !there.contains(entry.key()); });
  }
  for (const StationStatus& written : r.stations) {
    // Ages and dates below are this computer's: the station's clock may be far from it.
    EventExchange::PeerClock& clock = stationClocks_[written.name];
    clock.heard(written.updated, at);
    const StationStatus s = EventExchange::onOurClock(written, clock);
    if (!EventExchange::counts(s, ev->project, at)) continue;
    if (crew && s.machine && !s.machine->isEmpty() && !crew->contains(Announcement::machineTag(*s.machine))) {
      conflicts << ShareTexts::unknownStationComputer(s.name);
      continue;
    }
    // A station's file written by another machine while its own still writes it: the first one seen is kept.
    const QString machine = s.machine.value_or(QString());
    const auto seen = stationWriters_.constFind(s.name);
    if (seen != stationWriters_.cend() && seen->first != machine && std::abs(seen->second.secsTo(at)) < writerWindow) {
      conflicts << ShareTexts::twoStationWriters(s.name);
      continue;
    }
    stationWriters_.insert(s.name, {machine, at});
    // Two computers answering as one station (same name and same machine id) take turns in one file: it stays
    // shown, so that no card of theirs is forgotten, but it is said, and its word that it has every file may be
    // the other one's.
    if (s.sharedFile) {
      conflicts << ShareTexts::oneFileTwoStations(s.name);
      StationStatus mixed = s;
      if (mixed.lacking && mixed.lacking->files < 1) mixed.lacking.reset();
      kept.append(mixed);
      continue;
    }
    kept.append(s);
  }
  assign(stationConflicts_, conflicts);
  std::stable_sort(kept.begin(), kept.end(), [](const StationStatus& a, const StationStatus& b) {
    return MirrorSync::canonicalLess(a.name, b.name);
  });
  stations_ = kept;
  // A station's count of what it lacks stands for it only while it speaks: a silent one's count does not move.
  QList<StudioController::StationLack> lacking;
  for (const StationStatus& s : kept)
    if (s.lacking && s.lacking->files >= 1 && EventExchange::connected(s.updated, at))
      lacking.append({s.name, s.lacking->files, s.lacking->bytes});
  parts_.studio.setStationsLacking(ev->project, lacking);
  emit stationsChanged();
  emit changed();
  noteStationImports();
}

void EventShare::noteTwoWriters(const std::optional<QString>& warning) {
  const QDateTime at = now();
  if (warning) {
    twoWritersSeenAt_ = at;
    assign(twoWriters_, warning);
  } else if (twoWriters_ && (!twoWritersSeenAt_.isValid() || twoWritersSeenAt_.secsTo(at) >= writerHold)) {
    assign(twoWriters_, std::optional<QString>());
  }
}

void EventShare::teamNotices() {
  if (!status_) return;
  const QDateTime at = now();
  QSet<QUuid> ids;
  for (const EventLogEntry& line : status_->log) ids.insert(line.id);
  if (seenLog_ && parts_.settings.settings().notifyTeam) {
    const QString marker = QStringLiteral("« ") + parts_.events.editorName() + QStringLiteral(" »");
    const QString title = status_->central.isEmpty() ? QStringLiteral("Ordinateur central") : status_->central;
    for (const EventLogEntry& line : status_->log) {
      if (seenLog_->contains(line.id) || line.level != 0 || line.text.contains(marker)) continue;
      if (!line.text.startsWith(QStringLiteral("Poste «")) && !line.text.startsWith(QStringLiteral("Carte"))) continue;
      if (!line.date.isValid() || line.date.secsTo(at) >= recentSeconds) continue;
      if (services_.notify) services_.notify(title, line.text);
    }
  }
  QSet<QUuid> seen = seenLog_.value_or(QSet<QUuid>());
  seen.unite(ids);
  seenLog_ = seen;
}

void EventShare::readReceipt(const PassResult& r) {
  // Refused or absent: nothing marked, and the backup disk stays what it was.
  if (!r.receiptDisk) return;
  // The jobs of this run whose cards waited for the receipt say they are green. Read from the library at every
  // pass, not from the change alone: a receipt may come before its job knows its record.
  QList<ImportJob> jobs = parts_.imports.jobs();
  bool proven = false;
  for (ImportJob& j : jobs)
    if (j.waitsForCentral && j.ingestID && r.backedUp.contains(*j.ingestID)) {
      j.centralBackupProven();
      proven = true;
    }
  if (proven) parts_.imports.setJobs(jobs);
  if (parts_.events.backupDisk() == r.receiptDisk && r.receiptChanges <= 0) return;
  parts_.events.setBackupDisk(r.receiptDisk);  // refreshes the cards
  parts_.projects.refreshPending();
}

void EventShare::compareWithCentral(const QString& exchangeFolder, const std::optional<FileStamp>& manifest) {
  if (comparing_) return;
  const QDateTime at = now();
  // Within the minute, only a manifest the central wrote again or a sync it finished since is compared again, so
  // that what the station says follows what the central holds and what it copied here.
  const std::optional<QDateTime> synced = status_ ? status_->lastSync : std::nullopt;
  const bool moved = (manifest && manifest != comparedFile_) || synced != comparedSync_;
  // A comparison dated ahead of the clock (it was set back) would hold the next one off until the clock caught up.
  if (comparedAt_ && *comparedAt_ <= at && comparedAt_->secsTo(at) <= manifestSpacing && !moved) return;
  const std::optional<EventRecord>& ev = parts_.library.event();
  if (!ev) return;
  const std::optional<QString> dir = parts_.events.projectDir(ev->workUUID);
  if (!dir) return;
  comparing_ = true;
  comparedFile_ = manifest;
  comparedSync_ = synced;
  const QString project = ev->project;
  const QSet<QString> checked = parts_.projects.checkedSubProjects(project);
  struct Compared {
    std::optional<EventManifest::Comparison> comparison;
    QStringList untransferable;
  };
  Async::run(
      this,
      [exchangeFolder, project, checked, dir = *dir, reads = reads_]() -> Compared {
        const std::shared_ptr<const EventManifest> manifest = reads->manifest(exchangeFolder, project);
        if (!manifest) return {};
        MirrorSync::Listing local;
        try {
          local = MirrorSync::listOrEmpty(dir);
        } catch (const std::exception&) {
          return {};  // a folder read in part is no comparison
        }
        const auto ours = [&checked](const QString& path) {
          return StudioSync::isShared(path) &&
                 SubProjects::wanted(path, checked, SubProjects::found(QStringList{path}));
        };
        Compared out;
        // A name the share cannot carry never arrives: named apart, neither missing nor received.
        for (auto it = manifest->files.cbegin(); it != manifest->files.cend(); ++it)
          if (ours(it.key()) && !StudioSync::carriedOverNetwork(it.key()) && !local.contains(it.key()))
            out.untransferable.append(it.key());
        std::sort(out.untransferable.begin(), out.untransferable.end());
        out.comparison = manifest->compare(local, [&ours](const QString& path) {
          return ours(path) && StudioSync::carriedOverNetwork(path);
        });
        return out;
      },
      [this](const Compared& result) {
        comparing_ = false;
        assign(comparison_, result.comparison);
        assign(untransferable_, result.comparison ? result.untransferable : QStringList());
        assign(comparedAt_, result.comparison ? std::optional<QDateTime>(now()) : std::nullopt);
      });
}

EventShare::Holdings EventShare::holdings() const {
  Holdings h;
  // How much is on the mirror moves while it copies: only what the work disk holds counts.
  for (const EventController::FolderState& f : parts_.events.folders()) h.folders.append({f.id, f.files, f.bytes});
  if (const std::optional<EventRecord>& ev = parts_.library.event())
    for (const ImportJob& job : parts_.imports.jobs())
      if (job.project == ev->project && ImportJob::isFinished(job.step)) h.imports.insert(job.id);
  h.stationsSync = parts_.studio.lastSync();
  return h;
}

void EventShare::publishManifest(const QString& exchangeFolder) {
  const QDateTime at = now();
  const Holdings held = holdings();
  // A manifest dated ahead of the clock (it was set back) holds nothing off.
  if (lastManifest_.isValid() && lastManifest_ <= at) {
    const qint64 since = lastManifest_.secsTo(at);
    const bool changed = held != manifestOf_;
    if (since <= manifestSpacing && (!changed || since < manifestFloor)) return;
  }
  const std::optional<EventRecord>& ev = parts_.library.event();
  if (!ev) return;
  const std::optional<QString> dir = parts_.events.projectDir(ev->workUUID);
  if (!dir) return;  // tried again at the next pass
  lastManifest_ = at;
  manifestOf_ = held;
  Async::run([exchangeFolder, project = ev->project, dir = *dir, at] {
    try {
      EventManifest::fromListing(project, at, MirrorSync::list(dir)).write(exchangeFolder);
    } catch (const std::exception&) {
      // the stations keep the last manifest; the next minute writes again
    }
  });
}

void EventShare::noteStationImports() {
  const AppSettings& settings = parts_.settings.settings();
  const QDateTime at = now();
  // A station imports a card in minutes: more fresh imports than this in one file is a broken station, whose
  // list must not bury the journal, the notices and the window. The rest are only recorded.
  constexpr int toldPerStation = 20;
  for (const StationStatus& station : stations_) {
    int told = 0;
    for (const StationStatus::Import& import : station.imports) {
      // Known by the date the station wrote, which does not move when its clock is judged again.
      const EventExchange::PeerClock clock = stationClocks_.value(station.name);
      const QString key = station.name + QLatin1Char('\n') + import.title + QLatin1Char('\n') +
                          QString::number(import.date.addMSecs(-clock.offsetMs()).toSecsSinceEpoch());
      if (seenImports_.contains(key)) continue;
      const bool recent = import.date.isValid() && import.date.secsTo(at) < recentSeconds;
      // A station read once may only be behind: what looks old waits until its next write tells its clock.
      if (!recent && !clock.settled()) continue;
      seenImports_.insert(key);
      if (!recent || told == toldPerStation) continue;
      ++told;
      const QString head =
          QStringLiteral("Poste « ") + station.name + QStringLiteral(" » : carte importée ") + import.title;
      parts_.events.note(head + (import.ok ? QStringLiteral(".") : QStringLiteral(" (incomplète).")),
                         import.ok ? 0 : 2);
      if (settings.notifyTeam && services_.notify)
        services_.notify(QStringLiteral("Poste ") + station.name,
                         QStringLiteral("Carte ") + import.title + QLatin1Char(' ') +
                             (import.ok ? QStringLiteral("copiée et vérifiée ✓")
                                        : QStringLiteral("incomplète : à réinsérer")));
      if (settings.studioMode) parts_.studio.syncAll();
    }
  }
}
