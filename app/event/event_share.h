#pragma once

#include "core/events/event_manifest.h"
#include "core/events/event_record.h"
#include "core/events/event_status.h"
#include "core/events/exchange_reads.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>

class DisksModel;
class EventController;
class Heartbeat;
class ImportsModel;
class LibraryModel;
class ProjectsModel;
class SettingsModel;
class StudioController;
class WindowModel;

// The share's words for the user, in one place for the share and the screens that show them.
namespace ShareTexts {
QString noFolderSetting();
QString folderMissing();
QString otherProject(const QString& project);
// Another publishing computer writes "evenement.json" too.
QString twoCentrals();
// Another station writes the station file of that name.
QString twoStations(const QString& name);
// A station file that claims a station's name under another file name, or a station's file written by two
// computers.
QString misnamedStation(const QString& file, const QString& claimed);
QString twoStationWriters(const QString& name);
// A station's file that its station says another computer writes as well: two computers answering as one.
QString oneFileTwoStations(const QString& name);
// A station file written by a computer the link does not know.
QString unknownStationComputer(const QString& name);
// A receipt in "recus" that the central computer of this event did not sign.
QString receiptNotAuthentic();
// Files whose names a network share refuses: on the central computer they are not sent to the stations, on a
// station they never arrive. The count and the first names.
QString untransferable(const QStringList& paths, bool central);
// The central status carries another key than the one this station took for the event.
QString otherCentralKey();
}  // namespace ShareTexts

// The status exchange of the event between computers, one per application: every 5 seconds while an event runs,
// an editing station publishes its own station file, reads the central computer's status, applies its backup
// receipt and compares its project folder with the central's manifest; any other role publishes the manifest and
// the event status and collects the station files. Main thread for every field; listings, manifests and
// comparisons run on the pool.
class EventShare : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    SettingsModel& settings;
    LibraryModel& library;  // the running event and the library
    ImportsModel& imports;  // the import jobs
    DisksModel& disks;      // mounted volumes, their space
    ProjectsModel& projects;
    WindowModel& window;
    EventController& events;
    StudioController& studio;
    Heartbeat& heartbeat;  // the model's periodic jobs
  };

  // What the share asks of the system and of parts outside the event engine; tests put stand-ins here.
  struct Services {
    // The clock (tests move it).
    std::function<QDateTime()> now;
    // A notification posted at once (no sound).
    std::function<void(const QString& title, const QString& body)> notify;
    // The Resolve project server's last probe, absent before the first.
    std::function<std::optional<bool>()> resolveReachable;
    // Host and library published for the stations: only while this computer's link to its Resolve server is
    // connected; absent otherwise.
    struct ResolvePublished {
      std::optional<QString> host;  // first IPv4 address
      QString library;
    };
    std::function<std::optional<ResolvePublished>()> resolvePublished;
    // This computer's identity written into its own files (two writers of one file are then seen).
    std::function<QString()> machineId;
    // Central: the tags of the crew's computers as the link knows them (Announcement::machineTag); none when the
    // link cannot tell. A station file carrying an identity outside them is not a station of this crew.
    std::function<std::optional<QSet<QString>>()> crewMachines;
    // Central: the private key its receipts are signed with, whose public half it publishes. Station: the file
    // where it keeps the central's public key taken for the running event. Empty: not kept (tests).
    QString sealFile;
    QString centralKeyFile;
    // Station: the central's receipt key (base64) that came with the link to it, empty when none did (yet). Only
    // this key is taken for an event then: the status file on the share, which any linked computer can write, is
    // only compared with it. None when this computer is linked to nothing (a shared folder chosen by hand): the
    // first status's key is taken.
    std::function<std::optional<QString>()> linkedCentralKey;
  };

  EventShare(Parts parts, Services services, QObject* parent = nullptr);
  ~EventShare() override;
  EventShare(const EventShare&) = delete;
  EventShare& operator=(const EventShare&) = delete;

  Services& services() { return services_; }

  // The computer's name, the fallback of the editor name: the pretty host name, else the host name. Computed once.
  static QString name();

  // Registers the heartbeat "Partage du tournage" (5 s) and runs one pass at once.
  void start();
  // One exchange pass; returns quickly: the files are read and written on the pool and the results applied back
  // here. A pass still running when the next one is due makes that one skipped.
  void tick();

  // "<sharedIndexFolder>/Vantel-Partage/evenement" when the setting is set and something exists at its path.
  std::optional<QString> folder() const;
  // The copies running on this computer.
  QList<EventStatus::Transfer> transfers() const;

  // --- Observed state (changed() on a change; status and stations on every assignment)
  const std::optional<EventStatus>& status() const { return status_; }
  const QList<StationStatus>& stations() const { return stations_; }
  const std::optional<QString>& problem() const { return problem_; }
  const std::optional<EventManifest::Comparison>& comparison() const { return comparison_; }
  const std::optional<QDateTime>& comparedAt() const { return comparedAt_; }
  // Station: the central's files this station cannot receive over the network under their names (ascending); left
  // out of the comparison, so never counted as coming nor as received.
  const QStringList& untransferable() const { return untransferable_; }
  // Another computer writes the file this one writes (same station name, or a second publishing computer): the
  // warning shown, absent when none.
  const std::optional<QString>& twoWriters() const { return twoWriters_; }
  // Central: station files that claim a station they are not (another file name, or a second computer writing
  // a station's file), one warning each; such files are not among the stations.
  const QStringList& stationConflicts() const { return stationConflicts_; }

  // The built records (public for the screens and tests).
  StationStatus stationStatus() const;
  EventStatus centralStatus() const;

  // Tests of the screens that show the share: the observed state set as a pass sets it, without an exchange folder.
  void setObservedForTest(std::optional<EventStatus> status, std::optional<EventManifest::Comparison> comparison = {},
                          std::optional<QDateTime> comparedAt = {}, std::optional<QString> problem = {}) {
    status_ = std::move(status);
    comparison_ = std::move(comparison);
    comparedAt_ = std::move(comparedAt);
    problem_ = std::move(problem);
    emit statusChanged();
    emit changed();
  }

  // The central computer's status file in an exchange folder, as EventExchange::folder gives it.
  static QString centralFile(const QString& exchange);
  // The project of the shoot a central computer runs, read from the exchange folder of its share mounted at
  // `exchangeMount`; none when it holds no status, or one left by an ended shoot, which nobody writes again within
  // `waitMs` (a little more than the central's pass). Touches the disk and may wait: off the main thread.
  static std::optional<QString> runningShoot(const QString& exchangeMount, int waitMs = 6'000);

 signals:
  void changed();
  void statusChanged();
  void stationsChanged();

 private:
  struct PassResult;
  struct PassInput;
  // A pass: what it needs gathered here, then on the pool the station's or the central's steps.
  PassInput passInput(const EventRecord& event) const;
  static PassResult pass(PassInput in);
  static void stationPass(PassInput& in, PassResult& r);
  static void writeOwnStatus(const PassInput& in, PassResult& r);
  static void takeCentralKey(const PassInput& in, PassResult& r);
  static void takeReceipt(const PassInput& in, PassResult& r);
  static void centralPass(PassInput& in, PassResult& r);
  void applyPass(const PassResult& result);
  void teamNotices();
  void readReceipt(const PassResult& result);
  // The manifest file as a pass found it: when it was last written and its size; absent when there is none.
  using FileStamp = std::pair<qint64, qint64>;
  void compareWithCentral(const QString& exchangeFolder, const std::optional<FileStamp>& manifest);
  void publishManifest(const QString& exchangeFolder);
  void noteStationImports();
  void noteTwoWriters(const std::optional<QString>& warning);
  QDateTime now() const;
  template <typename T>
  void assign(T& field, const T& value) {
    if (field == value) return;
    field = value;
    emit changed();
  }

  Parts parts_;
  Services services_;
  std::optional<EventStatus> status_;
  QList<StationStatus> stations_;
  std::optional<QString> problem_;
  std::optional<EventManifest::Comparison> comparison_;
  std::optional<QDateTime> comparedAt_;
  QStringList untransferable_;
  QStringList stationConflicts_;
  QMap<QString, std::pair<QString, QDateTime>> stationWriters_;  // station name → its machine, when last seen
  // The other computers' clocks as their files show them: the central's (station), each station's (central).
  EventExchange::PeerClock centralClock_;
  std::optional<QString> centralMachine_;
  QMap<QString, EventExchange::PeerClock> stationClocks_;
  QString wrote_;  // the file our last pass wrote, when it did
  QByteArray wroteBytes_;
  std::optional<QString> twoWriters_;
  QDateTime lastManifest_;  // invalid: the distant past
  // Central: what the project folder held when the last manifest was made (the footage folders' counts, the
  // finished imports of the project, the last sync of the stations); another state makes the next one due at once.
  struct Holdings {
    QList<std::tuple<QString, int, qint64>> folders;
    QSet<QUuid> imports;
    std::optional<QDateTime> stationsSync;
    friend bool operator==(const Holdings&, const Holdings&) = default;
  };
  Holdings holdings() const;
  std::optional<Holdings> manifestOf_;
  // Station: the manifest file the last comparison read, and the central's last sync it knew then; either moving
  // makes the next pass compare again.
  std::optional<FileStamp> comparedFile_;
  std::optional<QDateTime> comparedSync_;
  bool comparing_ = false;
  QSet<QString> seenImports_;
  std::optional<QSet<QUuid>> seenLog_;
  bool passing_ = false;            // a pass is on the pool
  std::optional<qint64> workFree_;  // the station's work disk, as the last pass measured it
  QString workFreeOf_;              // the disk it was measured on
  QDateTime twoWritersSeenAt_;      // the last pass that saw another writer
  // Station: the central's public key taken for the event of that id (kept in centralKeyFile as well).
  std::optional<qint64> keyEvent_;
  QByteArray centralKey_;
  // What the passes read of the share, kept between them: a file is read again only once it changed.
  std::shared_ptr<ExchangeReads> reads_ = std::make_shared<ExchangeReads>();
};
