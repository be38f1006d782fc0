#pragma once

#include "app/screens/library/clip_parts.h"

#include "core/database/file_row.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class ClipDetailController;
class PlayerView;
class QGridLayout;
class QLabel;
class QLineEdit;
#include <QMessageBox>
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ScrubThumbnail;
class SharpPhoto;
class FlowRow;

// The pane that describes the selected file: its preview, name and path, keywords (edits apply to every selected
// file), facts, the disks that hold a copy, the notice of a file lost from a connected disk and the button that
// shows it in the file manager. Redraws from its controller and the model's parts.
class ClipDetailView : public QWidget {
  Q_OBJECT

 public:
  explicit ClipDetailView(const ClipParts& clips, QWidget* parent = nullptr);
  ~ClipDetailView() override;

  // The first selected row, and every selected row in the order of the results.
  void setRows(const FileRow& row, const QList<FileRow>& selected);
  // With it, the preview offers to open the lightbox.
  void setEnlargeable(bool on);

  ClipDetailController& controller() const { return *controller_; }

  // What the pane shows, for its tests.
  QLabel* nameLabel() const { return name_; }
  QLabel* pathLabel() const { return path_; }
  QLabel* noteLabel() const { return note_; }
  QLineEdit* keywordField() const { return field_; }
  QList<QWidget*> keywordChips() const { return chips_; }
  QList<QPushButton*> suggestionButtons() const { return suggestions_; }
  QWidget* copyLines() const { return copies_; }
  QWidget* lostNotice() const { return lost_; }
  QPushButton* rescanButton() const { return rescan_; }
  QPushButton* nearestButton() const { return nearest_; }
  QPushButton* revealButton() const { return reveal_; }
  QMessageBox* diskAlert() const { return alert_; }
  QWidget* factsGrid() const { return facts_; }
  ScrubThumbnail* scrubThumbnail() const { return scrub_; }
  SharpPhoto* sharpPhoto() const { return sharp_; }
  PlayerView* playerView() const { return player_; }
  QWidget* filmstrip() const { return strip_; }
  QToolButton* enlargeButton() const { return enlargeButton_; }
  QPushButton* rawButton() const { return raw_; }

  void refresh();

 signals:
  void keywordsEdited();
  void enlarge();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void buildPreview(QVBoxLayout* column);
  void buildKeywords(QVBoxLayout* column);
  void buildLost(QVBoxLayout* column);
  void refreshPreview();
  void refreshStrip();
  void refreshKeywords();
  void refreshFacts();
  void refreshCopies();
  void refreshLost();
  void refreshAlert();
  QWidget* chip(const QString& keyword);

  ClipParts clips_;
  std::optional<QString> rawPlayer_;  // looked for once, off the main thread
  ClipDetailController* controller_;
  bool enlargeable_ = false;

  QWidget* content_ = nullptr;
  QWidget* preview_ = nullptr;
  QWidget* playerBox_ = nullptr;
  PlayerView* player_ = nullptr;
  QWidget* picture_ = nullptr;
  QWidget* pictureBox_ = nullptr;
  ScrubThumbnail* scrub_ = nullptr;
  SharpPhoto* sharp_ = nullptr;
  QToolButton* enlargeButton_ = nullptr;
  QPushButton* raw_ = nullptr;
  QWidget* strip_ = nullptr;
  QLabel* caption_ = nullptr;

  QLabel* name_ = nullptr;
  QLabel* path_ = nullptr;
  QLabel* note_ = nullptr;
  QWidget* keywordRow_ = nullptr;
  FlowRow* keywordFlow_ = nullptr;
  QList<QWidget*> chips_;
  QLineEdit* field_ = nullptr;
  QWidget* suggestionRow_ = nullptr;
  QList<QPushButton*> suggestions_;
  QWidget* facts_ = nullptr;
  QGridLayout* factsGrid_ = nullptr;
  QWidget* copies_ = nullptr;
  QVBoxLayout* copiesColumn_ = nullptr;
  QWidget* lost_ = nullptr;
  QLabel* lostTitle_ = nullptr;
  QPushButton* rescan_ = nullptr;
  QPushButton* nearest_ = nullptr;
  QLabel* scanning_ = nullptr;
  QPushButton* reveal_ = nullptr;
  QPointer<QMessageBox> alert_;
};
