/*
 * Checks how stored values are read back when they may not fit. Enumerations turn a number or JSON
 * value into a member, or into nothing when none matches. TolerantSettings::decode is tried on a
 * small local record whose own fromJson refuses everything at the first bad value, so any value
 * saved from a partly bad blob is the decoder's work.
 */
#include "core/database/disk_use.h"
#include "core/database/station_role.h"
#include "core/database/resolve_server_place.h"
#include "core/database/tolerant_settings.h"

#include <gtest/gtest.h>

#include <QJsonArray>

TEST(CoreEnumerations, NumbersOutsideTheMembersGiveNothing) {
  EXPECT_EQ(StationRoles::fromInt(3), StationRole::seul);
  EXPECT_EQ(StationRoles::fromJson(QJsonValue(2)), StationRole::stationArchive);
  EXPECT_EQ(StationRoles::toJson(StationRole::monteur), QJsonValue(1));
  EXPECT_EQ(DiskUses::fromJson(QJsonValue(1)), DiskUse::sauvegarde);
  EXPECT_EQ(ResolveServerPlaces::fromInt(2), ResolveServerPlace::autreMac);
  // One past the last member: the four roles run from 0 to 3.
  EXPECT_FALSE(StationRoles::fromInt(4));
  EXPECT_FALSE(DiskUses::fromInt(3));
  EXPECT_FALSE(ResolveServerPlaces::fromInt(3));
  EXPECT_FALSE(ResolveServerPlaces::fromInt(-1));
  // A fraction, a text, a boolean and null are refused rather than converted, even where a
  // conversion would give a valid number.
  for (const QJsonValue& bad : {QJsonValue(4), QJsonValue(1.5), QJsonValue("1"), QJsonValue(true), QJsonValue()})
    EXPECT_FALSE(StationRoles::fromJson(bad));
  EXPECT_FALSE(DiskUses::fromJson(QJsonValue(3)));
  EXPECT_EQ(StationRoles::allCases().size(), 4);
}

namespace {

// A settings record of three values; "port" must be a number and "name" a text, "note" may be absent.
struct Settings {
  QString name = QStringLiteral("Vantel");
  int port = 8080;
  std::optional<QString> note;
  QJsonObject toJson() const {
    QJsonObject o{{"name", name}, {"port", port}};
    // An absent note is written as null, so the key is present in every record.
    o.insert(QStringLiteral("note"), note ? QJsonValue(*note) : QJsonValue());
    return o;
  }
  static std::optional<Settings> fromJson(const QJsonObject& o) {
    Settings s;
    // A missing key gives an undefined value and fails here too. A blob without "name" can
    // therefore only pass once the default has been filled in.
    if (!o.value("name").isString() || !o.value("port").isDouble()) return std::nullopt;
    const QJsonValue note = o.value("note");
    if (!note.isNull() && !note.isUndefined() && !note.isString()) return std::nullopt;
    s.name = o.value("name").toString();
    s.port = o.value("port").toInt();
    if (note.isString()) s.note = note.toString();
    return s;
  }
  friend bool operator==(const Settings&, const Settings&) = default;
};

}  // namespace

TEST(TolerantSettings, OneBadValueCostsOnlyItself) {
  const Settings defaults;
  const auto decode = [&](const std::optional<QByteArray>& blob) { return TolerantSettings::decode(blob, defaults); };

  auto r = decode(std::nullopt);
  EXPECT_EQ(r.value, defaults);
  EXPECT_TRUE(r.dropped.isEmpty());

  // Valid JSON that is not an object and text that is not JSON end alike: all defaults, and one
  // entry standing for the whole blob.
  for (const char* whole : {"[1, 2]", "pas du json", "\"texte\""}) {
    r = decode(QByteArray(whole));
    EXPECT_EQ(r.value, defaults) << whole;
    EXPECT_EQ(r.dropped, QStringList{"(tout le paquet)"}) << whole;
  }

  // "port" is a text, so it falls back to 8080. The unknown key is ignored and not reported as
  // dropped.
  r = decode(QByteArray(R"({"name": "Studio", "port": "huit", "inconnu": 1})"));
  EXPECT_EQ(r.value.name, QStringLiteral("Studio"));
  EXPECT_EQ(r.value.port, 8080);
  EXPECT_EQ(r.dropped, QStringList{"port"});

  r = decode(QByteArray(R"({"port": "huit", "name": 3, "note": "ok"})"));
  EXPECT_EQ(r.value, (Settings{"Vantel", 8080, QStringLiteral("ok")}));
  // The dropped keys come in alphabetical order, not in the order of the blob.
  EXPECT_EQ(r.dropped, QStringList({"name", "port"}));

  r = decode(QByteArray(R"({"port": 9000})"));  // keys added since keep their defaults
  EXPECT_EQ(r.value, (Settings{"Vantel", 9000, std::nullopt}));
  EXPECT_TRUE(r.dropped.isEmpty());

  // The same null passes for "note", which may be empty, and is dropped for "port", which must be
  // a number.
  r = decode(QByteArray(R"({"note": null, "port": null})"));  // null kept where the record takes it
  EXPECT_EQ(r.value, defaults);
  EXPECT_EQ(r.dropped, QStringList{"port"});
}
