#pragma once

#include "core/events/event_journal.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

// The status files computers of one event exchange in the event exchange folder: the publishing computer's
// "evenement.json" and one station file per editing station in "postes". Compact UTF-8 JSON, keys by name, dates
// through ExchangeDate, optional fields left out. A file that misses a required key anywhere, or holds one of the
// wrong type, decodes to nothing as a whole. Numbers from other computers are checked: counts and byte sizes are
// whole and not negative, speeds finite and clamped.
struct EventStatus {
  struct Card {
    QString label;
    QString camera;
    std::optional<QString> op;
    qint64 files = 0;
    qint64 bytes = 0;
    QString state;  // the state's label, " · ", its advice
    bool canFormat = false;
    QDateTime importedAt;
    friend bool operator==(const Card&, const Card&) = default;
  };
  struct Folder {
    QString id;
    qint64 files = 0;
    qint64 onMirror = 0;
    friend bool operator==(const Folder&, const Folder&) = default;
  };
  struct Transfer {
    QString label;
    qint64 done = 0;
    qint64 total = 0;
    double speed = 0;  // bytes per second
    std::optional<QDateTime> finishAt;
    friend bool operator==(const Transfer&, const Transfer&) = default;
  };
  struct Disk {
    QString role;
    QString name;
    qint64 free = 0;
    friend bool operator==(const Disk&, const Disk&) = default;
  };

  QString central;
  QString project;
  QDateTime updated;
  QList<Card> cards;
  QList<Folder> folders;
  QList<Transfer> transfers;
  QList<Disk> disks;
  QList<EventLogEntry> log;
  std::optional<bool> resolveReachable;
  std::optional<QDateTime> lastSync;
  std::optional<QString> resolveHost;
  std::optional<QString> resolveLibrary;
  // The writing computer's own identity (machine id), so two computers writing one file are seen; optional, so
  // files without it still read.
  std::optional<QString> machine;
  // The disk the central computer's backup receipts name (its editing-station sync's backup disk): a station takes
  // a receipt only for that disk. Optional, so files without it still read.
  std::optional<QString> backupDisk;
  // The public key the central computer signs its backup receipts with, in base64. Optional, so files without it
  // still read (and their receipts are refused).
  std::optional<QString> receiptKey;
  // Why the central computer's last copy to the editing stations' disks failed; absent when it did not.
  std::optional<QString> syncProblem;
  friend bool operator==(const EventStatus&, const EventStatus&) = default;

  QJsonObject toJson() const;
  QByteArray encode() const;  // compact
  static std::optional<EventStatus> fromJson(const QJsonObject& object);
  static std::optional<EventStatus> decode(const QByteArray& bytes);
};

struct StationStatus {
  struct Import {
    QString title;
    QDateTime date;
    bool ok = false;
    friend bool operator==(const Import&, const Import&) = default;
  };

  QString name;
  QDateTime updated;
  std::optional<QString> project;
  std::optional<QString> workDisk;
  std::optional<qint64> workFree;
  QList<EventStatus::Transfer> transfers;
  QList<Import> imports;
  std::optional<bool> resolveReachable;
  std::optional<QString> workUUID;
  std::optional<QStringList> subProjects;
  std::optional<QString> machine;  // as in EventStatus
  // What the station still lacks of the central's manifest, as its last comparison counted it; absent before its
  // first comparison, and from older versions.
  struct Lacking {
    qint64 files = 0;
    qint64 bytes = 0;
    friend bool operator==(const Lacking&, const Lacking&) = default;
  };
  std::optional<Lacking> lacking;
  // The station found its own file written by another computer between two of its writes (a second computer of
  // its name, even one copied from the same disk image): this file may be either's. Written only when true.
  bool sharedFile = false;
  friend bool operator==(const StationStatus&, const StationStatus&) = default;

  QJsonObject toJson() const;
  QByteArray encode() const;
  static std::optional<StationStatus> fromJson(const QJsonObject& object);
  static std::optional<StationStatus> decode(const QByteArray& bytes);
};

class ExchangeReads;

// The exchange folder's layout and the rules its readers follow.
namespace EventExchange {

inline constexpr qint64 stationFreshSeconds = 43200;  // a station file counts while younger than 12 hours
inline constexpr int publishedLogLines = 200;

// "<sharedIndexFolder>/Vantel-Partage/evenement".
QString folder(const QString& sharedIndexFolder);
// "postes/<name>.json" below the exchange folder, the name made safe for a file name: separators and control
// characters replaced by "-", cut (on a character boundary) so that the whole name fits 255 bytes.
QString stationFile(const QString& stationName);
QString stationFileName(const QString& stationName);
// The station files of "postes" (hidden entries included, no recursion, extension exactly "json") that decode;
// a listing failure gives none. Touches the disk.
// A file counts only under its own station's file name: one that claims another name (written by hand, or by a
// computer copying another's file) is left out, its file name and the name it claims put in `misnamed`.
// Only the `maxStationFiles` most recently modified files are looked at: a crew has a few stations, and a share
// anyone can write could hold any number of files. With `reads`, a file is read again only once it changed, and
// no more than `stationBytesPerPass` of changed files are read in one call (the others in later ones).
inline constexpr int maxStationFiles = 32;
inline constexpr qint64 stationBytesPerPass = 8LL * 1024 * 1024;
QList<StationStatus> readStations(const QString& exchangeFolder, QList<std::pair<QString, QString>>* misnamed = nullptr,
                                  ExchangeReads* reads = nullptr);
// A station is connected while its last status is younger than this; a status dated further ahead of the
// reader's clock than the clocks of one crew drift apart is not, whatever its date.
inline constexpr qint64 connectedSeconds = 60;
inline constexpr qint64 clockDriftSeconds = 60;
bool connected(const QDateTime& updated, const QDateTime& now);
// Another computer's times as this computer's clock puts them. The computers of a shoot may be minutes or hours
// apart, or one may jump when it finally sets its clock; each writes its own clock's time into its files. A file
// found rewritten with a later time since the last look was written a moment ago: when its time then lies further
// from ours than a pass or two explains, the difference is its clock's, and it is taken off every time of that
// computer from then on. A file only ever seen once, or found dated back (a clock set back, or an old file put
// back), is taken at its word until the next write tells.
class PeerClock {
 public:
  static constexpr qint64 toleranceMs = 15'000;
  // The writer's `updated` as read at `now` (this computer's clock).
  void heard(const QDateTime& updated, const QDateTime& now);
  // What is added to the writer's times to make them ours.
  qint64 offsetMs() const { return offsetMs_; }
  // Seen rewritten at least once: the offset is known, not only taken at the file's word.
  bool settled() const { return settled_; }
  QDateTime ours(const QDateTime& theirs) const { return theirs.isValid() ? theirs.addMSecs(offsetMs_) : theirs; }
  std::optional<QDateTime> ours(const std::optional<QDateTime>& theirs) const {
    return theirs ? std::optional<QDateTime>(ours(*theirs)) : std::nullopt;
  }

 private:
  QDateTime last_;
  qint64 offsetMs_ = 0;
  bool settled_ = false;
};
// A status's times, the transfers' ends and its lines' or imports' dates, as the clock puts them.
EventStatus onOurClock(EventStatus status, const PeerClock& clock);
StationStatus onOurClock(StationStatus station, const PeerClock& clock);
// A text from another computer as this one shows it: control characters, line and paragraph separators and the
// bidirectional controls (which would turn the rest of a line around) each replaced by U+FFFD.
QString neutralised(const QString& text);
// Whether a decoded station file counts for the reader's event project at `now`: same project, updated less than
// 12 hours before (a future time counts).
bool counts(const StationStatus& station, const QString& project, const QDateTime& now);
// The last 200 lines (all when fewer), oldest first.
QList<EventLogEntry> publishedLog(const QList<EventLogEntry>& log);
// A speed or size read from another computer, made safe before any integer conversion: NaN and negative values
// give 0, infinities and values beyond 2^53 are clamped.
double clampSpeed(double bytesPerSecond);

}  // namespace EventExchange
