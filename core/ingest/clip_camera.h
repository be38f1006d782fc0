#pragma once

#include "common/vantel_error.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The camera of a clip whose own facts name none: many cameras write it only in the clip's XML beside it, or in
// the names of the card's folders, while the photos of the same card carry it in their EXIF.
namespace ClipCamera {

// The maker and model an XML text names, joined as the probe joins exiftool's (the maker left out when the model
// already holds it): Sony's <Device manufacturer= modelName=>, or <Manufacturer> and <ModelName> elements as P2
// and Canon write them. Nothing for a text that is no XML or names no model.
std::optional<QString> fromXml(const QByteArray& xml);

// A file or folder of the card whose reading did not answer within the time limit: the card or its reader has
// stopped answering. The reading is left to end on its own; nothing waits for it.
class ReadNotAnswering : public VantelError {
 public:
  explicit ReadNotAnswering(const QString& name);
  QString name;  // the file's or folder's name
};

// The camera the clip's XML names: the XML files of its folder whose names begin with the clip's stem, then those
// of the folders beside it (P2 keeps them in CLIP next to VIDEO); else the nearest folder of its path, below the
// camera folder (DCIM, PRIVATE…), whose name the built-in camera table knows ("DJI_001"). Reads the disk, for
// `timeLimit` seconds at most: past it, throws ReadNotAnswering.
std::optional<QString> find(const QString& clipPath, double timeLimit = 30);

}  // namespace ClipCamera
