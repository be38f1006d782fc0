/*
 * Switches between two views of one feature: the start button while it is not set up, a compact
 * status row once it is. Both views are built once in the constructor, and setConfigured shows one
 * and hides the other. Either button leads to open, which makes a new AssistantSheet, lets the
 * content function fill it and shows it. The gate keeps a pointer to that sheet only while it
 * exists, which also limits it to one sheet at a time.
 */
#include "app/settings/screens/setup_gate.h"

#include "app/settings/screens/assistant_sheet.h"
#include "app/shell/icons.h"
#include "app/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The large start button: the symbol, then the title, the line and the start label in accent.
class StartButton : public QPushButton {
 public:
  StartButton(const QString& icon, const QString& title, const QString& line, const QString& start, QWidget* parent)
      : QPushButton(parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("gateStart"));
    // This text is never drawn, since paintEvent replaces the button's own painting; the visible
    // start label is the one added below.
    setText(start);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 8, 4, 8);
    row->setSpacing(12);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(Icons::pixmap(icon, 26, Theme::accent(), devicePixelRatioF()));
    // The labels cover the button, so they let mouse events through; otherwise a click on the
    // symbol or a text would not reach the button.
    symbol->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(symbol, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto add = [&](const QString& t, int size, QFont::Weight w, const QColor& c) {
      auto* l = new QLabel(t, this);
      l->setFont(Theme::font(size, w));
      l->setWordWrap(true);
      l->setAttribute(Qt::WA_TransparentForMouseEvents);
      l->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::css(c)));
      texts->addWidget(l);
    };
    add(title, 13, QFont::DemiBold, Theme::text());
    add(line, 11, QFont::Normal, Theme::secondary());
    add(start, 12, QFont::DemiBold, Theme::accent());
    row->addLayout(texts, 1);
    // The row's height becomes the minimum, so the surrounding layout cannot squeeze the stacked
    // texts.
    setMinimumHeight(row->sizeHint().height());
  }
  // QPushButton would size itself from its text alone; the size has to come from the layout that
  // holds the symbol and the three labels.
  QSize sizeHint() const override { return layout()->sizeHint(); }
  QSize minimumSizeHint() const override { return layout()->minimumSize(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    // At rest nothing is painted here: the child labels draw themselves, and only hovering adds a
    // faint white background (alpha 10 of 255).
    if (!underMouse()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 10));
    p.drawRoundedRect(rect(), 8, 8);
  }
};

// The green status dot of the configured view, 8 by 8 pixels.
class Light : public QWidget {
 public:
  explicit Light(QWidget* parent) : QWidget(parent) { setFixedSize(8, 8); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::greenDot());
    p.drawEllipse(rect());
  }
};

}  // namespace

SetupGate::SetupGate(const QString& icon, const QString& title, const QString& line, const QString& startLabel,
                     Content content, QWidget* parent)
    : QWidget(parent), title_(title), line_(line), content_(std::move(content)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  start_ = new StartButton(icon, title, line, startLabel, this);
  column->addWidget(start_);

  compact_ = new QWidget(this);
  auto* compactColumn = new QVBoxLayout(compact_);
  compactColumn->setContentsMargins(0, 4, 0, 4);
  compactColumn->setSpacing(2);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addWidget(new Light(compact_));
  auto* name = new QLabel(title, compact_);
  name->setFont(Theme::font(13, QFont::DemiBold));
  row->addWidget(name);
  row->addStretch(1);
  change_ = new QPushButton(QStringLiteral("Modifier…"), compact_);
  change_->setObjectName(QStringLiteral("gateChange"));
  row->addWidget(change_);
  compactColumn->addLayout(row);
  summary_ = new QLabel(compact_);
  summary_->setObjectName(QStringLiteral("gateSummary"));
  summary_->setFont(Theme::font(11));
  summary_->setWordWrap(true);
  QPalette p = summary_->palette();
  p.setColor(QPalette::WindowText, Theme::secondary());
  summary_->setPalette(p);
  compactColumn->addWidget(summary_);
  column->addWidget(compact_);

  connect(start_, &QPushButton::clicked, this, &SetupGate::open);
  connect(change_, &QPushButton::clicked, this, &SetupGate::open);
  // Starts in the unconfigured state, so the two views are never shown together; the owner calls
  // setConfigured once it knows better.
  setConfigured(false, QString());
}

// A summary passed with configured false is dropped, so no old text remains in the hidden row.
void SetupGate::setConfigured(bool configured, const QString& summary) {
  configured_ = configured;
  start_->setVisible(!configured);
  compact_->setVisible(configured);
  summary_->setText(configured ? summary : QString());
}

void SetupGate::open() {
  // While a sheet exists, further calls do nothing.
  if (sheet_) return;
  // window() is asked at each opening, because the gate may have been placed in another window
  // since it was built.
  sheet_ = new AssistantSheet(title_, line_, window());
  // The sheet deletes itself on closing. Clearing the pointer here avoids a dangling one and lets
  // the next click open a new sheet; with this as context, the connection ends if the gate goes
  // first.
  connect(sheet_, &QObject::destroyed, this, [this] { sheet_ = nullptr; });
  if (content_) content_(sheet_);
  // open() returns at once, so the content has to be in place before it.
  sheet_->open();
}
