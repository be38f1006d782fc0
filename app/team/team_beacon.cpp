#include "app/team/team_beacon.h"

#include "core/team/team_client.h"
#include "platform/dns_sd.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int maxString = 255;  // one TXT string, its length in one byte

bool append(QByteArray& txt, const QByteArray& key, const QByteArray& value) {
  const QByteArray entry = key + '=' + value;
  if (entry.size() > maxString) return false;
  txt.append(char(entry.size()));
  txt.append(entry);
  return true;
}

// The value of the first string of that key; nothing when absent or when the record is broken.
std::optional<QByteArray> value(const QByteArray& txt, const QByteArray& key) {
  std::optional<QByteArray> found;
  for (qsizetype at = 0; at < txt.size();) {
    const int n = static_cast<unsigned char>(txt.at(at));
    if (at + 1 + n > txt.size()) return std::nullopt;
    const QByteArray entry = txt.mid(at + 1, n);
    at += 1 + n;
    const qsizetype eq = entry.indexOf('=');
    const QByteArray k = eq < 0 ? entry : entry.left(eq);
    if (!found && k.compare(key, Qt::CaseInsensitive) == 0 && eq >= 0) found = entry.mid(eq + 1);
  }
  return found;
}

}  // namespace

TeamBeacon::TeamBeacon(QObject* parent) : TeamBeacon([] { return DnsSd::system(); }, parent) {}

TeamBeacon::TeamBeacon(Maker maker, QObject* parent) : QObject(parent), maker_(std::move(maker)) {}

TeamBeacon::~TeamBeacon() = default;

QByteArray TeamBeacon::txt(const QUrl& server, const std::optional<QString>& pin) {
  QByteArray out;
  if (!server.isValid() || server.host().isEmpty()) return {};
  // A cut address would send the others elsewhere: better no announcement.
  if (!append(out, "serveur", server.toString(QUrl::FullyEncoded).toUtf8())) return {};
  if (pin && !append(out, "empreinte", pin->toUtf8())) return {};
  return out;
}

std::optional<TeamBeacon::Found> TeamBeacon::read(const QString& name, const QByteArray& record) {
  const auto server = value(record, "serveur");
  if (!server) return std::nullopt;
  const auto url = TeamClient::address(QString::fromUtf8(*server));
  if (!url) return std::nullopt;
  Found found{*url, std::nullopt, name};
  if (const auto pin = value(record, "empreinte")) found.pin = QString::fromUtf8(*pin);
  return found;
}

void TeamBeacon::announce(const std::optional<QUrl>& server, const std::optional<QString>& pin, const QString& name) {
  if (!server) {
    announcer_.reset();  // dropping the endpoint withdraws its announcement
    return;
  }
  const QByteArray record = txt(*server, pin);
  if (record.isEmpty()) {
    announcer_.reset();
    return;
  }
  if (!announcer_) announcer_ = maker_ ? maker_() : nullptr;
  if (!announcer_) return;
  // No daemon now: nothing kept, the next call tries again.
  if (!announcer_->announce(name, serviceType, record)) announcer_.reset();
}

void TeamBeacon::search(bool on) {
  if (!on) {
    browser_.reset();
    return;
  }
  if (browser_) return;
  browser_ = maker_ ? maker_() : nullptr;
  if (!browser_) return;
  connect(browser_.get(), &DnsSd::servicesChanged, this, &TeamBeacon::reread);
  // The first report replaces what an earlier search found.
  browser_->browse(serviceType);
}

void TeamBeacon::reread() {
  if (!browser_) return;
  std::optional<Found> first;
  for (const DnsSd::Service& s : browser_->services())
    if ((first = read(s.name, s.txt))) break;
  if (first == found_) return;
  found_ = first;
  emit foundChanged();
}
