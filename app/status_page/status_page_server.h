#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LibraryModel;
class QThread;
class SettingsModel;

namespace status_page_detail {
struct Shared;
class Listener;
}  // namespace status_page_detail

// The status page a phone follows the shoot on: a small HTTP server that runs while an event is active on any
// computer but an editing station, behind an access key kept in the keychain. Its listener and connections live on
// a thread of their own, so no network work touches the main thread; the state the screens read is here, on the
// main thread.
class StatusPageServer : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    SettingsModel& settings;  // port, role, key version
    LibraryModel& library;    // the active event
  };

  struct Services {
    // The bytes of "/status.json"; called on the listener's thread, so it must be safe there (a cached snapshot).
    std::function<QByteArray()> statusJson;
    // This computer's name on the local network, for the page's address.
    std::function<QString()> hostName;
    // The key as the keychain holds it (blocking: called on the pool), and its store.
    std::function<std::optional<QString>()> loadKey;
    std::function<void(const QString&)> storeKey;
    // Silence after which a connection is closed without an answer.
    double silentSeconds = 5.0;
    // Admissions per remote address in any minute (the fuzz benchmark raises it to reach the parser).
    int perMinute = 60;
    // Told once each time every place is taken; called on the listener's thread.
    std::function<void(const QString&)> log;
  };

  // Connections served at once. Sockets are cheap; a few places would be all taken by a burst of newcomers
  // never seen before, each kept for its grace, and a phone would then only get in by chance.
  static constexpr int places = 64;

  StatusPageServer(Parts parts, Services services, QObject* parent = nullptr);
  ~StatusPageServer() override;
  StatusPageServer(const StatusPageServer&) = delete;
  StatusPageServer& operator=(const StatusPageServer&) = delete;

  Services& services() { return services_; }

  // Runs while an event is active and this computer is not an editing station; stops otherwise.
  void apply();
  void start();
  void stop();
  // A new key at once: the old links stop working.
  void newKey();
  // The page's address is on the screen: a key made this run is stored in the keychain from now on.
  void shown();

  bool running() const { return running_; }
  const std::optional<QString>& problem() const { return problem_; }
  const QString& key() const { return key_; }
  // The port the listener is bound to (0 while none).
  quint16 boundPort() const { return boundPort_; }
  // The page's local address with its key, on the bound port.
  QString url() const;
  // A QR code of the text, 8 pixels per module with a 4-module quiet zone; null when it cannot be made.
  static QImage qr(const QString& text);

 signals:
  void changed();

 private:
  void loadKey();
  void setKey(const QString& key);

  Parts parts_;
  Services services_;
  std::shared_ptr<status_page_detail::Shared> shared_;
  QThread* thread_ = nullptr;
  status_page_detail::Listener* listener_ = nullptr;  // lives on thread_
  bool running_ = false;
  bool starting_ = false;
  quint64 starts_ = 0;  // each start and stop: a listener's answer to an earlier one is stale
  std::optional<QString> problem_;
  QString key_;
  bool loadingKey_ = false;
  bool keyKept_ = false;     // the keychain holds key_
  bool shownEarly_ = false;  // shown before the key was loaded
  quint16 boundPort_ = 0;
};
