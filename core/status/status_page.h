#pragma once

#include "core/status/status_report.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The small web page a phone follows the shoot on, as pure functions: a request text is answered with the page,
// the status JSON, the web-app manifest or a French refusal. No network here; the server applies it.
namespace StatusPage {

struct Response {
  int status = 200;
  QString contentType;
  QByteArray body;

  // The status line and headers, each line ended by CR LF, then an empty line.
  QString head() const;
  // The head's bytes followed by the body.
  QByteArray bytes() const;
  friend bool operator==(const Response&, const Response&) = default;
};

// The 57 characters of an access key: no 0, 1, l, I or O.
inline constexpr char keyAlphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
inline constexpr int keyLength = 22;

// The outside services' fixed names: the VPN's machine-name suffix and cloudflared's quick-tunnel domain.
inline constexpr char tailnetSuffix[] = ".ts.net";
inline constexpr char quickTunnelDomain[] = "trycloudflare.com";

Response route(const QString& request, const QString& key, const std::function<QByteArray()>& json);
// Whether the request asks with the right key (which `route` will then answer with the data).
bool carriesKey(const QString& request, const QString& key);
Response text(int status, const QString& message);
// Compares every byte whatever the content: the time does not tell where two keys differ.
bool sameKey(const QString& a, const QString& b);
QString newKey();
QByteArray encode(const QList<StatusReport>& reports);
QByteArray manifest(const QString& key);
// The page document, its style and script inline.
const QString& html();
std::optional<QString> funnelURL(const QByteArray& fromStatusJSON);
std::optional<QString> tunnelURL(const QString& in);

}  // namespace StatusPage

// Admissions of the status page's listener: requests without the right key per remote address within any 60
// seconds. One owner, one thread.
struct ConnectionGate {
  int perMinute = 60;
  QHash<QString, QList<QDateTime>> hits;

  explicit ConnectionGate(int perMinute) : perMinute(perMinute) {}
  // Counts one request from `address`; false past its budget (refusals are not counted).
  bool allow(const QString& address, const QDateTime& now);
};
