#pragma once

#include "app/cards/import_job.h"
#include "app/screens/event/event_parts.h"
#include "app/screens/shell/coalesced_call.h"
#include "core/database/volume_record.h"
#include "core/events/event_card.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class CardIntakeController;
class ClosingResultView;
class EventSetup;
class ImportScreenServices;
class SuiviDisks;
class SuiviNow;
class SuiviToFormat;
class QHBoxLayout;
class QLabel;

class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SymbolLabel;

// The screen of the window's "Tournage" entry. With no event: the banner of a backup copy stopped by a cancel, then
// the set-up. With an event: its project, the follow-up board, the card queue, the decisions, the cards and folders,
// the folded shoot settings and the row of actions. The result of the last closing follows in both faces. It keeps
// nothing but the open cancel question: everything is drawn again from the controller and the model's parts.
class EventView : public QWidget {
  Q_OBJECT
 public:
  // The card queue panel needs the import screens' services, the current folder's card choices the card intake;
  // without them those pieces are left out.
  explicit EventView(EventParts parts, ImportScreenServices* importServices = nullptr,
                     CardIntakeController* intake = nullptr, QWidget* parent = nullptr);
  ~EventView() override;

  // A tool at the right of the running event's header (the phone follow-up's button), owned by the view.
  void setHeaderTool(QWidget* tool);
  QWidget* headerTool() const { return headerTool_; }

  QWidget* setupFace() const { return setupFace_; }
  QWidget* activeFace() const { return activeFace_; }
  EventSetup* setup() const { return setup_; }
  QWidget* interruptedBanner() const { return banner_; }
  QPushButton* resumeButton() const { return resume_; }
  QPushButton* laterButton() const { return later_; }
  QLabel* bannerProgress() const { return bannerProgress_; }
  QLabel* projectTitle() const { return title_; }
  QPushButton* archiveButton() const { return archive_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* finishButton() const { return finish_; }
  // The closing's own text beside its spinner, shown while it verifies.
  QLabel* closingText() const { return closingText_; }
  QProgressBar* closingSpinner() const { return spinner_; }
  // The open cancel question, if any.
  QMessageBox* cancelQuestion() const { return question_; }
  QToolButton* settingsToggle() const { return settingsToggle_; }
  QWidget* settingsSection() const { return settingsBody_; }
  // "Pas encore de carte…", shown while nothing was or is being imported.
  QLabel* noCardLine() const { return noCard_; }
  // One row per card ("card", property "cardId") and per folder ("folder", property "folderId").
  QList<QWidget*> cardRows() const;
  QList<QWidget*> folderRows() const;
  QLabel* foldersTitle() const { return foldersTitle_; }
  SuiviNow* nowBoard() const { return now_; }
  SuiviToFormat* toFormatBoard() const { return toFormat_; }
  SuiviDisks* disksBoard() const { return disks_; }
  QLabel* footerLine() const { return footer_; }
  // The last closing's result on the face shown.
  ClosingResultView* closingResult() const;

  // The jobs of the event's project that copy now, and those that wait for their turn, in the jobs' order.
  struct EventJobs {
    QList<ImportJob> running;
    QList<ImportJob> waiting;
  };
  static EventJobs eventJobs(const QList<ImportJob>& jobs, const QString& project);
  // A card's colour, advice and the short line beside its state (none while the card may not be formatted).
  static QColor dotColour(EventCard::State state);
  static QString advice(EventCard::State state);
  static std::optional<QString> hint(EventCard::State state);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void buildSetupFace(QVBoxLayout* column);
  void buildActiveFace(QVBoxLayout* column);
  void redraw();
  void redrawProgress();
  void redrawCards(const EventJobs& jobs);
  void redrawFolders();
  // The follow-up board: its progress rows only, or the whole of it.
  void redrawBoard(bool progressOnly);
  void readKnownDisks();
  void askCancel();
  void countFoldersOnce();
  // The face shown anew takes the keyboard that the face gone had, or that Qt handed away from it.
  void giveKeyboard(QWidget* face);

  EventParts parts_;
  ImportScreenServices* importServices_;
  CardIntakeController* intake_;
  CoalescedCall redraw_;
  // The project whose folders were last counted on showing the screen or changing the event.
  std::optional<QString> countedFor_;
  bool countedOnce_ = false;
  QList<EventCard> shownCards_;
  QStringList shownStates_;
  bool cardsDrawn_ = false;
  // The library's disks, read off the main thread, naming the event's disks that are not plugged in.
  std::optional<QList<VolumeRecord>> known_;
  int knownTicket_ = 0;
  // Where Qt put the keyboard when a control of this screen that had it greyed or hid; absent once it moved on.
  std::optional<QPointer<QWidget>> keyboardHandedTo_;

  QWidget* setupFace_;
  QWidget* banner_;
  QLabel* bannerText_;
  QPushButton* resume_;
  QPushButton* later_;
  QLabel* bannerProgress_;
  EventSetup* setup_;

  QWidget* activeFace_;
  QLabel* title_;
  SuiviNow* now_;
  SuiviToFormat* toFormat_;
  SuiviDisks* disks_;
  QLabel* footer_;
  QWidget* queue_ = nullptr;
  QLabel* noCard_;
  QVBoxLayout* cardColumn_;
  QLabel* foldersTitle_;
  QVBoxLayout* folderColumn_;
  QToolButton* settingsToggle_;
  QWidget* settingsBody_;
  QPushButton* archive_;
  QProgressBar* spinner_;
  QLabel* closingText_;
  QPushButton* cancel_;
  QPushButton* finish_;
  QPointer<QMessageBox> question_;

  ClosingResultView* setupResult_;
  ClosingResultView* activeResult_;
  QHBoxLayout* header_ = nullptr;
  QWidget* headerTool_ = nullptr;
};
