#pragma once

#include "app/root/app_import_services.h"
#include "app/root/app_model.h"
#include "app/screens/import/import_parts.h"
#include "app/screens/import/import_view.h"

#include <utility>

// The import screen as a crew has it open, over a test's model, with the application's own services.
struct ShownImport {
  ShownImport(AppModel& model, ImportParts parts) : services(model), view(std::move(parts), services) {
    view.resize(1100, 900);
    view.show();
  }
  AppImportServices services;
  ImportView view;
};
