#pragma once

class CardIntakeController;
class CardsModel;
class DisksModel;
class ImportsModel;
class LibraryModel;
class ProjectsModel;
class SettingsModel;

// What the import screens read and change: the model parts of a card's import and the card intake, which shows
// cards and knows the project's folders. Built where the screens are made.
struct ImportParts {
  SettingsModel& settings;
  CardsModel& cards;
  ProjectsModel& projects;
  LibraryModel& library;
  DisksModel& disks;
  ImportsModel& imports;
  CardIntakeController& intake;
};
