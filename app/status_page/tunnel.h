#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class LibraryModel;
class QTimer;
class SettingsModel;

// The status page from anywhere: Tailscale Funnel when tailscale is installed (a stable address), else a
// cloudflared quick tunnel (an address chosen at each start), retried when it drops. Runs only while an event is
// active, public access is on and the page server serves, to the port it is bound to. The tools run as child processes
// off the main thread; the state is here.
class Tunnel : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    SettingsModel& settings;  // public access, the port
    LibraryModel& library;    // the active event
  };

  struct Services {
    // Finds a tool by name; absent when it is not installed.
    std::function<std::optional<QString>(const QString& name)> findTool;
    // A notification posted at once, with the sound.
    std::function<void(const QString& title, const QString& body)> notify;
    // Seconds of a retry step (10 in use) and of a tailscale command's limit (20).
    double retryStep = 10;
    double commandLimit = 20;
    // Seconds cloudflared has to print its address before it is restarted.
    double addressLimit = 60;
    // The port the page server is bound to while it serves, absent while it does not: the tunnel forwards that one
    // only. Left empty (tests of the tools alone), the stored port stands in.
    std::function<std::optional<quint16>()> servedPort;
    // Remembers across runs that this application left Funnel on (read and written on the main thread).
    std::function<bool()> funnelLeftOn;
    std::function<void(bool)> setFunnelLeftOn;
  };

  struct Run {
    int code = 0;  // -1: could not start; -2: still running at the limit, stopped
    QByteArray out;
  };

  Tunnel(Parts parts, Services services, QObject* parent = nullptr);
  ~Tunnel() override;
  Tunnel(const Tunnel&) = delete;
  Tunnel& operator=(const Tunnel&) = delete;

  Services& services() { return services_; }

  void apply();
  void start();
  void stop();
  // At start-up: Funnel left on by an earlier run that did not end well is turned off.
  void cleanUpEarlierRun();
  // At quit: whatever runs is ended and Funnel turned off (the tool is started, not waited for).
  void quit();

  const std::optional<QString>& publicURL() const { return publicURL_; }
  bool fixed() const { return fixed_; }
  const std::optional<QString>& problem() const { return problem_; }
  bool addressChanged() const { return addressChanged_; }
  void setAddressChanged(bool on);
  int failures() const { return failures_; }

  // The most of a tool's output read: a tool that says more is stopped. tailscale's status of a large tailnet stays
  // far below it.
  static constexpr qsizetype longestOutput = qsizetype(64) << 20;

  // The tool run to its end, its output read while it runs, stopped at the limit. Blocking: off the main thread.
  static Run run(const QString& tool, const QStringList& arguments, double limitSeconds);

 signals:
  void changed();

 private:
  struct Cloudflared;
  void startFunnel(const QString& tailscale);
  void startCloudflare();
  void got(const QString& url, bool fixed);
  void scheduleRetry();
  // tailscale asked to turn Funnel off, on the pool; the flag of an earlier run cleared once it did.
  void turnFunnelOff();
  void cloudflaredEnded(const std::shared_ptr<Cloudflared>& which, bool timedOut);
  QString port() const;
  std::optional<quint16> served() const;
  std::optional<QString> tool(const QString& name) const;
  // `work` on the pool once every tailscale command given before it has ended, then `done` on this thread: a
  // Funnel turned off and on again in a row (a new port, an earlier run's cleaned up) ends on, not off.
  template <class Work, class Done>
  void inTurn(Work work, Done done);
  void nextCommand();

  Parts parts_;
  Services services_;
  std::optional<QString> publicURL_;
  bool fixed_ = false;
  std::optional<QString> problem_;
  bool addressChanged_ = false;
  std::shared_ptr<Cloudflared> process_;
  std::optional<QString> lastURL_;
  QTimer* retry_ = nullptr;
  int failures_ = 0;
  bool funnelOn_ = false;
  std::optional<quint16> forwarded_;           // the port forwarded since the last start
  int generation_ = 0;                         // bumped by stop(): late answers of an earlier start are dropped
  std::deque<std::function<void()>> waiting_;  // tailscale commands given while one runs, in their order
  bool commandRunning_ = false;
};
