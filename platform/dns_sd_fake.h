#pragma once

#include "platform/dns_sd.h"

#include <QPointer>

// A network of fake DNS-SD endpoints in one process, for tests: what one announces the others see at once
// (through the event loop, as a real daemon would answer).
class FakeDnsSdNetwork {
 public:
  struct Entry {
    QPointer<QObject> owner;
    QString name;
    QByteArray type;
    QByteArray txt;
  };

  // An announcement made from outside any endpoint (a computer of the test's imagination).
  void put(const QString& name, const QByteArray& type, const QByteArray& txt);
  void drop(const QString& name);
  QList<Entry> entries() const { return entries_; }

 private:
  friend class FakeDnsSd;
  void changed();
  QList<Entry> entries_;
  QList<QPointer<class FakeDnsSd>> endpoints_;
};

class FakeDnsSd : public DnsSd {
  Q_OBJECT

 public:
  explicit FakeDnsSd(FakeDnsSdNetwork& network, QObject* parent = nullptr);
  ~FakeDnsSd() override;

  void browse(const QByteArray& type) override;
  QList<Service> services() const override;
  bool announce(const QString& name, const QByteArray& type, const QByteArray& txt) override;
  QString announcedName() const override;

  // Announcements made or updated so far (an unchanged one asked again counts too).
  int announces() const { return announces_; }
  // While set, announce() fails as it does with no daemon.
  void setDown(bool down) { down_ = down; }

 private:
  friend class FakeDnsSdNetwork;
  FakeDnsSdNetwork& network_;
  QByteArray type_;
  int announces_ = 0;
  bool down_ = false;
};
