/*
 * Asks a vision model on a local Ollama server for a picture's description and keywords. Each
 * request goes through exchange(), which blocks the calling thread until a reply, a time-out, an
 * oversized answer or a stop. make() builds a LocalAI only for an address that isLocal() accepts;
 * describe() then sends the picture and parse() reads the answer. VisionModels lists what this
 * computer's own server has installed, picks a model and passes it to make().
 */
#include "core/integrations/local_ai.h"
#include "common/text_fold.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

#include <algorithm>

namespace {

QUrl below(const QUrl& base, const QString& path) {
  QUrl url = base;
  QString p = url.path();
  if (!p.endsWith(u'/')) p += u'/';
  url.setPath(p + path);
  return url;
}

// A model's answer, or the list of its models, is a few kilobytes.
constexpr qint64 kMaxAnswerBytes = qint64{16} << 20;

// An HTTP error is still an answer: a 404 gives answered true, status 404 and an empty error. The
// error text is set when no HTTP reply came or when the request was cut short.
struct Answer {
  bool answered = false;  // an HTTP reply came
  int status = 0;
  QByteArray body;
  QString error;
};

// One request on the calling thread, with its own manager: the thread needs no running event loop of its own.
// A request whose caller sets `stop` is given up within a tenth of a second.
Answer exchange(const QUrl& url, const QByteArray& method, const QByteArray& body, int timeoutMs,
                const std::atomic<bool>* stop = nullptr) {
  // Asked while the application goes: without it Qt's event loops no longer run, and the reply would never come.
  if (!QCoreApplication::instance() || QCoreApplication::closingDown()) {
    Answer closing;
    closing.error = QStringLiteral("l'application se ferme");
    return closing;
  }
  QNetworkAccessManager manager;
  QNetworkRequest request(url);
  request.setTransferTimeout(timeoutMs);
  // Only the address checked to be on the local network is asked: a redirect would carry the picture elsewhere.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
  QNetworkReply* reply = manager.sendCustomRequest(request, method, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // The server may be another computer of the network: its answer is bounded from its first byte, and whole within
  // the time-out, which alone only counts a silence and lets a server that trickles hold the request for ever.
  enum class Cut { none, tooBig, tooLong } cut = Cut::none;
  // The total is -1 when the server announces no length, so the bytes received are checked too; an
  // announced length over the limit ends the request before the body is read whole.
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &cut](qint64 received, qint64 total) {
    if (cut == Cut::none && (received > kMaxAnswerBytes || total > kMaxAnswerBytes)) {
      cut = Cut::tooBig;
      reply->abort();
    }
  });
  QTimer whole;
  whole.setSingleShot(true);
  QObject::connect(&whole, &QTimer::timeout, reply, [reply, &cut] {
    // The first reason is kept, and it is set before abort(), which finishes the reply and so ends
    // the loop.
    if (cut == Cut::none) cut = Cut::tooLong;
    reply->abort();
  });
  whole.start(timeoutMs);
  // The flag is set from another thread, so it is polled every 100 ms. A stop leaves cut at none
  // and comes out as Qt's own error text if no HTTP status had arrived.
  QTimer poll;
  if (stop) {
    QObject::connect(&poll, &QTimer::timeout, reply, [reply, stop] {
      if (*stop) reply->abort();
    });
    poll.start(100);
  }
  // If the reply had already finished, its quit would have come before the loop started, and
  // exec() would wait for ever.
  if (!reply->isFinished()) loop.exec();
  Answer a;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // Returns with answered still false even if a status had arrived, so callers treat a truncated
  // answer as no answer.
  if (cut != Cut::none) {
    a.error = cut == Cut::tooBig
                  ? QStringLiteral("réponse de l'IA trop grande (plus de %1 Mo)").arg(kMaxAnswerBytes >> 20)
                  : QStringLiteral("réponse de l'IA pas finie à temps");
    reply->deleteLater();
    return a;
  }
  a.answered = status.isValid();
  a.status = status.toInt();
  if (reply->isOpen()) a.body = reply->readAll();  // a request given up is closed: nothing to read
  // Qt also reports an error for statuses such as 404; those are left to the caller, who has the
  // status.
  if (reply->error() != QNetworkReply::NoError && !a.answered) a.error = reply->errorString();
  reply->deleteLater();
  return a;
}

// Does not throw: a body that is not JSON, or has no "models" array, gives an empty list, and
// entries without a text name are skipped.
QStringList namesOf(const QByteArray& body) {
  QStringList names;
  const QJsonValue models = QJsonDocument::fromJson(body).object().value(QLatin1String("models"));
  for (const auto& m : models.toArray()) {
    const QJsonValue name = m.toObject().value(QLatin1String("name"));
    if (name.isString()) names << name.toString();
  }
  return names;
}

[[noreturn]] void unreadable() { throw VantelError(QStringLiteral("Réponse de l'IA illisible")); }

// Bytes that are not JSON throw LocalAIError with the parser's message; valid JSON of the wrong
// shape is left to unreadable().
QJsonDocument json(const QByteArray& bytes) {
  QJsonParseError error;
  QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError) throw LocalAIError(error.errorString());
  return doc;
}

}  // namespace

std::optional<LocalAI> LocalAI::make(const QString& address, const QString& model) {
  const QUrl url(TextFold::trimmedBlanks(address), QUrl::StrictMode);
  if (!url.isValid() || !isLocal(url) || model.isEmpty()) return std::nullopt;
  return LocalAI(url, model);
}

// Judges the text of the host without resolving it. Other schemes, other names and IPv6 addresses
// are refused, since only "localhost", ".local" names and dotted IPv4 can pass.
bool LocalAI::isLocal(const QUrl& url) {
  if (url.scheme() != u"http" && url.scheme() != u"https") return false;
  const QString host = url.host().toLower();
  if (host.isEmpty()) return false;
  if (host == u"localhost" || host.endsWith(QLatin1String(".local"))) return true;
  // Four decimal numbers and nothing else: "10.0.0.5.example.com" is a public name, never a private address.
  const QStringList parts = host.split(u'.');
  if (parts.size() != 4) return false;
  int n[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    // toInt() alone would accept a sign, as in "+10", so each part must be made of ASCII digits.
    const bool digits = !parts[i].isEmpty() && std::all_of(parts[i].begin(), parts[i].end(),
                                                           [](QChar c) { return c.isDigit() && c.unicode() < 128; });
    n[i] = parts[i].toInt(&ok);
    if (!digits || !ok || n[i] > 255) return false;
  }
  switch (n[0]) {
    case 10:
    case 127: return true;
    case 169: return n[1] == 254;
    case 172: return n[1] >= 16 && n[1] <= 31;
    case 192: return n[1] == 168;
    default: return false;
  }
}

std::optional<QString> LocalAI::check() const {
  const Answer a = exchange(below(base_, QStringLiteral("api/tags")), "GET", {}, 5000);
  if (!a.answered) return QStringLiteral("IA injoignable à ") + base_.toString();
  // The server lists an untagged model under ":latest", so "llava" also matches "llava:latest",
  // while "llava:13b" matches only itself.
  const QString wanted = model_.contains(u':') ? model_ : model_ + QStringLiteral(":latest");
  const QStringList names = namesOf(a.body);
  if (names.contains(model_) || names.contains(wanted)) return std::nullopt;
  return QStringLiteral("Modèle « ") + model_ + QStringLiteral(" » pas installé sur l'IA (ollama pull ") + model_ +
         QLatin1Char(')');
}

// The two JSON keys named here are the ones parse() reads: change them together.
QString LocalAI::prompt() {
  return QStringLiteral(
      "Tu aides un vidéaste à retrouver ses plans. Décris cette image (extraite d'un rush vidéo ou d'une photo) en "
      "français.\n"
      "Réponds uniquement en JSON : {\"description\": \"une phrase courte\", \"mots_cles\": [\"5 à 10 mots simples "
      "en minuscules\"]}.\n"
      "Mots-clés utiles : lieu, sujet, personnes, action, cadrage (plan large, gros plan…), lumière, moment (jour, "
      "nuit, coucher de soleil), intérieur ou extérieur.");
}

// Takes the first ten hints at most. The text starts with a line break because describe() appends
// it directly to the prompt.
QString LocalAI::hintText(const QStringList& hints) {
  const QString joined = hints.mid(0, 10).join(QStringLiteral(", "));
  if (joined.isEmpty()) return {};
  return QStringLiteral("\nContexte donné par le vidéaste pour ce plan : ") + joined +
         QStringLiteral(". Utilise-le seulement si l'image le confirme.");
}

LocalAI::Description LocalAI::describe(const QByteArray& jpeg, const QStringList& hints, int timeoutMs,
                                       const std::atomic<bool>* stop) const {
  // With "stream" off the server sends one JSON object instead of a series of fragments, which
  // parse() could not read as a single document.
  const QJsonObject body{{QStringLiteral("model"), model_},
                         {QStringLiteral("prompt"), prompt() + hintText(hints)},
                         {QStringLiteral("images"), QJsonArray{QString::fromLatin1(jpeg.toBase64())}},
                         {QStringLiteral("stream"), false},
                         {QStringLiteral("format"), QStringLiteral("json")},
                         {QStringLiteral("options"), QJsonObject{{QStringLiteral("temperature"), 0.2}}}};
  const Answer a = exchange(below(base_, QStringLiteral("api/generate")), "POST",
                            QJsonDocument(body).toJson(QJsonDocument::Compact), timeoutMs, stop);
  // A failed exchange throws LocalAIError, while a server that replied with a status other than
  // 200 throws VantelError, so a caller can tell them apart.
  if (!a.answered && !a.error.isEmpty()) throw LocalAIError(a.error);
  if (a.status != 200) throw VantelError(QStringLiteral("L'IA a répondu ") + QString::number(a.status));
  return parse(a.body);
}

// The answer is JSON within JSON: the server's envelope holds the model's text in "response", and
// that text is parsed a second time.
LocalAI::Description LocalAI::parse(const QByteArray& reply) {
  const QJsonDocument outer = json(reply);
  if (!outer.isObject() || !outer.object().value(QLatin1String("response")).isString()) unreadable();
  const QJsonDocument inner = json(outer.object().value(QLatin1String("response")).toString().toUtf8());
  if (!inner.isObject()) unreadable();
  const QJsonObject o = inner.object();
  Description d;
  if (o.value(QLatin1String("description")).isString())
    d.description = o.value(QLatin1String("description")).toString().trimmed();
  // "keywords" is read only when "mots_cles" is absent; a "mots_cles" of the wrong type gives no
  // keywords at all.
  const QJsonValue raw =
      o.contains(QLatin1String("mots_cles")) ? o.value(QLatin1String("mots_cles")) : o.value(QLatin1String("keywords"));
  if (!raw.isArray()) return d;
  const QJsonArray list = raw.toArray();
  // One entry that is not text discards the whole list, but the description is kept.
  if (!std::all_of(list.begin(), list.end(), [](const QJsonValue& v) { return v.isString(); })) return d;
  for (const auto& v : list) {
    // Trimmed and lowered before the duplicate check, so "Plage" and "plage " give one "plage". A
    // word of 40 characters is kept, one of 41 dropped, and the list stops at 12.
    const QString word = v.toString().trimmed().toLower();
    if (word.isEmpty() || word.size() > 40 || d.keywords.contains(word)) continue;
    d.keywords << word;
    if (d.keywords.size() == 12) break;
  }
  return d;
}

// Nothing means no HTTP reply came; an empty list means the server replied but named no model.
std::optional<QStringList> LocalAI::installed(const QUrl& base, int timeoutMs) {
  const Answer a = exchange(below(base, QStringLiteral("api/tags")), "GET", {}, timeoutMs);
  if (!a.answered) return std::nullopt;
  return namesOf(a.body);
}

namespace VisionModels {

// Compared as prefixes of a lowered name, so entries must be in lower case; "llava" also covers
// "llava:13b" and "llava-phi3".
const QStringList& families() {
  static const QStringList f{"llava",     "bakllava",          "qwen2.5vl",       "qwen2-vl",
                             "qwen3-vl",  "llama3.2-vision",   "gemma3",          "minicpm-v",
                             "moondream", "granite3.2-vision", "mistral-small3.1"};
  return f;
}

QUrl localServer() { return QUrl(QStringLiteral("http://127.0.0.1:11434")); }

namespace {
bool ofAFamily(const QString& name) {
  const QString lower = name.toLower();
  return std::any_of(families().begin(), families().end(), [&](const QString& f) { return lower.startsWith(f); });
}
}  // namespace

// The first match in the installed order wins. A blank preference takes the first model of a known
// family; a given one is not checked against the families and has no fallback. "llava" accepts
// "llava:13b" but not "llava-phi3", because the colon must follow the name.
std::optional<QString> pick(const QStringList& installed, const QString& preferred) {
  const QString wanted = TextFold::trimmedBlanks(preferred);
  for (const QString& name : installed) {
    if (wanted.isEmpty()) {
      if (ofAFamily(name)) return name;
    } else if (name == wanted || name == wanted + QStringLiteral(":latest") || name.startsWith(wanted + u':')) {
      return name;
    }
  }
  return std::nullopt;
}

QStringList list() {
  QStringList out;
  for (const QString& name : LocalAI::installed(localServer(), 2000).value_or(QStringList()))
    if (ofAFamily(name)) out << name;
  std::sort(out.begin(), out.end());
  return out;
}

// Asks the server afresh at each call and may block for about two seconds. Nothing comes back when
// the server is silent or no installed model suits.
std::optional<LocalAI> find(const QString& preferred) {
  const std::optional<QStringList> names = LocalAI::installed(localServer(), 2000);
  if (!names) return std::nullopt;
  const std::optional<QString> chosen = pick(*names, preferred);
  if (!chosen) return std::nullopt;
  return LocalAI::make(localServer().toString(), *chosen);
}

}  // namespace VisionModels
