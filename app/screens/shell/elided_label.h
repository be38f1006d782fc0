#pragma once

#include <QLabel>

// A one-line label that shortens its text with "…" (in the middle by default) when it is too narrow.
// text() stays the whole text; the line drawn writes its line breaks and direction controls as visible escapes.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(const QString& text = QString(), Qt::TextElideMode mode = Qt::ElideMiddle,
                       QWidget* parent = nullptr);

  QSize minimumSizeHint() const override;
  // The whole line as it is drawn, before it is shortened.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Qt::TextElideMode mode_;
};
