/*
 * Fills the table of view factories with lambdas that each build one import widget on request. The
 * lambdas keep plain pointers to the model and the services, so both must outlive the last call
 * through the table. The widgets come back without a parent, so the caller has to place or delete
 * them.
 */
#include "app/import/screens/card_views.h"

#include "app/import/screens/card_picker.h"
#include "app/import/screens/clock_fix.h"
#include "app/import/screens/folder_browser.h"
#include "app/import/screens/keywords_field.h"
#include "app/import/screens/name_editors.h"
#include "app/model/app_model.h"

void lendCardViews(ImportScreenServices::Views& views, AppModel& model, ImportScreenServices& services) {
  AppModel* m = &model;
  ImportScreenServices* s = &services;
  views.cardPicker = [m, s](const DetectedCard& card) -> QWidget* { return new CardPicker(*m, *s, card); };
  // The card itself plays no part here: the widget is built from the newest date alone.
  views.clockFix = [m](const DetectedCard&, const QDateTime& newest) -> QWidget* { return new ClockFix(*m, newest); };
  views.folderNameEditor = [m, s]() -> QWidget* { return new FolderNameEditor(*m, *s); };
  views.renameEditor = [m, s]() -> QWidget* { return new RenameEditor(*m, *s); };
  views.keywordsField = [m]() -> QWidget* { return new ImportKeywordsField(*m); };
  views.importBaseField = [m]() -> QWidget* { return new ImportBaseField(*m); };
  views.rushFolderPicker = [m](bool photos, const QString& camera) -> QWidget* {
    return new RushFolderPicker(*m, photos, camera, true, true);
  };
}
