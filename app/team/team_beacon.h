#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class DnsSd;

// The team's directory on the local network: this computer announces its directory's address and certificate pin
// in a DNS-SD TXT record, and a new computer finds the first usable announcement without typing an address. Main
// thread only; answers come through the event loop.
class TeamBeacon : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* serviceType = "_vantelstudio-eq._tcp";

  struct Found {
    QUrl server;
    std::optional<QString> pin;
    QString name;
    friend bool operator==(const Found&, const Found&) = default;
  };

  // Makes one DNS-SD endpoint: one announces, another browses, each dropped to stop.
  using Maker = std::function<std::unique_ptr<DnsSd>()>;

  explicit TeamBeacon(QObject* parent = nullptr);  // the system's DNS-SD
  explicit TeamBeacon(Maker maker, QObject* parent = nullptr);
  ~TeamBeacon() override;

  // Starts or updates the announcement; no server withdraws it. Never fails: with no daemon nothing is announced
  // and the next call tries again.
  void announce(const std::optional<QUrl>& server, const std::optional<QString>& pin, const QString& name);
  void withdraw() { announce(std::nullopt, std::nullopt, {}); }
  bool announcing() const { return announcer_ != nullptr; }

  // Browses while on; stopping keeps the last found.
  void search(bool on);
  bool searching() const { return browser_ != nullptr; }
  const std::optional<Found>& found() const { return found_; }

  // The TXT record in wire form: "serveur", then "empreinte" when known. Empty when the address does not fit in
  // one string.
  static QByteArray txt(const QUrl& server, const std::optional<QString>& pin);
  // The announcement read back; nothing without a usable "serveur".
  static std::optional<Found> read(const QString& name, const QByteArray& txt);

 signals:
  void foundChanged();

 private:
  void reread();

  Maker maker_;
  std::unique_ptr<DnsSd> announcer_;
  std::unique_ptr<DnsSd> browser_;
  std::optional<Found> found_;
};
