#pragma once

#include <QLayout>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

// Places its children left to right at their ideal sizes and starts a new line when the next child would pass
// the right edge; `spacing` is both the gap on a line and the gap between lines. A child wider than the row is
// placed alone on its line; the first child never moves to a second line.
class FlowRow : public QLayout {
  Q_OBJECT
 public:
  explicit FlowRow(int spacing, QWidget* parent = nullptr);
  ~FlowRow() override;

  // The size asked for children of these ideal sizes: the width offered (500 when none), the height of the lines.
  static QSize measure(const QList<QSize>& sizes, std::optional<int> width, int spacing);
  // The top-left corner of each child inside `bounds`, by the same rule as measure().
  static QList<QPoint> place(const QList<QSize>& sizes, const QRect& bounds, int spacing);

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  QList<QSize> itemSizes() const;
  QList<QLayoutItem*> items_;
  int gap_;
};
