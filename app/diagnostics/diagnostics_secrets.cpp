#include "app/diagnostics/diagnostics_secrets.h"

#include "platform/keychain.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace DiagnosticsSecrets {

QStringList services() {
  const QString id = Keychain::identifier();
  return {id + QStringLiteral(".equipe-a-distance.jeton"),
          id + QStringLiteral(".equipe-a-distance.cle"),
          id + QStringLiteral(".equipe-a-distance.trousseau"),
          id + QStringLiteral(".equipe"),
          id + QStringLiteral(".equipe.mac"),
          Keychain::pageService()};
}

QStringList values() {
  QStringList found;
  for (const QString& service : services()) {
    const std::optional<QString> value = Keychain::get(service);
    if (!value || value->isEmpty()) continue;
    found << *value;
    const QJsonObject codes = QJsonDocument::fromJson(value->toUtf8()).object();
    if (service.endsWith(QStringLiteral(".trousseau"))) {
      // The key ring: this computer's private key, the rescue secret and the team's earlier keys; the team's and
      // the computer's names beside them are not secret.
      for (const char* name : {"secrete", "secours"})
        if (const QJsonValue v = codes.value(QLatin1String(name)); v.isString()) found << v.toString();
      const QJsonObject older = codes.value(QLatin1String("anciennes")).toObject();
      for (auto it = older.begin(); it != older.end(); ++it)
        if (it.value().isString()) found << it.value().toString();
      continue;
    }
    // The other computers' codes are kept as one JSON object of host to code.
    for (auto it = codes.begin(); it != codes.end(); ++it)
      if (it.value().isString()) found << it.value().toString();
  }
  return found;
}

}  // namespace DiagnosticsSecrets
