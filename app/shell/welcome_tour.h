#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;

// The guided tour: seven pages on a card of constant height, "Passer", "Précédent", "Suivant" and "C'est parti".
// Closing it, however it ends, records that it has been seen ("tourSeen"); each presentation starts on the first
// page.
class WelcomeTour : public QDialog {
  Q_OBJECT
 public:
  struct Page {
    QString icon;
    QString title;
    QStringList lines;
  };
  static const QList<Page>& pages();
  static constexpr const char* tourSeenKey = "tourSeen";
  static constexpr const char* settingsTabKey = "settingsTab";

  // `openSettings` opens the settings window on the page stored under "settingsTab".
  explicit WelcomeTour(std::function<void()> openSettings, QWidget* parent = nullptr);

  int page() const { return page_; }
  QLabel* counter() const { return counter_; }
  QPushButton* skipButton() const { return skip_; }
  QPushButton* previousButton() const { return previous_; }
  QPushButton* nextButton() const { return next_; }
  QPushButton* chooseDisksButton() const { return chooseDisks_; }
  QWidget* pageView(int index) const;

  // Records the tour as seen and closes it.
  void finish();

 signals:
  void closed();

 protected:
  void reject() override;

 private:
  void setPage(int page);

  std::function<void()> openSettings_;
  int page_ = 0;
  QLabel* counter_;
  QPushButton* skip_;
  QStackedWidget* stack_;
  QPushButton* previous_;
  QPushButton* next_;
  QPushButton* chooseDisks_ = nullptr;
};
