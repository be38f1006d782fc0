#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// The project server's address and library as another computer hands them over. Both come from a file that
// computer wrote: a host reaches the probe and the Resolve scripts only once it reads as a host name or an address.
namespace ResolveServerHost {

// A host name (letters, digits and "-" in dot-separated labels, none starting or ending with "-"), an IPv4 address
// in dotted decimal or an IPv6 address; anything else, blanks around it included, is refused.
bool isValid(const QString& host);
// A library name: one line of at most 120 characters, no control character, not blank.
bool isValidLibrary(const QString& name);

// What the central computer publishes of its project server.
struct Published {
  std::optional<QString> host;
  std::optional<QString> library;
  friend bool operator==(const Published&, const Published&) = default;
};
// The "resolveHost" and "resolveLibrary" members of a status; a member that is missing, not a text or refused by
// the checks above reads as absent.
Published fromStatus(const QJsonObject& status);

}  // namespace ResolveServerHost
