/*
 * Turns calls on the team directory into single blocking HTTP exchanges and checks the JSON that
 * comes back. A request method builds its body, and call or, for push, send adds the address,
 * token and reply cap, then hands the request to the transport, which is network unless the
 * constructor was given another. The transport reports trouble through the fields of its Reply,
 * and send turns those into a TeamError or a JSON object. The small readers at the top then take
 * the fields out by type and throw on a wrong shape, so a caller gets checked values or an
 * exception. The address, token, pin and transport are set once by the constructor and only read
 * afterwards.
 */
#include "core/team/team_client.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrlQuery>

#include <algorithm>

namespace {

// The status is 200 because the exchange itself succeeded and only its content is wrong. Being
// noreturn, it lets the readers below use a value right after their check.
[[noreturn]] void unreadable() { throw TeamError::server(200, "reponse-illisible"); }

QString textOf(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) unreadable();
  return v.toString();
}
// Absent and null both mean no value; a value of another type still refuses the whole reply.
std::optional<QString> optionalText(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) unreadable();
  return v.toString();
}
// Qt turns a JSON number into a LongLong variant only when it holds it as an integer: 12 passes,
// while 1.5 (a double), "12" (a text) and a missing key are refused, not rounded or read as 0.
qint64 integerOf(const QJsonObject& o, const char* key) {
  const QVariant v = o.value(QLatin1String(key)).toVariant();
  if (v.typeId() != QMetaType::LongLong) unreadable();
  return v.toLongLong();
}
bool booleanOf(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isBool()) unreadable();
  return v.toBool();
}
TeamRole roleOf(const QJsonObject& o, const char* key) {
  const auto role = teamRoleFromString(textOf(o, key));
  if (!role) unreadable();
  return *role;
}

// One HTTP/1.1 exchange on a socket of its own, waited for on the calling thread: TLS for https (with a pin, the
// leaf certificate's hash alone decides, whatever the system's trust says of it), plain for http. What comes back
// is bounded as it arrives, the head as the directory bounds its own and the body by the request's cap.
TeamClient::Reply network(const TeamClient::Request& r, const std::optional<QString>& pin) {
  // A call still queued when the application goes (« Quitter l'équipe » telling the directory, then quit).
  if (!QCoreApplication::instance() || QCoreApplication::closingDown()) return {};
  // Still in its initial state, status 0 and no body, this is what send reports as offline. The
  // early returns below rely on that, so status and body are filled only once the reply is
  // complete.
  TeamClient::Reply out;
  QElapsedTimer clock;
  clock.start();
  // Each wait gets what is left of this one limit, so a server sending a few bytes at a time
  // cannot stretch the call. The lower bound of 0 matters: Qt takes -1 as waiting without end.
  const qint64 limit = r.deadline.count() > 0 ? r.deadline.count() : TeamClient::deadlineFor(r.maxReply).count();
  // Qt's rule kept: 30 s without any data fails too.
  const auto wait = [&] { return int(std::clamp<qint64>(limit - clock.elapsed(), 0, 30000)); };
  const bool tls = r.url.scheme() == QLatin1String("https");
  QSslSocket socket;
  socket.setProxy(QNetworkProxy::NoProxy);
  if (tls) {
    // Without a pin the default verification stays on, and a certificate the system does not
    // accept makes waitForEncrypted fail, which ends as offline and not as wrongServer.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    if (pin) config.setPeerVerifyMode(QSslSocket::VerifyNone);  // the pin is the check
    socket.setSslConfiguration(config);
    socket.connectToHostEncrypted(r.url.host(), quint16(r.url.port(443)));
    if (!socket.waitForEncrypted(wait())) return out;
    // The check stands before the request is written, so a server with another certificate never
    // receives the token or the body.
    if (pin) {
      const QByteArray der = socket.peerCertificate().toDer();
      if (der.isEmpty() || TeamClient::fingerprint(der) != *pin) {
        out.pinRefused = true;
        return out;
      }
    }
  } else {
    socket.connectToHost(r.url.host(), quint16(r.url.port(80)));
    if (!socket.waitForConnected(wait())) return out;
  }
  const QByteArray target = r.url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
  // The reply is never decompressed here, hence "identity"; "connection: close" lets a body
  // without a declared length end when the server closes.
  QByteArray request = r.method.toLatin1() + ' ' + (target.isEmpty() ? QByteArray("/") : target) +
                       " HTTP/1.1\r\nhost: " + r.url.authority(QUrl::FullyEncoded).toLatin1() +
                       "\r\ncontent-type: application/json\r\naccept-encoding: identity\r\n";
  if (r.token) request += "authorization: Bearer " + r.token->toUtf8() + "\r\n";
  request += "content-length: " + QByteArray::number(r.body.size()) + "\r\nconnection: close\r\n\r\n" + r.body;
  socket.write(request);
  // Decrypted bytes wait in Qt's buffer; bounding it stops reading from the network once it is full.
  socket.setReadBufferSize(qint64(64) << 10);

  QByteArray head;
  QByteArray raw;  // the body as it came (chunked or not)
  qsizetype headEnd = -1;
  bool closed = false;
  // False means only that time ran out on an open connection. A closed one gives true with
  // `closed` set, so the caller can still judge what it already holds: a body without a length is
  // complete at that point.
  const auto more = [&]() -> bool {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(wait())) {
      closed = socket.state() != QAbstractSocket::ConnectedState;
      if (!closed) return false;  // late, or silent 30 s
    }
    return true;
  };
  while (headEnd < 0) {
    if (!more()) return out;
    // The read is capped so that head never exceeds maxHead + 4 bytes, the longest accepted head
    // plus its blank line.
    const QByteArray bytes = socket.read(TeamClient::maxHead + 4 - head.size());
    const qsizetype before = head.size();
    head += bytes;
    // The blank line may be split between two reads. With 100 bytes held that end in "\r\n\r", the
    // search restarts at 97 and finds it once the last "\n" comes.
    headEnd = head.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
    if (headEnd < 0 && head.size() >= TeamClient::maxHead + 4) {
      out.tooLarge = true;
      return out;
    }
    if (headEnd < 0 && closed) return out;
  }
  if (headEnd > TeamClient::maxHead) {
    out.tooLarge = true;
    return out;
  }
  // Body bytes often arrive in the same read as the head; they must be taken before the truncate
  // drops them.
  raw = head.mid(headEnd + 4);
  head.truncate(headEnd);
  if (!head.startsWith("HTTP/1.")) return out;
  bool statusOk = false;
  // In "HTTP/1.1 200 OK" the status is the three characters from position 9.
  const int status = head.mid(9, 3).toInt(&statusOk);
  if (!statusOk) return out;
  std::optional<qint64> length;
  bool chunked = false;
  // The status line is skipped, and trimmed() removes the "\r" that splitting on "\n" leaves on
  // each line.
  for (const QByteArray& line : head.split('\n').mid(1)) {
    const qsizetype colon = line.indexOf(':');
    if (colon < 0) continue;
    const QByteArray name = line.left(colon).trimmed().toLower(), value = line.mid(colon + 1).trimmed();
    if (name == "content-length") {
      bool ok = false;
      length = value.toLongLong(&ok);
      if (!ok || *length < 0) return out;
      // A declared length over the cap is refused before the rest of the body is read.
      if (*length > r.maxReply) {
        out.tooLarge = true;
        return out;
      }
    } else if (name == "transfer-encoding" && value.toLower().contains("chunked")) {
      chunked = true;
    }
  }
  // The body: its said length, its chunks, or up to the close; never more than the cap held.
  QByteArray body;
  qsizetype at = 0;  // in raw, for chunks
  // Each turn first uses what raw holds, then looks at `closed`, and only then waits. Waiting
  // first would stall on a body that came whole with the head, and testing `closed` first would
  // lose the last bytes.
  for (;;) {
    if (chunked) {
      bool progressed = true;
      while (progressed) {
        progressed = false;
        // For "5\r\nhello\r\n0\r\n" from 0: eol is 1, size is 5, body gains "hello" and at becomes
        // 1 + 2 + 5 + 2 = 10, where the "0" line ends the reply. Sizes are hexadecimal, and
        // anything after a ";" is ignored.
        const qsizetype eol = raw.indexOf("\r\n", at);
        if (eol < 0) break;
        bool ok = false;
        const qint64 size = raw.mid(at, eol - at).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0) return out;
        if (size == 0) {
          out.status = status;
          out.body = body;
          return out;
        }
        // Tested on the announced size, before the chunk has arrived, so an oversized chunk is
        // never gathered first.
        if (body.size() + size > r.maxReply) {
          out.tooLarge = true;
          return out;
        }
        // The chunk or its closing line end is not all here: `at` stays on its size line, and it
        // is decoded again after the next read.
        if (raw.size() < eol + 2 + size + 2) break;
        body += raw.mid(eol + 2, size);
        at = eol + 2 + size + 2;
        progressed = true;
      }
      // Decoded chunks leave raw, which then begins at a size line again and does not hold the
      // body a second time.
      raw.remove(0, at);
      at = 0;
      if (raw.size() > 64) {
        // A chunk's size line longer than any: not HTTP.
        const qsizetype eol = raw.indexOf("\r\n");
        if (eol < 0 || eol > 64) return out;
      }
    } else {
      body += raw;
      raw.clear();
      if (body.size() > r.maxReply) {
        out.tooLarge = true;
        return out;
      }
      // Bytes beyond the declared length are dropped. A length of 0 ends here on the first turn,
      // without waiting.
      if (length && body.size() >= *length) {
        body.truncate(*length);
        break;
      }
    }
    // A close before the last chunk or the declared length is a cut reply and comes out as
    // offline; with neither of them, the close is the normal end.
    if (closed) {
      if (chunked || (length && body.size() < *length)) return out;
      break;
    }
    if (!more()) return out;
    raw += socket.read(qint64(64) << 10);
  }
  out.status = status;
  out.body = body;
  return out;
}

}  // namespace

// An empty std::function tests false, so leaving the transport out selects the network.
TeamClient::TeamClient(QUrl server, std::optional<QString> token, std::optional<QString> pin, Transport transport)
    : server_(std::move(server)),
      token_(std::move(token)),
      pin_(std::move(pin)),
      transport_(transport ? std::move(transport) : networkTransport()) {}

std::optional<QUrl> TeamClient::address(const QString& text) {
  QString t = text.trimmed();
  while (t.endsWith(QLatin1Char('/'))) t.chop(1);
  if (t.isEmpty()) return std::nullopt;
  if (!t.contains(QLatin1String("://"))) t.prepend(QStringLiteral("https://"));
  const QUrl url(t, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  if (url.scheme() == QLatin1String("https")) return url;
  const QString host = url.host();
  if (url.scheme() == QLatin1String("http") &&
      (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")))
    return url;
  return std::nullopt;
}

TeamClient::Transport TeamClient::networkTransport() { return Transport(network); }

// For the default cap of 8 MiB: 8388608 * 1000 / 131072 = 64000 ms, so 94 s in all; for the 80 MiB
// of finished tasks, 670 s.
std::chrono::milliseconds TeamClient::deadlineFor(qint64 maxReply) {
  return std::chrono::seconds(30) + std::chrono::milliseconds(maxReply * 1000 / (qint64(128) << 10));
}

QString TeamClient::newToken() { return QString::fromLatin1(teamRandomBytes(32).toBase64()); }

// Lowercase hexadecimal, 64 characters, compared with the pin as exact text. TeamHomeListener
// writes its own pin in the same form.
QString TeamClient::fingerprint(const QByteArray& der) {
  return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}

namespace {

// Characters of the padded base64 text of `bytes` bytes.
qint64 base64Length(qsizetype bytes) { return (qint64(bytes) + 2) / 3 * 4; }

}  // namespace

// With maxBytes 10 and packets of 3, 3 and 6 bytes, the texts take 4, 4 and 8 characters: 4 + 4
// fits, 8 + 8 does not, so the groups are [0, 2) and [2, 3).
QList<std::pair<qsizetype, qsizetype>> TeamClient::requestRanges(const QList<QByteArray>& packets, qint64 maxBytes) {
  QList<std::pair<qsizetype, qsizetype>> groups;
  qsizetype first = 0;
  qint64 size = 0;
  for (qsizetype i = 0; i < packets.size(); ++i) {
    const qint64 text = base64Length(packets[i].size());
    // The test i > first keeps a group from being closed empty, which is how a text over maxBytes
    // gets a group to itself.
    if (i > first && (i - first >= 20 || size + text > maxBytes)) {
      groups.append({first, i});
      first = i;
      size = 0;
    }
    size += text;
  }
  // Closes the last group; an empty list gives no group, so push then sends nothing.
  if (first < packets.size()) groups.append({first, packets.size()});
  return groups;
}

QList<QStringList> TeamClient::requests(const QList<QByteArray>& packets, qint64 maxBytes) {
  QList<QStringList> groups;
  for (const auto& [first, end] : requestRanges(packets, maxBytes)) {
    QStringList texts;
    for (qsizetype i = first; i < end; ++i) texts.append(QString::fromLatin1(packets[i].toBase64()));
    groups.append(texts);
  }
  return groups;
}

QByteArray TeamClient::pushBody(const QList<QByteArray>& packets, qsizetype first, qsizetype end) {
  // Base64 needs no escape in JSON: the texts go in between their quotes as they are, without a value each.
  qint64 size = 16;
  // Two quotes and a comma for each text; the fixed 16 covers the 14 characters around the list,
  // so the buffer need not grow.
  for (qsizetype i = first; i < end; ++i) size += base64Length(packets[i].size()) + 3;
  QByteArray body;
  body.reserve(size);
  body += "{\"paquets\":[";
  for (qsizetype i = first; i < end; ++i) {
    if (i > first) body += ',';
    body += '"';
    body += packets[i].toBase64();
    body += '"';
  }
  body += "]}";
  return body;
}

QJsonObject TeamClient::call(const QString& method, const QString& path,
                             const QList<std::pair<QString, QString>>& query, const std::optional<QJsonObject>& body,
                             qint64 maxReply) const {
  // No body gives empty bytes and a content-length of 0, whereas an empty object would be sent as
  // "{}".
  return send(method, path, query, body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray(), maxReply);
}

QJsonObject TeamClient::send(const QString& method, const QString& path,
                             const QList<std::pair<QString, QString>>& query, QByteArray body, qint64 maxReply) const {
  QUrl url = server_;
  // The server's own path is kept in front: base /annuaire gives /annuaire/v1/changements.
  // address() has removed trailing slashes, so none is doubled.
  url.setPath(server_.path() + QLatin1Char('/') + path);
  if (!query.isEmpty()) {
    QUrlQuery q;
    for (const auto& [name, value] : query) q.addQueryItem(name, value);
    url.setQuery(q);
  }
  Request request{method, url, token_, std::move(body), maxReply};
  const Reply reply = transport_(request, pin_);
  // This must come before the offline test, because network leaves status 0 and an empty body on a
  // reply it cut short. The size is measured again for a transport that does not apply the cap
  // itself.
  if (reply.tooLarge || reply.body.size() > maxReply) throw TeamError::server(200, "reponse-trop-grosse");
  if (reply.status == 0 && reply.body.isEmpty())
    throw TeamError(reply.pinRefused ? TeamError::Kind::wrongServer : TeamError::Kind::offline);
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
  // Only 200 counts as success; any other status goes on to the throw at the end.
  if (reply.status == 200) {
    if (error.error != QJsonParseError::NoError || !doc.isObject()) unreadable();
    return doc.object();
  }
  // The code of an error reply, when the reply is an object of texts only.
  QByteArray code = "inconnue";
  // {"erreur":"x"} gives the code "x"; {"erreur":"x","n":3} or a page that is not JSON leaves
  // "inconnue". The status is passed on in both cases.
  if (error.error == QJsonParseError::NoError && doc.isObject()) {
    const QJsonObject o = doc.object();
    const bool texts = std::all_of(o.begin(), o.end(), [](const QJsonValue& v) { return v.isString(); });
    if (texts && o.contains(QLatin1String("erreur"))) code = o.value(QLatin1String("erreur")).toString().toUtf8();
  }
  throw TeamError::server(reply.status, code);
}

// `token` travels in the body as "jeton" and is separate from token_, which goes in the
// authorization header when the client has one.
std::pair<QString, TeamRole> TeamClient::createTeam(const QString& installCode, const QString& computer,
                                                    const QString& token) const {
  const QJsonObject r = call(QStringLiteral("POST"), QStringLiteral("v1/equipes"), {},
                             QJsonObject{{"code", installCode}, {"ordinateur", computer}, {"jeton", token}});
  const QString team = textOf(r, "equipe");
  // The value is not returned; the call is there to refuse a "paquet" that is neither a text nor
  // null.
  optionalText(r, "paquet");
  return {team, roleOf(r, "role")};
}

TeamClient::Joined TeamClient::join(const QString& lookup, const QString& computer, const QString& token) const {
  const QJsonObject r = call(QStringLiteral("POST"), QStringLiteral("v1/rejoindre"), {},
                             QJsonObject{{"cle", lookup}, {"ordinateur", computer}, {"jeton", token}});
  return {textOf(r, "equipe"), roleOf(r, "role"), optionalText(r, "paquet").value_or(QString())};
}

// The "expire" text is read only to check that the reply has the expected shape, then dropped.
void TeamClient::invite(const QString& lookup, const QString& packet, TeamRole role, bool rescue) const {
  textOf(call(QStringLiteral("POST"), QStringLiteral("v1/invitations"), {},
              QJsonObject{{"cle", lookup}, {"paquet", packet}, {"role", toString(role)}, {"secours", rescue}}),
         "expire");
}

void TeamClient::setRole(const QString& computer, TeamRole role) const {
  roleOf(call(QStringLiteral("POST"), QStringLiteral("v1/ordinateurs/") + computer + QStringLiteral("/role"), {},
              QJsonObject{{"role", toString(role)}}),
         "role");
}

void TeamClient::push(const QList<QByteArray>& packets) const {
  // 3000000 characters of base64 carry 2250000 bytes of packets. Groups go in order, and a throw
  // stops the loop with the earlier ones already sent, so a caller that repeats the push sends
  // those again.
  for (const auto& [first, end] : requestRanges(packets, 3000000))
    integerOf(send(QStringLiteral("POST"), QStringLiteral("v1/changements"), {}, pushBody(packets, first, end),
                   TeamClient::maxReply),
              "dernier");
}

TeamClient::Page TeamClient::pull(qint64 since) const {
  const QJsonObject r = call(QStringLiteral("GET"), QStringLiteral("v1/changements"),
                             {{QStringLiteral("depuis"), QString::number(since)}});
  Page page;
  const QJsonValue list = r.value(QLatin1String("changements"));
  if (!list.isArray()) unreadable();
  for (const auto& v : list.toArray()) {
    if (!v.isObject()) unreadable();
    const QJsonObject o = v.toObject();
    page.changes.append({integerOf(o, "n"), textOf(o, "de"), textOf(o, "paquet")});
  }
  // With last at 7, an item numbered 8 or 0 refuses the whole page; an empty page with last at 0
  // is accepted.
  page.last = integerOf(r, "dernier");
  // The directory numbers its changes from 1 and says the highest it holds: a page beyond that is not its own.
  if (page.last < 0) unreadable();
  for (const Page::Item& item : page.changes)
    if (item.n <= 0 || item.n > page.last) unreadable();
  page.more = booleanOf(r, "suite");
  // Unlike "suite", this field may be missing or of another type, and then counts as false.
  page.resend = r.value(QLatin1String("renvoyer")).toBool(false);
  return page;
}

// One malformed entry refuses the whole list, so a caller never gets a partial one.
QList<TeamClient::Computer> TeamClient::computers() const {
  const QJsonValue list =
      call(QStringLiteral("GET"), QStringLiteral("v1/ordinateurs")).value(QLatin1String("ordinateurs"));
  if (!list.isArray()) unreadable();
  QList<Computer> out;
  for (const auto& v : list.toArray()) {
    if (!v.isObject()) unreadable();
    const QJsonObject o = v.toObject();
    out.append(
        {textOf(o, "id"), roleOf(o, "role"), textOf(o, "ajoute"), optionalText(o, "vu"), optionalText(o, "retire")});
  }
  return out;
}

void TeamClient::remove(const QString& computer) const {
  textOf(call(QStringLiteral("DELETE"), QStringLiteral("v1/ordinateurs/") + computer), "retire");
}

namespace {

// Packets are raw bytes, which JSON cannot hold, so they go as base64 texts; takeTasks and
// doneTasks decode the same form.
QJsonArray itemsJson(const QList<TeamTasks::Item>& items) {
  QJsonArray list;
  for (const auto& [id, packet] : items)
    list.append(
        QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("paquet"), QString::fromLatin1(packet.toBase64())}});
  return list;
}

// A missing list is refused, while an empty one is valid and gives the callers an empty result.
QJsonArray arrayOf(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isArray()) unreadable();
  return v.toArray();
}

}  // namespace

void TeamClient::addTasks(const QList<TeamTasks::Item>& tasks) const {
  if (tasks.isEmpty()) return;
  booleanOf(call(QStringLiteral("POST"), QStringLiteral("v1/taches"), {}, QJsonObject{{"taches", itemsJson(tasks)}}),
            "ok");
}

QList<TeamTasks::Task> TeamClient::takeTasks(int max) const {
  const QJsonObject r =
      call(QStringLiteral("POST"), QStringLiteral("v1/taches/prendre"), {}, QJsonObject{{"max", qint64(max)}});
  QList<TeamTasks::Task> out;
  for (const auto& v : arrayOf(r, "taches")) {
    if (!v.isObject()) unreadable();
    const QJsonObject o = v.toObject();
    const QString id = textOf(o, "id"), from = textOf(o, "de");
    // Strict decoding: a character outside the base64 alphabet gives no packet instead of being
    // skipped, which would yield altered bytes. A "paquet" that is missing or not a text still
    // throws and loses the whole reply.
    const auto packet =
        QByteArray::fromBase64Encoding(textOf(o, "paquet").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!packet) continue;  // dropped, the others kept
    out.append({id, from, *packet});
  }
  return out;
}

void TeamClient::sendResults(const QList<TeamTasks::Item>& results) const {
  if (results.isEmpty()) return;
  integerOf(call(QStringLiteral("POST"), QStringLiteral("v1/taches/resultats"), {},
                 QJsonObject{{"resultats", itemsJson(results)}}),
            "enregistres");
}

QList<TeamTasks::Item> TeamClient::doneTasks() const {
  // 200 packets of 256 KiB are 50 MiB, or about 67 MiB in base64, far over the default 8 MiB cap;
  // the larger cap also lengthens the deadline.
  const QJsonObject r =
      call(QStringLiteral("GET"), QStringLiteral("v1/taches/faites"), {}, std::nullopt, maxTasksReply);
  QList<TeamTasks::Item> out;
  for (const auto& v : arrayOf(r, "resultats")) {
    if (!v.isObject()) unreadable();
    const QJsonObject o = v.toObject();
    const QString id = textOf(o, "id");
    const auto packet =
        QByteArray::fromBase64Encoding(textOf(o, "paquet").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // The id of an undecodable result is left out too, so the returned list does not show that the
    // result was there.
    if (!packet) continue;
    out.append({id, *packet});
  }
  return out;
}

// The count in the reply only has to be an integer; it is not compared with the number of ids
// sent.
void TeamClient::acknowledge(const QStringList& ids) const {
  if (ids.isEmpty()) return;
  integerOf(call(QStringLiteral("POST"), QStringLiteral("v1/taches/recues"), {},
                 QJsonObject{{"ids", QJsonArray::fromStringList(ids)}}),
            "supprimes");
}
