#pragma once

#include "app/import/detected_card.h"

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
class QButtonGroup;
class QDialog;
class QLabel;
class QPushButton;
class QScrollArea;
class SymbolLabel;

// Which files of the shown card are imported: the whole card, or the clips chosen in a grid of tiles the way a file
// browser selects (click, Shift range, Ctrl add or remove, rectangle, select all, Space preview). Tells which clips
// are already saved and hides them unless asked. Keeps no selection of its own: it writes the card's.
class CardPicker : public QWidget {
  Q_OBJECT
 public:
  CardPicker(CardsModel& cards, CardIntakeController& intake, ImportScreenServices& services, const DetectedCard& card,
             QWidget* parent = nullptr);
  ~CardPicker() override;

  struct Cache {
    QString key;
    QList<CardFile> media;
    QSet<QString> saved;
    QHash<QString, QString> found;
    QHash<QString, CardFile> byPath;
  };

  void refresh();
  // A click on a tile with these modifiers, and a click on its check button.
  void click(const QString& path, Qt::KeyboardModifiers modifiers);
  void toggle(const QString& path);
  void selectAll();
  void preview();
  // The marquee from `a` to `b` in the grid's coordinates; `add` with Ctrl held at its start.
  void marquee(const QRect& rect, bool start, bool add);
  void endMarquee();

  QList<CardFile> shown() const;
  QList<CardFile> newMedia() const;
  const Cache& cache() const { return cache_; }
  QWidget* grid() const;
  QWidget* tile(const QString& path) const;
  QDialog* previewPanel() const { return previewPanel_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  class Grid;
  class Tile;

  QString cacheKey() const;
  void rebuild();
  void layoutTiles();
  void write(const std::optional<QSet<QString>>& selection);
  std::optional<QSet<QString>> selection() const;

  CardsModel& cards_;
  CardIntakeController& intake_;
  ImportScreenServices& services_;
  DetectedCard card_;
  bool showAll_ = false;
  Cache cache_;
  std::optional<QString> anchor_;
  QSet<QString> dragBase_;
  std::optional<QRect> drag_;
  QPointer<QDialog> previewPanel_;

  QWidget* banner_;
  SymbolLabel* bannerText_;
  QPushButton* showAllButton_;
  QButtonGroup* mode_;
  QWidget* choice_;
  QLabel* count_;
  SymbolLabel* warning_;
  QScrollArea* scroll_;
  Grid* grid_;
  QHash<QString, Tile*> tiles_;
  QStringList drawn_;
};
