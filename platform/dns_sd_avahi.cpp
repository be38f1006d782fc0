#include "platform/dns_sd_avahi.h"

#include <QSocketNotifier>

#include <dns_sd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The daemon's socket of one request: read on the main thread when an answer waits there.
struct AvahiDnsSd::Request {
  DNSServiceRef ref = nullptr;
  std::unique_ptr<QSocketNotifier> notifier;

  Request(DNSServiceRef r, QObject* owner) : ref(r) {
    notifier = std::make_unique<QSocketNotifier>(DNSServiceRefSockFD(ref), QSocketNotifier::Read, owner);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, owner, [this] {
      if (DNSServiceProcessResult(ref) != kDNSServiceErr_NoError) notifier->setEnabled(false);
    });
  }
  ~Request() {
    notifier.reset();
    DNSServiceRefDeallocate(ref);
  }
};

// One instance seen: on how many interfaces, its TXT query, the records it answered (the last one added wins).
struct AvahiDnsSd::Instance {
  AvahiDnsSd* owner = nullptr;
  QString name;
  int seen = 0;
  std::unique_ptr<Request> query;
  QList<QByteArray> txts;
};

namespace {

void browseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType error, const char* name,
                 const char* type, const char* domain, void* context) {
  if (error != kDNSServiceErr_NoError) return;
  char full[kDNSServiceMaxDomainName];
  if (DNSServiceConstructFullName(full, name, type, domain) != 0) return;
  static_cast<AvahiDnsSd*>(context)->instanceSeen((flags & kDNSServiceFlagsAdd) != 0, QString::fromUtf8(name),
                                                  QByteArray(full));
}

void queryReply(DNSServiceRef, DNSServiceFlags flags, uint32_t, DNSServiceErrorType error, const char*, uint16_t,
                uint16_t, uint16_t length, const void* data, uint32_t, void* context) {
  if (error != kDNSServiceErr_NoError) return;
  auto* instance = static_cast<AvahiDnsSd::Instance*>(context);
  instance->owner->txtSeen(instance->name, (flags & kDNSServiceFlagsAdd) != 0,
                           QByteArray(static_cast<const char*>(data), length));
}

void registerReply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error, const char* name, const char*,
                   const char*, void* context) {
  static_cast<AvahiDnsSd*>(context)->registered(error == kDNSServiceErr_NoError, QString::fromUtf8(name));
}

}  // namespace

std::unique_ptr<DnsSd> DnsSd::system(QObject* parent) { return std::make_unique<AvahiDnsSd>(parent); }

DnsSd::~DnsSd() = default;

AvahiDnsSd::AvahiDnsSd(QObject* parent) : DnsSd(parent) {
  // The library warns on stderr at each use that it is only a compatibility layer.
  if (qEnvironmentVariableIsEmpty("AVAHI_COMPAT_NOWARN")) qputenv("AVAHI_COMPAT_NOWARN", "1");
  retry_.setInterval(10'000);
  connect(&retry_, &QTimer::timeout, this, &AvahiDnsSd::startBrowse);
}

AvahiDnsSd::~AvahiDnsSd() {
  instances_.clear();
  browser_.reset();
  closeAnnouncement();
  delete accepting_;
  if (listenFd_ >= 0) ::close(listenFd_);
}

void AvahiDnsSd::browse(const QByteArray& type) {
  if (!type_.isEmpty() || type.isEmpty()) return;
  type_ = type;
  startBrowse();
}

void AvahiDnsSd::startBrowse() {
  DNSServiceRef ref = nullptr;
  if (DNSServiceBrowse(&ref, 0, kDNSServiceInterfaceIndexAny, type_.constData(), nullptr, browseReply, this) !=
      kDNSServiceErr_NoError) {
    // No daemon yet: ask again later, keeping the last list.
    retry_.start();
    return;
  }
  retry_.stop();
  browser_ = std::make_unique<Request>(ref, this);
  connect(browser_->notifier.get(), &QSocketNotifier::activated, this, [this] {
    // The daemon went away: what was seen is gone with it, and browsing starts again once it is back.
    if (browser_ && !browser_->notifier->isEnabled()) {
      QTimer::singleShot(0, this, [this] {
        browser_.reset();
        instances_.clear();
        order_.clear();
        emit servicesChanged();
        retry_.start();
      });
    }
  });
}

void AvahiDnsSd::instanceSeen(bool added, const QString& name, const QByteArray& fullName) {
  if (added) {
    std::shared_ptr<Instance>& instance = instances_[name];
    if (!instance) {
      instance = std::make_shared<Instance>();
      instance->owner = this;
      instance->name = name;
      order_.append(name);
      DNSServiceRef ref = nullptr;
      if (DNSServiceQueryRecord(&ref, 0, kDNSServiceInterfaceIndexAny, fullName.constData(), kDNSServiceType_TXT,
                                kDNSServiceClass_IN, queryReply, instance.get()) == kDNSServiceErr_NoError)
        instance->query = std::make_unique<Request>(ref, this);
    }
    ++instance->seen;
    return;
  }
  const auto it = instances_.find(name);
  if (it == instances_.end() || --(*it)->seen > 0) return;
  const bool known = !(*it)->txts.isEmpty();
  // Closed later: this runs inside the browser's reply, never inside the query being closed.
  QTimer::singleShot(0, this, [keep = *it] {});
  instances_.erase(it);
  order_.removeAll(name);
  if (known) emit servicesChanged();
}

void AvahiDnsSd::txtSeen(const QString& name, bool added, const QByteArray& txt) {
  const auto it = instances_.find(name);
  if (it == instances_.end()) return;
  QList<QByteArray>& txts = (*it)->txts;
  const QByteArray before = txts.value(txts.size() - 1);
  txts.removeAll(txt);
  if (added) txts.append(txt);
  if (txts.value(txts.size() - 1) != before || txts.isEmpty() != before.isEmpty()) emit servicesChanged();
}

QList<DnsSd::Service> AvahiDnsSd::services() const {
  QList<Service> out;
  for (const QString& name : order_) {
    const std::shared_ptr<Instance>& instance = instances_.value(name);
    if (instance && !instance->txts.isEmpty()) out.append(Service{name, instance->txts.last()});
  }
  return out;
}

bool AvahiDnsSd::openListener() {
  if (listenFd_ >= 0) return true;
  const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  any.sin6_addr = in6addr_any;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  // The port only carries the announcement: whoever connects is let go at once.
  accepting_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(accepting_, &QSocketNotifier::activated, this, [fd] {
    for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(c);
  });
  return true;
}

bool AvahiDnsSd::announce(const QString& name, const QByteArray& type, const QByteArray& txt) {
  if (registration_ && registration_->notifier->isEnabled() && name == askedName_) {
    if (txt == announcedTxt_) return true;
    if (DNSServiceUpdateRecord(registration_->ref, nullptr, 0, uint16_t(txt.size()), txt.constData(), 0) ==
        kDNSServiceErr_NoError) {
      announcedTxt_ = txt;
      return true;
    }
  }
  closeAnnouncement();
  if (!openListener()) return false;
  sockaddr_in6 bound{};
  socklen_t size = sizeof bound;
  if (::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &size) != 0) return false;
  DNSServiceRef ref = nullptr;
  const QByteArray utf8 = name.toUtf8();
  if (DNSServiceRegister(&ref, 0, kDNSServiceInterfaceIndexAny, utf8.constData(), type.constData(), nullptr, nullptr,
                         bound.sin6_port, uint16_t(txt.size()), txt.constData(), registerReply,
                         this) != kDNSServiceErr_NoError)
    return false;
  registration_ = std::make_unique<Request>(ref, this);
  askedName_ = name;
  announcedTxt_ = txt;
  announced_ = name;
  return true;
}

void AvahiDnsSd::registered(bool ok, const QString&) {
  // A name the daemon had to change on a conflict still counts as the one asked, or each call would announce
  // again under the asked name and conflict again.
  if (ok) return;
  // Refused (the daemon left, a conflict it could not solve): nothing is announced; the next call tries again.
  QTimer::singleShot(0, this, [this] { closeAnnouncement(); });
}

QString AvahiDnsSd::announcedName() const { return announced_; }

void AvahiDnsSd::closeAnnouncement() {
  registration_.reset();
  askedName_.clear();
  announcedTxt_.clear();
  announced_.clear();
}
