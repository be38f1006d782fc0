#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class DatabaseConnection;
class DatabaseQueue;

// The team directory one computer can host: it answers every route of the team protocol, keeps the membership and
// forwards the sealed packets it cannot open, in "annuaire.sqlite" of its folder. Requests come parsed from the
// listener; `handle` takes them one at a time (callers serialise) and never throws.
class TeamHomeServer {
 public:
  struct Request {
    QString method;  // as sent
    QString path;    // decoded
    QHash<QString, QString> query;
    std::optional<QString> authorization;
    QByteArray body;
    QString ip;
  };
  struct Response {
    int status = 200;
    QByteArray body;
  };
  // A refused request: its status and the directory's error code.
  struct Failure : std::exception {
    int status;
    QString code;
    Failure(int s, QString c) : status(s), code(std::move(c)) {}
    const char* what() const noexcept override { return "refused"; }
  };
  struct Caller {
    QString tokenHash, id, team, role;
  };

  static constexpr qint64 maxBody = 4194304;
  // Change packets that every current computer of a team has read are kept this many days.
  static constexpr int retentionDays = 30;
  static constexpr int addressLimit = 30, tokenLimit = 1200, windowSeconds = 600;

  // Opens or creates the database in `folder` (made 0700). Throws on failure.
  explicit TeamHomeServer(const QString& folder);
  ~TeamHomeServer();

  // Makes, stores and returns a new install code "VS-XXXX-XXXX-XXXX".
  QString newInstallCode();
  Response handle(const Request& request);

  // The clock; tests move it.
  void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

  static bool isOpen(const Request& request);
  static bool isID(const QJsonValue& value);
  static bool isToken(const QJsonValue& value);
  static QString normalizeCode(const QString& code);
  static QString sha(const QString& text);
  static QString stamp(const QDateTime& time);  // "2025-03-14T09:26:53.589", UTC

 private:
  // The answer's compact JSON text.
  QByteArray route(const Request& request, const QJsonObject& body);
  Caller auth(const Request& request);
  void limit(const QString& key, int maximum);
  QDateTime now() const { return clock_(); }

  QJsonObject createTeam(const QJsonObject& body);
  QJsonObject invite(const Caller& caller, const QJsonObject& body);
  QJsonObject join(const QJsonObject& body);
  QJsonObject push(const Caller& caller, const QJsonObject& body);
  QByteArray pull(const Caller& caller, qint64 since);
  QJsonObject computers(const Caller& caller);
  QJsonObject setRole(const Caller& caller, const QString& target, const QJsonObject& body);
  QJsonObject remove(const Caller& caller, const QString& target);
  QJsonObject addTasks(const Caller& caller, const QJsonObject& body);
  QJsonObject takeTasks(const Caller& caller, const QJsonObject& body);
  QJsonObject saveResults(const Caller& caller, const QJsonObject& body);
  QJsonObject doneTasks(const Caller& caller);
  QJsonObject ackTasks(const Caller& caller, const QJsonObject& body);

  void addComputer(DatabaseConnection& db, const QString& team, const QJsonValue& id, const QJsonValue& token,
                   const QString& role);
  void keepWithinRetention(DatabaseConnection& db, const QString& team);
  void keepsAnAdmin(DatabaseConnection& db, const QString& team, const QString& target);
  void forgetOldInvitations(DatabaseConnection& db);

  std::unique_ptr<DatabaseQueue> db_;
  struct Window {
    QDateTime start;
    int n = 0;
  };
  QHash<QString, Window> hits_;
  std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTimeUtc(); };
};
