#pragma once

#include "core/team/team_key.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The role of a disk in the remote team.
enum class TeamDiskRole { travail, sauvegarde, archive };
QString toString(TeamDiskRole role);
std::optional<TeamDiskRole> teamDiskRoleFromString(const QString& text);
QString label(TeamDiskRole role);  // "Travail", "Sauvegarde", "Archive"

// The role of a computer in the remote team; a reader receives the team's changes and may push none.
enum class TeamRole { admin, membre, lecture };
QString toString(TeamRole role);
std::optional<TeamRole> teamRoleFromString(const QString& text);

// One thing the sender's library says: who it is, a disk, a file, a file gone, a file's keywords or thumbnail, a
// project's name, a shared setting. Fields a kind does not carry, or the sender does not know, are absent.
struct TeamChange {
  enum class Kind { computer, volume, file, gone, keywords, thumbnail, project, setting };

  Kind kind = Kind::computer;
  QDateTime date;
  std::optional<QString> person;
  std::optional<QString> computerName;
  std::optional<QString> volume;
  std::optional<QString> volumeName;
  std::optional<QString> label;
  std::optional<qint64> capacity;
  std::optional<qint64> free;
  std::optional<TeamDiskRole> role;
  std::optional<QString> path;
  std::optional<QString> project;
  std::optional<QString> projectName;
  std::optional<QString> settingKey;
  std::optional<QString> settingValue;
  std::optional<QString> mediaKind;
  std::optional<qint64> size;
  std::optional<QDateTime> modified;
  std::optional<QDateTime> captureDate;
  std::optional<QString> camera;
  std::optional<double> duration;
  std::optional<qint64> width;
  std::optional<qint64> height;
  std::optional<double> fps;
  std::optional<QString> codec;
  std::optional<QString> xxh64;
  std::optional<QStringList> keywords;
  std::optional<QByteArray> thumbnail;

  // Dated now, every other field absent.
  static TeamChange of(Kind kind);

  // Throws TeamError::badPacket for a duration or frame rate that is not finite.
  QJsonObject toJson() const;
  // Nothing for a missing kind or date, an unknown kind or role, a value of the wrong type (a fraction where an
  // integer goes, a date as text) or a thumbnail that is not base64. Unknown keys are ignored.
  static std::optional<TeamChange> fromJson(const QJsonObject& o);

  friend bool operator==(const TeamChange&, const TeamChange&) = default;
};
// Its members hold no pointer into themselves: a list of changes grows by moving their bytes, not by copying each.
Q_DECLARE_TYPEINFO(TeamChange, Q_RELOCATABLE_TYPE);
QString toString(TeamChange::Kind kind);
std::optional<TeamChange::Kind> teamChangeKindFromString(const QString& text);

// Changes travel in batches, each sealed with the team key into one packet the directory cannot read. A packet is
// bound to its team and its sender (authenticated with it, and the sender named inside): the directory can neither
// hand it to another team nor pass it off as another member's. Its sequence counts up from one packet of a sender to
// the next, so a packet handed over again (by the directory or with the sender's token) is known as read.
struct TeamBatch {
  qint64 version = 1;
  QString sender;  // the sending computer's id in the team
  QList<TeamChange> changes;
  qint64 sequence = 0;  // 0: none (sealed before sequences)
  // Optional, unknown to builds before them (they ignore keys they do not know): the sender's X25519 public key
  // (32 bytes), and a change of the team key, {"generation", "membres", "boites", "liste"} (TeamSync).
  QByteArray publicKey{};
  qint64 generation = 0;  // of the key that sealed it: a computer that joined with a key learns which one it holds
  std::optional<QJsonObject> rotation{};

  QJsonObject toJson() const;
  static std::optional<TeamBatch> fromJson(const QJsonObject& o);

  // The directory refuses a packet over 1 MiB: the changes' text of one packet stays within this, the rest of
  // the batch and the seal well under the difference.
  static constexpr qsizetype maxChangesText = 1000000;
  // The text of each packet's changes, in order ("{…},{…}"): at most perPacket changes (at least 1), within
  // maxChangesText unless a change alone is over it. Each change is written once: its size decides its packet.
  // Throws TeamError::badPacket as seal does.
  static QList<QByteArray> cut(const QList<TeamChange>& changes, int perPacket);
  // The runs cut above, each sealed on its own, in order, numbered from firstSequence on (none when 0).
  static QList<QByteArray> seal(const QList<QByteArray>& runs, const TeamKey& key, const QString& team,
                                const QString& sender, qint64 firstSequence = 0, const QByteArray& publicKey = {},
                                qint64 generation = 0);
  // Both steps at once. Throws TeamError::badPacket.
  static QList<QByteArray> seal(const QList<TeamChange>& changes, const TeamKey& key, int perPacket,
                                const QString& team, const QString& sender, qint64 firstSequence = 0,
                                const QByteArray& publicKey = {}, qint64 generation = 0);
  // One batch as it is, through toJson(). Throws TeamError::badPacket.
  static QByteArray sealBatch(const TeamBatch& batch, const TeamKey& key, const QString& team);
  // The packet's changes; none for a batch of another version. Throws TeamError::badPacket for a packet that does
  // not open with the key for that team and sender, that is no batch, or whose batch names another sender.
  static QList<TeamChange> open(const QByteArray& packet, const TeamKey& key, const QString& team,
                                const QString& sender);
  // The same, with its sequence: the batch, its changes empty when of another version.
  static TeamBatch openBatch(const QByteArray& packet, const TeamKey& key, const QString& team, const QString& sender);
  // What a packet is bound to.
  static QByteArray associated(const QString& team, const QString& sender);
  // A packet's bytes from the base64 text the directory hands over, as QByteArray::fromBase64Encoding reads it
  // (AbortOnBase64DecodingErrors), four characters at a time: a page's packets are most of what a sync reads.
  static std::optional<QByteArray> fromBase64(const QString& text);
};

class CompactJson;

// The change's fields as QJsonDocument::toJson(Compact) writes them, keys in their sorted order, into an open
// object. A digest's form is dated 1970 and leaves the keywords out. Numbers must be finite.
enum class ChangeText { whole, forDigest };
void writeChangeFields(CompactJson& json, const TeamChange& c, ChangeText form);
