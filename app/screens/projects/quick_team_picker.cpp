/*
 * Builds a row of camera chips and a row of operator chips from the settings and the shown card,
 * and sends a click to the cards model. The picker keeps no choice of its own: refresh() drops the
 * rows and makes them again from what the models say. Signals from both models ask for that redraw
 * through redraw_, and the constructor draws once directly.
 */
#include "app/screens/projects/quick_team_picker.h"

#include "app/model/cards_model.h"
#include "app/model/settings_model.h"
#include "app/screens/shell/flow_row.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/theme.h"
#include "common/text_fold.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

QuickTeamPicker::QuickTeamPicker(const SettingsModel& settings, CardsModel& cards, QWidget* parent)
    : QWidget(parent), settings_(settings), cards_(cards) {
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(8);
  const auto schedule = [this] { redraw_.request(); };
  // The braced list needs one member pointer type, so a signal with other parameters takes a
  // connect of its own.
  for (auto signal : {&CardsModel::cardChanged, &CardsModel::cameraNameChanged, &CardsModel::cardOperatorChanged})
    connect(&cards_, signal, this, schedule);
  connect(&settings_, &SettingsModel::settingsChanged, this, schedule);
  refresh();
}

QStringList QuickTeamPicker::cameras(const QString& typed, const QString& guess) {
  // Typed "A,B" with guess "C" is parsed as "A,B,C". The guess goes last, so typed names keep
  // their order, and a comma inside it would split it like typed text.
  return AppSettings::list(typed + QLatin1Char(',') + guess);
}

bool QuickTeamPicker::same(const QString& value, const QString& current) {
  // Both sides are folded the same way, so "Éva" and "eva" light the same chip.
  return TextFold::withoutDiacritics(value, true).toLower() == TextFold::withoutDiacritics(current, true).toLower();
}

QWidget* QuickTeamPicker::row(const QString& title, const QStringList& values, const QString& current,
                              const std::function<void(const QString&)>& pick) {
  auto* line = new QWidget(this);
  auto* h = new QHBoxLayout(line);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  auto* label = new QLabel(title, line);
  QFont f = label->font();
  f.setPixelSize(12);
  f.setWeight(QFont::DemiBold);
  label->setFont(f);
  label->setFixedWidth(74);
  Theme::setColour(label, Theme::secondary());
  h->addWidget(label, 0, Qt::AlignTop);
  auto* chips = new QWidget(line);
  auto* flow = new FlowRow(6, chips);
  for (const QString& v : values) {
    const bool on = same(v, current);
    auto* chip = new QPushButton(MenuText::literal(v), chips);
    chip->setObjectName(QStringLiteral("chip"));
    chip->setCheckable(true);
    chip->setChecked(on);
    chip->setCursor(Qt::PointingHandCursor);
    QFont cf = chip->font();
    cf.setPixelSize(13);
    cf.setBold(on);
    chip->setFont(cf);
    chip->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 13px; padding: 6px 12px; "
                                       "background: %1; color: %2; }")
                            .arg(Theme::css(on ? Theme::accent() : Theme::field()),
                                 on ? QStringLiteral("rgb(26,15,8)") : Theme::css(Theme::text())));
    // `pick` and `v` are captured by value because both references end before a click comes. The
    // raw value is sent, not the chip's text, which went through MenuText::literal.
    connect(chip, &QPushButton::clicked, this, [pick, v] { pick(v); });
    flow->addWidget(chip);
  }
  h->addWidget(chips, 1);
  return line;
}

void QuickTeamPicker::refresh() {
  // The chips are made again: the keyboard stays on the chip of the same row and value.
  QString focusedRow, focusedValue;
  if (auto* chip = qobject_cast<QPushButton*>(QApplication::focusWidget()); chip && isAncestorOf(chip)) {
    // Climbs to the outermost named ancestor below this widget, which is the row: refresh() names
    // the rows, and the chips' container has no name.
    for (QWidget* w = chip->parentWidget(); w && w != this; w = w->parentWidget())
      if (!w->objectName().isEmpty()) focusedRow = w->objectName();
    focusedValue = chip->text();
  }
  // Deleting a layout item does not delete its widget, hence the separate deleteLater(). Until the
  // event loop runs it, the old row is still a child here, so the chip to focus is searched in the
  // new rows and not from `this`.
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const AppSettings& s = settings_.settings();
  QString guess;
  if (cards_.card()) guess = cards_.card()->inspection.suggestedCamera.value_or(QString());
  // Without a card or a suggested camera the guess is empty, and only the typed cameras count.
  const QStringList cams = cameras(s.eventCameras, guess);
  const QStringList ops = AppSettings::list(s.eventOperators);
  QWidget* camRow = row(QStringLiteral("Caméra"), cams, cards_.cameraName(), [this](const QString& v) {
    cards_.setCameraName(v);
    const QMap<QString, QString>& usual = settings_.settings().cameraOperators;
    // The lookup uses the upper-case name: a click on "a1" finds its operator only under the key
    // "A1". A camera without an entry leaves the card's operator as it is.
    if (usual.contains(v.toUpper())) cards_.setCardOperator(usual.value(v.toUpper()));
  });
  camRow->setObjectName(QStringLiteral("cameraRow"));
  column_->addWidget(camRow);
  QWidget* opRow = row(QStringLiteral("Opérateur"), ops, cards_.cardOperator(),
                       [this](const QString& v) { cards_.setCardOperator(v); });
  opRow->setObjectName(QStringLiteral("operatorRow"));
  column_->addWidget(opRow);
  if (QWidget* again = focusedRow == camRow->objectName()  ? camRow
                       : focusedRow == opRow->objectName() ? opRow
                                                           : nullptr)
    for (QPushButton* chip : again->findChildren<QPushButton*>(QStringLiteral("chip")))
      if (chip->text() == focusedValue) {
        // The first chip with the same text takes the focus; when the value has left the row, no
        // chip does.
        chip->setFocus(Qt::OtherFocusReason);
        break;
      }
  // One empty list is enough for the hint. A guessed camera fills `cams`, so the hint then depends
  // on the operators alone.
  if (cams.isEmpty() || ops.isEmpty()) {
    auto* hint = new QLabel(QStringLiteral("Prépare les caméras et les opérateurs dans Suivi › Équipe et alerte de "
                                           "place (ou tape-les dans « Plus d'options »)."),
                            this);
    hint->setObjectName(QStringLiteral("teamHint"));
    hint->setWordWrap(true);
    QFont f = hint->font();
    f.setPixelSize(11);
    hint->setFont(f);
    Theme::setColour(hint, Theme::secondary());
    column_->addWidget(hint);
  }
}
