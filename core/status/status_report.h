#pragma once

#include "common/platform_words.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <optional>

// This computer's status as a phone following the shoot sees it, and the statuses of the other computers of the
// event. Only ever encoded (the status page serves it as JSON); nothing decodes it. The rules that derive some of
// its values are pure functions here, usable from any thread.
struct StatusReport {
  struct Shoot {
    QString project;
    bool event = false;
    QJsonObject toJson() const;
    friend bool operator==(const Shoot&, const Shoot&) = default;
  };

  struct Transfer {
    QString card;
    QString project;
    QString kind;  // "import", "backup", "archive", "sync"
    qint64 doneBytes = 0;
    qint64 totalBytes = 0;
    std::optional<qint64> etaSeconds;  // never negative
    QString state;                     // "copying", "verifying", "done", "error"
    QJsonObject toJson() const;
    friend bool operator==(const Transfer&, const Transfer&) = default;
  };

  struct Card {
    QString name;
    QString light;  // "green", "red", "orange"
    QString note;
    QJsonObject toJson() const;
    friend bool operator==(const Card&, const Card&) = default;
  };

  struct Sync {
    QString text;
    std::optional<QDateTime> lastAt;
    std::optional<qint64> conflicts;
    QJsonObject toJson() const;
    friend bool operator==(const Sync&, const Sync&) = default;
  };

  struct RecentImport {
    QString card;
    QString project;
    QString camera;
    qint64 files = 0;
    qint64 bytes = 0;
    QDateTime finishedAt;
    bool verified = false;
    qint64 copies = 1;
    QString light;
    QJsonObject toJson() const;
    friend bool operator==(const RecentImport&, const RecentImport&) = default;

    // From one ingest summary of the library (any type with date, camera, project, cardLabel, duration, status,
    // files, bytes and onTwoDisks, its status an enum with running and failed and single).
    template <class Summary>
    static RecentImport from(const Summary& s);
  };

  struct Backups {
    qint64 pending = 0;
    std::optional<QDateTime> lastAt;
    QJsonObject toJson() const;
    friend bool operator==(const Backups&, const Backups&) = default;
  };

  // One project on one disk.
  struct DiskProject {
    QString name;  // the project folder name
    qint64 bytes = 0;

    QJsonObject toJson() const;
    friend bool operator==(const DiskProject&, const DiskProject&) = default;
  };

  struct Disk {
    QString name;
    QString role;  // "travail", "sauvegarde", "archive", "monteur", "autre"
    std::optional<qint64> freeBytes;
    std::optional<qint64> totalBytes;
    bool mounted = false;
    std::optional<QDateTime> lastSeenAt;
    std::optional<QString> mac;
    std::optional<bool> sleeping;
    std::optional<bool> team;
    std::optional<QList<DiskProject>> projects;

    Disk() = default;
    Disk(QString name, QString role, std::optional<qint64> freeBytes, std::optional<qint64> totalBytes, bool mounted,
         std::optional<QDateTime> lastSeenAt, std::optional<QString> mac)
        : name(std::move(name)),
          role(std::move(role)),
          freeBytes(freeBytes),
          totalBytes(totalBytes),
          mounted(mounted),
          lastSeenAt(std::move(lastSeenAt)),
          mac(std::move(mac)) {}
    QJsonObject toJson() const;
    friend bool operator==(const Disk&, const Disk&) = default;
  };

  struct Project {
    QString name;
    bool active = false;
    std::optional<QDateTime> lastImportAt;
    qint64 files = 0;
    qint64 bytes = 0;
    qint64 analysisDone = 0;
    qint64 analysisTotal = 0;
    QJsonObject toJson() const;
    friend bool operator==(const Project&, const Project&) = default;
  };

  struct Event {
    bool active = false;
    std::optional<QString> name;
    std::optional<QDateTime> startedAt;
    QJsonObject toJson() const;
    friend bool operator==(const Event&, const Event&) = default;
  };

  struct Analysis {
    qint64 done = 0;
    qint64 total = 0;
    QJsonObject toJson() const;
    friend bool operator==(const Analysis&, const Analysis&) = default;
  };

  struct Team {
    struct Computer {
      QString name;  // "Mac" when none is known
      QString role;  // "admin", "membre", "lecture"
      bool me = false;
      std::optional<qint64> vantel;  // clips received from it; absent for this computer
      QJsonObject toJson() const;
      friend bool operator==(const Computer&, const Computer&) = default;
    };
    // The share counts of a remote team's progress, as this record takes them.
    struct Progress {
      qint64 files = 0;
      qint64 filesSent = 0;
      qint64 thumbs = 0;
      qint64 thumbsSent = 0;
    };

    QString state;  // "ok", "syncing", "offline", "removed", "paused", "error"
    std::optional<QDateTime> lastSync;
    QList<Computer> computers;  // at most 10
    std::optional<qint64> files;
    std::optional<qint64> filesSent;
    std::optional<qint64> thumbs;
    std::optional<qint64> thumbsSent;
    std::optional<qint64> thumbMinutesLeft;

    Team() = default;
    Team(QString state, std::optional<QDateTime> lastSync, QList<Computer> computers, std::optional<Progress> progress);
    QJsonObject toJson() const;
    friend bool operator==(const Team&, const Team&) = default;
  };

  // The report's top-level keys, in their order.
  enum class Keys {
    mac,
    role,
    sentAt,
    shoot,
    transfers,
    cards,
    sync,
    alerts,
    appVersion,
    project,
    recentImports,
    backups,
    disks,
    event,
    analysis,
    projects,
    team
  };
  static QString keyName(Keys key);
  static std::optional<Keys> key(const QString& name);

  QString mac;
  QString role;
  QDateTime sentAt;
  std::optional<Shoot> shoot;
  QList<Transfer> transfers;
  QList<Card> cards;
  std::optional<Sync> sync;
  QStringList alerts;
  std::optional<QString> appVersion;
  std::optional<QString> project;
  std::optional<QList<RecentImport>> recentImports;
  std::optional<Backups> backups;
  std::optional<QList<Disk>> disks;
  std::optional<Event> event;
  std::optional<Analysis> analysis;
  std::optional<QList<Project>> projects;
  std::optional<Team> team;

  StatusReport() = default;
  StatusReport(QString mac, QString role, QDateTime sentAt, std::optional<Shoot> shoot, QList<Transfer> transfers,
               QList<Card> cards, std::optional<Sync> sync, QStringList alerts);
  friend bool operator==(const StatusReport&, const StatusReport&) = default;

  // The eight first keys always ("shoot" and "sync" null when absent), the nine others only when present.
  QJsonObject toJson() const;

  // --- Rules (named …For: the record has fields of the same names)
  // eventRole: the stored role's raw value (0 central, 1 monteur, 2 archive station, 3 alone).
  static QString roleFor(bool archiveStation, bool eventActive, int eventRole, bool centralSwitch);
  static QStringList alertsFor(bool hasError, bool hasSyncMessage, const QStringList& failedCards);
  // The projects of the library's summaries (most recently active first), the current one first, at most 20.
  template <class Summary>
  static QList<Project> projectsFor(const QList<Summary>& summaries, const std::optional<QString>& current);
  // The disks other computers of the remote team hold (not those in `mine`), by display name.
  template <class Holder>
  static QList<Disk> teamDisks(const QList<Holder>& holders, const QSet<QString>& mine,
                               const QHash<QString, QString>& names, const QHash<QString, qint64>& capacity,
                               const QHash<QString, QList<DiskProject>>& projects);
  // Compact JSON, keys sorted, lists cut to 10 alerts, 40 disks, 20 projects, 10 recent imports, then shortened
  // step by step while longer than maxBytes.
  QByteArray encoded(qsizetype maxBytes) const;
  // What the report shows that a change of would be worth telling: cards, recent imports, failed transfers,
  // alerts.
  QString signature() const;
  // The text with every word that holds a path or ends in a file extension replaced by "…".
  static QString redact(const QString& text);
  // Minutes until `left` thumbnails are shared at 600 per 2-minute round; absent when none is left.
  static std::optional<qint64> thumbMinutes(qint64 left);
};

// ---------------------------------------------------------------------------------------------------------------
// Rules over the library's and the team's types, kept generic so that this record needs neither.

template <class Summary>
StatusReport::RecentImport StatusReport::RecentImport::from(const Summary& s) {
  using Status = decltype(s.status);
  RecentImport r;
  r.card = s.cardLabel ? *s.cardLabel : s.camera;
  r.project = s.project;
  r.camera = s.camera;
  r.files = s.files;
  r.bytes = s.bytes;
  r.finishedAt = s.date.addMSecs(qint64(s.duration.value_or(0) * 1000.0));
  const bool onTwo = s.files > 0 && s.onTwoDisks == s.files;
  r.copies = onTwo ? 2 : 1;
  const bool running = s.status == Status::running;
  const bool failed = s.status == Status::failed;
  r.verified = s.files > 0 && !failed && !running;
  if (failed)
    r.light = QStringLiteral("red");
  else if (!running && (onTwo || s.status == Status::single))
    r.light = QStringLiteral("green");
  else
    r.light = QStringLiteral("orange");
  return r;
}

template <class Summary>
QList<StatusReport::Project> StatusReport::projectsFor(const QList<Summary>& summaries,
                                                       const std::optional<QString>& current) {
  QList<Project> out;
  out.reserve(summaries.size() + 1);
  for (const Summary& s : summaries)
    out.append(Project{s.name, current && *current == s.name, s.lastImportAt, s.files, s.bytes, s.analysisDone,
                       s.analysisTotal});
  if (current && !current->isEmpty()) {
    const auto it = std::find_if(out.begin(), out.end(), [&](const Project& p) { return p.name == *current; });
    if (it != out.end()) {
      const Project first = *it;
      out.erase(it);
      out.prepend(first);
    } else {
      out.prepend(Project{*current, true, std::nullopt, 0, 0, 0, 0});
    }
  }
  if (out.size() > 20) out.resize(20);
  return out;
}

template <class Holder>
QList<StatusReport::Disk> StatusReport::teamDisks(const QList<Holder>& holders, const QSet<QString>& mine,
                                                  const QHash<QString, QString>& names,
                                                  const QHash<QString, qint64>& capacity,
                                                  const QHash<QString, QList<DiskProject>>& projects) {
  QList<Holder> kept;
  for (const Holder& h : holders)
    if (!mine.contains(h.volumeUUID)) kept.append(h);
  std::stable_sort(kept.begin(), kept.end(), [&](const Holder& a, const Holder& b) {
    return names.value(a.volumeUUID).compare(names.value(b.volumeUUID), Qt::CaseSensitive) < 0;
  });
  QList<Disk> out;
  out.reserve(kept.size());
  for (const Holder& h : kept) {
    const QString name = names.value(h.volumeUUID);
    QString role = QStringLiteral("autre");
    if (h.role) {
      using Role = std::decay_t<decltype(*h.role)>;
      if (*h.role == Role::travail) role = QStringLiteral("travail");
      if (*h.role == Role::sauvegarde) role = QStringLiteral("sauvegarde");
      if (*h.role == Role::archive) role = QStringLiteral("archive");
    }
    const QString mac = h.computerName && !h.computerName->isEmpty()
                            ? *h.computerName
                            : PlatformWords::apply(QStringLiteral("un autre Mac"));
    Disk d(name.isEmpty() ? QStringLiteral("Disque") : name, role, h.free,
           capacity.contains(h.volumeUUID) ? std::optional<qint64>(capacity.value(h.volumeUUID)) : std::nullopt, false,
           h.seenAt, mac);
    d.team = true;
    if (projects.contains(h.volumeUUID)) d.projects = projects.value(h.volumeUUID);
    out.append(d);
  }
  return out;
}
