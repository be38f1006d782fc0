#pragma once

#include "app/model/screen.h"

#include <QDialog>
#include <QMap>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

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
    std::optional<Screen> screen{};   // the page is about that screen
    QMap<int, Screen> lineScreens{};  // a line that sends the user to that screen
  };
  static const QList<Page>& pages();
  // The pages of a build that offers only `offered`: a page or a line about another screen is left out.
  static QList<Page> pagesFor(const QSet<Screen>& offered);
  static constexpr const char* tourSeenKey = "tourSeen";
  static constexpr const char* settingsTabKey = "settingsTab";

  // `openSettings` opens the settings window on the page stored under "settingsTab".
  // Without `offered`, every screen is taken as offered.
  explicit WelcomeTour(std::function<void()> openSettings, QWidget* parent = nullptr,
                       std::optional<QSet<Screen>> offered = std::nullopt);
  const QList<Page>& shownPages() const { return pages_; }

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
  QList<Page> pages_;
  int page_ = 0;
  QLabel* counter_;
  QPushButton* skip_;
  QStackedWidget* stack_;
  QPushButton* previous_;
  QPushButton* next_;
  QPushButton* chooseDisks_ = nullptr;
};
