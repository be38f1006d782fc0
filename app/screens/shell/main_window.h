#pragma once

#include "app/screens/shell/backup_disk_question.h"
#include "app/screens/shell/quit_guard.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>

#include <optional>

class RootView;

// The application's main window: the root view, the quit guard, and the alerts and sheets that any part of
// the system opens by setting a model property (the setters below) and closes by clearing it.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);

  RootView* rootView() const { return root_; }
  QuitGuard* quitGuard() { return &guard_; }
  QAction* quitAction() const { return quit_; }

  // The model's lastError: shown in the message alert while it holds a text.
  void setLastError(const std::optional<QString>& message);
  // The model's sharedFolderFound: a central computer's shared folder waiting for an answer.
  void setSharedFolderFound(const std::optional<QString>& path);
  // The model's askBackupDiskFor, with the disks the question offers.
  void setAskBackupDiskFor(const std::optional<QString>& project, const QList<BackupDiskQuestion::Choice>& choices);

  QMessageBox* messageAlert() const { return messageAlert_; }
  QMessageBox* sharedFolderAlert() const { return sharedFolderAlert_; }
  BackupDiskQuestion* backupDiskQuestion() const { return backupQuestion_; }

  static QString sharedFolderMessage(const QString& path);

 signals:
  void lastErrorDismissed();                                 // "OK", or the alert closed another way
  void sharedFolderAnswered(const QString& path, bool use);  // "Utiliser ce dossier" or "Plus tard"
  void backupDiskChosen(const QString& uuid);
  void backupDiskQuestionCancelled();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void fitToScreen();

  QuitGuard guard_;
  QAction* quit_ = nullptr;
  RootView* root_;
  QPointer<QMessageBox> messageAlert_;
  QPointer<QMessageBox> sharedFolderAlert_;
  QString sharedFolderPath_;
  QPointer<BackupDiskQuestion> backupQuestion_;
};
