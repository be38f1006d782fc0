#pragma once

#include <QAbstractButton>

// A selectable tile: symbol, title (12 semibold, two lines at most), an optional subtitle (10, secondary), at least
// 80 high. On: accent fill and 2-pixel accent outline with a check mark; dashed: a dashed outline (5 drawn, 4
// blank) and, when off, no fill. It shows `on`, it never changes it; a click runs the caller's action.
class ChoiceTile : public QAbstractButton {
  Q_OBJECT
 public:
  ChoiceTile(QString icon, const QString& title, QString subtitle, bool on, bool dashed, QWidget* parent = nullptr);

  QString icon() const { return icon_; }
  QString title() const { return title_; }
  QString subtitle() const { return subtitle_; }
  bool on() const { return on_; }
  bool dashed() const { return dashed_; }
  // The lines the tile draws: symbol, title and, only when there is one, the subtitle.
  int itemCount() const { return subtitle_.isEmpty() ? 2 : 3; }
  // The title's lines as drawn in a tile that wide.
  QStringList titleLines(int width) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  QStringList lines(const QString& text, const QFont& font, int width, bool keepMark = false) const;

  QString icon_;
  QString title_;  // as shown: the button's text has its "&" doubled
  QString subtitle_;
  bool on_;
  bool dashed_;
};
