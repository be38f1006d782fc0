#pragma once

#include "core/integrations/davinci_link.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class ResolveServer;
class SettingsModel;
class StatusLight;

// Whether the computers of a shoot share one DaVinci Resolve library through the project server: a status light,
// a small diagram, one sentence, and the buttons that fix it. It keeps nothing: the state is computed from the
// server role at each redraw, and it asks for a probe each time it comes on screen.
class DaVinciConnectView : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(const QString& url)> openPage;
    std::function<void()> openServer;  // starts the installed server; nothing when there is none
    std::function<int()> stations;     // the editing stations the event share sees
  };
  static Actions systemActions();
  // The vendor's support and download page for DaVinci Resolve.
  static QString downloadPage();

  DaVinciConnectView(SettingsModel& settings, ResolveServer& server, Actions actions = systemActions(),
                     QWidget* parent = nullptr);

  DaVinciLink link() const;
  // The address shown in the details: this computer's first address when it hosts the server.
  QString shownHost() const;

  StatusLight* light() const { return light_; }
  QLabel* line() const { return line_; }
  QLabel* linkLabel() const { return linkLabel_; }
  QLabel* stationsLabel() const { return stations_; }
  QPushButton* downloadButton() const { return download_; }
  QPushButton* openServerButton() const { return openServer_; }
  QPushButton* checkButton() const { return check_; }
  QWidget* libraryRow() const { return libraryRow_; }
  QLineEdit* libraryField() const { return library_; }
  QToolButton* detailsButton() const { return details_; }
  QLabel* detailsAddress() const { return address_; }
  QPushButton* copyButton() const { return copy_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void redraw();

  SettingsModel& settings_;
  ResolveServer& server_;
  Actions actions_;
  QWidget* lightHolder_;
  StatusLight* light_ = nullptr;
  QLabel* central_;
  QLabel* linkLabel_;
  QLabel* stations_;
  QLabel* line_;
  QPushButton* download_;
  QPushButton* openServer_;
  QPushButton* check_;
  QWidget* libraryRow_;
  QLineEdit* library_;
  QWidget* detailsHolder_;
  QToolButton* details_;
  QWidget* detailsBody_;
  QLabel* address_;
  QPushButton* copy_;
  bool pending_ = false;
};
