#include "core/team/team_client.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrlQuery>

namespace {

[[noreturn]] void unreadable() { throw TeamError::server(200, "reponse-illisible"); }

QString textOf(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) unreadable();
  return v.toString();
}
std::optional<QString> optionalText(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  if (!v.isString()) unreadable();
  return v.toString();
}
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

// HTTPS with QNetworkAccessManager, waited for on the calling thread. With a pin, the leaf certificate's hash alone
// decides, whatever the system's trust says of it.
TeamClient::Reply network(const TeamClient::Request& r, const std::optional<QString>& pin) {
  // A call still queued when the application goes (« Quitter l'équipe » telling the directory, then quit): without
  // the application Qt's event loops and timers no longer work, and the reply would be waited for for ever.
  if (!QCoreApplication::instance() || QCoreApplication::closingDown()) return {};
  QNetworkAccessManager manager;
  manager.setCookieJar(nullptr);
  QNetworkRequest request(r.url);
  request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  if (r.token) request.setRawHeader("authorization", "Bearer " + r.token->toUtf8());
  request.setTransferTimeout(30000);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = manager.sendCustomRequest(request, r.method.toLatin1(), r.body);
  bool refused = false;
  bool tooLarge = false;
  // A reply past the cap is dropped as it comes, never held whole.
  const auto cut = [&](qint64 size) {
    if (size <= r.maxReply || tooLarge) return;
    tooLarge = true;
    reply->abort();
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid()) cut(length.toLongLong());
  });
  // Qt stops reading from the network once its buffer holds one byte past the cap.
  reply->setReadBufferSize(r.maxReply + 1);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] { cut(reply->bytesAvailable()); });
  auto checkPin = [&] {
    if (!pin) return true;
    const QByteArray der = reply->sslConfiguration().peerCertificate().toDer();
    if (!der.isEmpty() && TeamClient::fingerprint(der) == *pin) return true;
    refused = true;
    return false;
  };
  if (pin) {
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [&](const QList<QSslError>&) {
      if (checkPin()) reply->ignoreSslErrors();
    });
    QObject::connect(reply, &QNetworkReply::encrypted, reply, [&] {
      if (!checkPin()) reply->abort();
    });
  }
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // The call ends by its deadline whether or not the reply says it finished (Qt's transfer timeout counts only
  // time without data); a reply cut short there counts as none.
  bool late = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    late = true;
    reply->abort();
    loop.quit();
  });
  deadline.start(r.deadline.count() > 0 ? r.deadline : TeamClient::deadlineFor(r.maxReply));
  if (!reply->isFinished()) loop.exec();
  TeamClient::Reply out;
  out.pinRefused = refused;
  out.tooLarge = tooLarge;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!late && !refused && !tooLarge && status.isValid()) {
    out.status = status.toInt();
    out.body = reply->readAll();
  }
  reply->deleteLater();
  return out;
}

}  // namespace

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

std::chrono::milliseconds TeamClient::deadlineFor(qint64 maxReply) {
  return std::chrono::seconds(30) + std::chrono::milliseconds(maxReply * 1000 / (qint64(128) << 10));
}

QString TeamClient::newToken() { return QString::fromLatin1(teamRandomBytes(32).toBase64()); }

QString TeamClient::fingerprint(const QByteArray& der) {
  return QString::fromLatin1(QCryptographicHash::hash(der, QCryptographicHash::Sha256).toHex());
}

namespace {

// Characters of the padded base64 text of `bytes` bytes.
qint64 base64Length(qsizetype bytes) { return (qint64(bytes) + 2) / 3 * 4; }

}  // namespace

QList<std::pair<qsizetype, qsizetype>> TeamClient::requestRanges(const QList<QByteArray>& packets, qint64 maxBytes) {
  QList<std::pair<qsizetype, qsizetype>> groups;
  qsizetype first = 0;
  qint64 size = 0;
  for (qsizetype i = 0; i < packets.size(); ++i) {
    const qint64 text = base64Length(packets[i].size());
    if (i > first && (i - first >= 20 || size + text > maxBytes)) {
      groups.append({first, i});
      first = i;
      size = 0;
    }
    size += text;
  }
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
  return send(method, path, query, body ? QJsonDocument(*body).toJson(QJsonDocument::Compact) : QByteArray(), maxReply);
}

QJsonObject TeamClient::send(const QString& method, const QString& path,
                             const QList<std::pair<QString, QString>>& query, QByteArray body, qint64 maxReply) const {
  QUrl url = server_;
  url.setPath(server_.path() + QLatin1Char('/') + path);
  if (!query.isEmpty()) {
    QUrlQuery q;
    for (const auto& [name, value] : query) q.addQueryItem(name, value);
    url.setQuery(q);
  }
  Request request{method, url, token_, std::move(body), maxReply};
  const Reply reply = transport_(request, pin_);
  if (reply.tooLarge || reply.body.size() > maxReply) throw TeamError::server(200, "reponse-trop-grosse");
  if (reply.status == 0 && reply.body.isEmpty())
    throw TeamError(reply.pinRefused ? TeamError::Kind::wrongServer : TeamError::Kind::offline);
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
  if (reply.status == 200) {
    if (error.error != QJsonParseError::NoError || !doc.isObject()) unreadable();
    return doc.object();
  }
  // The code of an error reply, when the reply is an object of texts only.
  QByteArray code = "inconnue";
  if (error.error == QJsonParseError::NoError && doc.isObject()) {
    const QJsonObject o = doc.object();
    const bool texts = std::all_of(o.begin(), o.end(), [](const QJsonValue& v) { return v.isString(); });
    if (texts && o.contains(QLatin1String("erreur"))) code = o.value(QLatin1String("erreur")).toString().toUtf8();
  }
  throw TeamError::server(reply.status, code);
}

std::pair<QString, TeamRole> TeamClient::createTeam(const QString& installCode, const QString& computer,
                                                    const QString& token) const {
  const QJsonObject r = call(QStringLiteral("POST"), QStringLiteral("v1/equipes"), {},
                             QJsonObject{{"code", installCode}, {"ordinateur", computer}, {"jeton", token}});
  const QString team = textOf(r, "equipe");
  optionalText(r, "paquet");
  return {team, roleOf(r, "role")};
}

TeamClient::Joined TeamClient::join(const QString& lookup, const QString& computer, const QString& token) const {
  const QJsonObject r = call(QStringLiteral("POST"), QStringLiteral("v1/rejoindre"), {},
                             QJsonObject{{"cle", lookup}, {"ordinateur", computer}, {"jeton", token}});
  return {textOf(r, "equipe"), roleOf(r, "role"), optionalText(r, "paquet").value_or(QString())};
}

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
  page.last = integerOf(r, "dernier");
  page.more = booleanOf(r, "suite");
  page.resend = r.value(QLatin1String("renvoyer")).toBool(false);
  return page;
}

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

QJsonArray itemsJson(const QList<TeamTasks::Item>& items) {
  QJsonArray list;
  for (const auto& [id, packet] : items)
    list.append(
        QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("paquet"), QString::fromLatin1(packet.toBase64())}});
  return list;
}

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
  const QJsonObject r =
      call(QStringLiteral("GET"), QStringLiteral("v1/taches/faites"), {}, std::nullopt, maxTasksReply);
  QList<TeamTasks::Item> out;
  for (const auto& v : arrayOf(r, "resultats")) {
    if (!v.isObject()) unreadable();
    const QJsonObject o = v.toObject();
    const QString id = textOf(o, "id");
    const auto packet =
        QByteArray::fromBase64Encoding(textOf(o, "paquet").toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!packet) continue;
    out.append({id, *packet});
  }
  return out;
}

void TeamClient::acknowledge(const QStringList& ids) const {
  if (ids.isEmpty()) return;
  integerOf(call(QStringLiteral("POST"), QStringLiteral("v1/taches/recues"), {},
                 QJsonObject{{"ids", QJsonArray::fromStringList(ids)}}),
            "supprimes");
}
