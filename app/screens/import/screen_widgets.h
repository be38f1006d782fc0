#pragma once

#include "app/screens/shell/theme.h"

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Small building blocks the import screens share: texts in a given size and colour, link-style buttons, and help
// texts that follow the screen's redraws.
namespace ScreenWidgets {

QLabel* label(const QString& text, int size, QFont::Weight weight = QFont::Normal, const QColor& colour = Theme::text(),
              QWidget* parent = nullptr);
// A label that wraps onto as many lines as its text needs.
QLabel* wrappingLabel(const QString& text, int size, QFont::Weight weight = QFont::Normal,
                      const QColor& colour = Theme::text(), QWidget* parent = nullptr);
// A one-line label that gives up width when space is short, shortening its text with "…".
QLabel* elidedLabel(const QString& text, int size, QFont::Weight weight = QFont::Normal,
                    const QColor& colour = Theme::text(), Qt::TextElideMode mode = Qt::ElideRight,
                    QWidget* parent = nullptr);
void setColour(QWidget* view, const QColor& colour);
// Sets the text only when it differs, so a redraw does not disturb a label that did not change; its names show as
// a new label shows them (`ShownName::inText`).
void setText(QLabel* label, const QString& text);

// A borderless button drawn as a link, in the accent colour.
QPushButton* linkButton(const QString& text, int size, QFont::Weight weight = QFont::Normal, QWidget* parent = nullptr);

// The view's hover help and its help-mode bubble; a later call with another text replaces both, an empty text
// removes them.
void setHelp(QWidget* view, const QString& text);

// A count and its noun, with "s" unless the count is 1: "1 vidéo", "3 vidéos", "0 photos".
QString counted(int n, const QString& noun);

// Shows or hides without a relayout when the state is already the one asked for.
void setShown(QWidget* view, bool visible);

}  // namespace ScreenWidgets
