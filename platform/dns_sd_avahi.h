#pragma once

#include "platform/dns_sd.h"

#include <QHash>
#include <QTimer>

#include <memory>

class QSocketNotifier;

// DNS-SD through Avahi's compatibility library: each request to avahi-daemon has a socket, read on a
// QSocketNotifier when it has an answer, so nothing waits on the main thread. The TXT record of each instance
// browsed is followed by a record query, which sees every change of the announcement.
class AvahiDnsSd : public DnsSd {
  Q_OBJECT

 public:
  explicit AvahiDnsSd(QObject* parent = nullptr);
  ~AvahiDnsSd() override;

  void browse(const QByteArray& type) override;
  QList<Service> services() const override;
  bool announce(const QString& name, const QByteArray& type, const QByteArray& txt) override;
  QString announcedName() const override;

  // A request to the daemon and the notifier of its socket; closed together.
  struct Request;
  struct Instance;

  // The library's answers, delivered while a socket is read.
  void instanceSeen(bool added, const QString& name, const QByteArray& fullName);
  void txtSeen(const QString& name, bool added, const QByteArray& txt);
  void registered(bool ok, const QString& name);

 private:
  void startBrowse();
  void closeAnnouncement();
  bool openListener();

  QByteArray type_;
  std::unique_ptr<Request> browser_;
  QTimer retry_;
  QList<QString> order_;
  QHash<QString, std::shared_ptr<Instance>> instances_;

  std::unique_ptr<Request> registration_;
  int listenFd_ = -1;
  QSocketNotifier* accepting_ = nullptr;
  QString announced_;
  QString askedName_;
  QByteArray announcedTxt_;
};
