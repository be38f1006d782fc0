/*
 * Builds settings rows and keeps their controls in step with the stored values. Each builder
 * creates a control, wires its change signal to a setter and registers a redraw that reads the
 * value back. A user's edit goes through the setter; a change notice leads to refresh(), which
 * runs the redraws in registration order and then fixes the dividers. Redraws block the control's
 * signals, so showing a value does not write it again.
 */
#include "app/screens/settings/settings_page.h"

#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/settings_row.h"
#include "app/screens/shell/rounded_box.h"
#include "app/screens/shell/theme.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

SettingsPage::SettingsPage(const SettingsParts& parts, QWidget* parent) : QWidget(parent), parts_(parts) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(18);
  // Several notices in one event-loop turn share one refresh: the first sets pending_ and queues
  // the zero timer, the others return. With the page as the timer's context, the call is dropped
  // if the page is destroyed first.
  onSettingsShown(parts_, this, [this] {
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] { refresh(); });
  });
}

void SettingsPage::refresh() {
  // Cleared before the redraws run, so a notice arriving during one of them queues another refresh
  // instead of being lost.
  pending_ = false;
  // A redraw may add controls (and their redraws) to the list: walk it by index.
  qsizetype next = 0;
  while (next < redraws_.size()) {
    // Taken as a copy: a redraw that registers another may reallocate the list, which would leave
    // a reference to the running function dangling.
    const std::function<void()> redraw = redraws_.at(next++);
    redraw();
  }
  // The last row shown in each group has no divider under it.
  for (SettingsGroup* group : findChildren<SettingsGroup*>()) {
    SettingsRow* last = nullptr;
    for (SettingsRow* row : group->box()->findChildren<SettingsRow*>(Qt::FindDirectChildrenOnly)) {
      // Every divider comes back first, since the row that was last before may now have another
      // below it. isHidden() reads the row's own flag, whereas isVisible() would be false for all
      // rows while the page is off screen.
      if (row->divider()) row->divider()->parentWidget()->setVisible(true);
      if (!row->isHidden()) last = row;
    }
    if (last && last->divider()) last->divider()->parentWidget()->setVisible(false);
  }
}

void SettingsPage::onRefresh(std::function<void()> redraw) { redraws_.append(std::move(redraw)); }

SettingsGroup* SettingsPage::section(const std::optional<QString>& header, QVBoxLayout* into) {
  auto* group = new SettingsGroup(header, std::nullopt, this);
  (into ? into : column_)->addWidget(group);
  return group;
}

QWidget* SettingsPage::addRow(SettingsGroup* group, QWidget* content) {
  // A button keeps its own width, at the leading edge; anything else goes across the row.
  const bool button = qobject_cast<QAbstractButton*>(content) != nullptr;
  if (!button) content->setSizePolicy(QSizePolicy::Expanding, content->sizePolicy().verticalPolicy());
  auto* holder = new QWidget;
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 8, 0, 8);
  line->addWidget(content, 1, button ? Qt::AlignLeft : Qt::Alignment());
  holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return SettingsRow::withOwnLabel(holder, group);
}

QWidget* SettingsPage::addRow(SettingsGroup* group, SettingLabel* label, QWidget* control) {
  auto* holder = new QWidget;
  auto* line = new QHBoxLayout(holder);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(16);
  line->addWidget(label, 1);
  // A null control leaves a row with the label alone.
  if (control) line->addWidget(control, 0, Qt::AlignVCenter);
  holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return SettingsRow::withOwnLabel(holder, group);
}

QCheckBox* SettingsPage::toggle(SettingsGroup* group, const QString& title, const QString& help,
                                std::function<bool(const AppSettings&)> get,
                                std::function<void(AppSettings&, bool)> set) {
  return toggle(
      group, title, help, [this, get = std::move(get)] { return get(parts_.record()); },
      [this, set = std::move(set)](bool on) { change([&](AppSettings& s) { set(s, on); }); });
}

QCheckBox* SettingsPage::toggle(SettingsGroup* group, const QString& title, const QString& help,
                                std::function<bool()> get, std::function<void(bool)> set) {
  auto* box = new QCheckBox;
  box->setAccessibleName(title);
  box->setCursor(Qt::PointingHandCursor);
  addRow(group, new SettingLabel(title, help), box);
  connect(box, &QCheckBox::toggled, this, [set = std::move(set)](bool on) { set(on); });
  {
    // The signal is already connected, so without the blocker this first setChecked could call the
    // setter merely for showing the stored value.
    const QSignalBlocker block(box);
    box->setChecked(get());
  }
  onRefresh([box, get = std::move(get)] {
    const QSignalBlocker block(box);
    box->setChecked(get());
  });
  return box;
}

QComboBox* SettingsPage::picker(SettingsGroup* group, SettingLabel* label, std::function<QList<Choice>()> choices,
                                std::function<QVariant()> get, std::function<void(const QVariant&)> set) {
  auto* combo = new QComboBox;
  combo->setAccessibleName(label->title()->text());
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  addRow(group, label, combo);
  auto redraw = [combo, choices = std::move(choices), get = std::move(get)] {
    const QSignalBlocker block(combo);
    const QList<Choice> now = choices();
    // The entries are rebuilt only when a label or value differs, so an unchanged list keeps its
    // items through a refresh.
    bool same = combo->count() == now.size();
    for (int i = 0; same && i < now.size(); ++i)
      same = combo->itemText(i) == now[i].label && combo->itemData(i) == now[i].value;
    if (!same) {
      combo->clear();
      for (const Choice& c : now) combo->addItem(c.label, c.value);
    }
    // A value absent from the choices gives index -1 and an empty selection; the handler below
    // ignores negative indexes, so it never stores that state.
    combo->setCurrentIndex(combo->findData(get()));
  };
  connect(combo, &QComboBox::currentIndexChanged, this, [combo, set = std::move(set)](int index) {
    if (index >= 0) set(combo->itemData(index));
  });
  onRefresh(redraw);
  redraw();
  return combo;
}

QSpinBox* SettingsPage::stepper(SettingsGroup* group, std::function<QString(qint64)> title, const QString& help,
                                qint64 min, qint64 max, qint64 step, std::function<qint64(const AppSettings&)> get,
                                std::function<void(AppSettings&, qint64)> set) {
  auto* spin = new QSpinBox;
  spin->setRange(int(min), int(max));
  spin->setSingleStep(int(step));
  spin->setStepType(QAbstractSpinBox::DefaultStepType);
  spin->setGroupSeparatorShown(false);
  // Typing reports a value only once it is committed, by Enter or loss of focus, so half-typed
  // numbers are not written to the settings.
  spin->setKeyboardTracking(false);
  auto* label = new SettingLabel(title(get(parts_.record())), help);
  spin->setAccessibleName(label->title()->text());
  addRow(group, label, spin);
  auto redraw = [this, spin, label, title = std::move(title), get = std::move(get)] {
    const QSignalBlocker block(spin);
    const qint64 value = get(parts_.record());
    spin->setValue(int(value));
    label->setTitle(title(value));
  };
  // Rounding counts from min, not from zero: with min 10 and step 5, 12 gives 10 + (4 / 5) * 5 =
  // 10 and 13 gives 10 + (5 / 5) * 5 = 15. The clamp matters when max is off the grid: from 0 to
  // 13 by 5, 13 rounds to 15 and is brought back to 13. The step must not be zero.
  connect(spin, &QSpinBox::valueChanged, this, [this, set = std::move(set), min, max, step](int value) {
    // Only the steps of the range: a typed value goes to the nearest step.
    const qint64 v = std::clamp<qint64>(min + ((value - min + step / 2) / step) * step, min, max);
    change([&](AppSettings& s) { set(s, v); });
  });
  onRefresh(redraw);
  redraw();
  return spin;
}

QLabel* SettingsPage::note(const QString& text, QWidget* parent) {
  return Theme::label(text, {.size = 11, .colour = Theme::secondary(), .wrap = true}, parent);
}

QWidget* SettingsPage::rowOf(QWidget* control) {
  // Climbs from the control itself through its parents; outside any row the control is returned,
  // and null gives null.
  for (QWidget* w = control; w; w = w->parentWidget())
    if (qobject_cast<SettingsRow*>(w)) return w;
  return control;
}
