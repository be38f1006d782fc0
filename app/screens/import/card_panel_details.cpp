/*
 * Builds the card's detail rows once, in the constructor, then has refresh() fill, show or hide
 * them from the models and the plan. What the user types goes straight to CardsModel, and
 * refresh() writes the model's values back into the same fields, so the model holds the names and
 * the fields only mirror them. The folder rows hold views made by functions from the services,
 * which lend() wraps in a titled row under a key. The closing lines come from summary(), which
 * works on its arguments alone and reads no widget or model.
 */
#include "app/screens/import/card_panel_details.h"

#include "app/screens/import/lent_view.h"
#include "app/screens/import/screen_widgets.h"
#include "app/model/cards_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/screens/shell/detail_row.h"
#include "app/screens/shell/help_bubble.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "common/shown_name.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QVBoxLayout>

using namespace ScreenWidgets;

namespace {

// A path without a slash comes back whole: "A/B" gives "B", and "B" gives "B".
QString lastComponent(const QString& path) { return path.section(QLatin1Char('/'), -1); }

// "A/B/x.mp4" gives "A/B"; a bare file name gives an empty string, so files at the root of the
// target share one empty key in summary().
QString parentFolder(const QString& path) {
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : path.left(slash);
}

// The placeholder may be empty here: the card name's is set by refresh(), since it depends on the
// card shown.
QLineEdit* nameField(const QString& heard, const QString& placeholder, int width, const QString& help,
                     QWidget* parent) {
  auto* field = new QLineEdit(parent);
  // Named once: a name taken from the placeholder would be an example, or the name of the card shown before.
  field->setAccessibleName(heard);
  field->setPlaceholderText(placeholder);
  field->setFixedWidth(width);
  field->setStyleSheet(Theme::lineEditSheet());
  helpAide(field, help);
  return field;
}

// Setting a line edit's text moves its cursor to the end and clears its undo history. Skipping
// equal text lets a refresh run while someone types in the middle of a name without disturbing
// them.
void setField(QLineEdit* field, const QString& text) {
  if (field->text() != text) field->setText(text);
}

}  // namespace

// The models and services are kept by reference and must outlive this widget. The rows are added
// in the order they are read, and none gets its state here: that waits for the first refresh().
CardPanelDetails::CardPanelDetails(CardsModel& cards, const ProjectsModel& projects, const LibraryModel& library,
                                   ImportScreenServices& services, QWidget* parent)
    : QWidget(parent), cards_(cards), projects_(projects), library_(library), services_(services) {
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(14);

  auto* names = new QWidget(this);
  auto* namesRow = new QHBoxLayout(names);
  namesRow->setContentsMargins(0, 0, 0, 0);
  namesRow->setSpacing(8);
  cardName_ = nameField(QStringLiteral("Nom de la carte"), QString(), 130, QStringLiteral("Nom de la carte"), names);
  cardName_->setObjectName(QStringLiteral("cardName"));
  camera_ = nameField(QStringLiteral("Caméra"), QStringLiteral("R5C"), 70, QStringLiteral("Caméra"), names);
  camera_->setObjectName(QStringLiteral("cameraName"));
  operator_ =
      nameField(QStringLiteral("Cadreur"), QStringLiteral("Cadreur"), 120, QStringLiteral("Qui a tourné ?"), names);
  operator_->setObjectName(QStringLiteral("cardOperator"));
  namesRow->addWidget(cardName_);
  namesRow->addWidget(camera_);
  namesRow->addWidget(operator_);
  // textEdited fires for the user's edits only, not for setText(), so the values refresh() writes
  // into the fields do not come back to the model as edits.
  connect(cardName_, &QLineEdit::textEdited, &cards_, &CardsModel::setCardName);
  connect(camera_, &QLineEdit::textEdited, &cards_, &CardsModel::setCameraName);
  connect(operator_, &QLineEdit::textEdited, &cards_, &CardsModel::setCardOperator);
  rows_->addWidget(new DetailRow(QStringLiteral("Carte"), names, this));

  noProject_ = new DetailRow(QStringLiteral("Dossier"),
                             Theme::label(QStringLiteral("Choisis d'abord un projet."),
                                          {.size = 12, .colour = Theme::secondary(), .plain = true}),
                             this);
  noProject_->setObjectName(QStringLiteral("noProject"));
  rows_->addWidget(noProject_);

  // The lent views get their places in the layout now, while still without content, so that a row
  // made later by lend() appears in the right position.
  base_ = new LentView(this);
  rows_->addWidget(base_);
  byDay_ = new QCheckBox(QStringLiteral("Un par jour et par caméra"));
  byDay_->setObjectName(QStringLiteral("byDay"));
  byDay_->setFont(Theme::font(13));
  // clicked, not toggled: refresh() calls setChecked(), which would otherwise write the model's
  // own value back through the services.
  connect(byDay_, &QCheckBox::clicked, this, [this](bool on) { services_.setByDay(on); });
  byDayRow_ = new DetailRow(QStringLiteral("Sous-dossiers"), byDay_, this);
  rows_->addWidget(byDayRow_);
  footage_ = new LentView(this);
  rows_->addWidget(footage_);
  photos_ = new LentView(this);
  rows_->addWidget(photos_);

  auto* summary = new QWidget(this);
  auto* lines = new QVBoxLayout(summary);
  lines->setContentsMargins(0, 0, 0, 0);
  lines->setSpacing(4);
  copyLine_ = Theme::label(QString(), {.size = 13, .wrap = true, .plain = true}, summary);
  copyLine_->setObjectName(QStringLiteral("copyLine"));
  folderLine_ =
      Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true, .plain = true}, summary);
  folderLine_->setObjectName(QStringLiteral("folderLine"));
  keywordLine_ =
      Theme::label(QString(), {.size = 12, .colour = Theme::secondary(), .wrap = true, .plain = true}, summary);
  keywordLine_->setObjectName(QStringLiteral("keywordLine"));
  for (QLabel* l : {copyLine_, folderLine_, keywordLine_}) lines->addWidget(l);
  summary->setMinimumWidth(300);
  summaryRow_ = new DetailRow(QStringLiteral("Résumé"), summary, this);
  summaryRow_->setObjectName(QStringLiteral("summary"));
  rows_->addWidget(summaryRow_);
}

// The row function captures `title` and `make` by reference, so it is valid only until this call
// returns; update() has to use it at once, not keep it for later.
void CardPanelDetails::lend(LentView* place, bool wanted, const QString& title, const QString& key,
                            const std::function<QWidget*()>& make) {
  // Stays empty when there is no function to make the view, so update() receives an empty function
  // rather than one that would fail when called.
  std::function<QWidget*()> row;
  if (make) row = [&title, &make] { return new DetailRow(title, make()); };
  place->update(wanted, key, row);
}

// The typed name wins, trimmed and in capitals: " r5c " gives "R5C", while the field itself keeps
// what was typed. A name of spaces alone counts as none. The card's suggestion is then used as it
// stands, and without a card or a suggestion the result is empty.
QString CardPanelDetails::camera() const {
  QString typed = cards_.cameraName().trimmed().toUpper();
  if (!typed.isEmpty()) return typed;
  if (cards_.card()) return cards_.card()->inspection.suggestedCamera.value_or(QString());
  return QString();
}

// For three videos, one sound file and two photos, the copy line counts 4 "vidéo" and 2 "photo",
// joined by « et ».
CardPanelDetails::Summary CardPanelDetails::summary(const IngestPlan& plan,
                                                    const QList<ImportScreenServices::Keyword>& keywords) {
  Summary s;
  int footage = 0;
  int photos = 0;
  QMap<QString, int> groups;  // folder → copies, ordered by code value
  for (const PlannedCopy& copy : plan.copies) {
    const MediaKind kind = copy.source.kind;
    // Skipped before any counting, so sidecars change neither the totals nor the folder counts,
    // and a folder that would receive nothing else is not named.
    if (kind == MediaKind::sidecar) continue;
    if (kind == MediaKind::video || kind == MediaKind::audio) ++footage;
    if (kind == MediaKind::photo) ++photos;
    // The first file of a folder creates its entry at 0 before the increment.
    ++groups[parentFolder(copy.relativeTarget)];
  }

  QStringList parts;
  if (footage >= 1) parts << counted(footage, QStringLiteral("vidéo"));
  if (photos >= 1) parts << counted(photos, QStringLiteral("photo"));
  const int skipped = int(plan.skipped.size());
  // Files already saved are mentioned on the line only beside something to copy. When all of them
  // are skipped the line says there is nothing to copy, and the help text still lists them.
  if (parts.isEmpty()) {
    s.copyLine = QStringLiteral("Rien à copier.");
  } else {
    s.copyLine = parts.join(QStringLiteral(" et ")) + QStringLiteral(" à copier");
    if (skipped > 0)
      s.copyLine += QStringLiteral(" · ") + counted(skipped, QStringLiteral("déjà sauvegardé")) +
                    QStringLiteral(" (pas recopiés)");
  }
  QStringList skippedPaths;
  // The help stops at 40 paths to stay readable: with exactly 40 there is no ellipsis, with 41 the
  // last one is replaced by it.
  for (int i = 0; i < skipped && i < 40; ++i) skippedPaths << plan.skipped[i].relativePath;
  s.copyHelp = skippedPaths.join(QLatin1Char('\n'));
  if (skipped > 40) s.copyHelp += QStringLiteral("\n…");

  if (!groups.isEmpty()) {
    // The map sorts its keys, so the same plan names the same two folders each time, whatever the
    // order of its copies. With four folders, the line gives the last component of the first two
    // and counts 2 others; the help has each full path with its number of files.
    const QStringList folders = groups.keys();
    QString line = QStringLiteral("Dans ") + lastComponent(folders[0]);
    if (folders.size() >= 2) line += QStringLiteral(" et ") + lastComponent(folders[1]);
    if (folders.size() >= 3) line += QStringLiteral(" et ") + counted(int(folders.size()) - 2, QStringLiteral("autre"));
    s.folderLine = line;
    QStringList help;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it)
      help << it.key() + QStringLiteral("  (") + QString::number(it.value()) + QLatin1Char(')');
    s.folderHelp = help.join(QLatin1Char('\n'));
  }

  if (!keywords.isEmpty()) {
    QStringList names;
    for (const ImportScreenServices::Keyword& k : keywords) names << k.name;
    // mid(0, 4) accepts shorter lists. Six keywords show four names and count 2 others, while the
    // help names all six.
    QString line = QStringLiteral("Mots-clés ajoutés tout seuls : ") + names.mid(0, 4).join(QStringLiteral(", "));
    if (names.size() >= 5) line += QStringLiteral(" et ") + counted(int(names.size()) - 4, QStringLiteral("autre"));
    s.keywordLine = line;
    s.keywordHelp = names.join(QStringLiteral(", "));
  }
  return s;
}

// Safe to repeat: fields are rewritten only when their text differs, and the lent views are passed
// a key that tells whether their inputs changed.
void CardPanelDetails::refresh(const std::optional<IngestPlan>& plan) {
  const std::optional<DetectedCard>& card = cards_.card();
  // An empty name field thus shows the card's volume name as a hint, without it becoming the
  // recorded name.
  cardName_->setPlaceholderText(card ? ShownName::of(card->volumeName) : QString());
  setField(cardName_, cards_.cardName());
  setField(camera_, cards_.cameraName());
  setField(operator_, cards_.cardOperator());

  // An open event stands in for a selected project: either one is enough for the folder rows, but
  // the choice of one folder per day is offered only outside an event.
  const bool inEvent = library_.event().has_value();
  const bool noProject = !cards_.selectedProject() && !inEvent;
  setShown(noProject_, noProject);
  const ImportScreenServices::Views& views = services_.views;
  const QString cam = camera();
  // Without a card there is nothing to count, so a fixed count lets the same tests below decide
  // the two media rows.
  const DetectedCard::Count count = card ? card->count() : DetectedCard::Count{1, 0, 0};
  // The key is constant because this view is not given the camera; the two pickers below use the
  // camera as theirs, so that a new name has them made again.
  lend(base_, !noProject, QStringLiteral("Tout l'import"), QString(), views.importBaseField);
  setShown(byDayRow_, !noProject && !inEvent);
  byDay_->setChecked(projects_.byDay());
  // Gives an empty function when the services have no picker, which lend() passes on as such. The
  // inner function copies `photos` and `cam`, and refers to the views held by the services.
  auto picker = [&](bool photos) -> std::function<QWidget*()> {
    if (!views.rushFolderPicker) return {};
    return [&views, photos, cam] { return views.rushFolderPicker(photos, cam); };
  };
  lend(footage_, !noProject && count.video + count.audio >= 1, QStringLiteral("Vidéos et sons"), cam, picker(false));
  lend(photos_, !noProject && count.photo >= 1, QStringLiteral("Photos"), cam, picker(true));

  setShown(summaryRow_, plan.has_value());
  // The summary's labels keep their former texts here, which do not show because their row has
  // just been hidden.
  if (!plan) return;
  // Automatic keywords are worked out from the card; without one, the empty list leaves the
  // keyword line absent.
  const Summary s = summary(*plan, card ? services_.autoKeywords(*card) : QList<ImportScreenServices::Keyword>());
  setText(copyLine_, s.copyLine);
  setHelp(copyLine_, s.copyHelp);
  // An absent line is both hidden and emptied, so no text from an earlier plan stays in the label.
  setShown(folderLine_, s.folderLine.has_value());
  setText(folderLine_, s.folderLine.value_or(QString()));
  setHelp(folderLine_, s.folderHelp);
  setShown(keywordLine_, s.keywordLine.has_value());
  setText(keywordLine_, s.keywordLine.value_or(QString()));
  setHelp(keywordLine_, s.keywordHelp);
}
