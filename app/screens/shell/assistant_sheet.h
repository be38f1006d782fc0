#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace Shell {

// The step-by-step sheet of set-up screens: a header (title, line, optional warning), a scrolling form holding the
// caller's content, and a footer "Fermer", "Retour", then "Suivant" or the primary action. One page (only
// "Fermer") or pages whose number the caller owns (from 1).
class AssistantSheet : public QDialog {
  Q_OBJECT
 public:
  struct Primary {
    QString label;
    std::function<void()> action;
  };
  struct Options {
    std::optional<QString> warning;
    std::optional<Primary> primary;
    // The caller's page number, read and written through these; absent for a one-page sheet.
    std::function<int()> page;
    std::function<void(int)> setPage;
    int last = 1;
    bool canNext = true;
    bool primaryEnabled = true;
    bool dismissOnPrimary = true;
  };

  AssistantSheet(const QString& title, const QString& line, Options options, QWidget* content,
                 QWidget* parent = nullptr);

  // The caller's flags changed (or its page): the footer follows.
  void setCanNext(bool on);
  void setPrimaryEnabled(bool on);
  void refresh();

  QPushButton* closeButton() const { return close_; }
  QPushButton* backButton() const { return back_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* primaryButton() const { return primary_; }
  QLabel* lineLabel() const { return line_; }
  QWidget* warningBanner() const { return warning_; }
  // The footer's buttons that show now, left to right.
  QStringList footer() const;

 protected:
  void done(int result) override;

 private:
  Options options_;
  QLabel* line_;
  QWidget* warning_ = nullptr;
  QPushButton* close_;
  QPushButton* back_;
  QPushButton* next_;
  QPushButton* primary_;
};

}  // namespace Shell
