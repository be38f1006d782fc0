/*
 * Lets the user choose or remove the LUT whose path is kept in the settings. A chosen file is
 * tried in the background by chosen() and its path is recorded only if it loads, while removal
 * records an empty path. Neither writes the name label directly: settingsChanged leads to
 * refresh(), so a change made elsewhere shows here too.
 */
#include "app/screens/player/preview_lut_section.h"

#include "app/model/settings_model.h"
#include "app/player/player_model.h"
#include "app/screens/settings/block_header.h"
#include "app/screens/shell/closing_file_dialog.h"
#include "app/screens/shell/theme.h"
#include "platform/async.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

const QString PreviewLUTSection::icon = QStringLiteral("camera.filters");
const QString PreviewLUTSection::title = QStringLiteral("Aperçu des images Log");
const QString PreviewLUTSection::line = QStringLiteral(
    "Une LUT (.cube) rend les images Log lisibles dans le lecteur de Vantel. Les fichiers ne sont jamais modifiés.");

PreviewLUTSection::PreviewLUTSection(SettingsModel& settings, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      name_(new QLabel(this)),
      choose_(new QPushButton(QStringLiteral("Choisir une LUT…"), this)),
      remove_(new QPushButton(QStringLiteral("Retirer"), this)),
      message_(new QLabel(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new BlockHeader(icon, title, line, this));
  auto* row = new QHBoxLayout;
  row->addWidget(name_);
  row->addStretch(1);
  row->addWidget(choose_);
  row->addWidget(remove_);
  column->addLayout(row);
  column->addWidget(message_);
  QFont font = name_->font();
  font.setPixelSize(13);
  name_->setFont(font);
  QFont caption = message_->font();
  caption.setPixelSize(11);
  message_->setFont(caption);
  Theme::setColour(message_, Theme::orange());
  message_->setWordWrap(true);
  message_->hide();

  connect(choose_, &QPushButton::clicked, this, [this] {
    // open() returns at once, so the dialog lives on the heap and deletes itself when closed.
    auto* dialog = new ClosingFileDialog(this, choose_->text());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(QStringLiteral("LUT (*.cube)"));
    dialog->setWindowModality(Qt::ApplicationModal);
    // Emitted only when a file is accepted; cancelling leaves the settings as they are.
    connect(dialog, &QFileDialog::fileSelected, this, &PreviewLUTSection::chosen);
    dialog->open();
  });
  connect(remove_, &QPushButton::clicked, this, [this] {
    // Clears the refusal of an earlier file, which would make no sense beside "Aucune LUT".
    message_->hide();
    message_->clear();
    settings_.changeSettings([](AppSettings& s) { s.previewLUTPath.clear(); });
  });
  connect(&settings_, &SettingsModel::settingsChanged, this, &PreviewLUTSection::refresh);
  // No signal has come yet, so the first display is made by hand.
  refresh();
}

void PreviewLUTSection::chosen(const QString& path) {
  if (path.isEmpty()) return;
  // The table is read off the main thread; the record changes only once it reads well.
  Async::run(
      this, [path] { return PlayerModel::loadLUT(path).has_value(); },
      [this, path](bool readable) {
        // The path was captured by value, because chosen() has returned by the time the result
        // arrives. Only the success of the load is used here; the table itself is dropped.
        if (readable) {
          message_->hide();
          message_->clear();
          settings_.changeSettings([&](AppSettings& s) { s.previewLUTPath = path; });
        } else {
          // The settings are not touched on this side, so the previous LUT stays in use and its
          // name stays displayed above the message.
          message_->setText(QStringLiteral("Cette LUT n'est pas lisible : seules les LUT 3D .cube sont acceptées."));
          message_->show();
        }
      });
}

void PreviewLUTSection::refresh() {
  const QString path = settings_.settings().previewLUTPath;
  const bool set = !path.isEmpty();
  // Only the last part of the path is shown: a file in any folder reads as "name.cube".
  name_->setText(set ? QFileInfo(path).fileName() : QStringLiteral("Aucune LUT"));
  Theme::setColour(name_, set ? Theme::text() : Theme::secondary());
  // With no LUT set there is nothing to remove, so the button goes away.
  remove_->setVisible(set);
}
