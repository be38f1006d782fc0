#pragma once

class ClipDetailHost;
class ClipDetailView;
class FolderBreadcrumb;
class FolderPane;
class FolderTiles;
class Lightbox;
class LibraryView;

// The library screen's folder views, clip detail and lightbox, placed in its slots and kept in step with its
// state.
namespace LibraryPanes {

struct Placed {
  ClipDetailHost* host = nullptr;
  FolderPane* folderPane = nullptr;
  FolderBreadcrumb* breadcrumb = nullptr;
  FolderTiles* folderTiles = nullptr;
  ClipDetailView* detail = nullptr;
  Lightbox* lightbox = nullptr;
};

// Over the screen's model unless a host is given (owned by the caller, for tests).
Placed place(LibraryView& view, ClipDetailHost* host = nullptr);
// What place() put in that screen.
const Placed& of(const LibraryView& view);

}  // namespace LibraryPanes
