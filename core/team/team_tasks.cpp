/*
 * Turns requests and answers into compact JSON and seals it under a binding; opening reverses both
 * steps. The binding is not part of the payload, so whoever opens a packet must rebuild the same
 * bytes from the team and task ids it holds. A missing or mistyped field ends in ShapeError rather
 * than a default, while unknown fields are ignored.
 */
#include "core/team/team_tasks.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace TeamTasks {

namespace {

[[noreturn]] void wrongShape() { throw ShapeError(); }

// A missing key reads as undefined and is rejected like a wrong type; an empty array is accepted.
QStringList texts(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isArray()) wrongShape();
  QStringList out;
  for (const auto& item : v.toArray()) {
    if (!item.isString()) wrongShape();
    out << item.toString();
  }
  return out;
}

QString text(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isString()) wrongShape();
  return v.toString();
}

}  // namespace

QJsonObject Request::toJson() const {
  QJsonArray list;
  for (const QByteArray& image : images) list.append(QString::fromLatin1(image.toBase64()));
  return {{QStringLiteral("images"), list}, {QStringLiteral("hints"), QJsonArray::fromStringList(hints)}};
}

Request Request::fromJson(const QJsonObject& o) {
  Request r;
  for (const QString& image : texts(o, "images")) {
    // Without the abort option, Qt would skip invalid characters and return altered image bytes.
    const auto bytes = QByteArray::fromBase64Encoding(image.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) wrongShape();
    r.images << *bytes;
  }
  r.hints = texts(o, "hints");
  return r;
}

QJsonObject Answer::toJson() const {
  return {{QStringLiteral("description"), description},
          {QStringLiteral("keywords"), QJsonArray::fromStringList(keywords)},
          {QStringLiteral("model"), model}};
}

Answer Answer::fromJson(const QJsonObject& o) {
  // Positional: the order must follow the fields of Answer.
  return {text(o, "description"), texts(o, "keywords"), text(o, "model")};
}

QByteArray requestBinding(const QString& team, const QString& asker, const QString& id) {
  // The first line differs from the one in answerBinding, so a request cannot open as an answer.
  // The newlines keep "a", "bc" apart from "ab", "c".
  return QByteArrayLiteral("vantel-tache\n") + team.toUtf8() + '\n' + asker.toUtf8() + '\n' + id.toUtf8();
}

QByteArray answerBinding(const QString& team, const QString& id) {
  return QByteArrayLiteral("vantel-resultat\n") + team.toUtf8() + '\n' + id.toUtf8();
}

QByteArray seal(const QJsonObject& payload, const TeamKey& key, const QByteArray& binding) {
  return key.seal(QJsonDocument(payload).toJson(QJsonDocument::Compact), binding);
}

template <class T>
T open(const QByteArray& packet, const TeamKey& key, const QByteArray& binding) {
  const QByteArray plain = key.open(packet, binding);
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(plain, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) wrongShape();
  return T::fromJson(doc.object());
}

// The template's body is visible only here, so another payload type needs its own line to link.
template Request open<Request>(const QByteArray&, const TeamKey&, const QByteArray&);
template Answer open<Answer>(const QByteArray&, const TeamKey&, const QByteArray&);

}  // namespace TeamTasks
