#pragma once

#include <QDialog>

class QPushButton;
class QVBoxLayout;

// A sheet over the settings window: its title, a line, the content, and a button that closes it. Window-modal and
// opened without waiting, so the window's event loop goes on.
class AssistantSheet : public QDialog {
  Q_OBJECT
 public:
  AssistantSheet(const QString& title, const QString& line, QWidget* parent);

  QVBoxLayout* content() const { return content_; }
  QPushButton* doneButton() const { return done_; }

 private:
  QVBoxLayout* content_;
  QPushButton* done_;
};
