#include "app/screens/import/lent_view.h"

#include <QVBoxLayout>

LentView::LentView(QWidget* parent) : QWidget(parent) {
  auto* holder = new QVBoxLayout(this);
  holder->setContentsMargins(0, 0, 0, 0);
  hide();
}

void LentView::update(bool wanted, const QString& key, const std::function<QWidget*()>& make) {
  const bool shown = wanted && make;
  if (isHidden() == shown) setVisible(shown);
  if (!shown || key_ == key) return;
  if (view_) {
    // The old view may be the one whose change led here: it goes once the event is over.
    view_->hide();
    view_->deleteLater();
  }
  view_ = make();
  if (view_) layout()->addWidget(view_);
  key_ = key;
}
