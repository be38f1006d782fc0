#pragma once

#include "app/state/app_settings.h"
#include "core/database/volume_record.h"
#include "core/team/team_change.h"
#include "core/team/team_library.h"
#include "core/volumes/volume_identity.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

class DisksModel;
class LibraryBrowserModel;
class LibraryModel;
class QVBoxLayout;
class SettingsModel;
class TeamController;
class WindowModel;

// One team disk in the sidebar: its symbol, its name and where it is; the whole row is clickable.
class TeamDiskRow : public QAbstractButton {
  Q_OBJECT
 public:
  TeamDiskRow(const QString& name, const QString& chez, QWidget* parent = nullptr);
  QString name() const { return name_; }
  QString chez() const { return chez_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString name_;
  QString chez_;
};

// The disks that other computers of the team hold, for one group of the sidebar's disk list: those with that team
// role, or those without one. Disks plugged in here or with a role here are this computer's and are not listed.
// A click opens the library on the disk.
class TeamDisksSidebar : public QWidget {
  Q_OBJECT

 public:
  struct Parts {
    TeamController& team;
    SettingsModel& settings;
    DisksModel& disks;
    LibraryModel& library;
    LibraryBrowserModel& browser;
    WindowModel& window;
  };

  // What the group of `role` lists (no role: the disks without a team role), by known name.
  static QList<TeamHolder> disks(const QHash<QString, TeamHolder>& holders, const QList<VolumeIdentity>& mounted,
                                 const AppSettings& settings, const QMap<QString, QString>& knownNames,
                                 std::optional<TeamDiskRole> role);
  // "chez " and the holder's computer, else its person, else another computer.
  static QString chez(const TeamHolder& holder);
  // "hier", "il y a 3 jours"…: when the holder was last seen, said as people say it.
  static QString seenText(const QDateTime& seen, const QDateTime& now);
  static QString help(const TeamHolder& holder, const QDateTime& now);
  // Who holds each team disk ("Léa (iMac)"), by uuid, as the library and the disk map say it; none when no teammate
  // does.
  static std::optional<QString> whoHolds(const TeamController& team, const QString& uuid);

  // `header`: a caption of its own above the rows, for a group the sidebar does not show.
  TeamDisksSidebar(Parts parts, std::optional<TeamDiskRole> role, const QString& header = QString(),
                   QWidget* parent = nullptr);
  // The rows for one of the sidebar's disk groups ("Travail", "Sauvegarde", "Archive", "Autres disques"); null for
  // any other title.
  static TeamDisksSidebar* forGroup(Parts parts, const QString& groupTitle, bool withHeader, QWidget* parent);

  QList<TeamDiskRow*> rows() const { return rows_; }

 private:
  void reload();
  void rebuild();

  Parts parts_;
  std::optional<TeamDiskRole> role_;
  QMap<QString, QString> names_;
  QString shownDigest_;
  QWidget* header_ = nullptr;
  QVBoxLayout* column_;
  QList<TeamDiskRow*> rows_;
};
