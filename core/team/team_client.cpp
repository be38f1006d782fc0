#include "core/team/team_client.h"

std::optional<QUrl> TeamClient::address(const QString& text) {
  QString t = text.trimmed();
  while (t.endsWith(QLatin1Char('/'))) t.chop(1);
  if (t.isEmpty()) return std::nullopt;
  if (!t.contains(QLatin1String("://"))) t.prepend(QStringLiteral("https://"));
  const QUrl url(t, QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme == QLatin1String("https")) return url;
  const QString host = url.host();
  if (scheme == QLatin1String("http") &&
      (host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")))
    return url;
  return std::nullopt;
}
