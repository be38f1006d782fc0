#pragma once

#include "core/ingest/card_file.h"
#include "core/ingest/ingest_plan.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

// A raw photo and a JPEG or HEIF file of the same name in the same folder are two files of one shot.
namespace PhotoPairs {

// Upper-case extensions: the raw formats, and the processed twins they pair with.
const QSet<QString>& raw();
const QSet<QString>& twinKinds();

// The relative path of each twin, mapped to the relative path of its raw partner.
QHash<QString, QString> twins(const QList<CardFile>& files);

struct Shots {
  int count = 0;    // files that are not sidecars, a raw file and its twins counting once
  QString formats;  // e.g. "CR3 + JPG": raw extensions, then twin extensions, each sorted; "" without raw files
  friend bool operator==(const Shots&, const Shots&) = default;
};
Shots shots(const QList<CardFile>& files);

// The fingerprints of the files whose relative path is not in `ignoring`, in list order.
QList<FileFingerprint> mustBeSaved(const QList<CardFile>& files, const QSet<QString>& ignoring);

}  // namespace PhotoPairs
