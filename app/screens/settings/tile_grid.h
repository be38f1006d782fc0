#pragma once

#include <QLayout>
#include <QList>

// An adaptive grid: as many columns as fit, each at least `minimum` wide and sharing the width, 10 between
// columns and rows; a row is as tall as its tallest tile.
class TileGrid : public QLayout {
  Q_OBJECT
 public:
  explicit TileGrid(int minimum, QWidget* parent = nullptr);
  ~TileGrid() override;

  static int columns(int width, int minimum);

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  int place(const QRect& rect, bool apply) const;
  QList<QLayoutItem*> items_;
  int minimum_;
};
