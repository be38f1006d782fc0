/*
 * Builds the rows that decide how a card is read, copied, named and ejected, and ties them to the
 * settings record. Toggles, picker and stepper each receive one function that reads the record and
 * one that writes it, so the record holds the value and the widget merely shows it. Rows that
 * depend on other settings are shown or hidden by callbacks registered with onRefresh. The
 * constructor ends with a refresh, because those callbacks use widgets built along the way. The
 * cameras' RAW choice opens in a separate sheet that edits the same record.
 */
#include "app/screens/settings/import_page.h"

#include "app/settings/import_options.h"
#include "app/screens/settings/advanced_options.h"
#include "app/screens/settings/block_header.h"
#include "app/screens/settings/setting_label.h"
#include "app/screens/shell/assistant_sheet.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/theme.h"
#include "core/ingest/ingest_renamer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

ImportPage::ImportPage(const SettingsParts& parts, QWidget* parent) : SettingsPage(parts, parent) {
  SettingsGroup* top = section(std::nullopt);
  addRow(top, new BlockHeader(QStringLiteral("sdcard"), QStringLiteral("Import"),
                              QStringLiteral("Ce que fait Vantel avec chaque carte. Les pastilles de l'écran d'import "
                                             "changent seulement la carte en cours.")));
  // The reader and writer capture nothing and work on the record handed to them, so they stay
  // valid however long the page keeps them.
  reread_ = toggle(
      top, QStringLiteral("Relire la carte avant « formatable »"),
      QStringLiteral("Plus sûr si un lecteur de cartes est douteux : la carte est relue en même temps que "
                     "les copies et comparée. L'import est un peu plus long. Éteint : aussi rapide qu'avant."),
      [](const AppSettings& s) { return s.rereadCard; }, [](AppSettings& s, bool on) { s.rereadCard = on; });
  reread_->setObjectName(QStringLiteral("rereadCard"));
  toggle(
      top, QStringLiteral("Éjecter la carte"),
      QStringLiteral("Quand toutes ses copies sont vérifiées et qu'elle peut être formatée."),
      [](const AppSettings& s) { return s.ejectWhenDone; }, [](AppSettings& s, bool on) { s.ejectWhenDone = on; })
      ->setObjectName(QStringLiteral("ejectWhenDone"));

  // The fold must exist before the sections below, which pass fold_->content() as the place they
  // are built in; the section above stays outside it.
  fold_ = new AdvancedOptions(QStringLiteral("optionsAvancees.import"), this);
  column()->addWidget(fold_);

  // Names of the copies.
  SettingsGroup* names = section(QStringLiteral("Noms des copies"), fold_->content());
  toggle(
      names, QStringLiteral("Rapport de copie"), QStringLiteral("Un fichier texte dans 6-DOCUMENTS/LOGS INGEST."),
      [](const AppSettings& s) { return s.writeReport; }, [](AppSettings& s, bool on) { s.writeReport = on; })
      ->setObjectName(QStringLiteral("writeReport"));
  // The help text says this report needs the copy report, but the row writes officialReport alone;
  // the two flags are stored independently.
  toggle(
      names, QStringLiteral("Rapport officiel (PDF et ASC MHL)"),
      QStringLiteral("En plus : un PDF à remettre à un client ou une production (6-DOCUMENTS/LOGS INGEST) et la liste "
                     "de contrôle ASC MHL (dossier ascmhl du projet). Demande le rapport de copie."),
      [](const AppSettings& s) { return s.officialReport; }, [](AppSettings& s, bool on) { s.officialReport = on; })
      ->setObjectName(QStringLiteral("officialReport"));
  toggle(
      names, QStringLiteral("Date de la copie"),
      QStringLiteral("Par défaut chaque copie garde la date de la carte. Coché : la date du jour de la copie."),
      [](const AppSettings& s) { return s.useCopyDate; }, [](AppSettings& s, bool on) { s.useCopyDate = on; })
      ->setObjectName(QStringLiteral("useCopyDate"));
  toggle(
      names, QStringLiteral("Renommer les copies"),
      QStringLiteral("Les copies changent de nom, les fichiers de la carte jamais."),
      [](const AppSettings& s) { return s.renameCopies; }, [](AppSettings& s, bool on) { s.renameCopies = on; })
      ->setObjectName(QStringLiteral("renameCopies"));

  // Each choice pairs a label with the pattern it stores. The custom entry carries an empty string
  // instead of a pattern, and both functions below rely on that to tell it from a preset.
  pattern_ = picker(
      names,
      new SettingLabel(QStringLiteral("Modèle de nom"),
                       QStringLiteral("Le nom d'origine reste dans le rapport de copie.")),
      [] {
        QList<Choice> choices;
        for (const IngestRenamer::Preset& p : IngestRenamer::presets()) choices.append({p.label, p.pattern});
        choices.append({QStringLiteral("Personnalisé…"), QString()});
        return choices;
      },
      [this] {
        // this->parts() is needed because the constructor's parameter of the same name hides the
        // method, and this lambda runs after the constructor's argument may be gone.
        const QString stored = this->parts().record().renamePattern;
        // The custom row further down asks customMode with the same two values, so the selected
        // entry and the row's visibility agree.
        return QVariant(ImportOptions::customMode(customRename_, stored) ? QString() : stored);
      },
      [this](const QVariant& v) {
        const QString chosen = v.toString();
        // Choosing the custom entry sets the flag and leaves the stored pattern alone, so the user
        // starts editing from the pattern in use. Choosing a preset clears the flag and stores its
        // pattern.
        customRename_ = chosen.isEmpty();
        if (!chosen.isEmpty()) change([&](AppSettings& s) { s.renamePattern = chosen; });
        // Called explicitly because the custom choice changes no setting, yet the row with the
        // text field has to appear.
        refresh();
      });
  pattern_->setObjectName(QStringLiteral("namePattern"));
  // The index equals the number of presets, which puts the line after the last preset and before
  // the custom entry.
  pattern_->insertSeparator(int(IngestRenamer::presets().size()));
  custom_ = new QLineEdit;
  custom_->setObjectName(QStringLiteral("customPattern"));
  custom_->setPlaceholderText(IngestRenamer::defaultPattern);
  helpAide(custom_, QStringLiteral("Morceaux possibles : {projet} {date} {camera} {num} {nom} (nom d'origine)."));
  QWidget* customRow = addRow(names, custom_);
  // textEdited fires for the user's typing and not for setText, so filling the field from the
  // record does not write back. Each keystroke is stored as typed, including an empty text.
  connect(custom_, &QLineEdit::textEdited, this,
          [this](const QString& text) { change([&](AppSettings& s) { s.renamePattern = text; }); });
  // picker returns the combo box; hiding the setting with its label takes the whole row around it.
  QWidget* patternRow = rowOf(pattern_);
  onRefresh([this, patternRow, customRow] {
    const AppSettings& s = this->parts().record();
    const bool custom = ImportOptions::customMode(customRename_, s.renamePattern);
    // With renaming off both rows are hidden. With renaming on and a preset chosen the picker
    // shows alone; with the custom entry the text field joins it.
    patternRow->setVisible(s.renameCopies);
    customRow->setVisible(s.renameCopies && custom);
    // The text is set only when it differs, since setText moves the cursor to the end and would
    // disturb someone typing in the middle of the pattern.
    if (custom_->text() != s.renamePattern) {
      const QSignalBlocker block(custom_);
      custom_->setText(s.renamePattern);
    }
    // The separator the picker's redraw may have dropped with its items.
    if (pattern_->count() == IngestRenamer::presets().size() + 1) {
      // Without its separator the list holds the presets plus the custom entry: with 4 presets, a
      // count of 5 means it is gone and 6 that it is there. Inserting it above a selected custom
      // entry shifts the current index, and the blocker keeps that from being signalled as a
      // change.
      const QSignalBlocker block(pattern_);
      pattern_->insertSeparator(int(IngestRenamer::presets().size()));
    }
  });

  // Photos.
  SettingsGroup* photos = section(QStringLiteral("Photos"), fold_->content());
  // This row and the one after it carry the same title and stand for one setting in two states: an
  // explanation while no camera is known, then the count with its button.
  auto* emptyLabel =
      new SettingLabel(QStringLiteral("Photos : ne copier que le RAW"),
                       QStringLiteral(
                           "S'active à l'import quand une carte a des RAW + JPEG/HEIF (pastille « RAW seulement »)."));
  QWidget* emptyRow = addRow(photos, emptyLabel, nullptr);
  auto* countBox = new QWidget;
  auto* countLine = new QHBoxLayout(countBox);
  countLine->setContentsMargins(0, 0, 0, 0);
  countLine->setSpacing(10);
  auto* count = note(QString(), countBox);
  count->setObjectName(QStringLiteral("rawOnlyCount"));
  count->setFont(Theme::font(13));
  countLine->addWidget(count);
  rawButton_ = new QPushButton(QStringLiteral("Modifier…"), countBox);
  rawButton_->setObjectName(QStringLiteral("rawOnlyCameras"));
  countLine->addWidget(rawButton_);
  // The label and button share countBox, so the row has a single control and both disappear with
  // it.
  QWidget* listRow =
      addRow(photos,
             new SettingLabel(QStringLiteral("Photos : ne copier que le RAW"),
                              QStringLiteral(
                                  "Quand un JPEG/HEIF jumeau existe, il reste sur la carte, rien n'est effacé.")),
             countBox);
  connect(rawButton_, &QPushButton::clicked, this, &ImportPage::showRawCameras);
  addRow(photos,
         note(QStringLiteral("Le dossier des copies se choisit à l'import, dans la barre « Nom du dossier ». Il "
                             "est retenu pour chaque projet."),
              nullptr));
  // The conditions are opposites, so exactly one of the two rows is left visible. The map counts
  // as filled once it has a camera, even if its value is off.
  onRefresh([this, emptyRow, listRow, count] {
    const QMap<QString, bool>& cameras = this->parts().record().rawOnlyCameras;
    emptyRow->setVisible(cameras.isEmpty());
    listRow->setVisible(!cameras.isEmpty());
    count->setText(ImportOptions::rawOnlyCount(cameras));
  });

  // Copies.
  SettingsGroup* copies = section(QStringLiteral("Copies"), fold_->content());
  // The reader clamps to the stepper's own range: a stored 0 is shown as 1 and a stored 9 as 4.
  // Reading leaves the record as it was; the writer stores the value it is given.
  stepper(
      copies, [](qint64 v) { return QStringLiteral("Cartes copiées en même temps · ") + QString::number(v); },
      QStringLiteral("Les autres attendent leur tour dans la file."), 1, 4, 1,
      [](const AppSettings& s) { return std::clamp<qint64>(s.parallelImports, 1, 4); },
      [](AppSettings& s, qint64 v) { s.parallelImports = v; })
      ->setObjectName(QStringLiteral("parallelImports"));

  column()->addStretch(1);
  refresh();
}

void ImportPage::showRawCameras() {
  // A view of its own: its toggles follow the record like the page's.
  struct Toggles : SettingsPage {
    // The rows are made once, from the cameras known at construction, so a camera recorded while
    // the sheet is open gets its row the next time it is opened. Each lambda copies the camera's
    // name because it outlives the loop. The reader falls back to off without adding an entry,
    // while the writer inserts the camera if it is absent.
    Toggles(const SettingsParts& h, QWidget* p) : SettingsPage(h, p) {
      SettingsGroup* g = section(std::nullopt);
      for (const QString& camera : ImportOptions::sortedCameras(h.record().rawOnlyCameras))
        toggle(
            g, camera, QString(), [camera](const AppSettings& s) { return s.rawOnlyCameras.value(camera, false); },
            [camera](AppSettings& s, bool on) { s.rawOnlyCameras[camera] = on; });
      refresh();
    }
  };
  auto* sheet = new Shell::AssistantSheet(
      QStringLiteral("Photos : ne copier que le RAW"),
      QStringLiteral("Pour chaque appareil déjà vu. Un nouvel appareil commence éteint ; la pastille de l'import le "
                     "change aussi."),
      {}, new Toggles(parts(), nullptr), window());
  sheet->setObjectName(QStringLiteral("rawCamerasSheet"));
  // open() returns at once, so the sheet has to live on the heap and delete itself when closed.
  // Each click on the button builds a new one from the current record.
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->open();
}
