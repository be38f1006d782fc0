#pragma once

#include <QBoxLayout>
#include <QResizeEvent>
#include <QWidget>

#include <functional>
#include <utility>

// Two parts side by side while both fit at their natural width, else one above the other: a narrow window moves a
// part down rather than cutting its words.
class BesideOrBelow : public QWidget {
 public:
  explicit BesideOrBelow(int spacing, QWidget* parent = nullptr) : QWidget(parent) {
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    box_->setContentsMargins(0, 0, 0, 0);
    box_->setSpacing(spacing);
  }

  void setParts(QWidget* first, int firstStretch, Qt::Alignment firstAlign, QWidget* second, int secondStretch,
                Qt::Alignment secondAlign) {
    first_ = first;
    second_ = second;
    box_->addWidget(first, firstStretch, firstAlign);
    box_->addWidget(second, secondStretch, secondAlign);
  }
  // The width the first part needs beside the second; by default its size hint.
  void setFirstWidth(std::function<int()> width) { firstWidth_ = std::move(width); }

  // After a resize, and after the parts' texts change.
  void fit() {
    if (!first_ || !second_) return;
    const int first = firstWidth_ ? firstWidth_() : first_->sizeHint().width();
    const bool beside = first + box_->spacing() + second_->sizeHint().width() <= width();
    const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (box_->direction() != direction) box_->setDirection(direction);
  }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QWidget::resizeEvent(e);
    fit();
  }

 private:
  QBoxLayout* box_;
  QWidget* first_ = nullptr;
  QWidget* second_ = nullptr;
  std::function<int()> firstWidth_;
};
