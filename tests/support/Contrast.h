#pragma once

#include <functional>
#include <utility>
#include <vector>

#include <QColor>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QImage;
class QWidget;

// Contrast judged on the pixels a screen draws, in the palettes a desktop may hand the program.
namespace vrktest
{

// The light palette, the dark one, and a dark desktop that leaves its link colour at pure blue and picks a deep
// blue for its selection (the accent), close to the dark faces.
std::vector<std::pair<QString, QPalette>> contrastPalettes();

// A real desktop's dark palette: the "darker" colour scheme of the qt6ct platform theme, every role in every colour
// group as that scheme gives it. Its cards and alternate rows are pale, its selection deep, its placeholder half
// white, and its buttons' faces near its window.
QPalette darkerDesktopPalette();

// Colours lights show across their whole range: warm and cool whites, saturated colours, and the pale mixes of
// lights of opposite colours.
std::vector<std::pair<QString, QColor>> lightColours();

// The contrast of a button's text as drawn, on the face behind it: the button is drawn with its text and again
// without, so every pixel that differs is text over the face the second drawing shows there. The text's colour is
// the text pixel furthest from its face (a glyph's core); the ratio is that colour's on the palest face behind any
// text pixel. 0 when no text is drawn.
double drawnTextContrast(QAbstractButton &button);

// Every enabled button with text on the screen, at rest, hovered and pressed, in each of the palettes: a line for
// each whose text reads at less than 4.5:1 on its face as drawn (or one saying none is shown). The screen's palette
// is put back.
QStringList buttonsThatDoNotRead(QWidget &screen);

// Every enabled filled button (one with a style sheet of its own, as filled buttons are drawn) that shows a symbol
// beside its text, in each of the palettes: a line for each whose symbol is drawn in another colour than its text
// (or one saying none is shown).
QStringList filledSymbolsApartFromTheirLabel(QWidget &screen);

// The same for what `strip` takes away (an icon, say) and `restore` puts back, with the colour found.
std::pair<QColor, double> drawnContrast(
    QWidget &widget, const std::function<void()> &strip, const std::function<void()> &restore);

// The contrast of a control's own shape at `point` (in the control's coordinates) on the face behind it, as its
// window draws them: the window is drawn with the control and again with the control see-through.
double drawnShapeContrast(QWidget &control, QPoint point);

// Every switch and brightness bar the screen shows, switched on or lit in each of the light colours, measured where
// its tint is drawn at its strongest (the track before the knob, the fill just before its end) on the face behind
// it, in each of the palettes: a line for each that shows at less than 3:1. The screen's palette is put back; the
// controls keep the last colour. A screen that shows none gets a line saying so.
QStringList tintedControlsThatVanish(QWidget &screen);

// One mark a window draws, judged on what lies under it as drawn: a run of text, a symbol (a one-coloured picture),
// a switch's track or knob, or a bar's fill. `where` names the widget that drew it (an item view's row and column
// too), `ratio` is the mark's colour (a symbol's strongest pixel) on the weakest face drawn under it, `minimum` what
// it must reach.
struct DrawnMark
{
    QString kind; // "text", "punctuation" (a run of no letter or digit, judged as a symbol), "symbol", "switch",
                  // "knob", "bar", "gauge" (a solid fill on its track), "dot"
    QString where;
    QString what; // the text, or the symbol's colour
    QRect rect; // in the window
    double ratio = 0;
    double minimum = 0;
};

// Draws the window as the screen shows it and judges every mark an enabled widget draws on the pixels under it:
// text at `Theme::minimumTextContrast`, by the colour its glyphs reach (their strongest pixel, as a screenshot shows
// it), symbols, an on switch's track (on its face) and knob (on its track), a lit
// bar's or gauge's fill (on its track and its face) and a row's dot (on its face, by its fill or its ring) at
// `Theme::minimumSymbolContrast`. The marks are told apart by how they
// are painted, so a screen is judged without being listed: a run of text, a picture of one colour, a capsule with a
// knob inside, a capsule filled inside a capsule.
std::vector<DrawnMark> drawnMarks(QWidget &window);

// Every run of text the window draws cut where it ends: shown narrower than it is (by a clip, the widget's edge, or
// its item view's cell) without an ellipsis to say so. Text cut by the edge of a scroll area that scrolls sideways is
// left out: the rest is one scroll away (text past its cell is not). One line for each, naming the widget (with an item view's row and column) and the text.
QStringList cutTexts(QWidget &window);

// A widget named by its object name and those of its nearest named parents (its class when it has none).
QString widgetPath(const QWidget *widget);

// The face of an image (its commonest colour) and the strongest contrast of anything drawn on it: a chip's text on
// its fill.
std::pair<QColor, double> faceAndStrongest(const QImage &image);

}
