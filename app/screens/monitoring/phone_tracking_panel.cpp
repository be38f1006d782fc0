/*
 * Shows the address of the status page as a QR code for a phone, in a card that a button opens as
 * a popup. Signals from the page, the tunnel and the settings all lead to the panel's refresh(),
 * which picks the address to show, hands the finished texts and image to the card and rebuilds the
 * card's menu. The card keeps no link to the models: a click on its switch goes out as a signal,
 * and the panel stores the wanted value, applies it to the tunnel and redraws. A hidden panel
 * draws nothing, so the popup has to be shown before it is measured and placed.
 */
#include "app/screens/monitoring/phone_tracking_panel.h"

#include "app/model/settings_model.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "app/status_page/status_page_server.h"
#include "app/status_page/tunnel.h"
#include "common/platform_words.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

SuiviPhonePopover::SuiviPhonePopover(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("suiviPhone"));
  setFixedWidth(320);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Theme::panel());
  setPalette(pal);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);

  auto* header = new QHBoxLayout;
  auto* title = new QLabel(this);
  title->setText(PlatformWords::apply(QStringLiteral("Suivi sur iPhone")));
  title->setFont(Theme::font(14, QFont::Bold));
  auto* phone = new QLabel(this);
  phone->setPixmap(Icons::icon("iphone"_sym).pixmap(16, 16));
  header->addWidget(phone);
  header->addWidget(title);
  header->addStretch(1);
  more_ = new QToolButton(this);
  more_->setIcon(Icons::icon("ellipsis.circle"_sym));
  more_->setIconSize(QSize(16, 16));
  more_->setAutoRaise(true);
  more_->setAccessibleName(QStringLiteral("Adresse, nouveau code…"));
  helpAide(more_, QStringLiteral("Adresse, nouveau code…"));
  menu_ = new QMenu(this);
  connect(more_, &QToolButton::clicked, this, [this] {
    // The property is written by set(); before the first set() it is unset and reads as false, so
    // a click does nothing. popup() returns at once, and the menu opens under the button's lower
    // left corner.
    if (more_->property("showsMenu").toBool()) menu_->popup(more_->mapToGlobal(QPoint(0, more_->height())));
  });
  header->addWidget(more_);
  column->addLayout(header);

  // The code on a white square: its quiet zone.
  code_ = new QLabel(this);
  // The 10 px of padding on both sides leave 260 - 20 = 240 px, the size set() scales the code to.
  // Change the three numbers together.
  code_->setFixedSize(260, 260);
  code_->setAlignment(Qt::AlignCenter);
  code_->setStyleSheet(QStringLiteral("background: white; border-radius: 12px; padding: 10px;"));
  column->addWidget(code_, 0, Qt::AlignHCenter);

  caption_ = Theme::label(QString(), {13, QFont::DemiBold, Theme::text(), true, true}, this);
  caption_->setAlignment(Qt::AlignCenter);
  column->addWidget(caption_);
  warning_ = Theme::label(QString(), {12, QFont::DemiBold, Theme::orange(), true, true}, this);
  warning_->setAlignment(Qt::AlignCenter);
  column->addWidget(warning_);

  // The switch: a flat button holding its mark and its text, which wraps.
  switch_ = new QPushButton(this);
  switch_->setObjectName(QStringLiteral("everywhereSwitch"));
  switch_->setFlat(true);
  // A check box to assistive technology, its state said: it is one, drawn by hand.
  switch_->setCheckable(true);
  switch_->setCursor(Qt::PointingHandCursor);
  const QString switchText = QStringLiteral("De partout en 4G/5G (expérimental, sans garantie, service Cloudflare)");
  switch_->setAccessibleName(switchText);
  // QPushButton works out its size hint from its own text and icon, and here it has neither: the
  // minimum height set below keeps room for the label laid out inside it.
  auto* inside = new QHBoxLayout(switch_);
  inside->setContentsMargins(0, 2, 0, 2);
  inside->setSpacing(6);
  mark_ = new QLabel(switch_);
  mark_->setFixedSize(14, 14);
  inside->addWidget(mark_, 0, Qt::AlignTop);
  switchText_ = Theme::label(switchText, {12, QFont::Normal, Theme::secondary(), true, true}, switch_);
  // The text and the mark lie over the button; letting the mouse through makes a click on them a
  // click on the switch.
  switchText_->setAttribute(Qt::WA_TransparentForMouseEvents);
  mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
  inside->addWidget(switchText_, 1);
  switch_->setMinimumHeight(34);
  helpAide(switch_,
           QStringLiteral(
               "Expérimental, sans garantie (service Cloudflare). L’adresse change si Vantel ou Internet redémarre."));
  // A checkable button has already toggled itself when clicked comes, so the wanted value is taken
  // from everywhere_, the last one drawn, and not from the button. With everywhere_ false a click
  // emits true; everywhere_ itself changes only when set() is called back, which also realigns the
  // check.
  connect(switch_, &QPushButton::clicked, this, [this] { emit everywhereChanged(!everywhere_); });
  column->addWidget(switch_);
}

void SuiviPhonePopover::set(const std::optional<QImage>& qr, const QString& caption,
                            const std::optional<QString>& warning, bool everywhere, bool showsMenu) {
  // Without a usable image the label is emptied, so that a code for an address that no longer
  // holds does not stay on screen. The fast transformation does not smooth, which keeps the edges
  // of the modules sharp for a camera.
  if (qr && !qr->isNull())
    code_->setPixmap(QPixmap::fromImage(qr->scaled(240, 240, Qt::KeepAspectRatio, Qt::FastTransformation)));
  else
    code_->setPixmap(QPixmap());
  caption_->setText(caption);
  warning_->setVisible(warning.has_value());
  warning_->setText(warning.value_or(QString()));
  everywhere_ = everywhere;
  switch_->setChecked(everywhere);
  mark_->setPixmap(Icons::icon(everywhere ? "checkmark.square.fill"_sym : "square"_sym,
                               everywhere ? Theme::accent() : Theme::secondary())
                       .pixmap(14, 14));
  Theme::setColour(switchText_, everywhere ? Theme::accent() : Theme::secondary());
  // The card is 320 wide: its height follows its wrapped texts.
  if (layout()->hasHeightForWidth()) setFixedHeight(layout()->heightForWidth(320));
  // Read by the click handler of more_. When false the icon is dimmed and the click opens nothing,
  // though the button itself stays enabled.
  more_->setProperty("showsMenu", showsMenu);
  more_->setIcon(Icons::icon("ellipsis.circle"_sym, showsMenu ? Theme::text() : Theme::secondary()));
}

// The three models are kept by reference and must outlive the panel. Nothing is drawn here: the
// first drawing comes with showEvent().
PhoneTrackingPanel::PhoneTrackingPanel(SettingsModel& settings, StatusPageServer& page, Tunnel& tunnel, QWidget* parent)
    : QWidget(parent), settings_(settings), page_(page), tunnel_(tunnel) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  popover_ = new SuiviPhonePopover(this);
  layout->addWidget(popover_);
  connect(popover_, &SuiviPhonePopover::everywhereChanged, this, [this](bool on) {
    // The order matters: apply() is given no value, so the flag is stored before it is called. The
    // refresh() that ends the handler redraws the switch even if neither call has sent a signal.
    settings_.changeSettings([on](AppSettings& s) { s.statusPagePublic = on; });
    tunnel_.apply();
    refresh();
  });
  connect(&page_, &StatusPageServer::changed, this, &PhoneTrackingPanel::refresh);
  connect(&tunnel_, &Tunnel::changed, this, &PhoneTrackingPanel::refresh);
  connect(&settings_, &SettingsModel::settingsChanged, this, &PhoneTrackingPanel::refresh);
}

void PhoneTrackingPanel::showEvent(QShowEvent* event) {
  // The widget already counts as visible here, so refresh() passes its guard and catches up with
  // the changes signalled while the panel was hidden.
  QWidget::showEvent(event);
  refresh();
}

std::optional<QString> PhoneTrackingPanel::publicAddress() const {
  // The tunnel's URL followed by the page's key as the k parameter; a new key therefore makes a
  // new address. The setting is not looked at here, everywhere() adds it.
  if (!tunnel_.publicURL()) return std::nullopt;
  return *tunnel_.publicURL() + QStringLiteral("/?k=") + page_.key();
}

bool PhoneTrackingPanel::everywhere() const {
  // Both are needed. Switched on with no tunnel URL yet, or switched off while the URL is still
  // there, this is false and the code carries the local address.
  return publicAddress().has_value() && settings_.settings().statusPagePublic;
}

std::optional<QString> PhoneTrackingPanel::localAddress() const {
  // Until the page listens and its key is read, the address would carry port 0 or no key: nothing a phone can open.
  if (!page_.running() || page_.boundPort() == 0 || page_.key().isEmpty()) return std::nullopt;
  return page_.url();
}

std::optional<QString> PhoneTrackingPanel::shownAddress() const {
  return everywhere() ? publicAddress() : localAddress();
}

std::optional<QString> PhoneTrackingPanel::warning() const {
  // The first reason that applies wins. A changed address comes before the rest, since the phone
  // still holds the old one. With the switch off, or the public address ready, only the page's own
  // problem matters. Switched on, with no URL and no problem on either side, the last line says
  // the access is still opening.
  if (tunnel_.addressChanged()) return QStringLiteral("Nouvelle adresse : rescanne le QR");
  if (!settings_.settings().statusPagePublic || publicAddress()) return page_.problem();
  // The tunnel opens only to a page that serves: while the page cannot, its reason is why no access comes.
  if (!page_.running() && page_.problem()) return page_.problem();
  if (tunnel_.problem()) return tunnel_.problem();
  return QStringLiteral("Ouverture de l'accès de partout…");
}

void PhoneTrackingPanel::refresh() {
  // Drawn only on the screen: the address shown is what makes the page's key worth storing.
  if (!isVisible()) return;
  page_.shown();
  // The caption follows the address really drawn, the switch follows the stored setting. While the
  // tunnel opens, the switch is ticked and the caption still says "même Wi-Fi".
  const bool all = everywhere();
  const std::optional<QString> address = shownAddress();
  const QImage qr = address ? StatusPageServer::qr(*address) : QImage();
  popover_->set(qr.isNull() ? std::nullopt : std::optional<QImage>(qr),
                QStringLiteral("Scanne avec ton téléphone") +
                    (all ? QStringLiteral(" · de partout") : QStringLiteral(" · même Wi-Fi")),
                warning(), settings_.settings().statusPagePublic, true);
  fillMenu();
}

void PhoneTrackingPanel::fillMenu() {
  QMenu* menu = popover_->menu();
  // Built again at each refresh: clear() deletes the actions the menu owns, and their connections
  // go with them. The copy actions capture their address by value, so they copy the one known at
  // the last redraw. Without a local address the first entry is greyed; the public one is left out
  // altogether when there is none.
  menu->clear();
  const std::optional<QString> local = localAddress();
  QAction* copyLocal = menu->addAction(QStringLiteral("Copier l'adresse Wi-Fi"));
  copyLocal->setEnabled(local.has_value());
  if (local)
    connect(copyLocal, &QAction::triggered, this, [local] {
      QGuiApplication::clipboard()->clear();
      QGuiApplication::clipboard()->setText(*local);
    });
  if (const auto pub = publicAddress())
    connect(menu->addAction(QStringLiteral("Copier l'adresse de partout")), &QAction::triggered, this, [pub] {
      QGuiApplication::clipboard()->clear();
      QGuiApplication::clipboard()->setText(*pub);
    });
  if (tunnel_.addressChanged())
    connect(menu->addAction(QStringLiteral("J'ai rescanné le QR")), &QAction::triggered, this,
            [this] { tunnel_.setAddressChanged(false); });
  menu->addSeparator();
  connect(menu->addAction(QStringLiteral("Nouveau code (coupe l'accès aux anciens liens)")), &QAction::triggered, this,
          [this] { page_.newKey(); });
}

IPhoneButton::IPhoneButton(SettingsModel& settings, StatusPageServer& page, Tunnel& tunnel, QWidget* parent)
    : QToolButton(parent), settings_(settings), page_(page), tunnel_(tunnel) {
  setText(PlatformWords::apply(QStringLiteral("iPhone")));
  setIcon(Icons::icon("qrcode"_sym));
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setAccessibleName(PlatformWords::apply(QStringLiteral("iPhone")));
  helpAide(this, QStringLiteral("Suivre le tournage sur ton téléphone"));
  connect(this, &QToolButton::clicked, this, &IPhoneButton::open);
}

void IPhoneButton::open() {
  // One popup at a time. Closing deletes it along with its panel, which empties popup_, and the
  // next click builds a new one.
  if (popup_) {
    popup_->raise();
    return;
  }
  auto* popup = new QWidget(this, Qt::Popup);
  popup->setAttribute(Qt::WA_DeleteOnClose);
  popup->setAccessibleName(PlatformWords::apply(QStringLiteral("Suivi sur iPhone")));
  auto* layout = new QVBoxLayout(popup);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new PhoneTrackingPanel(settings_, page_, tunnel_, popup));
  // The panel fills itself as it is shown: sized and placed after.
  popup->show();
  popup->adjustSize();
  // Below the button, its arrow on the button's bottom edge; kept on the screen.
  QPoint at = mapToGlobal(QPoint(width() / 2 - popup->width() / 2, height()));
  // With an area from 0 to 1919 and a popup 320 wide, x stays between 0 and 1599. On a screen
  // narrower than the popup the upper bound would fall below the lower one, which std::clamp does
  // not allow: the inner max prevents it, and the left edge wins.
  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - popup->width())));
  }
  popup->move(at);
  popup_ = popup;
}
