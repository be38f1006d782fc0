/*
 * Sends a listener one randomly built exchange per call, from bytes that are not TLS to
 * well-framed requests carrying random JSON. A single generator, owned by the caller, picks the
 * kind, the route and the content, and each call opens its own connection. What happened is added
 * to the caller's tally rather than checked here, so the pass or fail decision stays with the
 * caller. Generator and tally are changed without a lock, so clients on several threads need one
 * of each.
 */
#pragma once

// Malformed traffic for the listener: shared by its test (a short run) and the benchmark (a long one).

#include "core/team/tests/team_home_listener_client.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>

#include <random>

namespace listener_fuzz {

using namespace listener_client;

// The counts need not add up: a call whose connection or handshake fails, or that waits for no
// answer, raises only sent.
struct Tally {
  int sent = 0, answered = 0, refusedTls = 0;
};

inline QByteArray randomBytes(std::mt19937_64& rng, int n) {
  QByteArray b(n, Qt::Uninitialized);
  for (char& c : b) c = char(rng());
  return b;
}

// Arrays and objects can be drawn down to depth 2; at depth 3 only the four scalar cases remain,
// which ends the recursion.
inline QJsonValue randomJson(std::mt19937_64& rng, int depth = 0) {
  switch (rng() % (depth > 2 ? 4 : 6)) {
    case 0: return QJsonValue(qint64(rng() % 2000000) - 1000000);
    case 1: return QString::fromLatin1(QByteArray(int(rng() % 70), char('A' + rng() % 26)));
    case 2: return bool(rng() % 2);
    case 3: return QJsonValue();
    case 4: {
      QJsonArray a;
      for (int i = int(rng() % 4); i > 0; --i) a.append(randomJson(rng, depth + 1));
      return a;
    }
    default: {
      static const char* keys[] = {"code",   "ordinateur", "jeton",     "cle", "paquet", "role",  "paquets",
                                   "taches", "max",        "resultats", "ids", "id",     "depuis"};
      // A key drawn twice replaces its earlier value, so four draws can leave fewer than four
      // members.
      QJsonObject o;
      for (int i = int(rng() % 5); i > 0; --i)
        o.insert(QLatin1String(keys[rng() % std::size(keys)]), randomJson(rng, depth + 1));
      return o;
    }
  }
}

// One exchange of a kind chosen by `rng`, against the listener at `port`. `token` is a member's, for the routes
// behind it.
inline void one(std::mt19937_64& rng, quint16 port, const QString& pin, const QByteArray& token, Tally& tally) {
  // Two routes act on ADMIN-0001, so a run may take away its own token's rights; the last target
  // has broken percent escapes.
  static const std::pair<const char*, const char*> routes[] = {{"GET", "/v1/etat"},
                                                               {"POST", "/v1/equipes"},
                                                               {"POST", "/v1/invitations"},
                                                               {"POST", "/v1/rejoindre"},
                                                               {"POST", "/v1/changements"},
                                                               {"GET", "/v1/changements?depuis=3"},
                                                               {"GET", "/v1/ordinateurs"},
                                                               {"POST", "/v1/taches"},
                                                               {"POST", "/v1/taches/prendre"},
                                                               {"POST", "/v1/taches/resultats"},
                                                               {"GET", "/v1/taches/faites"},
                                                               {"POST", "/v1/taches/accuses"},
                                                               {"DELETE", "/v1/ordinateurs/ADMIN-0001"},
                                                               {"POST", "/v1/ordinateurs/ADMIN-0001/role"},
                                                               {"GET", "/%zz?%%=&&="}};
  // Counted before connecting, so the total equals the number of calls whatever the network does.
  ++tally.sent;
  // Works as a percentage: 8 raw, 12 random bytes, 12 cut heads, 12 false lengths, 6 odd headers,
  // 1 slow writer and 49 random JSON. The 67 that wait for an answer leave room above the fuzz
  // test's bound of 500 answers in 2000 calls.
  const int kind = int(rng() % 100);
  const auto [method, target] = routes[rng() % std::size(routes)];
  const QByteArray auth = rng() % 2 ? "authorization: Bearer " + token + "\r\n" : QByteArray();

  if (kind < 8) {  // bytes that are not TLS at all, or a TLS record header with nonsense behind it
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, port);
    if (!raw.waitForConnected(3000)) return;
    // At least two random bytes follow the three fixed ones, filling the length field of the
    // five-byte record header.
    QByteArray bytes = rng() % 2 ? QByteArray("\x16\x03\x01") + randomBytes(rng, 2 + int(rng() % 600))
                                 : randomBytes(rng, 1 + int(rng() % 4000));
    raw.write(bytes);
    raw.waitForBytesWritten(1000);
    raw.waitForReadyRead(50);
    raw.abort();
    ++tally.refusedTls;
    return;
  }
  auto socket = open(port, pin, 5000);
  if (!socket) return;
  QByteArray bytes;
  bool answerExpected = true;
  if (kind < 20) {  // random bytes over TLS; they are answered only when they happen to hold a blank line
    bytes = randomBytes(rng, 1 + int(rng() % 20000));
    answerExpected = false;
  } else if (kind < 32) {  // a head cut short, then the client goes
    bytes = request(method, target, QJsonDocument(randomJson(rng).toObject()).toJson(), auth);
    // Keeps at most one byte less than the text before the blank line, so the head is never
    // complete.
    bytes.truncate(qsizetype(rng() % bytes.indexOf("\r\n\r\n")));
    answerExpected = false;
  } else if (kind < 44) {  // lengths that no body follows
    static const char* lengths[] = {"4194306", "-1",  "99999999999999999999999", "1e9", "0x10", " ",
                                    "+5",      "5 5", "18446744073709551617",    "-0"};
    // Built by hand because request() would write the true length.
    bytes = QByteArray(method) + " " + target + " HTTP/1.1\r\ncontent-length: " + lengths[rng() % std::size(lengths)] +
            "\r\n" + auth + "\r\n" + randomBytes(rng, int(rng() % 64));
  } else if (kind < 50) {  // strange header lines
    bytes = QByteArray(method) + " " + target + " HTTP/1.1\r\n";
    for (int i = int(rng() % 30); i > 0; --i) {
      QByteArray line = randomBytes(rng, int(rng() % 200));
      line.replace("\r\n", "\n");
      bytes += line + (rng() % 3 ? "\r\n" : "\r");
    }
    // Ends the head whatever the random lines held, so an answer can be awaited.
    bytes += "\r\n\r\n";
  } else if (kind < 51) {  // a slow writer that gives up
    // Only the first five bytes leave, for example "GET /".
    const QByteArray whole = request(method, target, "{}", auth);
    for (int i = 0; i < 5; ++i) {
      socket->write(whole.mid(i, 1));
      socket->flush();
      socket->waitForBytesWritten(100);
      QThread::msleep(5);
    }
    socket->abort();
    return;
  } else {  // every route with random JSON
    // A scalar at the top gives a null document and so an empty body; a POST then declares length
    // 0.
    QByteArray body = QJsonDocument::fromVariant(randomJson(rng).toVariant()).toJson(QJsonDocument::Compact);
    if (rng() % 10 == 0) body = randomBytes(rng, int(rng() % 300));
    bytes = request(method, target, body, auth);
  }
  socket->write(bytes);
  socket->flush();
  if (!answerExpected) {
    // abort() drops unsent data, so the bytes get up to a second to leave first.
    socket->waitForBytesWritten(1000);
    socket->abort();
    return;
  }
  // Any status counts, refusals included.
  if (readReply(*socket, 5000).answered) ++tally.answered;
}

}  // namespace listener_fuzz
