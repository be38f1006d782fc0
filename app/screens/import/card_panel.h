#pragma once

#include "app/cards/card_comparison.h"
#include "app/cards/detected_card.h"
#include "common/cache_key.h"
#include "app/screens/import/card_facts.h"
#include "app/screens/import/import_parts.h"
#include "app/screens/shell/panel.h"
#include "core/volumes/volume_identity.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class CardIconTile;
class CardPanelDetails;
class CardReadNotes;
class DestinationRow;
class ImportScreenServices;
class LentView;
class OptionChip;
class QButtonGroup;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SymbolLabel;

// Where the user prepares and starts the import of the card on screen: what was found on it, where its files
// go, what still stands in the way, the options of the import and the "Importer" button. With no card it invites
// the user to plug one in or to import a folder. Every value comes from the model's parts; every control writes a
// choice into them or calls an operation of the card intake.
class CardPanel : public Panel {
  Q_OBJECT

 public:
  CardPanel(const ImportParts& parts, ImportScreenServices& services, QWidget* parent = nullptr);
  ~CardPanel() override;

  // Asks for a redraw at the next event-loop turn; the asks of one turn make one redraw.
  void refresh();

  // The folder chooser of a folder import (a modal dialog); tests put their own in its place.
  using FolderChooser = std::function<std::optional<QString>(QWidget* parent)>;
  void setFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  const CardFacts& factsOf(const DetectedCard& card);

  // The blocks of the panel, top to bottom: each built once, then drawn at each redraw from what it derived.
  struct Shown;
  void build();
  void buildEmptyState();
  void buildHeader(QVBoxLayout* column);
  void buildReadingProgress(QVBoxLayout* column);
  void buildEventPickers(QVBoxLayout* column);
  void buildNameConflict(QVBoxLayout* column);
  void buildCameraClock(QVBoxLayout* column);
  void buildDestinationRows(QVBoxLayout* column);
  void buildProjectField(QVBoxLayout* column);
  void buildDiskCount(QVBoxLayout* column);
  void buildSavedCopies(QVBoxLayout* column);
  void buildCardPicker(QVBoxLayout* column);
  void buildImportButton(QVBoxLayout* column);
  void buildStatusLine(QVBoxLayout* column);
  void buildCardActions(QVBoxLayout* column);
  void buildOptionChips(QVBoxLayout* column);
  void buildEditors(QVBoxLayout* column);
  void buildDetails(QVBoxLayout* column);
  void refreshNow();
  void redraw();
  void drawEmptyState();
  void drawHeader(const Shown& s);
  void drawReadingProgress(const Shown& s);
  void drawEventPickers(const Shown& s);
  void drawNameConflict(const Shown& s);
  void drawCameraClock(const Shown& s);
  void drawDiskWarnings();
  void drawDestinationRows(const Shown& s);
  void drawProjectField(const Shown& s);
  void drawDiskCount(const Shown& s);
  void drawSavedCopies(const Shown& s);
  void drawCardPicker(const Shown& s);
  void drawImportButton(const Shown& s);
  void drawCardActions(const Shown& s);
  void drawStatusLine(const Shown& s);
  void drawOptionChips(const Shown& s);
  void drawEditors(const Shown& s);
  void drawDetails(const Shown& s);
  void resetHandOffs(bool video, bool photo, bool photoFolders);

  ImportParts parts_;
  ImportScreenServices& services_;
  FolderChooser chooseFolder_;
  bool open_;  // "Détails", read from the preferences once: a redraw reads no file
  bool refreshing_ = false;
  bool again_ = false;
  bool refreshAsked_ = false;
  CardFacts facts_;
  CacheKey factsWanted_;
  // Derived at the last redraw: the Return key may start the import.
  bool returnStarts_ = false;
  // What the hand-off options were last reset for (the card and the chosen project), and whether the disk count
  // picker was on screen at the last redraw.
  std::optional<QString> handOffKey_;
  bool diskPickerShown_ = false;
  // "1 disque" was set by the panel, not by the user, for want of a backup disk.
  bool oneDiskByItself_ = false;

  QWidget* empty_;
  QLabel* emptyTitle_;
  QLabel* emptyDetail_;
  QWidget* shown_;

  CardIconTile* icon_;
  QLabel* title_;
  QPushButton* cancel_;
  QLabel* subtitle_;
  QProgressBar* reading_;
  LentView* teamPicker_;
  LentView* subProjectPicker_;
  SymbolLabel* conflict_;
  SymbolLabel* clockWarning_;
  SymbolLabel* diskWarning_;
  LentView* clockFix_;
  QWidget* destinations_;
  QList<DestinationRow*> destinationRows_;
  LentView* projectField_;
  QWidget* diskCount_;
  QButtonGroup* diskChoice_;
  SymbolLabel* saved_;
  CardReadNotes* readNotes_;
  LentView* cardPicker_;
  QPushButton* import_;
  // Another card waits, or this one has nothing new: the way to the next card without pulling this one.
  QWidget* cardActions_;
  QPushButton* nextCard_;
  QPushButton* ejectCard_;
  std::optional<VolumeIdentity> cardVolume_;
  CardComparison comparison_;  // whether the shown card's bytes are still compared with the copies
  QLabel* status_;
  QWidget* chips_;
  QList<OptionChip*> chipList_;
  LentView* folderNameEditor_;
  LentView* renameEditor_;
  LentView* keywordsField_;
  QToolButton* disclosure_;
  CardPanelDetails* details_;
};
