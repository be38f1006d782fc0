/*
 * Counts people by running a HOG detector over a grayscale form of the picture and keeping the
 * hits of enough weight; a null picture or an OpenCV exception gives no value.
 */
#include "app/ai/people_counter.h"

#include <opencv2/core.hpp>
#include <opencv2/objdetect.hpp>

#include <vector>

namespace {

// Grouped detections weaker than this are mostly poles, door frames and trees.
constexpr double kSureEnough = 0.5;

// Built once per thread at its first count, so counts running at the same time share no detector.
cv::HOGDescriptor& detector() {
  thread_local cv::HOGDescriptor hog = [] {
    cv::HOGDescriptor d;
    d.setSVMDetector(cv::HOGDescriptor::getDefaultPeopleDetector());
    return d;
  }();
  return hog;
}

}  // namespace

namespace PeopleCounter {

std::optional<int> count(const QImage& image) {
  if (image.isNull()) return std::nullopt;
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  if (gray.width() < 64 || gray.height() < 128) return 0;  // smaller than the detector's window
  try {
    // The Mat borrows gray's pixels, so gray must outlive it; QImage pads its rows, hence the
    // explicit stride.
    const cv::Mat mat(gray.height(), gray.width(), CV_8UC1, const_cast<uchar*>(gray.constBits()),
                      size_t(gray.bytesPerLine()));
    std::vector<cv::Rect> found;
    std::vector<double> weights;
    detector().detectMultiScale(mat, found, weights, 0, cv::Size(8, 8), cv::Size(16, 16), 1.05, 2);
    int people = 0;
    for (size_t i = 0; i < found.size(); ++i)
      if (i >= weights.size() || weights[i] >= kSureEnough) ++people;
    return people;
  } catch (const cv::Exception&) {
    return std::nullopt;
  }
}

}  // namespace PeopleCounter
