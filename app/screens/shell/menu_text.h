#pragma once

#include <QString>

// Menus, menu titles and button texts take a "&" as the mark of a keyboard shortcut. A name that comes from outside
// (a disk, a card, a project, a folder, a camera, a teammate) goes through here before it becomes such a text, so that
// it is shown and heard as it is: no "&" dropped, no letter underlined, no shortcut made.
namespace MenuText {

// The text that shows `name` as it is: every "&" doubled, its controls as `ShownName::of` writes them.
QString literal(const QString& name);
// What a menu or button text shows: each doubled "&" made one again, a lone one dropped.
QString shown(const QString& text);

}  // namespace MenuText
