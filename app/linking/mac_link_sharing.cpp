// MacLink: opening this computer to the others through Samba.
#include "app/linking/link_system.h"
#include "app/linking/mac_link.h"

void MacLink::openToOthers(const std::optional<QString>&, bool, const std::optional<QString>&,
                           std::function<void(bool)> done) {
  if (done) done(false);
}
void MacLink::share(const QString&, const QString&) {}
void MacLink::unshare(const Share&) {}
QList<MacLink::Share> MacLink::appShares() const { return {}; }
bool MacLink::isShared(const QString&) const { return false; }
QString MacLink::exchangeFolder() const { return {}; }
