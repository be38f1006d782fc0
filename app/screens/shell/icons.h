#pragma once

#include "app/screens/shell/theme.h"

#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

// The screens name their icons with SF-symbol-like names ("checkmark.circle.fill"); this one table maps each
// name to a bundled SVG. A name without a mapping draws nothing and is caught by the icon-table test.
namespace Icons {

// The resource path of the symbol's SVG, or an empty text when the symbol is not mapped.
QString resource(const QString& symbol);

// Every mapped symbol name, sorted.
QStringList symbols();

// The symbol drawn in one colour at any size (disabled: the same colour at 40 % opacity).
QIcon icon(const QString& symbol, const QColor& colour = Theme::text());

// The symbol as a square pixmap of `size` logical pixels.
QPixmap pixmap(const QString& symbol, int size, const QColor& colour = Theme::text(), qreal devicePixelRatio = 1.0);

}  // namespace Icons

// Marks a symbol name kept in a table rather than passed straight to Icons::, so the icon-table test sees it.
inline QString operator""_sym(const char* name, std::size_t length) {
  return QString::fromUtf8(name, static_cast<qsizetype>(length));
}
