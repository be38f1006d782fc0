#pragma once

#include "app/model/screen.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class SettingsModel;

// What the main window shows of the model: the screen, the message alert and the questions any part asks the
// user. Main thread.
class WindowModel : public QObject {
  Q_OBJECT

 public:
  explicit WindowModel(SettingsModel& settings, QObject* parent = nullptr);

  Screen screen() const { return screen_; }
  void setScreen(Screen screen);
  const std::optional<QString>& lastError() const { return lastError_; }
  void setLastError(const std::optional<QString>& text);
  // A message the main window shows; logged as well.
  void report(const QString& text);

  // The project whose second copy waits for the user to say which disk is the backup disk (the backups part
  // asks, and takes the answer).
  const std::optional<QString>& askBackupDiskFor() const { return askBackupDiskFor_; }
  void setAskBackupDiskFor(const std::optional<QString>& project);

  // A central computer's shared folder found on a volume and not answered yet.
  const std::optional<QString>& sharedFolderFound() const { return sharedFolderFound_; }
  void setSharedFolderFound(const std::optional<QString>& path);
  // The shared folders the user put off during this run.
  const QSet<QString>& sharedFolderDeclined() const { return sharedFolderDeclined_; }
  // Uses the found folder as the shared index folder (then `sharedFolderChosen`), or puts it off for this run.
  // Nothing while none is found.
  void answerSharedFolder(bool use);

 signals:
  void screenChanged();
  void lastErrorChanged();
  void askBackupDiskForChanged();
  void sharedFolderFoundChanged();
  void sharedFolderChosen();

 private:
  SettingsModel& settings_;
  Screen screen_ = Screen::importer;
  std::optional<QString> lastError_;
  std::optional<QString> askBackupDiskFor_;
  std::optional<QString> sharedFolderFound_;
  QSet<QString> sharedFolderDeclined_;
};
