#pragma once

#include "core/volumes/volume_identity.h"

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QToolButton>

#include <functional>
#include <optional>

// A tile that shows the chosen disk with its free space and opens a menu of the offered disks, with an entry for no
// disk when a none label is given. It holds no choice: the caller gives the selection and gets every pick.
class DiskChoice : public QToolButton {
  Q_OBJECT

 public:
  // The free space shown for a disk, already written; nothing when unknown. Must not touch the disk.
  using FreeText = std::function<std::optional<QString>(const VolumeIdentity&)>;

  DiskChoice(QString title, std::optional<QString> noneLabel, QWidget* parent = nullptr);
  ~DiskChoice() override;

  // `plugged`: every disk the names are told apart among (two plugged disks of one name read with the beginning of
  // their UUID, though one of them is not offered here); the offered disks when empty.
  void setChoice(const QList<VolumeIdentity>& disks, const std::optional<QString>& selection, const FreeText& free,
                 const QList<VolumeIdentity>& plugged = {});

  // What the tile reads, and the menu's entries in order ("" for the divider).
  QString nameText() const;
  QString freeText() const;
  QStringList entries() const;
  // The warning under the tile when nothing is offered; the caller places it.
  QLabel* warning() const { return warning_; }
  // Picks the entry as a click in the menu would.
  void pick(int index);

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 signals:
  void chosen(const std::optional<QString>& uuid);

 private:
  QString title_;
  std::optional<QString> noneLabel_;
  QLabel* icon_;
  QLabel* name_;
  QLabel* free_;
  QPointer<QLabel> warning_;  // a layout that takes it owns it
  QList<std::optional<QString>> values_;
};
