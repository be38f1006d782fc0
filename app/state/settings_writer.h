#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class QSettings;

// Every write of the user defaults goes through here. Qt's settings writer, on a disk with too little room, puts a
// cut file in place and says it saved: every setting of the file is lost at the next start. A write is made only when
// a file of the new size fits beside the settings file; otherwise the file is left whole and the value is lost, one
// line in the error log.
namespace SettingsWriter {

// Stores `value` under `key` (Qt's key and value, as QSettings().setValue() would), on the calling thread and after
// the writes waiting. False when refused.
bool set(const QString& key, const QVariant& value);
// Removes `key`. False when refused.
bool remove(const QString& key);

// The same writes for the window's thread: made off it, one at a time in the order asked, the record's saves among
// them, so that a settings disk slow to answer never holds the window. value() gives what was asked at once.
void setInBackground(const QString& key, const QVariant& value);
void removeInBackground(const QString& key);
// `write` in turn with the other writes, off the calling thread.
void inTurn(std::function<void()> write);
// Blocks until every write asked for is done: for a start's first read and the end of the program.
void waitForWrites();

// The stored value of `key`, `fallback` when there is none, from memory: a reader never waits for the disk. While
// writes wait or run it is the last value asked, else the settings' as they were before them.
QVariant value(const QString& key, const QVariant& fallback = {});
// Reads the settings file into the memory value() reads, once for the process: at the start, before the window,
// whose reads then never touch the disk. value() does it when nothing did before.
void load();

// Makes the settings folder and file, the user's alone, before the store first writes them.
void keepToOwner(const QSettings& store);

// Nothing when a settings file grown by `grownBy` bytes fits beside `file`; the disk's reason otherwise.
std::optional<QString> noRoomFor(const QString& file, qint64 grownBy);

}  // namespace SettingsWriter
