#pragma once

#include "app/screens/diagnostics/diagnostics_access.h"
#include "core/diagnostics/crash_report.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The crash reports' block of the general settings page: the search of recent reports and, per report, a cleaned
// copy saved where the user chooses. Nothing is sent.
class CrashReportSection : public QWidget {
  Q_OBJECT
 public:
  explicit CrashReportSection(DiagnosticsAccess access, SavePanel savePanel = systemSavePanel(),
                              QWidget* parent = nullptr);

  QPushButton* searchButton() const { return search_; }
  QLabel* emptyLabel() const { return empty_; }
  QLabel* messageLabel() const { return message_; }
  const QList<CrashReport::Found>& found() const { return found_; }
  bool searched() const { return searched_; }
  // One row per report found: its date and its "Préparer pour envoi…" button.
  QList<QLabel*> rowDates() const;
  QList<QPushButton*> prepareButtons() const;
  // True while a search or a prepare runs.
  bool busy() const { return busy_; }

  // The date as the row shows it.
  static QString shownDate(const QDateTime& date);

 private:
  void runSearch();
  void showFound();
  void prepare(const CrashReport::Found& report);
  void setMessage(const std::optional<QString>& text);

  DiagnosticsAccess access_;
  SavePanel savePanel_;
  QPushButton* search_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QLabel* message_ = nullptr;
  QList<CrashReport::Found> found_;
  bool searched_ = false;
  bool busy_ = false;
};
