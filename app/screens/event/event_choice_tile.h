#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QSize>
#include <QString>

class QLabel;

// One answer among tiles: a whole rounded tile that is one button (symbol, title, an optional line, centred),
// outlined and tinted in the accent when it is the choice, dashed when it offers to make something new. It shows
// `selected`, it never changes it; Return and Enter press it as space does.
class EventChoiceTile : public QAbstractButton {
  Q_OBJECT
 public:
  // How a screen draws its tiles.
  struct Look {
    QMargins margins;
    int spacing = 0;
    int symbolSize = 24;
    int titleSize = 13;
    // The title wraps onto two lines at most and is shown as typed, never as markup (names of disks and projects).
    bool nameTitle = false;
    bool lineWraps = false;
    QColor fill;           // when not the choice; none for a dashed tile
    int focusInset = 3;    // the keyboard's dotted ring, inside the outline
    QSize hint;            // the width asked for, and the least height
    int minimumWidth = 0;  // 0: the hint's
  };
  // The set-up form's roles: roomy, their line wrapping.
  static Look roleLook();
  // The wizard's disks and projects: compact, their titles names.
  static Look wizardLook();

  EventChoiceTile(const Look& look, QString symbol, const QString& title, const QString& line, bool dashed,
                  QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool selected() const { return selected_; }
  bool dashed() const { return dashed_; }
  QString line() const { return line_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void nextCheckState() override {}
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  Look look_;
  QString symbol_;
  QString line_;
  QLabel* icon_;
  bool dashed_;
  bool selected_ = false;
};
