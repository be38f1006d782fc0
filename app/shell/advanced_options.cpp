/*
 * Builds a foldable section: a flat button as the header row, with the caller's content under it.
 * A click inverts the state stored in QSettings under the section's key, then applies it through
 * unfold(), which the constructor also calls to restore the last state. No member holds the open
 * state, so two sections with the same key share it, but each redraws only on its own click.
 */
#include "app/shell/advanced_options.h"

#include "app/shell/icons.h"
#include "app/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTransform>
#include <QVBoxLayout>

AdvancedOptions::AdvancedOptions(const QString& key, QWidget* content, QWidget* parent)
    : QWidget(parent), key_(key), content_(content) {
  setObjectName(QStringLiteral("advancedOptions"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  // The whole row takes the click, the space between the text and the chevron included.
  auto* row = new QPushButton(this);
  row->setObjectName(QStringLiteral("advancedToggle"));
  row->setFlat(true);
  row->setCursor(Qt::PointingHandCursor);
  row->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
  row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  row->setMinimumHeight(24);
  auto* inside = new QHBoxLayout(row);
  inside->setContentsMargins(0, 0, 0, 0);
  auto* text = new QLabel(QStringLiteral("Options avancées"), row);
  text->setFont(Theme::font(13));
  text->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(Theme::secondary())));
  chevron_ = new QLabel(row);
  // The labels lie over the button, so they pass mouse events on for a click on them to land on
  // it.
  for (QLabel* l : {text, chevron_}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  inside->addWidget(text);
  inside->addStretch(1);
  inside->addWidget(chevron_);
  toggle_ = row;
  column->addWidget(row);
  if (content_) {
    // Reparenting makes this widget the owner of the content, which is deleted with it.
    content_->setParent(this);
    column->addWidget(content_);
  }
  connect(row, &QPushButton::clicked, this, [this] {
    const bool open = !isOpen();
    QSettings().setValue(key_, open);
    unfold(open);
  });
  unfold(isOpen());
}

// A key never written reads as false, so a section starts folded.
bool AdvancedOptions::isOpen() const { return QSettings().value(key_, false).toBool(); }

void AdvancedOptions::unfold(bool open) {
  // The chevron points down while open: the right-pointing one turned a quarter.
  const QPixmap right = Icons::pixmap(QStringLiteral("chevron.right"), 12, Theme::secondary(), devicePixelRatioF());
  chevron_->setPixmap(open ? right.transformed(QTransform().rotate(90)) : right);
  if (content_) content_->setVisible(open);
}
