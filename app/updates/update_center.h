#pragma once

#include "app/state/app_settings.h"
#include "app/updates/update_config.h"
#include "core/updates/update_announcement.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

class UpdateTransfer;

// The application's one place for new versions: the once-a-day check at launch and the check the user asks for,
// the offer the update sheet shows, and the install the user accepts: download, check, staged tree, then the swap
// script and a quit. Lives on the main thread; the network, the hash and the unpacking run off it.
class UpdateCenter : public QObject {
  Q_OBJECT

 public:
  struct Phase {
    // waitingForQuit: the swap script was started but the quit was refused (a copy runs); it swaps when the
    // application ends, and pressing install again only asks to quit.
    enum class Kind { idle, available, downloading, checking, installing, waitingForQuit, failed };
    Kind kind = Kind::idle;
    double fraction = 0;  // downloading
    QString message;      // failed
    bool operator==(const Phase&) const = default;
    static Phase of(Kind k) { return {k, 0, {}}; }
    static Phase downloading(double f) { return {Kind::downloading, f, {}}; }
    static Phase failed(const QString& m) { return {Kind::failed, 0, m}; }
    bool busy() const { return kind == Kind::downloading || kind == Kind::checking || kind == Kind::installing; }
  };

  enum class FetchError { notNewer, offline, refused };
  // Why a check found nothing; `status` is the code of the site's answer other than 200 (with `offline`), else 0.
  struct Missed {
    FetchError error;
    int status = 0;
  };

  // What the center uses of the application.
  struct Host {
    std::function<const AppSettings&()> settings;
    std::function<void(const std::function<void(AppSettings&)>&)> changeSettings;
    std::function<bool()> copyRunning;           // a card copy waits or runs
    std::function<void()> quit;                  // through the quit guard; absent: quitWanted
    std::function<void(const QUrl&)> openUrl;    // the default browser; absent: openWanted
    std::function<void(const QString&)> report;  // an alert of the main window
    std::function<qint64()> processId;           // the process the swap script waits for
  };

  static const QString copyRunningText;
  static const QString notReadyTitle;
  static const QString notReadyText;

  UpdateCenter(Host host, UpdateConfig config = UpdateConfig::shipped(), QObject* parent = nullptr);
  ~UpdateCenter() override;

  const Phase& phase() const { return phase_; }
  const std::optional<UpdateAnnouncement>& offer() const { return offer_; }
  bool show() const { return show_; }
  void setShow(bool show);
  const UpdateConfig& config() const { return config_; }
  // Tests point the center at their own site.
  void setConfig(UpdateConfig config);
  // A build made without an announcement key (or site) has nothing to check: it never looks.
  bool updatesItself() const;

  // At start: what an interrupted install left is removed, and a rolled-back install is told.
  void start();
  void autoCheck();
  void manualCheck();
  void install();
  // The quit an install asked for was refused: the install waits for the application to end.
  void quitRefused();

 signals:
  void changed();
  // A modal alert of the screens: the message and its informative text.
  void alertWanted(const QString& message, const QString& informative);
  // For the screens, when the host leaves them to them: the application's quit, and a page in the browser.
  void quitWanted();
  void openWanted(const QUrl& url);

 private:
  void fetch(std::function<void(std::variant<UpdateAnnouncement, Missed>)> done);
  void setPhase(const Phase& phase);
  void found(const UpdateAnnouncement& offer);
  void askToQuit();

  Host host_;
  UpdateConfig config_;
  std::unique_ptr<UpdateTransfer> transfer_;
  Phase phase_;
  std::optional<UpdateAnnouncement> offer_;
  bool show_ = false;
};
