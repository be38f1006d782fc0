#pragma once

#include "core/team/team_change.h"
#include "core/team/team_key.h"
#include "core/team/team_tasks.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

// The directory's client: one JSON request a call, failures as TeamError (server with the directory's status and
// code, offline, wrongServer when the certificate pin refused the server). Calls block: run them off the main
// thread. No retry inside: callers repeat on their own schedule.
class TeamClient {
 public:
  // What one request is and what came back, as the transport sees it.
  // The largest reply read: a page of changes is at most 3 MiB of packets in base64; the finished remote tasks
  // come 200 at a time, 256 KiB each. Larger replies are cut short and refused ("reponse-trop-grosse").
  static constexpr qint64 maxReply = qint64(8) << 20, maxTasksReply = qint64(80) << 20;
  // The head of a reply is bounded as the directory bounds the heads it reads, counted as it comes: a head that
  // never ends is refused ("reponse-trop-grosse") instead of held.
  static constexpr qsizetype maxHead = 16384;

  struct Request {
    QString method;
    QUrl url;
    std::optional<QString> token;
    QByteArray body;
    qint64 maxReply = TeamClient::maxReply;
    // The whole call's limit, whatever the network does meanwhile; none given: deadlineFor(maxReply).
    std::chrono::milliseconds deadline{0};
  };
  // Half a minute, and the time the largest reply takes at 128 KiB/s.
  static std::chrono::milliseconds deadlineFor(qint64 maxReply);
  struct Reply {
    int status = 0;  // 0 when no reply came
    QByteArray body;
    bool pinRefused = false;  // no reply because the pin refused the certificate
    bool tooLarge = false;    // cut short past the request's maxReply
  };
  // HTTPS by default (a socket of its own on the calling thread; 30 s without data, or the request's deadline,
  // fails); tests may hand the request to a server in the same process.
  using Transport = std::function<Reply(const Request&, const std::optional<QString>& pin)>;
  // The network itself, as a client made without a transport uses it.
  static Transport networkTransport();

  struct Joined {
    QString team;
    TeamRole role = TeamRole::membre;
    QString packet;  // empty when the reply has none
  };
  struct Page {
    struct Item {
      qint64 n = 0;
      QString from;
      QString packet;  // base64
    };
    QList<Item> changes;
    qint64 last = 0;
    bool more = false;
    // The directory dropped old packets and a computer joined since: this one sends its whole library again.
    bool resend = false;
  };
  struct Computer {
    QString id;
    TeamRole role = TeamRole::membre;
    QString added;
    std::optional<QString> seen;
    std::optional<QString> removed;
    friend bool operator==(const Computer&, const Computer&) = default;
  };

  TeamClient(QUrl server, std::optional<QString> token, std::optional<QString> pin, Transport transport = {});

  // The directory's base address: trimmed, without a trailing "/", "https://" put in front of a bare host. Only
  // https, or plain http to this computer itself; nothing for anything else.
  static std::optional<QUrl> address(const QString& text);
  // 32 random bytes in base64: 44 characters.
  static QString newToken();
  static QString fingerprint(const QByteArray& der);
  // Push groups: at most 20 base64 texts and maxBytes characters each, but one text longer than that alone.
  static QList<QStringList> requests(const QList<QByteArray>& packets, qint64 maxBytes);
  // The same groups as the packets' positions: [first, end) of each, in order.
  static QList<std::pair<qsizetype, qsizetype>> requestRanges(const QList<QByteArray>& packets, qint64 maxBytes);
  // The body of one push request, {"paquets":[...]}, as QJsonDocument writes it compact.
  static QByteArray pushBody(const QList<QByteArray>& packets, qsizetype first, qsizetype end);

  // The one request; the reply's object. Throws TeamError.
  QJsonObject call(const QString& method, const QString& path, const QList<std::pair<QString, QString>>& query = {},
                   const std::optional<QJsonObject>& body = std::nullopt, qint64 maxReply = TeamClient::maxReply) const;

  std::pair<QString, TeamRole> createTeam(const QString& installCode, const QString& computer,
                                          const QString& token) const;
  Joined join(const QString& lookup, const QString& computer, const QString& token) const;
  void invite(const QString& lookup, const QString& packet, TeamRole role, bool rescue) const;
  void setRole(const QString& computer, TeamRole role) const;
  void push(const QList<QByteArray>& packets) const;
  Page pull(qint64 since) const;
  QList<Computer> computers() const;
  void remove(const QString& computer) const;

  // The remote tasks: posted, leased, answered, collected and acknowledged. An empty list sends nothing.
  void addTasks(const QList<TeamTasks::Item>& tasks) const;
  QList<TeamTasks::Task> takeTasks(int max) const;
  void sendResults(const QList<TeamTasks::Item>& results) const;
  QList<TeamTasks::Item> doneTasks() const;
  void acknowledge(const QStringList& ids) const;

  const QUrl& server() const { return server_; }

 private:
  QJsonObject send(const QString& method, const QString& path, const QList<std::pair<QString, QString>>& query,
                   QByteArray body, qint64 maxReply) const;

  QUrl server_;
  std::optional<QString> token_;
  std::optional<QString> pin_;
  Transport transport_;
};
