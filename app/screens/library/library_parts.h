#pragma once

#include <QMap>
#include <QString>

#include <functional>

class ClipViewsModel;
class DiskServices;
class DisksModel;
class LibraryBrowserModel;
class LibraryModel;
class PlayerModel;
class SettingsModel;
class ThumbnailsModel;
class WindowModel;

// What the library screen and its panes read and change of the model, built where the screen is made.
struct LibraryParts {
  SettingsModel& settings;
  DisksModel& disks;
  LibraryModel& library;
  LibraryBrowserModel& browser;
  ThumbnailsModel& thumbnails;
  ClipViewsModel& clipViews;
  PlayerModel& player;
  WindowModel& window;
  DiskServices& diskServices;
  // The remote team's side, empty without one: whether this computer is in a team (the scope switch is shown only
  // then), and who holds each team disk, by uuid.
  std::function<bool()> teamConfigured;
  std::function<QMap<QString, QString>()> teamHolders;
};
