#pragma once

#include "platform/dns_sd.h"

#include <QHash>
#include <QTimer>

#include <memory>
#include <optional>

class QSocketNotifier;

// DNS-SD through Avahi's compatibility library. Each of its requests is a round trip on the system bus that waits
// (up to the bus's 25 s) for a daemon that hangs or is swamped: they are made one after the other on a thread of
// their own, and their answers read on the main thread, on a QSocketNotifier of each request's socket, so nothing
// waits on the main thread. The TXT record of each instance browsed is followed by a record query, which sees every
// change of the announcement.
class AvahiDnsSd : public DnsSd {
  Q_OBJECT

 public:
  explicit AvahiDnsSd(QObject* parent = nullptr);
  ~AvahiDnsSd() override;

  void browse(const QByteArray& type) override;
  QList<Service> services() const override;
  // True once the announcement is asked of the daemon; when the daemon refuses it later, announcedName() is empty
  // again and the next call asks anew.
  bool announce(const QString& name, const QByteArray& type, const QByteArray& txt) override;
  QString announcedName() const override;

  // A request to the daemon and the notifier of its socket; closed together.
  struct Request;
  struct Instance;
  // The thread the requests are made and let go on.
  class Calls;

  // The library's answers, delivered while a socket is read.
  void instanceSeen(bool added, const QString& name, const QByteArray& fullName);
  void txtSeen(const QString& name, bool added, const QByteArray& txt);
  void registered(bool ok, const QString& name);

 private:
  struct Wanted {
    QString name;
    QByteArray type;
    QByteArray txt;
  };
  void startBrowse();
  void closeAnnouncement();
  bool openListener();
  // Asks the daemon for what announce() wants, once no request of the announcement is under way.
  void syncAnnouncement();

  std::shared_ptr<Calls> calls_;
  QByteArray type_;
  std::unique_ptr<Request> browser_;
  bool browsing_ = false;  // a browse request is under way
  QTimer retry_;
  QList<QString> order_;
  QHash<QString, std::shared_ptr<Instance>> instances_;

  std::unique_ptr<Request> registration_;
  std::optional<Wanted> wanted_;
  bool announcing_ = false;  // a registration or an update is under way
  int listenFd_ = -1;
  QSocketNotifier* accepting_ = nullptr;
  quint16 port_ = 0;  // network order, as the daemon takes it
  QString announced_;
  QString askedName_;
  QByteArray announcedTxt_;
};
