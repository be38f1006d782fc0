// MacLink: the computers added by address.
#include "app/linking/mac_link.h"

void MacLink::addRemote(const QString&) {}
void MacLink::removeRemote(const QString&) {}
void MacLink::refreshRemote(bool, std::function<void()> done) {
  if (done) done();
}
QStringList MacLink::parseSMBView(const QString&) { return {}; }
