#pragma once

#include "app/cards/import_job.h"
#include "app/screens/import/import_parts.h"
#include "app/screens/shell/panel.h"
#include "app/screens/shell/theme.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>
#include <utility>

class BesideOrBelow;
class ImportScreenServices;
class QLabel;
class QProgressBar;
class QPushButton;

// The user's whole view of one card import: heading with byte counts and speed, progress bar and finish time, the
// four steps with the eject button, the verdict, messages, failed files, the hand-off lines and the buttons to try
// the card again or show its report. Shows the job of the imports' list that has its id; keeps no copy of it.
class JobPanel : public Panel {
  Q_OBJECT

 public:
  JobPanel(const ImportParts& parts, ImportScreenServices& services, const QUuid& jobID, QWidget* parent = nullptr);

  const QUuid& jobID() const { return id_; }
  // Asks for a redraw at the next event-loop turn; the asks of one turn make one redraw.
  void refresh();
  // Draws the job now and gives the keyboard to what its verdict offers (the report, else the card's eject or
  // retry); the control focused, or none when the panel offers nothing.
  QWidget* focusVerdict();

  // Times of day as the job and queue panels write them: "21 h 05", "9 h 05", in the user's time zone.
  static QString hourText(const QDateTime& date);

  // The texts the panel derives from a job, separated from the widgets.
  struct Step {
    QString label;
    static constexpr int failed = 3;  // begun and not finished: the import failed there
    int state = 0;                    // 0 pending, 1 under way, 2 finished, or failed
  };
  static QString progressLine(const ImportJob& job);
  // Minutes left until `finishAt`, rounded, at least 1.
  static int minutesLeft(const QDateTime& finishAt, const QDateTime& now);
  static QList<Step> steps(const ImportJob& job, int parallelImports, bool editingStationInEvent);
  // The step with its marker: "○ ", "◐ ", "✓ " or "✗ " before the label.
  static QString stepText(const Step& step);

 private:
  const ImportJob* job() const;
  bool cardOnScreen(const QString& path) const;
  void refreshNow();
  // Whether the job's card is still there, as last looked at off the main thread; looked at again at each redraw.
  void lookForCard(const QString& path);

  ImportParts parts_;
  ImportScreenServices& services_;
  QUuid id_;

  QLabel* title_;
  QLabel* progressLine_;
  QLabel* hint_;
  QLabel* status_;
  QLabel* minutes_;
  QProgressBar* bar_;
  QColor barColour_ = Theme::accent();
  QList<QLabel*> steps_;
  BesideOrBelow* heading_ = nullptr;  // the title's lines and the status, one above the other when narrow
  BesideOrBelow* stepRow_ = nullptr;  // the steps and the eject button, one above the other when narrow
  QPushButton* eject_;
  QLabel* ejected_;
  QLabel* message_;
  QLabel* failedFiles_;
  QLabel* copyNotes_;
  QPushButton* retryCard_;
  QWidget* resolveRow_;
  QLabel* resolveMessage_;
  QPushButton* retryResolve_;
  QLabel* resolveHelp_;
  QLabel* captureOne_;
  QLabel* premiere_;
  QLabel* proxy_;
  QPushButton* report_;
  bool refreshAsked_ = false;
  std::optional<std::pair<QString, bool>> cardThere_;
  bool lookingForCard_ = false;
  bool lookAgain_ = false;
};
