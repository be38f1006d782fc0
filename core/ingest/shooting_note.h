#pragma once

#include <QString>
#include <QStringList>

// Keywords typed by the user as a comma-separated text.
namespace ShootingNote {

// Each piece trimmed with its inner blanks shrunk to one; empty pieces and repeats (ignoring case) dropped,
// the first form kept, in the order of the text.
QStringList keywords(const QString& text);

}  // namespace ShootingNote
