#pragma once

#include <functional>
#include <optional>
#include <string>

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QString>

class QBoxLayout;
class QLabel;
class QSlider;

namespace vantrelisk
{

class AdaptiveGridLayout;

// One segment of a segmented picker: checkable, exclusive among its siblings, filled in the accent colour when
// chosen. The dark look stays dark whatever the desktop's palette (for pickers over the channel layout).
class SegmentButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SegmentButton)

public:
    SegmentButton(const QString &title, const QString &symbol, bool dark = false, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    bool m_dark;
};

// A rounded card on the window's second background level; its content inset by 12 on every side.
class PlayPanelCard final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayPanelCard)

public:
    explicit PlayPanelCard(int spacing, QWidget *parent = nullptr);
    QBoxLayout *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QBoxLayout *m_content;
};

// A titled, continuous slider with its value text. Showing a stored value never writes it back: only the user's
// own movements are reported, so a value outside the range stays as it is until the user moves the thumb.
class PlaySlider final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlaySlider)

public:
    using Format = std::function<QString(double)>;
    static constexpr int steps = 100000;

    PlaySlider(const QString &title, double low, double high, Format format, QWidget *parent = nullptr);
    // Stands as its card's heading: the title after its symbol in semibold subheadline type, the value in callout
    // type, and the slider 6 below.
    void showAsHeading(const QString &symbol);
    void setValue(double value);
    double value() const { return m_value; }
    QString valueText() const;
    QSlider *slider() const { return m_slider; }
    // The thumb's place for a value: clamped to the ends, not-a-number at the low end.
    static int position(double value, double low, double high);
    // A slider over 0…steps whose arrow keys move about 1 % and Page keys and groove clicks about 10 %.
    static void setSteps(QSlider *slider);

signals:
    void edited(double value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double valueAt(int position) const;

    double m_low;
    double m_high;
    Format m_format;
    double m_value = 0;
    QLabel *m_title;
    QLabel *m_valueLabel;
    QSlider *m_slider;
    bool m_showing = false;
};

// A palette chip: a strip of its colours above its name.
class PaletteChip final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PaletteChip)

public:
    PaletteChip(const QString &name, const QList<QColor> &colors, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(60, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QColor> m_colors;
};

// Chips of the built-in entertainment palettes, optionally led by "Effect default" (no palette).
class PlayPalettePicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PlayPalettePicker)

public:
    using Chosen = std::function<void(const std::optional<std::string> &id)>;
    PlayPalettePicker(bool allowsAutomatic, Chosen chosen, QWidget *parent = nullptr);
    void setSelection(const std::optional<std::string> &id);
    // The chip's palette id; none for the automatic chip.
    PaletteChip *chip(const std::optional<std::string> &id) const;
    QList<PaletteChip *> chips() const;

private:
    bool m_allowsAutomatic;
    Chosen m_chosen;
    QList<std::pair<std::optional<std::string>, PaletteChip *>> m_chips;
};

}
