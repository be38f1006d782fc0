/*
 * Builds a fold whose state lives in the settings and not in the widget: isOpen() reads the key
 * again at each call, setOpen() writes it and then redraws. The constructor reads it once to draw
 * the first state.
 */
#include "app/screens/settings/advanced_options.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "app/state/settings_writer.h"

#include <QSettings>
#include <QToolButton>
#include <QVBoxLayout>

AdvancedOptions::AdvancedOptions(QString key, QWidget* parent) : QWidget(parent), key_(std::move(key)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  button_ = new QToolButton(this);
  button_->setObjectName(QStringLiteral("advancedOptions"));
  button_->setText(QStringLiteral("Options avancées"));
  button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button_->setAutoRaise(true);
  button_->setCursor(Qt::PointingHandCursor);
  button_->setFont(Theme::font(13, QFont::DemiBold));
  column->addWidget(button_, 0, Qt::AlignLeft);
  content_ = new QWidget(this);
  contentLayout_ = new QVBoxLayout(content_);
  contentLayout_->setContentsMargins(0, 0, 0, 0);
  contentLayout_->setSpacing(18);
  column->addWidget(content_);
  connect(button_, &QToolButton::clicked, this, [this] { setOpen(!isOpen()); });
  // Needs button_ and content_, both made above, and writes nothing back to the settings.
  showContent(isOpen());
}

bool AdvancedOptions::isOpen() const { return SettingsWriter::value(key_, false).toBool(); }

void AdvancedOptions::setOpen(bool open) {
  // The view follows the argument rather than a read back, so it does not depend on when the
  // background write lands.
  SettingsWriter::setInBackground(key_, open);
  showContent(open);
}

void AdvancedOptions::showContent(bool open) {
  button_->setIcon(
      Icons::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), Theme::secondary()));
  content_->setVisible(open);
}
