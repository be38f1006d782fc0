/*
 * Shows one feature in one of two forms, an inviting tile or a status row, and opens the same
 * sheet from either. The constructor builds both forms once and setState only switches which is
 * visible. open() makes the sheet and its content afresh, while the guarded pointer sheet_ keeps a
 * second one from being opened beside it.
 */
#include "app/screens/shell/setup_gate.h"

#include "app/screens/shell/assistant_sheet.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/status_light.h"
#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace Shell {

SetupGate::SetupGate(const QString& icon, const QString& title, const QString& line, const QString& startLabel,
                     std::function<QWidget*()> content, QWidget* parent)
    : QWidget(parent), title_(title), line_(line), content_(std::move(content)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);

  // The tile: one button, the whole rectangle clickable, without button chrome.
  tile_ = new QPushButton(this);
  tile_->setObjectName(QStringLiteral("gateTile"));
  tile_->setCursor(Qt::PointingHandCursor);
  tile_->setAccessibleName(title);
  tile_->setAccessibleDescription(line);
  // The rule is tied to the object name, so the background and the rounding apply to the tile and
  // not to the labels inside it.
  tile_->setStyleSheet(
      QStringLiteral("#gateTile { background: %1; border: none; border-radius: 12px; }").arg(Theme::tile().name()));
  auto* t = new QHBoxLayout(tile_);
  t->setContentsMargins(12, 12, 12, 12);
  t->setSpacing(10);
  auto* symbol = new QLabel(tile_);
  symbol->setFixedWidth(34);
  symbol->setAlignment(Qt::AlignCenter);
  symbol->setPixmap(Icons::pixmap(icon, 24, Theme::accent(), devicePixelRatioF()));
  t->addWidget(symbol);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLabel = new QLabel(title, tile_);
  titleLabel->setTextFormat(Qt::PlainText);
  titleLabel->setFont(Theme::font(14, QFont::DemiBold));
  auto* lineLabel = new QLabel(line, tile_);
  lineLabel->setTextFormat(Qt::PlainText);
  lineLabel->setWordWrap(true);
  lineLabel->setFont(Theme::font(11));
  QPalette sp = lineLabel->palette();
  sp.setColor(QPalette::WindowText, Theme::secondary());
  lineLabel->setPalette(sp);
  texts->addWidget(titleLabel);
  texts->addWidget(lineLabel);
  t->addLayout(texts, 1);
  auto* start = new QLabel(startLabel, tile_);
  start->setTextFormat(Qt::PlainText);
  QPalette ap = start->palette();
  ap.setColor(QPalette::WindowText, Theme::accent());
  start->setPalette(ap);
  t->addWidget(start);
  // The labels cover much of the button; letting the mouse pass through them makes presses and
  // hovering land on the tile.
  for (QLabel* l : {symbol, titleLabel, lineLabel, start}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
  // A push button derives its size from its own text and icon, both unset here, so the height has
  // to come from the layout inside it.
  tile_->setMinimumHeight(t->sizeHint().height());
  column->addWidget(tile_);

  status_ = new QWidget(this);
  auto* s = new QVBoxLayout(status_);
  s->setContentsMargins(0, 0, 0, 0);
  s->setSpacing(4);
  auto* row = new QHBoxLayout;
  row->addWidget(new StatusLight(Theme::greenDot(), title, QString(), status_), 1);
  edit_ = new QPushButton(QStringLiteral("Modifier…"), status_);
  row->addWidget(edit_);
  s->addLayout(row);
  summary_ = new QLabel(status_);
  summary_->setTextFormat(Qt::PlainText);
  summary_->setFont(Theme::font(11));
  summary_->setPalette(sp);
  summary_->setMinimumHeight(summary_->fontMetrics().height());  // an empty summary keeps its row
  s->addWidget(summary_);
  column->addWidget(status_);

  connect(tile_, &QPushButton::clicked, this, &SetupGate::open);
  connect(edit_, &QPushButton::clicked, this, &SetupGate::open);
  // Comes last because setState touches the tile, the status row and the summary; a new gate
  // starts as the tile.
  setState(false, QString());
}

void SetupGate::setState(bool configured, const QString& summary) {
  configured_ = configured;
  tile_->setVisible(!configured);
  status_->setVisible(configured);
  summary_->setText(summary);
}

void SetupGate::open() {
  // sheet_ is non-null only while a sheet exists, so another click brings that one forward instead
  // of stacking a second.
  if (sheet_) {
    sheet_->raise();
    return;
  }
  // Calling an empty std::function throws, so a gate without a content maker gets a blank page.
  QWidget* content = content_ ? content_() : new QWidget;
  auto* sheet = new AssistantSheet(title_, line_, AssistantSheet::Options{}, content, window());
  // Deletion on close resets the QPointer to null, which is what lets the next open() build a new
  // sheet.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  sheet_ = sheet;
  sheet->open();
}

}  // namespace Shell
