/*
 * Supplies the one shared analysis object, which passes text and people on to their readers, while
 * classify only tells a null picture (absent, a failure) from any other, which gets an empty list.
 */
#include "app/ai/image_analysis.h"

#include "app/ai/people_counter.h"
#include "app/ai/text_reader.h"

namespace {

class SystemAnalysis final : public ImageAnalysis {
 public:
  std::optional<QList<Label>> classify(const QImage& image) const override {
    if (image.isNull()) return std::nullopt;
    return QList<Label>();
  }
  std::optional<QStringList> text(const QImage& image) const override { return TextReader::read(image); }
  std::optional<int> people(const QImage& image) const override { return PeopleCounter::count(image); }
};

}  // namespace

const ImageAnalysis& ImageAnalysis::system() {
  static const SystemAnalysis analysis;
  return analysis;
}
