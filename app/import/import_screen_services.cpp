/*
 * Implements the overridable default reveal by passing the path unchanged to FileManager.
 */
#include "app/import/import_screen_services.h"

#include "platform/file_manager.h"

void ImportScreenServices::reveal(const QString& path) { FileManager::reveal(path); }
