#include "app/screens/shell/detail_row.h"

#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>

DetailRow::DetailRow(const QString& label, QWidget* content, QWidget* parent) : QWidget(parent), content_(content) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(14);
  label_ = new QLabel(label, this);
  label_->setFont(Theme::font(12));
  label_->setWordWrap(true);
  label_->setFixedWidth(104);
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette p = label_->palette();
  p.setColor(QPalette::WindowText, Theme::secondary());
  label_->setPalette(p);
  // Both sit at the top; the label drops to the middle of the content's first line (fields, pickers are one
  // line tall), which puts the two texts on about the same baseline.
  const int firstLine = qMin(content->sizeHint().height(), 28);
  label_->setContentsMargins(0, qMax(0, (firstLine - label_->fontMetrics().height()) / 2), 0, 0);
  // The label names its field for the keyboard (its mnemonic) and for assistive technology.
  if (content->focusPolicy() != Qt::NoFocus) label_->setBuddy(content);
  row->addWidget(label_, 0, Qt::AlignTop);
  row->addWidget(content, 0, Qt::AlignTop);
  row->addStretch(1);
}
