#pragma once

#include <QString>

#include <optional>

// The colour label of a file, as the file managers show it: a colour name among the file's freedesktop tags
// ("user.xdg.tags", comma-separated), with the label number kept beside it in an attribute of ours. Numbers are the
// usual ones: 0 no colour, 1 grey, 2 green, 3 purple, 4 blue, 5 yellow, 6 red, 7 orange. Blocking: never on the
// main thread.
namespace FinderLabel {

inline constexpr int green = 2;
inline constexpr int red = 6;

inline constexpr const char* tagsAttribute = "user.xdg.tags";
inline constexpr const char* numberAttribute = "user.ch.vantel.studio.label";

// The colour name written among the tags for a number 1..7; empty for any other.
QString colourName(int label);
// The number of a colour name (French or English, any letter case); 0 when it names no colour.
int labelOf(const QString& tag);

// The file's label; 0 when it has none or it cannot be read. Our number counts while the tags still name its colour
// (the user may have taken the tag off in a file manager); otherwise the first colour among the tags.
int get(const QString& path);
// Writes the label (0 clears it); with none, clears only a green or red one, so a colour the user set stays.
// Other tags of the file are kept. Throws FileError when the file system refuses the write.
void set(const QString& path, std::optional<int> label);

}  // namespace FinderLabel
