#pragma once

#include <QString>

// The team code: the password with which the computers of one crew mount each other's shares. Canonical form:
// 10 characters of a 32-character alphabet without I, O, 0 and 1, upper case, no separator; shown as two groups
// of five. Pure functions, safe from any thread.
namespace TeamCodes {

inline constexpr int length = 10;
// "ABCDEFGHJKLMNPQRSTUVWXYZ23456789".
const QString& alphabet();

// A new code from the system's secure random source, every character equally likely.
QString generate();
// What the user typed, upper-cased, with everything that is not a letter or a number dropped.
QString normalize(const QString& typed);
// True only for the canonical form (case-sensitive: normalise first).
bool isValid(const QString& code);
// The older six-digit form, recognised only to ask for a new code.
bool isLegacy(const QString& code);
// "ABCDE-FGHJK" for a valid code, else the text unchanged.
QString pretty(const QString& code);

}  // namespace TeamCodes
