#pragma once

#include "core/team/team_home_server.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThread;
class QObject;

// Puts a team directory on the network: TLS on one TCP port, one HTTP/1.1 request per connection, the answer in
// JSON, then the connection closes. The sockets live on a thread of their own and the server answers on another,
// one request at a time, so neither the caller's thread nor the other connections wait for the database. The
// places are shared out by address, subnet and network (common/connection_places.h): a connection is kept for its
// grace whatever arrives after it, so a member far away finishes its handshake and head while a flood turns over.
class TeamHomeListener {
 public:
  // Bounds on what one client may make the listener hold or wait for.
  struct Limits {
    int handshakeMs = 3000;  // from the TCP accept to the end of the TLS handshake
    int headMs = 3000;       // from the handshake to the blank line ending the head
    int readMs = 10000;      // from the handshake to the whole request, however slowly it trickles in
    int closeMs = 30000;     // after the answer, for the peer to close
    int maxConnections = 64;
    // Connections that have not given their request yet, per address (IPv4, or IPv6 /64), subnet (IPv4 /24, IPv6
    // /56) and network (IPv4 /16, IPv6 /48); a newcomer past them replaces an idle one of its own or is closed.
    int maxPerAddress = 8;
    int maxPerSubnet = 16;
    int maxPerNetwork = 32;
    // Below the handshake's limit, so that an idle connection can be replaced by a newcomer of its own address
    // (an office behind one address) before it times out; well above what a member 500 ms away needs.
    int graceMs = 1500;
    int maxHead = 16384;  // bytes before the blank line
    // Told once each time every place is taken (on the sockets' thread).
    std::function<void(const QString&)> log;
  };

  // The identity is read from, or made once in, the folder "tls" of `folder`. Throws TeamError::badPacket when it
  // can be neither made nor read. `server` must outlive the listener. Touches files: not on the GUI thread.
  TeamHomeListener(TeamHomeServer& server, const QString& folder);
  TeamHomeListener(TeamHomeServer& server, const QString& folder, Limits limits);
  ~TeamHomeListener();
  TeamHomeListener(const TeamHomeListener&) = delete;
  TeamHomeListener& operator=(const TeamHomeListener&) = delete;

  // Listens on every address; 0 picks any free port. Returns the bound port; throws TeamError::badAddress when
  // the port cannot be had (already in use) and when started twice.
  quint16 start(quint16 port);
  // Stops accepting; connections already accepted run to their end.
  void stop();
  bool isAlive() const;
  // SHA-256 of the certificate's DER, 64 lower-case hex digits.
  const QString& pin() const { return pin_; }

  // Whether anything accepts a plain TCP connection on 127.0.0.1 at `port`, within 3 s. Blocks: not on the GUI
  // thread.
  static bool answers(quint16 port);

  // The request a head and body stand for.
  static TeamHomeServer::Request parse(const QByteArray& head, const QByteArray& body, const QString& ip);
  // The first header of that lower-case name, trimmed; nothing when absent or empty.
  static std::optional<QString> headerValue(const QByteArray& head, const QString& name);
  // The bytes sent for an answer.
  static QByteArray response(const TeamHomeServer::Response& answer);

  struct Impl;

 private:
  std::unique_ptr<Impl> d_;
  QString pin_;
};
