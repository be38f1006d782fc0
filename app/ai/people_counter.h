#pragma once

#include <QImage>

#include <optional>

// How many people stand in a picture, by OpenCV's built-in HOG people detector (upright people at least 128 pixels
// high once the picture is at its analysed size).
namespace PeopleCounter {

std::optional<int> count(const QImage& image);

}  // namespace PeopleCounter
