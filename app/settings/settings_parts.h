#pragma once

#include <functional>

class QObject;
class QString;
struct AppSettings;
class EditingApps;
class DisksModel;
class LibraryModel;
class SettingsDisks;
class SettingsModel;
class WindowModel;

// What the settings pages read and change: the model's parts and what they show of the disks. Built where the
// settings window is made; a page never waits on a disk, the library or a file while it draws.
struct SettingsParts {
  SettingsModel& settings;     // the record: one change, one save
  DisksModel& disks;           // the mounted volumes, the network volumes' space
  LibraryModel& library;       // the event running
  WindowModel& window;         // where a failure is told
  SettingsDisks& diskState;    // the disks' rows, space, sleep and health
  const EditingApps& editing;  // whether DaVinci Resolve is here

  const AppSettings& record() const;
  // Changes the record in place; the model saves the whole record and applies it.
  void change(const std::function<void(AppSettings&)>& edit) const;
  bool eventActive() const;
  // Shows a failure to the user (and logs it).
  void report(const QString& text) const;
};

// Runs `redraw` on every change of what a settings page shows, while `context` lives.
void onSettingsShown(const SettingsParts& parts, QObject* context, const std::function<void()>& redraw);
