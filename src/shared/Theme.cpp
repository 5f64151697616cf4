#include "shared/Theme.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QRadialGradient>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QWidget>

#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// What a text colour is held at on its faces, above the least: the thin stems of small glyphs never reach their
// colour, so a text asked for at the least reads under it as drawn.
constexpr double textAsDrawn = vantrelisk::Theme::minimumTextContrast + 0.8;
// White on a chosen row's fill likewise, with the room a caption's glyphs lose on a bar's track laid over it.
constexpr double whiteOnChosenRow = 7.0;

// One sRGB channel (0…1) as linear light.
double channelLight(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(color.alphaF() * std::clamp(alpha, 0.0, 1.0)));
    return color;
}

QColor opaque(QColor color)
{
    color.setAlpha(255);
    return color;
}

double relativeLuminance(const QColor &color)
{
    return 0.2126 * channelLight(color.redF()) + 0.7152 * channelLight(color.greenF())
        + 0.0722 * channelLight(color.blueF());
}

double contrastRatio(const QColor &foreground, const QColor &background)
{
    const QColor shown = mixed(background, opaque(foreground), foreground.alphaF());
    const double a = relativeLuminance(shown);
    const double b = relativeLuminance(background);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor mixed(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
        float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

namespace
{

// `color`, blended by its alpha, as it shows over the opaque `background`.
QColor shownOver(const QColor &color, const QColor &background)
{
    return mixed(background, opaque(color), color.alphaF());
}

// The backgrounds text is drawn on: the window, lists and fields, and the cards and tiles. A see-through one (a
// scroll area over a card, say) shows what lies behind it, which is judged where it is painted.
std::vector<QColor> textBackgrounds(const QPalette &palette)
{
    std::vector<QColor> backgrounds;
    for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Base, QPalette::AlternateBase }) {
        const QColor color = palette.color(QPalette::Active, role);
        if (color.alpha() == 255) {
            backgrounds.push_back(color);
        }
    }
    return backgrounds;
}

// The weakest contrast of `color`, blended by its alpha, over any of the text backgrounds.
double weakestContrast(const QColor &color, const std::vector<QColor> &backgrounds)
{
    double weakest = 21.0;
    for (const QColor &background : backgrounds) {
        weakest = std::min(weakest, contrastRatio(color, background));
    }
    return weakest;
}

// The colour itself when it reads well enough on every text background; otherwise the least step towards the
// palette's extreme (black on a light palette, white on a dark one) that does. A desktop's palette may pair its
// link or text colours with backgrounds they hardly show on.
QColor searchReadable(const QColor &color, const std::vector<QColor> &backgrounds, bool dark, double ratio)
{
    if (weakestContrast(color, backgrounds) >= ratio) {
        return color;
    }
    const QColor extreme = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
    double low = 0;
    double high = 1;
    for (int step = 0; step < 12; ++step) {
        const double t = (low + high) / 2;
        (weakestContrast(mixed(color, extreme, t), backgrounds) >= ratio ? high : low) = t;
    }
    return mixed(color, extreme, high);
}

// What `searchReadable` answers for the palette's backgrounds and text: a handful of roles are asked for on every
// paint, and the search weighs a dozen contrasts each time.
QColor readable(const QColor &color, const QPalette &palette, double ratio)
{
    struct Key
    {
        quint64 color, window, base, alternate, shownWindow, text;
        double ratio;
        bool operator==(const Key &) const = default;
    };
    const auto channels
        = [&palette](QPalette::ColorRole role) { return quint64(palette.color(QPalette::Active, role).rgba64()); };
    const Key key { quint64(color.rgba64()), channels(QPalette::Window), channels(QPalette::Base),
        channels(QPalette::AlternateBase), quint64(palette.color(QPalette::Window).rgba64()),
        quint64(palette.color(QPalette::WindowText).rgba64()), ratio };
    thread_local std::vector<std::pair<Key, QColor>> known;
    for (const auto &[asked, answer] : known) {
        if (asked == key) {
            return answer;
        }
    }
    // A hair above the least, so rounding to whole channels keeps the ratio.
    ratio += 0.05;
    if (known.size() == 64) {
        known.clear(); // palettes changed many times over; start again
    }
    return known.emplace_back(key, searchReadable(color, textBackgrounds(palette), Theme::isDark(palette), ratio))
        .second;
}

QColor hierarchical(const QPalette &palette, Theme::Role role)
{
    // At full strength: a label's palette may already hold a faded role as its text, and the roles are fractions of
    // the text itself, not of what a label made of it.
    const QColor text = opaque(palette.color(QPalette::WindowText));
    const bool dark = text.lightnessF() > 0.5;
    switch (role) {
    case Theme::secondaryLabel:
        // A step above the tertiary, so the two stay apart once both are raised to be read.
        return readable(withAlpha(text, dark ? 0.55 : 0.5), palette, 6.0);
    case Theme::tertiaryLabel:
        // A margin above the least: the small texts it colours have thin stems, few of whose pixels reach it.
        return readable(withAlpha(text, dark ? 0.25 : 0.26), palette, textAsDrawn);
    case Theme::quaternaryLabel:
    case Theme::separator:
        return withAlpha(text, 0.1);
    default:
        return readable(withAlpha(text, 0.85), palette, textAsDrawn);
    }
}

// The colours of a push or tool button's face as its style draws it in `palette`, in every state it shows (at rest,
// under the pointer, pressed, and checked if it can be), down the middle where the text sits; none for a widget that
// is no such button. Styles lighten or shade the palette's button colour in each state, so the faces are drawn
// rather than guessed. A face the style leaves undrawn (a flat button at rest) is the window around the button.
std::vector<QColor> buttonFaces(const QWidget &widget, const QPalette &palette)
{
    const auto *push = qobject_cast<const QPushButton *>(&widget);
    const auto *tool = qobject_cast<const QToolButton *>(&widget);
    if (const auto *combo = qobject_cast<const QComboBox *>(&widget)) {
        // A pop-up button's face, at rest and under the pointer, where its text sits.
        const QRect rect(0, 0, 80, std::max(widget.sizeHint().height(), 20));
        std::vector<QColor> faces;
        for (const QStyle::State state : { QStyle::State(QStyle::State_Raised), QStyle::State_Raised | QStyle::State_MouseOver }) {
            QImage image(rect.size(), QImage::Format_ARGB32);
            image.fill(palette.color(QPalette::Window));
            {
                QPainter painter(&image);
                QStyleOptionComboBox option;
                option.initFrom(combo);
                option.palette = palette;
                option.state = QStyle::State_Enabled | state;
                option.rect = rect;
                option.editable = combo->isEditable();
                combo->style()->drawComplexControl(QStyle::CC_ComboBox, &option, &painter, combo);
            }
            for (int y = rect.height() / 4; y < rect.height() * 3 / 4; ++y) {
                faces.push_back(image.pixelColor(rect.width() / 4, y));
            }
        }
        return faces;
    }
    if (!push && !tool) {
        return {};
    }
    std::vector<QStyle::State> states { QStyle::State_Raised, QStyle::State_Raised | QStyle::State_MouseOver,
        QStyle::State_Sunken | QStyle::State_MouseOver };
    if (static_cast<const QAbstractButton &>(widget).isCheckable()) {
        states.push_back(QStyle::State_On);
        states.push_back(QStyle::State_On | QStyle::State_MouseOver);
    }
    const QRect rect(0, 0, 80, std::max(widget.sizeHint().height(), 20));
    std::vector<QColor> faces;
    for (const QStyle::State state : states) {
        QImage image(rect.size(), QImage::Format_ARGB32);
        image.fill(palette.color(QPalette::Window));
        {
            QPainter painter(&image);
            if (push) {
                QStyleOptionButton option;
                option.initFrom(push);
                option.palette = palette;
                option.state = QStyle::State_Enabled | state;
                option.features = push->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
                option.rect = rect;
                push->style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, push);
            } else {
                QStyleOptionToolButton option;
                option.initFrom(tool);
                option.palette = palette;
                option.state = QStyle::State_Enabled | state;
                if (tool->autoRaise()) {
                    option.state |= QStyle::State_AutoRaise;
                }
                option.subControls = QStyle::SC_ToolButton;
                option.activeSubControls = state & QStyle::State_Sunken ? QStyle::SC_ToolButton : QStyle::SC_None;
                option.rect = rect;
                tool->style()->drawComplexControl(QStyle::CC_ToolButton, &option, &painter, tool);
            }
        }
        for (int y = rect.height() / 4; y < rect.height() * 3 / 4; ++y) {
            faces.push_back(image.pixelColor(rect.width() / 2, y));
        }
    }
    return faces;
}

// Keeps a widget's text in its role through changes of the desktop's palette; on a button, readable on each face
// it is drawn on too.
class TextRoleKeeper final : public QObject
{
public:
    TextRoleKeeper(QWidget *widget, Theme::Role role)
        : QObject(widget)
        , m_role(role)
    {
        widget->installEventFilter(this);
        apply(widget);
    }

    void setRole(Theme::Role role) { m_role = role; }

    void apply(QWidget *widget) const
    {
        const QPalette source
            = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
        // Whatever the role (a tint that otherwise marks only symbols too), it colours text here.
        QColor color = readable(Theme::color(m_role, source), source, textAsDrawn);
        if (const std::vector<QColor> faces = buttonFaces(*widget, source); !faces.empty()) {
            // A hair above the least, so rounding to whole channels keeps the ratio.
            color = searchReadable(color, faces, Theme::isDark(source), textAsDrawn);
        }
        QPalette palette = widget->palette();
        bool same = true;
        for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
            same = same && palette.color(QPalette::Active, role) == color
                && palette.color(QPalette::Inactive, role) == color
                && palette.color(QPalette::Disabled, role) == source.color(QPalette::Disabled, role);
        }
        if (same) {
            return; // setting it again would only echo another palette change
        }
        for (const QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
            palette.setColor(QPalette::Active, role, color);
            palette.setColor(QPalette::Inactive, role, color);
            palette.setColor(QPalette::Disabled, role, source.color(QPalette::Disabled, role));
        }
        widget->setPalette(palette);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A new desktop palette reaches the top window as an application change and its children as a palette
        // change handed down from their parent.
        if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange
            || event->type() == QEvent::ParentChange) {
            apply(static_cast<QWidget *>(watched));
        }
        return false;
    }

private:
    Theme::Role m_role;
};

}

bool Theme::isDark(const QPalette &palette)
{
    const QColor window = palette.color(QPalette::Window);
    if (window.alpha() < 255) {
        return palette.color(QPalette::WindowText).lightnessF() > 0.5; // see-through: the text tells
    }
    return window.lightnessF() < 0.5;
}

QColor Theme::color(Role role, const QPalette &palette)
{
    const bool dark = isDark(palette);
    switch (role) {
    case label:
    case secondaryLabel:
    case tertiaryLabel:
    case quaternaryLabel:
    case separator:
        return hierarchical(palette, role);
    case accent:
        // A desktop may pick a deep selection colour close to its dark faces.
        return readable(palette.color(QPalette::Highlight), palette, minimumSymbolContrast);
    case link:
        return readable(palette.color(QPalette::Link), palette, textAsDrawn);
    // Tints that also colour text (errors, notes, destructive buttons, values) are kept readable; the others
    // mark symbols, which need less.
    case green:
        return readable(dark ? QColor(48, 209, 88) : QColor(36, 138, 61), palette, textAsDrawn);
    case orange:
        return readable(dark ? QColor(255, 159, 10) : QColor(178, 80, 0), palette, textAsDrawn);
    case red:
        return readable(dark ? QColor(255, 69, 58) : QColor(215, 0, 21), palette, textAsDrawn);
    case yellow:
        // Marks symbols, gauges and tints only, but those too must show on the face.
        return readable(dark ? QColor(255, 214, 10) : QColor(255, 204, 0), palette, minimumSymbolContrast);
    case blue:
        return readable(dark ? QColor(10, 132, 255) : QColor(0, 122, 255), palette, textAsDrawn);
    case gray:
        return readable(dark ? QColor(152, 152, 157) : QColor(142, 142, 147), palette, minimumSymbolContrast);
    case purple:
        // Also the keys of JSON text.
        return readable(dark ? QColor(191, 90, 242) : QColor(175, 82, 222), palette, textAsDrawn);
    case chartSeries0:
        return readable(QColor(42, 120, 214), palette, minimumSymbolContrast);
    case chartSeries1:
        return readable(QColor(235, 104, 52), palette, minimumSymbolContrast);
    case chartSeries2:
        return readable(QColor(27, 175, 122), palette, minimumSymbolContrast);
    case chartSeries3:
        return readable(QColor(237, 161, 0), palette, minimumSymbolContrast);
    case chartSeries4:
        return readable(QColor(232, 123, 164), palette, minimumSymbolContrast);
    case chartSeries5:
        return readable(QColor(0, 131, 0), palette, minimumSymbolContrast);
    case chartSeries6:
        return readable(QColor(98, 80, 214), palette, minimumSymbolContrast);
    case chartSeries7:
        return readable(QColor(227, 73, 72), palette, minimumSymbolContrast);
    case pink:
        return readable(dark ? QColor(255, 55, 95) : QColor(255, 45, 85), palette, minimumSymbolContrast);
    case shadow:
        return QColor(0, 0, 0);
    case labelOnTint:
        return QColor(0, 0, 0, 179);
    case labelOnPicture:
        return QColor(255, 255, 255);
    case picturePlaceholder:
        return QColor::fromRgbF(0.16f, 0.16f, 0.16f);
    case labelOnFill:
        return QColor(255, 255, 255);
    case stageControl:
        return QColor(0x3a, 0x3a, 0x3c);
    case stageControlChosen:
        return QColor(0x63, 0x63, 0x66);
    case stageBackdrop:
        return QColor::fromRgbF(0.09f, 0.09f, 0.09f);
    }
    return palette.color(QPalette::WindowText);
}

QColor readableOn(const QColor &color, const QColor &background, double ratio)
{
    return searchReadable(color, { background }, background.lightnessF() < 0.5, ratio);
}

QColor readableOn(const QColor &color, const std::vector<QColor> &faces, double ratio)
{
    if (faces.empty()) {
        return color;
    }
    double lightness = 0;
    for (const QColor &face : faces) {
        lightness += face.lightnessF();
    }
    const bool dark = lightness / double(faces.size()) < 0.5;
    const QColor readable = searchReadable(color, faces, dark, ratio);
    if (weakestContrast(readable, faces) >= ratio) {
        return readable;
    }
    // Faces of both kinds (a fill and the track beside it) or a deep one taken for light: the other way, else
    // whichever extreme shows best.
    const QColor other = searchReadable(color, faces, !dark, ratio);
    if (weakestContrast(other, faces) >= ratio) {
        return other;
    }
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    return weakestContrast(black, faces) >= weakestContrast(white, faces) ? black : white;
}

QColor fillUnder(const QColor &fill, const QColor &label)
{
    // A hair above the least, so rounding to whole channels keeps the ratio.
    return readableOn(fill, label, Theme::minimumTextContrast + 0.05);
}

QColor selectionFill(const QPalette &palette)
{
    return readableOn(palette.color(QPalette::Active, QPalette::Highlight), QColor(255, 255, 255), whiteOnChosenRow);
}

QPalette chosenRowPalette(const QPalette &palette)
{
    const QColor white(255, 255, 255);
    QPalette chosen = palette;
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
        const QColor fill = readableOn(palette.color(group, QPalette::Highlight), white, whiteOnChosenRow);
        for (const QPalette::ColorRole role : { QPalette::Window, QPalette::Base, QPalette::AlternateBase,
                 QPalette::Button, QPalette::Highlight }) {
            chosen.setColor(group, role, fill);
        }
        for (const QPalette::ColorRole role :
            { QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText }) {
            chosen.setColor(group, role, white);
        }
    }
    chosen.setCurrentColorGroup(palette.currentColorGroup());
    return chosen;
}

QColor knobOn(const QColor &track)
{
    // A margin above the least, as the tracks keep one.
    return readableOn(QColor(255, 255, 255), std::vector { opaque(track) }, Theme::minimumSymbolContrast + 0.3);
}

std::vector<QColor> controlFaces(const QPalette &palette)
{
    std::vector<QColor> faces = textBackgrounds(palette);
    if (faces.empty()) {
        faces = textBackgrounds(QGuiApplication::palette()); // all see-through: what shows behind is the window's
    }
    // A chosen row's palette, whose every face is the selection fill: nothing in the row lays a shade over it, and a
    // mark judged on a shaded face too may take the colour that reads worse on the fill it stands on.
    const QColor fill = palette.color(QPalette::Active, QPalette::Highlight);
    if (!faces.empty() && std::ranges::all_of(faces, [&fill](const QColor &face) { return face == fill; })) {
        return faces;
    }
    const QColor shade = Theme::color(Theme::quaternaryLabel, palette);
    for (std::size_t i = 0, bare = faces.size(); i < bare; ++i) {
        faces.push_back(shownOver(shade, faces[i]));
    }
    return faces;
}

QColor tintOn(const QColor &tint, const QPalette &palette)
{
    // Asked on every paint of every switch and bar; the search weighs a few dozen contrasts.
    struct Key
    {
        quint64 tint, window, base, alternate, text;
        bool operator==(const Key &) const = default;
    };
    const auto channels
        = [&palette](QPalette::ColorRole role) { return quint64(palette.color(QPalette::Active, role).rgba64()); };
    const Key key { quint64(tint.rgba64()), channels(QPalette::Window), channels(QPalette::Base),
        channels(QPalette::AlternateBase), channels(QPalette::WindowText) };
    thread_local std::vector<std::pair<Key, QColor>> known;
    for (const auto &[asked, answer] : known) {
        if (asked == key) {
            return answer;
        }
    }
    if (known.size() == 256) {
        known.clear();
    }
    // A margin above the least: a bar's fill fades in towards its end, and colours round to whole channels.
    const std::vector<QColor> faces = controlFaces(palette);
    QColor held = readableOn(tint, faces, Theme::minimumSymbolContrast + 0.3);
    // What a fill carries (a bar's value and symbol) is drawn in black or white; a tint between the two, where
    // neither reads, goes on the way it was going until the one on the far side does.
    constexpr double markContrast = 5.5;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    if (contrastRatio(black, held) < markContrast && contrastRatio(white, held) < markContrast) {
        held = Theme::isDark(palette) ? readableOn(held, black, markContrast) : readableOn(held, white, markContrast);
    }
    return known.emplace_back(key, held).second;
}

QColor fillOnTrack(const QColor &tint, const QColor &track, const QPalette &palette)
{
    // Asked on every paint of every bar, as `tintOn` is, and kept the same way.
    struct Key
    {
        quint64 tint, track, window, base, alternate, highlight, shownWindow, text;
        bool operator==(const Key &) const = default;
    };
    const auto channels
        = [&palette](QPalette::ColorRole role) { return quint64(palette.color(QPalette::Active, role).rgba64()); };
    const Key key { quint64(tint.rgba64()), quint64(track.rgba64()), channels(QPalette::Window),
        channels(QPalette::Base), channels(QPalette::AlternateBase), channels(QPalette::Highlight),
        quint64(palette.color(QPalette::Window).rgba64()), quint64(palette.color(QPalette::WindowText).rgba64()) };
    thread_local std::vector<std::pair<Key, QColor>> known;
    for (const auto &[asked, answer] : known) {
        if (asked == key) {
            return answer;
        }
    }
    if (known.size() == 256) {
        known.clear();
    }
    std::vector<QColor> faces = controlFaces(palette);
    for (std::size_t i = 0, bare = faces.size(); i < bare; ++i) {
        faces.push_back(shownOver(track, faces[i]));
    }
    // A margin above the least, as `tintOn` keeps one.
    return known.emplace_back(key, readableOn(tint, faces, Theme::minimumSymbolContrast + 0.3)).second;
}

QColor symbolOnFaintFill(const QColor &tint, double fillAlpha, const QPalette &palette)
{
    std::vector<QColor> faces = controlFaces(palette);
    for (QColor &face : faces) {
        face = shownOver(withAlpha(tint, fillAlpha), face);
    }
    // A margin above the least: a symbol's thin strokes reach their full colour in few pixels.
    return readableOn(tint, faces, Theme::minimumSymbolContrast + 0.3);
}

QColor inkOnFaintFill(const QColor &ink, const QColor &fill, const QPalette &palette)
{
    std::vector<QColor> faces = controlFaces(palette);
    for (QColor &face : faces) {
        face = shownOver(fill, face);
    }
    // A hair above the least, so rounding to whole channels keeps the ratio.
    return readableOn(ink, faces, textAsDrawn);
}

double restingOpacity(const QColor &ink, double wanted, const QPalette &palette)
{
    const std::vector<QColor> faces = controlFaces(palette);
    // A margin above the least: a symbol's thin strokes reach their full colour in few pixels.
    const auto shows = [&](double opacity) {
        return weakestContrast(withAlpha(ink, opacity), faces) >= Theme::minimumSymbolContrast + 0.3;
    };
    if (shows(wanted)) {
        return wanted;
    }
    if (!shows(1.0)) {
        return 1.0; // short even at full strength: as strong as it goes
    }
    double low = wanted;
    double high = 1.0;
    for (int step = 0; step < 12; ++step) {
        const double t = (low + high) / 2;
        (shows(t) ? high : low) = t;
    }
    return high;
}

ChipColors chipColors(const QColor &tint, const QPalette &palette)
{
    const QColor fill = withAlpha(tint, 0.13);
    std::vector<QColor> faces = controlFaces(palette);
    for (QColor &face : faces) {
        face = shownOver(fill, face);
    }
    // A hair above the least, so rounding to whole channels keeps the ratio.
    return { .fill = fill, .text = readableOn(tint, faces, textAsDrawn) };
}

void setTextRole(QWidget *widget, Theme::Role role)
{
    // The keeper has no meta-object of its own, so a typed child search would take any child (a label's text
    // control, say) for it.
    for (QObject *child : widget->children()) {
        if (auto *keeper = dynamic_cast<TextRoleKeeper *>(child)) {
            keeper->setRole(role);
            keeper->apply(widget);
            return;
        }
    }
    new TextRoleKeeper(widget, role);
}

namespace
{

class FillRoleKeeper final : public QObject
{
public:
    FillRoleKeeper(QWidget *widget, Theme::Role role)
        : QObject(widget)
        , m_role(role)
    {
        widget->setAutoFillBackground(true);
        widget->installEventFilter(this);
        apply(widget);
    }

    void apply(QWidget *widget) const
    {
        const QPalette source
            = widget->parentWidget() ? widget->parentWidget()->palette() : QApplication::palette(widget);
        const QColor color = Theme::color(m_role, source);
        if (widget->palette().color(QPalette::Window) == color) {
            return;
        }
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, color);
        widget->setPalette(palette);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange
            || event->type() == QEvent::ParentChange) {
            apply(static_cast<QWidget *>(watched));
        }
        return false;
    }

private:
    Theme::Role m_role;
};

}

void setFillRole(QWidget *widget, Theme::Role role)
{
    new FillRoleKeeper(widget, role);
}

QFont textFont(TextStyle style, QFont::Weight weight)
{
    QFont font;
    switch (style) {
    case TextStyle::caption:
        font.setPixelSize(10);
        break;
    case TextStyle::subheadline:
        font.setPixelSize(11);
        break;
    case TextStyle::callout:
        font.setPixelSize(12);
        break;
    case TextStyle::body:
        font.setPixelSize(13);
        break;
    case TextStyle::headline:
        font.setPixelSize(13);
        weight = std::max(weight, QFont::DemiBold);
        break;
    case TextStyle::title3:
        font.setPixelSize(15);
        break;
    case TextStyle::title2:
        font.setPixelSize(17);
        break;
    case TextStyle::largeTitle:
        font.setPixelSize(26);
        break;
    }
    font.setWeight(weight);
    return font;
}

QFont sizedFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

namespace
{

bool digitsOfOneWidth(const QFont &font)
{
    const QFontMetricsF metrics(font);
    const double zero = metrics.horizontalAdvance(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (metrics.horizontalAdvance(QChar(digit)) != zero) {
            return false;
        }
    }
    // Kerning between digits would shift a figure too.
    return metrics.horizontalAdvance(u"1111"_s) == metrics.horizontalAdvance(u"8888"_s);
}

// `font` itself when its digits are of one width; else the same size and weight in the first family that has such
// digits, a proportional one before the system's fixed-pitch font. Asked in paint paths, so each answer is kept.
QFont withEqualDigits(const QFont &font)
{
    static QHash<QString, QString> chosen;
    const QString key = font.key();
    if (const auto known = chosen.constFind(key); known != chosen.cend()) {
        if (known->isEmpty()) {
            return font;
        }
        QFont figure = font;
        figure.setFamilies({ *known });
        return figure;
    }
    QString family;
    if (!digitsOfOneWidth(font)) {
        QStringList candidates { u"Sans Serif"_s };
        for (const QString &name : QFontDatabase::families(QFontDatabase::Latin)) {
            if (!QFontDatabase::isFixedPitch(name)) {
                candidates << name;
            }
        }
        candidates << QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
        const QString own = QFontInfo(font).family();
        for (const QString &name : std::as_const(candidates)) {
            QFont candidate = font;
            candidate.setFamilies({ name });
            if (QFontInfo(candidate).family() != own && digitsOfOneWidth(candidate)) {
                family = name;
                break;
            }
        }
    }
    chosen.insert(key, family);
    return withEqualDigits(font);
}

}

QFont figureFont(TextStyle style, QFont::Weight weight)
{
    return withEqualDigits(textFont(style, weight));
}

QFont figureFont(int pixelSize, QFont::Weight weight)
{
    return withEqualDigits(sizedFont(pixelSize, weight));
}

QFont figureFontLike(const QFont &font)
{
    return withEqualDigits(font);
}

QFont monospacedFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    font.setStyleHint(QFont::Monospace);
    return font;
}

QPainterPath capsulePath(const QRectF &rect)
{
    const double radius = std::min(rect.width(), rect.height()) / 2;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

bool capsuleContains(const QRectF &rect, const QPointF &position)
{
    return capsulePath(rect).contains(position + QPointF(0.5, 0.5));
}

void paintCircleShadow(QPainter &painter, const QRectF &circle, double blurRadius, const QColor &color, double dy)
{
    if (blurRadius <= 0 || color.alpha() == 0) {
        return;
    }
    // A blurred disc: at distance d from the centre the cover is the normal CDF of (radius - d) / sigma.
    const double radius = circle.width() / 2;
    const double sigma = blurRadius / 2;
    const double outer = radius + 3 * sigma;
    const QPointF centre = circle.center() + QPointF(0, dy);
    QRadialGradient gradient(centre, outer);
    constexpr int steps = 16;
    for (int i = 0; i <= steps; ++i) {
        const double d = outer * i / steps;
        const double cover = 0.5 * std::erfc((d - radius) / (sigma * std::numbers::sqrt2));
        gradient.setColorAt(double(i) / steps, withAlpha(color, cover));
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(centre, outer, outer);
    painter.restore();
}

namespace
{

// A shape laid at every whole offset within the radius, each faint, so the layers add up to the colour where all
// of them cover and fade out towards the edge: a blur without an image pass.
template<typename Paint>
void paintBlurred(const QColor &color, double radius, Paint paint)
{
    std::vector<QPointF> offsets;
    for (int dy = -int(radius); dy <= int(radius); ++dy) {
        for (int dx = -int(radius); dx <= int(radius); ++dx) {
            if (dx * dx + dy * dy <= radius * radius) {
                offsets.emplace_back(dx, dy);
            }
        }
    }
    const double layer = 1 - std::pow(1 - color.alphaF(), 1.0 / double(offsets.size()));
    const QColor faint = withAlpha(opaque(color), layer);
    for (const QPointF &offset : offsets) {
        paint(offset, faint);
    }
}

}

void paintSymbolShadow(QPainter &painter, QStringView name, const QRectF &box, const QColor &color, double radius)
{
    paintBlurred(color, radius,
        [&](const QPointF &offset, const QColor &faint) { paintSymbol(painter, name, box.translated(offset), faint); });
}

void paintTextShadow(
    QPainter &painter, const QRectF &box, int flags, const QString &text, const QColor &color, double radius)
{
    painter.save();
    paintBlurred(color, radius, [&](const QPointF &offset, const QColor &faint) {
        painter.setPen(faint);
        painter.drawText(box.translated(offset), flags, text);
    });
    painter.restore();
}

void paintSymbol(QPainter &painter, QStringView name, const QRectF &box, const QColor &color)
{
    if (box.isEmpty()) {
        return;
    }
    // The table renders and caches whole-pixel sizes; the next one up, centred on the box, is drawn unscaled.
    const QSize size(std::max(1, int(std::ceil(box.width()))), std::max(1, int(std::ceil(box.height()))));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF topLeft(box.center().x() - size.width() / 2.0, box.center().y() - size.height() / 2.0);
    painter.drawPixmap(topLeft, symbolPixmap(name, size, color, ratio));
}

}
