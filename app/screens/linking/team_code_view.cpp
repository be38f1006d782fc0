/*
 * Shows a code as a row of fixed-size labels, one for each character. The constructor makes the
 * layout before it calls setCode, which expects to find it there and rebuilds the whole row when
 * the code changes. boxes_ mirrors the labels in that row, in order.
 */
#include "app/screens/linking/team_code_view.h"

#include "app/screens/shell/theme.h"
#include "core/linking/team_codes.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

TeamCode::TeamCode(const QString& code, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("teamCode"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setCode(code);
}

// The half is an integer division: ten characters put the gap before index 5, and so do eleven. A
// single character halves to 0, which index > 0 rules out, so no gap ever leads the row.
int TeamCode::gapBefore(int index) const { return index == int(code_.size()) / 2 && index > 0 ? middleGap : 0; }

void TeamCode::setCode(const QString& code) {
  if (code == code_ && boxes_.size() == code.size()) return;
  code_ = code;
  auto* row = static_cast<QHBoxLayout*>(layout());
  // takeAt gives up the layout item but leaves its widget alive, so both are deleted; for a spacer
  // the widget is null. Label pointers obtained earlier from boxes() dangle after this.
  while (QLayoutItem* item = row->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  boxes_.clear();

  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPixelSize(28);
  font.setBold(true);
  const QString style =
      QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; }")
          .arg(Theme::css(Theme::field()), Theme::css(Theme::accent(), 0.6), Theme::css(Theme::text()));
  for (int i = 0; i < code_.size(); ++i) {
    if (int gap = gapBefore(i)) row->addSpacing(gap);
    auto* box = new QLabel(code_.mid(i, 1), this);
    box->setObjectName(QStringLiteral("teamCodeBox"));
    box->setTextFormat(Qt::PlainText);
    box->setAlignment(Qt::AlignCenter);
    box->setFixedSize(boxWidth, boxHeight);
    box->setFont(font);
    box->setStyleSheet(style);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(box);
    boxes_.append(box);
  }
  row->addStretch(1);
  // Read aloud in its grouped form, as people say it.
  setAccessibleName(TeamCodes::pretty(code_));
  setToolTip(TeamCodes::pretty(code_));
}
