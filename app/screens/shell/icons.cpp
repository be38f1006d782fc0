/*
 * Turns symbol names into drawings in a single colour. A constant table gives the SVG file for a
 * name, resource() makes its path, and render() paints the file's shape in the colour asked for.
 * icon() wraps path and colour in an engine that renders anew at each request, while pixmap()
 * renders once, straight away. Both get their path from resource(), which also registers the
 * bundled files on its first call, so that call has to come before any rendering. An unmapped name
 * gives a warning and an empty result.
 */
#include "app/screens/shell/icons.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtDebug>

// Stands outside every namespace because Q_INIT_RESOURCE declares a global function and doesn't
// work inside one.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace {

// Symbol name → bootstrap-icons file (without ".svg").
const QHash<QString, QString>& table() {
  // Built at the first call and shared from then on; callers get a reference to the same hash, so
  // iterators from separate calls can be compared. Several names may share one file
  // ("externaldrive" and "externaldrive.badge.plus" both give "hdd"), so a file can't be traced
  // back to one name. Were a name listed twice, the later line would win.
  static const QHash<QString, QString> t = {
      {QStringLiteral("sdcard"), QStringLiteral("sd-card")},
      {QStringLiteral("sdcard.fill"), QStringLiteral("sd-card-fill")},
      {QStringLiteral("magnifyingglass"), QStringLiteral("search")},
      {QStringLiteral("externaldrive"), QStringLiteral("hdd")},
      {QStringLiteral("externaldrive.fill"), QStringLiteral("hdd-fill")},
      {QStringLiteral("externaldrive.fill.badge.checkmark"), QStringLiteral("hdd-fill")},
      {QStringLiteral("externaldrive.badge.checkmark"), QStringLiteral("hdd")},
      {QStringLiteral("rectangle.on.rectangle"), QStringLiteral("window-stack")},
      {QStringLiteral("rectangle.stack"), QStringLiteral("window-stack")},
      {QStringLiteral("clock.fill"), QStringLiteral("clock-fill")},
      {QStringLiteral("laptopcomputer"), QStringLiteral("laptop")},
      {QStringLiteral("xmark.octagon.fill"), QStringLiteral("x-octagon-fill")},
      {QStringLiteral("externaldrive.badge.plus"), QStringLiteral("hdd")},
      {QStringLiteral("externaldrive.connected.to.line.below"), QStringLiteral("hdd-network")},
      {QStringLiteral("externaldrive.connected.to.line.below.fill"), QStringLiteral("hdd-network-fill")},
      {QStringLiteral("lock.shield"), QStringLiteral("shield-lock")},
      {QStringLiteral("bolt.fill"), QStringLiteral("lightning-fill")},
      {QStringLiteral("desktopcomputer"), QStringLiteral("pc-display")},
      {QStringLiteral("star"), QStringLiteral("star")},
      {QStringLiteral("star.fill"), QStringLiteral("star-fill")},
      {QStringLiteral("list.bullet.rectangle"), QStringLiteral("card-list")},
      {QStringLiteral("list.bullet"), QStringLiteral("list-ul")},
      {QStringLiteral("gauge.with.dots.needle.67percent"), QStringLiteral("speedometer2")},
      {QStringLiteral("square.grid.2x2"), QStringLiteral("grid")},
      {QStringLiteral("archivebox"), QStringLiteral("archive")},
      {QStringLiteral("archivebox.fill"), QStringLiteral("archive-fill")},
      {QStringLiteral("person"), QStringLiteral("person")},
      {QStringLiteral("person.crop.circle.fill"), QStringLiteral("person")},
      {QStringLiteral("point.3.connected.trianglepath.dotted"), QStringLiteral("diagram-3")},
      {QStringLiteral("externaldrive.badge.questionmark"), QStringLiteral("hdd")},
      {QStringLiteral("slider.horizontal.3"), QStringLiteral("tools")},
      {QStringLiteral("person.2"), QStringLiteral("people")},
      {QStringLiteral("ladybug"), QStringLiteral("bug")},
      {QStringLiteral("arrow.counterclockwise"), QStringLiteral("arrow-counterclockwise")},
      {QStringLiteral("sparkle"), QStringLiteral("stars")},
      {QStringLiteral("bolt"), QStringLiteral("lightning")},
      {QStringLiteral("person.2.fill"), QStringLiteral("people-fill")},
      {QStringLiteral("gearshape"), QStringLiteral("gear")},
      {QStringLiteral("film"), QStringLiteral("film")},
      {QStringLiteral("books.vertical"), QStringLiteral("books-vertical")},
      {QStringLiteral("video"), QStringLiteral("camera-reels-fill")},
      {QStringLiteral("arrow.up.forward.app"), QStringLiteral("box-arrow-up-right")},
      {QStringLiteral("questionmark.circle"), QStringLiteral("question-circle")},
      {QStringLiteral("questionmark.circle.fill"), QStringLiteral("question-circle-fill")},
      {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check-circle-fill")},
      {QStringLiteral("checkmark.seal.fill"), QStringLiteral("patch-check-fill")},
      {QStringLiteral("exclamationmark.triangle"), QStringLiteral("exclamation-triangle")},
      {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("exclamation-triangle-fill")},
      {QStringLiteral("exclamationmark.circle"), QStringLiteral("exclamation-circle")},
      {QStringLiteral("folder"), QStringLiteral("folder")},
      {QStringLiteral("folder.fill"), QStringLiteral("folder-fill")},
      {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-plus")},
      {QStringLiteral("photo"), QStringLiteral("image")},
      {QStringLiteral("photo.on.rectangle"), QStringLiteral("images")},
      {QStringLiteral("suitcase.rolling"), QStringLiteral("luggage")},
      {QStringLiteral("clock.badge.exclamationmark"), QStringLiteral("alarm")},
      {QStringLiteral("camera.badge.clock"), QStringLiteral("clock-history")},
      {QStringLiteral("moon.zzz.fill"), QStringLiteral("moon-stars-fill")},
      {QStringLiteral("arrow.up"), QStringLiteral("arrow-up")},
      {QStringLiteral("arrow.down"), QStringLiteral("arrow-down")},
      {QStringLiteral("arrow.down.circle"), QStringLiteral("arrow-down")},
      {QStringLiteral("chevron.down"), QStringLiteral("chevron-down")},
      {QStringLiteral("chevron.right"), QStringLiteral("chevron-right")},
      {QStringLiteral("chevron.left"), QStringLiteral("chevron-left")},
      {QStringLiteral("xmark"), QStringLiteral("x")},
      {QStringLiteral("xmark.circle.fill"), QStringLiteral("x-circle-fill")},
      {QStringLiteral("info.circle"), QStringLiteral("info-circle")},
      {QStringLiteral("tag"), QStringLiteral("tag")},
      {QStringLiteral("arrow.right"), QStringLiteral("arrow-right")},
      {QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("arrow-repeat")},
      {QStringLiteral("folder.badge.gearshape"), QStringLiteral("folder")},
      {QStringLiteral("checkmark.circle"), QStringLiteral("check-circle")},
      {QStringLiteral("trash.slash"), QStringLiteral("trash3")},
      {QStringLiteral("person.2.wave.2"), QStringLiteral("broadcast")},
      // The team settings' symbols.
      {QStringLiteral("person.2.wave.2.fill"), QStringLiteral("people-fill")},
      {QStringLiteral("person.badge.plus"), QStringLiteral("person")},
      {QStringLiteral("largecircle.fill.circle"), QStringLiteral("check-circle-fill")},
      {QStringLiteral("wifi"), QStringLiteral("broadcast")},
      {QStringLiteral("wifi.exclamationmark"), QStringLiteral("exclamation-triangle")},
      {QStringLiteral("wifi.slash"), QStringLiteral("x-circle-fill")},
      {QStringLiteral("xmark.octagon"), QStringLiteral("x-octagon-fill")},
      {QStringLiteral("pause.circle"), QStringLiteral("hourglass-split")},
      {QStringLiteral("film.stack"), QStringLiteral("window-stack")},
      {QStringLiteral("textformat"), QStringLiteral("fonts")},
      {QStringLiteral("network"), QStringLiteral("diagram-3")},
      {QStringLiteral("camera.aperture"), QStringLiteral("camera")},
      {QStringLiteral("photo.on.rectangle.angled"), QStringLiteral("images")},
      {QStringLiteral("app.connected.to.app.below.fill"), QStringLiteral("diagram-2-fill")},
      {QStringLiteral("doc.text"), QStringLiteral("file-text")},
      {QStringLiteral("play.circle"), QStringLiteral("play-circle")},
      {QStringLiteral("sparkles"), QStringLiteral("stars")},
      {QStringLiteral("list.number"), QStringLiteral("list-ol")},
      {QStringLiteral("macwindow"), QStringLiteral("window")},
      {QStringLiteral("eject"), QStringLiteral("eject")},
      {QStringLiteral("film.fill"), QStringLiteral("camera-reels-fill")},
      {QStringLiteral("arrow.clockwise"), QStringLiteral("arrow-clockwise")},
      {QStringLiteral("externaldrive.badge.timemachine"), QStringLiteral("clock-history")},
      {QStringLiteral("server.rack"), QStringLiteral("server")},
      {QStringLiteral("iphone"), QStringLiteral("phone")},
      {QStringLiteral("moon.zzz"), QStringLiteral("moon-stars")},
      {QStringLiteral("plus"), QStringLiteral("plus-circle-fill")},
      {QStringLiteral("ellipsis.circle"), QStringLiteral("three-dots")},
      {QStringLiteral("circle"), QStringLiteral("circle")},
      {QStringLiteral("sparkle.magnifyingglass"), QStringLiteral("stars")},
      {QStringLiteral("wrench.and.screwdriver"), QStringLiteral("tools")},
      {QStringLiteral("chevron.up.chevron.down"), QStringLiteral("chevron-expand")},
      {QStringLiteral("plus.circle.fill"), QStringLiteral("plus-circle-fill")},
      {QStringLiteral("checkmark"), QStringLiteral("check-lg")},
      {QStringLiteral("externaldrive.badge.xmark"), QStringLiteral("hdd")},
      {QStringLiteral("externaldrive.badge.exclamationmark"), QStringLiteral("hdd")},
      {QStringLiteral("heart.text.square"), QStringLiteral("heart-square")},
      {QStringLiteral("camera.filters"), QStringLiteral("image")},
      {QStringLiteral("sidebar.left"), QStringLiteral("layout-sidebar")},
      {QStringLiteral("waveform"), QStringLiteral("soundwave")},
      {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("box-arrow-up-right")},
      {QStringLiteral("play.rectangle"), QStringLiteral("play-circle")},
      {QStringLiteral("hourglass"), QStringLiteral("hourglass-split")},
      {QStringLiteral("tray.and.arrow.down.fill"), QStringLiteral("archive-fill")},
      {QStringLiteral("arrow.down.circle.fill"), QStringLiteral("arrow-down")},
      {QStringLiteral("qrcode"), QStringLiteral("grid")},
      {QStringLiteral("checkmark.square.fill"), QStringLiteral("check-circle-fill")},
      {QStringLiteral("square"), QStringLiteral("circle")},
  };
  return t;
}

// Returns an image of exactly `size` device pixels, fully transparent when the file can't be read
// as SVG. Callers therefore get no error, just an empty drawing.
QImage render(const QString& path, const QSize& size, const QColor& colour) {
  // The alpha channel is essential here: it holds the shape that the tinting step below keeps.
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels; without this, leftovers would show around the symbol
  // and be tinted with it.
  image.fill(Qt::transparent);
  QSvgRenderer svg(path);
  // Leaves before the painter is made, since a painter can't begin on an image of no size.
  if (!svg.isValid() || size.isEmpty()) return image;
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The symbol goes into the largest centred square, so it's never stretched. For 40 × 24 the side
  // is 24 and the offsets are 8 and 0.
  const int side = qMin(size.width(), size.height());
  svg.render(&p, QRectF((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side));
  // The files draw in "currentColor" (black here): keep their shape, paint it in the colour asked for.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  // SourceIn multiplies the colour by the alpha already in the image: empty pixels stay empty, and
  // a half-covered edge pixel gets half the colour's opacity, which keeps the edges smooth. It
  // must follow the SVG drawing, as it needs that shape. The colour's own alpha counts too, which
  // is how disabled icons come out fainter.
  p.fillRect(image.rect(), colour);
  return image;
}

// Keeps the path and the colour but no rendered image: each request draws the SVG again at the
// size wanted, so the icon stays sharp at any size, at the price of parsing the file each time.
class TintedSvgEngine : public QIconEngine {
 public:
  // Expects a path that resource() has already found; the engine itself reports nothing when a
  // file can't be drawn.
  TintedSvgEngine(QString path, QColor colour) : path_(std::move(path)), colour_(colour) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
    // `rect` is in logical pixels, the image in device pixels. A painter without a device counts
    // as ratio 1.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // Multiplying a QSize rounds each side to a whole pixel: 24 at ratio 2 gives 48, and 15 at
    // ratio 1.25 gives 19 (from 18.75).
    QImage image = render(path_, rect.size() * dpr, colourFor(mode));
    // Declares the larger image to be of the same logical size as `rect`, into which the next call
    // fits it.
    image.setDevicePixelRatio(dpr);
    painter->drawImage(rect, image);
  }

  // Unlike paint(), takes `size` as the pixel count as it stands and sets no ratio on the result.
  // The on/off state is ignored here as in paint(), so a checked button shows the same drawing.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
    return QPixmap::fromImage(render(path_, size, colourFor(mode)));
  }

  // QIcon asks for a copy when a shared icon is about to be changed; the caller owns the new
  // engine.
  QIconEngine* clone() const override { return new TintedSvgEngine(path_, colour_); }

 private:
  // Normal, active and selected icons share one colour. Disabled multiplies the alpha instead of
  // setting it, so a colour that is already translucent fades further: 0.5 becomes 0.2. It works
  // on a copy, leaving colour_ as given.
  QColor colourFor(QIcon::Mode mode) const {
    QColor c = colour_;
    if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4f);
    return c;
  }

  QString path_;
  // Copied when the icon is made: a later change of the theme's colours doesn't reach existing
  // icons, which have to be made again.
  QColor colour_;
};

}  // namespace

namespace Icons {

QString resource(const QString& symbol) {
  // The comma expression registers the files and yields true; being a static's initialiser, it
  // runs once, at the first call, before any path is handed out.
  static const bool loaded = (initIconResources(), true);
  Q_UNUSED(loaded);
  const auto it = table().constFind(symbol);
  // "magnifyingglass" gives ":/icons/search.svg". The table alone decides: whether the file exists
  // isn't checked here, and a missing one shows up later as a transparent drawing.
  return it == table().constEnd() ? QString() : QStringLiteral(":/icons/%1.svg").arg(*it);
}

QStringList symbols() {
  QStringList names = table().keys();
  // QHash gives its keys in no fixed order, which may differ from one run to the next; sorting
  // makes the list repeatable.
  names.sort();
  return names;
}

QIcon icon(const QString& symbol, const QColor& colour) {
  const QString path = resource(symbol);
  // A null icon leaves the button or label without a symbol, and the warning names the one to add
  // to the table.
  if (path.isEmpty()) {
    qWarning() << "no icon for the symbol" << symbol;
    return QIcon();
  }
  // QIcon takes ownership of the engine. Nothing is rendered yet; that happens when the icon is
  // painted or asked for a pixmap.
  return QIcon(new TintedSvgEngine(path, colour));
}

// Renders immediately, so the result is tied to this size, colour and ratio; a caller that moves
// to a screen with another ratio needs a new one.
QPixmap pixmap(const QString& symbol, int size, const QColor& colour, qreal devicePixelRatio) {
  const QString path = resource(symbol);
  if (path.isEmpty()) {
    qWarning() << "no icon for the symbol" << symbol;
    return QPixmap();
  }
  // `size` is in logical pixels: 16 at ratio 1.5 is rendered as 24 × 24.
  QPixmap pm = QPixmap::fromImage(render(path, QSize(size, size) * devicePixelRatio, colour));
  // Without the ratio, those 24 pixels would be laid out as 24 logical ones instead of 16, and the
  // symbol would look too large.
  pm.setDevicePixelRatio(devicePixelRatio);
  return pm;
}

}  // namespace Icons
