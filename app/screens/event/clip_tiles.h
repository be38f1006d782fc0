#pragma once

#include "core/database/file_row.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QStyledItemDelegate>

#include <optional>

class LibraryThumbnails;

// The clips of the event's shot list and of the triage strip as one list for their views: each row's file, its
// mark and, for the shot list, where its copies are.
class ClipTiles : public QAbstractListModel {
  Q_OBJECT

 public:
  struct Tile {
    FileRow row;
    std::optional<QString> mark;
    bool onMirror = false;
    std::optional<bool> onArchive;  // none: the event has no Archive disk
    friend bool operator==(const Tile&, const Tile&) = default;
  };

  using QAbstractListModel::QAbstractListModel;

  // Redraws only what changed: the same files in the same order are updated in place.
  void set(const QList<Tile>& tiles);
  const QList<Tile>& tiles() const { return tiles_; }
  const Tile& tile(int i) const { return tiles_[i]; }
  // The highlighted tile (the selected clip, the clip on screen), by position.
  void setCurrent(std::optional<int> row);
  std::optional<int> current() const { return current_; }

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(tiles_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<Tile> tiles_;
  std::optional<int> current_;
};

// A tile of the shot list: the thumbnail in 16:9 with the mark in its corner (rejected clips dimmed), the file name,
// the badges of its copies and its duration.
class ShotTileDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int minWidth = 170;
  static constexpr int gap = 12;
  explicit ShotTileDelegate(LibraryThumbnails& thumbnails, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), thumbnails_(thumbnails) {}
  // The tiles fill the width, each at least 170 wide.
  void setWidth(int viewportWidth);
  int tileWidth() const { return width_; }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  LibraryThumbnails& thumbnails_;
  int width_ = minWidth;
};

// A cell of the triage strip: the thumbnail at 96 × 54, outlined when it is the clip on screen, with its mark.
class StripDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  explicit StripDelegate(LibraryThumbnails& thumbnails, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), thumbnails_(thumbnails) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {96, 54}; }

 private:
  LibraryThumbnails& thumbnails_;
};

// Minutes and two-digit seconds, rounded to the second, the minutes never folded into hours: 1:05, 75:00.
QString clipDuration(double seconds);
