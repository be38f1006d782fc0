#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TeamHomeServer;
class TeamHomeListener;

// The team directory hosted on this computer: whether it hosts it and under which public address (kept in the
// application folder), the directory server behind its TLS listener on a fixed port, the watchdog that restarts a
// dead one, this computer's name on the Tailscale network, and the addresses the others and this computer use.
// Main thread only; opening the database, binding the port, probing it and asking tailscale happen on a worker
// of this object, one at a time and in order, and their results come back through the event loop.
class TeamHomeHost : public QObject {
  Q_OBJECT

 public:
  struct Saved {
    bool on = false;
    QString publicAddress;  // as typed, untrimmed
    friend bool operator==(const Saved&, const Saved&) = default;

    QByteArray toJson() const;
    // Both keys are required.
    static std::optional<Saved> fromJson(const QByteArray& json);
  };

  static constexpr quint16 defaultPort = 8791;
  static constexpr double tailscaleSeconds = 5;
  static QString file();    // the state file in the application folder
  static QString folder();  // the directory's data folder in the application folder
  // Where the tailscale tool is looked for, in order.
  static const QStringList& tailscaleTools();

  // What the host asks of the system; tests replace them. Empty members take the system's.
  struct Hooks {
    QString appFolder;  // AppPaths::appSupport()
    quint16 port = defaultPort;
    std::function<QString()> localHost;  // MacLink::host()
    // Blocks (runs on the worker): this computer's Tailscale DNS name, or nothing.
    std::function<std::optional<QString>()> tailscale;
    std::function<void(const QString&)> log;  // ErrorLog::append
  };

  explicit TeamHomeHost(QObject* parent = nullptr);
  explicit TeamHomeHost(Hooks hooks, QObject* parent = nullptr);
  ~TeamHomeHost() override;

  const Saved& saved() const { return saved_; }
  bool running() const { return running_; }
  const std::optional<QString>& problem() const { return problem_; }
  const std::optional<QString>& tailscaleName() const { return tailscaleName_; }
  quint16 port() const { return hooks_.port; }

  // The address the other computers use; the loopback one this computer uses while running; the address on the
  // local network offered as second address when a distinct public one exists.
  std::optional<QUrl> address() const;
  std::optional<QUrl> localAddress() const;
  std::optional<QUrl> fallbackAddress() const;
  // The running listener's certificate pin.
  std::optional<QString> pin() const;

  // Failures come as the exception the directory threw (TeamError, or the database's); nullptr on success.
  using Done = std::function<void()>;
  using Result = std::function<void(std::exception_ptr error)>;
  using LinkResult = std::function<void(const QString& link, std::exception_ptr error)>;
  using StartResult = std::function<void(TeamHomeListener* listener, std::exception_ptr error)>;

  // Brings the directory up when the saved choice says so; a failure is logged and set as problem().
  void resume(const Done& done = {});
  // The self-test the team controller runs every minute: a dead or silent directory is logged and restarted.
  void watch(const Done& done = {});
  // Turns hosting on with that public address and gives the server-connection link, with a new install code.
  void enable(const QString& publicAddress, const LinkResult& done);
  // Turns hosting on again (the public address kept) and starts the directory.
  void restart(const Result& done = {});
  // Stops the directory and turns hosting off; its data stays for a later start.
  void disable();
  // Starts the listener when none runs (starts asked meanwhile share one) and gives it.
  void start(StartResult done);
  void refreshTailscale(const Done& done = {});

  // The error's text for the log.
  static QString describe(const std::exception_ptr& error);
  // The published name from the typed address and the Tailscale name.
  static QString publicName(const QString& typed, const std::optional<QString>& tailscale);
  // `tailscale status --json` through the first tool found, ended after 5 s. Blocks.
  static std::optional<QString> lookUpTailscale(const QStringList& tools);

 signals:
  void savedChanged();
  void runningChanged();
  void problemChanged();
  void tailscaleNameChanged();

 private:
  struct Worker;
  struct Retired;
  void retire(const std::shared_ptr<Retired>& retired);
  QString appFolder() const;
  QString localHost() const;
  void log(const QString& text) const;
  void save();
  void setRunning(bool running);
  void setProblem(const std::optional<QString>& problem);
  void stopListener();

  Hooks hooks_;
  Saved saved_;
  bool running_ = false;
  std::optional<QString> problem_;
  std::optional<QString> tailscaleName_;
  // Built on the worker, then owned here; taken down on the worker again.
  std::unique_ptr<TeamHomeServer> server_;
  std::unique_ptr<TeamHomeListener> listener_;
  QList<StartResult> starting_;
  int stops_ = 0;  // hosting turned off so many times: a start begun before the last one is void
  std::unique_ptr<Worker> worker_;
};
