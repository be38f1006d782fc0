#pragma once

#include "app/editing/editing_apps.h"
#include "core/copy/card_file_hashes.h"
#include "core/copy/verified_copier.h"
#include "core/events/card_verdict.h"
#include "core/ingest/project_template.h"
#include "core/ingest/copy_progress.h"
#include "app/state/resolve_layout.h"
#include "core/ingest/ingest_plan.h"
#include "core/ingest/ingest_report.h"
#include "core/ingest/media_info.h"
#include "core/integrations/resolve_prep_request.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <stop_token>

class AppDatabase;

// The frozen description of one card or folder import, built when its queued card starts and copied into the
// import's worker. It carries the steps that need nothing but its own fields and the copy results: project folders,
// per-card reports, library record and verdict, index, and the requests for the editing applications. Every
// operation runs on the import's worker, never on the main thread.
// The mount that holds each destination's root now: a destination counts only while its root still lies on that
// mount. A disk unplugged from a fixed mount folder leaves the folder on the system disk.
VerifiedCopier::Presence presenceOf(const QList<Destination>& destinations);
// Test hook: the import road's looks at the destinations (their mounts, the room on them) made on the main thread.
int diskLooksOnMainThread();
void countDiskLook();

struct CardImport {
  struct Timeline {
    int width = 3840;
    int height = 2160;
    double fps = 25;
  };

  CardImport(QUuid jobID, IngestPlan plan) : jobID(jobID), plan(std::move(plan)) {}

  QUuid jobID;
  IngestPlan plan;
  Destinations dests;
  // Whether each destination still lies on the mount that held it when the user asked for the import. Taken then,
  // where the plan is made ready, not when the copy's thread starts: a disk pulled in between must not be replaced
  // by its empty mount folder. None: taken when the copy's thread starts.
  VerifiedCopier::Presence present;
  QMap<QString, QString> names;  // volume UUID -> disk name shown in reports
  QStringList note;              // keywords every copied file receives
  QString cardLabel;
  QString operatorName;
  std::optional<QString> templateFolder;  // a folder whose tree new projects get
  bool copyTemplateFiles = false;
  ProjectTemplate projectTree = ProjectTemplate::standard();  // the folders every new project receives
  bool keepDates = true;
  bool station = false;
  QString captureOneStyle;
  Timeline timeline;
  bool writeReport = true;
  bool officialReport = true;
  std::shared_ptr<AppDatabase> db;  // absent when the library failed to open
  VolumeIdentity workVolume;
  QString workFolder;  // project base folder on the work disk, relative to its root; may be empty
  std::optional<VolumeIdentity> backupVolume;
  QString backupFolder;
  QHash<QString, MediaInfo> infos;  // by source path, camera clock already applied
  // The source paths whose facts a tool read; the clock correction gives the others an entry with a date alone.
  QSet<QString> read;
  QString cardPath;
  bool inEvent = false;
  bool isFolder = false;
  QSet<QString> ignoredTwins;                       // card-relative paths of twins left on the card
  std::optional<QList<FileFingerprint>> cardFiles;  // files that must be saved before formatting
  // Those files as listed on the card, and what their bytes hash to, read from the card once per inspection: a
  // file this import leaves on the card counts as saved elsewhere only by its bytes.
  QHash<FileFingerprint, CardFile> cardSources;
  std::shared_ptr<CardFileHashes> cardHashes;
  QSet<FileFingerprint> thisImport;  // planned and skipped files of this import
  QStringList unreadFolders;         // card folders the inspection could not read
  // The card's files this import leaves on it because every destination holds them verified already (an earlier
  // import, stopped or not): the reports list them with the files copied now, as the whole card saved.
  QList<CopyResult> savedBefore;
  QStringList leftAside;  // card entries that are neither a file nor a folder (links, pipes…): never copied
  bool resolveOn = false;
  bool captureOneOn = false;
  bool premiereOn = false;
  bool rereadCard = false;
  bool lightroomOn = false;
  bool launchProxy = false;
  bool autoEject = false;
  std::optional<ResolveLayout> resolveLayout;

  // A destination's project folder: its root followed by the plan's project folder name.
  QString projectFolder(const Destination& destination) const;
  QString workProject() const { return projectFolder(dests.work); }

  // A copy counts as safe only when every destination of the import says it re-read and matched it; a result
  // without an answer for a disk is not verified there.
  bool verifiedEverywhere(const CopyResult& result) const;
  // At least one disk holds a checked copy.
  static bool verifiedSomewhere(const CopyResult& result);
  // The work disk holds a checked copy: the only one the editing applications are pointed at.
  bool verifiedOnWork(const CopyResult& result) const;

  // Project folders on every destination, then the clean-up of stale partial copies. Throws the file system's error
  // of the first folder that cannot be made; nothing is copied then.
  void prepareFolders() const;
  // The work-disk folders that received verified photos, sorted, without the card-mirror folders.
  QStringList photoFolders(const QList<CopyResult>& results) const;

  // The CSV report (and, when asked, the PDF copy report and the hash list), then their copies on the backup
  // project; the CSV's path, or nothing when none was written. Never throws: failures are logged, and those of the
  // PDF and of the hash list are also added to `problems` for the job.
  std::optional<QString> writeCSV(const QList<CopyResult>& results, const QDateTime& started, const QDateTime& ended,
                                  QStringList* problems = nullptr) const;
  void writeOfficialReport(const QList<CopyResult>& results, const QDateTime& started, const QDateTime& ended,
                           const QString& csv, QStringList* problems = nullptr) const;
  // The targets of copied files that the hash lists leave out (ASCMHL::describable): none when no list is asked.
  // Such a file is on the disks, but no list lets a check find it there.
  QStringList unlisted(const QList<CopyResult>& results) const;
  // What the reports say beyond the results: the work disk by its role, and the card folders never read.
  IngestReport::Card reportCard() const;
  // The plan's skipped files that `known` holds verified, with one digest, on every destination: their copies as
  // results. A file known on fewer disks, or under two digests, is left out.
  static QList<CopyResult> savedBeforeOf(const IngestPlan& plan, const QHash<FileFingerprint, KnownCopy>& known,
                                         const Destinations& destinations);

  // The ingest in the library, the card's operator, then the verdict: may the card be formatted?
  // Reading the card's files left on it stops with stop; they are then not known as saved. `recorded` receives the
  // ingest's id, none when the library could not record it. `libraryProblems` receives each library step that failed,
  // as the job says it. `unreadAfter` receives the card folders that could not be listed again before the verdict
  // (a card failing or pulled out during its import): they count as folders never read.
  CardVerdict recordAndDecide(const QList<CopyResult>& results, const QDateTime& started, const QDateTime& ended,
                              const std::stop_token& stop = {}, std::optional<qint64>* recorded = nullptr,
                              QStringList* libraryProblems = nullptr, QStringList* unreadAfter = nullptr) const;
  // Every copied file in the library's index of the work disk (and of the backup disk); the keywords by source path.
  // `read`: the source paths whose entry in `infos` a tool read; the others are indexed as not yet probed.
  QHash<QString, QStringList> index(const QList<CopyResult>& results, const QHash<QString, MediaInfo>& infos,
                                    const QSet<QString>& read, QStringList* libraryProblems = nullptr) const;

  // The DaVinci Resolve preparation of the copied clips, when Resolve is used.
  std::optional<ResolvePrepRequest> resolveRequest(const QList<CopyResult>& results,
                                                   const QHash<QString, QStringList>& keywords) const;
  // The Premiere XML of the card in the project, and the line shown on the job; nothing when off or without clips.
  std::optional<QString> writePremiere(const QList<CopyResult>& results, const QHash<QString, QStringList>& keywords,
                                       const QHash<QString, MediaInfo>& infos) const;
  // The Capture One session of the card's photos; nothing when Capture One is not used. Blocks while it works.
  std::optional<EditingApps::Outcome> prepareCaptureOne(const QList<CopyResult>& results, EditingApps& apps) const;
};
