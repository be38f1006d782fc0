#pragma once

#include "core/ingest/rename_segments.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;
class QToolButton;

// The colour of a token's chip, decided on its label.
QColor tokenColour(const QString& token);

// One token as a coloured capsule; a click taps it, a drag carries `payload` as plain text ("tok:…" or "seg:…").
class TokenChip : public QWidget {
  Q_OBJECT
 public:
  TokenChip(const QString& token, bool removable, QWidget* parent = nullptr);
  const QString& token() const { return token_; }
  QString payload;
  QSize sizeHint() const override;

 signals:
  void tapped();
  void removed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString token_;
  QToolButton* remove_ = nullptr;
  QPoint pressedAt_;
  bool pressed_ = false;
};

// The chips of a set of tokens: a tap adds one, a drag carries "tok:" and the token.
class TokenPalette : public QWidget {
  Q_OBJECT
 public:
  TokenPalette(const QStringList& tokens, const std::function<void(const QString&)>& add, QWidget* parent = nullptr);
  static QStringList fileTokens();  // the renamer's tokens, the number as "{n}"
};

// A template as chips and text fields, with a trailing "+ texte" field; every item can be dragged ("seg:" and its
// index) and takes drops at its own index, the trailing field at the end. Reads and writes through its two
// functions; rebuilt from the template at each refresh.
class NameBar : public QWidget {
  Q_OBJECT
 public:
  NameBar(std::function<QString()> read, std::function<void(const QString&)> write, QWidget* parent = nullptr);

  void refresh();
  // What a drop of that text at that index does; false when refused.
  bool dropText(const QString& text, int index);
  QLineEdit* newTextField() const { return newText_; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int indexAt(const QPoint& pos) const;
  void write(const QList<RenameSegments::Part>& parts);

  std::function<QString()> read_;
  std::function<void(const QString&)> write_;
  QHBoxLayout* row_;
  QList<QPointer<QWidget>> items_;
  QList<RenameSegments::Part> parts_;
  QLineEdit* newText_;
  std::optional<QString> drawn_;
  QPoint textPress_;
};
