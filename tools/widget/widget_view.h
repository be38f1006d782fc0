#pragma once

#include "core/status/widget_snapshot.h"

#include <QDateTime>
#include <QWidget>

class QFileSystemWatcher;
class QTimer;

// One entry of the widget drawn in one of its three sizes: a header with the title and a dot of the level, the
// headline, the progress, the first lines (medium and large) and the disks (large), and the time of the update.
class VantelWidgetView : public QWidget {
  Q_OBJECT

 public:
  enum class Family { small, medium, large };

  struct Entry {
    QDateTime date;
    WidgetSnapshot snap;
  };

  explicit VantelWidgetView(Family family, QWidget* parent = nullptr);

  void setEntry(const Entry& entry);
  const Entry& entry() const { return entry_; }
  Family family() const { return family_; }
  void setFamily(Family family);

  // The snapshot of the file, or the placeholder when it cannot be read whole.
  static WidgetSnapshot read(const QString& path);
  static QSize sizeOf(Family family);
  // How many status lines the size shows.
  static int linesShown(Family family);
  // "petit", "moyen", "grand".
  static std::optional<Family> familyNamed(const QString& name);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Family family_;
  Entry entry_;
};

// The widget's window: frameless, kept at its size, reading the file again when it changes and every 300 seconds.
class VantelWidgetWindow : public QWidget {
  Q_OBJECT

 public:
  VantelWidgetWindow(VantelWidgetView::Family family, QString path, QWidget* parent = nullptr);
  VantelWidgetView& view() { return *view_; }
  void reload();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void watch();

  QString path_;
  VantelWidgetView* view_;
  QFileSystemWatcher* watcher_;
  QTimer* timer_;
  QPoint grab_;
};
