/*
 * Draws import progress into the tray icon and places the panel next to it when clicked. The label
 * follows the jobs: jobsChanged leads to refreshLabel(), which sets both the pixmap and the
 * tooltip. Both the icon and the panel may be null, and each path that uses one tests it first.
 */
#include "app/screens/menubar/menu_bar_extra.h"

#include "app/menubar/menu_bar_activity.h"
#include "app/screens/menubar/menu_bar_panel.h"
#include "app/model/imports_model.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

MenuBarExtra::MenuBarExtra(const ImportsModel& imports, QSystemTrayIcon* icon, MenuBarPanel* panel, QObject* parent)
    : QObject(parent), imports_(imports), icon_(icon), panel_(panel) {
  connect(&imports_, &ImportsModel::jobsChanged, this, &MenuBarExtra::refreshLabel);
  if (icon_) {
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) open();
    });
    // Shown only where a tray exists; open() still works without one and then uses the screen's
    // corner.
    if (QSystemTrayIcon::isSystemTrayAvailable()) icon_->show();
  }
  refreshLabel();
}

MenuBarExtra::~MenuBarExtra() = default;

QPixmap MenuBarExtra::labelPixmap() const {
  const MenuBarActivity::Label label = MenuBarActivity::label(imports_.jobs());
  const int h = 22;
  QFont font = Theme::font(12, QFont::DemiBold);
  font.setFamily(QStringLiteral("DejaVu Sans Mono"));  // fixed-width digits: the label does not jitter
  const int textWidth = label.text ? QFontMetrics(font).horizontalAdvance(*label.text) : 0;
  // A square of 22 without text; a text 30 wide gives 22 + 3 + 30 = 55.
  QPixmap pixmap(h + (label.text ? 3 + textWidth : 0), h);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.drawPixmap(0, 2, Icons::pixmap(label.symbol, h - 4, Theme::accent()));
  if (label.text) {
    p.setFont(font);
    p.setPen(Theme::text());
    p.drawText(QRect(h + 3, 0, textWidth, h), Qt::AlignVCenter | Qt::AlignLeft, *label.text);
  }
  return pixmap;
}

void MenuBarExtra::refreshLabel() {
  if (!icon_) return;
  icon_->setIcon(QIcon(labelPixmap()));
  const MenuBarActivity::Label label = MenuBarActivity::label(imports_.jobs());
  icon_->setToolTip(label.text ? QStringLiteral("Vantel Studio · ") + *label.text : QStringLiteral("Vantel Studio"));
}

void MenuBarExtra::open() {
  if (!panel_) return;
  // The order matters: aboutToShow() may change the disk choice that refresh() draws, and
  // refresh() sets the size the placement below reads.
  panel_->aboutToShow();
  panel_->refresh();
  const QSize size = panel_->size();
  const QRect iconAt = icon_ ? icon_->geometry() : QRect();
  QScreen* screen = iconAt.isValid() ? QGuiApplication::screenAt(iconAt.center()) : nullptr;
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
  QPoint at;
  if (iconAt.isValid()) {
    // Under the icon when it sits in the top half of the screen, above it otherwise.
    at = QPoint(iconAt.center().x() - size.width() / 2,
                iconAt.center().y() < area.center().y() ? iconAt.bottom() + 4 : iconAt.top() - 4 - size.height());
  } else {
    at = QPoint(area.right() - size.width() - 8, area.top() + 8);
  }
  // Keeps the panel inside the usable area. On a screen from 0 to 1919, an icon centred at 1900
  // asks for x = 1900 - 160 = 1740 and gets 1919 - 320 = 1599.
  at.setX(qBound(area.left(), at.x(), area.right() - size.width()));
  at.setY(qBound(area.top(), at.y(), area.bottom() - size.height()));
  panel_->move(at);
  panel_->show();
  panel_->raise();
  panel_->activateWindow();
}

void MenuBarExtra::openAsIfClicked() {
  // Without a tray there is no icon to click: the panel opens only from the window's menu.
  if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
  open();
}
