// The library screen in the real main window at the window's minimum size, with the clip detail open: the detail's
// close button lies inside the window and no text of the search header is cut.
#include "app/screens/library/tests/library_screen_fixture.h"

#include "app/screens/library/folder_pane.h"
#include "app/screens/library/library_panes.h"
#include "app/model/library_model.h"
#include "app/screens/shell/elided_label.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/root_view.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

QRect inWindow(QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// The texts of the centre column above the results (header, search field, bars, path) that neither show whole nor
// are shortened with "…", and those that run out of the screen.
QStringList cutHeaderTexts(LibraryView& view) {
  QStringList out;
  const int bottom = inWindow(view.results()).top() - 1;
  const QRect screen = inWindow(&view);
  for (QWidget* w : view.findChildren<QWidget*>()) {
    if (!w->isVisible() || inWindow(w).top() > bottom || view.detailArea()->isAncestorOf(w)) continue;
    QString text;
    bool cut = false;
    if (auto* l = qobject_cast<QLabel*>(w)) {
      text = l->text();
      cut = !qobject_cast<ElidedLabel*>(l) && l->contentsRect().width() < l->fontMetrics().horizontalAdvance(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      text = b->text().isEmpty() ? b->objectName() : b->text();
      cut = b->width() < b->sizeHint().width();
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      text = c->currentText();
      cut = c->width() < c->sizeHint().width();
    } else {
      continue;
    }
    if (text.isEmpty()) continue;
    if (cut || !screen.contains(inWindow(w))) out << text;
  }
  return out;
}

}  // namespace

class LibraryMinimumSizeTest : public LibraryScreenTest {
 protected:
  void TearDown() override {
    window_.reset();  // its screen reads the model
    LibraryScreenTest::TearDown();
  }
  LibraryView& openInTheWindow() {
    window_ = std::make_unique<MainWindow>();
    window_->rootView()->registerView(RootView::View::libraryView,
                                      [this] { return new LibraryView(libraryPartsOf(model())); });
    window_->rootView()->setScreen(Screen::library);
    window_->resize(window_->minimumSize());
    window_->show();
    (void)QTest::qWaitForWindowExposed(window_.get());
    waitSearched();
    auto* view = qobject_cast<LibraryView*>(window_->rootView()->currentView());
    EXPECT_TRUE(view);
    EXPECT_EQ(window_->size(), window_->minimumSize());
    return *view;
  }
  void clickTheFirstClip(LibraryView& view) {
    LibraryGridView* grid = view.results()->grid();
    ASSERT_FALSE(state().rows.isEmpty());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->tileRect(state().rows.first().identity()).center());
    settle();
    ASSERT_TRUE(view.detailArea()->isVisible());
  }
  // The close button lies whole inside the window, and a click at its middle closes the detail.
  void expectTheCloseButtonWorks(LibraryView& view) {
    QToolButton* close = view.closeDetailButton();
    ASSERT_TRUE(close->isVisible());
    EXPECT_EQ(close->toolTip(), QStringLiteral("Fermer la fiche"));
    EXPECT_TRUE(window_->rect().contains(inWindow(close))) << inWindow(close).x() << "+" << close->width();
    EXPECT_TRUE(inWindow(view.detailArea()).contains(inWindow(close)));
    // And seen on the dark pane: its cross is drawn light.
    const QImage drawn = close->grab().toImage();
    int light = 0;
    for (int y = 0; y < drawn.height(); ++y)
      for (int x = 0; x < drawn.width(); ++x) light += qGray(drawn.pixel(x, y)) > 150;
    EXPECT_GT(light, 4);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(state().selection.isEmpty());
    EXPECT_FALSE(view.detailArea()->isVisible());
  }

  std::unique_ptr<MainWindow> window_;
};

TEST_F(LibraryMinimumSizeTest, DuringAnEventTheHeaderAndTheCloseButtonFit) {
  seed({.targets = {QStringLiteral("MARIAGE/2-RUSHS/A001C001.MOV"), QStringLiteral("MARIAGE/2-RUSHS/A001C002.MOV")}});
  EventRecord event;
  event.project = QStringLiteral("P-Noces");
  event.workUUID = QStringLiteral("DISK-A");
  event.startedAt = QDateTime::currentDateTimeUtc();
  model().libraryModel().setEvent(event);
  LibraryView& view = openInTheWindow();
  clickTheFirstClip(view);
  const QStringList cut = cutHeaderTexts(view);
  EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString();
  expectTheCloseButtonWorks(view);
}

TEST_F(LibraryMinimumSizeTest, BrowsingAFolderWithALongNameItsTitleIsShortenedNotCut) {
  const QString folder = QStringLiteral("Mariage-de-Claire-et-Julien-au-Chateau-de-Vullierens-le-14-juin");
  seed({.targets = {folder + QStringLiteral("/A001C001.MOV")}});
  disk(QStringLiteral("DISK-A"), QStringLiteral("DISK-A"));
  LibraryView& view = openInTheWindow();
  // Down the folder pane: the disk, "Projets", the project, the folder.
  FolderPane* pane = LibraryPanes::of(view).folderPane;
  for (int step = 0; step < 4; ++step) {
    ASSERT_FALSE(pane->rows().isEmpty());
    QTest::mouseClick(pane->rows().last(), Qt::LeftButton);
    waitSearched();
  }
  ASSERT_EQ(view.titleLabel()->text(), folder);
  clickTheFirstClip(view);
  const QStringList cut = cutHeaderTexts(view);
  EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral(" | ")).toStdString();
  EXPECT_LT(view.titleLabel()->width(), view.titleLabel()->fontMetrics().horizontalAdvance(folder));
  expectTheCloseButtonWorks(view);
}
