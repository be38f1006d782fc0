#pragma once

#include <QImage>
#include <QStringList>

#include <optional>

// The text of a picture, read by Tesseract with its French data, then its English data. One engine per thread,
// made on its first use there.
namespace TextReader {

// The lines Tesseract is sure enough of, blanks trimmed and runs of blanks made one; absent when the engine or its
// language data cannot be loaded.
std::optional<QStringList> read(const QImage& image);

}  // namespace TextReader
