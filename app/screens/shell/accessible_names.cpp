#include "app/screens/shell/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

namespace {

constexpr const char* kDerived = "vantelDerivedName";
constexpr const char* kDialog = "vantelAnnouncedAsDialog";

// The text a label shows to the user, or empty for a widget that is not one.
QString labelText(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text().contains(u'<') ? QString() : l->text().trimmed();
  return {};
}

struct Place {
  bool found = false;
  QLabel* label = nullptr;
};

// Walks `layout` in order up to `w`, keeping in `before` the last label seen (inner rows included).
Place placeIn(QLayout* layout, const QWidget* w, const QWidget* parent, QLabel*& before) {
  for (int i = 0; layout && i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w) return {true, before};
    if (QLayout* inner = item->layout()) {
      if (Place p = placeIn(inner, w, parent, before); p.found) return p;
      continue;
    }
    QWidget* other = item->widget();
    if (!other || !other->isVisibleTo(parent)) continue;
    auto* label = qobject_cast<QLabel*>(other);
    // A title with its help line under it: the title.
    if (!label && !qobject_cast<const QAbstractButton*>(other))
      label = other->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    if (label && !labelText(label).isEmpty()) before = label;
  }
  return {};
}

// The label a field stands beside: the one made its buddy, else the nearest label before it in the layout.
QLabel* labelOf(const QWidget* w) {
  QWidget* parent = w->parentWidget();
  if (!parent) return nullptr;
  for (QLabel* l : parent->findChildren<QLabel*>())
    if (l->buddy() == w && !labelText(l).isEmpty()) return l;
  QLabel* before = nullptr;
  return placeIn(parent->layout(), w, parent, before).label;
}

// A button drawn from the labels inside it (a row made clickable): their texts.
QString insideText(const QWidget* w) {
  QStringList texts;
  for (const QLabel* l : w->findChildren<QLabel*>())
    if (const QString t = labelText(l); !t.isEmpty()) texts << t;
  return texts.join(QStringLiteral(", "));
}

QString derivedName(const QWidget* w) {
  // A text field's own menu (cut, copy, paste) has no title of its own.
  if (auto* menu = qobject_cast<const QMenu*>(w)) {
    const QWidget* owner = menu->parentWidget();
    const bool text = qobject_cast<const QLineEdit*>(owner) || qobject_cast<const QAbstractSpinBox*>(owner) ||
                      qobject_cast<const QTextEdit*>(owner) || qobject_cast<const QPlainTextEdit*>(owner);
    return menu->title().isEmpty() && text ? QStringLiteral("Édition du texte") : QString();
  }
  // A field is named by its label first: a screen reader says what to fill in, not what was typed or chosen.
  const bool field = qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
                     qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
                     qobject_cast<const QAbstractItemView*>(w);
  if (field)
    if (QLabel* label = labelOf(w)) {
      // A combo box says its value as its name here; screen readers take its label from the label's relation.
      if (qobject_cast<const QComboBox*>(w) && !label->buddy() && label->parentWidget() == w->parentWidget())
        label->setBuddy(const_cast<QWidget*>(w));
      return labelText(label);
    }
  if (auto* e = qobject_cast<const QLineEdit*>(w))
    return e->placeholderText().isEmpty() ? w->toolTip() : e->placeholderText();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
    if (!b->text().isEmpty()) return {};
    if (!w->toolTip().isEmpty()) return w->toolTip();
    // The "···" button: a menu of actions behind an icon.
    if (auto* t = qobject_cast<const QToolButton*>(w); t && t->menu()) return QStringLiteral("Plus d'actions");
    // The cross Qt draws in a field that empties it: its action has neither text nor tooltip.
    if (auto* t = qobject_cast<const QToolButton*>(w);
        t && t->defaultAction() && t->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction"))
      return QStringLiteral("Effacer le texte");
    return insideText(w);
  }
  if (qobject_cast<const QProgressBar*>(w))
    return w->toolTip().isEmpty() ? QStringLiteral("Progression") : w->toolTip();
  if (field) return w->toolTip();
  return {};
}

// A list box (a combo box that is not editable) with a name of its own says that name, its choice as its value:
// Qt's own interface says the choice as the name here, so a screen reader never heard what it was for.
class NamedComboBox : public QAccessibleWidget {
 public:
  explicit NamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return widget()->accessibleName();
    if (t == QAccessible::Value) return box()->currentText();
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override { return QStringList{showMenuAction()} + QAccessibleWidget::actionNames(); }
  void doAction(const QString& action) override {
    if (action == showMenuAction() || action == pressAction())
      box()->showPopup();
    else
      QAccessibleWidget::doAction(action);
  }

 private:
  QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* namedComboBoxes(const QString& className, QObject* object) {
  if (className != QLatin1String("QComboBox")) return nullptr;
  auto* box = qobject_cast<QComboBox*>(object);
  if (!box || box->isEditable() || box->accessibleName().isEmpty()) return nullptr;
  return new NamedComboBox(box);
}

// A window of our own made from a plain widget (the settings, the help, a popover) is announced as a window or a
// dialog, not as a bare container; windows with a class of their own (dialogs, menus, the main window) keep Qt's.
// A row drawn on a frame is heard as the group its controls are in: Qt gives a frame the role of a border, which the
// accessibility bus says as a frame, that is as a window of its own; a line drawn by a frame is a separator.
// The role is read each time it is asked: a view made on its own and laid into a window later (a panel's lent views)
// is a window only until then, and must not stay one to a screen reader, unnamed, around its controls.
class PlainOrWindow : public QAccessibleWidget {
 public:
  explicit PlainOrWindow(QWidget* w) : QAccessibleWidget(w, QAccessible::Client) {}
  QAccessible::Role role() const override {
    const QWidget* w = widget();
    if (w->property(kDialog).toBool()) return QAccessible::Dialog;
    if (w->isWindow()) {
      const Qt::WindowType type = w->windowType();
      const bool dialog = type == Qt::Popup || type == Qt::Dialog || type == Qt::Sheet ||
                          (w->parentWidget() && w->windowModality() != Qt::NonModal);
      return dialog ? QAccessible::Dialog : QAccessible::Window;
    }
    if (auto* frame = qobject_cast<const QFrame*>(w))
      return frame->frameShape() == QFrame::HLine || frame->frameShape() == QFrame::VLine ? QAccessible::Separator
                                                                                          : QAccessible::Grouping;
    return QAccessible::Client;
  }
};

bool ownWindowType(const QWidget* w) {
  const Qt::WindowType type = w->windowType();
  return type != Qt::ToolTip && type != Qt::Desktop && type != Qt::SplashScreen;
}

QAccessibleInterface* windowsAndDialogs(const QString& className, QObject* object) {
  if (className != QLatin1String("QWidget") || !object || !object->isWidgetType()) return nullptr;
  auto* w = static_cast<QWidget*>(object);
  if (!w->property(kDialog).toBool() && (!w->isWindow() || !ownWindowType(w))) return nullptr;
  return new PlainOrWindow(w);
}

QAccessibleInterface* framesAsGroups(const QString& className, QObject* object) {
  if (className != QLatin1String("QFrame") || !object || !object->isWidgetType()) return nullptr;
  auto* frame = static_cast<QFrame*>(object);
  if (frame->isWindow() && !ownWindowType(frame)) return nullptr;
  return new PlainOrWindow(frame);
}

class Namer : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type t = event->type();
    if (t != QEvent::Show && t != QEvent::ToolTipChange) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w) return false;
    // A name set by the code is left alone; one derived here (still the one last given) follows the tooltip or
    // placeholder.
    const QString current = w->accessibleName();
    if (!current.isEmpty() && current != w->property(kDerived).toString()) return false;
    const QString name = derivedName(w);
    if (name == current) return false;
    w->setAccessibleName(name);
    w->setProperty(kDerived, name);
    return false;
  }
};

}  // namespace

namespace AccessibleNames {

void install() {
  static Namer* namer = nullptr;
  if (namer || !qApp) return;
  namer = new Namer(qApp);
  qApp->installEventFilter(namer);
  QAccessible::installFactory(namedComboBoxes);
  QAccessible::installFactory(windowsAndDialogs);
  QAccessible::installFactory(framesAsGroups);
}

void announceAsDialog(QWidget* w) { w->setProperty(kDialog, true); }

void pressOnToggle(QAbstractButton* button, std::function<bool()> shown) {
  QObject::connect(button, &QAbstractButton::toggled, button, [button, shown = std::move(shown)](bool on) {
    if (on == shown()) return;
    button->setChecked(!on);
    button->click();
  });
}

}  // namespace AccessibleNames
