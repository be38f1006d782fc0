/*
 * Builds a window that lists the bundled libraries, one box each, and unfolds a licence text
 * inside its box on demand. The static table behind items() drives everything: the constructor
 * makes a box per entry and records its button and text label in boxes_, and the entry's file name
 * ties the three together. The single optional open_ says which text is unfolded. Buttons only
 * change it through setOpenText(), and refresh() then brings every caption and text label into
 * line with it, reading the text from the application's resources at that moment. The constructor
 * must therefore fill boxes_ before it calls refresh().
 */
#include "app/screens/shell/licences_window.h"
#include "app/screens/shell/scrolling_page.h"

#include "app/screens/shell/rounded_box.h"
#include "app/screens/shell/theme.h"
#include "app/screens/shell/theme_sheets.h"
#include "common/edition.h"
#include "platform/file_manager.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStringDecoder>
#include <QUrl>
#include <QVBoxLayout>

// Kept outside the unnamed namespace below: Q_INIT_RESOURCE declares an external function, which
// inside a namespace would be looked up under the wrong name. The explicit call also keeps the
// resources registered when this code is linked from a static library, where the linker may drop
// their initialiser.
static void initLicenceResources() { Q_INIT_RESOURCE(licences); }

namespace {

const QString kMissing = QStringLiteral("Texte de la licence introuvable dans l'app : ");
// Both a resource name and a value of open_. It must differ from every Item::file, since that
// difference tells the build notes from a licence.
const QString kBuildNotes = QStringLiteral("ffmpeg-BUILD");
// Must stay the `file` of the FFmpeg entry in items(): the constructor and refresh() find the box
// that carries the build notes by comparing with it.
const QString kFFmpeg = QStringLiteral("licence-ffmpeg-LGPL-2.1");

// Configuration of the build (CMake cache values, see app/screens/shell/CMakeLists.txt): the publisher, its contact for
// source requests, its privacy page, its rights notice.
const QString kPublisher = QStringLiteral(VANTEL_PUBLISHER);
// QStringLiteral needs a quoted literal, so each of these macros has to expand to one, quotes
// included, or the file does not compile.
const QString kContact = QStringLiteral(VANTEL_CONTACT_EMAIL);
const QString kPrivacy = QStringLiteral(VANTEL_PRIVACY_URL);
const QString kNotice = QStringLiteral(VANTEL_RIGHTS_NOTICE);

// Gives nothing when the resource cannot be opened or is not valid UTF-8, so callers have one
// failure to handle. An empty resource is not a failure: it gives an empty string.
std::optional<QString> readResource(const QString& name) {
  initLicenceResources();
  QFile f(QStringLiteral(":/licences/") + name + QStringLiteral(".txt"));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = f.readAll();
  // Stateless makes a sequence cut off at the end of the data an error, instead of a remainder
  // kept for a next call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // The decoding happens on conversion to QString. With `auto` here, hasError() would be asked
  // before anything had been decoded.
  QString s = utf8.decode(bytes);
  if (utf8.hasError()) return std::nullopt;
  return s;
}

// A button rather than a link in a label, so it takes the keyboard and reports clicks like any
// other. The size 11 font is a default that the caller may replace, as the privacy link does.
QPushButton* linkButton(const QString& s, QWidget* parent) {
  auto* b = new QPushButton(s, parent);
  b->setFlat(true);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(Theme::font(11));
  b->setStyleSheet(Theme::textButtonSheet(Theme::accent(), QStringLiteral("text-align: left; padding: 0;")));
  return b;
}

bool webAddress(const QString& link) {
  const QUrl url(link, QUrl::StrictMode);
  return url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http") && !url.host().isEmpty();
}

}  // namespace

// Built on the first call and kept for the life of the program, so references into it stay valid.
// The order is the order of the boxes, and each `file` must be unique because boxes are looked up
// by it.
const QList<LicencesWindow::Item>& LicencesWindow::items() {
  static const QList<Item> list = {
      {QStringLiteral("FFmpeg (ffmpeg, ffprobe)"), QStringLiteral("5.1"),
       QStringLiteral("GNU LGPL 2.1 ou ultérieure (GPL 2 pour la construction Debian)"),
       QStringLiteral("Vignettes, proxys ProRes et lecture des vidéos. Programmes du paquet Debian, lancés à part, "
                      "code non modifié. Code source exact : https://sources.debian.org/src/ffmpeg/ (apt-get source "
                      "ffmpeg, avec la ligne de compilation)."),
       QStringLiteral("https://ffmpeg.org/legal.html"), kFFmpeg},
      {QStringLiteral("ExifTool"), QStringLiteral("12.57"),
       QStringLiteral("Mêmes conditions que Perl (Licence Artistique ou GNU GPL)"),
       QStringLiteral("Date de prise de vue, caméra, objectif, aperçus des photos RAW."),
       QStringLiteral("https://exiftool.org/"), QStringLiteral("licence-exiftool-Perl")},
      {QStringLiteral("SQLiteCpp"), QStringLiteral("3.2.1"), QStringLiteral("MIT"),
       QStringLiteral("Base de données de la bibliothèque de vantel."),
       QStringLiteral("https://github.com/SRombauts/SQLiteCpp"), QStringLiteral("licence-sqlitecpp-MIT")},
      {QStringLiteral("SQLite"), QStringLiteral("3.40"), QStringLiteral("Domaine public"),
       QStringLiteral("Moteur de la base de données, recherche plein texte."), QStringLiteral("https://sqlite.org/"),
       QStringLiteral("licence-sqlite-domaine-public")},
      {QStringLiteral("xxHash"), QStringLiteral("0.8"), QStringLiteral("BSD 2 clauses"),
       QStringLiteral("Empreintes pour vérifier chaque copie."), QStringLiteral("https://github.com/Cyan4973/xxHash"),
       QStringLiteral("licence-xxhash-BSD-2")},
      {QStringLiteral("Qt"), QStringLiteral("6.4"), QStringLiteral("GNU LGPL 3"),
       QStringLiteral("Fenêtres, images, réseau et fichiers de l'application. Bibliothèques du système, liées "
                      "dynamiquement, non modifiées."),
       QStringLiteral("https://www.qt.io/licensing/open-source-lgpl-obligations"), QStringLiteral("licence-qt-LGPL-3")},
      {QStringLiteral("QtKeychain"), QStringLiteral("0.13"), QStringLiteral("BSD 2 clauses"),
       QStringLiteral("Garde les secrets dans le trousseau de la session."),
       QStringLiteral("https://github.com/frankosterfeld/qtkeychain"), QStringLiteral("licence-qtkeychain-BSD-2")},
      {QStringLiteral("libarchive"), QStringLiteral("3.6"), QStringLiteral("BSD 2 clauses"),
       QStringLiteral("Archives zip des copies de la mémoire de l'app."), QStringLiteral("https://www.libarchive.org/"),
       QStringLiteral("licence-libarchive-BSD-2")},
      {QStringLiteral("libblkid (util-linux)"), QStringLiteral("2.38"), QStringLiteral("GNU LGPL 2.1 ou ultérieure"),
       QStringLiteral("Reconnaît chaque disque par son identifiant."),
       QStringLiteral("https://github.com/util-linux/util-linux"), QStringLiteral("licence-libblkid-LGPL-2.1")},
      {QStringLiteral("Bootstrap Icons"), QStringLiteral("1.13.2"), QStringLiteral("MIT"),
       QStringLiteral("Les symboles des écrans."), QStringLiteral("https://icons.getbootstrap.com/"),
       QStringLiteral("licence-bootstrap-icons-MIT")},
  };
  return list;
}

QString LicencesWindow::text(const Item& item) { return readResource(item.file).value_or(kMissing + item.link); }

QString LicencesWindow::buildNotes() { return readResource(kBuildNotes).value_or(kMissing); }

// With "Tous droits. Suite" the cut is at 11 and "Tous droits" remains. A final full stop with no
// space after it is not a cut, so "Tous droits." comes back whole.
QString LicencesWindow::copyright(const std::optional<QString>& notice) {
  const QString n = notice.value_or(kNotice);
  const qsizetype cut = n.indexOf(QStringLiteral(". "));
  return cut < 0 ? n : n.left(cut);
}

QString LicencesWindow::privacyURL() { return kPrivacy; }
QString LicencesWindow::contact() { return kContact; }

// Qt::Window makes this a separate window even with a parent, which still owns it. Nothing here
// asks for deletion on close, so closing only hides it and an unfolded text is still there when
// present() shows it again.
LicencesWindow::LicencesWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Licences et logiciels libres"));
  setObjectName(QStringLiteral("licences"));
  setMinimumSize(560, 480);
  resize(640, 720);

  // Escape and Ctrl+W close it, as they close the help window: without a window manager there is no other way.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
    connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);

  const ScrollingPage scrolling = scrollingPage(this, {20, 20, 20, 20}, 14);
  // Always shown, so that unfolding a long text does not make the bar appear, narrow the page and
  // wrap every label again.
  scrolling.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QWidget* page = scrolling.page;
  QVBoxLayout* column = scrolling.column;

  column->addWidget(Theme::label(QStringLiteral("Licences et logiciels libres"),
                                 {.size = 24, .weight = QFont::Bold, .wrap = true, .plain = true}, page));
  column->addWidget(
      Theme::label(copyright(), {.size = 14, .weight = QFont::DemiBold, .wrap = true, .plain = true}, page));
  column->addWidget(
      Theme::label(Edition::name +
                       QStringLiteral(" inclut ces logiciels libres. Merci à leurs auteurs. Question sur le "
                                      "code source : ") +
                       kContact,
                   {.size = 13,
                    .colour = Theme::secondary(),
                    .wrap = true,
                    .plain = true,
                    .select = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard},
                   page));
  auto* privacy = new QWidget(page);
  auto* privacyRow = new QHBoxLayout(privacy);
  privacyRow->setContentsMargins(0, 0, 0, 0);
  privacyRow->setSpacing(4);
  privacyRow->addWidget(Theme::label(Edition::name + QStringLiteral(" n'envoie aucune donnée à ") + kPublisher +
                                         QStringLiteral(". Détails :"),
                                     {.size = 12, .wrap = true, .plain = true}, privacy));
  // Maximum keeps the sentence no wider than its text, so the link follows it directly and the
  // stretch takes the rest of the row. Wrapping goes off because a wrapping label may ask for less
  // than its full line. Both lines expect the label to be the row's first item.
  privacyRow->itemAt(0)->widget()->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
  qobject_cast<QLabel*>(privacyRow->itemAt(0)->widget())->setWordWrap(false);
  QPushButton* policy = linkButton(QStringLiteral("politique de confidentialité"), privacy);
  policy->setFont(Theme::font(12));
  connect(policy, &QPushButton::clicked, this, [] { FileManager::openLink(QUrl(kPrivacy)); });
  privacyRow->addWidget(policy);
  privacyRow->addStretch(1);
  column->addWidget(privacy);

  for (const Item& item : items()) {
    QColor fill = Theme::text();
    fill.setAlphaF(0.05f);
    auto* box = new RoundedBox(10, fill, Qt::transparent, page);
    box->setObjectName(item.file);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(14, 14, 14, 14);
    v->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(Theme::label(item.name + u' ' + item.version,
                                 {.size = 14, .weight = QFont::DemiBold, .wrap = true, .plain = true}, box),
                    1);
    head->addWidget(
        Theme::label(item.licence,
                     {.size = 11, .weight = QFont::DemiBold, .colour = Theme::accent(), .wrap = true, .plain = true},
                     box),
        0, Qt::AlignTop);
    v->addLayout(head);
    v->addWidget(Theme::label(
        item.role,
        {.size = 12, .wrap = true, .plain = true, .select = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard},
        box));
    auto* links = new QHBoxLayout;
    links->setSpacing(14);
    // An entry whose link is not a web address gets no site button; its licence button is still
    // made.
    if (webAddress(item.link)) {
      QPushButton* site = linkButton(item.link, box);
      const QString link = item.link;
      connect(site, &QPushButton::clicked, this, [link] { FileManager::openLink(QUrl(link)); });
      links->addWidget(site);
    }
    // Made without a caption: refresh() sets it, according to what is open.
    QPushButton* read = linkButton(QString(), box);
    const QString file = item.file;
    // open_ is read at the click, not now. Clicking the open entry's button folds it; clicking
    // another's replaces the value, which folds the first.
    connect(read, &QPushButton::clicked, this,
            [this, file] { setOpenText(open_ == file ? std::nullopt : std::optional<QString>(file)); });
    links->addWidget(read);
    if (item.file == kFFmpeg) {
      build_ = linkButton(QString(), box);
      connect(build_, &QPushButton::clicked, this,
              [this] { setOpenText(open_ == kBuildNotes ? std::nullopt : std::optional<QString>(kBuildNotes)); });
      links->addWidget(build_);
    }
    links->addStretch(1);
    v->addLayout(links);
    // One label per box. In FFmpeg's box it serves both the licence and the build notes, which is
    // why they are never shown together.
    QLabel* shown = Theme::label(
        QString(),
        {.size = 11, .wrap = true, .plain = true, .select = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard},
        box);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    // Where the named family is not installed, the hint asks for another fixed-width font, which
    // keeps the texts' alignment.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    shown->setFont(mono);
    shown->setMargin(10);
    // A label does not paint its own background by default; without this the palette colour set
    // below would not show.
    shown->setAutoFillBackground(true);
    QPalette p = shown->palette();
    p.setColor(QPalette::Window, Theme::field());
    shown->setPalette(p);
    shown->hide();
    v->addWidget(shown);
    // The pointers are not owned: the widgets belong to the box and live as long as the window.
    boxes_.append({item.file, read, shown});
    column->addWidget(box);
  }
  column->addStretch(1);
  refresh();
}

// show() alone leaves a minimised window minimised and does nothing for one already visible behind
// others, hence the restoring first and the raising and activation after.
void LicencesWindow::present() {
  if (isMinimized()) showNormal();
  show();
  raise();
  activateWindow();
}

// Sets, does not toggle: the same name again keeps the text open and reads it again. A name that
// matches neither a box nor the build notes folds everything.
void LicencesWindow::setOpenText(const std::optional<QString>& file) {
  open_ = file;
  refresh();
}

QPushButton* LicencesWindow::licenceButton(const QString& file) const {
  for (const Box& b : boxes_)
    if (b.file == file) return b.licence;
  return nullptr;
}

// isHidden() rather than !isVisible(): a child of a window not yet shown is never visible, but it
// is hidden only when told to be. The answer is thus right before the window opens. For FFmpeg it
// may be the build notes.
std::optional<QString> LicencesWindow::shownText(const QString& file) const {
  for (const Box& b : boxes_)
    if (b.file == file && !b.text->isHidden()) return b.text->text();
  return std::nullopt;
}

void LicencesWindow::refresh() {
  for (const Box& b : boxes_) {
    // Dereferenced below without a check: boxes_ is filled from items(), which never changes, so
    // the entry is found.
    const auto it = std::find_if(items().begin(), items().end(), [&](const Item& i) { return i.file == b.file; });
    b.licence->setText(open_ == b.file ? QStringLiteral("Masquer la licence") : QStringLiteral("Lire la licence"));
    // Every box has this button: heard with its component, one alike to the next otherwise.
    b.licence->setAccessibleName(b.licence->text() + QStringLiteral(" : ") + it->name);
    // With the build notes open, FFmpeg's text is shown while its licence button still offers to
    // read the licence; clicking that swaps one text for the other.
    const bool buildShown = open_ == kBuildNotes && b.file == kFFmpeg;
    const bool shown = open_ == b.file || buildShown;
    if (shown) {
      b.text->setText(buildShown ? buildNotes() : text(*it));
    } else {
      b.text->clear();  // read again at each unfolding, never kept
    }
    b.text->setVisible(shown);
  }
  // Stays null when no entry of the table is FFmpeg's.
  if (build_)
    build_->setText(open_ == kBuildNotes ? QStringLiteral("Masquer la compilation")
                                         : QStringLiteral("Comment il a été compilé"));
}
