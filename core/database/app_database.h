#pragma once

#include "core/copy/card_hash_check.h"
#include "core/database/database_queue.h"
#include "core/database/file_row.h"
#include "core/database/ingest_record.h"
#include "core/database/known_projects.h"
#include "core/database/read_interrupt.h"
#include "core/database/search_filters.h"
#include "core/database/search_rank.h"
#include "core/ingest/ingest_plan.h"
#include "core/ingest/media_info.h"
#include "core/status/status_report.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class DatabaseMigrator;
struct CopyResult;

// The library: one SQLite file of disks, projects, files, keywords and card ingests. Every method is synchronous,
// runs exactly one read or one write transaction (a failed write is rolled back) and throws the access layer's
// errors unchanged. Safe from any thread; call it from worker threads, never from the Qt main thread.
class AppDatabase final {
 public:
  struct Folder {
    QString name;
    int files = 0;
    qint64 bytes = 0;
    friend bool operator==(const Folder&, const Folder&) = default;
  };

  struct Stats {
    int files = 0;
    int volumes = 0;
    std::optional<QDateTime> lastScan;
    friend bool operator==(const Stats&, const Stats&) = default;
  };

  struct VolumeStats {
    int files = 0;
    qint64 bytes = 0;
    int projects = 0;
    friend bool operator==(const VolumeStats&, const VolumeStats&) = default;
  };

  struct PendingBackup {
    qint64 ingestID = 0;
    QString project;
    QString workUUID;  // "" when not recorded
    QString workRoot;  // "/" when not recorded
    QStringList relativeTargets;
    friend bool operator==(const PendingBackup&, const PendingBackup&) = default;
  };

  struct IngestSummary {
    QDateTime date;
    QString camera;
    QString project;
    std::optional<QString> cardLabel;
    std::optional<double> duration;
    IngestRecord::Status status = IngestRecord::Status::failed;
    int mode = 1;
    int files = 0;
    qint64 bytes = 0;
    int onTwoDisks = 0;  // files verified on two different physical disks or more
    friend bool operator==(const IngestSummary&, const IngestSummary&) = default;
  };

  struct ProjectSummary {
    QString name;  // the folder name
    std::optional<QDateTime> lastImportAt;
    int files = 0;
    qint64 bytes = 0;
    int analysisDone = 0;
    int analysisTotal = 0;
    friend bool operator==(const ProjectSummary&, const ProjectSummary&) = default;
  };

  // Opening: creates the file's folder, opens the pool, copies the file aside when migrations are pending, then
  // migrates with the given steps. Any failure is thrown; nothing half-open is returned. Library::open gives the
  // library's full list of steps.
  static std::shared_ptr<AppDatabase> open(const QString& path, const DatabaseMigrator& migrator);
  static std::shared_ptr<AppDatabase> inMemory(const DatabaseMigrator& migrator);
  // The application folder (not created here).
  static QString appSupport();
  // What SQLite's quick check finds wrong in the library's pages (its first finding), none when it reads sound.
  // Reads every page: long on a large library, never on the main thread. The check stops early, unended, once
  // giveWay is asked (a copy or a disk check wants the disk), in the middle of its walk too.
  struct PageCheck {
    bool ended = true;
    std::optional<QString> damage;
  };
  PageCheck checkPages(ReadInterrupt* giveWay = nullptr) const;
  // Merges the full-text index into one segment once imports have piled up more than `mostFullTextSegments`: a
  // worded search seeks every segment for each word and each prefix it spells out. In short writes, each of about
  // `fullTextMergePages` pages, so that no other write waits long; stops between two once giveWay is asked. True
  // when nothing is left to merge. Never on the main thread.
  static constexpr int mostFullTextSegments = 8;
  static constexpr int fullTextMergePages = 500;
  bool mergeFullText(ReadInterrupt* giveWay = nullptr) const;
  int fullTextSegments() const;
  // The folder of copies made before migrating, beside the library file.
  static QString backupFolderName();
  static void backupBeforeMigration(DatabaseQueue& pool, const QString& path, const DatabaseMigrator& migrator);

  DatabaseQueue& queue() const { return *queue_; }

  // Tests replace how the mounted disks are found; the default asks the system.
  void setMountedVolumesSource(std::function<QSet<QString>()> source);
  // The physical disk of each volume, by volume UUID, for the volumes seen so far: copies on two volumes of one
  // drive are one copy. Every answer of the source is remembered for the life of this library, so a drive keeps
  // counting once after it is unplugged; a volume never seen counts as a disk of its own. The default source asks
  // the system for the volumes mounted now (PhysicalDisk); tests give their own. Any thread.
  void setPhysicalDisksSource(std::function<QHash<QString, QString>()> source);
  QHash<QString, QString> physicalDisks() const;

  // Search and browsing.
  QList<FileRow> search(const QString& text, const SearchFilters& filters = {}) const;
  // The date order that worded searches read once a search has asked for it.
  SearchRank& searchRank() const { return *rank_; }
  // How searches walked the date index in stretches of the dates side by side: the walks that did, their rounds of
  // stretches, and the walks that then went on alone from the last bound; and the searches whose full-text match
  // was read in ranges of ids side by side; and the searches put in the kept order whose matches were read from the
  // highest ids down only as far as lower ids could still come among their rows. Their rows do not show the way
  // taken.
  struct StretchedWalks {
    std::atomic<int> walks{0};
    std::atomic<int> rounds{0};
    std::atomic<int> continued{0};
    std::atomic<int> splitMatches{0};
    std::atomic<int> newestMatches{0};
  };
  const StretchedWalks& stretchedWalks() const { return stretchedWalks_; }
  // The user is looking at the library and may type words next: the date order their searches put the matches in
  // is read now, on a thread of its own, unless the one held is of the library's state. Nothing else asks for it
  // but a worded search by date, so a library nobody looks at is not read.
  void expectWordedSearches() const;
  QList<FileRow> files(const QString& onVolume) const;
  // The rows of these files of a disk, in the order given; a path the library does not hold is passed over.
  QList<FileRow> filesAt(const QString& onVolume, const QStringList& relativePaths) const;
  QList<Folder> subfolders(const QString& volumeUUID, const QString& prefix) const;
  QList<FileRow> copies(const FileRecord& of) const;
  Stats stats() const;
  QStringList cameras() const;
  // Rebuilds one file's full-text row inside the caller's write.
  static void reindex(DatabaseConnection& db, qint64 fileID);
  // The same for each of these files, with fewer statements.
  static void reindex(DatabaseConnection& db, const QList<qint64>& fileIDs);
  // Writes a file's full-text row, which none has yet; `keywords` in the order of their ids.
  static void insertFullText(DatabaseConnection& db, qint64 fileID, const QString& path, const QString& camera,
                             const QString& projectName, const QString& description, const QStringList& keywords);
  // A blank at each word boundary inside names: clipName → clip Name, A001C003 → A 001 C 003.
  static QString splitWords(const QString& text);

  // Disks.
  VolumeRecord upsertVolume(const VolumeIdentity& volume, std::optional<qint64> capacity);
  void setVolumeLabel(const QString& uuid, const QString& label);
  void declareVolume(const QString& name);
  void removeDeclaredVolume(const QString& uuid);
  VolumeStats volumeStats(const QString& uuid) const;
  // The disks the library lists present files of: read through, or written by an import.
  QSet<QString> volumesWithFiles() const;
  QList<VolumeRecord> volumes() const;

  // Projects.
  QList<ProjectRecord> projects() const;
  // Every project with files in the library (missing ones included), once per disk holding them.
  QList<KnownProjects::Row> knownProjects() const;
  void validateProject(qint64 id, const QString& name);
  int removeEmptyNumberedProjects();
  // The id of the project with that folder name, created when missing, inside the caller's write.
  static qint64 projectID(DatabaseConnection& db, const QString& folderName);

  // Keywords.
  void addKeywords(const QStringList& texts, const QList<qint64>& to);
  void removeKeywords(const QStringList& texts, const QList<qint64>& from);
  QStringList keywords(qint64 of) const;
  QStringList allKeywords() const;

  // AI descriptions (app_database_ai.cpp): one per file, its engine's name, its keywords among the file's own.
  void saveAIDescription(qint64 fileID, const QString& description, const QStringList& keywords, const QString& model);
  std::optional<QString> aiDescription(qint64 of) const;
  // Videos and photos present but not described yet, per disk.
  QHash<QString, int> aiPendingByVolume() const;
  // Described videos and photos present, and all of them.
  std::pair<int, int> aiProgress() const;
  // Whether some description is a provisional one, to be made again.
  bool hasProvisionalDescriptions() const;
  // Up to `limit` videos and photos present on `disks` and not described, newest first, none of `skipped`. Read
  // with a small bound of pages: the choice walks every file of those disks, each page once.
  QList<FileRow> toDescribe(const QSet<QString>& disks, const QSet<qint64>& skipped, int limit) const;
  // Keywords and "Mots-clés : " lines left in English by earlier versions, in French; the files changed.
  int frenchifyAIKeywords();
  static QString frenchKeywordLine(const QString& description);

  // Description work handed to the remote team (app_database_ai.cpp): clips described without a local model
  // server, newest description first, none already handed out; tasks older than 14 days are dropped first.
  QList<FileRow> filesForHelpers(int limit);
  void recordAITasks(const QList<std::pair<QString, qint64>>& tasks);
  std::optional<qint64> aiTaskFile(const QString& id) const;
  void removeAITasks(const QStringList& ids);
  int pendingAITasks() const;
  // Keyword clean-up: the files carrying those exact texts, and those texts removed from every file.
  QHash<qint64, QStringList> filesWithKeywords(const QStringList& texts) const;
  int removeKeywordsEverywhere(const QStringList& texts);
  // A dated copy of the whole library, "vantel-avant-<label>-<yyyy-MM-dd_HH-mm-ss>.sqlite" in the folder.
  QString backupCopy(const QString& label, const QString& in) const;

  // Earlier ingests.
  QHash<QString, QHash<FileFingerprint, KnownCopy>> knownCopies() const;
  QHash<FileFingerprint, QSet<QString>> verifiedOn() const;
  QSet<FileFingerprint> importedFingerprints() const;
  // How many of the card's files the library does not know as verified on two distinct physical disks with the
  // bytes the card holds (CardHashCheck::notSavedTwice), over every recorded copy; a file never recorded counts.
  // An empty set reads nothing. The first form asks cardDigest after its read, outside the transaction: it may read
  // the card. The static form runs inside the caller's transaction, with the disks of physicalDisks().
  int notSavedTwice(const QSet<FileFingerprint>& files, const CardHashCheck::CardDigest& cardDigest) const;
  static int notSavedTwice(DatabaseConnection& db, const QSet<FileFingerprint>& files,
                           const QHash<QString, QString>& disks, const CardHashCheck::CardDigest& cardDigest);
  // Per file asked, the digests its recorded copies were verified against and the distinct physical disks of each.
  static QHash<FileFingerprint, CardHashCheck::DisksByDigest> verifiedDigests(DatabaseConnection& db,
                                                                              const QSet<FileFingerprint>& files,
                                                                              const QHash<QString, QString>& disks);

  // Ingest history.
  qint64 recordIngest(const IngestPlan& plan, const QList<CopyResult>& results, int mode, IngestRecord::Status status,
                      const std::optional<QString>& cardLabel, const QDateTime& started, const QDateTime& ended,
                      const Destination& work, const std::optional<QList<FileFingerprint>>& cardFiles,
                      const QHash<FileFingerprint, quint64>& cardDigests = {});
  void setIngestStatus(qint64 ingestID, IngestRecord::Status status);
  // The card's camera operator, stored as given; none clears it.
  void setCardOperator(qint64 ingestID, const std::optional<QString>& name);
  // The entries of `unread` hold what is known of a file that no tool read (its date moved by the camera clock):
  // their rows keep it but stay unprobed, so that the disk scan reads them.
  void indexImported(const VolumeIdentity& volume, const QString& pathPrefix, const QList<CopyResult>& results,
                     const QHash<QString, MediaInfo>& infos, const QHash<QString, QStringList>& keywords,
                     const QSet<QString>& unread = {});
  QHash<QString, QString> cardHashes(const QString& project) const;
  QList<IngestRecord> ingests(int limit) const;

  // Summaries and backup planning.
  int singleCopyCount(const QString& project, const QSet<QString>& ignoring) const;
  void planBackup(const QString& project);
  QList<PendingBackup> pendingBackups() const;
  QList<PendingBackup> ingests(const QDateTime& since) const;
  QHash<QString, QSet<QString>> projectVolumes() const;
  // The projects with a present file that no second disk holds at the same place inside the project folder: a
  // project is on two disks only when each of its files is. Copies on the `hidden` disks do not count, nor what
  // the application sets aside itself in a project's "_SUPPRIMES" before replacing a file (on one disk by design).
  // Two volumes of one drive (physicalDisks()) are one disk there.
  QSet<QString> projectsWithOneDiskFiles(const QSet<QString>& hidden) const;
  // The same, stopped once giveWay is asked: none then, as no finding.
  std::optional<QSet<QString>> projectsWithOneDiskFiles(const QSet<QString>& hidden, ReadInterrupt* giveWay) const;
  QHash<QString, int> projectDiskCounts() const;
  QHash<QString, qint64> projectSizes() const;
  QList<IngestSummary> recentIngestSummaries(int limit) const;
  QList<ProjectSummary> projectSummaries(int limit) const;
  QHash<QString, QList<StatusReport::DiskProject>> projectsByVolume(int limit) const;

  // Sub-projects users created inside a project (table "subProject").
  // Records the pair once (the name already cleaned); the first creation's date stays.
  void addSubProject(const QString& project, const QString& name);
  // "Général", then the project's recorded sub-projects, oldest first.
  QStringList subProjects(const QString& project) const;

  // Records that the project's ingested files at those relative targets are verified on the volume: its UUID joins
  // each file's comma-separated verifiedOn list unless that list already holds it as a whole element (exactly: no
  // pattern, no case folding). An empty list opens no transaction.
  void markVerified(const QString& project, const QStringList& relativeTargets, const QString& on);
  // The project's ingested files, at their relative targets, not recorded as verified on that volume.
  QStringList targetsNotVerifiedOn(const QString& project, const QString& on) const;

 private:
  explicit AppDatabase(std::unique_ptr<DatabaseQueue> queue);
  QSet<QString> mountedUUIDs() const;
  // The index that lets notSavedTwice read only the ingested files of the sizes it is asked about; made when the
  // library opens, once.
  static void indexFingerprintSizes(DatabaseQueue& queue);
  // The per-disk counts of videos and photos present, and of those described, kept by triggers as the rows change:
  // made when the library opens, counted once when they are new or a trigger is missing.
  static void keepDescriptionCounts(DatabaseQueue& queue);
  // Per disk: described videos and photos present, and all of them.
  QHash<QString, std::pair<int, int>> descriptionCounts() const;

  std::unique_ptr<DatabaseQueue> queue_;
  std::unique_ptr<SearchRank> rank_;  // after the queue: it stops reading before the queue closes
  mutable StretchedWalks stretchedWalks_;
  std::function<QSet<QString>()> mountedSource_;
  std::function<QHash<QString, QString>()> disksSource_;  // empty: the system
  mutable std::mutex disksLock_;
  mutable QHash<QString, QString> disksSeen_;
};
