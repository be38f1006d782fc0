#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QWidget>

namespace vantel::test {

// The texts a widget draws, as its painter hands them to the screen: what the user reads, whether it comes from a
// label, a delegate or a view's own painting.
class PaintedTexts : public QPaintDevice {
 public:
  explicit PaintedTexts(QSize size) : size_(size) {}
  ~PaintedTexts() override { delete engine_; }

  // Every text `widget` and its children draw at their current size.
  static QStringList of(QWidget& widget) {
    PaintedTexts device(widget.size());
    widget.render(&device);
    return device.engine_ ? device.engine_->texts : QStringList();
  }

  QPaintEngine* paintEngine() const override {
    if (!engine_) engine_ = new Engine;
    return engine_;
  }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 1 << 24;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  class Engine : public QPaintEngine {
   public:
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    QStringList texts;
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }
  };

  QSize size_;
  mutable Engine* engine_ = nullptr;
};

}  // namespace vantel::test
