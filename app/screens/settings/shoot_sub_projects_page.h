#pragma once

#include "app/screens/settings/settings_page.h"

#include <functional>

class DaVinciLayoutCards;
class LibraryModel;
class ProjectsModel;
class QLabel;
class SubProjectTree;

// "Sous-projets et DaVinci": the running event's project drawn with its sub-projects and whether this computer
// receives each, then how Resolve projects follow them and the state of the link to the project server. It creates
// and ticks nothing: sub-projects are made from the card panel and ticked on the event screen.
class ShootSubProjectsPage : public SettingsPage {
  Q_OBJECT
 public:
  using Maker = std::function<QWidget*(QWidget* parent)>;

  // `serverLink` makes the view of the Resolve project server's link; none leaves its place empty.
  ShootSubProjectsPage(const SettingsParts& parts, ProjectsModel& projects, const LibraryModel& library,
                       const Maker& serverLink, QWidget* parent = nullptr);

  SubProjectTree* tree() const { return tree_; }
  DaVinciLayoutCards* cards() const { return cards_; }
  QLabel* caption() const { return caption_; }

 private:
  void redraw();

  ProjectsModel& projects_;
  const LibraryModel& library_;
  SubProjectTree* tree_;
  DaVinciLayoutCards* cards_;
  QLabel* caption_;
};
