#include "core/team/team_store.h"

#include "core/database/database_migrator.h"

namespace TeamStore {

void registerIn(DatabaseMigrator& migrator) {
  migrator.registerMigration(QStringLiteral("equipe-v1"), [](DatabaseConnection& db) {
    db.execute("CREATE TABLE teamComputer (id TEXT NOT NULL PRIMARY KEY, person TEXT, name TEXT, seenAt DATETIME)");
    db.execute(
        "CREATE TABLE teamVolume ("
        "uuid TEXT NOT NULL PRIMARY KEY, computerID TEXT NOT NULL, seenAt DATETIME NOT NULL, free INTEGER,"
        " role TEXT, sent TEXT)");
    db.execute(
        "CREATE TABLE teamSent ("
        "volumeUUID TEXT NOT NULL, relativePath TEXT NOT NULL, meta TEXT, words TEXT, goneSince DATETIME,"
        " PRIMARY KEY (volumeUUID, relativePath))");
  });
  migrator.registerMigration(QStringLiteral("equipe-v2"), [](DatabaseConnection& db) {
    db.execute("ALTER TABLE teamSent ADD COLUMN thumb BOOLEAN NOT NULL DEFAULT 0");
    db.execute("CREATE TABLE teamStamp (\"key\" TEXT NOT NULL PRIMARY KEY, stamp TEXT NOT NULL)");
  });
  migrator.registerMigration(QStringLiteral("equipe-sequences"), [](DatabaseConnection& db) {
    // The highest packet sequence read from each computer (this one's: the last it sealed). Kept when the team
    // tables are emptied: an old packet handed over again after that is still refused.
    db.execute("CREATE TABLE teamSequence (computerID TEXT NOT NULL PRIMARY KEY, last INTEGER NOT NULL)");
  });
  migrator.registerMigration(QStringLiteral("equipe-cles"), [](DatabaseConnection& db) {
    // Each computer's public key, as first read from it; the team's list of members at each change of the team
    // key (`boxed`: the new key was sealed to it); the date of the last record without a sequence read from each
    // computer for each file. Kept when the team tables are emptied, as the sequences are.
    db.execute("CREATE TABLE teamMemberKey (computerID TEXT NOT NULL PRIMARY KEY, publicKey TEXT NOT NULL)");
    db.execute(
        "CREATE TABLE teamRoster (generation INTEGER NOT NULL, computerID TEXT NOT NULL, boxed BOOLEAN NOT NULL"
        " DEFAULT 0, PRIMARY KEY (generation, computerID))");
    db.execute(
        "CREATE TABLE teamRecordDate (computerID TEXT NOT NULL, volumeUUID TEXT NOT NULL, relativePath TEXT NOT NULL,"
        " date INTEGER NOT NULL, PRIMARY KEY (computerID, volumeUUID, relativePath))");
    // Where to read the directory again from once the key of `generation` is sealed to this computer.
    db.execute("CREATE TABLE teamKeyWait (generation INTEGER NOT NULL PRIMARY KEY, since INTEGER NOT NULL)");
  });
  migrator.registerMigration(QStringLiteral("equipe-cles-retires"), [](DatabaseConnection& db) {
    // The computers the list of a change of key says were removed when it was sealed; a row with an empty id for
    // each list that says it. A removed computer neither on a list nor among those it left out joined after it,
    // with its key.
    db.execute(
        "CREATE TABLE teamRosterLeft (generation INTEGER NOT NULL, computerID TEXT NOT NULL, PRIMARY KEY "
        "(generation, computerID))");
  });
  migrator.registerMigration(QStringLiteral("equipe-dates-en-avance"), [](DatabaseConnection& db) {
    // For a file whose records without a sequence from a computer were once dated far ahead of this one's clock
    // when read: `below`, the latest date of those read on a sound clock; `first`, the earliest of those read
    // ahead. A sender whose clock is set back has its records between the two taken; every one read before lies
    // outside. Kept when the team tables are emptied, as the dates are.
    db.execute(
        "CREATE TABLE teamRecordLeap (computerID TEXT NOT NULL, volumeUUID TEXT NOT NULL, relativePath TEXT NOT NULL,"
        " below INTEGER NOT NULL, first INTEGER NOT NULL, PRIMARY KEY (computerID, volumeUUID, relativePath))");
  });
  migrator.registerMigration(QStringLiteral("equipe-lu-avant"), [](DatabaseConnection& db) {
    // For each team, the packet its last cycle read the directory up to and when, on this computer's clock, that
    // cycle began: the first cycle after a start knows from it that later packets were made since.
    db.execute(
        "CREATE TABLE teamReadBefore (team TEXT NOT NULL PRIMARY KEY, since INTEGER NOT NULL, began INTEGER"
        " NOT NULL)");
  });
  migrator.registerMigration(QStringLiteral("equipe-vignettes-en-attente"), [](DatabaseConnection& db) {
    // The received pictures a committed write still has to rename into place: `temporary`, the name it was written
    // under in the thumbnails folder; `name`, its own. A crash before the renames leaves them to the next start.
    db.execute("CREATE TABLE teamPictureWait (temporary TEXT NOT NULL PRIMARY KEY, name TEXT NOT NULL)");
  });
  migrator.registerMigration(QStringLiteral("equipe-sequences-en-avance"), [](DatabaseConnection& db) {
    // For a computer whose packets were once numbered far ahead of this one's clock when read: `below`, the highest
    // sequence of those read on a sound clock; `first`, the lowest of those read ahead. A sender whose library came
    // back from a copy numbers its next packets between the two. Kept when the team tables are emptied, as the
    // sequences are.
    db.execute(
        "CREATE TABLE teamSequenceLeap (computerID TEXT NOT NULL PRIMARY KEY, below INTEGER NOT NULL, first INTEGER"
        " NOT NULL)");
  });
}

}  // namespace TeamStore
