#pragma once

#include "app/root/app_import_services.h"
#include "app/root/app_model.h"
#include "app/screens/archives/shoot_return_sheet.h"
#include "app/screens/import/import_view.h"

#include <memory>

// The import screen over the application model, its shoot return offer opening the real sheet, shown at a
// window's size.
struct ShootReturnImport {
  explicit ShootReturnImport(AppModel& m) : services(m) {
    services.views.shootReturnSheet = [&m](QWidget* parent) -> QDialog* {
      return new ShootReturnSheet(m.settingsModel(), m.disksModel(), m.archivesModel(), parent);
    };
    view = std::make_unique<ImportView>(ImportParts{m.settingsModel(), m.cardsModel(), m.projectsModel(),
                                                    m.libraryModel(), m.disksModel(), m.importsModel(), m.intake()},
                                        services);
    view->resize(1100, 800);
    view->show();
  }

  AppImportServices services;
  std::unique_ptr<ImportView> view;
};
