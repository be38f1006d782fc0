#pragma once

#include "app/import/import_screen_services.h"
#include "app/screens/import/import_parts.h"

// Gives the card panel its option views: the card picker, the clock fix, the folder and file name editors, the
// keywords, the import base and the destination folder pickers.
void lendCardViews(ImportScreenServices::Views& views, const ImportParts& parts, ImportScreenServices& services);
