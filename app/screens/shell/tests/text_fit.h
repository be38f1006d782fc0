#pragma once

#include "app/screens/shell/breaking_label.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QToolButton>
#include <QWidget>

#include <algorithm>

// The texts under `top` that a person would not read whole: a one-line label or a placeholder wider than its room, a
// wrapped label shorter than its lines, a button narrower than its own text, or any of them reaching past the edge
// of a widget that holds it (a scroll area's viewport may hide what is scrolled away). Each entry names the text and
// what cuts it.
inline QStringList cutTexts(const QWidget* top) {
  QStringList cut;
  const auto where = [](const QWidget* w, const QString& text, const QString& why) {
    return QStringLiteral("« ") + text + QStringLiteral(" » (") + QString::fromLatin1(w->metaObject()->className()) +
           QStringLiteral(" ") + w->objectName() + QStringLiteral("): ") + why;
  };
  // Past an edge of what holds it, up to `top` or a scroll area's viewport.
  const auto outside = [&](const QWidget* w) -> QString {
    QRect r = w->rect();
    for (const QWidget* child = w; child != top && child->parentWidget(); child = child->parentWidget()) {
      const QWidget* parent = child->parentWidget();
      r.translate(child->pos());
      if (qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) &&
          parent == static_cast<const QAbstractScrollArea*>(parent->parentWidget())->viewport())
        return {};
      if (!parent->rect().adjusted(-1, -1, 1, 1).contains(r))
        return QStringLiteral("dépasse de ") + QString::fromLatin1(parent->metaObject()->className()) +
               QStringLiteral(" ") + parent->objectName();
      if (parent == top) break;
    }
    return {};
  };
  for (const QWidget* w : top->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->window() != top->window()) continue;
    QString text;
    int needed = 0;
    int room = 0;
    if (const auto* l = qobject_cast<const QLabel*>(w)) {
      text = l->text();
      if (text.isEmpty() || !l->pixmap().isNull()) continue;
      if (l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
      }
      const QRect inside = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
      if (l->wordWrap()) {
        if (l->heightForWidth(l->width()) > l->height() + 1) cut << where(w, text, QStringLiteral("lignes coupées"));
        // A breaking label goes on with a long word on its next line: its lines are measured above.
        const bool breaksWords = dynamic_cast<const BreakingLabel*>(l) != nullptr;
        for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
          if (!breaksWords && l->fontMetrics().horizontalAdvance(word) > inside.width() + 1)
            cut << where(w, text, QStringLiteral("mot plus large que le texte"));
      } else {
        for (const QString& line : text.split(u'\n'))
          needed = std::max(needed, l->fontMetrics().horizontalAdvance(line));
        room = inside.width() - std::max(0, l->indent());
      }
    } else if (const auto* e = qobject_cast<const QLineEdit*>(w)) {
      if (!e->text().isEmpty() || e->placeholderText().isEmpty()) continue;
      text = e->placeholderText();
      QStyleOptionFrame option;
      option.initFrom(e);
      option.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, e) : 0;
      const QRect inside = e->style()->subElementRect(QStyle::SE_LineEditContents, &option, e);
      needed = e->fontMetrics().horizontalAdvance(text);
      room = inside.width() - e->textMargins().left() - e->textMargins().right() - 4;  // its 2-pixel margins
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(w)) {
      if (!qobject_cast<const QPushButton*>(b) && !qobject_cast<const QToolButton*>(b) &&
          !qobject_cast<const QCheckBox*>(b) && !qobject_cast<const QRadioButton*>(b))
        continue;
      text = b->text();
      if (text.isEmpty()) continue;
      needed = b->sizeHint().width();
      room = b->width() + 1;
    } else {
      continue;
    }
    if (needed > room + 1)
      cut << where(w, text, QStringLiteral("%1 px pour %2 px").arg(needed).arg(room));
    else if (const QString why = outside(w); !why.isEmpty())
      cut << where(w, text, why);
  }
  return cut;
}
