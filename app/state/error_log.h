#pragma once

#include <QString>

// "erreurs.log" in the application folder: one line per failure, "<UTC time stamp> <text>\n".
// Safe from any thread; never reports anything about itself.
namespace ErrorLog {

QString path();

// Appends the line, making the folder when it is missing; a file over 2,000,000 bytes is first cut down to its
// most recent half, from a line start.
void append(const QString& text);

}  // namespace ErrorLog
