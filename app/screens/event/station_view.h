#pragma once

#include "app/monitoring/suivi_records.h"
#include "app/screens/event/event_parts.h"
#include "app/screens/shell/coalesced_call.h"
#include "core/events/event_status.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class PosteBoard;
class QAbstractButton;
class QLabel;
class QVBoxLayout;

// The event screen of an editing station: whether the central computer is alive, where the cards are copied, how
// much of the event's footage is on this station's work disk, the copies running, the editor's own folders, the
// shared Resolve project, the event's cards, and the way out of event mode. Redrawn from the event share, the event
// controller, the Resolve server and the settings; the footage on the work disk is counted on the pool.
class StationView : public QWidget {
  Q_OBJECT
 public:
  explicit StationView(EventParts parts, QWidget* parent = nullptr);

  // The board's state for the central's status; reads only what is in memory.
  PosteState posteState(const EventStatus& status) const;
  // Counts the footage files of the project folder on the work disk again, on the pool.
  void countLocal();
  // Files per footage folder ("2-RUSHS/<first folder>", "7-PHOTOS/BRUTES/<first folder>") of a project listing;
  // files lying straight in those two folders, and every other path, count for nothing.
  static QMap<QString, int> countFolders(const QStringList& relativePaths);
  // How "Ouvrir" shows a folder; the file manager unless a test puts its own.
  void setOpener(std::function<void(const QString& folder)> open) { open_ = std::move(open); }

  const QMap<QString, int>& local() const { return local_; }
  // How many counts came back since the screen was made.
  int countsDone() const { return countsDone_; }
  PosteBoard* board() const { return board_; }
  QAbstractButton* detailButton() const { return detailButton_; }
  QWidget* detail() const { return detail_; }
  QAbstractButton* stopButton() const { return stop_; }
  // The central computer's copy to the stations that failed, as it published it.
  QLabel* centralSyncLabel() const { return centralSync_; }
  // The central's files whose names the share cannot carry.
  QLabel* untransferableLabel() const { return untransferable_; }

 signals:
  // A count of the work disk came back.
  void counted();

 private:
  // Moves a keyboard the user did not put on the stop button to the screen's first other control, or its text.
  void keyboardOffStop();
  void redraw();
  // The files of a folder of the central that this station is to receive.
  qint64 expected(const EventStatus::Folder& folder) const;
  void drawHeader();
  void drawFootage(const EventStatus& status);
  void drawCopies(const EventStatus& status);
  void drawFolders();
  void drawResolve();
  void drawCards(const EventStatus& status);
  void placeResolve(QVBoxLayout* into, int index);
  void followStatus();
  void openFolder(const QString& folder);
  void readResolveReady();
  QDateTime now() const;

  EventParts parts_;
  CoalescedCall redraw_;
  std::function<void(const QString&)> open_;
  QMap<QString, int> local_;
  struct Space {
    QString root;
    std::optional<qint64> free, total;
  };
  Space space_;
  std::optional<qint64> countKey_;
  bool resolveReady_ = false;
  int countsDone_ = 0;

  QLabel* title_;
  QLabel* project_;
  QWidget* link_;
  QWidget* linkDot_;
  QLabel* linkText_;
  QLabel* problem_;
  QLabel* centralSync_;
  QLabel* untransferable_;
  QLabel* copyText_;
  QWidget* waiting_;
  QLabel* waitingText_;
  QWidget* boardBlock_;
  PosteBoard* board_;
  QAbstractButton* detailButton_;
  QWidget* detail_;
  QVBoxLayout* detailColumn_;
  QVBoxLayout* waitingColumn_;
  QVBoxLayout* footageRows_;
  QVBoxLayout* copyRows_;
  QVBoxLayout* folderRows_;
  QLabel* resolveImport_;
  QWidget* resolvePanel_;
  QWidget* resolveDot_;
  QLabel* resolveText_;
  QLabel* resolveBackup_;
  QLabel* cardsCount_;
  QVBoxLayout* cardRows_;
  QAbstractButton* stop_;
  // What the rows were last drawn from: a pass that brings the same status redraws none of them.
  std::optional<std::pair<QList<EventStatus::Folder>, QMap<QString, int>>> footageDrawn_;
  std::optional<std::pair<QList<EventStatus::Transfer>, QList<EventStatus::Transfer>>> copiesDrawn_;
  std::optional<QList<EventStatus::Card>> cardsDrawn_;
  QStringList uncarriedDrawn_;
  QString foldersDrawnFor_;
};
