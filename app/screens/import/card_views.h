#pragma once

#include "app/import/import_screen_services.h"
#include "app/screens/import/import_parts.h"

class ThumbStore;

// Gives the card panel its option views: the card picker, the clock fix, the folder and file name editors, the
// keywords, the import base and the destination folder pickers. The picker's tiles ask `pictures`.
void lendCardViews(ImportScreenServices::Views& views, const ImportParts& parts, ImportScreenServices& services,
                   ThumbStore& pictures);
