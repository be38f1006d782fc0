#pragma once

#include "app/cards/card_comparison.h"
#include "app/cards/detected_card.h"
#include "common/cache_key.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class CardIntakeController;
class CardsModel;
class ImportScreenServices;
class QAbstractItemModel;
class QButtonGroup;
class QDialog;
class QLabel;
class QPushButton;
class SymbolLabel;
class ThumbStore;

// Which files of the shown card are imported: the whole card, or the clips chosen in a grid of tiles the way a file
// browser selects (click, Shift range, Ctrl add or remove, rectangle, select all, Space preview). Tells which clips
// are already saved and hides them unless asked. Keeps no selection of its own: it writes the card's.
// A card may hold tens of thousands of files: the tile list is made on the pool, and the grid is an item view that
// paints only the tiles on screen, each with the card's own thumbnail once the store has it.
class CardPicker : public QWidget {
  Q_OBJECT
 public:
  // `pictures` is the card thumbnail store the tiles ask.
  CardPicker(CardsModel& cards, CardIntakeController& intake, ImportScreenServices& services, ThumbStore& pictures,
             DetectedCard card, QWidget* parent = nullptr);
  ~CardPicker() override;

  struct Cache {
    CacheKey key;
    QList<CardFile> media;
    QSet<QString> saved;
    QHash<QString, QString> found;  // files of the project whose samples, read from the card, are theirs
    QHash<QString, QString> named;  // files of the project of the same names and sizes, not read yet
    QSet<QString> workOnly;         // found on the work disk only, with two disks chosen: the import copies them
    QHash<QString, CardFile> byPath;
  };

  void refresh();
  // A click on a tile with these modifiers, and a click on its check button.
  void click(const QString& path, Qt::KeyboardModifiers modifiers);
  void toggle(const QString& path);
  void selectAll();
  void preview();
  // The marquee over `rect`, in the grid's content coordinates; `add` with Ctrl held at its start.
  void marquee(const QRect& rect, bool start, bool add);
  void endMarquee();

  QList<CardFile> shown() const;
  QList<CardFile> newMedia() const;
  const Cache& cache() const { return cache_; }
  // Whether the tile list for the current card and project has come back from the pool.
  bool ready() const { return !cache_.key.isEmpty(); }
  // The surface that takes the grid's clicks, and where a tile and its check button are on it (empty when the
  // file has no tile shown).
  QWidget* grid() const;
  QRect tileRect(const QString& path) const;
  QRect checkRect(const QString& path) const;
  QAbstractItemModel* tiles() const;
  QDialog* previewPanel() const { return previewPanel_; }
  // The card's bytes are being compared with the copies on the disks: what they hold of it is not known yet.
  bool comparing() const { return comparing_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class Grid;
  class Delegate;
  class Tiles;

  CacheKey cacheKey() const;
  void rebuild();
  void placeGrid();
  // The files the card's review found on the disks join those found elsewhere, once per review.
  void takeSaved();
  void write(const std::optional<QSet<QString>>& selection);
  // Opens the preview of that file, or closes the one open.
  void previewOf(const QString& path);
  std::optional<QSet<QString>> selection() const;

  CardsModel& cards_;
  CardIntakeController& intake_;
  ImportScreenServices& services_;
  ThumbStore& pictures_;
  DetectedCard card_;
  bool showAll_ = false;
  Cache cache_;
  QList<CardFile> newMedia_;  // the cache's media less the saved ones, kept with it
  CacheKey building_;         // the key of the tile list being made on the pool
  std::optional<QString> anchor_;
  QSet<QString> dragBase_;
  QPointer<QDialog> previewPanel_;

  QWidget* banner_;
  SymbolLabel* bannerText_;
  QPushButton* showAllButton_;
  QButtonGroup* mode_;
  QWidget* choice_;
  QLabel* count_;
  QLabel* hint_;
  SymbolLabel* warning_;
  Tiles* tiles_;
  Grid* grid_;
  CacheKey drawn_;
  std::optional<QStringList> takenSaved_;      // the review's list taken into the cache, shared with the review
  std::optional<QStringList> takenInProject_;  // and its files read the same as the project's
  CardComparison comparison_;
  bool comparing_ = false;
  // The card's bytes are read, and the review made from them is not in yet.
  bool awaitingReview_ = false;
};
