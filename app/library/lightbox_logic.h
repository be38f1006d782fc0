#pragma once

#include "core/database/file_row.h"

#include <QList>
#include <QString>

#include <optional>

// The full-size viewer's rules: which result it shows, where the arrows lead, what its caption says and how its
// picture is framed.
namespace LightboxLogic {

// The position shown, when it lies among the rows; nothing otherwise (closed, or the rows changed under it).
std::optional<int> shown(std::optional<int> index, int count);
// The position after a step of −1 or +1; nothing at the ends (no wrap-around) or when closed.
std::optional<int> step(std::optional<int> index, int count, int delta);
bool previousEnabled(int position);
bool nextEnabled(int position, int count);
// "3 / 41 · SSD-A · débranché : aperçu réduit".
QString caption(int position, const QList<FileRow>& rows);
// Width over height, 16:9 for what has no recorded size.
double aspect(const FileRecord& file);
// Closing on the file whose detail is open leaves that shared player playing (two absent ids count as the same).
bool keepsPlayer(std::optional<int> index, const QList<FileRow>& rows, std::optional<qint64> detailShown);

}  // namespace LightboxLogic
