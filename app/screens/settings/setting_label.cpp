/*
 * Stacks two wrapping text lines in one widget that settings rows place beside their controls; the
 * constructor fills both, and the setters rewrite the texts in place, so a stepper's redraw can
 * change its title without rebuilding the row.
 */
#include "app/screens/settings/setting_label.h"

#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/theme.h"

#include <QLabel>
#include <QVBoxLayout>

SettingLabel::SettingLabel(const QString& title, const QString& help, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 6, 0, 6);
  column->setSpacing(2);
  title_ = new QLabel(title, this);
  title_->setFont(Theme::font(13));
  title_->setWordWrap(true);
  help_ = new QLabel(help, this);
  help_->setFont(Theme::font(11));
  help_->setWordWrap(true);
  // Edits a copy and sets it back, because palette() returns a const reference.
  QPalette p = help_->palette();
  p.setColor(QPalette::WindowText, Theme::secondary());
  help_->setPalette(p);
  column->addWidget(title_);
  column->addWidget(help_);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  HelpBubble::attach(this, QString(), help, title);
}

void SettingLabel::setTitle(const QString& title) { title_->setText(title); }
void SettingLabel::setHelp(const QString& help) { help_->setText(help); }
