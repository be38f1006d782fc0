#pragma once

#include <QString>

// Tests on the relative paths and folder names that arrive from outside (moves, manifests, receipts, other
// computers' status files) before any path is built from them.
namespace PathCheck {

// Relative, "/"-separated, every component present: not absolute, no empty, "." or ".." component, no NUL.
bool isWellFormed(const QString& relativePath);

// Well formed, and no component that the listings ignore (the systems' clutter, this application's own hidden
// names, "_SUPPRIMES") nor a partial copy: a path a listing could have produced.
bool isSafe(const QString& relativePath);

// A folder below a disk's root that holds a project ("P-Noces", or "2025/P-Noces" on an archive disk): every
// component is a name a project folder may have, and the path is safe. Empty stands for the root itself.
bool isSafeFolder(const QString& folder);

// The same tests, throwing UnsafePathError.
void requireSafe(const QString& relativePath);
void requireSafeFolder(const QString& folder);

}  // namespace PathCheck
