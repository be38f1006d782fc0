/*
 * Offers the sub-projects of the current event's project, as a menu for the card and as tick boxes
 * for this computer, plus a menu for the DaVinci layout setting. Each widget sends the user's
 * choice to a model, and the model's change signal calls refresh(), which reads the value back.
 * Filling a widget must not pass for a user's choice, so each refresh() is kept apart from the
 * write path: by a flag, by blocked signals or by a signal that only the user sets off.
 */
#include "app/screens/projects/sub_project_picker.h"

#include "app/model/cards_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/section_label.h"
#include "app/screens/shell/theme.h"
#include "core/events/sub_projects.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Nothing when no event is open; the projects model is then asked with an empty optional.
std::optional<QString> eventProject(const LibraryModel& library) {
  if (library.event()) return library.event()->project;
  return std::nullopt;
}

}  // namespace

SubProjectPicker::SubProjectPicker(ProjectsModel& projects, CardsModel& cards, const LibraryModel& library,
                                   QWidget* parent)
    : QWidget(parent), projects_(projects), cards_(cards), library_(library) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  auto* title = new QLabel(QStringLiteral("Sous-projet"), this);
  QFont f = title->font();
  f.setPixelSize(13);
  f.setWeight(QFont::DemiBold);
  title->setFont(f);
  title->setFixedWidth(90);
  row->addWidget(title);
  menu_ = new QComboBox(this);
  menu_->setObjectName(QStringLiteral("subProjectMenu"));
  menu_->setAccessibleName(title->text());  // heard by what it chooses, its choice as its value
  menu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  row->addWidget(menu_);
  add_ = new QPushButton(Icons::icon(QStringLiteral("plus")), QStringLiteral("Sous-projet"), this);
  add_->setObjectName(QStringLiteral("addSubProject"));
  helpAide(add_, QStringLiteral("Nouveau sous-projet : un dossier dans le projet, avec tous ses dossiers (1-PROJET, "
                                "2-RUSHS…)"));
  row->addWidget(add_);
  row->addStretch(1);

  connect(menu_, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    // currentTextChanged also comes from clear() and addItems(), hence the flag. The text is empty
    // when the menu has no current entry.
    if (!filling_ && !name.isEmpty()) cards_.setCardSubProject(name);
  });
  connect(add_, &QPushButton::clicked, this, [this] {
    QInputDialog ask(this);
    ask.setWindowTitle(QStringLiteral("Nouveau sous-projet"));
    ask.setLabelText(
        QStringLiteral("Un dossier est créé dans le projet, avec tous ses dossiers. Les cartes suivantes "
                       "y vont."));
    ask.setTextValue(QString());
    ask.setOkButtonText(QStringLiteral("Créer"));
    ask.setCancelButtonText(QStringLiteral("Annuler"));
    // QInputDialog gives no direct access to its line edit, so it is looked up among the children;
    // without one the placeholder is skipped.
    if (auto* field = ask.findChild<QLineEdit*>()) field->setPlaceholderText(QStringLiteral("Nom (ex. Aftermovie)"));
    if (ask.exec() == QDialog::Accepted) create(ask.textValue());
  });
  connect(&projects_, &ProjectsModel::subProjectsChanged, this, &SubProjectPicker::refresh);
  connect(&cards_, &CardsModel::cardSubProjectChanged, this, &SubProjectPicker::refresh);
  // Coming on screen: a sub-project left from elsewhere gives way to "Général".
  const QStringList names = projects_.subProjects(eventProject(library_));
  // The signals are connected already, so this write can itself bring a refresh(). The call below
  // is still needed for a name that was in the list, where nothing is written.
  if (!names.contains(cards_.cardSubProject())) cards_.setCardSubProject(SubProjects::general);
  refresh();
}

// The text goes on as typed and the menu is not touched here: a new name appears once
// subProjectsChanged calls refresh().
void SubProjectPicker::create(const QString& typed) { projects_.addSubProject(typed); }

void SubProjectPicker::refresh() {
  const QStringList names = projects_.subProjects(eventProject(library_));
  // Without the flag, addItems() on the emptied menu would select the first name and write it over
  // the card's own sub-project.
  filling_ = true;
  menu_->clear();
  menu_->addItems(names);
  // indexOf gives -1 for a name that is not listed, which leaves the menu without a selection
  // instead of showing a wrong one.
  menu_->setCurrentIndex(int(names.indexOf(cards_.cardSubProject())));
  filling_ = false;
}

SubProjectChecklist::SubProjectChecklist(ProjectsModel& projects, const SettingsModel& settings,
                                         const LibraryModel& library, QWidget* parent)
    : QWidget(parent), projects_(projects), library_(library) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  connect(&projects_, &ProjectsModel::subProjectsChanged, this, &SubProjectChecklist::refresh);
  connect(&settings, &SettingsModel::settingsChanged, this, &SubProjectChecklist::refresh);
  refresh();
}

void SubProjectChecklist::refresh() {
  const std::optional<QString> project = eventProject(library_);
  const QSet<QString> ticked = projects_.checkedSubProjects(project);
  const QStringList names = projects_.subProjects(project);
  // The same names: only the ticks change, so a box being clicked stays the one on screen.
  if (names == names_ && boxes_.size() == names.size()) {
    for (qsizetype i = 0; i < names.size(); ++i) {
      // setChecked() would otherwise emit toggled, and the model's own state would be sent back to
      // it as a click.
      const QSignalBlocker block(boxes_[i]);
      boxes_[i]->setChecked(ticked.contains(names[i]));
    }
    return;
  }
  names_ = names;
  // names_ and boxes_ go by the same index, which the shortcut above relies on, so both are
  // renewed together. The pointers are dropped before their boxes are taken down.
  boxes_.clear();
  QLayout* column = layout();
  while (QLayoutItem* item = column->takeAt(0)) {
    // Out of the list now, deleted later: a box may be the one whose click is being answered.
    if (QWidget* w = item->widget()) {
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  // The loop above took out the title and the note along with the boxes, so all three are made
  // again.
  column->addWidget(new SectionLabel(QStringLiteral("Sous-projets sur ce poste"), this));
  for (const QString& name : names) {
    const bool general = name == SubProjects::general;
    auto* box = new QCheckBox(MenuText::literal(general ? name + QStringLiteral(" (toujours copié)") : name), this);
    // Set before toggled is connected, so the first tick is not reported as a change.
    box->setChecked(ticked.contains(name));
    // The general box shows the model's tick but cannot be clicked.
    box->setEnabled(!general);
    // Captures the plain name, since the label may carry the suffix and has gone through
    // MenuText::literal.
    connect(box, &QCheckBox::toggled, this, [this, name](bool on) { projects_.setChecked(name, on); });
    column->addWidget(box);
    boxes_.append(box);
  }
  auto* note = new QLabel(QStringLiteral("Coché : ses fichiers arrivent sur ce poste, en double sauvegarde. Décoché : "
                                         "rien n'est supprimé, ils restent sur les autres disques et la sauvegarde de "
                                         "l'ordinateur central garde toujours tout."),
                          this);
  note->setWordWrap(true);
  QFont f = note->font();
  f.setPixelSize(11);
  note->setFont(f);
  Theme::setColour(note, Theme::secondary());
  column->addWidget(note);
}

ResolveLayoutPicker::ResolveLayoutPicker(SettingsModel& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  menu_ = new QComboBox(this);
  menu_->setObjectName(QStringLiteral("resolveLayout"));
  menu_->setAccessibleName(QStringLiteral("DaVinci"));  // the row's label where it stands
  menu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // The enum value travels as item data and is read back from there, so the entries can be
  // reordered without changing what is stored.
  menu_->addItem(QStringLiteral("Un seul projet partagé (un chutier par sous-projet)"), int(ResolveLayout::shared));
  menu_->addItem(QStringLiteral("Un projet par sous-projet"), int(ResolveLayout::perSubProject));
  helpAide(menu_,
           QStringLiteral("Projet partagé : sur le serveur de projets de l'ordinateur central, tout le monde "
                          "travaille en même temps. Les clips d'un sous-projet que ce poste n'a pas coché y sont "
                          "hors ligne : c'est normal."));
  row->addWidget(menu_);
  row->addStretch(1);
  // activated comes only from the user's choice, not from setCurrentIndex(), so refresh() cannot
  // write the setting again.
  connect(menu_, &QComboBox::activated, this, [this](int index) {
    const auto chosen = ResolveLayout(menu_->itemData(index).toInt());
    // Only this field is changed, inside the settings passed in, so the others keep their current
    // values.
    settings_.changeSettings([chosen](AppSettings& s) { s.resolveLayout = chosen; });
  });
  connect(&settings_, &SettingsModel::settingsChanged, this, &ResolveLayoutPicker::refresh);
  refresh();
}

void ResolveLayoutPicker::refresh() {
  const QSignalBlocker block(menu_);
  // findData gives -1 for a layout that has no entry, and the menu then shows no choice.
  menu_->setCurrentIndex(menu_->findData(int(settings_.settings().resolveLayout)));
}
