#pragma once

#include "app/state/archive_mark.h"
#include "app/state/continuous_archive.h"
#include "app/state/disk_role.h"
#include "app/state/keyword_rules.h"
#include "app/state/proxy_engine.h"
#include "app/state/resolve_layout.h"
#include "app/state/usage_profile.h"
#include "core/database/station_role.h"
#include "core/volumes/night_policy.h"
#include "core/database/resolve_server_place.h"
#include "core/ingest/card_inspector.h"
#include "core/ingest/ingest_plan.h"
#include "core/ingest/project_template.h"
#include "core/ingest/volume_kind.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The user's settings: one JSON object under "settings" in the user defaults, one member per key.
struct AppSettings {
  // Disks and their roles
  QList<DiskRole> workDisks;
  QList<DiskRole> backupDisks;
  QList<DiskRole> archiveDisks;
  std::optional<QString> workUUID;  // single work disk of older versions, folded into workDisks on loading
  QString workFolder;
  std::optional<QString> backupUUID;  // likewise for backupDisks
  QString backupFolder;
  QMap<QString, VolumeKind> volumeKinds;  // the user's card-or-disk override, by volume UUID
  QMap<QString, QDateTime> diskChecked;
  QMap<QString, qint64> diskLastFree;
  bool diskHealthOn = false;
  qint64 spaceAlertGB = 200;
  NightPolicy nightPolicy;
  QStringList sleepingDisks;
  std::optional<QString> projectBackupDisk;
  QStringList backupProjects;
  std::optional<QString> proxyDiskUUID;
  QMap<QString, ArchiveMark> archivedProjects;
  QMap<QString, ContinuousArchive> continuousArchive;

  // Card import
  qint64 parallelImports = 2;
  bool ejectWhenDone = true;
  bool rereadCard = false;
  bool useCopyDate = false;
  bool writeReport = true;
  bool officialReport = false;
  bool renameCopies = false;
  QString renamePattern = QStringLiteral("{date}_{camera}_{num}");
  QMap<QString, QString> renamePatternByCamera;
  qint64 renameDigits = 4;
  qint64 renameStart = 1;
  QString rushFolder = QStringLiteral("2-RUSHS/{date}_{camera}");
  QString photoFolder = QStringLiteral("7-PHOTOS/BRUTES/{date}_{camera}");
  FolderMemory folderMemory;
  QStringList rootInstead;
  QMap<QString, bool> rawOnlyCameras;
  QString cameraNames = QStringLiteral("r5c = R5C\neosr7 = R7\nilce7m5 = A7V\na7v = A7V\nx100vi = X100VI\ndji = DRONE");
  QMap<QString, QString> cameraOperators;
  bool openPanelOnCard = true;
  std::optional<QString> lastProject;
  std::optional<double> lastSpeed;  // bytes per second

  // Projects and template
  QStringList projectFolders = ProjectTemplate::standard().folders;
  QString templatePath;
  bool copyTemplateFiles = false;
  QMap<QString, QStringList> subProjectsChecked;

  // Editing hand-off
  bool prepareResolve = true;
  QStringList resolveFolders{QStringLiteral("2-RUSHS"), QStringLiteral("3-SONS"), QStringLiteral("4-GRAPHISMES"),
                             QStringLiteral("TIMELINES")};
  int timelineWidth = 3840;
  int timelineHeight = 2160;
  double timelineFPS = 25.0;
  ResolveLayout resolveLayout = ResolveLayout::shared;
  bool resolveAutoAdd = true;
  ResolveServerPlace resolveServerRole = ResolveServerPlace::aucun;
  QString resolveServerAddress;
  QString resolveServerLibrary = QStringLiteral("Vantel");
  bool resolveBackup = true;
  std::optional<QDateTime> lastResolveBackup;
  bool openCaptureOne = false;
  QString captureOneStyle;
  bool openLightroom = false;
  bool neverAutoOpen = false;
  bool premiereXML = false;
  bool launchProxyGenerator = false;
  ProxyEngine proxyEngine = ProxyEngine::ffmpeg;
  QString proxyWatchFolder;  // kept and written back; nothing acts on it
  QString previewLUTPath;

  // Search and automatic descriptions
  bool aiDescribe = true;
  bool aiOllama = true;
  QString aiOllamaModel;
  bool aiShareOwn = true;
  bool aiHelpOthers = true;
  KeywordRules keywordRules;

  // Shoots, events and several Macs
  StationRole eventRole = StationRole::seul;
  bool roleSoloMigrated = false;
  bool studioMode = false;
  bool studioModeByEvent = false;
  QStringList studioDisks;
  std::optional<QString> studioBackup;
  QStringList studioProjects;
  bool oneDiskFirst = false;
  QString editorName;
  QString eventCameras;
  QString eventOperators;
  QString sharedIndexFolder;
  std::optional<QDateTime> lastSharedIndex;
  QStringList manualHosts;
  QString pairingCode;               // former store; moved to the keychain
  QMap<QString, QString> peerCodes;  // former store; moved to the keychain
  bool archiveStation = false;
  QString stationDisk;
  QString stationFolder;
  QString stationProject;

  // Remote team
  QMap<QString, bool> teamSharedDisks;
  bool teamShareByDefault = false;
  bool teamShareMigrated = false;
  QString teamLabel;
  bool teamPaused = false;
  bool showTeamDisks = true;

  // Status page
  qint64 statusPagePort = 8766;
  bool statusPagePublic = false;
  qint64 statusPageKeyVersion = 0;

  // Application
  UsageProfile usageProfile = UsageProfile::unset;
  bool notifyProgress = true;
  bool notifyTeam = true;
  bool notifyDone = true;
  bool loginItemDefaultApplied = false;
  bool updateCheckAtLaunch = true;
  std::optional<QDateTime> lastUpdateCheck;
  qint64 lastNotesBuild = 0;
  bool testerJournal = false;
  std::optional<QDateTime> testerConsentDate;
  QStringList indexBackupFolders;
  std::optional<QDateTime> lastIndexBackup;

  // The user-defaults key of the record.
  static inline const QString key = QStringLiteral("settings");

  // Reads the stored record, resets what cannot be read (the old data kept aside, one log line), applies the
  // migrations of older values; may save. Never fails.
  static AppSettings load();
  // Writes the record under "settings"; a failure is logged, leaves the stored file as it was and gives
  // notSavedText.
  std::optional<QString> save() const;
  // The same write, of a copy, off the calling thread and after every one asked before it: the file is flushed to
  // the disk, which the window must not wait for. `done` gets what save() gave, on that thread.
  void saveInBackground(std::function<void(const std::optional<QString>&)> done = {}) const;
  // What the user is told of a record that could not be saved.
  static inline const QString notSavedText = QStringLiteral(
      "Réglages non enregistrés : le disque de l'ordinateur est plein ou protégé en écriture. Libère de la place : "
      "ils seront enregistrés au prochain changement ou à la fermeture de l'app.");
  // Blocks until every write asked for is done; load() waits for them, and so does the end of the program.
  static void waitForSaves();

  // Strict: every member present and readable.
  QJsonObject toJson() const;
  static std::optional<AppSettings> fromJson(const QJsonObject& o);

  // The stored bytes as they may be set aside: the pairing codes removed.
  static QByteArray withoutSecrets(const QByteArray& blob);

  // The volume UUIDs of every work, backup and archive disk.
  QSet<QString> roleUUIDs() const;
  // The parsed camera table: (model fragment, short name) per valid line of cameraNames.
  CardInspector::CameraTable cameraTable() const;
  // Names of a comma- or line-separated list: trimmed, empty ones dropped, case-insensitive repeats dropped.
  static QStringList list(const QString& text);

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};
