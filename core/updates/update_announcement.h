#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

// A newer build announced on the update site: believed only once its signature checks, its address is on the
// update site's host and its build is newer than the running one.
struct UpdateAnnouncement {
  qint64 build = 0;
  QString version;
  QString notes;
  QString url;
  QString sha256;  // of the package, 64 hex digits in either case

  bool operator==(const UpdateAnnouncement&) const = default;

  enum class Problem { unreadable, badSignature, wrongHost, notNewer };

  // Thrown by verify.
  struct Refused {
    Problem problem;
  };

  // The five keys, each of its JSON type; others are ignored. None when one is missing or of another type.
  static std::optional<UpdateAnnouncement> fromJson(const QByteArray& json);
  QJsonObject toJson() const;

  // The envelope is the JSON, one line feed (the file's last), and the Base64 Ed25519 signature of the JSON's bytes.
  // The signature is checked before the JSON is read. Throws Refused.
  static UpdateAnnouncement verify(const QByteArray& envelope, const QByteArray& publicKey, const QString& allowedHost,
                                   qint64 currentBuild);

  // Whether the address names a package this system installs (a tar archive, compressed or not) rather than a page.
  bool isPackage() const;

  // The file's SHA-256 as 64 lower-case hex digits, read in pieces of 1 MiB. Throws VantelError when it cannot read.
  static QString sha256Hex(const QString& path);
};
