#pragma once

#include "app/library/library_state.h"
#include "app/library/library_texts.h"
#include "core/events/event_status.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class DisksModel;
class LibraryModel;
class SettingsModel;

// The library screen's state and its searches. A change of the search key starts a search 0.15 s later; a newer
// change in the meantime cancels the wait, which then never searches. Searches run off the main thread and the
// results of any but the latest are dropped. Main thread.
class LibraryBrowserModel : public QObject {
  Q_OBJECT

 public:
  static constexpr int searchDelayMs = 150;

  // What the screen reads of parts made after it; an absent function reads nothing.
  struct Services {
    // The disks the team's other computers hold, for the team scope.
    std::function<QSet<QString>()> teamHolders;
    // The event share: the stations' statuses in its order, and the central computer's status as a station reads
    // it.
    std::function<QList<StationStatus>()> stations;
    std::function<std::optional<EventStatus>()> centralStatus;
  };

  LibraryBrowserModel(SettingsModel& settings, LibraryModel& library, DisksModel& disks, Services services = {},
                      QObject* parent = nullptr);

  const LibraryState& state() const { return state_; }
  // Changes the state; a new search key leads to the delayed search.
  void change(const std::function<void(LibraryState&)>& edit);
  // A visit of the screen: the state starts again from its initial values (the folder-pane wish persists) and the
  // first search follows after the delay; `end` cancels what is waiting or running.
  void begin();
  void end();
  bool visiting() const { return visiting_; }
  // One search now, without the delay.
  void reload();

  // What the filter bar offers, from the last search.
  const QList<ProjectRecord>& projects() const { return projects_; }
  QList<VolumeRecord> offeredVolumes() const;
  const QStringList& cameras() const { return cameras_; }
  LibraryEnvironment environment() const;
  // Who holds each disk of the running event, for the place texts of the results.
  LibraryTexts::EventContext eventContext() const;
  // The event share read its statuses again, or the settings changed: a station's disk that came or went changes
  // the event's scope, which is searched again, and a new holder or role changes the place texts.
  void placesMayHaveChanged();
  // Raised each time the holders of the event's disks change.
  int placesVersion() const { return placesVersion_; }

  // Another screen sends the library to a disk's root; the screen takes the request up and clears it.
  const std::optional<QString>& libraryVolume() const { return libraryVolume_; }
  void setLibraryVolume(const std::optional<QString>& uuid);

  int searchesStarted() const { return searchesStarted_; }
  // Raised each time a search's results replace the rows.
  int resultsVersion() const { return resultsVersion_; }
  bool searching() const { return running_ != applied_; }

 signals:
  void stateChanged();
  // A search started, and its results replaced the rows.
  void searchStarted();
  void resultsChanged();
  void libraryVolumeChanged();

 private:
  void keyMayHaveChanged();
  void finish(int ticket, LibrarySearchResult result);
  void readLists();

  SettingsModel& settings_;
  LibraryModel& library_;
  DisksModel& disks_;
  Services services_;
  // The holders last seen: the stations' names and disks, and the central computer's disks.
  struct Holders {
    bool monteur = false;
    QString editorName;
    QList<LibraryTexts::EventContext::Station> stations;
    QStringList stationDisks;
    std::optional<QStringList> centralDisks;
    friend bool operator==(const Holders&, const Holders&) = default;
  };
  Holders holders() const;
  Holders holdersSeen_;
  std::optional<QSet<QString>> searchedEventDisks_;  // the event's disks at the last search
  int placesVersion_ = 0;
  LibraryState state_;
  std::optional<LibraryQueryKey> key_;
  QTimer delay_;
  bool visiting_ = false;
  int visits_ = 0;
  bool showTeamDisks_ = true;
  int running_ = 0;  // ticket of the latest search started
  int applied_ = 0;  // ticket of the latest search whose results arrived
  int searchesStarted_ = 0;
  int resultsVersion_ = 0;
  int listsVersion_ = -1;  // the index version the totals and lists were read for
  int listsTicket_ = 0;
  SubProjects::Known known_;  // sub-projects read for the index version of the lists
  QList<ProjectRecord> projects_;
  QList<VolumeRecord> volumes_;
  QStringList cameras_;
  std::optional<QString> libraryVolume_;
};
