#pragma once

#include "core/ingest/ingest_plan.h"

#include <QSet>
#include <QString>

class AppDatabase;

// The two library steps of an import that the library's own interface does not offer yet.
namespace ImportLibrary {

// Stores the camera operator of a recorded ingest. Throws the library's error.
void setCardOperator(AppDatabase& db, qint64 ingest, const QString& name);

// How many of the files the library does not know as verified on two different disks; a file it never saw
// counts. Throws the library's error.
int notSavedTwice(const AppDatabase& db, const QSet<FileFingerprint>& files);

}  // namespace ImportLibrary
