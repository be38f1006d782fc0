#pragma once

#include "app/ai/clip_describer.h"
#include "app/state/app_settings.h"
#include "core/database/app_database.h"
#include "core/integrations/local_ai.h"
#include "core/media/thumbnail_generator.h"
#include "core/team/team_client.h"
#include "core/team/team_key.h"
#include "core/team/team_tasks.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Heartbeat;

// The describing work shared with the remote team: a computer without a local model server hands a few cached
// thumbnails of its clips to the team's directory, sealed with the team key; a teammate that has one and whose own
// describer is idle describes them and sends the answer back; the first stores it as the clip's description. One
// for the application, on the main thread; one cycle at a time, whose directory calls, library work and
// descriptions run on the pool.
class AIShare : public QObject {
  Q_OBJECT

 public:
  // The remote team as this computer is in it, from the team controller.
  struct Team {
    QString team;      // the team's id
    QString computer;  // this computer's id
    TeamClient client;
    TeamKey key;
  };

  // What it reads of the application, each called on the main thread.
  struct Host {
    std::function<const AppSettings&()> settings;
    std::function<bool()> eventActive;
    std::function<bool()> transferRunning;
    std::function<std::shared_ptr<AppDatabase>()> db;  // null while the library is not open
    std::function<std::shared_ptr<const ThumbnailGenerator>()> thumbnails;
    // Nothing when this computer is in no team, or has no token or no key.
    std::function<std::optional<Team>()> team;
    std::function<bool()> describerRunning;
    std::function<void(const QString&)> log;  // ErrorLog::append when empty
  };

  // What it asks of the system, called on the pool; tests put their own.
  struct Services {
    std::function<std::optional<LocalAI>(const QString& preferred)> findOllama;
    std::function<std::optional<ClipDescriber::Result>(const QList<QByteArray>& images, const LocalAI& ollama,
                                                       const QStringList& hints, const KeywordRules& rules)>
        describe;
  };

  static constexpr int periodSeconds = 120;
  static constexpr int maxOut = 40;  // tasks out past which nothing more is handed out
  static constexpr int clipsPerRound = 20;
  static constexpr int framesSent = 3;
  static constexpr int filmstripFrames = 8;
  static constexpr int tasksTaken = 3;
  // The largest sealed task read: three pictures at their largest, their hints and the envelope.
  static constexpr qsizetype maxTaskPacket = framesSent * (ClipDescriber::maxReceivedBytes / 3 * 4 + 8) + 65536;
  static QString jobName();
  // Put after the helping computer's engine in the stored description's model.
  static QString otherComputer();

  explicit AIShare(Host host, QObject* parent = nullptr);
  ~AIShare() override;

  Services& services() { return services_; }

  void start(Heartbeat& heartbeat);
  // Starts one cycle when every condition holds; else nothing, silently.
  void tick();

  bool busy() const { return busy_; }
  int sent() const { return sent_; }
  int helped() const { return helped_; }
  int received() const { return received_; }

  // The cycle's three steps; they block (directory calls, library, files, the model): pool threads only.
  static int share(const Team& team, AppDatabase& db, const ThumbnailGenerator& thumbnails);
  static int collect(const Team& team, AppDatabase& db, const KeywordRules& rules);
  static int help(const Team& team, const LocalAI& ollama, const KeywordRules& rules, const Services& services);

  // A teammate's task read without decoding more than is used: the first three pictures, each only when its text
  // stands for at most maxReceivedBytes; nothing for a packet too large, sealed otherwise or of another shape.
  static std::optional<TeamTasks::Request> readRequest(const TeamTasks::Task& task, const Team& team);

 signals:
  void busyChanged();
  void countsChanged();

 private:
  struct Round;
  void setBusy(bool busy);
  void log(const QString& text) const;

  Host host_;
  Services services_;
  bool busy_ = false;
  int sent_ = 0, helped_ = 0, received_ = 0;
};
