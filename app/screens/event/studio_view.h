#pragma once

#include "app/event/studio_controller.h"
#include "app/screens/event/event_parts.h"
#include "app/screens/shell/coalesced_call.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// "Ordinateur central : synchro": which connected disks are the editors', which one is the backup, which projects
// are followed, and how far each followed project is from being the same everywhere. It keeps nothing of its own:
// the ticks and the picker write the settings, the rest is the sync controller's state, drawn again on every change.
class StudioView : public QWidget {
  Q_OBJECT
 public:
  explicit StudioView(const EventParts& parts, QWidget* parent = nullptr);

  // The Resolve project server's panel: shown only when `installed` (asked on the pool) says Resolve is there.
  struct ResolvePanel {
    std::function<bool()> installed;
    std::function<QWidget*()> make;
  };
  void setResolvePanel(ResolvePanel panel);

  // The status text of a followed project, with the conflicting paths its tooltip shows.
  struct StatusText {
    QString text;
    QColor colour;
    QStringList tip;
  };
  static StatusText statusText(const std::optional<StudioController::Status>& status);
  static constexpr int tipPaths = 10;

  // The parts the tests reach.
  QCheckBox* diskBox(const QString& uuid) const;
  QComboBox* backupPicker() const { return backup_; }
  QPushButton* syncButton() const { return sync_; }
  QCheckBox* projectBox(const QString& name) const;
  QLabel* projectStatus(const QString& name) const;
  QLabel* noDisks() const { return noDisks_; }
  QLabel* noProjects() const { return noProjects_; }
  QWidget* busyRow() const { return busyRow_; }
  QProgressBar* busyBar() const { return busyBar_; }
  QLabel* busyText() const { return busyText_; }
  QWidget* checkingRow() const { return checkingRow_; }
  QProgressBar* checkingBar() const { return checkingBar_; }
  QLabel* checkingText() const { return checkingText_; }
  QLabel* messageLabel() const { return message_; }
  QLabel* lastSyncLabel() const { return lastSync_; }
  QLabel* lastSkipLabel() const { return lastSkip_; }
  QWidget* resolveBlock() const { return resolve_; }

  // Where the view reads the sync controller's state and what it asks of it. The defaults are the controller's;
  // a test puts states in that only a run over real disks would reach.
  struct Readers {
    std::function<QMap<QString, StudioController::Status>()> status;
    std::function<std::optional<QString>()> busy;
    std::function<std::optional<CopyProgress>()> progress;
    std::function<std::optional<std::pair<int, int>>()> checking;
    std::function<std::optional<QString>()> message;
    std::function<std::optional<QDateTime>()> lastSync;
    std::function<std::optional<QString>()> lastSkip;
    std::function<QStringList()> offered;
    std::function<void()> refresh;
    std::function<void()> syncAll;
  };
  Readers& readers() { return readers_; }
  void redraw();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void drawDisks();
  void drawProjects();
  void tickDisk(const QString& uuid, bool on);
  void tickProject(const QString& name, bool on);

  EventParts parts_;
  Readers readers_;
  CoalescedCall redrawSoon_;
  QLabel* noDisks_;
  QVBoxLayout* diskList_;
  QList<QPair<QString, QCheckBox*>> diskBoxes_;
  QStringList shownDisks_;  // uuid and label of each box drawn, to redraw only what changed
  QComboBox* backup_;
  QWidget* busyRow_;
  QProgressBar* busyBar_;
  QLabel* busyText_;
  QPushButton* sync_;
  QWidget* checkingRow_;
  QProgressBar* checkingBar_;
  QLabel* checkingText_;
  QLabel* message_;
  QLabel* noProjects_;
  QVBoxLayout* projectList_;
  struct ProjectRow {
    QString name;
    QCheckBox* box;
    QLabel* status;
  };
  QList<ProjectRow> projectRows_;
  QLabel* lastSync_;
  QLabel* lastSkip_;
  QWidget* resolve_;
  QVBoxLayout* resolveColumn_;
  bool resolveMade_ = false;
};
