// Controls shown without a name of their own get one a screen reader can say; a name the code gives stays.
#include "app/screens/shell/accessible_names.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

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
  for (QWidget* w : std::initializer_list<QWidget*>{withTip, more, field, bar, named, texted}) column->addWidget(w);
  window.show();
  QApplication::processEvents();

  const struct {
    QWidget* control;
    const char* name;
  } cases[] = {
      {withTip, "Ouvrir le dossier"}, {more, "Plus d'actions"},   {field, "Chercher un projet"},
      {bar, "Progression"},           {named, "Éjecter TRAVAIL"}, {texted, "Importer"},
  };
  for (const auto& c : cases) EXPECT_EQ(spoken(c.control).toStdString(), c.name) << c.name;
  EXPECT_TRUE(texted->accessibleName().isEmpty()) << "a button with a text keeps Qt's own name";

  // A derived name follows its tooltip; a given one does not.
  withTip->setToolTip(QStringLiteral("Ouvrir le rapport"));
  named->setToolTip(QStringLiteral("Autre chose"));
  EXPECT_EQ(spoken(withTip).toStdString(), "Ouvrir le rapport");
  EXPECT_EQ(spoken(named).toStdString(), "Éjecter TRAVAIL");
}
