#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// A line of the team pages: a 16-pixel symbol (object name "symbol"; empty while `icon` is) and the wrapping plain
// text beside it, both in `colour`. `row`, when given, receives the line's widget.
QLabel* teamSymbolLine(const QString& icon, const QString& text, const QColor& colour, QWidget* parent,
                       QWidget** row = nullptr);

// One of the two large choices of the team set-up: symbol, title, line, on a faint rounded fill; a click anywhere
// runs the action.
class TeamChoiceTile : public QAbstractButton {
  Q_OBJECT
 public:
  TeamChoiceTile(const QString& icon, const QString& title, const QString& line, std::function<void()> action,
                 QWidget* parent = nullptr);

  QString icon() const { return icon_; }
  QString line() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  QString icon_;
  QLabel* title_;
  QLabel* line_;
};

// A radio-like row of the set-up wizard: the circle (filled in accent when on), the title with an optional tag
// capsule, and a line under them.
class PlaceRow : public QAbstractButton {
  Q_OBJECT
 public:
  PlaceRow(const QString& title, const std::optional<QString>& tag, const QString& line, bool on,
           std::function<void()> action, QWidget* parent = nullptr);

  bool on() const { return on_; }
  void setOn(bool on);
  // The symbol the circle shows now.
  QString symbol() const;
  QLabel* tag() const { return tag_; }  // null without a tag
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  bool on_;
  QLabel* circle_;
  QLabel* title_;
  QLabel* tag_ = nullptr;
  QLabel* line_;
};

// The wizard's page indicator: `of` capsules, those up to the page in accent, then "Étape n sur m".
class StepHeader : public QWidget {
  Q_OBJECT
 public:
  StepHeader(int page, int of, QWidget* parent = nullptr);

  int lit() const;  // capsules drawn in accent
  int count() const { return of_; }
  QString text() const;
  QSize sizeHint() const override { return {240, 28}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int page_;
  int of_;
};

// One step of a small flow diagram: a node (symbol, label, how many symbols, on or off) or a link between two
// nodes (label and ok: green, orange, or neutral when unknown).
struct TeamFlowStep {
  bool node = true;
  QString icon;
  QString label;
  int count = 1;
  bool on = true;
  std::optional<bool> ok;

  static TeamFlowStep makeNode(const QString& icon, const QString& label, int count, bool on) {
    return {true, icon, label, count, on, std::nullopt};
  }
  static TeamFlowStep makeLink(const QString& label, std::optional<bool> ok) { return {false, {}, label, 1, true, ok}; }
};

// What the shared library exchanges, drawn left to right.
class TeamFlowDiagram : public QWidget {
  Q_OBJECT
 public:
  explicit TeamFlowDiagram(QWidget* parent = nullptr);

  void setSteps(QList<TeamFlowStep> steps);
  const QList<TeamFlowStep>& steps() const { return steps_; }
  QSize sizeHint() const override { return {480, heightForWidth(480)}; }
  QSize minimumSizeHint() const override { return {0, heightForWidth(width())}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

  // Where each step is drawn at that width: its column, and the box its label's lines take inside it. Columns
  // follow one another, so that no label runs into another's.
  struct Placed {
    QRectF column;
    QRectF label;
  };
  QList<Placed> placed(qreal width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QList<TeamFlowStep> steps_;
};

namespace TeamQr {
// Pixels per module of the QR images of team links.
inline constexpr int scale = 6;
// The quiet zone around the code, in modules.
inline constexpr int margin = 4;
// The QR code of the text's UTF-8 bytes (level M), `scale` pixels per module; none when it cannot be made.
std::optional<QImage> image(const QString& text);
}  // namespace TeamQr
