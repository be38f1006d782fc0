#pragma once

#include <QImage>
#include <QStringList>

#include <optional>

// The text of a picture, read by Tesseract with its French data, then its English data. Engines are loaded once and
// lent to whichever thread reads; each read runs on its caller's thread alone.
namespace TextReader {

// The lines Tesseract is sure enough of, blanks trimmed and runs of blanks made one; absent when the engine or its
// language data cannot be loaded.
std::optional<QStringList> read(const QImage& image);

// How many engines were loaded since the start (each loads the language data).
int enginesLoaded();

}  // namespace TextReader
