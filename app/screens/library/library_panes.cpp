/*
 * Builds the panes around the search results, puts them in the slots of a library view and
 * connects them to its browser model. place() creates the widgets, makes the clip detail follow
 * the selection and records the set in a map keyed by the view's address, which of() reads. The
 * entry leaves the map when the view is destroyed, so a later view at the same address does not
 * find the old pointers.
 */
#include "app/screens/library/library_panes.h"

#include "app/library/clip_detail_controller.h"
#include "app/library/library_folders.h"
#include "app/screens/library/clip_detail_view.h"
#include "app/screens/library/folder_pane.h"
#include "app/screens/library/library_view.h"
#include "app/screens/library/lightbox.h"
#include "app/model/library_browser_model.h"

#include <QHash>
#include <QLayout>

namespace LibraryPanes {

namespace {

QHash<const LibraryView*, Placed>& placed() {
  static QHash<const LibraryView*, Placed> all;
  return all;
}

}  // namespace

Placed place(LibraryView& view, const std::optional<ClipParts>& given) {
  Placed p;
  const ClipParts clips = given ? *given : ClipViews::partsOf(view.parts());
  LibraryBrowserModel& browser = view.browser();

  p.folderPane = new FolderPane(browser, clips, view.folderPaneSlot());
  view.folderPaneSlot()->layout()->addWidget(p.folderPane);
  p.breadcrumb = new FolderBreadcrumb(browser, clips, view.breadcrumbSlot());
  view.breadcrumbSlot()->layout()->addWidget(p.breadcrumb);
  p.folderTiles = new FolderTiles(browser, clips, view.folderTilesSlot());
  view.folderTilesSlot()->layout()->addWidget(p.folderTiles);

  p.detail = new ClipDetailView(clips, view.detailPaneSlot());
  p.detail->setEnlargeable(true);
  view.detailPaneSlot()->layout()->addWidget(p.detail);
  ClipDetailView* detail = p.detail;
  // An empty selection leaves the last clip in the detail. With several files selected, the first
  // one leads and the whole list goes with it.
  const auto follow = [detail, &browser] {
    const QList<FileRow> selected = browser.state().selectedRows();
    if (!selected.isEmpty()) detail->setRows(selected.first(), selected);
  };
  QObject::connect(&browser, &LibraryBrowserModel::stateChanged, detail, follow);
  QObject::connect(&browser, &LibraryBrowserModel::resultsChanged, detail, follow);
  // A keyword change searches again at once.
  QObject::connect(detail, &ClipDetailView::keywordsEdited, &browser, [&browser] { browser.reload(); });
  QObject::connect(detail, &ClipDetailView::enlarge, &browser, [detail, &browser] {
    const auto at = browser.state().indexOf(detail->controller().row().identity());
    browser.change([at](LibraryState& s) { s.lightbox = at; });
  });
  // A selection made before these connections sent no signal here, so the detail is filled once by
  // hand.
  follow();

  view.setBrowsingTitle(
      [&browser] { return LibraryFolders::browsingTitle(browser.state(), browser.offeredVolumes()); });

  p.lightbox = new Lightbox(clips, browser, &view);
  placed().insert(&view, p);
  // The captured pointer serves only as a key: at destroyed() the view is no longer a whole
  // LibraryView.
  QObject::connect(&view, &QObject::destroyed, [v = &view] { placed().remove(v); });
  return p;
}

// The reference can point into the hash, so a later place() or a destroyed view may invalidate it.
const Placed& of(const LibraryView& view) {
  static const Placed none;
  const auto it = placed().constFind(&view);
  return it == placed().cend() ? none : *it;
}

}  // namespace LibraryPanes
