#pragma once

#include "app/model/screen.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The fixed left column of the main window: the application's name, the screens this Mac's situation offers,
// the disks, a few live status rows, the team-disks switch and "Réglages". It shows what it is given and
// reports clicks; the model owns every value.
class Sidebar : public QWidget {
  Q_OBJECT
 public:
  // One Resolve preparation waiting for its project to be opened.
  struct ResolvePending {
    QString project;
    int pendingClips = 0;
    std::optional<int> marks;  // number of colour marks; absent when the request has none
    friend bool operator==(const ResolvePending&, const ResolvePending&) = default;
  };

  // What the sidebar reads of the model.
  struct State {
    bool archiveStation = false;
    QString eventRole = QStringLiteral("seul");  // stored word of this Mac's role in a shoot
    std::optional<QString> eventProject;         // the running event's project; none outside a shoot
    int pendingBackupCount = 0;
    std::optional<QString> backupProblem;
    std::optional<std::pair<qint64, qint64>> describerStatus;  // (done, total) while the AI describer runs
    QList<ResolvePending> resolvePending;
    bool teamMember = false;  // this Mac belongs to a remote team
    bool showTeamDisks = false;
  };

  // One navigation entry: the screen it selects, and the screens for which it is drawn as selected.
  struct Item {
    Screen screen;
    QString title;
    QString symbol;
    QList<Screen> selectedOn;
    friend bool operator==(const Item&, const Item&) = default;
  };

  static QString screenHelp(Screen screen);
  static QList<Item> items(const State& state);
  static QString eventHeaderLine(const QString& eventRole);
  static QString backupBanner(int pendingBackupCount);
  static QString describerLine(qint64 done, qint64 total);
  static QString resolveParts(const ResolvePending& pending);

  explicit Sidebar(QWidget* parent = nullptr);

  void setState(const State& state);
  void setScreen(Screen screen);
  // Entries whose screen has no view yet stay hidden.
  void setAvailableScreens(const QSet<Screen>& screens);
  // "Réglages" is shown once there is a settings window to open.
  void setOpenSettings(std::function<void()> openSettings);
  // The disk list, under the section label "Disques"; the section is hidden until one is given.
  void setDiskList(QWidget* diskList);

  void refresh();

  // The entries drawn now, in order.
  QList<QAbstractButton*> itemButtons() const { return buttons_; }
  QList<Item> shownItems() const { return shown_; }

 signals:
  void screenChosen(Screen screen);
  void openPendingInResolve(const QString& project);
  void showTeamDisksChanged(bool on);

 private:
  void rebuildItems();
  void rebuildResolveRows();

  State state_;
  Screen screen_ = Screen::importer;
  std::optional<Screen> litFor_;  // the screen whose entry was lit at the last drawing
  std::optional<QSet<Screen>> available_;
  std::function<void()> openSettings_;

  QList<Item> shown_;
  std::optional<QList<ResolvePending>> shownResolve_;
  QList<QAbstractButton*> buttons_;
  QWidget* eventHeader_;
  QLabel* eventRoleLine_;
  QLabel* eventProjectLine_;
  QVBoxLayout* itemsLayout_;
  QWidget* diskSection_;
  QVBoxLayout* diskSectionLayout_;
  QWidget* diskList_ = nullptr;
  QWidget* backupSection_;
  QLabel* backupBanner_;
  QLabel* backupProblem_;
  QLabel* describer_;
  QWidget* resolveSection_;
  QVBoxLayout* resolveLayout_;
  QCheckBox* teamSwitch_;
  QWidget* teamSection_;
  QWidget* settingsSection_;
  QToolButton* settings_;
};
