#pragma once

#include "app/screens/library/clip_parts.h"

#include <optional>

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
  FolderPane* folderPane = nullptr;
  FolderBreadcrumb* breadcrumb = nullptr;
  FolderTiles* folderTiles = nullptr;
  ClipDetailView* detail = nullptr;
  Lightbox* lightbox = nullptr;
};

// Over the screen's parts, or over the clip parts given (for tests).
Placed place(LibraryView& view, const std::optional<ClipParts>& clips = std::nullopt);
// What place() put in that screen.
const Placed& of(const LibraryView& view);

}  // namespace LibraryPanes
