#pragma once

#include "app/screens/import/import_parts.h"
#include "core/ingest/destination_problem.h"
#include "core/ingest/ingest_plan.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>

class CardPanel;
class ImportScreenServices;
class JobPanel;
class LentView;
class QDialog;
class QLabel;
class QVBoxLayout;
class QueuePanel;
class SymbolLabel;

// The Import screen: the state of the destination disks, the offer to bring home a shoot disk's projects, the card
// panel (beside or under the project panel while a card is shown), the card queue and one panel per import job of
// the run, newest first. Everything it shows comes from the model's parts.
class ImportView : public QScrollArea {
  Q_OBJECT

 public:
  ImportView(const ImportParts& parts, ImportScreenServices& services, QWidget* parent = nullptr);

  // Asks for a redraw at the next event-loop turn; the asks of one turn make one redraw.
  void refresh();

  CardPanel* cardPanel() const { return cardPanel_; }
  QueuePanel* queuePanel() const { return queuePanel_; }
  // In screen order.
  QList<JobPanel*> jobPanels() const;
  // Waiting jobs with a panel of their own, at most; the queue panel lists them all.
  static constexpr int waitingPanels = 20;

  // The disk state of the header.
  struct DiskState {
    bool ready = false;
    QString text;
  };
  // Ready disks with a problem for the shown card (too small, read-only, their folder gone) are not ready, and two
  // disks with a warning (both copies on one disk) are no double backup: the first of them is named.
  static DiskState diskState(bool work, bool backup, bool twoDisks, const QList<DestinationProblem>& problems = {},
                             const QStringList& warnings = {});

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Capsule;

  void refreshNow();
  void syncJobs();
  void syncSheet();
  // The keyboard goes to the panel of the job that just got its verdict, scrolled into view, unless the user works
  // on the shown card or elsewhere than this screen.
  void followVerdict(const QUuid& job);
  // After « Importer » pressed by keys: the keyboard to the next card shown, else to the choice of a folder.
  void keyboardToNextCard();
  // With no card shown: whether the destinations can take a file at all, looked at on the pool; a redraw follows a
  // look that changed what they say.
  void lookAtDisks(const QList<Destination>& destinations);
  struct IdleLook {
    QList<Destination> destinations;
    QList<DestinationProblem> problems;
  };

  ImportParts parts_;
  ImportScreenServices& services_;
  Capsule* capsule_;
  QWidget* offer_;
  SymbolLabel* offerText_;
  QWidget* cardArea_;
  CardPanel* cardPanel_;
  LentView* projectPanel_;
  QueuePanel* queuePanel_;
  QWidget* jobs_;
  QVBoxLayout* jobColumn_;
  QHash<QUuid, JobPanel*> jobPanels_;
  // Whether each job had its verdict at the last redraw.
  QHash<QUuid, bool> finished_;
  QPointer<QDialog> sheet_;
  std::optional<IdleLook> idleLook_;
  // Since the idle look last made a file on each disk to find one the kernel turned read-only: a write to the
  // disk, not at every redraw.
  QElapsedTimer fileTried_;
  static constexpr qint64 fileTryIntervalMs = 10 * 60 * 1000;
  bool lookingAtDisks_ = false;
  bool lookAgain_ = false;
  bool refreshAsked_ = false;
  bool followNextJob_ = false;
  bool userInCard_ = false;  // the keyboard is on the card because the user put it there  // « Importer » had the
                             // keyboard: the next job started takes it
};
