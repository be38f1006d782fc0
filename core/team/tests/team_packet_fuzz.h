#pragma once

// Team packets as a teammate's computer may send them, damaged at random, for the packet test (short) and the packet
// fuzz benchmark (long): the packet reader must give what the general JSON reader makes of the same text, or refuse
// it as that reader does, never crash.

#include "core/team/team_change.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <limits>
#include <optional>
#include <random>

namespace team_packet_fuzz {

inline QDateTime utc(int y, int m, int d, int h = 0, int min = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), QTimeZone::utc());
}

inline TeamChange fileChange(int i) {
  TeamChange c = TeamChange::of(TeamChange::Kind::file);
  c.date = utc(2026, 5, 1, 10, 0, 0, 250);
  c.volume = QStringLiteral("UUID-T7");
  c.path = QStringLiteral("P-Mariage/2-RUSHS/A%1.MOV").arg(i);
  c.project = QStringLiteral("P-Mariage");
  c.mediaKind = QStringLiteral("video");
  c.size = std::numeric_limits<qint64>::max() - i;
  c.modified = utc(2026, 4, 30, 18, 5, 7, 500);
  c.captureDate = utc(1969, 7, 20, 20, 17);
  c.camera = QStringLiteral("FX6 « B »");
  c.duration = 12.48;
  c.width = 3840;
  c.height = 2160;
  c.fps = 25;
  c.codec = QStringLiteral("XAVC");
  c.xxh64 = QStringLiteral("ef46db3751d8e999");
  c.keywords = QStringList{QStringLiteral("mariée"), QStringLiteral("église")};
  return c;
}

// What a packet's text reads to with the general JSON reader: the batch, or nothing where opening would refuse it.
inline std::optional<TeamBatch> generalRead(const QByteArray& text, const QString& sender) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  auto batch = TeamBatch::fromJson(doc.object());
  if (!batch || batch->sender != sender) return std::nullopt;
  if (batch->version != 1) batch->changes.clear();
  return batch;
}

inline std::optional<TeamBatch> opened(const QByteArray& text, const TeamKey& key) {
  try {
    return TeamBatch::openBatch(key.seal(text, TeamBatch::associated("E1", "O2")), key, QStringLiteral("E1"),
                                QStringLiteral("O2"));
  } catch (const TeamError&) {
    return std::nullopt;
  }
}

// Changes whose texts and numbers test each rule of the JSON text: escapes, characters beyond ASCII and lone halves
// of pairs, null texts, dates with and without a fraction, numbers that are integers or not, the extreme integers.
inline QList<TeamChange> awkwardChanges() {
  QList<TeamChange> out{fileChange(7)};
  TeamChange texts = TeamChange::of(TeamChange::Kind::volume);
  texts.date = utc(2001, 1, 1);
  texts.volume = QStringLiteral("quote \" backslash \\ slash / tab \t newline \n cr \r bell \x07 del \x7f");
  texts.volumeName = QString::fromUtf16(u"Mari\u00e9e \u2028 \U0001F3AC \u4e2d \uFFFE end");
  texts.label = QString(QChar(0xd800)) + QStringLiteral("lone") + QChar(0xdc00);
  texts.person = QString();
  texts.computerName = QStringLiteral("");
  texts.role = TeamDiskRole::archive;
  texts.capacity = std::numeric_limits<qint64>::min();
  texts.free = 0;
  out << texts;
  TeamChange numbers = TeamChange::of(TeamChange::Kind::file);
  numbers.date = utc(1900, 2, 28, 23, 59, 59, 999);
  numbers.duration = 1e21;
  numbers.fps = 23.976023976023978;
  numbers.size = -1;
  numbers.modified = utc(2026, 12, 28, 22, 30, 0, 1);
  numbers.keywords = QStringList{};
  out << numbers;
  TeamChange small = TeamChange::of(TeamChange::Kind::file);
  small.duration = 1.5e-7;
  small.fps = -0.0;
  small.width = 9007199254740993;
  out << small;
  TeamChange thumb = TeamChange::of(TeamChange::Kind::thumbnail);
  thumb.thumbnail = QByteArray("\x00\x01\xff\xfe HEIC ftyp", 15);
  thumb.settingKey = QStringLiteral("k");
  thumb.settingValue = QStringLiteral("{\"json\": [1, 2]}");
  thumb.project = QStringLiteral("P");
  thumb.projectName = QStringLiteral("Projet « Été »");
  thumb.keywords = QStringList{QStringLiteral("a\"b"), QString(), QStringLiteral("\u00e9")};
  out << thumb;
  return out;
}

struct Tally {
  qint64 tried = 0;
  qint64 opened = 0;
};

// The packets' texts that seal the awkward changes, two to a packet.
inline QList<QByteArray> seeds(const TeamKey& key) {
  QList<QByteArray> out;
  for (const QByteArray& packet :
       TeamBatch::seal(awkwardChanges(), key, 2, QStringLiteral("E1"), QStringLiteral("O2"), 7))
    out.append(key.open(packet, TeamBatch::associated("E1", "O2")));
  return out;
}

// One seed damaged by one to three edits (bytes changed, put in, taken out, copied, cut short) and read both ways;
// the text when the two readers differ.
inline std::optional<QByteArray> one(std::mt19937& random, const TeamKey& key, const QList<QByteArray>& seeds,
                                     Tally& tally) {
  static constexpr char alphabet[] = "{}[]\",:\\/ 0123456789.eE+-tfnulrasu\xc3\xa9\xff";
  const auto pick = [&](qsizetype n) { return qsizetype(random() % quint32(qMax<qsizetype>(n, 1))); };
  const auto anyByte = [&] { return random() % 4 == 0 ? char(random()) : alphabet[random() % (sizeof(alphabet) - 1)]; };
  QByteArray text = seeds[pick(seeds.size())];
  for (int edits = 1 + int(random() % 3); edits > 0 && !text.isEmpty(); --edits) {
    const qsizetype at = pick(text.size());
    switch (random() % 5) {
      case 0: text[at] = anyByte(); break;
      case 1: text.insert(at, anyByte()); break;
      case 2: text.remove(at, 1 + pick(8)); break;
      case 3: text.insert(at, text.mid(pick(text.size()), 1 + pick(40))); break;
      default: text.truncate(at); break;
    }
  }
  ++tally.tried;
  const auto general = generalRead(text, QStringLiteral("O2"));
  const auto fast = opened(text, key);
  if (fast.has_value() != general.has_value()) return text;
  if (!fast) return std::nullopt;
  ++tally.opened;
  if (fast->changes != general->changes || fast->sequence != general->sequence) return text;
  return std::nullopt;
}

}  // namespace team_packet_fuzz
