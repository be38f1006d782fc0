#include "app/cards/detected_card.h"

DetectedCard::Count DetectedCard::count() const {
  Count c;
  for (const CardFile& file : inspection.files) {
    switch (file.kind) {
      case MediaKind::video: ++c.video; break;
      case MediaKind::photo: ++c.photo; break;
      case MediaKind::audio: ++c.audio; break;
      case MediaKind::sidecar:
      case MediaKind::ignored: break;
    }
  }
  return c;
}
