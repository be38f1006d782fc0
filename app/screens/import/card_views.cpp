/*
 * Fills a table of factory functions, one for each option view, which can be called later to get a
 * new widget.
 */
#include "app/screens/import/card_views.h"

#include "app/screens/import/card_picker.h"
#include "app/screens/import/clock_fix.h"
#include "app/screens/import/folder_browser.h"
#include "app/screens/import/keywords_field.h"
#include "app/screens/import/name_editors.h"

void lendCardViews(ImportScreenServices::Views& views, const ImportParts& parts, ImportScreenServices& services,
                   ThumbStore& pictures) {
  // The factories outlive this call, so they hold a copy of `parts` and the addresses of the
  // services and the picture store, which must both live as long as a factory can be called.
  const ImportParts p = parts;
  ImportScreenServices* s = &services;
  ThumbStore* store = &pictures;
  views.cardPicker = [p, s, store](const DetectedCard& card) -> QWidget* {
    return new CardPicker(p.cards, p.intake, *s, *store, card);
  };
  views.clockFix = [p](const DetectedCard&, const QDateTime& newest) -> QWidget* {
    // Built without a parent: the caller has to place it or delete it.
    return new ClockFix(p.cards, newest);
  };
  views.folderNameEditor = [p, s]() -> QWidget* { return new FolderNameEditor(p.settings, p.cards, p.intake, *s); };
  views.renameEditor = [p, s]() -> QWidget* { return new RenameEditor(p.settings, p.cards, p.intake, *s); };
  views.keywordsField = [p]() -> QWidget* { return new ImportKeywordsField(p.cards, p.library); };
  views.importBaseField = [p]() -> QWidget* { return new ImportBaseField(p); };
  views.rushFolderPicker = [p](bool photos, const QString& camera) -> QWidget* {
    return new RushFolderPicker(p, photos, camera, true, true);
  };
}
