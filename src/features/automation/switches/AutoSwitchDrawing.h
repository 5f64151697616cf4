#pragma once

#include <array>
#include <map>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include "features/automation/switches/AutoSwitchPictures.h"
#include "pellanor/v1/V1Buttons.h"

class QVariantAnimation;

namespace vantrelisk
{

class AutoSwitchDrawing;

// One key of a switch drawing: a button hit-tested on the key's shape, named "<label> button" with the last press
// as its description. The drawing paints it, so a ripple reaching beyond the key takes no clicks.
class AutoSwitchKeyButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoSwitchKeyButton)

public:
    AutoSwitchKeyButton(int button, QPainterPath shape, QWidget *parent);
    int button() const { return m_button; }
    const QPainterPath &shape() const { return m_shape; } // in the key's own coordinates
    void setShape(QPainterPath shape) { m_shape = std::move(shape); }

protected:
    bool hitButton(const QPoint &position) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    int m_button;
    QPainterPath m_shape;
};

// The picture of one physical switch: plate, device body and its keys as the real device has them, with the keys
// held down tinted, a ripple over a key at each further press, a selection ring and the tap dial's turning ring.
class AutoSwitchDrawing final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AutoSwitchDrawing)

public:
    explicit AutoSwitchDrawing(QWidget *parent = nullptr);

    void setModel(const pellanor::SwitchModel &model, const std::vector<int> &buttons);
    void setStates(const std::map<int, AutoButtonPress> &states);
    void setSelected(std::optional<int> button);
    void setRotary(const std::optional<AutoRotary> &rotary);
    void setScale(double scale);

    const AutoSwitchPicture &picture() const { return m_picture; }
    double scale() const { return m_scale; }
    double dialAngle() const { return m_dialTarget; } // where the ring turns to
    AutoSwitchKeyButton *key(int button) const;
    bool isRippling(int button) const; // a press's ripple is playing over the key
    QSize sizeHint() const override;

signals:
    void tapped(int button);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Ripple
    {
        std::int64_t serial = 0;
        QElapsedTimer since;
        bool playing = false;
    };

    // How far a key shows held down, 0 to 1: it eases out over 0.12 s after each change.
    struct Tint
    {
        double from = 0;
        double to = 0;
        QElapsedTimer since;
        double now() const;
    };

    void rebuild();
    void placeKeys();
    void describeKeys();
    QTransform toWidget() const; // natural picture coordinates to the widget's
    void paintBackground(QPainter &painter);
    const QImage &ringImage(qreal ratio);
    void paintKey(QPainter &painter, const AutoSwitchKey &key);
    AutoSwitchKeyButton *keyAt(const QPointF &position) const;

    pellanor::SwitchModel m_model;
    std::vector<int> m_buttons;
    std::map<int, AutoButtonPress> m_states;
    std::optional<int> m_selected;
    std::optional<AutoRotary> m_rotary;
    double m_scale = 1;
    AutoSwitchPicture m_picture;
    std::vector<AutoSwitchKeyButton *> m_keys;
    std::map<int, Ripple> m_ripples;
    std::map<int, Tint> m_tints;
    double m_dialAngle = 0;
    double m_dialTarget = 0;
    QPixmap m_background;
    QImage m_ringImage; // the tap dial's ring unturned, see ringImage()
    std::array<QColor, 4> m_ringColors;
    QVariantAnimation *m_ticker = nullptr; // runs while a ripple, a tint or the ring moves
    QElapsedTimer m_frame;
    AutoSwitchKeyButton *m_pressed = nullptr;
};

}
