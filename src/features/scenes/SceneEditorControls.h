#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "pellanor/color/Gamut.h"
#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPainter;

namespace vantrelisk
{

// "#RRGGBB" of the colour at full brightness, its brightest channel at 1.
QString sceneHexText(const pellanor::XY &xy);

// What committing the hex field's text does: a text that reads as a colour stores its chromaticity within the
// gamut and stays as typed; any other text stores nothing and shows the current colour again.
struct SceneHexCommit
{
    std::optional<pellanor::XY> stored;
    QString text;

    bool operator==(const SceneHexCommit &) const = default;
};
SceneHexCommit sceneHexCommit(const QString &text, const pellanor::XY &current, const pellanor::Gamut &gamut);

// The swatches offered: near-equal colours (summed channel difference below 0.05) shown once, the first of them,
// at most 16.
std::vector<pellanor::RGB> sceneSwatchColors(const std::vector<pellanor::RGB> &colors);

// Side by side when both blocks fit the width beside each other, else stacked.
bool sceneRowSideBySide(int width, int leadingWidth, int trailingWidth);

// The card look of a block: a faint fill of the text colour and a finer edge, corner radius 12.
void paintSceneCardBackground(QPainter &painter, const QRectF &rect, const QPalette &palette);

// A colour swatch beside a "Hex" field that shows the colour as "#RRGGBB" and stores a typed colour, clamped to the
// gamut, on Return and when the field loses the focus. While the field has the focus its text is left alone.
class SceneHexField final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneHexField)

public:
    explicit SceneHexField(QWidget *parent = nullptr);

    pellanor::XY xy() const { return m_xy; }
    void setXY(const pellanor::XY &xy); // the caller's value; no signal
    void setGamut(const pellanor::Gamut &gamut) { m_gamut = gamut; }
    QLineEdit *field() const { return m_field; }
    void commit();

signals:
    void xyEdited(const pellanor::XY &xy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    pellanor::XY m_xy;
    pellanor::Gamut m_gamut;
    QWidget *m_swatch = nullptr;
    QLineEdit *m_field = nullptr;
};

// A grid of colour swatches, eight to a row; a click hands the caller the colour.
class SceneSwatchPicker final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneSwatchPicker)

public:
    explicit SceneSwatchPicker(QWidget *parent = nullptr);
    void setColors(const std::vector<pellanor::RGB> &colors);
    const std::vector<pellanor::RGB> &shown() const { return m_shown; }
    QRect swatchRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void picked(const pellanor::RGB &color);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int indexAt(const QPoint &point) const;

    std::vector<pellanor::RGB> m_shown;
};

// Two blocks side by side when the width allows, else one above the other.
class SceneAdaptiveRow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneAdaptiveRow)

public:
    SceneAdaptiveRow(QWidget *leading, QWidget *trailing, QWidget *parent = nullptr);
    bool isSideBySide() const;
    QSize minimumSizeHint() const override; // the stacked arrangement's, so a narrow width can stack them

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int width);

    QWidget *m_leading;
    QWidget *m_trailing;
    QBoxLayout *m_layout;
};

// A titled block: the title in the headline font over the content.
class SceneEditorSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneEditorSection)

public:
    SceneEditorSection(const QString &title, QWidget *content, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    QLabel *titleLabel() const { return m_title; }

private:
    QLabel *m_title;
};

// A block drawn as a card; callers inset their content.
class SceneCardBackground final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneCardBackground)

public:
    explicit SceneCardBackground(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

}
