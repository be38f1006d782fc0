#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The directory's client. For now, the one rule every part of the team shares: what a typed, scanned or announced
// directory address means.
class TeamClient {
 public:
  // The directory's base address: trimmed, without a trailing "/", "https://" put in front of a bare host. Only
  // https, or plain http to this computer itself; nothing for anything else.
  static std::optional<QUrl> address(const QString& text);
};
