#include "app/screens/shell/main_window.h"

#include "platform/volume_info.h"

#include "app/screens/shell/accessible_names.h"
#include "app/screens/shell/root_view.h"
#include "app/screens/shell/screen_room.h"
#include "app/screens/shell/sidebar.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/shell/theme.h"
#include "common/platform_words.h"
#include "common/edition.h"
#include "common/shown_name.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(Edition::name);
  fitToScreen();
  // Every window of the application is dark; the main window is the first one made.
  Theme::applyToApplication();
  root_ = new RootView(this);
  setCentralWidget(root_);
  AccessibleNames::install();
  // Tab reads the sidebar, then the screen, in the order they are drawn, however late their rows were made.
  TabOrder::keep(root_);

  auto* quit = new QAction(QStringLiteral("Quitter"), this);
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));  // the platform's standard Quit key is not defined everywhere
  quit->setShortcutContext(Qt::ApplicationShortcut);
  connect(quit, &QAction::triggered, this, [this] { guard_.quit(); });
  addAction(quit);
  quit_ = quit;
  // A sheet or dialog open over the window blocks the window's shortcuts, Quit among them: its keys are looked at here.
  QCoreApplication::instance()->installEventFilter(this);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    QWidget* sheet = static_cast<QWidget*>(watched)->window();
    // A sheet of this window, or a dialog that holds the whole application (a folder chooser, a question), from
    // whichever window it was asked. Not the guard's own question: it is answered by its buttons.
    const bool ownSheet =
        sheet->windowModality() == Qt::WindowModal && sheet->parentWidget() && sheet->parentWidget()->window() == this;
    if (sheet != this && (ownSheet || sheet->windowModality() == Qt::ApplicationModal) && !guard_.asking() &&
        !key->isAutoRepeat() && QKeySequence(key->keyCombination()) == quit_->shortcut()) {
      quit_->trigger();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Closing the window quits the application, through the guard like every other way.
  if (guard_.terminating()) {
    event->accept();
    return;
  }
  if (!guard_.shouldTerminate()) {
    event->ignore();
    return;
  }
  event->accept();
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::setLastError(const std::optional<QString>& message) {
  if (!message) {
    if (messageAlert_) {
      messageAlert_->disconnect(this);
      messageAlert_->close();
      messageAlert_->deleteLater();
      messageAlert_ = nullptr;  // a new text before the deletion opens a new alert
    }
    return;
  }
  // The names in the message show as they are written, whatever they hold.
  const QString text = ShownName::inText(*message);
  if (messageAlert_) {
    messageAlert_->setText(text);
    return;
  }
  auto* alert = new QMessageBox(QMessageBox::NoIcon, Edition::name, text, QMessageBox::Ok, this);
  alert->setWindowModality(Qt::WindowModal);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  // A path in the message is copied from here to be opened by hand.
  alert->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  connect(alert, &QMessageBox::finished, this, [this] { emit lastErrorDismissed(); });
  messageAlert_ = alert;
  alert->open();
  // The keyboard on « OK », which a screen reader names, rather than on the text kept selectable for its path.
  if (QAbstractButton* ok = alert->button(QMessageBox::Ok)) ok->setFocus(Qt::OtherFocusReason);
}

void MainWindow::fitToScreen() { ScreenRoom::fit(this, QSize(1080, 620), QSize(1200, 780)); }

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Opened with nothing focused: the keyboard starts on the screen's first control, else on the sidebar's first
  // entry, never on a control the window happened to make first.
  if (focusWidget()) return;
  if (!TabOrder::focusFirst(root_->currentView())) TabOrder::focusFirst(root_->sidebar());
}

QString MainWindow::sharedFolderMessage(const QString& path) {
  // A share mounted by GVfs lives in a folder named after its server and share: the share is its name.
  const QFileInfo folder(QDir::cleanPath(path));
  const std::optional<VolumeInfo> share = VolumeInfo::gvfsShare(folder.path(), folder.fileName());
  const QString name = share && share->label ? *share->label : folder.fileName();
  return name + PlatformWords::apply(
                    QStringLiteral(" contient Vantel-Partage. Il sert à voir l'événement, l'inventaire et la copie de "
                                   "l'ordinateur central sur ce Mac. Rien n'est envoyé sur Internet."));
}

void MainWindow::setSharedFolderFound(const std::optional<QString>& path) {
  if (!path) {
    if (sharedFolderAlert_) {
      sharedFolderAlert_->disconnect(this);
      sharedFolderAlert_->close();
      sharedFolderAlert_->deleteLater();
      sharedFolderAlert_ = nullptr;  // a new text before the deletion opens a new alert
    }
    return;
  }
  if (sharedFolderAlert_ && sharedFolderPath_ == *path) return;
  delete sharedFolderAlert_.data();
  sharedFolderPath_ = *path;
  auto* alert =
      new QMessageBox(QMessageBox::NoIcon, Edition::name,
                      QStringLiteral("Dossier partagé de l'ordinateur central trouvé"), QMessageBox::NoButton, this);
  alert->setInformativeText(sharedFolderMessage(*path));
  QPushButton* use = alert->addButton(QStringLiteral("Utiliser ce dossier"), QMessageBox::AcceptRole);
  QPushButton* later = alert->addButton(QStringLiteral("Plus tard"), QMessageBox::RejectRole);
  alert->setDefaultButton(use);
  alert->setEscapeButton(later);
  alert->setWindowModality(Qt::WindowModal);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  const QString& found = *path;
  // Any way of closing other than "Utiliser ce dossier" counts as "Plus tard".
  connect(alert, &QMessageBox::finished, this,
          [this, alert, use, found] { emit sharedFolderAnswered(found, alert->clickedButton() == use); });
  sharedFolderAlert_ = alert;
  alert->open();
}

void MainWindow::setAskBackupDiskFor(const std::optional<QString>& project,
                                     const QList<BackupDiskQuestion::Choice>& choices) {
  if (backupQuestion_) {
    backupQuestion_->disconnect(this);
    backupQuestion_->close();
    backupQuestion_->deleteLater();
    backupQuestion_ = nullptr;
  }
  if (!project) return;
  auto* question = new BackupDiskQuestion(*project, choices, this);
  question->setAttribute(Qt::WA_DeleteOnClose);
  connect(question, &BackupDiskQuestion::chosen, this, &MainWindow::backupDiskChosen);
  connect(question, &QDialog::rejected, this, &MainWindow::backupDiskQuestionCancelled);
  backupQuestion_ = question;
  question->open();
}
