#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// What the DaVinci Resolve preparation script is asked to do for one Resolve project; written as JSON for it.
struct ResolvePrepRequest {
  // The sides of a timeline that Resolve's project settings take, in pixels.
  static constexpr int minTimelineSide = 16;
  static constexpr int maxTimelineSide = 32768;
  static int timelineSide(int pixels);

  QString projectName;
  int timelineWidth = 0;
  int timelineHeight = 0;
  double fps = 0;
  QMap<QString, QStringList> bins;                // bin name → clip paths
  QMap<QString, QStringList> keywords;            // clip path → keywords
  std::optional<QMap<QString, QString>> proxies;  // clip path → proxy path
  std::optional<bool> onlyIfOpen;
  std::optional<QString> projectDir;
  std::optional<QString> library;
  std::optional<QString> libraryDir;
  std::optional<QString> libraryName;
  std::optional<QString> serverHost;
  std::optional<QString> serverLibrary;
  std::optional<QMap<QString, QString>> marks;  // clip path → "keep", "reject" or ""
  std::optional<QStringList> folders;
  std::optional<bool> userAsked;

  // The older request (this) combined with a newer one for the same project: bins grow without repeats, the
  // newer keywords, proxies and marks win per clip, and the result only ever applies to an open project.
  ResolvePrepRequest merged(const ResolvePrepRequest& newer) const;
  // A run while Resolve already shows something never switches the user's project, unless the user asked.
  ResolvePrepRequest safe(bool resolveRunning) const;
  // Distinct clips over all bins, and triage marks.
  int pendingClips() const;
  int pendingMarks() const { return marks ? int(marks->size()) : 0; }

  // Absent fields are left out. The first six fields are required when reading; null reads as absent.
  QJsonObject toJson() const;
  QByteArray toJsonText() const;
  static std::optional<ResolvePrepRequest> fromJson(const QJsonObject& object);
  static std::optional<ResolvePrepRequest> fromJsonText(const QByteArray& text);

  friend bool operator==(const ResolvePrepRequest&, const ResolvePrepRequest&) = default;
};
