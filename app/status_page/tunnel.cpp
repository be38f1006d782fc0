#include "app/status_page/tunnel.h"

#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "common/platform_words.h"
#include "core/status/status_page.h"
#include "platform/async.h"
#include "platform/child_process.h"
#include "platform/tool_launch_error.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

// One cloudflared run: its child process lives on a thread of its own, which reads its output by lines and tells
// the tunnel of the address, of the end of the process, or of an address that never came.
struct Tunnel::Cloudflared {
  std::thread thread;
  std::atomic<bool> stopping = false;
  ~Cloudflared() {
    stopping = true;
    if (thread.joinable()) thread.join();
  }
};

namespace {

QString trimmedStart(const QByteArray& out, int chars) {
  return QString::fromUtf8(out).trimmed().left(chars).trimmed();
}

}  // namespace

Tunnel::Tunnel(Parts parts, Services services, QObject* parent)
    : QObject(parent), parts_(parts), services_(std::move(services)) {}

Tunnel::~Tunnel() { process_.reset(); }

std::optional<QString> Tunnel::tool(const QString& name) const {
  if (services_.findTool) return services_.findTool(name);
  const QString found = QStandardPaths::findExecutable(name);
  if (!found.isEmpty()) return found;
  for (const QString& dir : {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")}) {
    const QFileInfo f(dir + u'/' + name);
    if (f.isFile() && f.isExecutable()) return f.filePath();
  }
  return std::nullopt;
}

std::optional<quint16> Tunnel::served() const {
  if (services_.servedPort) return services_.servedPort();
  return quint16(std::clamp<qint64>(parts_.settings.settings().statusPagePort, 0, 65535));
}

QString Tunnel::port() const {
  if (forwarded_) return QString::number(*forwarded_);
  if (const std::optional<quint16> p = served()) return QString::number(*p);
  // Nothing served yet (the start turns off an earlier run's Funnel before the page listens): the stored port.
  return QString::number(std::clamp<qint64>(parts_.settings.settings().statusPagePort, 0, 65535));
}

void Tunnel::apply() {
  // Nothing is published unless the page serves: another program on the stored port would be.
  const std::optional<quint16> p = served();
  if (!parts_.library.event() || !parts_.settings.settings().statusPagePublic || !p || *p == 0) {
    stop();
    forwarded_.reset();
    return;
  }
  if (forwarded_ && *forwarded_ != *p) stop();  // Funnel is turned off on the port it forwarded
  forwarded_ = *p;
  start();
}

void Tunnel::start() {
  if (process_ || funnelOn_) return;
  if (const auto tailscale = tool(QStringLiteral("tailscale"))) {
    funnelOn_ = true;
    if (services_.setFunnelLeftOn) services_.setFunnelLeftOn(true);
    problem_.reset();
    emit changed();
    startFunnel(*tailscale);
    return;
  }
  startCloudflare();
}

template <class Work, class Done>
void Tunnel::inTurn(Work work, Done done) {
  waiting_.push_back([this, work = std::move(work), done = std::move(done)] {
    Async::run(this, work, [this, done](auto result) {
      done(result);
      commandRunning_ = false;
      nextCommand();
    });
  });
  nextCommand();
}

void Tunnel::nextCommand() {
  if (commandRunning_ || waiting_.empty()) return;
  commandRunning_ = true;
  const std::function<void()> next = std::move(waiting_.front());
  waiting_.pop_front();
  next();
}

void Tunnel::startFunnel(const QString& tailscale) {
  const int generation = generation_;
  const QStringList on{QStringLiteral("funnel"), QStringLiteral("--bg"), QStringLiteral("--yes"), port()};
  const double limit = services_.commandLimit;
  struct Both {
    Run on, status;
  };
  inTurn(
      [tailscale, on, limit] {
        Both b;
        b.on = run(tailscale, on, limit);
        b.status = run(tailscale, {QStringLiteral("status"), QStringLiteral("--json")}, limit);
        return b;
      },
      [this, generation](const Both& b) {
        if (generation != generation_ || !funnelOn_) return;  // stopped meanwhile
        if (b.on.code == 0) {
          if (const auto url = StatusPage::funnelURL(b.status.out)) {
            got(*url, true);
            return;
          }
        }
        funnelOn_ = false;
        if (tool(QStringLiteral("cloudflared"))) {
          startCloudflare();
          return;
        }
        const QString said = trimmedStart(b.on.out, 200);
        problem_ = QStringLiteral("Tailscale Funnel n'a pas démarré") +
                   (said.isEmpty() ? QStringLiteral(".") : QStringLiteral(" : ") + said);
        emit changed();
      });
}

void Tunnel::startCloudflare() {
  const auto cloudflared = tool(QStringLiteral("cloudflared"));
  if (!cloudflared) {
    problem_ = QStringLiteral("Outil de tunnel (cloudflared) absent de cette version de Vantel.");
    emit changed();
    return;
  }
  const QStringList args{QStringLiteral("tunnel"), QStringLiteral("--no-autoupdate"), QStringLiteral("--url"),
                         QStringLiteral("http://127.0.0.1:") + port()};
  auto cf = std::make_shared<Cloudflared>();
  process_ = cf;
  problem_.reset();
  emit changed();
  const double addressLimit = services_.addressLimit;
  std::weak_ptr<Cloudflared> weak = cf;
  cf->thread = std::thread([this, weak, tool = *cloudflared, args, addressLimit, stopping = &cf->stopping] {
    ChildProcess::Options options;
    options.errorOutput = ChildProcess::ErrorOutput::merged;
    std::unique_ptr<ChildProcess> child;
    try {
      child = std::make_unique<ChildProcess>(tool, args, options);
    } catch (const ToolLaunchError& e) {
      const QString why = QString::fromUtf8(e.what());
      Async::fromWorker(this, [this, weak, why] {
        const auto cf = weak.lock();
        if (!cf || cf != process_) return;
        process_.reset();  // joined later: this thread ends at once
        problem_ = QStringLiteral("Tunnel impossible : ") + why;
        emit changed();
      });
      return;
    }
    // The address may come split over reads: lines are searched whole. cloudflared's lines are short: a longer one
    // is searched as far as it came, then only its end is kept for the rest of it, so that garbage without a line
    // break is never held whole.
    constexpr qsizetype longestLine = 64 * 1024, keptOfALongLine = 1024;
    QByteArray out;
    qsizetype scanned = 0;
    bool found = false;
    const auto giveUpAt = ChildProcess::deadlineAfter(addressLimit);
    auto search = [&](qsizetype from, qsizetype to) {
      if (const auto url = StatusPage::tunnelURL(QString::fromUtf8(out.mid(from, to - from)))) {
        found = true;
        Async::fromWorker(this, [this, weak, url = *url] {
          const auto cf = weak.lock();
          if (cf && cf == process_) got(url, false);
        });
      }
    };
    while (!stopping->load()) {
      const ChildProcess::Read r =
          child->readUntil(out, "\n", scanned, ChildProcess::deadlineAfter(0.2), scanned + longestLine);
      qsizetype nl;
      while ((nl = out.indexOf('\n', scanned)) >= 0) {
        search(scanned, nl);
        scanned = nl + 1;
      }
      if (scanned > 65536) {  // keep only the line being read
        out.remove(0, scanned);
        scanned = 0;
      }
      if (out.size() - scanned > longestLine) {
        search(scanned, out.size());
        out.remove(scanned, out.size() - scanned - keptOfALongLine);
      }
      const bool ended = r == ChildProcess::Read::end;
      const bool late = !found && ChildProcess::Clock::now() >= giveUpAt;
      if (ended || late) {
        if (late) child->stop();
        Async::fromWorker(this, [this, weak, late] {
          if (const auto cf = weak.lock()) cloudflaredEnded(cf, late);
        });
        return;
      }
    }
    child->stop();
  });
}

void Tunnel::cloudflaredEnded(const std::shared_ptr<Cloudflared>& which, bool timedOut) {
  if (which != process_) return;  // ended by stop(): nothing to retry
  // The thread has returned (or is returning): join it off this path by letting the last owner go on the pool.
  auto old = std::move(process_);
  Async::run([old] {});
  publicURL_.reset();
  problem_ = timedOut ? QStringLiteral("Tunnel sans adresse (Cloudflare ne répond pas) : nouvel essai automatique…")
                      : QStringLiteral("Tunnel coupé (Internet ou Cloudflare) : nouvel essai automatique…");
  emit changed();
  scheduleRetry();
}

void Tunnel::got(const QString& url, bool fixed) {
  publicURL_ = url;
  fixed_ = fixed;
  problem_.reset();
  failures_ = 0;
  if (lastURL_ && *lastURL_ != url) {
    addressChanged_ = true;
    if (services_.notify)
      services_.notify(PlatformWords::apply(QStringLiteral("Suivi sur iPhone : nouvelle adresse")),
                       PlatformWords::apply(QStringLiteral(
                           "Le tunnel a redémarré. Rescanne le QR code dans Vantel (Réglages › Relier les Mac).")));
  }
  lastURL_ = url;
  emit changed();
}

void Tunnel::scheduleRetry() {
  if (retry_) retry_->deleteLater();
  ++failures_;
  const double seconds = std::min(services_.retryStep * failures_, services_.retryStep * 12);
  retry_ = new QTimer(this);
  retry_->setSingleShot(true);
  connect(retry_, &QTimer::timeout, this, [this] {
    retry_->deleteLater();
    retry_ = nullptr;
    if (parts_.library.event() && parts_.settings.settings().statusPagePublic) start();
  });
  retry_->start(int(seconds * 1000));
}

void Tunnel::stop() {
  ++generation_;
  if (retry_) {
    retry_->stop();
    retry_->deleteLater();
    retry_ = nullptr;
  }
  if (process_) {
    auto old = std::move(process_);
    old->stopping = true;
    Async::run([old] {});  // its thread ends the child and is joined on the pool
  }
  const bool had = publicURL_.has_value();
  publicURL_.reset();
  if (funnelOn_) {
    funnelOn_ = false;
    turnFunnelOff();
  }
  if (had) emit changed();
}

void Tunnel::turnFunnelOff() {
  const auto tailscale = tool(QStringLiteral("tailscale"));
  if (!tailscale) return;
  const QStringList off{QStringLiteral("funnel"), QStringLiteral("--bg"), port(), QStringLiteral("off")};
  const double limit = services_.commandLimit;
  inTurn([tailscale = *tailscale, off, limit] { return run(tailscale, off, limit).code; },
         [this](int code) {
           if (code == 0 && !funnelOn_ && services_.setFunnelLeftOn) services_.setFunnelLeftOn(false);
         });
}

void Tunnel::cleanUpEarlierRun() {
  if (services_.funnelLeftOn && services_.funnelLeftOn()) turnFunnelOff();
}

void Tunnel::quit() {
  ++generation_;
  waiting_.clear();  // nothing is turned on after the off below
  if (retry_) retry_->stop();
  process_.reset();  // ends the child and joins its thread
  if (funnelOn_) {
    funnelOn_ = false;
    // Nothing waits on it at quit: the tool turns Funnel off on its own; the flag stays until a start confirms it.
    // It outlives the application, so its limit goes with it: one that hangs is ended, never left running.
    if (const auto tailscale = tool(QStringLiteral("tailscale"))) {
      const QStringList off{*tailscale, QStringLiteral("funnel"), QStringLiteral("--bg"), port(),
                            QStringLiteral("off")};
      const QString timeout = QStandardPaths::findExecutable(QStringLiteral("timeout"),
                                                             {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
      try {
        if (timeout.isEmpty())
          ChildProcess::launch(off.first(), off.mid(1));
        else
          ChildProcess::launch(timeout, QStringList{QStringLiteral("-k"), QStringLiteral("2"),
                                                    QString::number(services_.commandLimit)} +
                                            off);
      } catch (const ToolLaunchError&) {
      }
    }
  }
}

void Tunnel::setAddressChanged(bool on) {
  if (addressChanged_ == on) return;
  addressChanged_ = on;
  emit changed();
}

Tunnel::Run Tunnel::run(const QString& tool, const QStringList& arguments, double limitSeconds) {
  ChildProcess::Options options;
  options.errorOutput = ChildProcess::ErrorOutput::merged;
  // More than any answer of the tool: what it began with says what it was, for the message.
  options.outputLimit = longestOutput;
  try {
    const ChildProcess::Result r = ChildProcess::run(tool, arguments, options, limitSeconds, 3);
    if (r.outputCut) return {-2, r.output};
    if (r.timedOut) return {-2, {}};
    return {r.exit.signalled ? -1 : r.exit.number, r.output};
  } catch (const ToolLaunchError&) {
    return {-1, {}};
  }
}
