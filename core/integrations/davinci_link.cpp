/*
 * Reduces what is known about the shared DaVinci library to one kind, then derives everything the
 * status view shows from it. state() is the only place that weighs the role, the probe and the
 * published address; the light, texts, buttons and link read just the result. A new kind therefore
 * needs a look at each switch below, since some end in a default that would take it silently.
 */
#include "core/integrations/davinci_link.h"

#include "common/platform_words.h"

DaVinciLink DaVinciLink::state(Role role, bool installed, std::optional<bool> reachable,
                               const std::optional<QString>& publishedHost, const QString& library) {
  // No probe yet counts as no answer, so an editing station with a published address starts as
  // unreachable, not connected.
  const bool answers = reachable.value_or(false);
  switch (role) {
    case Role::alone: return {Kind::alone, {}, {}};
    case Role::monteur:
      // An empty address is treated like none: there is nothing to call unreachable.
      if (!publishedHost || publishedHost->isEmpty()) return {Kind::noServer, {}, {}};
      if (answers) return {Kind::connected, *publishedHost, library};
      return {Kind::unreachable, *publishedHost, {}};
    case Role::central:
      // A server that answers counts, even when its programs are not where we look.
      if (answers) return {Kind::connected, QStringLiteral("127.0.0.1"), library};
      // Here the server did not answer, so being installed decides whether the user is told to
      // open it or to download it.
      return {installed ? Kind::notRunning : Kind::notInstalled, {}, {}};
  }
  return {};
}

DaVinciLink::Light DaVinciLink::light() const {
  switch (kind) {
    case Kind::connected: return Light::ok;
    case Kind::noServer:
    case Kind::alone: return Light::off;
    // Unreachable, not installed and not running: a server is expected but does not answer.
    default: return Light::warn;
  }
}

QString DaVinciLink::title() const {
  switch (kind) {
    case Kind::connected: return QStringLiteral("DaVinci connecté : une bibliothèque pour tous");
    case Kind::unreachable: return QStringLiteral("Serveur DaVinci injoignable");
    case Kind::notInstalled: return QStringLiteral("Serveur DaVinci pas installé");
    case Kind::notRunning: return QStringLiteral("Serveur DaVinci fermé");
    case Kind::noServer: return QStringLiteral("Pas de serveur DaVinci : chacun sa bibliothèque");
    case Kind::alone: return PlatformWords::apply(QStringLiteral("Ce Mac seul : sa bibliothèque"));
  }
  return {};
}

QString DaVinciLink::line() const {
  switch (kind) {
    case Kind::connected:
      return QStringLiteral("Bibliothèque « ") + library + QStringLiteral(" ». Rien ne sort du réseau local.");
    case Kind::unreachable:
      return QStringLiteral("Annoncé (") + host + QStringLiteral(") mais injoignable : même réseau ? serveur ouvert ?");
    case Kind::notInstalled:
      return PlatformWords::apply(QStringLiteral("App gratuite de Blackmagic, à installer une fois sur ce Mac."));
    case Kind::notRunning: return QStringLiteral("Ouvre-le et laisse-le ouvert : les postes le trouvent tout seuls.");
    case Kind::noServer:
      return QStringLiteral("Pour partager un montage : exporte la timeline (.drt) ou le projet (.drp).");
    case Kind::alone:
      return QStringLiteral("Une bibliothèque à plusieurs : choisis « ordinateur central » ou « poste » au démarrage.");
  }
  return {};
}

QList<DaVinciLink::Button> DaVinciLink::buttons() const {
  switch (kind) {
    case Kind::connected:
    case Kind::alone: return {};
    case Kind::notInstalled: return {Button::download, Button::check};
    case Kind::notRunning: return {Button::openServer, Button::check};
    // Unreachable and noServer: nothing on this computer can be opened or installed to help, so
    // only a new check is offered.
    default: return {Button::check};
  }
}

std::optional<bool> DaVinciLink::linkOk() const {
  // Without a server a false would draw a broken link where none is expected; notRunning, by
  // contrast, gives false.
  if (kind == Kind::alone || kind == Kind::noServer) return std::nullopt;
  return kind == Kind::connected;
}
