/*
 * Shows messages through a tray icon that stays hidden until the first show(), and turns clicks on
 * the icon or its message into windowWanted.
 */
#include "app/screens/shell/tray_notices.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "common/edition.h"

#include <QSystemTrayIcon>

TrayNotices::TrayNotices(QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon(this)) {
  icon_->setIcon(Icons::icon(QStringLiteral("sdcard.fill"), Theme::accent()));
  icon_->setToolTip(Edition::name);
  connect(icon_, &QSystemTrayIcon::messageClicked, this, &TrayNotices::windowWanted);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // The flag is read at each click, so setClickOpensWindow() acts at once; clicks on a message
    // don't consult it.
    if (clickOpensWindow_ && (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick))
      emit windowWanted();
  });
}

TrayNotices::~TrayNotices() = default;

void TrayNotices::show(const QString& title, const QString& body) {
  // A message needs a visible icon.
  if (!icon_->isVisible()) icon_->show();
  icon_->showMessage(title, body, QSystemTrayIcon::Information, 10'000);
  emit shown(title, body);
}
