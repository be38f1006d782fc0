/*
 * Judges by form alone, without any lookup, whether a text can serve as the project server's host
 * or library name. fromStatus runs both checks on a status object and keeps what passes, one
 * member independent of the other.
 */
#include "core/integrations/resolve_server_host.h"

#include <QRegularExpression>

#include <arpa/inet.h>

namespace ResolveServerHost {

namespace {

bool isAddress(const QString& host) {
  const QByteArray bytes = host.toLatin1();
  // inet_pton reads up to the first zero byte, so a text with one inside would be judged by its
  // beginning alone.
  if (bytes.size() != host.size() || bytes.contains('\0')) return false;
  unsigned char buffer[sizeof(in6_addr)];
  if (inet_pton(AF_INET6, bytes.constData(), buffer) == 1) return true;
  // inet_pton takes only the four-part dotted form; leading zeros are refused, they read as octal elsewhere.
  static const QRegularExpression dotted(QStringLiteral(
      "^(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])(\\.(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])){3}$"));
  return dotted.match(host).hasMatch();
}

}  // namespace

bool isValid(const QString& host) {
  if (host.isEmpty() || host.size() > 253) return false;
  if (isAddress(host)) return true;
  // A name made only of digits and dots would be read as an address by some resolvers: refused.
  static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
  if (numeric.match(host).hasMatch()) return false;
  // One to 63 characters: a first, up to 61 between, and a last.
  static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
  // Empty parts are kept, so "a..b" and "nas." give an empty label and are refused.
  const QStringList labels = host.split(QLatin1Char('.'));
  for (const QString& l : labels)
    if (!label.match(l).hasMatch()) return false;
  return true;
}

bool isValidLibrary(const QString& name) {
  if (name.trimmed().isEmpty() || name.size() > 120) return false;
  for (QChar c : name)
    if (c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line ||
        c.category() == QChar::Separator_Paragraph || c.category() == QChar::Other_Format)
      return false;
  return true;
}

Published fromStatus(const QJsonObject& status) {
  Published p;
  if (const QJsonValue h = status.value(QStringLiteral("resolveHost")); h.isString() && isValid(h.toString()))
    p.host = h.toString();
  if (const QJsonValue l = status.value(QStringLiteral("resolveLibrary")); l.isString() && isValidLibrary(l.toString()))
    p.library = l.toString();
  return p;
}

}  // namespace ResolveServerHost
