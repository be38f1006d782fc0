#pragma once

#include "core/database/volume_record.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class DisksModel;
class LibraryModel;
class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class SettingsModel;
class TeamController;

// The connected team page's "Disques partagés avec l'équipe": the team's name in search, then one switch per disk
// of this computer saying whether the team may see it; unplugged disks behind a fold. Every change is stored at
// once. Disks that another computer of the team holds are theirs and are not listed.
class TeamDiskShare : public QWidget {
  Q_OBJECT

 public:
  TeamDiskShare(TeamController& team, SettingsModel& settings, DisksModel& disks, LibraryModel& library,
                QWidget* parent = nullptr);

  // Shared when its entry says so, or when it has none and sharing is the default.
  static bool isShared(const QMap<QString, bool>& choices, bool byDefault, const QString& uuid);
  // "+ 1 débranché", "+ 2 débranchés", or "Replier les disques débranchés" while they are shown.
  static QString foldTitle(int unplugged, bool showing);

  QLineEdit* labelField() const { return label_; }
  // The switches shown now, in order; each is named after its disk.
  QList<QCheckBox*> switches() const { return switches_; }
  QAbstractButton* foldButton() const { return fold_; }  // null without an unplugged disk

 private:
  void reload();
  void rebuild();
  QSet<QString> mounted() const;

  TeamController& team_;
  SettingsModel& settings_;
  DisksModel& disks_;
  LibraryModel& library_;
  QList<VolumeRecord> records_;  // the listed disks, plugged first, each by name
  bool showOffline_ = false;
  QString shownDigest_;
  QLineEdit* label_;
  QVBoxLayout* rows_;
  QList<QCheckBox*> switches_;
  QAbstractButton* fold_ = nullptr;
};
