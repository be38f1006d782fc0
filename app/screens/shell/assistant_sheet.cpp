/*
 * Builds a fixed-width dialog in three bands, header, scrolling form and footer, and keeps the
 * footer in step with a page number it does not own. The constructor makes the four footer buttons
 * once; refresh() then decides which show, which are enabled and which takes Return, from options_
 * and the caller's page(). Retour and Suivant go through setPage() and then refresh(), and the
 * flag setters end in refresh() too. Closing by accept() or reject() passes through done(), which
 * gives the keyboard back to the window beneath.
 */
#include "app/screens/shell/assistant_sheet.h"

#include "app/screens/shell/icons.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/shell/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Shell {

AssistantSheet::AssistantSheet(const QString& title, const QString& line, Options options, QWidget* content,
                               QWidget* parent)
    : QDialog(parent), options_(std::move(options)) {
  setWindowTitle(title);
  setFixedWidth(600);
  setMinimumHeight(420);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* h = new QVBoxLayout(header);
  h->setContentsMargins(20, 20, 20, 20);
  h->setSpacing(8);
  auto* titleLabel = new QLabel(title, header);
  titleLabel->setTextFormat(Qt::PlainText);
  titleLabel->setFont(Theme::font(18, QFont::Bold));
  h->addWidget(titleLabel);
  line_ = new QLabel(line, header);
  line_->setTextFormat(Qt::PlainText);
  line_->setWordWrap(true);
  QPalette sp = line_->palette();
  sp.setColor(QPalette::WindowText, Theme::secondary());
  line_->setPalette(sp);
  // An empty line is hidden, so it takes neither height nor spacing in the header.
  line_->setVisible(!line.isEmpty());
  h->addWidget(line_);
  // Without a warning no banner is built and warning_ stays null, which is then what
  // warningBanner() returns.
  if (options_.warning) {
    warning_ = new QWidget(header);
    warning_->setObjectName(QStringLiteral("warning"));
    warning_->setAttribute(Qt::WA_StyledBackground);
    warning_->setStyleSheet(
        QStringLiteral("#warning { background: %1; border-radius: 8px; }").arg(Theme::css(Theme::orange(), 0.12)));
    auto* w = new QHBoxLayout(warning_);
    w->setContentsMargins(10, 10, 10, 10);
    auto* icon = new QLabel(warning_);
    icon->setPixmap(
        Icons::pixmap(QStringLiteral("exclamationmark.triangle.fill"), 14, Theme::orange(), devicePixelRatioF()));
    w->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(*options_.warning, warning_);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    w->addWidget(text, 1);
    h->addWidget(warning_);
  }
  column->addWidget(header);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMinimumHeight(260);
  scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the controls, the form scrolls to them
  // The caller's controls sit at the top of the form, inset like the header.
  auto* form = new QWidget(scroll);
  auto* formLayout = new QVBoxLayout(form);
  formLayout->setContentsMargins(20, 0, 20, 0);
  // The layout makes the form the parent of content, so the sheet deletes the caller's widget
  // along with itself.
  formLayout->addWidget(content);
  formLayout->addStretch(1);
  scroll->setWidget(form);
  column->addWidget(scroll, 1);

  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(16, 16, 16, 16);
  footer->addStretch(1);
  close_ = new QPushButton(QStringLiteral("Fermer"), this);
  back_ = new QPushButton(QStringLiteral("Retour"), this);
  next_ = new QPushButton(QStringLiteral("Suivant"), this);
  // Built even without a primary action, with an empty label, so refresh() and footer() can use
  // the four pointers untested.
  primary_ = new QPushButton(options_.primary ? options_.primary->label : QString(), this);
  for (QPushButton* b : {close_, back_, next_, primary_}) {
    // Push buttons in a dialog are auto-default unless told otherwise, and a focused one would
    // take Return away from the button refresh() picks.
    b->setAutoDefault(false);
    footer->addWidget(b);
  }
  const QString prominent = QStringLiteral(
                                "QPushButton { background: %1; color: %2; border-radius: 6px; padding: 5px 14px; }"
                                "QPushButton:disabled { background: %3; }")
                                .arg(Theme::accent().name(), Theme::bg().name(), Theme::css(Theme::accent(), 0.35));
  next_->setStyleSheet(prominent);
  primary_->setStyleSheet(prominent);
  column->addLayout(footer);

  // Escape closes through reject(), as "Fermer" does.
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  connect(back_, &QPushButton::clicked, this, [this] {
    // No lower bound is tested here: refresh() hides Retour below page 2, so a click asks for page
    // 1 at the least. The page is read again afterwards, so the footer follows the number the
    // caller kept, even if it refused the move.
    if (options_.page && options_.setPage) options_.setPage(options_.page() - 1);
    refresh();
  });
  connect(next_, &QPushButton::clicked, this, [this] {
    if (options_.page && options_.setPage) options_.setPage(options_.page() + 1);
    refresh();
  });
  connect(primary_, &QPushButton::clicked, this, [this] {
    // The action runs while the sheet is still open. With dismissOnPrimary off the sheet stays,
    // and refresh() picks up a page the action may have changed.
    if (options_.primary && options_.primary->action) options_.primary->action();
    if (options_.dismissOnPrimary)
      accept();
    else
      refresh();
  });
  refresh();
  TabOrder::keep(this);
}

void AssistantSheet::done(int result) {
  // Read before closing, because a hidden sheet is no longer the active window. The QPointer turns
  // null if the window beneath is destroyed while QDialog::done() tells its listeners.
  const bool hadKeys = isActiveWindow();
  QPointer<QWidget> under = parentWidget() ? parentWidget()->window() : nullptr;
  QDialog::done(result);
  // A window manager does not always hand the keys back to the window under a sheet once it has gone: without
  // that, the keyboard would be nowhere until a click.
  if (hadKeys && under && under->isVisible()) under->activateWindow();
}

void AssistantSheet::setCanNext(bool on) {
  options_.canNext = on;
  refresh();
}

void AssistantSheet::setPrimaryEnabled(bool on) {
  options_.primaryEnabled = on;
  refresh();
}

// With last = 3, page 2 shows Retour and Suivant; page 3 drops Suivant and shows the primary
// button if there is one. Without page() the number counts as 1 and Suivant stays hidden. Suivant
// and the primary button exclude each other, so at most one is the default.
void AssistantSheet::refresh() {
  const bool paged = bool(options_.page);
  const int page = paged ? options_.page() : 1;
  back_->setVisible(paged && page >= 2);
  const bool showNext = paged && page < options_.last;
  const bool showPrimary = !showNext && options_.primary.has_value();
  next_->setVisible(showNext);
  next_->setEnabled(options_.canNext);
  primary_->setVisible(showPrimary);
  primary_->setEnabled(options_.primaryEnabled);
  // The forward button takes Return; disabled, so does its key.
  next_->setDefault(showNext);
  primary_->setDefault(showPrimary);
}

QStringList AssistantSheet::footer() const {
  QStringList shown;
  // isHidden() reads the button's own flag, which closing the sheet leaves alone; isVisible()
  // would then be false for them all.
  for (QPushButton* b : {close_, back_, next_, primary_})
    if (!b->isHidden()) shown.append(b->text());
  return shown;
}

}  // namespace Shell
