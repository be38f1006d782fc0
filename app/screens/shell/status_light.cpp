/*
 * Lays the row out once, in the constructor: dot, title, a stretch that takes the spare width,
 * then the detail. The accessors read the labels back, so they return the text as shown, which can
 * differ from the strings passed in.
 */
#include "app/screens/shell/status_light.h"

#include "common/shown_name.h"

#include "app/screens/shell/colour_dot.h"
#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>

StatusLight::StatusLight(const QColor& colour, const QString& title, const QString& detail, QWidget* parent)
    : QWidget(parent), colour_(colour) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new ColourDot(colour, 8, {8, 8}, this), 0, Qt::AlignVCenter);
  // A row names cards, disks, computers and the copies that wait for them: one line, each as it is written.
  title_ = new QLabel(ShownName::of(title), this);
  // Left on automatic, a label would render a name containing tags as markup.
  title_->setTextFormat(Qt::PlainText);
  title_->setFont(Theme::font(12));
  row->addWidget(title_);
  row->addStretch(1);
  detail_ = new QLabel(ShownName::of(detail), this);
  detail_->setTextFormat(Qt::PlainText);
  detail_->setFont(Theme::font(11));
  QPalette p = detail_->palette();
  p.setColor(QPalette::WindowText, Theme::secondary());
  detail_->setPalette(p);
  // Hidden rather than left out when empty, so detail() still has a label to read.
  detail_->setVisible(!detail.isEmpty());
  row->addWidget(detail_);
}

QString StatusLight::title() const { return title_->text(); }
QString StatusLight::detail() const { return detail_->text(); }
