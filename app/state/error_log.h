#pragma once

#include <QString>

#include <exception>

// "erreurs.log" in the application folder: one line per failure, "<UTC time stamp> <text>\n".
// Safe from any thread; never reports anything about itself.
namespace ErrorLog {

QString path();

// Appends the line, making the folder when it is missing; a line break or another control character of the text is
// written as a visible escape ("\n", "\x1b"), so one call stays one line; a file over 2,000,000 bytes is first cut down
// to its most recent half, from a line start. While the application folder's disk is not plugged in, the line waits in
// the cache folder (in memory when that cannot take it) and is written ahead of the first line appended once the
// disk is back, in this run or a later one.
void append(const QString& text);

// Writes the lines still waiting for the application folder's disk, this run's and an earlier one's, when it is
// back.
void writeWaiting();

// Appends `what` followed by the error's text, except for an outside program the application itself ended as it
// quit: that is no failure, and nothing is written.
void failure(const QString& what, const std::exception& error);

}  // namespace ErrorLog
