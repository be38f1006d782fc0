/*
 * Draws the sub-project tree and the Resolve layout cards from the two models and the settings
 * record. A page refresh, a change of sub-projects and a change of event all lead to redraw(),
 * which works everything out again instead of patching the widgets. A card picked by the user goes
 * the other way, into the settings through change().
 */
#include "app/screens/settings/shoot_sub_projects_page.h"

#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/screens/settings/sub_project_diagrams.h"
#include "app/screens/shell/settings_group.h"
#include "common/platform_words.h"
#include "core/events/sub_projects.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// Drawn when the project has no sub-project of its own yet, so the diagrams still say what one is.
const QStringList& exampleSubs() {
  static const QStringList subs{SubProjects::general, QStringLiteral("Sous-projet A"), QStringLiteral("Sous-projet B")};
  return subs;
}

}  // namespace

// Both models are kept by reference and must outlive the page.
ShootSubProjectsPage::ShootSubProjectsPage(const SettingsParts& parts, ProjectsModel& projects,
                                           const LibraryModel& library, const Maker& serverLink, QWidget* parent)
    : SettingsPage(parts, parent), projects_(projects), library_(library) {
  SettingsGroup* subs = section(QStringLiteral("Sous-projets"));
  tree_ = new SubProjectTree;
  addRow(subs, tree_);
  caption_ = note(PlatformWords::apply(QStringLiteral("Choisis le sous-projet à chaque carte. Chaque Mac coche ceux "
                                                      "qu'il reçoit, sur l'écran du tournage.")),
                  this);
  caption_->setObjectName(QStringLiteral("subProjectsCaption"));
  addRow(subs, caption_);

  SettingsGroup* resolve = section(QStringLiteral("DaVinci Resolve"));
  cards_ = new DaVinciLayoutCards;
  addRow(resolve, cards_);
  connect(cards_, &DaVinciLayoutCards::chosen, this,
          [this](ResolveLayout layout) { change([layout](AppSettings& s) { s.resolveLayout = layout; }); });
  // The maker may be absent or may return null; in both cases no row is added.
  if (serverLink)
    if (QWidget* link = serverLink(this)) addRow(resolve, link);
  column()->addStretch(1);

  onRefresh([this] { redraw(); });
  connect(&projects_, &ProjectsModel::subProjectsChanged, this, &ShootSubProjectsPage::redraw);
  connect(&library_, &LibraryModel::eventChanged, this, &ShootSubProjectsPage::redraw);
  refresh();
}

// Without a running event, project stays empty and the name shown is "P-Projet". With one, its
// real name is shown even above example sub-projects.
void ShootSubProjectsPage::redraw() {
  std::optional<QString> project;
  if (library_.event()) project = library_.event()->project;
  QStringList subs = projects_.subProjects(project);
  // A single name leaves nothing to tell apart: a list of one gives way to the three example
  // names, while a list of two is drawn as it is. The tree is told through the flag; the cards get
  // the same names without it.
  const bool example = subs.size() < 2;
  if (example) subs = exampleSubs();
  const QString shown = project.value_or(QStringLiteral("P-Projet"));
  tree_->setContent(shown, subs, projects_.checkedSubProjects(project), example);
  cards_->setContent(shown, subs, parts().record().resolveLayout);
}
