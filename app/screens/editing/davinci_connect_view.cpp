/*
 * Builds its widgets once, in the constructor, and afterwards rewrites their texts, colours and
 * visibility in redraw(), from a DaVinciLink worked out afresh from the settings and the server.
 * Signals from either one are gathered into a single redraw at the next turn of the event loop.
 * Coming on screen has the server read its facts and then probe, and the view follows when the
 * server says it changed. The page, the server's start and the station count go through the
 * Actions handed in, while the check, the library field and the copy act directly on the server,
 * the settings and the clipboard.
 */
#include "app/screens/editing/davinci_connect_view.h"

#include "app/editing/resolve_server.h"
#include "app/model/settings_model.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/status_light.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "core/integrations/resolve_server_probe.h"
#include "platform/async.h"
#include "platform/child_process.h"
#include "platform/file_manager.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a light added
// later; the last return only serves a value outside the enum.
QColor lightColour(DaVinciLink::Light light) {
  switch (light) {
    case DaVinciLink::Light::ok: return Theme::greenDot();
    case DaVinciLink::Light::warn: return Theme::orange();
    case DaVinciLink::Light::off: return Theme::secondary();
  }
  return Theme::secondary();
}

// The accent is written into the sheet when the button is made; redraw() doesn't write it again.
QPushButton* prominent(const QString& text, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setCursor(Qt::PointingHandCursor);
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: rgb(26,15,8); border-radius: 6px; padding: 4px "
                                  "12px; }")
                       .arg(Theme::css(Theme::accent())));
  return b;
}

}  // namespace

QString DaVinciConnectView::downloadPage() {
  return QStringLiteral("https://www.blackmagicdesign.com/support/family/davinci-resolve-and-fusion");
}

// The default Actions of the constructor; a test passes its own, so that no browser or service is
// started.
DaVinciConnectView::Actions DaVinciConnectView::systemActions() {
  Actions a;
  a.openPage = [](const QString& url) { FileManager::openLink(QUrl(url)); };
  a.openServer = [] {
    // Where the service is is looked up off the main thread; systemd asks for the right to start it.
    Async::run([] {
      // The list holds the program first, then its arguments. An empty one means there is nothing
      // to start, and first() must not be called on it.
      const QStringList command = ResolveServerProbe::openServerCommand();
      if (command.isEmpty()) return;
      try {
        ChildProcess::launch(command.first(), command.mid(1));
      } catch (const std::exception&) {
        // Nothing is reported: the next probe says whether it answers.
      }
    });
  };
  // No station is counted here; redraw() raises the 0 to 1 before showing it.
  a.stations = [] { return 0; };
  return a;
}

// The settings and the server are kept as references, so both must outlive the view. The signals
// are connected and the first redraw() is made at the very end, because redraw() touches nearly
// every widget created above.
DaVinciConnectView::DaVinciConnectView(SettingsModel& settings, ResolveServer& server, Actions actions, QWidget* parent)
    : QWidget(parent), settings_(settings), server_(server), actions_(std::move(actions)) {
  setObjectName(QStringLiteral("davinciConnect"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(10);

  // The light is replaced at each redraw; this holder stays, so that the new one always lands at
  // the top of the column.
  lightHolder_ = new QWidget(this);
  auto* lightLine = new QHBoxLayout(lightHolder_);
  lightLine->setContentsMargins(0, 0, 0, 0);
  column->addWidget(lightHolder_);

  // The diagram: the central computer, the link, the stations.
  auto* diagram = new QHBoxLayout;
  diagram->setSpacing(10);
  central_ = Theme::label(QString(), {.size = 12}, this);
  linkLabel_ = Theme::label(QString(), {.size = 11}, this);
  linkLabel_->setObjectName(QStringLiteral("davinciLink"));
  stations_ = Theme::label(QString(), {.size = 12}, this);
  stations_->setObjectName(QStringLiteral("davinciStations"));
  auto* centralIcon = new QLabel(this);
  centralIcon->setPixmap(Icons::pixmap(QStringLiteral("server.rack"), 18, Theme::secondary(), devicePixelRatioF()));
  auto* stationsIcon = new QLabel(this);
  stationsIcon->setPixmap(
      Icons::pixmap(QStringLiteral("desktopcomputer"), 18, Theme::secondary(), devicePixelRatioF()));
  diagram->addWidget(centralIcon);
  diagram->addWidget(central_);
  diagram->addWidget(linkLabel_);
  diagram->addWidget(stationsIcon);
  diagram->addWidget(stations_);
  diagram->addStretch(1);
  column->addLayout(diagram);

  line_ = Theme::label(QString(), {.size = 11, .colour = Theme::secondary(), .wrap = true, .plain = true}, this);
  line_->setObjectName(QStringLiteral("davinciLine"));
  column->addWidget(line_);

  auto* buttons = new QHBoxLayout;
  download_ = prominent(QStringLiteral("Télécharger chez Blackmagic"), this);
  openServer_ = prominent(QStringLiteral("Ouvrir le serveur"), this);
  check_ = new QPushButton(QStringLiteral("Vérifier"), this);
  check_->setFlat(true);
  check_->setCursor(Qt::PointingHandCursor);
  check_->setStyleSheet(Theme::textButtonSheet(Theme::accent()));
  for (QPushButton* b : {download_, openServer_, check_}) buttons->addWidget(b);
  buttons->addStretch(1);
  column->addLayout(buttons);
  // Calling an empty std::function throws, so an action left unset makes its button do nothing
  // instead.
  connect(download_, &QPushButton::clicked, this, [this] {
    if (actions_.openPage) actions_.openPage(downloadPage());
  });
  connect(openServer_, &QPushButton::clicked, this, [this] {
    if (actions_.openServer) actions_.openServer();
  });
  connect(check_, &QPushButton::clicked, this, [this] { server_.check(); });

  libraryRow_ = new QWidget(this);
  auto* libraryLine = new QHBoxLayout(libraryRow_);
  libraryLine->setContentsMargins(0, 0, 0, 0);
  libraryLine->addWidget(new SettingLabel(QStringLiteral("Bibliothèque du serveur"),
                                          QStringLiteral("Son nom dans DaVinci Resolve Project Server."), libraryRow_),
                         1);
  library_ = new QLineEdit(libraryRow_);
  library_->setObjectName(QStringLiteral("serverLibrary"));
  library_->setAccessibleName(QStringLiteral("Bibliothèque du serveur"));
  library_->setMinimumWidth(160);
  libraryLine->addWidget(library_);
  column->addWidget(libraryRow_);
  // textEdited comes from the user's typing only, not from setText(), so the text redraw() puts in
  // the field isn't written back to the settings. Each keystroke is stored at once; there is no
  // step to confirm.
  connect(library_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    settings_.changeSettings([&](AppSettings& s) { s.resolveServerLibrary = typed; });
  });

  detailsHolder_ = new QWidget(this);
  auto* detailsColumn = new QVBoxLayout(detailsHolder_);
  detailsColumn->setContentsMargins(0, 0, 0, 0);
  details_ = new QToolButton(detailsHolder_);
  details_->setObjectName(QStringLiteral("davinciDetails"));
  details_->setText(QStringLiteral("Détails"));
  details_->setCheckable(true);
  details_->setAutoRaise(true);
  details_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  details_->setIcon(Icons::icon(QStringLiteral("chevron.right"), Theme::secondary()));
  detailsColumn->addWidget(details_, 0, Qt::AlignLeft);
  detailsBody_ = new QWidget(detailsHolder_);
  auto* body = new QVBoxLayout(detailsBody_);
  body->setContentsMargins(0, 4, 0, 0);
  body->setSpacing(6);
  body->addWidget(
      Theme::label(QStringLiteral("Pour voir la bibliothèque dans la liste de DaVinci : Bibliothèques de "
                                  "projets › + Ajouter › Réseau, puis colle l'adresse et le nom ci-dessous."),
                   {.size = 11, .colour = Theme::secondary(), .wrap = true}, detailsBody_));
  auto* addressLine = new QHBoxLayout;
  address_ = new QLabel(detailsBody_);
  address_->setObjectName(QStringLiteral("davinciAddress"));
  address_->setTextFormat(Qt::PlainText);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  mono.setPixelSize(12);
  address_->setFont(mono);
  address_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  addressLine->addWidget(address_, 1);
  copy_ = new QPushButton(QStringLiteral("Copier l'adresse"), detailsBody_);
  copy_->setObjectName(QStringLiteral("davinciCopy"));
  addressLine->addWidget(copy_);
  body->addLayout(addressLine);
  // Starts hidden to agree with the unchecked button: toggled only fires on a change, so nothing
  // else would bring the two into step.
  detailsBody_->hide();
  detailsColumn->addWidget(detailsBody_);
  column->addWidget(detailsHolder_);
  connect(details_, &QToolButton::toggled, this, [this](bool open) {
    details_->setIcon(
        Icons::icon(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), Theme::secondary()));
    detailsBody_->setVisible(open);
  });
  connect(copy_, &QPushButton::clicked, this, [this] {
    QClipboard* board = QApplication::clipboard();
    board->clear();
    board->setText(shownHost());
  });

  // One change can bring several signals. The first books a redraw and the others find pending_
  // set, so the view is drawn once, after the current event has been handled. The timer is tied to
  // this view and doesn't fire once the view is gone.
  const auto later = [this] {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { redraw(); });
  };
  connect(&settings_, &SettingsModel::settingsChanged, this, later);
  connect(&server_, &ResolveServer::changed, this, later);
  // Called directly rather than through the timer, so the view has its light and texts before it
  // is first shown.
  redraw();
}

// Any role other than central and monteur counts as alone, whatever the server answers: a
// stationArchive with a reachable server still reads as alone.
DaVinciLink DaVinciConnectView::link() const {
  DaVinciLink::Role role = DaVinciLink::Role::alone;
  switch (settings_.settings().eventRole) {
    case StationRole::central: role = DaVinciLink::Role::central; break;
    case StationRole::monteur: role = DaVinciLink::Role::monteur; break;
    default: break;
  }
  return DaVinciLink::state(role, server_.projectServerInstalled(), server_.reachable(), server_.publishedHost(),
                            server_.library());
}

// A host gives its first network address, since its own host() may be a loopback that is of no use
// to another computer. The address list can still be empty until the facts have been read, and
// host() stands in for it meanwhile.
QString DaVinciConnectView::shownHost() const {
  if (server_.role() == ResolveServerPlace::ceMac && !server_.addresses().isEmpty())
    return server_.addresses().first().ip;
  return server_.host();
}

void DaVinciConnectView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // What is installed, then a probe, each time the view comes on screen.
  server_.refreshFacts([this] { server_.check(); });
}

// The flag is cleared first, so a signal arriving during the drawing books another redraw instead
// of being lost.
void DaVinciConnectView::redraw() {
  pending_ = false;
  const DaVinciLink state = link();
  // Null the first time, which delete accepts. Later on, deleting the widget also takes it out of
  // the holder's layout. A pointer obtained from light() is therefore only good until the next
  // redraw.
  delete light_;
  light_ = new StatusLight(lightColour(state.light()), state.title(), QString(), lightHolder_);
  light_->setObjectName(QStringLiteral("davinciLight"));
  lightHolder_->layout()->addWidget(light_);

  const bool connected = state.isConnected();
  central_->setText(QStringLiteral("Ordinateur central · 1"));
  Theme::setColour(central_, connected ? Theme::text() : Theme::secondary());
  linkLabel_->setText(connected ? QStringLiteral("— une bibliothèque —") : QStringLiteral("— chacun la sienne —"));
  // Three cases: no value means the link can't be judged and stays grey, true is green, false is
  // red.
  const std::optional<bool> ok = state.linkOk();
  Theme::setColour(linkLabel_, !ok ? Theme::secondary() : (*ok ? Theme::green() : Theme::red()));
  const int seen = actions_.stations ? actions_.stations() : 0;
  // At least one station is always shown: 0 seen gives "Postes · 1", 3 seen gives "Postes · 3".
  stations_->setText(QStringLiteral("Postes · ") + QString::number(std::max(seen, 1)));
  Theme::setColour(stations_, connected ? Theme::text() : Theme::secondary());
  line_->setText(state.line());

  const QList<DaVinciLink::Button> buttons = state.buttons();
  download_->setVisible(buttons.contains(DaVinciLink::Button::download));
  openServer_->setVisible(buttons.contains(DaVinciLink::Button::openServer));
  check_->setVisible(buttons.contains(DaVinciLink::Button::check));

  const bool central = settings_.settings().eventRole == StationRole::central;
  // Only the central computer names the library, and only once there is a server to hold it.
  // Installed but silent still shows the field; not installed hides it.
  libraryRow_->setVisible(central && state.kind != DaVinciLink::Kind::notInstalled);
  const QString stored = settings_.settings().resolveServerLibrary;
  // Writing into a field that has the focus would move the cursor or replace what is being typed.
  // A change made elsewhere meanwhile appears at the first redraw after the focus has left.
  if (library_->text() != stored && !library_->hasFocus()) library_->setText(stored);

  // Only the holder is hidden. The button keeps its checked state, so details left open are open
  // again when the link comes back.
  detailsHolder_->setVisible(connected);
  address_->setText(shownHost() + QStringLiteral(" · ") + server_.library());
}
