#pragma once

#include <QByteArray>

#include <optional>
#include <stdexcept>

// What a team operation can fail with. Each screen turns it into the one French text the team controller gives.
struct TeamError : std::exception {
  enum class Kind { server, offline, badInvitation, badPacket, badAddress, wrongServer };
  Kind kind;
  int status = 0;   // server: the HTTP status
  QByteArray code;  // server: the directory's error code

  explicit TeamError(Kind k) : kind(k) {}
  static TeamError server(int status, const QByteArray& code) {
    TeamError e(Kind::server);
    e.status = status;
    e.code = code;
    return e;
  }
  const char* what() const noexcept override { return "team error"; }
  friend bool operator==(const TeamError& a, const TeamError& b) {
    return a.kind == b.kind && (a.kind != Kind::server || (a.status == b.status && a.code == b.code));
  }
};

// The team's secret key (AES-256) and its one sealed form: a 12-byte random nonce, the ciphertext, the 16-byte GCM
// tag. `associated` is authenticated with the box without being in it: who sent it and to which team, so that a
// directory cannot hand one member's box to another team or make it another member's.
class TeamKey {
 public:
  static constexpr int nonceBytes = 12, tagBytes = 16, overhead = nonceBytes + tagBytes;

  // Exactly 32 bytes, or nothing.
  static std::optional<TeamKey> fromData(const QByteArray& data);
  // 32 bytes from the system's cryptographic source.
  static TeamKey random();

  // Throws TeamError::badPacket when the cipher fails.
  QByteArray seal(const QByteArray& plaintext, const QByteArray& associated = {}) const;
  // Throws TeamError::badPacket on every failure: too short, altered, another key or other associated data.
  QByteArray open(const QByteArray& box, const QByteArray& associated = {}) const;

  const QByteArray& data() const { return data_; }
  friend bool operator==(const TeamKey&, const TeamKey&) = default;

 private:
  explicit TeamKey(QByteArray data) : data_(std::move(data)) {}
  QByteArray data_;
};

// Bytes from the system's cryptographic source.
QByteArray teamRandomBytes(int count);
