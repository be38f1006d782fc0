#include "app/screens/shell/keyboard_focus.h"

#include "app/screens/shell/tab_order.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QTimer>
#include <QWidget>

namespace {

bool available(const QWidget* w) { return w && w->isEnabled() && w->isVisibleTo(w->window()); }

// Watches a button (and what may replace it) for the moments it loses the keyboard and can take it again.
class Returner : public QObject {
 public:
  Returner(QWidget* button, QWidget* instead) : QObject(button), button_(button), instead_(instead) {
    button->installEventFilter(this);
    if (instead) instead->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn:
        if (watched == button_) holds_ = true;
        break;
      case QEvent::FocusOut: {
        if (watched != button_) break;
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (!available(button_)) {
          // Qt has just handed the keyboard on because the button went away; what replaces it may already show.
          leave(button_->window()->focusWidget());
          if (instead_) QTimer::singleShot(0, this, [this] { comeBack(instead_); });
        } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
          holds_ = false;  // the user moved on
        }
        break;
      }
      case QEvent::EnabledChange:
      case QEvent::Hide:
        // The window was not active: the keyboard moved (or stays on the button) without a focus event.
        if (watched == button_ && holds_ && !waiting_ && !available(button_)) {
          QWidget* now = button_->window()->focusWidget();
          leave(now == button_ ? nullptr : now);
        }
        if (event->type() == QEvent::EnabledChange) comeBack(watched);
        break;
      case QEvent::Show: comeBack(watched); break;
      default: break;
    }
    return false;
  }

 private:
  void leave(QWidget* to) {
    waiting_ = true;
    left_ = to;
  }

  void comeBack(QObject* watched) {
    if (!waiting_) return;
    QWidget* target = watched == button_ ? button_.data() : instead_.data();
    if (!available(target)) return;
    if (target == instead_ && available(button_)) return;  // the button itself is back
    waiting_ = false;
    holds_ = false;
    // Only if the keyboard is still where Qt put it, or nowhere: never taken from a control the user chose.
    QWidget* now = target->window()->focusWidget();
    if (now && now != left_ && now != button_) return;
    target->setFocus(Qt::OtherFocusReason);
  }

  QPointer<QWidget> button_;
  QPointer<QWidget> instead_;
  QPointer<QWidget> left_;
  bool holds_ = false;
  bool waiting_ = false;
};

QString levelKey(const QWidget* w) { return w->objectName() + u'\n' + w->accessibleName(); }

QStringList pathOf(const QWidget* root, const QWidget* w) {
  QStringList path;
  for (; w && w != root; w = w->parentWidget()) path.append(levelKey(w));
  return path;
}

}  // namespace

namespace KeyboardFocus {

void returnTo(QWidget* button, QWidget* instead) {
  if (button) new Returner(button, instead);
}

void onlyByChoice(QWidget* button, std::function<void()> elsewhere) {
  QObject::connect(qApp, &QApplication::focusChanged, button,
                   [button, elsewhere = std::move(elsewhere)](QWidget* old, QWidget* now) {
                     if (now != button) return;
                     if (old && old->isVisible() && old->isEnabled()) return;  // moved from a control still there
                     QTimer::singleShot(0, button, [button, elsewhere] {
                       if (button->hasFocus()) elsewhere();
                     });
                   });
}

Rebuild::Rebuild(QWidget* root) : root_(root) {
  if (!root) return;
  QWidget* focused = root->window()->focusWidget();
  if (!focused || !root->isAncestorOf(focused)) return;
  old_ = focused;
  path_ = pathOf(root, focused);
}

namespace {

// Gives the keyboard back to the namesake of `old` under `root`. A control made again may not be shown yet when this
// runs (another rebuild came between, its layout shows it at a later turn): then it tries again, a few turns at most.
void restore(const QPointer<QWidget>& root, const QPointer<QWidget>& old, const QStringList& path, int turnsLeft) {
  if (!root) return;
  QWidget* now = root->window()->focusWidget();
  if (now && now != old && !(old && old->isAncestorOf(now))) return;  // the keyboard went on elsewhere
  // The old control may still be there, waiting to be deleted: its namesake among the new ones takes the keys; when
  // it is gone (a row that changed), the first control of the nearest row or group still there.
  bool notShownYet = false;
  for (qsizetype level = 0; level < path.size(); ++level) {
    const QStringList tail = path.mid(level);
    for (QWidget* w : root->findChildren<QWidget*>()) {
      if (w == old || levelKey(w) != tail.first()) continue;
      if (old && (old->isAncestorOf(w) || w->isAncestorOf(old))) continue;
      if (pathOf(root, w) != tail) continue;
      if (!available(w)) {
        notShownYet =
            notShownYet || (level == 0 && w->isEnabled() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide));
        continue;
      }
      if (level == 0 ? bool(w->focusPolicy() & Qt::TabFocus) : TabOrder::focusFirst(w)) {
        if (level == 0) w->setFocus(Qt::OtherFocusReason);
        return;
      }
    }
    if (level == 0 && notShownYet && turnsLeft > 0) {
      QTimer::singleShot(0, root, [root, old, path, turnsLeft] { restore(root, old, path, turnsLeft - 1); });
      return;
    }
  }
  // Nothing of its place is left (a row removed): the keyboard stays in the list, on its first control.
  if (!(old && available(old))) TabOrder::focusFirst(root);
}

}  // namespace

Rebuild::~Rebuild() {
  if (!root_ || path_.isEmpty()) return;
  // Once the new controls are shown (a layout shows them at the next turn) and named.
  QTimer::singleShot(0, root_, [root = root_, old = old_, path = path_] { restore(root, old, path, 20); });
}

}  // namespace KeyboardFocus
