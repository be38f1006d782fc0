// Controls shown without a name of their own get one a screen reader can say; a name the code gives stays.
#include "app/screens/shell/accessible_names.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QFrame>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

QString spoken(QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); }

}  // namespace

TEST(AccessibleNames, UnnamedControlsAreNamedFromWhatTheyShowAndGivenNamesStay) {
  AccessibleNames::install();
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* withTip = new QToolButton;
  withTip->setToolTip(QStringLiteral("Ouvrir le dossier"));
  auto* more = new QToolButton;  // "···": a menu behind an icon
  more->setMenu(new QMenu(more));
  auto* field = new QLineEdit;
  field->setPlaceholderText(QStringLiteral("Chercher un projet"));
  auto* bar = new QProgressBar;
  auto* named = new QToolButton;
  named->setToolTip(QStringLiteral("Aide"));
  named->setAccessibleName(QStringLiteral("Éjecter TRAVAIL"));
  auto* texted = new QPushButton(QStringLiteral("Importer"));
  auto* search = new QLineEdit;  // the cross that empties a search field
  search->setClearButtonEnabled(true);
  search->setText(QStringLiteral("eglise"));
  for (QWidget* w : std::initializer_list<QWidget*>{withTip, more, field, bar, named, texted, search})
    column->addWidget(w);
  window.show();
  QApplication::processEvents();
  auto* cross = search->findChild<QToolButton*>();
  ASSERT_NE(cross, nullptr);

  const struct {
    QWidget* control;
    const char* name;
  } cases[] = {
      {withTip, "Ouvrir le dossier"}, {more, "Plus d'actions"}, {field, "Chercher un projet"}, {bar, "Progression"},
      {named, "Éjecter TRAVAIL"},     {texted, "Importer"},     {cross, "Effacer le texte"},
  };
  for (const auto& c : cases) EXPECT_EQ(spoken(c.control).toStdString(), c.name) << c.name;
  EXPECT_TRUE(texted->accessibleName().isEmpty()) << "a button with a text keeps Qt's own name";

  // The field's own menu, opened by the keyboard's menu key as X11 sends it, is named.
  field->setFocus(Qt::TabFocusReason);
  QContextMenuEvent ask(QContextMenuEvent::Keyboard, field->rect().center(),
                        field->mapToGlobal(field->rect().center()));
  QApplication::sendEvent(field, &ask);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(menu);
  EXPECT_EQ(heard->role(), QAccessible::PopupMenu);
  EXPECT_EQ(heard->text(QAccessible::Name).toStdString(), "Édition du texte");
  menu->close();

  // A derived name follows its tooltip; a given one does not.
  withTip->setToolTip(QStringLiteral("Ouvrir le rapport"));
  named->setToolTip(QStringLiteral("Autre chose"));
  EXPECT_EQ(spoken(withTip).toStdString(), "Ouvrir le rapport");
  EXPECT_EQ(spoken(named).toStdString(), "Éjecter TRAVAIL");
}

// A field is named by the label beside it, not by its value or placeholder: its buddy, the label before it in its
// row, or the title of a title-and-help block; a clickable row by the texts it shows.
TEST(AccessibleNames, FieldsAreNamedByTheirLabelAndRowsByWhatTheyShow) {
  AccessibleNames::install();
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* copyRow = new QHBoxLayout;
  copyRow->addWidget(new QLabel(QStringLiteral("Copie des cartes")));
  auto* combo = new QComboBox;
  combo->addItem(QStringLiteral("Deux disques en même temps"));
  copyRow->addWidget(combo);
  column->addLayout(copyRow);
  auto* buddy = new QLabel(QStringLiteral("Nom du projet"));
  auto* name = new QLineEdit;
  name->setPlaceholderText(QStringLiteral("P-Exemple"));
  buddy->setBuddy(name);
  column->addWidget(new QPushButton(QStringLiteral("Autre")));
  column->addWidget(name);
  column->addWidget(buddy);
  auto* titled = new QWidget;
  auto* titleColumn = new QVBoxLayout(titled);
  titleColumn->addWidget(new QLabel(QStringLiteral("Cartes en parallèle"), titled));
  titleColumn->addWidget(new QLabel(QStringLiteral("Combien de cartes copient à la fois."), titled));
  auto* spinRow = new QHBoxLayout;
  spinRow->addWidget(titled);
  auto* spin = new QSpinBox;
  spinRow->addWidget(spin);
  column->addLayout(spinRow);
  column->addWidget(new QLabel(QStringLiteral("Dossiers")));
  auto* list = new QListView;
  column->addWidget(list);
  auto* row = new QPushButton;
  auto* inside = new QHBoxLayout(row);
  inside->addWidget(new QLabel(QStringLiteral("A001"), row));
  inside->addWidget(new QLabel(QStringLiteral("3 fichiers"), row));
  column->addWidget(row);
  window.show();
  QApplication::processEvents();

  const struct {
    QWidget* control;
    const char* name;
  } cases[] = {
      {name, "Nom du projet"},
      {spin, "Cartes en parallèle"},
      {list, "Dossiers"},
      {row, "A001, 3 fichiers"},
  };
  for (const auto& c : cases) EXPECT_EQ(spoken(c.control).toStdString(), c.name) << c.name;
  // The combo box's choice is its value, and its label is also its label relation.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(combo)->text(QAccessible::Value),
            QStringLiteral("Deux disques en même temps"));
  const auto labels = QAccessible::queryAccessibleInterface(combo)->relations(QAccessible::Label);
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0].first->text(QAccessible::Name), QStringLiteral("Copie des cartes"));
}

// A viewer laid over the window that holds the keyboard is announced as a dialog; a plain container stays one.
TEST(AccessibleNames, AViewMarkedAsADialogIsAnnouncedAsOne) {
  AccessibleNames::install();
  QWidget window;
  auto* viewer = new QWidget(&window);
  AccessibleNames::announceAsDialog(viewer);
  viewer->setAccessibleName(QStringLiteral("MVI_0001.MP4"));
  auto* plain = new QWidget(&window);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(viewer)->role(), QAccessible::Dialog);
  EXPECT_EQ(spoken(viewer), QStringLiteral("MVI_0001.MP4"));
  EXPECT_EQ(QAccessible::queryAccessibleInterface(plain)->role(), QAccessible::Client);
}

// A row drawn on a frame is heard as the group of its controls, never as a window: Qt's role for a frame is a border,
// which the desktop's accessibility bus gives as a frame. A frame's line is a separator; a label keeps its role.
TEST(AccessibleNames, AFrameIsHeardAsAGroupNotAWindow) {
  AccessibleNames::install();
  QWidget window;
  auto* row = new QFrame(&window);
  row->setAccessibleName(QStringLiteral("P-Forel"));
  auto* line = new QFrame(&window);
  line->setFrameShape(QFrame::HLine);
  const struct {
    QWidget* widget;
    QAccessible::Role role;
  } cases[] = {{row, QAccessible::Grouping},
               {new QFrame(&window), QAccessible::Grouping},
               {line, QAccessible::Separator},
               {new QLabel(QStringLiteral("Projet"), &window), QAccessible::StaticText}};
  for (const auto& c : cases) EXPECT_EQ(QAccessible::queryAccessibleInterface(c.widget)->role(), c.role);
  EXPECT_EQ(spoken(row), QStringLiteral("P-Forel"));
}

// A view made on its own and laid into a window afterwards (the panels lend their views so) was a window only until
// then: heard once it is in place as what it is there, never as a window with no name around its controls. A window
// that stays one is still heard as a window.
TEST(AccessibleNames, AViewMadeAloneAndLaidIntoAWindowIsNoLongerHeardAsAWindow) {
  AccessibleNames::install();
  const struct {
    const char* name;
    std::function<QWidget*()> make;
    bool laidIn;
    QAccessible::Role role;
  } cases[] = {
      {"a plain view", [] { return new QWidget; }, true, QAccessible::Client},
      {"a frame", [] { return new QFrame; }, true, QAccessible::Grouping},
      {"a view marked as a dialog",
       [] {
         auto* w = new QWidget;
         AccessibleNames::announceAsDialog(w);
         return w;
       },
       true, QAccessible::Dialog},
      {"a view left a window", [] { return new QWidget; }, false, QAccessible::Window},
      {"a frame left a window", [] { return new QFrame(nullptr, Qt::Tool); }, false, QAccessible::Window},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    QWidget* view = c.make();
    std::unique_ptr<QWidget> alone(view);
    new QPushButton(QStringLiteral("racine du projet"), view);
    // Asked while it is still alone, as a screen reader does when it is hidden or named there.
    ASSERT_NE(QAccessible::queryAccessibleInterface(view), nullptr);
    if (c.laidIn) column->addWidget(alone.release());
    window.show();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view)->role(), c.role);
  }
}
