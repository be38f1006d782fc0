#pragma once

#include "app/screens/settings/settings_page.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AdvancedOptions;
class AIDescriber;
class AppDatabase;
class QCheckBox;
class QComboBox;
class QLineEdit;

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace Shell {
class SetupGate;
}

// What the search page asks of the application; unset members leave their part idle.
struct SearchPageServices {
  AIDescriber* describer = nullptr;
  // The image models the local model server lists; called on the pool.
  std::function<QStringList()> visionModels;
  // The open library; null while there is none.
  std::function<std::shared_ptr<AppDatabase>()> db;
  // The library changed: its views read it again.
  std::function<void()> indexChanged;
  // Where the safety copies of the library go; empty: "Sauvegardes de la mémoire" in the application's folder.
  QString backupFolder;
};

// The local model picker: "Automatique" first, then the server's image models and the chosen one, sorted. The list
// is asked for each time the picker is shown, off the main thread.
class OllamaModelPicker : public QWidget {
  Q_OBJECT
 public:
  OllamaModelPicker(const SettingsParts& parts, std::function<QStringList()> visionModels, QWidget* parent = nullptr);

  QComboBox* combo() const { return combo_; }
  SettingLabel* label() const { return label_; }
  const QStringList& models() const { return models_; }

  static QList<SettingsPage::Choice> entries(const QStringList& models, const QString& chosen);
  static QString help(const QStringList& models);

 signals:
  // The server's answer is on screen.
  void modelsRead();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void redraw();

  SettingsParts parts_;
  std::function<QStringList()> visionModels_;
  QStringList models_;
  int asked_ = 0;  // the latest request; older answers are dropped
  QComboBox* combo_;
  SettingLabel* label_;
};

// The shared descriptions block: whether this computer describes the team's clips and hands out its own, and what
// the sharing did. Until the team controller is there, `connected` is unset and the block says to join a team.
class SharedDescriptionsBlock : public SettingsPage {
  Q_OBJECT
 public:
  struct Counts {
    int helped = 0;
    int sent = 0;
    int received = 0;
  };
  struct Team {
    std::function<bool()> connected;
    std::function<Counts()> counts;
  };

  explicit SharedDescriptionsBlock(const SettingsParts& parts, Team team = {}, QWidget* parent = nullptr);

  QCheckBox* helpOthers() const { return helpOthers_; }
  QCheckBox* shareOwn() const { return shareOwn_; }
  QLabel* status() const { return status_; }

  static QString statusText(bool connected, const Counts& counts);

 private:
  Team team_;
  QCheckBox* helpOthers_;
  QCheckBox* shareOwn_;
  QLabel* status_;
};

// The search page: describing the library's clips in the background and how far it is; in its fold the rules of
// automatic keywords and their clean-up, the local model server, where the team sharing is set, and the cameras'
// short names.
class SearchPage : public SettingsPage {
  Q_OBJECT
 public:
  using Services = SearchPageServices;

  SearchPage(const SettingsParts& parts, Services services = {}, QWidget* parent = nullptr);

  QCheckBox* describe() const { return describe_; }
  SettingLabel* describeLabel() const { return describeLabel_; }
  QProgressBar* progress() const { return progress_; }
  AdvancedOptions* fold() const { return fold_; }
  QSpinBox* maxWords() const { return maxWords_; }
  QSpinBox* minConfidence() const { return minConfidence_; }
  QLineEdit* blocked() const { return blocked_; }
  QPushButton* cleanupButton() const { return cleanup_; }
  QLabel* cleanupDone() const { return cleanupDone_; }
  // The confirmation of the clean-up while it is open.
  QMessageBox* cleanupConfirmation() const { return confirm_; }
  Shell::SetupGate* ollamaGate() const { return gate_; }
  QPlainTextEdit* cameraNames() const { return cameras_; }

  // The help of the switch: where the descriptions stand.
  static QString statusText(const std::optional<std::pair<int, int>>& status, int offlineCount,
                            const QStringList& offlineDisks);
  // The minimum confidence as the shown percentage, and back.
  static int percent(float confidence);

 signals:
  // The clean-up ran to its end (or failed); the outcome is on screen.
  void cleanupFinished();

 private:
  void askCleanup();
  void clean(const QStringList& blocked);

  Services services_;
  QCheckBox* describe_;
  SettingLabel* describeLabel_;
  QProgressBar* progress_;
  AdvancedOptions* fold_;
  QSpinBox* maxWords_;
  QSpinBox* minConfidence_;
  QLineEdit* blocked_;
  QPushButton* cleanup_;
  QLabel* cleanupDone_;
  QPointer<QMessageBox> confirm_;
  Shell::SetupGate* gate_;
  QPlainTextEdit* cameras_;
};
