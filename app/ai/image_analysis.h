#pragma once

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What this computer sees in one still picture: the labels of a classifier, the lines of text in it, the people in
// it. Each request is absent when it failed for that picture. Implementations keep no state between calls that
// another thread could see: any number of threads may ask at once.
class ImageAnalysis {
 public:
  struct Label {
    QString identifier;  // English, "_" between words
    float confidence = 0;
    friend bool operator==(const Label&, const Label&) = default;
  };

  virtual ~ImageAnalysis() = default;
  virtual std::optional<QList<Label>> classify(const QImage& image) const = 0;
  // The lines read, in reading order, French first then English.
  virtual std::optional<QStringList> text(const QImage& image) const = 0;
  virtual std::optional<int> people(const QImage& image) const = 0;

  // Tesseract for the text, OpenCV's built-in HOG detector for the people; no classifier, since no local model
  // that gives labels is shipped: classify answers an empty list.
  static const ImageAnalysis& system();
};
