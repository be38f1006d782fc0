/*
 * Gives widgets that have no accessible name one taken from their tooltip or placeholder, through
 * a single event filter on the application. Show and ToolTipChange events recompute the name, and
 * a dynamic property on the widget marks the names set here, so that later events may replace
 * them. install() does nothing without a QApplication or on a second call.
 */
#include "app/shell/accessible_names.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QWidget>

namespace {

constexpr const char* kDerived = "vantelDerivedName";

QString derivedName(const QWidget* w) {
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return e->placeholderText().isEmpty() ? w->toolTip() : e->placeholderText();
  // A button with text gets no derived name, because Qt already reports its text to assistive
  // tools.
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text().isEmpty() ? w->toolTip() : QString();
  if (qobject_cast<const QProgressBar*>(w)) return w->toolTip().isEmpty() ? QStringLiteral("Progression") : w->toolTip();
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
    // A name set by the code is left alone; one derived here follows the tooltip or placeholder.
    const bool derived = w->property(kDerived).toBool();
    if (!w->accessibleName().isEmpty() && !derived) return false;
    const QString name = derivedName(w);
    if (name.isEmpty() && !derived) return false;
    w->setAccessibleName(name);
    // When the source text is gone the mark goes too, so a name set by other code afterwards is
    // kept.
    w->setProperty(kDerived, !name.isEmpty());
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
