#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// A destination folder setting ("2-RUSHS/Concert 1/{date}_{camera}") read as a folder with or without its day
// folders, and written back; the cleaning of a folder name the user types. Pure.
namespace FolderSetting {

extern const QString daySuffix;  // "/{date}_{camera}"

QString baseFolder(bool photos);  // "2-RUSHS" or "7-PHOTOS/BRUTES"

struct Parsed {
  QString path;  // the setting without its day suffix
  QString sub;   // below the base folder; the whole path when outside it; empty for the base folder itself
  bool byDay = false;
  friend bool operator==(const Parsed&, const Parsed&) = default;
};
// Nothing when the setting is a free template (a "{" left once the day suffix is cut) or empty.
std::optional<Parsed> parsed(const QString& setting, bool photos);
// The base folder, "/" and `sub` when there is one, and the day suffix when asked.
QString set(const QString& sub, bool byDay, bool photos);
QString setFull(const QString& folder, bool byDay);

// "/" and ":" become "-", then white space and dots are trimmed at both ends. Empty when nothing usable is left,
// and when what is left could not be one folder name ("..", control characters).
QString cleanName(const QString& typed);

// A name that begins with a date and "_": the folders the day suffix makes.
bool isDayFolder(const QString& name);

// The names of the folders directly in `folder`, hidden ones, "_SUPPRIMES", "CaptureOne" and "8-PROXY" left out,
// in the order of a file browser. Reads the disk: off the main thread.
QStringList subfolders(const QString& folder);
// The video, photo and audio files directly in `folder`. Reads the disk: off the main thread.
int mediaCount(const QString& folder);
// Sorted as a file browser shows names: case-blind, digits by value; stable.
QStringList browserOrder(QStringList names);

}  // namespace FolderSetting
