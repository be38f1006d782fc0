/*
 * Draws the folder list of the settings as indented rows, one per path, and turns buttons, menus
 * and the name dialog into changes of that list. The menu actions call edit(), directly or through
 * ask() when a name is needed. edit() builds a TemplateTree from the stored paths, applies the
 * change and either shows the refusal or stores the result. The settingsChanged signal then asks
 * redraw_ for a refresh(), which rebuilds the rows from scratch. The rows hold no state of their
 * own beyond the path each carries as a property.
 */
#include "app/screens/projects/template_tree_editor.h"

#include "app/model/settings_model.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/theme.h"
#include "core/ingest/project_template.h"
#include "core/ingest/template_tree.h"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kIndent = 18;

const char* const kPathProperty = "templatePath";

}  // namespace

// A missing path leaves the bare prefix: "add:" is an addition at the top level, "add:2-RUSHS" one
// inside that folder.
QString TemplateTreeEditor::Prompt::id() const {
  return (kind == Kind::add ? QStringLiteral("add:") : QStringLiteral("rename:")) + path.value_or(QString());
}

TemplateTreeEditor::TemplateTreeEditor(SettingsModel& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  rows_ = new QVBoxLayout;
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  column->addLayout(rows_);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 6, 0, 0);
  add_ = new QPushButton(Icons::icon(QStringLiteral("folder.badge.plus"), Theme::accent()),
                         QStringLiteral("Ajouter un dossier"), this);
  add_->setObjectName(QStringLiteral("addFolder"));
  buttons->addWidget(add_);
  buttons->addStretch(1);
  standard_ = new QPushButton(QStringLiteral("Structure par défaut"), this);
  standard_->setObjectName(QStringLiteral("standardFolders"));
  standard_->setFont(Theme::font(11));
  buttons->addWidget(standard_);
  column->addLayout(buttons);

  problem_ = new QLabel(this);
  problem_->setObjectName(QStringLiteral("templateProblem"));
  problem_->setFont(Theme::font(11));
  problem_->setWordWrap(true);
  Theme::setColour(problem_, Theme::orange());
  problem_->hide();
  column->addWidget(problem_);

  connect(add_, &QPushButton::clicked, this, [this] { ask({Prompt::Kind::add, std::nullopt}, QString()); });
  // Replaces the whole list without a question and without going through edit(), so the user's own
  // folders leave the template.
  connect(standard_, &QPushButton::clicked, this, [this] {
    settings_.changeSettings([](AppSettings& s) { s.projectFolders = ProjectTemplate::standard().folders; });
  });
  // Passes through redraw_ instead of calling refresh() here, because refresh() discards each row,
  // including the one whose menu may have just made the change.
  connect(&settings_, &SettingsModel::settingsChanged, this, [this] { redraw_.request(); });
  // Called directly, so the rows are there as soon as the constructor returns.
  refresh();
}

// The slash keeps look-alike names: for "2-RUSHS", both "2-RUSHS" and "2-RUSHS/Son" are dropped
// but "2-RUSHS-B" stays. A folder moved into its own content would have no place left in the tree.
QStringList TemplateTreeEditor::targets(const QStringList& paths, const QString& path) {
  QStringList out;
  for (const QString& p : paths)
    if (p != path && !p.startsWith(path + QLatin1Char('/'))) out.append(p);
  return out;
}

// Searches the layout and not the child widgets: rows discarded by refresh() remain children until
// their deferred deletion and still carry their path.
QWidget* TemplateTreeEditor::row(const QString& path) const {
  for (int i = 0; i < rows_->count(); ++i)
    if (QWidget* w = rows_->itemAt(i)->widget(); w && w->property(kPathProperty).toString() == path) return w;
  return nullptr;
}

// A row holds a single tool button, so no name is needed to find it. The menu goes away with its
// row at the next refresh(); don't keep the pointer.
QMenu* TemplateTreeEditor::menu(const QString& path) const {
  QWidget* r = row(path);
  if (!r) return nullptr;
  auto* button = r->findChild<QToolButton*>();
  return button ? button->menu() : nullptr;
}

int TemplateTreeEditor::rowCount() const { return rows_->count(); }

void TemplateTreeEditor::edit(const std::function<std::optional<TemplateTree::Problem>(TemplateTree&)>& change) {
  // Always from the stored list, never from what was drawn.
  TemplateTree tree(settings_.settings().projectFolders);
  // The change works on a local copy, so returning here drops whatever it did to the tree and
  // leaves the stored list as it was.
  if (const std::optional<TemplateTree::Problem> refused = change(tree)) {
    problem_->setText(TemplateTree::message(*refused));
    problem_->show();
    return;
  }
  // An accepted change also takes away the message of an earlier refusal.
  problem_->clear();
  problem_->hide();
  settings_.changeSettings([&tree](AppSettings& s) { s.projectFolders = tree.paths; });
}

void TemplateTreeEditor::ask(const Prompt& prompt, const QString& typed) {
  QInputDialog dialog(this);
  dialog.setObjectName(QStringLiteral("templateNameDialog"));
  dialog.setWindowTitle(prompt.kind == Prompt::Kind::add ? QStringLiteral("Nouveau dossier")
                                                         : QStringLiteral("Renommer le dossier"));
  dialog.setLabelText(QStringLiteral("Seulement le modèle des futurs projets : aucun projet existant n'est modifié."));
  dialog.setTextValue(typed);
  dialog.setOkButtonText(QStringLiteral("Valider"));
  dialog.setCancelButtonText(QStringLiteral("Annuler"));
  // QInputDialog has no placeholder setting, so its line edit is reached as a child.
  if (auto* field = dialog.findChild<QLineEdit*>()) field->setPlaceholderText(QStringLiteral("Nom du dossier"));
  // exec() runs its own event loop, so the settings may change while the question is open. That
  // does no harm to the list, as edit() reads it only after the answer.
  if (dialog.exec() != QDialog::Accepted) return;
  const QString name = dialog.textValue();
  // A renaming without a path does nothing; an addition without one goes to the top level.
  if (prompt.kind == Prompt::Kind::add)
    edit([&](TemplateTree& t) { return (t.add(name, prompt.path)); });
  else if (prompt.path)
    edit([&](TemplateTree& t) { return (t.rename(*prompt.path, name)); });
}

void TemplateTreeEditor::refresh() {
  // takeAt() hands over the layout item but not its widget, so each is released separately. The
  // widget waits for the event loop, because a row may be discarded while an action of its own
  // menu is still running.
  while (QLayoutItem* item = rows_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  // Goes through TemplateTree, as edit() does, so the paths on the rows are the ones the changes
  // will look for.
  const QStringList paths = TemplateTree(settings_.settings().projectFolders).paths;
  for (const QString& path : paths) {
    auto* line = new QWidget(this);
    line->setProperty(kPathProperty, path);
    auto* h = new QHBoxLayout(line);
    // Depth 2, for example, gives a left margin of 36 pixels.
    h->setContentsMargins(TemplateTree::depth(path) * kIndent, 2, 0, 2);
    h->setSpacing(6);
    auto* symbol = new QLabel(line);
    symbol->setPixmap(Icons::icon(QStringLiteral("folder"), Theme::accent()).pixmap(14, 14));
    h->addWidget(symbol);
    auto* name = new QLabel(TemplateTree::name(path), line);
    name->setObjectName(QStringLiteral("folderName"));
    name->setFont(Theme::font(13));
    h->addWidget(name);
    h->addStretch(1);
    auto* more = new QToolButton(line);
    more->setObjectName(QStringLiteral("folderMenu"));
    more->setIcon(Icons::icon(QStringLiteral("ellipsis.circle"), Theme::secondary()));
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    more->setToolTip(QStringLiteral("Ajouter, renommer, déplacer, retirer"));
    more->setAccessibleName(QStringLiteral("Plus d'actions : ") + path);  // one per row: heard with its folder
    // The button is made the parent because setMenu() does not take ownership; the menu is then
    // deleted with its row.
    auto* menu = new QMenu(more);
    // The actions capture the path by value: the loop variable and the list are gone by the time
    // one is clicked.
    menu->addAction(QStringLiteral("Ajouter un sous-dossier…"), this, [this, path] {
      ask({Prompt::Kind::add, path}, QString());
    });
    menu->addAction(QStringLiteral("Renommer…"), this, [this, path] {
      ask({Prompt::Kind::rename, path}, TemplateTree::name(path));
    });
    menu->addSeparator();
    // edit() expects an answer, and the empty one means accepted: the list is stored whether or
    // not the folder changed place.
    menu->addAction(QStringLiteral("Monter"), this, [this, path] {
      edit([&](TemplateTree& t) {
        t.moveUp(path);
        return std::optional<TemplateTree::Problem>();
      });
    });
    menu->addAction(QStringLiteral("Descendre"), this, [this, path] {
      edit([&](TemplateTree& t) {
        t.moveDown(path);
        return std::optional<TemplateTree::Problem>();
      });
    });
    QMenu* into = menu->addMenu(QStringLiteral("Déplacer dans…"));
    into->addAction(QStringLiteral("À la racine"), this,
                    [this, path] { edit([&](TemplateTree& t) { return (t.move(path, std::nullopt)); }); });
    // An ampersand in a menu text marks a shortcut letter, so the path goes through MenuText for
    // display while the action keeps the plain one.
    for (const QString& target : targets(paths, path))
      into->addAction(MenuText::literal(target), this,
                      [this, path, target] { edit([&](TemplateTree& t) { return (t.move(path, target)); }); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Retirer du modèle"), this, [this, path] {
      edit([&](TemplateTree& t) {
        t.remove(path);
        return std::optional<TemplateTree::Problem>();
      });
    });
    more->setMenu(menu);
    h->addWidget(more);
    rows_->addWidget(line);
  }
}
