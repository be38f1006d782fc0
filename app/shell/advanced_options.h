#pragma once

#include <QString>
#include <QWidget>

class QAbstractButton;
class QLabel;

// "Options avancées": a row that folds the content under it, open or closed per page across launches (the key in
// the user's preferences).
class AdvancedOptions : public QWidget {
  Q_OBJECT
 public:
  AdvancedOptions(const QString& key, QWidget* content, QWidget* parent = nullptr);

  bool isOpen() const;
  QAbstractButton* toggle() const { return toggle_; }
  QWidget* content() const { return content_; }

 private:
  void unfold(bool open);

  QString key_;
  QAbstractButton* toggle_;
  QLabel* chevron_;
  QWidget* content_;
};
