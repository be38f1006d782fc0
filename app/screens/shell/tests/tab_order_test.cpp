// Tab walks a window's controls in reading order, whatever order they were made in.
#include "app/screens/shell/assistant_sheet.h"
#include "app/screens/shell/tab_order.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QString nameOf(const QWidget* w) {
  if (!w) return QStringLiteral("(aucun)");
  if (!w->objectName().isEmpty()) return w->objectName();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  return QString::fromLatin1(w->metaObject()->className());
}

// The controls the focus visits, starting at `first`, pressing Tab (or Shift+Tab) `steps` times.
QStringList walk(QWidget* window, QWidget* first, int steps, bool back = false) {
  window->activateWindow();
  EXPECT_TRUE(QTest::qWaitForWindowActive(window));
  first->setFocus(Qt::TabFocusReason);
  QStringList seen{nameOf(window->focusWidget())};
  for (int i = 0; i < steps; ++i) {
    QTest::keyClick(window->focusWidget(), back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? Qt::ShiftModifier : Qt::NoModifier);
    seen << nameOf(window->focusWidget());
  }
  return seen;
}

QPushButton* named(const QString& text, QWidget* parent = nullptr) { return new QPushButton(text, parent); }

}  // namespace

TEST(TabOrder, FollowsTheLayoutsNotTheOrderOfMaking) {
  QWidget window;
  // Made bottom-up: the footer first, the form last; a row of two inside the form; a label Tab skips.
  QPushButton* ok = named(QStringLiteral("Valider"));
  QPushButton* cancel = named(QStringLiteral("Annuler"));
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("nom"));
  auto* combo = new QComboBox;
  combo->setObjectName(QStringLiteral("profil"));
  auto* left = new QCheckBox(QStringLiteral("gauche"));
  auto* right = new QCheckBox(QStringLiteral("droite"));
  auto* column = new QVBoxLayout(&window);
  column->addWidget(new QLabel(QStringLiteral("Titre")));
  column->addWidget(field);
  auto* pair = new QHBoxLayout;
  pair->addWidget(left);
  pair->addWidget(right);
  column->addLayout(pair);
  column->addWidget(combo);
  auto* footer = new QHBoxLayout;
  footer->addStretch(1);
  footer->addWidget(cancel);
  footer->addWidget(ok);
  column->addLayout(footer);
  TabOrder::keep(&window);
  window.show();

  const QStringList reading{"nom", "gauche", "droite", "profil", "Annuler", "Valider", "nom"};
  EXPECT_EQ(walk(&window, field, 6), reading);
  QStringList backwards = reading;
  std::reverse(backwards.begin(), backwards.end());
  EXPECT_EQ(walk(&window, field, 6, true), backwards);

  // A control made after the window was shown, placed between the two rows, and a hidden one: Tab stops at the
  // first where it stands and passes the second by.
  QPushButton* late = named(QStringLiteral("Ajouter"));
  column->insertWidget(2, late);
  QPushButton* hidden = named(QStringLiteral("caché"));
  column->insertWidget(3, hidden);
  hidden->hide();
  QApplication::processEvents();  // a widget laid into a shown one shows at the next turn
  EXPECT_EQ(walk(&window, field, 3), (QStringList{"nom", "Ajouter", "gauche", "droite"}));
}

TEST(TabOrder, AScrolledFormIsReadInsideItsPlaceAndASheetKeepsItsOwnChain) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  QPushButton* after = named(QStringLiteral("après"));  // made before the scrolled controls
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget;
  auto* innerColumn = new QVBoxLayout(inner);
  innerColumn->addWidget(named(QStringLiteral("un")));
  innerColumn->addWidget(named(QStringLiteral("deux")));
  scroll->setWidget(inner);
  scroll->setFocusPolicy(Qt::NoFocus);
  QPushButton* before = named(QStringLiteral("avant"));
  column->addWidget(before);
  column->addWidget(scroll);
  column->addWidget(after);
  TabOrder::keep(&window);
  window.show();
  EXPECT_EQ(walk(&window, before, 3), (QStringList{"avant", "un", "deux", "après"}));

  // The step sheet over it: its content, then its footer, and Tab never leaves the sheet.
  auto* content = new QWidget;
  auto* c = new QVBoxLayout(content);
  auto* first = new QCheckBox(QStringLiteral("La nuit seulement"));
  c->addWidget(first);
  c->addWidget(new QCheckBox(QStringLiteral("Après 30 min")));
  Shell::AssistantSheet::Options o;
  o.primary = Shell::AssistantSheet::Primary{QStringLiteral("Activer"), [] {}};
  Shell::AssistantSheet sheet(QStringLiteral("Veille des disques"), QString(), o, content, &window);
  sheet.show();
  EXPECT_EQ(walk(&sheet, first, 4),
            (QStringList{"La nuit seulement", "Après 30 min", "Fermer", "Activer", "La nuit seulement"}));
}
