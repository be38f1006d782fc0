#pragma once

#include <QString>
#include <QVariant>

#include <optional>

class QSettings;

// Every write of the user defaults goes through here. Qt's settings writer, on a disk with too little room, puts a
// cut file in place and says it saved: every setting of the file is lost at the next start. A write is made only when
// a file of the new size fits beside the settings file; otherwise the file is left whole and the value is lost, one
// line in the error log.
namespace SettingsWriter {

// Stores `value` under `key` (Qt's key and value, as QSettings().setValue() would). False when refused.
bool set(const QString& key, const QVariant& value);
// Removes `key`. False when refused.
bool remove(const QString& key);

// Makes the settings folder and file, the user's alone, before the store first writes them.
void keepToOwner(const QSettings& store);

// Nothing when a settings file grown by `grownBy` bytes fits beside `file`; the disk's reason otherwise.
std::optional<QString> noRoomFor(const QString& file, qint64 grownBy);

}  // namespace SettingsWriter
