#pragma once

#include "app/screens/diagnostics/diagnostics_access.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

class QPushButton;

// The tester journal's block of the general settings page: the consent, the switch, the opinion field, export and
// clear. Its only state is screen state; the two settings go through the access.
class TesterJournalSection : public QWidget {
  Q_OBJECT
 public:
  explicit TesterJournalSection(DiagnosticsAccess access, SavePanel savePanel = systemSavePanel(),
                                QWidget* parent = nullptr);

  // Redraws from the settings (called after each change of them).
  void refresh();

  QCheckBox* journalSwitch() const { return switch_; }
  QLineEdit* opinionField() const { return opinion_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* exportButton() const { return export_; }
  QPushButton* clearButton() const { return clear_; }
  QLabel* messageLabel() const { return message_; }
  // The consent question while it is open.
  QMessageBox* consentAlert() const { return consent_; }
  // True between the export button and the written file (or the message that says why not).
  bool exporting() const { return exporting_; }

  static QString consentText();
  // The settings' yes/no and number lines of the export.
  static QStringList settingsSnapshot(const AppSettings& settings);

 private:
  void switched(bool on);
  void askConsent();
  void addOpinion();
  void exportJournal();
  void clearJournal();
  void setMessage(const QString& text);

  DiagnosticsAccess access_;
  SavePanel savePanel_;
  QCheckBox* switch_ = nullptr;
  QWidget* opinionRow_ = nullptr;
  QWidget* actionsRow_ = nullptr;
  QLineEdit* opinion_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* export_ = nullptr;
  QPushButton* clear_ = nullptr;
  QLabel* message_ = nullptr;
  QPointer<QMessageBox> consent_;
  bool exporting_ = false;
};
