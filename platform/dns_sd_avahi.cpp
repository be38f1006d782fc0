#include "platform/dns_sd_avahi.h"

#include "platform/async.h"

#include <QSocketNotifier>

#include <dns_sd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One thread, made with the first request and gone once its owner is and every request is let go. A request that
// waits on a daemon that hangs holds this thread alone; its answer, when it comes, goes to the main thread.
class AvahiDnsSd::Calls {
 public:
  explicit Calls(QObject* owner) : state_(std::make_shared<State>()) { state_->owner = owner; }

  // `call` runs on the thread, after every call posted before it.
  void post(std::function<void()> call) {
    std::unique_lock lock(state_->mutex);
    if (state_->ended) {
      // Only letting go of requests comes after the end: done here, the daemon's thread being gone.
      lock.unlock();
      call();
      return;
    }
    state_->queue.push_back(std::move(call));
    if (!state_->running) {
      state_->running = true;
      std::thread([state = state_] { run(state); }).detach();
    }
    state_->changed.notify_one();
  }

  // From the thread: `answer` runs on the owner's thread, unless the owner is gone (then false, nothing runs).
  bool answer(std::function<void()> answer) {
    std::lock_guard lock(state_->mutex);
    if (!state_->owner) return false;
    // Posted under the lock: the owner cannot be gone meanwhile, its end waiting for the lock.
    Async::fromWorker(state_->owner, std::move(answer));
    return true;
  }

  // The owner ends: no more answers; the thread lets go of what is posted, then ends.
  void close() {
    std::lock_guard lock(state_->mutex);
    state_->owner = nullptr;
    state_->closing = true;
    state_->changed.notify_one();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    QObject* owner = nullptr;
    bool running = false;
    bool closing = false;
    bool ended = false;
  };

  static void run(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
      state->changed.wait(lock, [&] { return state->closing || !state->queue.empty(); });
      if (state->queue.empty()) {
        state->ended = true;
        state->running = false;
        return;
      }
      std::function<void()> call = std::move(state->queue.front());
      state->queue.pop_front();
      lock.unlock();
      call();
      call = nullptr;  // what it holds is let go here too
      lock.lock();
    }
  }

  std::shared_ptr<State> state_;
};

namespace {

// A request as the library made it; letting it go tells the daemon (a round trip too).
using Ref = std::shared_ptr<_DNSServiceRef_t>;

Ref held(DNSServiceRef ref) {
  return ref ? Ref(ref, [](DNSServiceRef r) { DNSServiceRefDeallocate(r); }) : Ref();
}

// Let go on the daemon's thread, after every request posted before.
void letGo(AvahiDnsSd::Calls& calls, Ref& ref) {
  if (ref) calls.post([r = std::move(ref)]() mutable { r.reset(); });
}

}  // namespace

// The daemon's socket of one request: read on the main thread when an answer waits there.
struct AvahiDnsSd::Request {
  Ref ref;
  std::shared_ptr<Calls> calls;
  std::unique_ptr<QSocketNotifier> notifier;

  Request(Ref r, std::shared_ptr<Calls> c, QObject* owner) : ref(std::move(r)), calls(std::move(c)) {
    notifier = std::make_unique<QSocketNotifier>(DNSServiceRefSockFD(ref.get()), QSocketNotifier::Read, owner);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, owner, [this] {
      if (DNSServiceProcessResult(ref.get()) != kDNSServiceErr_NoError) notifier->setEnabled(false);
    });
  }
  ~Request() {
    notifier.reset();
    letGo(*calls, ref);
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

AvahiDnsSd::AvahiDnsSd(QObject* parent) : DnsSd(parent), calls_(std::make_shared<Calls>(this)) {
  // The library warns on stderr at each use that it is only a compatibility layer.
  if (qEnvironmentVariableIsEmpty("AVAHI_COMPAT_NOWARN")) qputenv("AVAHI_COMPAT_NOWARN", "1");
  retry_.setInterval(10'000);
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, &AvahiDnsSd::startBrowse);
}

AvahiDnsSd::~AvahiDnsSd() {
  instances_.clear();
  browser_.reset();
  closeAnnouncement();
  calls_->close();
  delete accepting_;
  if (listenFd_ >= 0) ::close(listenFd_);
}

void AvahiDnsSd::browse(const QByteArray& type) {
  if (!type_.isEmpty() || type.isEmpty()) return;
  type_ = type;
  startBrowse();
}

void AvahiDnsSd::startBrowse() {
  if (browsing_ || browser_) return;
  browsing_ = true;
  calls_->post([calls = calls_, type = type_, self = this] {
    DNSServiceRef made = nullptr;
    if (DNSServiceBrowse(&made, 0, kDNSServiceInterfaceIndexAny, type.constData(), nullptr, browseReply, self) !=
        kDNSServiceErr_NoError)
      made = nullptr;
    calls->answer([self, ref = held(made)]() mutable {
      self->browsing_ = false;
      if (!ref) {
        // No daemon yet: ask again later, keeping the last list.
        self->retry_.start();
        return;
      }
      self->browser_ = std::make_unique<Request>(std::move(ref), self->calls_, self);
      connect(self->browser_->notifier.get(), &QSocketNotifier::activated, self, [self] {
        // The daemon went away: what was seen is gone with it, and browsing starts again once it is back.
        if (self->browser_ && !self->browser_->notifier->isEnabled()) {
          QTimer::singleShot(0, self, [self] {
            self->browser_.reset();
            self->instances_.clear();
            self->order_.clear();
            emit self->servicesChanged();
            self->retry_.start();
          });
        }
      });
    });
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
      calls_->post(
          [calls = calls_, fullName, self = this, weak = std::weak_ptr<Instance>(instance), context = instance.get()] {
            DNSServiceRef made = nullptr;
            if (DNSServiceQueryRecord(&made, 0, kDNSServiceInterfaceIndexAny, fullName.constData(), kDNSServiceType_TXT,
                                      kDNSServiceClass_IN, queryReply, context) != kDNSServiceErr_NoError)
              made = nullptr;
            calls->answer([self, weak, ref = held(made)]() mutable {
              if (const std::shared_ptr<Instance> alive = weak.lock(); alive && ref)
                alive->query = std::make_unique<Request>(std::move(ref), self->calls_, self);
              else
                letGo(*self->calls_, ref);  // the instance went meanwhile
            });
          });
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
  sockaddr_in6 bound{};
  socklen_t size = sizeof bound;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  port_ = bound.sin6_port;
  // The port only carries the announcement: whoever connects is let go at once.
  accepting_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(accepting_, &QSocketNotifier::activated, this, [fd] {
    for (int c; (c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(c);
  });
  return true;
}

bool AvahiDnsSd::announce(const QString& name, const QByteArray& type, const QByteArray& txt) {
  if (!openListener()) return false;
  wanted_ = Wanted{name, type, txt};
  syncAnnouncement();
  return true;
}

void AvahiDnsSd::syncAnnouncement() {
  if (announcing_ || !wanted_) return;
  const Wanted want = *wanted_;
  if (registration_ && registration_->notifier->isEnabled() && want.name == askedName_) {
    if (want.txt == announcedTxt_) return;
    announcing_ = true;
    // The library holds the request's lock through the round trip: its socket is not read until the update is
    // answered, or the main thread would wait on that lock as long as the daemon takes.
    registration_->notifier->setEnabled(false);
    calls_->post([calls = calls_, ref = registration_->ref, want, self = this] {
      const bool updated = DNSServiceUpdateRecord(ref.get(), nullptr, 0, uint16_t(want.txt.size()),
                                                  want.txt.constData(), 0) == kDNSServiceErr_NoError;
      calls->answer([self, updated, want, updating = ref.get()] {
        self->announcing_ = false;
        if (self->registration_ && self->registration_->ref.get() == updating)
          self->registration_->notifier->setEnabled(true);
        if (updated && self->registration_ && self->askedName_ == want.name)
          self->announcedTxt_ = want.txt;
        else if (!updated)
          self->closeAnnouncement();  // asked anew below, under the name wanted
        self->syncAnnouncement();
      });
    });
    return;
  }
  closeAnnouncement();
  announcing_ = true;
  askedName_ = want.name;
  calls_->post([calls = calls_, want, port = port_, self = this] {
    DNSServiceRef made = nullptr;
    const QByteArray utf8 = want.name.toUtf8();
    if (DNSServiceRegister(&made, 0, kDNSServiceInterfaceIndexAny, utf8.constData(), want.type.constData(), nullptr,
                           nullptr, port, uint16_t(want.txt.size()), want.txt.constData(), registerReply,
                           self) != kDNSServiceErr_NoError)
      made = nullptr;
    calls->answer([self, want, ref = held(made)]() mutable {
      self->announcing_ = false;
      if (!ref) {
        // Nothing is announced: the next call tries again.
        self->askedName_.clear();
        self->wanted_.reset();
        return;
      }
      self->registration_ = std::make_unique<Request>(std::move(ref), self->calls_, self);
      self->askedName_ = want.name;
      self->announcedTxt_ = want.txt;
      self->announced_ = want.name;
      self->syncAnnouncement();
    });
  });
}

void AvahiDnsSd::registered(bool ok, const QString&) {
  // A name the daemon had to change on a conflict still counts as the one asked, or each call would announce
  // again under the asked name and conflict again.
  if (ok) return;
  // Refused (the daemon left, a conflict it could not solve): nothing is announced; the next call tries again.
  QTimer::singleShot(0, this, [this] {
    wanted_.reset();
    closeAnnouncement();
  });
}

QString AvahiDnsSd::announcedName() const { return announced_; }

void AvahiDnsSd::closeAnnouncement() {
  registration_.reset();
  if (!announcing_) askedName_.clear();
  announcedTxt_.clear();
  announced_.clear();
}
