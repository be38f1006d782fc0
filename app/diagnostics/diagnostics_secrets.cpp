#include "app/diagnostics/diagnostics_secrets.h"

#include "platform/keychain.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace DiagnosticsSecrets {

QStringList services() {
  const QString id = Keychain::identifier();
  return {id + QStringLiteral(".equipe-a-distance.jeton"), id + QStringLiteral(".equipe-a-distance.cle"),
          id + QStringLiteral(".equipe"), id + QStringLiteral(".equipe.mac"), Keychain::pageService()};
}

QStringList values() {
  QStringList found;
  for (const QString& service : services()) {
    const std::optional<QString> value = Keychain::get(service);
    if (!value || value->isEmpty()) continue;
    found << *value;
    // The other computers' codes are kept as one JSON object of host to code.
    const QJsonObject codes = QJsonDocument::fromJson(value->toUtf8()).object();
    for (auto it = codes.begin(); it != codes.end(); ++it)
      if (it.value().isString()) found << it.value().toString();
  }
  return found;
}

}  // namespace DiagnosticsSecrets
