#pragma once

#include "app/screens/linking/link_screens.h"

class CardsModel;
class DisksModel;
class EventController;
class EventShare;
class ResolveServer;
class StudioController;
class ImportsModel;
class LibraryModel;
class ProjectsModel;
class SettingsModel;
class WindowModel;

// What the event screens read and change: the event controller and the model parts around it. Built where the
// screens are made.
struct EventParts {
  EventController& events;
  SettingsModel& settings;
  LibraryModel& library;  // the current event
  CardsModel& cards;      // the import's choices (camera, operator, sub-project, folder)
  ProjectsModel& projects;
  DisksModel& disks;
  ImportsModel& imports;     // the card imports running and waiting
  WindowModel& window;       // the screen shown
  EventShare& share;         // the status files of the other computers of the event
  StudioController& studio;  // the central computer's sync of the editing stations' disks
  ResolveServer& resolveServer;
  LinkScreens linking;  // the linking's widgets the wizard and the set-up embed
};
