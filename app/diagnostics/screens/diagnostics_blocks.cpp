/*
 * Builds the small text blocks of the diagnostics screens from plain Qt labels, with fonts and
 * colours taken from Theme. Each function returns a new widget owned by the parent it is given;
 * with a null parent, the caller must place it in a layout or delete it.
 */
#include "app/diagnostics/screens/diagnostics_blocks.h"

#include "app/shell/icons.h"
#include "app/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace DiagnosticsBlocks {

QWidget* header(const QString& symbol, const QString& title, const QString& line, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 4);
  row->setSpacing(10);
  auto* icon = new QLabel(w);
  // Drawn for the widget's pixel ratio so that it stays sharp on dense screens, then centred in a
  // fixed 24-pixel square, which keeps the titles aligned whatever the symbol's width.
  icon->setPixmap(Icons::pixmap(symbol, 20, Theme::accent(), w->devicePixelRatioF()));
  icon->setFixedSize(24, 24);
  icon->setAlignment(Qt::AlignCenter);
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* t = new QLabel(title, w);
  // The object names let a style sheet or findChild reach the two labels.
  t->setObjectName(QStringLiteral("blockTitle"));
  t->setFont(Theme::font(14, QFont::DemiBold));
  auto* l = new QLabel(line, w);
  l->setObjectName(QStringLiteral("blockLine"));
  l->setWordWrap(true);
  l->setFont(Theme::font(12));
  l->setStyleSheet(QStringLiteral("color: ") + Theme::css(Theme::secondary()));
  texts->addWidget(t);
  texts->addWidget(l);
  // The stretch gives the texts all the remaining width, which the wrapped line needs to avoid
  // breaking early.
  row->addLayout(texts, 1);
  return w;
}

QWidget* settingLabel(const QString& title, const QString& help, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(2);
  auto* t = new QLabel(title, w);
  t->setFont(Theme::font(13));
  auto* h = new QLabel(help, w);
  h->setWordWrap(true);
  h->setFont(Theme::font(11));
  h->setStyleSheet(QStringLiteral("color: ") + Theme::css(Theme::secondary()));
  col->addWidget(t);
  col->addWidget(h);
  return w;
}

QLabel* caption(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setFont(Theme::font(11));
  l->setStyleSheet(QStringLiteral("color: ") + Theme::css(Theme::secondary()));
  return l;
}

}  // namespace DiagnosticsBlocks
