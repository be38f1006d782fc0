#include "app/screens/shell/accessible_names.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>
#include <QWidget>

namespace {

constexpr const char* kDerived = "vantelDerivedName";

QString derivedName(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w))
    return e->placeholderText().isEmpty() ? w->toolTip() : e->placeholderText();
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
    if (!b->text().isEmpty()) return {};
    if (!w->toolTip().isEmpty()) return w->toolTip();
    // The "···" button: a menu of actions behind an icon.
    if (auto* t = qobject_cast<const QToolButton*>(w); t && t->menu()) return QStringLiteral("Plus d'actions");
    return {};
  }
  if (qobject_cast<const QProgressBar*>(w))
    return w->toolTip().isEmpty() ? QStringLiteral("Progression") : w->toolTip();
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
