#pragma once

#include "app/linking/mac_link.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for another computer's team code whenever the linking wants one (MacLink::askingCode). One for the whole
// application: its dialog opens over the window in front, so a "Relier" in the settings window or in the main
// window gets its question where the user is. The typed text goes to the linking exactly as typed: reading a
// code's form is the linking's job, and its answer comes back as the linking's message.
class CodePrompt : public QObject {
  Q_OBJECT
 public:
  using Submit = std::function<void(const QString& typed, const MacLink::Peer& peer)>;
  // `submit` stands in for MacLink::submitCode (tests watch what reaches it).
  explicit CodePrompt(MacLink& link, QWidget* fallbackWindow = nullptr, Submit submit = {});
  ~CodePrompt() override;

  // The dialog while it is shown, else null.
  QDialog* dialog() const;
  QLineEdit* field() const { return field_; }

 private:
  void follow();
  void showTexts();
  void link();
  void dismissed();

  MacLink& link_;
  QPointer<QWidget> fallback_;
  Submit submit_;
  QPointer<QDialog> dialog_;
  QLabel* title_ = nullptr;
  QLabel* message_ = nullptr;
  QLineEdit* field_ = nullptr;
  QString typed_;  // kept across a dismissal other than by the buttons
};
