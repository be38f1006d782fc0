/*
 * Shows the search results as a tile grid, a grouped list or a flat table, and carries clicks and
 * keys back to the browser model. One results model holds a copy of the state; the table reads it
 * directly, while the grid and the list go through proxies that add header entries. refresh()
 * compares version numbers to choose between a full reset and a change of selection, then brings
 * up the view the state asks for. The selection lives in the browser state: the views write it
 * through change(), and syncing_ keeps what refresh() puts into them from being written back.
 */
#include "app/screens/library/library_results.h"

#include "common/french_counts.h"
#include "common/french_dates.h"
#include "common/shown_name.h"

#include "app/screens/library/library_thumbnails.h"
#include "app/disks/disk_services.h"
#include "app/model/disks_model.h"
#include "app/model/library_browser_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/thumbnails_model.h"
#include "app/screens/shell/icons.h"
#include "app/screens/shell/theme.h"

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace {

constexpr qreal dimmed = 0.55;

QFont sized(QFont f, int pixels, QFont::Weight weight = QFont::Normal) {
  f.setPixelSize(pixels);
  f.setWeight(weight);
  return f;
}

// Multiplies the alpha the colour already has: 0.5 with an opacity of 0.5 gives 0.25.
QColor withOpacity(QColor c, qreal opacity) {
  c.setAlphaF(float(c.alphaF() * opacity));
  return c;
}

}  // namespace

// ---- the model

void LibraryResultsModel::setRows(const LibraryState& state, const LibraryTexts::EventContext& context,
                                  std::function<QString(QString)> offLabel) {
  // The proxies rebuild on the modelReset that endResetModel() emits, so the state, the context
  // and the label function must all be in place before it.
  beginResetModel();
  state_ = state;
  context_ = context;
  offLabel_ = std::move(offLabel);
  endResetModel();
}

std::function<QString(QString)> LibraryResultsModel::offLabel() const {
  // Callers can call the result without testing it: a fixed word stands in when no function was
  // given.
  if (offLabel_) return offLabel_;
  return [](const QString&) { return QStringLiteral("débranché"); };
}

int LibraryResultsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(state_.rows.size());
}

int LibraryResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columnCount_; }

QVariant LibraryResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const QStringList headers{QStringLiteral("Nom"),    QStringLiteral("Projet"), QStringLiteral("Sous-projet"),
                                   QStringLiteral("Caméra"), QStringLiteral("Taille"), QStringLiteral("Dossier"),
                                   QStringLiteral("Durée"),  QStringLiteral("Date"),   QStringLiteral("Disque")};
  // Sections are matched by position, so the list must keep the order of the column numbers that
  // cellText() switches on.
  return section >= 0 && section < headers.size() ? headers[section] : QVariant();
}

QVariant LibraryResultsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= state_.rows.size()) return {};
  const FileRow& r = state_.rows[index.row()];
  // The roles answered before the column is looked at hold for the whole row, so an index in
  // whichever column gives the file's identity.
  if (role == rowRole) return index.row();
  if (role == identityRole) return r.identity();
  // Names of files, folders, disks and cameras come from the cards: their controls show as written.
  if (role == tileStatusRole) return ShownName::of(LibraryTexts::tileStatus(r, state_, context_, &FrenchCounts::bytes));
  if (role == listDiskRole) return ShownName::of(LibraryTexts::diskText(r, context_, offLabel()));
  // Heard after the name: the copies of one file on two disks are told apart, as the tiles show them.
  if (role == Qt::AccessibleDescriptionRole && index.column() == name) {
    QString heard = LibraryTexts::tileStatus(r, state_, context_, &FrenchCounts::bytes);
    // An unplugged disk is shown by the hollow dot and the dimming alone, which a screen reader does not tell.
    if (!r.isMounted && !LibraryTexts::onCentralOnly(r, context_))
      heard += QStringLiteral(" · ") + offLabel()(r.volume.uuid);
    return ShownName::of(heard);
  }
  if (role == Qt::ForegroundRole) {
    // Only the name is dimmed for an unplugged disk; the other columns keep their colour.
    if (index.column() == name) return withOpacity(Theme::text(), r.isMounted ? 1.0 : dimmed);
    if (index.column() == folder) return Theme::secondary();
    return {};
  }
  if (role == Qt::TextAlignmentRole && index.column() == size)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  // The tooltip gives the same text as the cell, but whole, for a column too narrow to show it.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  return ShownName::of(cellText(r, index.column()));
}

// Gives the text as it is stored; data() passes it through ShownName::of() before a view gets it.
QString LibraryResultsModel::cellText(const FileRow& r, int column) const {
  switch (column) {
    case name: return LibraryTexts::fileName(r);
    case project: return r.project ? r.project->name : QString();
    case subProject: return state_.subOf.value(r.identity());
    case camera: return r.file.camera.value_or(QString());
    case size: return FrenchCounts::bytes(r.file.size);
    case folder: return LibraryTexts::folderPart(r);
    case duration: return r.file.duration ? LibraryTexts::duration(*r.file.duration) : QString();
    case date: {
      // The file's modification date stands in when no capture date is known.
      const QDateTime when = r.file.captureDate.value_or(r.file.modified);
      return FrenchDates::numericDay(when);
    }
    case disk:
      // This comes before the disk text, since a file only on the central has a wording of its own
      // in this column.
      if (LibraryTexts::onCentralOnly(r, context_)) return QStringLiteral("Sur le central · arrive bientôt");
      return LibraryTexts::diskText(r, context_, offLabel());
  }
  return {};
}

// ---- the grouped proxy

LibraryGroupedProxy::LibraryGroupedProxy(Mode mode, QObject* parent) : QAbstractProxyModel(parent), mode_(mode) {}

// The base class takes the source first, because rebuild() reads it back through sourceModel().
// Only modelReset is followed, so rows must change by a reset to reach the proxy; the direct call
// lays out a source that is already filled.
void LibraryGroupedProxy::setSourceModel(QAbstractItemModel* source) {
  QAbstractProxyModel::setSourceModel(source);
  connect(source, &QAbstractItemModel::modelReset, this, &LibraryGroupedProxy::rebuild);
  rebuild();
}

// Makes two tables that mirror each other: entries_ gives each proxy row its kind, texts and
// source row, and proxyOfSource_ goes back, with -1 for a source row no group shows. For source
// rows 0, 1, 2 and two grid groups of one folder each, holding row 2 and then row 0, the entries
// are header, folder, 2, header, folder, 0, and proxyOfSource_ is 5, -1, 2.
void LibraryGroupedProxy::rebuild() {
  beginResetModel();
  entries_.clear();
  // A source of another type, or none, counts as empty and leaves the proxy without entries.
  auto* source = qobject_cast<LibraryResultsModel*>(sourceModel());
  const int n = source ? source->rowCount() : 0;
  proxyOfSource_ = QList<int>(n, -1);
  grouped_ = source && source->state().groups.has_value();
  if (!grouped_) {
    entries_.reserve(n);
    for (int i = 0; i < n; ++i) entries_.append({rowEntry, {}, {}, i});
  } else {
    // The groups hold copies of the rows: each is matched to its position, in order, by its identity.
    QHash<qint64, QList<int>> positions;
    for (int i = 0; i < n; ++i) positions[source->fileRow(i).identity()].append(i);
    QHash<qint64, int> taken;
    // Hands out the positions of one identity in turn. With identity 7 at rows 1 and 4, the first
    // copy met gets 1, the second 4, and a third would get -1 and be left out.
    const auto sourceOf = [&](const FileRow& r) {
      const QList<int>& at = positions[r.identity()];
      int& next = taken[r.identity()];
      return next < at.size() ? at[next++] : -1;
    };
    for (const SubProjects::SearchGroup& g : *source->state().groups) {
      if (mode_ == Mode::grid) {
        entries_.append({subProjectHeader, g.subProject, {}, -1});
      } else {
        // The list has no folder headings, so its section header carries the total instead:
        // folders of 3 and 2 rows give 5.
        int count = 0;
        for (const auto& f : g.folders) count += int(f.rows.size());
        entries_.append({sectionHeader, g.subProject + QStringLiteral(" · ") + QString::number(count), {}, -1});
      }
      for (const SubProjects::SearchGroup::Folder& f : g.folders) {
        // The header shows only the last part of the folder's path and keeps the whole path as
        // help. SectionSkipEmpty passes over the empty part after a closing slash, so A/B/C/ still
        // shows C.
        if (mode_ == Mode::grid)
          entries_.append(
              {folderHeader, f.name.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty), f.name, -1});
        for (const FileRow& r : f.rows)
          if (const int at = sourceOf(r); at >= 0) entries_.append({rowEntry, {}, {}, at});
      }
    }
  }
  // Filled last, once each entry has its final place; headers have source -1 and are passed over.
  for (int i = 0; i < entries_.size(); ++i)
    if (entries_[i].source >= 0) proxyOfSource_[entries_[i].source] = i;
  endResetModel();
}

QModelIndex LibraryGroupedProxy::mapToSource(const QModelIndex& proxy) const {
  if (!proxy.isValid() || proxy.row() >= entries_.size() || !sourceModel()) return {};
  const Entry& e = entries_[proxy.row()];
  // A header has no source row. Its invalid index is what tells the caller so.
  return e.source >= 0 ? sourceModel()->index(e.source, proxy.column()) : QModelIndex();
}

QModelIndex LibraryGroupedProxy::mapFromSource(const QModelIndex& source) const {
  // The proxy has a single column, so a source index in another column has no counterpart here.
  if (!source.isValid() || source.row() >= proxyOfSource_.size() || source.column() != 0) return {};
  const int at = proxyOfSource_[source.row()];
  return at >= 0 ? index(at, 0) : QModelIndex();
}

QModelIndex LibraryGroupedProxy::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= entries_.size() || column != 0) return {};
  return createIndex(row, column);
}

int LibraryGroupedProxy::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(entries_.size());
}
int LibraryGroupedProxy::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant LibraryGroupedProxy::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= entries_.size()) return {};
  const Entry& e = entries_[index.row()];
  if (role == kindRole) return int(e.kind);
  // Apart from kindRole, a row entry answers with what the source says. That is how the views read
  // rowRole and identityRole through the proxy, and rowRole is therefore the source's row, not the
  // proxy's.
  if (e.kind == rowEntry) return sourceModel()->data(mapToSource(index), role);
  // A header names a sub-project or a folder of a card.
  if (role == Qt::DisplayRole) return ShownName::of(e.text);
  if (role == helpRole || (role == Qt::ToolTipRole && !e.help.isEmpty())) return ShownName::of(e.help);
  return {};
}

Qt::ItemFlags LibraryGroupedProxy::flags(const QModelIndex& index) const {
  if (!index.isValid() || index.row() >= entries_.size()) return Qt::NoItemFlags;
  // Headers cannot be selected, but being enabled they can still become the current item. Code
  // that starts from the current index must therefore check kindRole first.
  return entries_[index.row()].kind == rowEntry ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}

// ---- the tile delegate

void LibraryTileDelegate::setWidth(int viewportWidth) {
  // The view keeps half a gap around every item: each takes its width plus a gap.
  const int usable = std::max(minTile + gap, viewportWidth - 1);
  // Fits as many tiles of at least minTile as there is room for, then shares out what is left.
  // Were minTile 200 and gap 10, a viewport of 861 would give 860 usable, 860 / 210 = 4 columns
  // and tiles of 860 / 4 - 10 = 205. Both divisions round down, so the columns never add up to
  // more than the usable width.
  const int columns = std::max(1, usable / (minTile + gap));
  tileWidth_ = std::max(minTile, usable / columns - gap);
  // With its gap a header fills the usable width, so the wrapping puts it on a line by itself.
  headerWidth_ = std::max(minTile, usable - gap);
}

int LibraryTileDelegate::tileHeight() const {
  // A 16:9 thumbnail inside margins of 6, then a name line of 16 and a status line of 14, each
  // with 6 around it. A tile 212 wide has a thumbnail of 200 by 112 and a height of 166. paint()
  // steps down by the same numbers, so the two must change together.
  const int thumb = (tileWidth_ - 12) * 9 / 16;
  return 6 + thumb + 6 + 16 + 6 + 14 + 6;
}

// Shared by paint() and the grid's mouse handling, so that the area that reacts to the pointer is
// the one drawn.
QRect LibraryTileDelegate::thumbnailRect(const QRect& tile) {
  const int w = tile.width() - 12;
  return {tile.left() + 6, tile.top() + 6, w, w * 9 / 16};
}

QSize LibraryTileDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  // Headers and tiles differ in height, which is why refresh() turns uniform item sizes off for a
  // grouped grid.
  switch (index.data(LibraryGroupedProxy::kindRole).toInt()) {
    case LibraryGroupedProxy::subProjectHeader: return {headerWidth_, 6 + 24};
    case LibraryGroupedProxy::folderHeader: return {headerWidth_, 18};
    default: return {tileWidth_, tileHeight()};
  }
}

void LibraryTileDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int kind = index.data(LibraryGroupedProxy::kindRole).toInt();
  const QRect r = option.rect;
  // Each early return below needs its own restore() to match this save(), or the painter would
  // carry its state into the next item.
  p->save();
  p->setRenderHint(QPainter::Antialiasing);
  if (kind == LibraryGroupedProxy::subProjectHeader) {
    p->setFont(sized(option.font, 17, QFont::Bold));
    p->setPen(Theme::text());
    p->drawText(r.adjusted(0, 6, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    p->restore();
    return;
  }
  if (kind == LibraryGroupedProxy::folderHeader) {
    p->setFont(sized(option.font, 12, QFont::DemiBold));
    p->setPen(Theme::secondary());
    p->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    p->restore();
    return;
  }
  // A tile is painted from the FileRow itself, reached through the proxy. The cast to the proxy is
  // unchecked, so this delegate belongs only on a view whose model is one.
  const auto* model =
      qobject_cast<const LibraryResultsModel*>(static_cast<const QAbstractProxyModel*>(index.model())->sourceModel());
  const int row = index.data(LibraryResultsModel::rowRole).toInt();
  if (!model || row < 0 || row >= model->rowCount()) {
    p->restore();
    return;
  }
  const FileRow& fr = model->fileRow(row);
  const LibraryState& st = model->state();
  // Read from the state and not from the view's selection model, since the grid has its own
  // selection switched off.
  const bool selected = st.selection.contains(fr.identity());
  // The half pixel of inset puts a pen one pixel wide onto whole pixels, so the outline stays
  // sharp.
  const QRectF tile = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
  if (selected) {
    p->setPen(QPen(Theme::accent(), 1));
    p->setBrush(Theme::field());
    p->drawRoundedRect(tile, 10, 10);
  }
  if (option.state & QStyle::State_HasFocus) {  // the keyboard's tile, selected or not
    p->setPen(QPen(Theme::accent(), 2.5));
    p->setBrush(Qt::NoBrush);
    p->drawRoundedRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5), 10, 10);
  }
  // Set after the selection frame and the focus ring, which stay at full strength; all that is
  // drawn from here on is dimmed for an unplugged or missing file.
  p->setOpacity(!fr.isMounted || fr.file.missing ? dimmed : 1.0);

  const QRect thumb = thumbnailRect(r);
  // The cast is needed because paint() is const and pictures() is not. A null result leads to the
  // placeholder symbol.
  const LibraryThumbnails::Pictures* pics = const_cast<LibraryThumbnails&>(thumbnails_).pictures(fr);
  const QImage* image = nullptr;
  int shownFrame = 0;
  if (pics) {
    // Only the tile under the pointer follows hoverFrame_; the others ask for a frame as if
    // nothing were hovered.
    const bool hovered = hoverId_ && *hoverId_ == fr.identity();
    const std::optional<int> frame =
        LibraryScrub::currentFrame(hovered ? hoverFrame_ : std::nullopt, int(pics->paths.size()));
    if (frame) {
      auto it = pics->images.constFind(*frame);
      // A frame with no image in the map falls back to frame 0. shownFrame then takes the key of
      // the image really found, so the pixmap is not cached under the frame that was asked for.
      if (it == pics->images.constEnd()) it = pics->images.constFind(0);
      if (it != pics->images.constEnd() && !it->isNull()) {
        image = &*it;
        shownFrame = it.key();
      }
    }
  }
  p->save();
  if (image) {
    p->drawPixmap(thumb.topLeft(),
                  roundedPicture(*image, fr.identity(), shownFrame, thumb.size(), p->device()->devicePixelRatioF()));
  } else {
    p->setPen(Qt::NoPen);
    p->setBrush(Theme::tile());
    p->drawRoundedRect(QRectF(thumb), 8, 8);
    const QString symbol = fr.file.kind == MediaKind::photo   ? QStringLiteral("photo")
                           : fr.file.kind == MediaKind::audio ? QStringLiteral("waveform")
                                                              : QStringLiteral("film");
    // Half the thumbnail's height, up to 28: a height of 40 gives 20, a height of 112 gives 28.
    const int side = std::min(28, thumb.height() / 2);
    // The symbols are drawn from SVG: once per size, not at every paint of every tile.
    const qreal ratio = p->device()->devicePixelRatioF();
    // The pixel ratio is part of the key, so a window moved to a screen with another ratio gets a
    // symbol drawn for it.
    const QString key = symbol + QLatin1Char('/') + QString::number(side) + QLatin1Char('/') + QString::number(ratio);
    auto it = placeholders_.constFind(key);
    if (it == placeholders_.constEnd())
      it = placeholders_.insert(key, Icons::pixmap(symbol, side, Theme::secondary(), ratio));
    p->drawPixmap(QRect(thumb.center().x() - side / 2, thumb.center().y() - side / 2, side, side), *it);
  }
  // Badges: camera bottom-left, duration bottom-right.
  const QFont badgeFont = sized(option.font, 11, QFont::DemiBold);
  const QFontMetrics bm(badgeFont);
  p->setFont(badgeFont);
  // Measured ahead of the drawing, because the camera badge must know how much room the duration
  // leaves; 0 means there is no duration badge.
  const int durationWidth = fr.file.duration ? bm.horizontalAdvance(LibraryTexts::duration(*fr.file.duration)) + 10 : 0;
  const auto badge = [&](const QString& text, bool right) {
    // The camera badge gets what the duration badge leaves. On a thumbnail 200 wide with a
    // duration badge of 40, the room is 200 - 15 - 40 - 5 = 140, so a name of up to 130 is shown
    // whole and a longer one is cut with an ellipsis.
    const int room = right ? thumb.width() - 10 : thumb.width() - 15 - durationWidth - (durationWidth ? 5 : 0);
    const int w = std::max(0, std::min(bm.horizontalAdvance(text) + 10, room));
    const int h = bm.height() + 4;
    const QRect b(right ? thumb.right() - 5 - w : thumb.left() + 5, thumb.bottom() - 5 - h, w, h);
    p->setPen(Qt::NoPen);
    p->setBrush(QColor(0, 0, 0, 178));
    p->drawRoundedRect(b, 4, 4);
    p->setPen(Qt::white);
    const QString shown = bm.horizontalAdvance(text) <= w - 10 ? text : bm.elidedText(text, Qt::ElideRight, w - 10);
    p->drawText(b.adjusted(0, 0, 0, 0), Qt::AlignCenter, shown);
  };
  if (fr.file.duration) badge(LibraryTexts::duration(*fr.file.duration), true);
  if (fr.file.camera) badge(ShownName::of(*fr.file.camera), false);
  // Undoes the inner save() only: the dimming was set before it and still holds for the name and
  // the status.
  p->restore();

  // QRect::bottom() is the last row inside the rectangle, so 1 is added to get below it before the
  // margin of 6.
  int y = thumb.bottom() + 1 + 6;
  const QFont nameFont = sized(option.font, 12, QFont::DemiBold);
  p->setFont(nameFont);
  p->setPen(Theme::text());
  const QRect nameRect(r.left() + 6, y, r.width() - 12, 16);
  p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
              QFontMetrics(nameFont).elidedText(ShownName::of(LibraryTexts::fileName(fr)), Qt::ElideRight,
                                                nameRect.width()));
  y += 16 + 6;
  // Six pixels across, centred on the status line, which is 14 high: 7 down to the middle and 3
  // back up.
  const QRectF dot(r.left() + 6, y + 7 - 3, 6, 6);
  if (fr.isMounted) {
    p->setPen(Qt::NoPen);
    p->setBrush(Theme::greenDot());
    p->drawEllipse(dot);
  } else {
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(Theme::secondary(), 1));
    // The outline is drawn half a pixel further in, so the hollow dot takes the same 6 pixels as
    // the filled one.
    p->drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
  }
  const bool central = LibraryTexts::onCentralOnly(fr, model->context());
  const QFont statusFont = sized(option.font, 11);
  p->setFont(statusFont);
  p->setPen(central ? Theme::accent() : Theme::secondary());
  const QRect statusRect(r.left() + 6 + 6 + 5, y, r.width() - 12 - 11, 14);
  p->drawText(statusRect, Qt::AlignLeft | Qt::AlignVCenter,
              QFontMetrics(statusFont)
                  .elidedText(model->data(model->index(row, 0), LibraryResultsModel::tileStatusRole).toString(),
                              Qt::ElideRight, statusRect.width()));
  p->restore();
}

// Gives the picture scaled and clipped to round corners, ready to copy to the screen. The key
// takes in all that changes the outcome: the file, the frame, the size, the pixel ratio and the
// image's cacheKey(), which differs once the image is replaced, so an old rendering is not served
// for a new one.
QPixmap LibraryTileDelegate::roundedPicture(const QImage& image, qint64 identity, int frame, QSize size,
                                            qreal ratio) const {
  // Scaled and rounded once per picture and size: a scroll then only copies pixmaps.
  const QString key = QStringLiteral("%1/%2/%3x%4/%5/%6")
                          .arg(identity)
                          .arg(frame)
                          .arg(size.width())
                          .arg(size.height())
                          .arg(ratio)
                          .arg(image.cacheKey());
  if (const QPixmap* cached = pictures_.object(key)) return *cached;
  // The size is in logical pixels. At a ratio of 2, a thumbnail of 200 by 112 gets a pixmap of 400
  // by 224, and the painter still works in 200 by 112 once the ratio is set.
  QPixmap pm(size * ratio);
  pm.setDevicePixelRatio(ratio);
  pm.fill(Qt::transparent);
  QPainter q(&pm);
  q.setRenderHint(QPainter::Antialiasing);
  q.setRenderHint(QPainter::SmoothPixmapTransform);
  QPainterPath clip;
  clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 8, 8);
  q.setClipPath(clip);
  // Lies under the image, so a picture with transparent parts shows the tile colour there.
  q.fillRect(QRect(QPoint(0, 0), size), Theme::tile());
  // Aspect fill: the image covers the whole thumbnail, centred.
  const QSizeF scaled = QSizeF(image.size()).scaled(QSizeF(size), Qt::KeepAspectRatioByExpanding);
  // The overflow is split evenly and cut by the clip. A square image in 200 by 112 is scaled to
  // 200 by 200 and drawn from y = -44.
  q.drawImage(QRectF((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled.width(),
                     scaled.height()),
              image);
  // The painter must let go of the pixmap before it is copied into the cache.
  q.end();
  // Each picture costs 1, so the cache's limit is a number of pictures, whatever their size.
  // QCache owns its copy and may delete it at a later insert, so the caller gets a QPixmap of its
  // own.
  pictures_.insert(key, new QPixmap(pm), 1);
  return pm;
}

// ---- the grid

namespace {

// Return, Enter and Space open the result the keyboard is on, as a double click does.
bool opensResult(const QKeyEvent* event) {
  const int key = event->key();
  // The keypad's Enter arrives with KeypadModifier, which is masked out. With Ctrl, Shift or Alt
  // held the test fails and the key goes on to the view.
  return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) &&
         (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Returns whether the lightbox was asked for, so that a key pressed on a header or on nothing can
// still have its usual effect in the view.
bool openResult(LibraryBrowserModel& browser, const QModelIndex& index) {
  if (!index.isValid() || index.data(LibraryGroupedProxy::kindRole).toInt() != LibraryGroupedProxy::rowEntry)
    return false;
  const int row = index.data(LibraryResultsModel::rowRole).toInt();
  const LibraryState& st = browser.state();
  // The index comes from the model's copy of the state, while these rows are the browser's own, so
  // the row is checked before it is used.
  if (row < 0 || row >= st.rows.size()) return false;
  const std::optional<int> at = st.indexOf(st.rows[row].identity());
  if (!at) return false;
  browser.change([at](LibraryState& s) { s.lightbox = at; });
  return true;
}

}  // namespace

LibraryGridView::LibraryGridView(LibraryBrowserModel& browser, LibraryThumbnails& thumbnails, QWidget* parent)
    : QListView(parent), browser_(browser), thumbnails_(thumbnails) {
  setObjectName(QStringLiteral("libraryGrid"));
  // List mode, laid from left to right and wrapped, makes the rows of tiles and lets items have
  // sizes of their own, as the headers need.
  setViewMode(QListView::ListMode);
  setFlow(QListView::LeftToRight);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setMovement(QListView::Static);
  setSpacing(LibraryTileDelegate::gap / 2);
  // The grid lies on the window's own colour, painted by the grid itself: an opaque viewport lets a scroll move
  // what is shown and paint only the strip that comes into view, instead of every tile at every step.
  QPalette colours = viewport()->palette();
  colours.setColor(QPalette::Base, Theme::bg());
  viewport()->setPalette(colours);
  viewport()->setAutoFillBackground(true);
  // The view keeps no selection of its own: mousePressEvent() changes the set in the state and the
  // tiles are painted from it. The current index still works and marks the keyboard's tile.
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalScrollBar()->setSingleStep(24);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A bar that came and went would change the viewport's width, and with it the tiles' height, on
  // which the need for the bar depends.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFrameShape(QFrame::NoFrame);
  // Without tracking, move events would come only with a button held, and the pointer could not
  // run through a clip's frames.
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setLayoutMode(QListView::SinglePass);
  delegate_ = new LibraryTileDelegate(thumbnails, this);
  setItemDelegate(delegate_);
  // Only the tile concerned is repainted; a file that is not among the results gives an invalid
  // rectangle and is ignored.
  connect(&thumbnails_, &LibraryThumbnails::changed, this, [this](qint64 id) {
    const QRect r = tileRect(id);
    if (r.isValid()) viewport()->update(r);
  });
}

void LibraryGridView::resizeEvent(QResizeEvent* event) {
  const int before = delegate_->tileWidth();
  // The delegate learns the new width before the base class handles the resize, so a layout done
  // there already asks for the new sizes. When the tile width has changed, the items are laid out
  // again.
  delegate_->setWidth(viewport()->width());
  QListView::resizeEvent(event);
  if (delegate_->tileWidth() != before) scheduleDelayedItemsLayout();
}

// The map holds proxy rows, which move whenever the proxy is rebuilt, so this must run after each
// rebuild and before tileRect() or keyboardOntoATile() is used.
void LibraryGridView::indexRows() {
  proxyRowOf_.clear();
  if (!model()) return;
  // Goes from the last row to the first, so that the first tile of a file listed twice wins: with
  // one at rows 3 and 9, the entry for 9 is replaced by 3.
  for (int i = model()->rowCount() - 1; i >= 0; --i) {
    const QModelIndex at = model()->index(i, 0);
    if (at.data(LibraryGroupedProxy::kindRole).toInt() == LibraryGroupedProxy::rowEntry)
      proxyRowOf_.insert(at.data(LibraryResultsModel::identityRole).toLongLong(), i);
  }
}

QRect LibraryGridView::tileRect(qint64 identity) const {
  const auto it = proxyRowOf_.constFind(identity);
  if (it == proxyRowOf_.constEnd() || !model()) return {};
  return visualRect(model()->index(*it, 0));
}

// False as well while the list or the table is in front, since the grid is then hidden.
bool LibraryGridView::tileShown(qint64 identity) const {
  return isVisible() && tileRect(identity).intersects(viewport()->rect());
}

std::optional<int> LibraryGridView::sourceRowAt(const QPoint& pos) const {
  const QModelIndex at = indexAt(pos);
  if (!at.isValid() || at.data(LibraryGroupedProxy::kindRole).toInt() != LibraryGroupedProxy::rowEntry)
    return std::nullopt;
  // The row in the results, not in the proxy: behind one sub-project header and one folder header,
  // proxy row 2 can be source row 0.
  return at.data(LibraryResultsModel::rowRole).toInt();
}

void LibraryGridView::mousePressEvent(QMouseEvent* event) {
  // The base class handler is not called, so the focus, the current tile and the selection are all
  // set here.
  setFocus();
  if (event->button() != Qt::LeftButton) return;
  const std::optional<int> row = sourceRowAt(event->position().toPoint());
  if (!row) return;
  // The keys go on from the tile clicked; the grid does not scroll under the pointer for it.
  const bool scrolls = hasAutoScroll();
  setAutoScroll(false);
  setCurrentIndex(indexAt(event->position().toPoint()));
  setAutoScroll(scrolls);
  const LibraryState& st = browser_.state();
  if (*row >= st.rows.size()) return;
  const FileRow fr = st.rows[*row];
  // Ctrl stands for the Mac's Command key; Shift changes nothing.
  const bool toggle = event->modifiers() & Qt::ControlModifier;
  // The new set is worked out in full before change(), so the callback never reads the selection
  // it is replacing.
  const QSet<qint64> next = LibrarySelection::click(st.selection, fr, toggle);
  browser_.change([&](LibraryState& s) { s.selection = next; });
}

void LibraryGridView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

void LibraryGridView::mouseDoubleClickEvent(QMouseEvent* event) {
  const std::optional<int> row = sourceRowAt(event->position().toPoint());
  if (!row) return;
  const LibraryState& st = browser_.state();
  if (*row >= st.rows.size()) return;
  // The first click of the pair has already gone through mousePressEvent(), so only the lightbox
  // is left to set. It takes a position in the results, found again from the file's identity.
  const std::optional<int> at = st.indexOf(st.rows[*row].identity());
  browser_.change([at](LibraryState& s) { s.lightbox = at; });
}

void LibraryGridView::keyboardOntoATile() {
  if (!model() || (currentIndex().isValid() &&
                   currentIndex().data(LibraryGroupedProxy::kindRole).toInt() == LibraryGroupedProxy::rowEntry))
    return;
  const QSet<qint64>& selection = browser_.state().selection;
  std::optional<int> at;
  // Looks for the smallest proxy row without relying on the map's order: the topmost selected
  // tile, or the topmost of all when nothing is selected. With selected tiles at rows 8 and 5 it
  // takes 5. If none of the selected files has a tile, the current index stays as it was.
  for (auto it = proxyRowOf_.cbegin(); it != proxyRowOf_.cend(); ++it)
    if ((!at || it.value() < *at) && (selection.isEmpty() || selection.contains(it.key()))) at = it.value();
  if (at) setCurrentIndex(model()->index(*at, 0));
}

void LibraryGridView::focusInEvent(QFocusEvent* event) {
  // The keyboard arrives on a tile by Tab: the selected one, else the first.
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) keyboardOntoATile();
  // Comes second because the base class picks a current item itself when there is none, and that
  // could be a header.
  QListView::focusInEvent(event);
}

void LibraryGridView::keyPressEvent(QKeyEvent* event) {
  if (opensResult(event) && openResult(browser_, currentIndex())) {
    event->accept();
    return;
  }
  QListView::keyPressEvent(event);
}

void LibraryGridView::setHover(std::optional<qint64> identity, std::optional<int> frame) {
  // Move events come far more often than the frame changes; this keeps them from repainting the
  // tile each time.
  if (identity == hoverId_ && frame == hoverFrame_) return;
  const std::optional<qint64> before = hoverId_;
  hoverId_ = identity;
  hoverFrame_ = frame;
  // The delegate must know the new frame before the repaints below. The tile left behind is
  // repainted too, to give up its hovered frame.
  delegate_->setHover(identity, frame);
  if (before) viewport()->update(tileRect(*before));
  if (identity) viewport()->update(tileRect(*identity));
}

void LibraryGridView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const std::optional<int> row = sourceRowAt(pos);
  const LibraryState& st = browser_.state();
  if (!row || *row >= st.rows.size()) {
    setHover(std::nullopt, std::nullopt);
    return;
  }
  const FileRow& fr = st.rows[*row];
  // Only the thumbnail reacts: over the name, the status or the margins the hover is cleared.
  const QRect thumb = LibraryTileDelegate::thumbnailRect(visualRect(indexAt(pos)));
  if (!thumb.contains(pos)) {
    setHover(std::nullopt, std::nullopt);
    return;
  }
  thumbnails_.hovered(fr);
  const LibraryThumbnails::Pictures* pics = thumbnails_.pictures(fr);
  const int frames = pics ? int(pics->paths.size()) : 0;
  // The position is counted from the thumbnail's left edge, so its width is what is divided among
  // the frames; without pictures the count passed is 0.
  setHover(fr.identity(), LibraryScrub::hoverIndex(pos.x() - thumb.left(), thumb.width(), frames));
}

void LibraryGridView::leaveEvent(QEvent* event) {
  setHover(std::nullopt, std::nullopt);
  QListView::leaveEvent(event);
}

// ---- the grouped list

QSize LibraryListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int kind = index.data(LibraryGroupedProxy::kindRole).toInt();
  return {option.rect.width(), kind == LibraryGroupedProxy::sectionHeader ? 28 : 22};
}

void LibraryListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const int kind = index.data(LibraryGroupedProxy::kindRole).toInt();
  const QRect r = option.rect;
  p->save();
  if (kind == LibraryGroupedProxy::sectionHeader) {
    p->setFont(sized(option.font, 12, QFont::Bold));
    p->setPen(Theme::accent());
    p->drawText(r.adjusted(6, 6, -6, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data().toString());
    p->restore();
    return;
  }
  // Unlike the tiles, the rows follow the view's own selection, which showSelection() fills from
  // the state.
  if (option.state & QStyle::State_Selected) p->fillRect(r, withOpacity(Theme::accent(), 0.35));
  const auto* proxy = static_cast<const QAbstractProxyModel*>(index.model());
  const auto* model = qobject_cast<const LibraryResultsModel*>(proxy->sourceModel());
  const int row = index.data(LibraryResultsModel::rowRole).toInt();
  if (!model || row < 0 || row >= model->rowCount()) {
    p->restore();
    return;
  }
  const FileRow& fr = model->fileRow(row);
  const QFont base = sized(option.font, 12);
  const QFontMetrics fm(base);
  int x = r.left() + 8;
  // Each call moves x past its cell and a space of 12, so the order of the calls is the order of
  // the columns.
  const auto cell = [&](const QString& text, int width, Qt::Alignment align, const QColor& colour, const QFont& font,
                        Qt::TextElideMode elide) {
    p->setFont(font);
    p->setPen(colour);
    const QRect c(x, r.top(), width, r.height());
    p->drawText(c, int(align | Qt::AlignVCenter), QFontMetrics(font).elidedText(text, elide, width));
    x += width + 12;
  };
  const QString diskText = model->data(model->index(row, 0), LibraryResultsModel::listDiskRole).toString();
  // Name at least 160, camera 60, size 70, then the folder takes what the disk text leaves.
  const int diskWidth = std::min(fm.horizontalAdvance(diskText) + 2, std::max(80, r.width() / 4));
  // All that is spoken for at the name's smallest width; half of the rest may go to the name. In a
  // row of 800 with a disk text of 100 this is 450, so the name takes its own width between 160
  // and 350 / 2 + 160 = 335.
  const int fixed = 160 + 60 + 70 + 3 * 12 + 8 + 8 + diskWidth + 8;
  const QString name = ShownName::of(LibraryTexts::fileName(fr));
  const int nameWidth = std::max(160, std::min(fm.horizontalAdvance(name) + 4, (r.width() - fixed) / 2 + 160));
  cell(name, nameWidth, Qt::AlignLeft, withOpacity(Theme::text(), fr.isMounted ? 1 : dimmed),
       sized(option.font, 12, QFont::Medium), Qt::ElideRight);
  cell(ShownName::of(fr.file.camera.value_or(QString())), 60, Qt::AlignLeft, Theme::text(), base, Qt::ElideRight);
  cell(FrenchCounts::bytes(fr.file.size), 70, Qt::AlignRight, Theme::text(), base, Qt::ElideRight);
  // Worked out after three cells have moved x, so it is what really remains before the disk text,
  // and 0 in a row too narrow. The text is cut on the left, which keeps the end of the path.
  const int folderWidth = std::max(0, r.right() - 8 - diskWidth - 8 - x);
  cell(ShownName::of(LibraryTexts::folderPart(fr)), folderWidth, Qt::AlignLeft, Theme::secondary(), base,
       Qt::ElideLeft);
  // Counted back from the right edge, so the disk texts line up whatever width the folder got.
  x = r.right() - 8 - diskWidth;
  cell(diskText, diskWidth, Qt::AlignRight, Theme::secondary(), base, Qt::ElideRight);
  p->restore();
}

// ---- the views together

LibraryResults::LibraryResults(LibraryParts parts, QWidget* parent) : QStackedWidget(parent), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("libraryResults"));
  // The argument was moved into parts_ by the initialiser list, so the body reads only parts_.
  thumbnails_ = new LibraryThumbnails(
      parts_.thumbnails.generator(), [this](const FileRow& r) { return parts_.disks.sourcePath(r); }, this);
  model_ = new LibraryResultsModel(this);
  gridProxy_ = new LibraryGroupedProxy(LibraryGroupedProxy::Mode::grid, this);
  gridProxy_->setSourceModel(model_);
  listProxy_ = new LibraryGroupedProxy(LibraryGroupedProxy::Mode::list, this);
  listProxy_->setSourceModel(model_);

  grid_ = new LibraryGridView(parts_.browser, *thumbnails_, this);
  grid_->setModel(gridProxy_);
  grid_->setAccessibleName(QStringLiteral("Résultats"));
  // The grid needs the thumbnails to be built and they need the grid to know what is in sight, so
  // this half of the link is made once both exist.
  thumbnails_->setShown([this](qint64 id) { return grid_->tileShown(id); });
  addWidget(grid_);

  list_ = new QListView(this);
  list_->setObjectName(QStringLiteral("libraryGroupedList"));
  list_->setAccessibleName(QStringLiteral("Résultats, par groupe"));
  list_->setModel(listProxy_);
  list_->setItemDelegate(new LibraryListDelegate(list_));
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setUniformItemSizes(false);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  addWidget(list_);

  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("libraryTable"));
  table_->setAccessibleName(QStringLiteral("Résultats, en liste"));
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The order of the rows is the state's; a click on a column header must not sort them here.
  table_->setSortingEnabled(false);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(22);
  table_->setFrameShape(QFrame::NoFrame);
  QHeaderView* h = table_->horizontalHeader();
  h->setSectionResizeMode(QHeaderView::Interactive);
  for (auto [column, width] :
       {std::pair(LibraryResultsModel::camera, 70), std::pair(LibraryResultsModel::size, 70),
        std::pair(LibraryResultsModel::duration, 60), std::pair(LibraryResultsModel::date, 90)}) {
    h->setSectionResizeMode(column, QHeaderView::Fixed);
    h->resizeSection(column, width);
  }
  // The name and the folder share the width that the other columns leave.
  h->setSectionResizeMode(LibraryResultsModel::name, QHeaderView::Stretch);
  h->setSectionResizeMode(LibraryResultsModel::folder, QHeaderView::Stretch);
  addWidget(table_);

  // setModel() gives a view a new selection model, so these connections must come after it. The
  // grid is absent because it handles its own clicks and keys.
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(list_), static_cast<QAbstractItemView*>(table_)}) {
    connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this, v] { takeSelection(v); });
    connect(v, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { openResult(parts_.browser, index); });
    v->installEventFilter(this);
  }
}

bool LibraryResults::eventFilter(QObject* watched, QEvent* event) {
  // Returning true keeps the key from the view, where Space would change the selection. When no
  // result opens, the view gets it as usual.
  if (event->type() == QEvent::KeyPress && (watched == list_ || watched == table_) &&
      opensResult(static_cast<QKeyEvent*>(event)) &&
      openResult(parts_.browser, static_cast<QAbstractItemView*>(watched)->currentIndex()))
    return true;
  return QStackedWidget::eventFilter(watched, event);
}

LibraryResults::~LibraryResults() = default;

QAbstractItemView* LibraryResults::currentView() const { return qobject_cast<QAbstractItemView*>(currentWidget()); }

namespace {

// The file the view's keyboard is on, by its library identity.
std::optional<qint64> fileWithKeyboard(const QAbstractItemView& view, bool grouped) {
  const QModelIndex at = view.currentIndex();
  // The table has no headers and no proxy, so the kind is checked only for the grouped views.
  if (!at.isValid() || (grouped && at.data(LibraryGroupedProxy::kindRole).toInt() != LibraryGroupedProxy::rowEntry))
    return std::nullopt;
  const QVariant id = at.data(LibraryResultsModel::identityRole);
  // A negative identity is not used to find a file again, the same rule as in takeSelection().
  if (!id.isValid() || id.toLongLong() < 0) return std::nullopt;
  return id.toLongLong();
}

void giveKeyboardTo(QAbstractItemView& view, bool grouped, qint64 identity) {
  const QAbstractItemModel* m = view.model();
  for (int r = 0; r < m->rowCount(); ++r) {
    const QModelIndex at = m->index(r, 0);
    if (grouped && at.data(LibraryGroupedProxy::kindRole).toInt() != LibraryGroupedProxy::rowEntry) continue;
    if (at.data(LibraryResultsModel::identityRole).toLongLong() != identity) continue;
    // NoUpdate moves the keyboard and leaves the selection alone, whatever the view's selection
    // mode. If the file is no longer there, the loop ends with nothing changed.
    view.selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    return;
  }
}

}  // namespace

void LibraryResults::refresh() {
  const LibraryBrowserModel& b = parts_.browser;
  const LibraryState& st = b.state();
  if (b.resultsVersion() != shownSearch_ || b.placesVersion() != shownPlaces_) {
    // Pictures are dropped only for new results; a change in the disks' places alone keeps them.
    if (b.resultsVersion() != shownSearch_) thumbnails_->reset();
    shownSearch_ = b.resultsVersion();
    shownPlaces_ = b.placesVersion();
    // The same search run again as the library changes (a file described, a disk's place) keeps the result the
    // keyboard is on: the reset would leave the view with nothing current.
    QAbstractItemView* shown = currentView();
    const bool grouped = shown != table_;
    // Must be read before setRows(), whose reset clears the current index of the views.
    const std::optional<qint64> keyboardOn = shown ? fileWithKeyboard(*shown, grouped) : std::nullopt;
    // While the rows are replaced, nothing the views report is to be written to the state as the
    // user's choice.
    syncing_ = true;
    model_->setRows(st, b.eventContext(), [this](QString uuid) { return parts_.diskServices.sleep().offLabel(uuid); });
    // The proxies were rebuilt inside setRows(), so grouped() is already the new answer. With
    // uniform sizes the view measures one item for all, which holds only for a grid without
    // headers.
    grid_->setUniformItemSizes(!gridProxy_->grouped());
    grid_->indexRows();
    if (keyboardOn) giveKeyboardTo(*shown, grouped, *keyboardOn);
    // Results that come while the grid has the keyboard, without the tile it was on, would leave it on no tile:
    // nothing ringed, and Return opening nothing.
    if (shown == grid_ && grid_->hasFocus()) grid_->keyboardOntoATile();
    syncing_ = false;
  } else {
    // With the same results only the selection is passed on: without a reset the views keep their
    // scroll position and current item.
    model_->setSelection(st.selection);
  }
  // The grid shows grouped and plain results alike; outside it, groups need the list, and plain
  // results go to the table.
  QWidget* wanted = st.grid ? static_cast<QWidget*>(grid_) : st.groups ? static_cast<QWidget*>(list_) : table_;
  if (currentWidget() != wanted) setCurrentWidget(wanted);
  // The grid has no selection model to tell it of a change, so its tiles are repainted to show the
  // new selection.
  grid_->viewport()->update();
  if (wanted != grid_) showSelection(static_cast<QAbstractItemView*>(wanted));
}

void LibraryResults::takeSelection(QAbstractItemView* view) {
  if (syncing_) return;
  QSet<qint64> ids;
  // A selected table row gives one index for each column; the set brings them down to one
  // identity.
  for (const QModelIndex& i : view->selectionModel()->selectedIndexes())
    if (i.data(LibraryGroupedProxy::kindRole).toInt() == LibraryGroupedProxy::rowEntry || view == table_) {
      const QVariant id = i.data(LibraryResultsModel::identityRole);
      if (id.isValid() && id.toLongLong() >= 0) ids.insert(id.toLongLong());
    }
  // Stops here when the state already agrees, so no change is announced for nothing.
  if (ids == parts_.browser.state().selection) return;
  parts_.browser.change([&](LibraryState& s) { s.selection = ids; });
}

void LibraryResults::showSelection(QAbstractItemView* view) {
  const QSet<qint64>& wanted = parts_.browser.state().selection;
  QItemSelection selection;
  QAbstractItemModel* m = view->model();
  auto* proxy = qobject_cast<QAbstractProxyModel*>(m);
  // Goes through the source rows and maps each one, so the same loop serves the list and the
  // table; a row that no group shows has no valid index and is skipped.
  for (int i = 0; i < model_->rowCount(); ++i) {
    if (!wanted.contains(model_->fileRow(i).identity())) continue;
    const QModelIndex at = proxy ? proxy->mapFromSource(model_->index(i, 0)) : model_->index(i, 0);
    if (!at.isValid()) continue;
    // In the table the range runs to the last column so that the whole row is marked; the proxy
    // has a single column.
    selection.select(at, proxy ? at : model_->index(i, model_->columnCount() - 1));
  }
  syncing_ = true;
  // ClearAndSelect replaces what was marked, so an empty selection in the state clears the view.
  // syncing_ keeps the resulting signal from reaching the state through takeSelection().
  view->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  syncing_ = false;
}
