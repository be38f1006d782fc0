#include "app/screens/shell/accessible_names.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QWidget>

namespace {

constexpr const char* kDerived = "vantelDerivedName";

// The text a label shows to the user, or empty for a widget that is not one.
QString labelText(const QWidget* w) {
  if (auto* l = qobject_cast<const QLabel*>(w)) return l->text().contains(u'<') ? QString() : l->text().trimmed();
  return {};
}

struct Place {
  bool found = false;
  QString label;
};

// Walks `layout` in order up to `w`, keeping in `before` the last label seen (inner rows included).
Place placeIn(QLayout* layout, const QWidget* w, const QWidget* parent, QString& before) {
  for (int i = 0; layout && i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == w) return {true, before};
    if (QLayout* inner = item->layout()) {
      if (Place p = placeIn(inner, w, parent, before); p.found) return p;
      continue;
    }
    QWidget* other = item->widget();
    if (!other || !other->isVisibleTo(parent)) continue;
    QString text = labelText(other);
    // A title with its help line under it: the title.
    if (text.isEmpty() && !qobject_cast<const QAbstractButton*>(other))
      if (auto* first = other->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) text = labelText(first);
    if (!text.isEmpty()) before = text;
  }
  return {};
}

// The label a field stands beside: the one made its buddy, else the nearest label before it in the layout.
QString labelOf(const QWidget* w) {
  QWidget* parent = w->parentWidget();
  if (!parent) return {};
  for (const QLabel* l : parent->findChildren<QLabel*>())
    if (l->buddy() == w && !l->text().isEmpty()) return labelText(l);
  QString before;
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
  // A field is named by its label first: a screen reader says what to fill in, not what was typed or chosen.
  const bool field = qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
                     qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QAbstractSlider*>(w) ||
                     qobject_cast<const QAbstractItemView*>(w);
  if (field) {
    if (const QString label = labelOf(w); !label.isEmpty()) return label;
  }
  if (auto* e = qobject_cast<const QLineEdit*>(w))
    return e->placeholderText().isEmpty() ? w->toolTip() : e->placeholderText();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
    if (!b->text().isEmpty()) return {};
    if (!w->toolTip().isEmpty()) return w->toolTip();
    // The "···" button: a menu of actions behind an icon.
    if (auto* t = qobject_cast<const QToolButton*>(w); t && t->menu()) return QStringLiteral("Plus d'actions");
    return insideText(w);
  }
  if (qobject_cast<const QProgressBar*>(w))
    return w->toolTip().isEmpty() ? QStringLiteral("Progression") : w->toolTip();
  if (field) return w->toolTip();
  return {};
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
}

}  // namespace AccessibleNames
