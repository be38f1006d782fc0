/*
 * Lays out a sheet in three bands: title and line on top, a scrolling body that takes the spare
 * height, and the closing button. The caller fills the body through content() before opening the
 * sheet.
 */
#include "app/settings/screens/assistant_sheet.h"

#include "app/shell/theme.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

AssistantSheet::AssistantSheet(const QString& title, const QString& line, QWidget* parent) : QDialog(parent) {
  setWindowTitle(title);
  setWindowModality(Qt::WindowModal);
  // The sheet deletes itself once closed, so whoever keeps a pointer to it must drop it on
  // destroyed().
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(480, 360);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 22, 24, 18);
  column->setSpacing(10);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("sheetTitle"));
  heading->setFont(Theme::font(17, QFont::Bold));
  heading->setWordWrap(true);
  column->addWidget(heading);
  auto* sub = new QLabel(line, this);
  sub->setFont(Theme::font(12));
  sub->setWordWrap(true);
  QPalette p = sub->palette();
  p.setColor(QPalette::WindowText, Theme::secondary());
  sub->setPalette(p);
  column->addWidget(sub);
  auto* scroll = new QScrollArea(this);
  // The body follows the width of the scroll area, so wrapped text folds instead of running
  // sideways.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* body = new QWidget(scroll);
  auto* bodyColumn = new QVBoxLayout(body);
  bodyColumn->setContentsMargins(0, 6, 0, 6);
  content_ = new QVBoxLayout;
  content_->setSpacing(14);
  bodyColumn->addLayout(content_);
  // The stretch sits after content_, so what is added to content_ later stays packed at the top.
  bodyColumn->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
  done_ = new QPushButton(QStringLiteral("Terminé"), this);
  done_->setObjectName(QStringLiteral("sheetDone"));
  done_->setDefault(true);
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  column->addWidget(done_, 0, Qt::AlignRight);
}
