/*
 * Builds two settings pages whose fields show and change the same SettingsModel. Each text field
 * is paired with a TypedSetting that carries its typing into one string of AppSettings, while the
 * spin box writes straight from its valueChanged signal. In the other direction, settingsChanged
 * runs refresh(), which leaves alone a field being typed in and blocks signals, so that drawing a
 * value never stores it. The destructors flush text still waiting. Both pages write eventCameras
 * and eventOperators, so the model has to outlive them both.
 */
#include "app/screens/projects/team_fields.h"

#include "app/model/settings_model.h"
#include "app/screens/projects/typed_setting.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/settings_row.h"
#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSysInfo>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLineEdit* crewField(const QString& placeholder) {
  auto* field = new QLineEdit;
  field->setPlaceholderText(placeholder);
  field->setFrame(false);
  field->setAlignment(Qt::AlignRight);
  field->setMaximumWidth(260);
  return field;
}

// Redraws a field from the settings unless the user is typing in it or its text is not stored yet.
void showStored(QLineEdit* field, const TypedSetting* typed, const QString& stored) {
  // Setting an equal text again would still move the cursor and clear the undo history. A field
  // that has lost the focus may hold text not stored yet: the stored value is then the older one
  // and would wipe it out.
  if (field->text() == stored || field->hasFocus() || typed->pending()) return;
  // setText emits textChanged; unblocked, a redraw would look like a change made to the field.
  const QSignalBlocker block(field);
  field->setText(stored);
}

// The field stored into that text of the settings once its typing pauses.
TypedSetting* storedInto(QLineEdit* field, SettingsModel& settings, QString AppSettings::*text, QObject* parent) {
  // The pointer to member is captured by value, so one function serves any QString of AppSettings,
  // but the settings are captured by reference and must outlive the returned object. The parent is
  // the page, which deletes it with its other children.
  return new TypedSetting(
      field,
      [&settings, text](const QString& typed) { settings.changeSettings([&](AppSettings& s) { s.*text = typed; }); },
      parent);
}

}  // namespace

TeamFields::TeamFields(SettingsModel& settings, QWidget* parent) : QWidget(parent), settings_(settings) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* group =
      new SettingsGroup(QStringLiteral("Équipe et alerte de place"),
                        QStringLiteral("À l'insertion d'une carte, un clic choisit la caméra et l'opérateur. "
                                       "Le dossier prend le jour, la caméra et l'opérateur, puis un numéro par "
                                       "carte : 2-RUSHS/2026-07-10_R5C_Alex_C1, _C2…"),
                        this);
  column->addWidget(group);
  cameras_ = crewField(QStringLiteral("ex. R5C, A7V, DRONE"));
  cameras_->setObjectName(QStringLiteral("eventCameras"));
  group->addRow(new SettingsRow(QStringLiteral("Caméras"), QStringLiteral("video"), false, cameras_, group));
  operators_ = crewField(QStringLiteral("ex. Alex, Sam"));
  operators_->setObjectName(QStringLiteral("eventOperators"));
  group->addRow(new SettingsRow(QStringLiteral("Opérateurs"), QStringLiteral("person.2"), false, operators_, group));
  space_ = new QSpinBox;
  space_->setObjectName(QStringLiteral("spaceAlertGB"));
  space_->setAccessibleName(QStringLiteral("Prévenir quand un disque a moins de"));
  // The same bounds are repeated in the rounding below and in refresh(); change the three
  // together.
  space_->setRange(10, 4000);
  space_->setSingleStep(10);
  space_->setSuffix(QStringLiteral(" Go libres"));
  space_->setGroupSeparatorShown(false);
  // Without this, valueChanged would come at each digit: on the way to 250, the 25 would be
  // rounded and stored as 30, and the redraw would replace what is being typed.
  space_->setKeyboardTracking(false);
  space_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  group->addRow(new SettingsRow(QStringLiteral("Prévenir quand un disque a moins de"),
                                QStringLiteral("externaldrive.badge.exclamationmark"), true, space_, group));

  // Both must exist before the first refresh(), since showStored() asks them whether typing is
  // pending.
  camerasTyped_ = storedInto(cameras_, settings_, &AppSettings::eventCameras, this);
  operatorsTyped_ = storedInto(operators_, settings_, &AppSettings::eventOperators, this);
  // Integer division does the rounding: 254 gives 259 / 10 = 25, so 250 is stored, and 255 gives
  // 260 / 10 = 26, so 260. The arrows already move by ten; this is for typed numbers.
  connect(space_, &QSpinBox::valueChanged, this, [this](int value) {
    // Only the steps of the range: a typed value goes to the nearest ten.
    const qint64 v = std::clamp<qint64>(qint64((value + 5) / 10) * 10, 10, 4000);
    settings_.changeSettings([&](AppSettings& s) { s.spaceAlertGB = v; });
  });
  connect(&settings_, &SettingsModel::settingsChanged, this, &TeamFields::refresh);
  refresh();
}

// The body runs before QWidget deletes the children, so the fields and their TypedSettings are
// still alive here. Text typed just before the page closes would otherwise be lost with them.
TeamFields::~TeamFields() {
  camerasTyped_->flush();
  operatorsTyped_->flush();
}

void TeamFields::refresh() {
  const AppSettings& s = settings_.settings();
  showStored(cameras_, camerasTyped_, s.eventCameras);
  showStored(operators_, operatorsTyped_, s.eventOperators);
  // Showing a value must not store it: unblocked, a stored 255 would come back through
  // valueChanged as 260.
  const QSignalBlocker block(space_);
  // Clamped as a 64-bit number before the cast, so a huge stored value shows as 4000 instead of
  // being cut down to an unrelated int. A stored 5 shows as 10 and stays 5 in the settings until
  // the box is changed.
  space_->setValue(int(std::clamp<qint64>(s.spaceAlertGB, 10, 4000)));
}

TournageEquipeSettings::TournageEquipeSettings(SettingsModel& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* group = new SettingsGroup(QStringLiteral("Équipe du tournage"), std::nullopt, this);
  column->addWidget(group);
  // One labelled line per call, added to the group; only the field is returned, since the page
  // needs it later for its TypedSetting.
  const auto add = [group](const QString& title, const QString& help, const QString& placeholder, const QString& name) {
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(title);
    field->setMinimumWidth(200);
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(16);
    line->addWidget(new SettingLabel(title, help), 1);
    line->addWidget(field, 0, Qt::AlignVCenter);
    holder->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    SettingsRow::withOwnLabel(holder, group);
    return field;
  };
  cameras_ = add(QStringLiteral("Caméras"), QStringLiteral("Proposées en un clic à chaque carte."),
                 QStringLiteral("R5C, A7V, DRONE"), QStringLiteral("eventCameras"));
  operators_ = add(QStringLiteral("Opérateurs"), QStringLiteral("Le dossier prend le jour, la caméra et l'opérateur."),
                   QStringLiteral("Alex, Sam"), QStringLiteral("eventOperators"));
  // Left empty, this computer's name is the station's name.
  editor_ = add(QStringLiteral("Ton nom"), QStringLiteral("Pour les cartes copiées sur un poste de montage."),
                QSysInfo::machineHostName(), QStringLiteral("editorName"));
  // As in TeamFields, these come before refresh(), which reads their pending state.
  camerasTyped_ = storedInto(cameras_, settings_, &AppSettings::eventCameras, this);
  operatorsTyped_ = storedInto(operators_, settings_, &AppSettings::eventOperators, this);
  editorTyped_ = storedInto(editor_, settings_, &AppSettings::editorName, this);
  connect(&settings_, &SettingsModel::settingsChanged, this, &TournageEquipeSettings::refresh);
  refresh();
}

// Same order as in TeamFields: flushed while the fields still exist, with the user's name as a
// third text.
TournageEquipeSettings::~TournageEquipeSettings() {
  camerasTyped_->flush();
  operatorsTyped_->flush();
  editorTyped_->flush();
}

void TournageEquipeSettings::refresh() {
  const AppSettings& s = settings_.settings();
  showStored(cameras_, camerasTyped_, s.eventCameras);
  showStored(operators_, operatorsTyped_, s.eventOperators);
  showStored(editor_, editorTyped_, s.editorName);
}
