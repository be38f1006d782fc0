#pragma once

#include "common/vantel_error.h"

#include <QList>
#include <QString>

#include <optional>
#include <variant>

// DaVinci Resolve's list of project libraries ("dblist.conf") and its active library ("activedb.conf" beside it).
// Every project gets a disk library in its "1-PROJET" folder, added to the list and made active while Resolve is
// closed; while it runs nothing is written and the user is told what to add. Files only, no state.
namespace ResolveLibrary {

struct Entry {
  QString name;
  QString path;
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Existing {
  QString name;
  friend bool operator==(const Existing&, const Existing&) = default;
};
struct Added {
  QString name;
  friend bool operator==(const Added&, const Added&) = default;
};
struct NeedsUser {
  QString path;
  QString name;
  friend bool operator==(const NeedsUser&, const NeedsUser&) = default;
};
using Outcome = std::variant<Existing, Added, NeedsUser>;

// What made a write fail, in French.
class Error : public VantelError {
 public:
  using VantelError::VantelError;
};

// "dblist.conf" in Resolve's configuration folder, and "activedb.conf" beside a list.
QString listPath(const QString& configFolder);
QString activePath(const QString& listPath);
// "<file>.vantel-avant".
QString backupPath(const QString& file);

// The disk libraries of a list, in file order.
QList<Entry> parse(const QString& text);
// The first entry whose path is the project folder or lies inside it.
std::optional<Entry> find(const QString& projectDir, const QList<Entry>& entries);
// The name with ":" made blanks, numbered " 2", " 3"… while the list already has it.
QString freeName(const QString& name, const QList<Entry>& entries);
// The library "activedb.conf" beside the list names; nothing when it cannot be read or names none.
std::optional<QString> activeName(const QString& listPath);
// Reads a file as UTF-8; "" when it is missing or unreadable.
QString readText(const QString& path);

// True when the text would stay on one line of the list: no control character at all.
bool fitsOnALine(const QString& text);

// Replaces the file atomically with the text, after copying what it held to its backup. Throws Error.
void write(const QString& text, const QString& path);

// Registers the project's library ("<projectDir>/1-PROJET") under a free name and makes it active; with `running`
// only says what the user has to add. Throws Error; a name or path that would break the list's lines is refused.
Outcome ensure(const QString& projectDir, const QString& name, const QString& listPath, bool running);

}  // namespace ResolveLibrary
