/*
 * Keeps the lower part of the page in step with team membership: follow() runs once during
 * construction and again on each configChanged, creating or deleting the descriptions block and
 * the names fold as a pair. The name fields send each typed change straight to the controller, and
 * the computer's name also travels back when the controller changes it.
 */
#include "app/screens/team/team_settings_page.h"

#include "app/screens/settings/advanced_options.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/theme.h"
#include "app/screens/team/team_form.h"
#include "app/team/team_controller.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TeamNamesFields::TeamNamesFields(TeamController& team, const std::function<void()>& edited, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("teamNames"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  person_ = new QLineEdit(team.person());
  person_->setObjectName(QStringLiteral("person"));
  person_->setAccessibleName(QStringLiteral("Ton nom"));
  // Nothing is guessed from the account when its full name is not set: the field asks for one.
  person_->setPlaceholderText(QStringLiteral("ex. Léa Martin"));
  computerName_ = new QLineEdit(team.computerName());
  computerName_->setObjectName(QStringLiteral("computerName"));
  computerName_->setAccessibleName(QStringLiteral("Nom de cet ordinateur"));
  column->addWidget(TeamForm::labelled(QStringLiteral("Ton nom"), person_, this));
  column->addWidget(TeamForm::labelled(QStringLiteral("Nom de cet ordinateur"), computerName_, this));
  TeamController* t = &team;
  // textEdited fires for typing but not for setText(), so filling a field from code never writes
  // back to the controller. The lambda holds a plain pointer: the controller must outlive these
  // fields.
  connect(person_, &QLineEdit::textEdited, this, [t, edited](const QString& text) {
    t->setPerson(text);
    if (edited) edited();
  });
  connect(computerName_, &QLineEdit::textEdited, this, [t, edited](const QString& text) {
    t->setComputerName(text);
    if (edited) edited();
  });
  // The computer's given name may come after the page was drawn.
  connect(t, &TeamController::computerNameChanged, this, [this, t, edited] {
    // Equal text is left alone because setText() would move the cursor to the end while the person
    // types. After a real change, edited() is called by hand, since setText() does not emit
    // textEdited.
    if (computerName_->text() == t->computerName()) return;
    computerName_->setText(t->computerName());
    if (edited) edited();
  });
}

TeamSettingsPage::TeamSettingsPage(const SettingsParts& parts, TeamController& team, TeamSettings::Services services,
                                   SharedDescriptionsBlock::Team descriptions, QWidget* parent)
    : SettingsPage(parts, parent), team_(team), descriptionsTeam_(std::move(descriptions)) {
  setObjectName(QStringLiteral("teamPage"));
  settings_ = new TeamSettings(team, std::move(services), this);
  column()->addWidget(settings_);
  connect(&team_, &TeamController::configChanged, this, &TeamSettingsPage::follow);
  // Must follow addWidget(settings_), whose index follow() looks up.
  follow();
  column()->addStretch(1);
}

void TeamSettingsPage::follow() {
  const bool connected = team_.connected();
  // The block's existence is the record of what is shown, so a configChanged that leaves
  // membership as it was rebuilds nothing.
  if (connected == bool(descriptions_)) return;
  if (!connected) {
    // Deleting a widget takes it out of the layout and clears its QPointer, which lets the next
    // connection build both again.
    delete descriptions_;
    delete fold_;
    return;
  }
  // Under the team settings, before the stretch.
  const int at = column()->indexOf(settings_) + 1;
  // The default below goes into a copy; descriptionsTeam_ stays as it was given for later
  // rebuilds.
  SharedDescriptionsBlock::Team counts = descriptionsTeam_;
  TeamController* team = &team_;
  if (!counts.connected) counts.connected = [team] { return team->connected(); };
  descriptions_ = new SharedDescriptionsBlock(parts(), counts, this);
  column()->insertWidget(at, descriptions_);
  fold_ = new AdvancedOptions(QStringLiteral("optionsAvancees.bibliotheque"), this);
  fold_->setObjectName(QStringLiteral("teamNamesFold"));
  auto* names = new SettingsGroup(QStringLiteral("Noms"), std::nullopt, fold_);
  auto* fields = new TeamNamesFields(team_, {}, names);
  auto* inner = new QWidget(names);
  auto* l = new QVBoxLayout(inner);
  l->setContentsMargins(12, 10, 12, 10);
  l->addWidget(fields);
  names->addRow(inner);
  fold_->content()->addWidget(names);
  // With settings_ at index 0, the block goes in at 1 and the fold at 2, ahead of any stretch.
  column()->insertWidget(at + 1, fold_);
}
