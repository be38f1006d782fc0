#pragma once

#include "app/library/library_state.h"
#include "app/screens/library/library_parts.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class LibraryDiskBar;
class LibraryFilterBar;
class LibraryResults;
class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QHBoxLayout;

// The library screen: the folder pane, the centre column (header, counts, search field, filter bar, disk bar,
// breadcrumb, results or empty state) and the clip detail pane side by side. The panes of folder browsing and of
// the clip detail are placed into the slots below by their own code; this screen shows or hides the slots by the
// width rules and the selection. Its state is the library part of the model.
class LibraryView : public QWidget {
  Q_OBJECT

 public:
  explicit LibraryView(const LibraryParts& parts, QWidget* parent = nullptr);
  ~LibraryView() override;

  const LibraryParts& parts() const { return parts_; }
  LibraryBrowserModel& browser() const { return parts_.browser; }

  // The slots: empty widgets with a vertical layout, shown while their pane is.
  QWidget* folderPaneSlot() const { return folderSlot_; }
  QWidget* breadcrumbSlot() const { return breadcrumbSlot_; }
  QWidget* folderTilesSlot() const { return folderTilesSlot_; }  // sub-folders above the results while browsing
  QWidget* detailPaneSlot() const { return detailSlot_; }
  // The header's title while a folder is browsed; "Rechercher" otherwise.
  void setBrowsingTitle(std::function<QString()> title) {
    browsingTitle_ = std::move(title);
    refresh();
  }

  // What the screen shows, for its tests and benchmarks.
  LibraryResults* results() const { return results_; }
  QLineEdit* searchField() const { return search_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* resultsLabel() const { return resultsText_; }
  QLabel* totalsLabel() const { return totals_; }
  QLabel* emptyLabel() const { return emptyText_; }
  QToolButton* folderButton() const { return folderToggle_; }
  QToolButton* closeDetailButton() const { return closeDetail_; }
  LibraryFilterBar* filterBar() const { return filterBar_; }
  LibraryDiskBar* diskBar() const { return diskBar_; }
  QWidget* detailArea() const { return detailArea_; }
  bool foldersShownNow() const;
  bool libraryFoldersHidden() const { return foldersHidden_; }

  // The screen's state changed: everything is shown again from it.
  void refresh();

 signals:
  // After each refresh, with the results' widths settled.
  void refreshed();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildHeader(QVBoxLayout* column);
  void placePanes();
  void placeCloseButton();
  void takeOpenRequest();
  bool openLightboxOnSelection();

  LibraryParts parts_;
  std::function<QString()> browsingTitle_;
  QHBoxLayout* row_ = nullptr;
  QWidget* folderSlot_ = nullptr;
  QWidget* centre_ = nullptr;
  QWidget* detailArea_ = nullptr;
  QWidget* detailSlot_ = nullptr;
  QToolButton* closeDetail_ = nullptr;
  QLabel* title_ = nullptr;
  QWidget* scopeSwitch_ = nullptr;
  QToolButton* tournage_ = nullptr;
  QToolButton* whole_ = nullptr;
  QToolButton* folderToggle_ = nullptr;
  QToolButton* gridButton_ = nullptr;
  QToolButton* listButton_ = nullptr;
  QLabel* counts_ = nullptr;
  QLabel* totals_ = nullptr;
  QLabel* resultsText_ = nullptr;
  QComboBox* sort_ = nullptr;
  QLineEdit* search_ = nullptr;
  LibraryFilterBar* filterBar_ = nullptr;
  LibraryDiskBar* diskBar_ = nullptr;
  QWidget* breadcrumbSlot_ = nullptr;
  QWidget* folderTilesSlot_ = nullptr;
  QStackedWidget* area_ = nullptr;
  LibraryResults* results_ = nullptr;
  QWidget* empty_ = nullptr;
  QLabel* emptyText_ = nullptr;
  bool foldersHidden_ = false;
  bool refreshing_ = false;
};
