#pragma once

#include <QLabel>
#include <QTextOption>

class QFont;
class QPainter;
class QTextLayout;

// Texts that go on to further lines at spaces where they can, and break a word wider than their line (a project the
// application named « P-DocumentaireLaTraverseeDesPyrenees… », a card file's name) where the line ends, instead of
// running past the edge of the screen or being cut there.
namespace BreakingText {

QTextOption option(Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop);
// Lays `layout` out in lines of `width`, never breaking beside a « · »; the height they take.
qreal layOut(QTextLayout& layout, int width);
// The height `text` takes in `width`.
int height(const QString& text, const QFont& font, int width);
// Draws `text` on its lines from the top left of `r`.
void draw(QPainter& painter, const QRect& r, const QString& text, const QFont& font);

}  // namespace BreakingText

// A wrapping label drawn by those rules. text() stays the whole text; a line break in it starts a new line.
class BreakingLabel : public QLabel {
 public:
  explicit BreakingLabel(const QString& text = QString(), QWidget* parent = nullptr);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString lineText() const;
  int naturalWidth() const;
};
