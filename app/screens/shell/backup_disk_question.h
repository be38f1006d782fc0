#pragma once

#include "core/volumes/volume_identity.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// "Quel disque sert de Sauvegarde ?": asked when a project's second copy is wanted and no backup disk is
// registered. One button per disk that may become the backup disk.
class BackupDiskQuestion : public QDialog {
  Q_OBJECT
 public:
  struct Choice {
    QString uuid;
    QString label;
    friend bool operator==(const Choice&, const Choice&) = default;
  };

  // The disks offered, in the given order: no network volume, no work disk, no archive disk
  // (backup disks stay offered).
  static QList<VolumeIdentity> offered(const QList<VolumeIdentity>& externalDisks, const QSet<QString>& workUuids,
                                       const QSet<QString>& archiveUuids);
  // name · free space libres; "?" when the free space is unknown.
  static QString choiceLabel(const QString& name, const std::optional<QString>& freeSpace);

  BackupDiskQuestion(const QString& project, const QList<Choice>& choices, QWidget* parent = nullptr);

 signals:
  void chosen(const QString& uuid);
};
