/*
 * Builds the French message before folder is moved into folder_: a base class is initialised
 * before the members.
 */
#include "core/events/listing_error.h"

#include "platform/file_io.h"

ListingError::ListingError(QString folder, int code)
    : VantelError(QStringLiteral("Impossible de lire le dossier ") + folder + QStringLiteral(" (") +
                  FileError::describe(code) + QLatin1Char(')')),
      folder_(std::move(folder)),
      code_(code) {}
