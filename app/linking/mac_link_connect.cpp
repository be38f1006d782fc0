// MacLink: connecting to the other computers and keeping their shares mounted.
#include "app/linking/link_system.h"
#include "app/linking/mac_link.h"

void MacLink::setSystem(std::shared_ptr<LinkSystem> system) { system_ = std::move(system); }
void MacLink::setHooks(Hooks hooks) { hooks_ = std::move(hooks); }
void MacLink::linkTo(const Peer&) {}
void MacLink::connectTo(const Peer&, bool) {}
void MacLink::submitCode(const QString&, const Peer&) {}
bool MacLink::isLinked(const Peer&) const { return false; }
std::optional<QString> MacLink::mountPoint(const QString&) const { return std::nullopt; }
void MacLink::adopt(const QString&) {}
void MacLink::adoptPosteDisks() {}
void MacLink::adoptExchangeIfMounted() {}
void MacLink::autoReconnect() {}
