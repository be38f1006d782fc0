#include "app/screens/shell/root_view.h"

#include "app/screens/shell/help_mode.h"
#include "app/screens/shell/help_mode_button.h"
#include "app/screens/shell/sidebar.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/shell/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSet>
#include <QVBoxLayout>

RootView::View RootView::chooseView(Screen screen, const Situation& s) {
  if (s.archiveStation) return View::archiveStationView;
  const bool editingStation = s.eventRole == QLatin1String("monteur");
  const View eventView = editingStation && s.eventActive ? View::stationView : View::eventView;
  switch (screen) {
    case Screen::importer: return View::importView;
    case Screen::library: return View::libraryView;
    case Screen::mapping: return View::mappingView;
    case Screen::event: return eventView;
    case Screen::studio: return s.eventActive ? View::eventView : View::studioView;
    case Screen::eventVantel:
      if (!s.eventActive) return eventView;
      return editingStation ? View::stationView : View::eventVantelView;
    case Screen::triage: return s.eventActive ? View::triageView : eventView;
    case Screen::journal: return s.eventActive ? View::eventJournalView : eventView;
    case Screen::stations: return s.eventActive ? View::stationsView : eventView;
    case Screen::archiveStation: return View::archiveStationView;
    case Screen::backups: return View::backupsView;
  }
  return View::importView;
}

RootView::RootView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Theme::bg());
  p.setColor(QPalette::WindowText, Theme::text());
  setPalette(p);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  sidebar_ = new Sidebar(this);
  row->addWidget(sidebar_);
  // The screen takes the rest of the window and never draws over the sidebar.
  host_ = new QWidget(this);
  host_->setMinimumWidth(0);
  host_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  auto* hostLayout = new QVBoxLayout(host_);
  hostLayout->setContentsMargins(0, 0, 0, 0);
  row->addWidget(host_, 1);

  helpButton_ = new HelpModeButton(this);
  connect(HelpMode::instance(), &HelpMode::changed, this, &RootView::placeHelpButton);
  refresh();
}

void RootView::registerView(View view, Factory factory) {
  factories_.emplace(view, std::move(factory));
  if (currentKind_ == view) currentKind_.reset();  // rebuild with the new factory
  refresh();
}

void RootView::setScreen(Screen screen) {
  screen_ = screen;
  refresh();
}

void RootView::setSituation(const Situation& situation) {
  situation_ = situation;
  refresh();
}

void RootView::refresh() {
  // A view made or removed here may change what the model says at once (its settings, the card's choices), and the
  // window's owner passes that on as a new refresh: it runs once this one is done, never in the middle of it, where
  // it would make a second view that no later change removes.
  if (refreshing_) {
    refreshAgain_ = true;
    return;
  }
  refreshing_ = true;
  bool changed = false;
  int rounds = 0;
  do {  // bounded: views that kept asking for each other must not hold the window
    refreshAgain_ = false;
    changed = refreshOnce() || changed;
  } while (refreshAgain_ && ++rounds < 8);
  refreshing_ = false;
  if (changed) emit availableScreensChanged();
}

bool RootView::refreshOnce() {
  QSet<Screen> available;
  for (Screen s : allScreens())
    if (factories_.contains(chooseView(s, situation_))) available.insert(s);
  sidebar_->setAvailableScreens(available);
  const bool changed = available != available_;
  available_ = available;
  sidebar_->setScreen(screen_);

  const View wanted = chooseView(screen_, situation_);
  if (currentKind_ != wanted || !current_) {
    // The keyboard was in the screen that goes (a screen asked by its shortcut): it goes to the new one's first
    // field, else its first control, not nowhere.
    const bool focusGoes = current_ && current_->isAncestorOf(QApplication::focusWidget());
    delete current_.data();
    currentKind_ = wanted;
    const auto it = factories_.constFind(wanted);
    current_ = it != factories_.constEnd() ? (*it)() : nullptr;
    if (current_) {
      host_->layout()->addWidget(current_);
      current_->show();  // now, so that a key right after the change already reaches it
      if (focusGoes && !QApplication::focusWidget()) focusFirstField(current_);
    }
  }
  placeHelpButton();
  return changed;
}

void RootView::focusCurrentView() {
  if (current_ && !current_->isAncestorOf(QApplication::focusWidget())) focusFirstField(current_);
}

void RootView::focusFirstField(QWidget* view) {
  for (QWidget* w : TabOrder::reading(view))
    if (auto* field = qobject_cast<QLineEdit*>(w);
        field && !field->isReadOnly() && field->isVisibleTo(window()) && field->isEnabled()) {
      field->setFocus(Qt::OtherFocusReason);
      return;
    }
  TabOrder::focusFirst(view);
}

void RootView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeHelpButton();
}

void RootView::placeHelpButton() {
  helpButton_->adjustSize();
  host_->layout()->setContentsMargins(0, 0, 0, helpButton_->room());  // the switch never lies over a screen
  helpButton_->move(width() - 14 - helpButton_->width(), height() - 14 - helpButton_->height());
  helpButton_->raise();
}
