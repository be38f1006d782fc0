#pragma once

#include <QWidget>

#include <functional>

class AssistantSheet;
class QLabel;
class QPushButton;

// An optional feature that needs setting up. Not configured: one large button (symbol, title, line and the start
// label). Configured: a status light, the title and "Modifier…", the summary under them. Either button opens the
// content, made afresh, in a sheet.
class SetupGate : public QWidget {
  Q_OBJECT
 public:
  using Content = std::function<void(AssistantSheet* sheet)>;
  SetupGate(const QString& icon, const QString& title, const QString& line, const QString& startLabel, Content content,
            QWidget* parent = nullptr);

  void setConfigured(bool configured, const QString& summary);
  bool configured() const { return configured_; }
  QPushButton* startButton() const { return start_; }
  QPushButton* changeButton() const { return change_; }
  QLabel* summary() const { return summary_; }
  AssistantSheet* sheet() const { return sheet_; }
  void open();

 private:
  QString title_;
  QString line_;
  Content content_;
  bool configured_ = false;
  QPushButton* start_;
  QWidget* compact_;
  QPushButton* change_;
  QLabel* summary_;
  AssistantSheet* sheet_ = nullptr;
};
