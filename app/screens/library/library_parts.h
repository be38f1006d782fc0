#pragma once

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
};
