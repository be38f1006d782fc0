#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

class QLabel;

// A symbol before a text, both in one colour; the text may wrap, the symbol then stays by its first line.
class SymbolLabel : public QWidget {
  Q_OBJECT
 public:
  // How the text takes its room: one line, lines broken at spaces, or also inside a word wider than a line.
  enum class Lines { one, atSpaces, anywhere };

  SymbolLabel(QString symbol, const QString& text, int size, QFont::Weight weight, const QColor& colour, bool wrap,
              QWidget* parent = nullptr);
  SymbolLabel(QString symbol, const QString& text, int size, QFont::Weight weight, const QColor& colour, Lines lines,
              QWidget* parent = nullptr);

  void setSymbol(const QString& symbol);
  void setText(const QString& text);
  void setColour(const QColor& colour);

  QString symbol() const { return symbol_; }
  QString text() const;
  QLabel* textLabel() const { return text_; }

 private:
  void drawSymbol();

  QString symbol_;
  QColor colour_;
  int size_;
  QLabel* icon_;
  QLabel* text_;
};
