/*
 * Builds the button row that flips help mode and opens the help window. A click on the switch only
 * flips the shared flag; the look follows from HelpMode::changed, which runs refresh(), so a flip
 * made elsewhere restyles it too.
 */
#include "app/screens/shell/help_mode_button.h"

#include "app/screens/shell/help_mode.h"
#include "app/screens/shell/help_texts.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QPushButton>

HelpModeButton::HelpModeButton(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  allHelp_ = new QPushButton(QStringLiteral("Toute l'aide…"), this);
  switch_ = new QPushButton(this);
  switch_->setFont(Theme::font(13, QFont::DemiBold));
  switch_->setToolTip(HelpTexts::helpMode());
  row->addWidget(allHelp_);
  row->addWidget(switch_);
  connect(allHelp_, &QPushButton::clicked, this, [this] {
    // Read at click time, so a callback set after construction is the one that runs.
    if (openHelpWindow_) openHelpWindow_();
  });
  connect(switch_, &QPushButton::clicked, this, [] { HelpMode::toggle(); });
  connect(HelpMode::instance(), &HelpMode::changed, this, &HelpModeButton::refresh);
  refresh();
}

void HelpModeButton::setOpenHelpWindow(std::function<void()> open) {
  openHelpWindow_ = std::move(open);
  refresh();
}

void HelpModeButton::refresh() {
  const bool on = HelpMode::isOn();
  // Depends on the callback as well as the mode, which is why setOpenHelpWindow() refreshes.
  allHelp_->setVisible(on && openHelpWindow_);
  if (on) {
    switch_->setIcon(Icons::icon(QStringLiteral("questionmark.circle.fill"), Theme::bg()));
    switch_->setText(QStringLiteral("Mode aide : survole un bouton"));
    QPalette tinted = switch_->palette();
    tinted.setColor(QPalette::Button, Theme::accent());
    tinted.setColor(QPalette::ButtonText, Theme::bg());
    switch_->setPalette(tinted);
  } else {
    switch_->setIcon(Icons::icon(QStringLiteral("questionmark.circle")));
    switch_->setText(QStringLiteral("Aide"));
    // An empty palette drops the tint and returns to the inherited colours.
    switch_->setPalette(QPalette());
  }
  // The label and the visible buttons have changed, and so has the width needed.
  adjustSize();
}
