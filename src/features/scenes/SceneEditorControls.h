#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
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

// The card look of a block, corner radius 12: a faint fill of the text colour behind the content, and a finer edge
// over it (`SceneCardEdge`).
void paintSceneCardFill(QPainter &painter, const QRectF &rect, const QPalette &palette);
void paintSceneCardEdge(QPainter &painter, const QRectF &rect, const QColor &color);
QColor sceneCardEdgeColor(const QPalette &palette); // the text colour at 8 %

// The edge of a card, drawn over everything the card holds: a child that covers the card and stays on top.
class SceneCardEdge final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SceneCardEdge)

public:
    // No colour: the card's usual edge in its palette.
    explicit SceneCardEdge(QWidget *card, std::function<QColor()> color = {});

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<QColor()> m_color;
};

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

// One swatch of a picker: a button of its colour, named by its hex, that picks it on a click, Space or Return.
class SceneSwatchButton final : public QAbstractButton
{
    Q_OBJECT

public:
    SceneSwatchButton(const pellanor::RGB &color, QWidget *parent = nullptr);
    pellanor::RGB color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    pellanor::RGB m_color;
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
    SceneSwatchButton *swatch(int index) const;
    QRect swatchRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void picked(const pellanor::RGB &color);

private:
    std::vector<pellanor::RGB> m_shown;
    std::vector<SceneSwatchButton *> m_swatches; // one per shown colour, in order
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
    SceneCardEdge *edge() const { return m_edge; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    SceneCardEdge *m_edge;
};

}
