/*
 * Stateless index arithmetic for paging through a list of rows. Positions count from 0, and
 * keepsPlayer() goes through the range check of shown() before it reads a row.
 */
#include "app/library/lightbox_logic.h"

namespace LightboxLogic {

std::optional<int> shown(std::optional<int> index, int count) {
  if (!index || *index < 0 || *index >= count) return std::nullopt;
  return index;
}

std::optional<int> step(std::optional<int> index, int count, int delta) {
  if (!index) return std::nullopt;
  // Only the target is checked: from 0 of 5, −1 gives nothing, and from 3, +1 gives 4.
  const int target = *index + delta;
  if (target < 0 || target >= count) return std::nullopt;
  return target;
}

bool previousEnabled(int position) { return position >= 1; }
bool nextEnabled(int position, int count) { return position < count - 1; }

QString caption(int position, const QList<FileRow>& rows) {
  // The position must already lie among the rows, as at() accepts no other.
  const FileRow& row = rows.at(position);
  QString text = QString::number(position + 1) + QStringLiteral(" / ") + QString::number(rows.size()) +
                 QStringLiteral(" · ") + row.volume.name;
  if (!row.isMounted) text += QStringLiteral(" · débranché : aperçu réduit");
  return text;
}

double aspect(const FileRecord& file) {
  // Zero counts as absent, so the division below never meets a zero height.
  const double w = file.width && *file.width > 0 ? *file.width : 16;
  const double h = file.height && *file.height > 0 ? *file.height : 9;
  return w / h;
}

bool keepsPlayer(std::optional<int> index, const QList<FileRow>& rows, std::optional<qint64> detailShown) {
  const auto at = shown(index, int(rows.size()));
  return at && rows[*at].file.id == detailShown;
}

}  // namespace LightboxLogic
