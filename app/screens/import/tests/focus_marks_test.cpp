// The keyboard's place on the buttons the screens are made of: a ring in the accent colour however a style sheet draws
// the button (a link, a flat symbol, a tool button with its text), and no look of the keyboard's place on a button
// that does not have it.
#include "app/screens/import/screen_widgets.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool nearAccent(QRgb c) {
  const QColor a = Theme::accent();
  return std::abs(qRed(c) - a.red()) + std::abs(qGreen(c) - a.green()) + std::abs(qBlue(c) - a.blue()) < 60;
}

bool light(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }

// The pixels that turned to the ring's colour (the accent unless said) between the two looks of the same widget.
int ringPixels(const QImage& without, const QImage& with, bool (*ring)(QRgb) = nearAccent) {
  int n = 0;
  for (int y = 0; y < std::min(without.height(), with.height()); ++y)
    for (int x = 0; x < std::min(without.width(), with.width()); ++x)
      if (ring(with.pixel(x, y)) && !ring(without.pixel(x, y))) ++n;
  return n;
}

}  // namespace

TEST(FocusMarks, EveryKindOfButtonShowsTheKeyboardsPlaceAsARing) {
  Theme::applyToApplication();
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* elsewhere = new QLineEdit(&window);
  column->addWidget(elsewhere);
  QPushButton* change = ScreenWidgets::linkButton(QStringLiteral("Changer"), 11, QFont::Normal, &window);
  QPushButton* report = ScreenWidgets::linkButton(QStringLiteral("Afficher le rapport"), 12, QFont::Normal, &window);
  auto* eject = new QPushButton(QStringLiteral("⏏"), &window);
  eject->setFlat(true);
  eject->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; }").arg(Theme::secondary().name()));
  auto* settings = new QToolButton(&window);
  settings->setIcon(Icons::icon(QStringLiteral("gearshape"), Theme::secondary()));
  settings->setText(QStringLiteral("Réglages"));
  settings->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  settings->setAutoRaise(true);
  auto* plain = new QPushButton(QStringLiteral("Suivant"), &window);
  // A menu button drawn whole by its style sheet (« Vers : » of the backups).
  auto* destination = new QToolButton(&window);
  destination->setText(QStringLiteral("Vers : aucun disque"));
  destination->setPopupMode(QToolButton::InstantPopup);
  destination->setMenu(new QMenu(destination));
  destination->setStyleSheet(
      QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                     "padding: 3px 8px; }")
          .arg(Theme::css(Theme::field()), Theme::css(Theme::text()), Theme::css(Theme::border())));
  const struct {
    const char* name;
    QWidget* button;
  } cases[] = {{"Changer", change},    {"rapport", report}, {"⏏", eject},
               {"Réglages", settings}, {"Suivant", plain},  {"Vers", destination}};
  for (const auto& c : cases) column->addWidget(c.button, 0, Qt::AlignLeft);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    elsewhere->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    const QImage without = c.button->grab().toImage();
    // Reached by Tab, as the keyboard does.
    for (int i = 0; i < 8 && !c.button->hasFocus(); ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(c.button->hasFocus());
    const QImage with = c.button->grab().toImage();
    // At least the length of its two long sides in the accent colour.
    EXPECT_GE(ringPixels(without, with), 2 * c.button->width())
        << c.button->width() << "×" << c.button->height() << " drawn with " << ringPixels(without, with);
  }
}

// A button filled with the accent (« Suivant » of the first run, « Importer ») would hide an accent ring: its ring is
// light, as a chosen segment's.
TEST(FocusMarks, AButtonFilledWithTheAccentShowsALightRing) {
  Theme::applyToApplication();
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* elsewhere = new QLineEdit(&window);
  column->addWidget(elsewhere);
  auto* next = new QPushButton(QStringLiteral("Suivant"), &window);
  next->setStyleSheet(Theme::filledButtonSheet({.padding = QStringLiteral("6px 18px")}));
  column->addWidget(next, 0, Qt::AlignLeft);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  elsewhere->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  const QImage without = next->grab().toImage();
  QTest::keyClick(elsewhere, Qt::Key_Tab);
  ASSERT_TRUE(next->hasFocus());
  const QImage with = next->grab().toImage();
  const int ring = ringPixels(without, with, light);
  EXPECT_GE(ring, 2 * next->width()) << next->width() << "×" << next->height() << " drawn with " << ring;
}

TEST(FocusMarks, ADefaultButtonWithoutTheKeyboardLooksLikeAnyOther) {
  Theme::applyToApplication();
  QDialog dialog;
  auto* row = new QHBoxLayout(&dialog);
  auto* field = new QLineEdit(&dialog);
  auto* previous = new QPushButton(QStringLiteral("Précédent"), &dialog);
  auto* next = new QPushButton(QStringLiteral("Suivant"), &dialog);
  row->addWidget(field);
  row->addWidget(previous);
  row->addWidget(next);
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
  field->setFocus(Qt::TabFocusReason);
  previous->setDefault(false);
  QApplication::processEvents();
  const QImage ordinary = previous->grab().toImage();
  previous->setDefault(true);
  QApplication::processEvents();
  EXPECT_EQ(previous->grab().toImage(), ordinary) << "« Précédent » looks as if it had the keyboard";
}

// Return and Enter press the focused button in any window, once, as Space does; in a dialog Qt's own handling stays.
TEST(KeyboardButtons, ReturnPressesTheFocusedButtonOnceInAWindowAndInADialog) {
  Theme::applyToApplication();
  Theme::applyToApplication();  // applied twice, still one press a key
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  auto* push = new QPushButton(QStringLiteral("Importer"), &window);
  auto* tool = new QToolButton(&window);
  tool->setText(QStringLiteral("Réglages"));
  auto* off = new QPushButton(QStringLiteral("Éteint"), &window);
  off->setEnabled(false);
  row->addWidget(push);
  row->addWidget(tool);
  row->addWidget(off);
  QDialog dialog;
  auto* dialogRow = new QHBoxLayout(&dialog);
  auto* inDialog = new QPushButton(QStringLiteral("Suivant"), &dialog);
  dialogRow->addWidget(inDialog);
  for (QWidget* w : {static_cast<QWidget*>(&window), static_cast<QWidget*>(&dialog)}) {
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    const struct {
      const char* name;
      QAbstractButton* button;
      int presses;
    } cases[] = {{"push", push, 1}, {"tool", tool, 1}, {"dialog", inDialog, 1}};
    for (const auto& c : cases) {
      if (c.button->window() != w) continue;
      for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_Return ? " Return" : " Enter"));
        int clicks = 0;
        const auto connection = QObject::connect(c.button, &QAbstractButton::clicked, [&] { ++clicks; });
        c.button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(c.button, key);
        QTest::qWait(400);  // past the press's animation
        QObject::disconnect(connection);
        EXPECT_EQ(clicks, c.presses);
      }
    }
    w->hide();
  }
  int offClicks = 0;
  QObject::connect(off, &QAbstractButton::clicked, [&] { ++offClicks; });
  QTest::keyClick(off, Qt::Key_Return);
  EXPECT_EQ(offClicks, 0);
}
