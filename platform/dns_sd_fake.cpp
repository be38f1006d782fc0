/*
 * Keeps all announcements in one list held by the network; an endpoint stores only the type it
 * browses and filters that list on each services() call. Changes to the list end in changed(),
 * which queues servicesChanged() for the browsing endpoints. Endpoints hold a reference to the
 * network, so it must outlive them.
 */
#include "platform/dns_sd_fake.h"

#include <QTimer>

void FakeDnsSdNetwork::put(const QString& name, const QByteArray& type, const QByteArray& txt) {
  // Matches entries without an owner only: an endpoint's announcement of the same name and type
  // stays, and a second entry joins it.
  for (Entry& e : entries_)
    if (e.name == name && e.type == type && !e.owner) {
      e.txt = txt;
      return changed();
    }
  entries_.append(Entry{nullptr, name, type, txt});
  changed();
}

void FakeDnsSdNetwork::drop(const QString& name) {
  entries_.removeIf([&](const Entry& e) { return e.name == name; });
  changed();
}

void FakeDnsSdNetwork::changed() {
  for (const QPointer<FakeDnsSd>& endpoint : endpoints_)
    if (endpoint && !endpoint->type_.isEmpty())
      QTimer::singleShot(0, endpoint.data(), [e = endpoint] {
        if (e) emit e->servicesChanged();
      });
}

FakeDnsSd::FakeDnsSd(FakeDnsSdNetwork& network, QObject* parent) : DnsSd(parent), network_(network) {
  network_.endpoints_.append(this);
}

FakeDnsSd::~FakeDnsSd() {
  network_.endpoints_.removeIf([this](const QPointer<FakeDnsSd>& p) { return p == this || !p; });
  // Must happen here: once QObject's destructor has cleared the owner pointer, the entry would
  // pass for one made by put().
  network_.entries_.removeIf([this](const FakeDnsSdNetwork::Entry& e) { return e.owner == this; });
  network_.changed();
}

void FakeDnsSd::browse(const QByteArray& type) {
  if (!type_.isEmpty()) return;
  type_ = type;
  network_.changed();
}

QList<DnsSd::Service> FakeDnsSd::services() const {
  QList<Service> out;
  if (type_.isEmpty()) return out;
  for (const FakeDnsSdNetwork::Entry& e : network_.entries_)
    if (e.type == type_) out.append(Service{e.name, e.txt});
  return out;
}

bool FakeDnsSd::announce(const QString& name, const QByteArray& type, const QByteArray& txt) {
  if (down_) return false;
  ++announces_;
  // One entry per endpoint: announcing "B" after "A" renames the entry.
  for (FakeDnsSdNetwork::Entry& e : network_.entries_)
    if (e.owner == this) {
      e.name = name;
      e.type = type;
      e.txt = txt;
      network_.changed();
      return true;
    }
  network_.entries_.append(FakeDnsSdNetwork::Entry{this, name, type, txt});
  network_.changed();
  return true;
}

QString FakeDnsSd::announcedName() const {
  for (const FakeDnsSdNetwork::Entry& e : network_.entries_)
    if (e.owner == this) return e.name;
  return {};
}
