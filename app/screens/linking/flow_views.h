#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class StatusLight;

// Small pictures that explain who sends what to whom: nodes (one or more computers, a phone) joined by links in a
// diagram, and the linking assistant's own diagram of this computer and the others. Display only.

// One participant: one to three overlapping tiles of its symbol (one for a count of 1 or less, three from 3 on),
// its label below.
class FlowNode : public QWidget {
  Q_OBJECT
 public:
  FlowNode(QString icon, const QString& label, int count, bool on, QWidget* parent = nullptr);

  static int tilesFor(int count) { return count <= 1 ? 1 : count == 2 ? 2 : 3; }
  int tiles() const { return tilesFor(count_); }
  bool isOn() const { return on_; }
  QString label() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString icon_;
  int count_;
  bool on_;
  QLabel* label_;
};

// An arrow between two nodes: a label over a line ending in a chevron. Solid green when ok, dashed orange when
// failing, dashed faded grey when not known.
class FlowLink : public QWidget {
  Q_OBJECT
 public:
  FlowLink(const QString& label, std::optional<bool> ok, QWidget* parent = nullptr);

  QColor colour() const;
  bool dashed() const { return ok_ != true; }
  QString label() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<bool> ok_;
  QLabel* label_;
};

// A row of steps, node, link, node…, vertically centred, taking the width offered. Takes ownership of the steps.
class FlowDiagram : public QWidget {
  Q_OBJECT
 public:
  explicit FlowDiagram(const QList<QWidget*>& steps, QWidget* parent = nullptr);
  const QList<QWidget*>& steps() const { return steps_; }

 private:
  QList<QWidget*> steps_;
};

// The status light of a state: green (with a glow) when ok, orange when something needs attention, faded grey
// when off.
namespace StatusTone {
enum class Tone { ok, warn, off };
QColor colour(Tone tone);
StatusLight* make(Tone tone, const QString& title, QWidget* parent = nullptr);
}  // namespace StatusTone

// The linking assistant's diagram: one computer (symbol in a rounded box, title, subtitle), green when on.
class MacNode : public QWidget {
  Q_OBJECT
 public:
  MacNode(const QString& symbol, const QString& title, const QString& subtitle, bool big, bool on,
          QWidget* parent = nullptr);
  QString symbol() const { return symbol_; }
  QString title() const;
  QString subtitle() const;
  bool isOn() const { return on_; }
  bool isBig() const { return big_; }

 private:
  QString symbol_;
  bool big_;
  bool on_;
  QLabel* title_;
  QLabel* subtitle_;
};

// The line between two nodes of that diagram: solid green when on, thin dashed grey otherwise.
class MacLine : public QWidget {
  Q_OBJECT
 public:
  explicit MacLine(bool on, QWidget* parent = nullptr);
  bool isOn() const { return on_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool on_;
};
