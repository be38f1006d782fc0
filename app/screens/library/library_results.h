#pragma once

#include "app/library/library_texts.h"
#include "app/screens/library/library_parts.h"

#include <QAbstractProxyModel>
#include <QAbstractTableModel>
#include <QCache>
#include <QHash>
#include <QPixmap>
#include <QListView>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>

#include <optional>

class LibraryThumbnails;

// The one item model of the results: a row per result, in display order, and the nine columns of the table.
class LibraryResultsModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // The tile's status line and the list row's disk text (which, unlike the table's cell, never says the file is
  // only on the central computer).
  enum Role { rowRole = Qt::UserRole + 1, identityRole, tileStatusRole, listDiskRole };
  enum Column { name, project, subProject, camera, size, folder, duration, date, disk, columnCount_ };

  explicit LibraryResultsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  // The rows and what their texts read besides them.
  void setRows(const LibraryState& state, const LibraryTexts::EventContext& context,
               std::function<QString(QString)> offLabel);
  const LibraryState& state() const { return state_; }
  const LibraryTexts::EventContext& context() const { return context_; }
  const FileRow& fileRow(int row) const { return state_.rows[row]; }
  // Only the selection changed: kept without touching the rows.
  void setSelection(const QSet<qint64>& selection) { state_.selection = selection; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  std::function<QString(QString)> offLabel() const;
  // A column's text as stored, before it is shown.
  QString cellText(const FileRow& row, int column) const;

  LibraryState state_;
  LibraryTexts::EventContext context_;
  std::function<QString(QString)> offLabel_;
};

// The results as the grid and the grouped list show them: with sub-project and folder headers (grid) or one
// section header per sub-project (list) between the rows, or the rows alone when they are not grouped.
class LibraryGroupedProxy : public QAbstractProxyModel {
  Q_OBJECT
 public:
  enum class Mode { grid, list };
  enum Kind { rowEntry, subProjectHeader, folderHeader, sectionHeader };
  enum Role { kindRole = Qt::UserRole + 20, helpRole };

  LibraryGroupedProxy(Mode mode, QObject* parent = nullptr);
  void setSourceModel(QAbstractItemModel* source) override;
  void rebuild();
  bool grouped() const { return grouped_; }

  QModelIndex mapToSource(const QModelIndex& proxy) const override;
  QModelIndex mapFromSource(const QModelIndex& source) const override;
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex&) const override { return {}; }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Entry {
    Kind kind = rowEntry;
    QString text;
    QString help;
    int source = -1;
  };
  Mode mode_;
  bool grouped_ = false;
  QList<Entry> entries_;
  QList<int> proxyOfSource_;
};

// Tiles and headers of the grid, painted; the sizes follow the view's width (adaptive columns of at least 170).
class LibraryTileDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int minTile = 170;
  static constexpr int gap = 14;

  LibraryTileDelegate(LibraryThumbnails& thumbnails, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), thumbnails_(thumbnails) {}
  void setWidth(int viewportWidth);
  int tileWidth() const { return tileWidth_; }
  int tileHeight() const;
  // The thumbnail's rectangle inside a tile's.
  static QRect thumbnailRect(const QRect& tile);
  void setHover(std::optional<qint64> identity, std::optional<int> frame) {
    hoverId_ = identity;
    hoverFrame_ = frame;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  LibraryThumbnails& thumbnails_;
  int tileWidth_ = minTile;
  int headerWidth_ = 400;
  std::optional<qint64> hoverId_;
  std::optional<int> hoverFrame_;
  QPixmap roundedPicture(const QImage& image, qint64 identity, int frame, QSize size, qreal ratio) const;

  mutable QHash<QString, QPixmap> placeholders_;
  mutable QCache<QString, QPixmap> pictures_{400};
};

// The grid: a tile per result, selection by click (Ctrl toggles), double click or Return opens the lightbox, and the
// pointer's position over a video's thumbnail scrubs its filmstrip.
class LibraryGridView : public QListView {
  Q_OBJECT
 public:
  LibraryGridView(LibraryBrowserModel& browser, LibraryThumbnails& thumbnails, QWidget* parent = nullptr);
  LibraryTileDelegate* tileDelegate() const { return delegate_; }
  // The tile of a result's identity, in viewport coordinates.
  QRect tileRect(qint64 identity) const;
  std::optional<int> hoverFrame() const { return hoverFrame_; }
  // The rows changed: where each identity's tile is.
  void indexRows();
  bool tileShown(qint64 identity) const;
  // On no tile (none yet, or the results changed under it), the keyboard goes to the selected tile, else the first.
  void keyboardOntoATile();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::optional<int> sourceRowAt(const QPoint& pos) const;
  void setHover(std::optional<qint64> identity, std::optional<int> frame);

  LibraryBrowserModel& browser_;
  LibraryThumbnails& thumbnails_;
  LibraryTileDelegate* delegate_;
  std::optional<qint64> hoverId_;
  std::optional<int> hoverFrame_;
  QHash<qint64, int> proxyRowOf_;
};

// The rows of the grouped list: name, camera, size, folder, then the disk text.
class LibraryListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The result views over the one model: the grid, the grouped list and the table, sharing the screen's selection.
class LibraryResults : public QStackedWidget {
  Q_OBJECT
 public:
  explicit LibraryResults(LibraryParts parts, QWidget* parent = nullptr);
  ~LibraryResults() override;

  // Shows the state: new rows when a search replaced them, else only the selection and the form.
  void refresh();

  LibraryResultsModel* resultsModel() const { return model_; }
  LibraryGridView* grid() const { return grid_; }
  QListView* groupedList() const { return list_; }
  QTableView* table() const { return table_; }
  LibraryThumbnails* thumbnails() const { return thumbnails_; }
  QAbstractItemView* currentView() const;

 signals:
  void activated();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void takeSelection(QAbstractItemView* view);
  void showSelection(QAbstractItemView* view);

  LibraryParts parts_;
  LibraryThumbnails* thumbnails_;
  LibraryResultsModel* model_;
  LibraryGroupedProxy* gridProxy_;
  LibraryGroupedProxy* listProxy_;
  LibraryGridView* grid_;
  QListView* list_;
  QTableView* table_;
  int shownSearch_ = -1;
  int shownPlaces_ = -1;
  bool syncing_ = false;
};
