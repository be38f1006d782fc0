#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// Finding and announcing services on the local network (DNS-SD over multicast DNS). Main thread only; nothing
// here blocks: answers come through the event loop.
class DnsSd : public QObject {
  Q_OBJECT

 public:
  // One service instance seen, with its TXT record in wire form.
  struct Service {
    QString name;
    QByteArray txt;
    bool operator==(const Service&) const = default;
  };

  using QObject::QObject;
  ~DnsSd() override;

  // Starts looking for instances of the type ("_x._tcp"); the first call counts. A daemon that does not answer is
  // asked again later by the backend.
  virtual void browse(const QByteArray& type) = 0;
  // Every instance seen whose TXT record is known, in the order they were first seen.
  virtual QList<Service> services() const = 0;

  // Announces this computer under the name, or updates the announcement in place. False when it cannot now (no
  // port): nothing is announced and the caller tries again later. A daemon may still refuse it, or not be there:
  // announcedName() then stays empty, and the caller asks again.
  virtual bool announce(const QString& name, const QByteArray& type, const QByteArray& txt) = 0;
  // The name asked for in the announcement running (the daemon may have added a suffix), empty when none runs.
  virtual QString announcedName() const = 0;

  // The backend of this system: Avahi's DNS-SD interface to avahi-daemon.
  static std::unique_ptr<DnsSd> system(QObject* parent = nullptr);

 signals:
  // The set of services changed: read services() again.
  void servicesChanged();
};
