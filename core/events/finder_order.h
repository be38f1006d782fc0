#pragma once

#include <QString>

// Names in the order a file browser shows them: letter case ignored, runs of digits compared by their value
// ("Projet 2" before "Projet 10"), accents and the rest by the user's language.
namespace FinderOrder {

// Below 0 when a comes first, 0 when they rank together, above 0 when b comes first.
int compare(const QString& a, const QString& b);
bool less(const QString& a, const QString& b);

}  // namespace FinderOrder
