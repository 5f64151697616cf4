// The theme's text roles read on every background they are drawn on, in a light and a dark palette; a button's text
// reads on its face in every state; a tinted control shows on its face whatever the light's colour; and a disabled
// button's text in a role looks disabled.

#include <map>

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "shared/BrightnessSlider.h"
#include "shared/Buttons.h"
#include "shared/CheckedButtonStyle.h"
#include "shared/ChosenRows.h"
#include "shared/EmptyState.h"
#include "shared/PowerToggle.h"
#include "shared/Theme.h"
#include "support/Contrast.h"
#include "support/Shots.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

// The most saturated pixel of an image, as (hue-free) chroma 0…255.
int strongestChroma(const QImage &image)
{
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            strongest = std::max(strongest,
                std::max({ pixel.red(), pixel.green(), pixel.blue() })
                    - std::min({ pixel.red(), pixel.green(), pixel.blue() }));
        }
    }
    return strongest;
}

}

class TestThemeContrast final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installCheckedButtonStyle(); }
    void contrastRatios();
    void everyRoleIsJudged();
    void rolesReadOnTheirBackgrounds_data();
    void rolesReadOnTheirBackgrounds();
    void buttonTextReadsOnItsFace_data();
    void buttonTextReadsOnItsFace();
    void filledButtonSymbolTakesTheLabelColour_data();
    void filledButtonSymbolTakesTheLabelColour();
    void tintedControlShowsOnItsFace_data();
    void tintedControlShowsOnItsFace();
    void checkedSegmentStandsOut_data();
    void checkedSegmentStandsOut();
    void disabledTextLooksDisabled();
    void filledTintHoldsWhenAppliedAgain();
    void seeThroughBackgroundsKeepTheirText();
    void fadedRolesStayAsFaintAsTheThemeMadeThem();
    void pictureRolesIgnoreThePalette();
    void chosenRowsHoldTheirMarks_data();
    void chosenRowsHoldTheirMarks();
    void faintFillsAndDimmedSymbolsHold_data();
    void faintFillsAndDimmedSymbolsHold();
};

void TestThemeContrast::contrastRatios()
{
    QCOMPARE(contrastRatio(Qt::black, Qt::white), 21.0);
    QCOMPARE(contrastRatio(Qt::white, Qt::white), 1.0);
    QVERIFY(qAbs(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white) - 4.48) < 0.01);
    // A half-transparent black over white is the grey it shows as.
    QVERIFY(
        qAbs(contrastRatio(QColor(0, 0, 0, 128), Qt::white) - contrastRatio(QColor(127, 127, 127), Qt::white)) < 0.05);
}

namespace
{

// What each role the theme hands out is held to on the window, lists and cards: text roles (labels, links, errors,
// notes, destructive buttons, values) read at 4.5:1, those that only mark symbols, gauges and tints show at 3:1, the
// shades stay faint, and the roles drawn over pictures and the stage look the same in either palette.
enum class Held
{
    text,
    symbol,
    shade,
    picture
};

const std::map<Theme::Role, std::pair<QString, Held>> &roleTable()
{
    static const std::map<Theme::Role, std::pair<QString, Held>> table {
        { Theme::label, { u"label"_s, Held::text } },
        { Theme::secondaryLabel, { u"secondary"_s, Held::text } },
        { Theme::tertiaryLabel, { u"tertiary"_s, Held::text } },
        { Theme::quaternaryLabel, { u"quaternary"_s, Held::shade } },
        { Theme::separator, { u"separator"_s, Held::shade } },
        { Theme::accent, { u"accent"_s, Held::symbol } },
        { Theme::link, { u"link"_s, Held::text } },
        { Theme::green, { u"green"_s, Held::text } },
        { Theme::orange, { u"orange"_s, Held::text } },
        { Theme::red, { u"red"_s, Held::text } },
        { Theme::yellow, { u"yellow"_s, Held::symbol } },
        { Theme::blue, { u"blue"_s, Held::text } },
        { Theme::gray, { u"gray"_s, Held::symbol } },
        { Theme::purple, { u"purple"_s, Held::symbol } },
        { Theme::chartSeries0, { u"chart series 0"_s, Held::symbol } },
        { Theme::chartSeries1, { u"chart series 1"_s, Held::symbol } },
        { Theme::chartSeries2, { u"chart series 2"_s, Held::symbol } },
        { Theme::chartSeries3, { u"chart series 3"_s, Held::symbol } },
        { Theme::chartSeries4, { u"chart series 4"_s, Held::symbol } },
        { Theme::chartSeries5, { u"chart series 5"_s, Held::symbol } },
        { Theme::chartSeries6, { u"chart series 6"_s, Held::symbol } },
        { Theme::chartSeries7, { u"chart series 7"_s, Held::symbol } },
        { Theme::pink, { u"pink"_s, Held::symbol } },
        { Theme::shadow, { u"shadow"_s, Held::picture } },
        { Theme::labelOnTint, { u"label on tint"_s, Held::picture } },
        { Theme::labelOnPicture, { u"label on picture"_s, Held::picture } },
        { Theme::picturePlaceholder, { u"picture placeholder"_s, Held::picture } },
        { Theme::labelOnFill, { u"label on fill"_s, Held::picture } },
        { Theme::stageControl, { u"stage control"_s, Held::picture } },
        { Theme::stageControlChosen, { u"stage control, chosen"_s, Held::picture } },
        { Theme::stageBackdrop, { u"stage backdrop"_s, Held::picture } },
    };
    return table;
}

}

void TestThemeContrast::everyRoleIsJudged()
{
    for (int role = Theme::label; role <= Theme::stageBackdrop; ++role) {
        QVERIFY2(roleTable().contains(Theme::Role(role)), qPrintable(u"role %1 has no row"_s.arg(role)));
    }
}

void TestThemeContrast::rolesReadOnTheirBackgrounds_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<int>("role");
    QTest::addColumn<int>("held");
    for (const auto &[paletteName, palette] : vrktest::contrastPalettes()) {
        for (const auto &[role, row] : roleTable()) {
            QTest::addRow("%s, %s", qPrintable(paletteName), qPrintable(row.first))
                << palette << int(role) << int(row.second);
        }
    }
}

void TestThemeContrast::rolesReadOnTheirBackgrounds()
{
    QFETCH(QPalette, palette);
    QFETCH(int, role);
    QFETCH(int, held);
    const QColor color = Theme::color(Theme::Role(role), palette);
    if (Held(held) == Held::picture) {
        QCOMPARE(color, Theme::color(Theme::Role(role), QApplication::palette()));
        return;
    }
    // The window, lists and fields, and the cards and tiles.
    for (const QPalette::ColorRole background : { QPalette::Window, QPalette::Base, QPalette::AlternateBase }) {
        const double ratio = contrastRatio(color, palette.color(background));
        const QString shown = u"%1 on %2: %3:1"_s.arg(color.name(QColor::HexArgb), palette.color(background).name())
                                  .arg(ratio, 0, 'f', 2);
        switch (Held(held)) {
        case Held::text:
            QVERIFY2(ratio >= Theme::minimumTextContrast, qPrintable(shown));
            break;
        case Held::symbol:
            QVERIFY2(ratio >= Theme::minimumSymbolContrast, qPrintable(shown));
            break;
        case Held::shade:
            QVERIFY2(ratio < 1.5, qPrintable(shown)); // a shade under a row or a rule, never raised into a mark
            break;
        case Held::picture:
            break;
        }
    }
    // The hierarchy stays: each weaker label is still weaker.
    const QColor window = palette.color(QPalette::Window);
    QVERIFY(contrastRatio(Theme::color(Theme::label, palette), window)
        > contrastRatio(Theme::color(Theme::secondaryLabel, palette), window));
    QVERIFY(contrastRatio(Theme::color(Theme::secondaryLabel, palette), window)
        > contrastRatio(Theme::color(Theme::tertiaryLabel, palette), window));
}

void TestThemeContrast::buttonTextReadsOnItsFace_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("state");
    // A raised button with text in a role ("Delete Room…" in red), a filled one in a tint ("All Off" in the
    // accent, grey while nothing is lit), the main button of a row, an empty state's ("Add Hotkey"), and a link.
    const std::vector<std::tuple<QString, QString, Theme::Role>> buttons {
        { u"raised, label"_s, u"raised"_s, Theme::label },
        { u"raised, red"_s, u"raised"_s, Theme::red },
        { u"raised, secondary"_s, u"raised"_s, Theme::secondaryLabel },
        { u"raised, link"_s, u"raised"_s, Theme::link },
        { u"flat, red"_s, u"flat"_s, Theme::red },
        { u"flat, secondary"_s, u"flat"_s, Theme::secondaryLabel },
        { u"tool, red"_s, u"tool"_s, Theme::red },
        { u"tool, secondary"_s, u"tool"_s, Theme::secondaryLabel },
        { u"filled, accent"_s, u"filled"_s, Theme::accent },
        { u"filled, gray"_s, u"filled"_s, Theme::gray },
        { u"filled, red"_s, u"filled"_s, Theme::red },
        { u"filled, green"_s, u"filled"_s, Theme::green },
        { u"filled, orange"_s, u"filled"_s, Theme::orange },
        { u"filled, blue"_s, u"filled"_s, Theme::blue },
        { u"prominent"_s, u"prominent"_s, Theme::accent },
        { u"empty state"_s, u"empty state"_s, Theme::accent },
        { u"link"_s, u"link"_s, Theme::link },
    };
    for (const auto &[paletteName, palette] : vrktest::contrastPalettes()) {
        for (const auto &[name, kind, role] : buttons) {
            for (const QString &state : { u"rest"_s, u"hover"_s, u"pressed"_s, u"checked"_s }) {
                QTest::addRow("%s, %s, %s", qPrintable(paletteName), qPrintable(name), qPrintable(state))
                    << palette << kind << int(role) << state;
            }
        }
    }
}

void TestThemeContrast::buttonTextReadsOnItsFace()
{
    QFETCH(QPalette, palette);
    QFETCH(QString, kind);
    QFETCH(int, role);
    QFETCH(QString, state);
    QWidget window;
    window.setPalette(palette);
    auto *row = new QHBoxLayout(&window);
    QAbstractButton *button = nullptr;
    const auto checkable = [&state](QAbstractButton *made) {
        made->setCheckable(state == u"checked");
        return made;
    };
    if (kind == u"raised" || kind == u"flat") {
        auto *push = static_cast<QPushButton *>(checkable(new QPushButton(u"Delete Room…"_s)));
        push->setFlat(kind == u"flat");
        setTextRole(push, Theme::Role(role));
        button = push;
    } else if (kind == u"tool") {
        auto *tool = static_cast<QToolButton *>(checkable(new QToolButton));
        tool->setText(u"Delete Room…"_s);
        tool->setAutoRaise(true);
        setTextRole(tool, Theme::Role(role));
        button = tool;
    } else if (kind == u"filled") {
        button = checkable(new QPushButton(u"All Off"_s));
        prominentToolbarButton(button, Theme::Role(role));
    } else if (kind == u"prominent") {
        button = checkable(makeProminentButton(u"Add Bridge"_s));
    } else if (kind == u"empty state") {
        auto *empty = new EmptyState(u"No Hotkeys"_s, u"keyboard"_s, {}, EmptyState::Style::page,
            EmptyStateAction { .title = u"Add Hotkey"_s, .help = {}, .isEnabled = true, .action = [] {} });
        row->addWidget(empty);
        button = checkable(empty->findChild<QPushButton *>(u"primary"_s));
    } else {
        button = checkable(makeLinkButton(u"All Scenes"_s, Theme::Role(role)));
    }
    QVERIFY(button);
    if (kind != u"empty state") {
        button->setFont(textFont(TextStyle::body));
        row->addWidget(button);
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (state == u"hover") {
        button->setAttribute(Qt::WA_UnderMouse);
    } else if (state == u"pressed") {
        button->setDown(true);
    } else if (state == u"checked") {
        button->setChecked(true);
    }
    const double ratio = vrktest::drawnTextContrast(*button);
    QVERIFY2(ratio >= Theme::minimumTextContrast, qPrintable(u"%1:1"_s.arg(ratio, 0, 'f', 2)));
}

void TestThemeContrast::filledButtonSymbolTakesTheLabelColour_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("prominent");
    for (const auto &[name, palette] : vrktest::contrastPalettes()) {
        QTest::addRow("%s, prominent", qPrintable(name)) << palette << true;
        QTest::addRow("%s, filled in red", qPrintable(name)) << palette << false;
    }
}

// "Create Scene" with its plus: the symbol on a filled face is drawn in the label's white, set before or after the
// fill, and again after the desktop's palette changes.
void TestThemeContrast::filledButtonSymbolTakesTheLabelColour()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, prominent);
    QWidget window;
    window.setPalette(palette);
    auto *row = new QHBoxLayout(&window);
    QPushButton *button = nullptr;
    if (prominent) {
        button = makeProminentButton(u"Create Scene"_s);
        button->setIcon(symbolIcon(u"plus.circle.fill"));
    } else {
        button = new QPushButton(symbolIcon(u"stop.fill"), u"Stop"_s);
        prominentToolbarButton(button, Theme::red);
    }
    row->addWidget(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A see-through symbol in its place keeps the text where it was, and the text is judged beside it.
    const QIcon icon = button->icon();
    QPixmap nothing(button->iconSize());
    nothing.fill(Qt::transparent);
    const QIcon clear(nothing);
    const auto [symbol, symbolRatio] = vrktest::drawnContrast(
        *button, [&] { button->setIcon(clear); }, [&] { button->setIcon(icon); });
    button->setIcon(clear);
    const QString text = button->text();
    const QColor label = vrktest::drawnContrast(
        *button, [&] { button->setText(QString()); },
        [&] {
            button->setText(text);
        }).first;
    QVERIFY2(contrastRatio(symbol, label) < 1.1, qPrintable(u"symbol %1, label %2"_s.arg(symbol.name(), label.name())));
    QVERIFY2(symbolRatio >= Theme::minimumSymbolContrast, qPrintable(u"%1:1"_s.arg(symbolRatio, 0, 'f', 2)));
}

void TestThemeContrast::tintedControlShowsOnItsFace_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QColor>("tint");
    QTest::addColumn<QString>("face");
    auto tints = vrktest::lightColours();
    tints.emplace_back(u"none (the accent)"_s, QColor());
    for (const auto &[paletteName, palette] : vrktest::contrastPalettes()) {
        for (const auto &[tintName, tint] : tints) {
            for (const QString &control : { u"switch"_s, u"bar"_s }) {
                if (control == u"bar" && !tint.isValid()) {
                    continue;
                }
                // The window, a list, a card, and a card laid on the window as the tray panel draws its rows.
                for (const QString &face : { u"window"_s, u"list"_s, u"card"_s, u"shaded card"_s }) {
                    QTest::addRow("%s, %s, %s, on %s", qPrintable(paletteName), qPrintable(control),
                        qPrintable(tintName), qPrintable(face))
                        << palette << control << tint << face;
                }
            }
        }
    }
}

// An on switch and a lit bar in a light's colour, on each face they stand on, measured where the tint is drawn at
// its strongest: the switch's track before its knob, the bar's fill just before its end.
void TestThemeContrast::tintedControlShowsOnItsFace()
{
    QFETCH(QPalette, palette);
    QFETCH(QString, control);
    QFETCH(QColor, tint);
    QFETCH(QString, face);
    class Face final : public QWidget
    {
    public:
        QString kind;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter painter(this);
            const QPalette &colors = palette();
            QColor fill = colors.color(QPalette::Window);
            if (kind == u"list") {
                fill = colors.color(QPalette::Base);
            } else if (kind == u"card") {
                fill = colors.color(QPalette::AlternateBase);
            }
            painter.fillRect(rect(), fill);
            if (kind == u"shaded card") {
                painter.fillRect(rect(), withAlpha(Theme::color(Theme::label, colors), 0.045));
            }
        }
    };
    Face window;
    window.kind = face;
    window.setPalette(palette);
    auto *row = new QHBoxLayout(&window);
    QWidget *shown = nullptr;
    QPoint strongest;
    if (control == u"switch") {
        auto *toggle = new PowerToggle;
        toggle->setControlSize(ControlSize::mini);
        toggle->setOn(true);
        toggle->setTint(tint.isValid() ? std::optional(tint) : std::nullopt);
        shown = toggle;
    } else {
        auto *bar = new BrightnessSlider;
        bar->setValue(60);
        bar->setTint(tint);
        bar->setFixedSize(200, 18);
        shown = bar;
    }
    row->addWidget(shown);
    window.resize(240, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    strongest = control == u"switch" ? QPoint(shown->width() / 4, shown->height() / 2)
                                     : QPoint(shown->width() * 57 / 100, shown->height() / 2);
    const double ratio = vrktest::drawnShapeContrast(*shown, strongest);
    QVERIFY2(ratio >= Theme::minimumSymbolContrast, qPrintable(u"%1:1"_s.arg(ratio, 0, 'f', 2)));
    if (control == u"switch") {
        // The knob on the track it stands on: a white knob vanishes on a white light's track lifted for a dark face.
        const QImage drawn = vrktest::rendered(*shown);
        const QSizeF size = hueSwitchSize(ControlSize::mini);
        const QRectF knob
            = hueSwitchKnobRect(QRectF(QPointF(0, (shown->height() - size.height()) / 2), size), 1.0);
        const double onTrack = contrastRatio(drawn.pixelColor(knob.center().toPoint()), drawn.pixelColor(strongest));
        QVERIFY2(onTrack >= Theme::minimumSymbolContrast, qPrintable(u"knob %1:1 on its track"_s.arg(onTrack, 0, 'f', 2)));
        return;
    }
    // The bar's symbol on its fill's leading end and its value on the fill or the track, dark or lit, at any value.
    auto *bar = static_cast<BrightnessSlider *>(shown);
    for (const double value : { 100.0, 88.0, 60.0, 1.0 }) {
        for (const bool lit : { true, false }) {
            bar->setValue(value);
            bar->setShowsEnabled(lit);
            const QImage drawn = vrktest::rendered(window).copy(bar->geometry());
            const int h = drawn.height();
            const auto [symbolFace, symbolRatio]
                = vrktest::faceAndStrongest(drawn.copy(h * 3 / 10, h / 4, h / 2, h / 2));
            const auto [textFace, textRatio] = vrktest::faceAndStrongest(drawn.copy(drawn.width() - 40, 2, 32, h - 4));
            QVERIFY2(symbolRatio >= Theme::minimumSymbolContrast && textRatio >= Theme::minimumTextContrast,
                qPrintable(u"at %1 %2: symbol %3:1 on %4, value %5:1 on %6"_s.arg(value)
                               .arg(lit ? u"lit"_s : u"dark"_s)
                               .arg(symbolRatio, 0, 'f', 2)
                               .arg(symbolFace.name())
                               .arg(textRatio, 0, 'f', 2)
                               .arg(textFace.name())));
        }
    }
}

void TestThemeContrast::checkedSegmentStandsOut_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("tool");
    QTest::addColumn<bool>("labelRole");
    for (const bool tool : { false, true }) {
        for (const bool labelRole : { false, true }) {
            const char *kind = tool ? "tool buttons" : "push buttons";
            const char *text = labelRole ? "label" : "button text";
            QTest::addRow("%s, %s, light", kind, text) << QApplication::palette() << tool << labelRole;
            QTest::addRow("%s, %s, dark", kind, text) << vrktest::darkPalette() << tool << labelRole;
            QTest::addRow("%s, %s, darker", kind, text) << vrktest::darkerDesktopPalette() << tool << labelRole;
        }
    }
}

// Of two segments, the checked one is seen as checked by its face as drawn, and its text (the palette's, or a role's)
// reads on that face at rest, under the pointer and pressed.
void TestThemeContrast::checkedSegmentStandsOut()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, tool);
    QFETCH(bool, labelRole);
    QWidget window;
    window.setPalette(palette);
    auto *row = new QHBoxLayout(&window);
    const auto segment = [&](const QString &text) -> QAbstractButton * {
        QAbstractButton *button = tool ? static_cast<QAbstractButton *>(new QToolButton) : new QPushButton;
        button->setText(text);
        button->setCheckable(true);
        row->addWidget(button);
        if (labelRole) {
            setTextRole(button, Theme::label);
        }
        return button;
    };
    QAbstractButton *scenes = segment(u"Scenes"_s);
    QAbstractButton *smart = segment(u"Smart Scenes"_s);
    smart->setChecked(true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto faceOf = [](QAbstractButton &button) {
        const QString text = button.text();
        button.setText(QString());
        const QImage image = vrktest::rendered(button);
        button.setText(text);
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };
    const double apart = contrastRatio(faceOf(*smart), faceOf(*scenes));
    QVERIFY2(apart >= 1.25, qPrintable(u"faces %1:1 apart"_s.arg(apart, 0, 'f', 2)));
    for (const QString &state : { u"at rest"_s, u"hovered"_s, u"pressed"_s }) {
        smart->setAttribute(Qt::WA_UnderMouse, state == u"hovered");
        smart->setDown(state == u"pressed");
        const double ratio = vrktest::drawnTextContrast(*smart);
        QVERIFY2(ratio >= Theme::minimumTextContrast, qPrintable(u"%1: %2:1"_s.arg(state).arg(ratio, 0, 'f', 2)));
    }
}

// A screen that applies a button's tint on every refresh gets the same fill each time: the tint is worked out from
// the face around the button, not from the palette the button's own sheet made.
void TestThemeContrast::filledTintHoldsWhenAppliedAgain()
{
    for (const QPalette &palette : { QApplication::palette(), vrktest::darkPalette() }) {
        QWidget window;
        window.setPalette(palette);
        auto *button = new QPushButton(u"Stop"_s, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        prominentToolbarButton(button, Theme::red);
        QCoreApplication::processEvents();
        const QString first = button->styleSheet();
        QVERIFY(!first.contains(u"background: #ffffff"_s));
        for (int i = 0; i < 3; ++i) {
            prominentToolbarButton(button, Theme::red);
            QCoreApplication::processEvents();
            QCOMPARE(button->styleSheet(), first);
        }
        prominentToolbarButton(button, Theme::accent);
        prominentToolbarButton(button, Theme::red);
        QCOMPARE(button->styleSheet(), first);
    }
}

void TestThemeContrast::disabledTextLooksDisabled()
{
    for (const QPalette &palette : { QApplication::palette(), vrktest::darkPalette() }) {
        QWidget window;
        window.setPalette(palette);
        auto *button = new QPushButton(u"Delete Room…"_s, &window);
        button->setFlat(true);
        setTextRole(button, Theme::red);
        button->resize(button->sizeHint());
        window.resize(button->size());
        // Enabled, the text shows its red.
        QVERIFY(strongestChroma(vrktest::rendered(*button)) > 100);
        button->setEnabled(false);
        QCOMPARE(button->palette().color(QPalette::Disabled, QPalette::ButtonText),
            palette.color(QPalette::Disabled, QPalette::ButtonText));
        QVERIFY2(strongestChroma(vrktest::rendered(*button)) < 40, "a disabled destructive button keeps its red");
    }
}

// A scroll area over a card clears its window and base: its text is judged on what shows through, and keeps the
// palette's side (dark text on a light palette).
void TestThemeContrast::seeThroughBackgroundsKeepTheirText()
{
    for (const QPalette &palette : { QApplication::palette(), vrktest::darkPalette() }) {
        QPalette clear = palette;
        clear.setColor(QPalette::Window, Qt::transparent);
        clear.setColor(QPalette::Base, Qt::transparent);
        QCOMPARE(Theme::isDark(clear), Theme::isDark(palette));
        for (const Theme::Role role : { Theme::label, Theme::secondaryLabel, Theme::link }) {
            QVERIFY(contrastRatio(Theme::color(role, clear), palette.color(QPalette::Window)) >= 4.5);
        }
    }
}

// A faded role is a fraction of the role's own strength: the faint fill at 40 % is fainter than the fill, and a
// separator at full strength is the separator, never a solid line.
void TestThemeContrast::fadedRolesStayAsFaintAsTheThemeMadeThem()
{
    for (const QPalette &palette : { QApplication::palette(), vrktest::darkPalette() }) {
        const QColor window = palette.color(QPalette::Window);
        for (const Theme::Role role : { Theme::quaternaryLabel, Theme::separator, Theme::label, Theme::secondaryLabel }) {
            const QColor color = Theme::color(role, palette);
            QCOMPARE(withAlpha(color, 1.0), color);
            QVERIFY(qAbs(withAlpha(color, 0.4).alphaF() - 0.4 * color.alphaF()) < 0.01);
            QCOMPARE(opaque(color).alpha(), 255);
            QCOMPARE(opaque(color).rgb(), color.rgb());
        }
        // The power-on editors' custom panel: a faint box on the window, its secondary titles reading on it.
        const QColor fill = withAlpha(Theme::color(Theme::quaternaryLabel, palette), 0.4);
        const QColor panel = mixed(window, opaque(fill), fill.alphaF());
        QVERIFY2(contrastRatio(panel, window) < 1.25, qPrintable(panel.name())); // not a grey box (2.9:1 at full alpha)
        QVERIFY(contrastRatio(Theme::color(Theme::secondaryLabel, palette), panel) >= Theme::minimumTextContrast);
    }
}

// Scene artwork looks the same in either palette, and what is drawn over it reads: a status pill's text on its
// backdrop over the brightest picture, the placeholder's symbol on the placeholder.
void TestThemeContrast::pictureRolesIgnoreThePalette()
{
    const QPalette light = QApplication::palette();
    const QPalette dark = vrktest::darkPalette();
    for (const Theme::Role role :
        { Theme::labelOnPicture, Theme::picturePlaceholder, Theme::shadow, Theme::labelOnFill, Theme::stageControl,
            Theme::stageControlChosen, Theme::stageBackdrop }) {
        QCOMPARE(Theme::color(role, light), Theme::color(role, dark));
    }
    const QColor white = Theme::color(Theme::labelOnPicture, light);
    const QColor pill = mixed(QColor(255, 255, 255), Theme::color(Theme::shadow, light), 0.55);
    QVERIFY(contrastRatio(white, pill) >= Theme::minimumTextContrast);
    QVERIFY(contrastRatio(withAlpha(white, 0.35), Theme::color(Theme::picturePlaceholder, light))
        >= Theme::minimumSymbolContrast);
    // The stage's segments: their softened white at rest, white when checked.
    const QColor onFill = Theme::color(Theme::labelOnFill, light);
    QVERIFY(contrastRatio(withAlpha(onFill, 0.78), Theme::color(Theme::stageControl, light))
        >= Theme::minimumTextContrast);
    QVERIFY(contrastRatio(onFill, Theme::color(Theme::stageControlChosen, light)) >= Theme::minimumTextContrast);
}

void TestThemeContrast::chosenRowsHoldTheirMarks_data()
{
    QTest::addColumn<QPalette>("palette");
    for (const auto &[name, palette] : vrktest::contrastPalettes()) {
        QTest::addRow("%s", qPrintable(name)) << palette;
    }
    // A desktop whose selection is pale, with dark text on it.
    QPalette pale = QApplication::palette();
    pale.setColor(QPalette::Highlight, QColor(0xb3, 0xd7, 0xff));
    pale.setColor(QPalette::HighlightedText, Qt::black);
    QTest::addRow("light, pale selection") << pale;
    // A dark desktop scheme whose selection is already deep, with pale cards and alternate rows.
    QTest::addRow("dark, deep selection") << vrktest::darkerDesktopPalette();
}

// A chosen row's fill holds white text in any palette; the palette of what is drawn on it holds every text role on
// the fill, a light's tint and the accent as a switch's track, the knob on that track, and a bar's value on its track
// and its fill.
void TestThemeContrast::chosenRowsHoldTheirMarks()
{
    QFETCH(QPalette, palette);
    const QColor fill = selectionFill(palette);
    QVERIFY(contrastRatio(Qt::white, fill) >= Theme::minimumTextContrast);
    const QPalette chosen = chosenRowPalette(palette);
    QCOMPARE(chosen.color(QPalette::Base), fill);
    QCOMPARE(chosenRowPalette(chosen).color(QPalette::Highlight), fill); // asked again, the same
    for (const Theme::Role role : { Theme::label, Theme::secondaryLabel, Theme::tertiaryLabel, Theme::orange,
             Theme::red, Theme::green, Theme::link }) {
        const double ratio = contrastRatio(Theme::color(role, chosen), fill);
        QVERIFY2(ratio >= Theme::minimumTextContrast, qPrintable(u"role %1: %2:1"_s.arg(int(role)).arg(ratio)));
    }
    auto tints = vrktest::lightColours();
    tints.emplace_back(u"the accent"_s, Theme::color(Theme::accent, chosen));
    for (const auto &[name, tint] : tints) {
        const QColor track = tintOn(tint, chosen);
        const double onFill = contrastRatio(track, fill);
        const double knob = contrastRatio(knobOn(track), track);
        QVERIFY2(onFill >= Theme::minimumSymbolContrast && knob >= Theme::minimumSymbolContrast,
            qPrintable(u"%1: track %2:1 on the fill, knob %3:1 on the track"_s.arg(name).arg(onFill).arg(knob)));
        // A bar's value, on its track where the fill stops short of it, and on the fill where the fill reaches it, on
        // and off.
        const auto shownOver = [](const QColor &color, const QColor &under) {
            return mixed(under, opaque(color), color.alphaF());
        };
        const QColor barTrack = shownOver(Theme::color(Theme::quaternaryLabel, chosen), fill);
        // A lit bar's fill on its own track, a status dot or symbol in the tint on the fill.
        const BrightnessLook lit = brightnessLook(tint, 100, true, QRectF(0, 0, 85, 16), chosen);
        const double fillOnTrack = contrastRatio(lit.tint, barTrack);
        const double mark = contrastRatio(chosenRowMark(tint, palette), fill);
        QVERIFY2(fillOnTrack >= Theme::minimumSymbolContrast && mark >= Theme::minimumSymbolContrast,
            qPrintable(u"%1: the bar's fill %2:1 on its track, a mark %3:1 on the fill"_s.arg(name)
                           .arg(fillOnTrack)
                           .arg(mark)));
        // A symbol coloured for the view's faces, drawn on the row, in the colour held there.
        QPixmap symbol(12, 12);
        symbol.fill(Qt::transparent);
        {
            QPainter painter(&symbol);
            painter.fillRect(QRect(3, 3, 6, 6), tint);
        }
        const QImage shown = chosenRowIcon(QIcon(symbol), QSize(12, 12), 1, palette)
                                 .pixmap(QSize(12, 12), 1, QIcon::Selected)
                                 .toImage();
        const double symbolOnFill = contrastRatio(shown.pixelColor(5, 5), fill);
        QVERIFY2(symbolOnFill >= Theme::minimumSymbolContrast,
            qPrintable(u"%1: its symbol %2:1 on the fill"_s.arg(name).arg(symbolOnFill)));
        for (const bool on : { true, false }) {
            const BrightnessLook low = brightnessLook(tint, 1, on, QRectF(0, 0, 85, 16), chosen);
            const BrightnessLook full = brightnessLook(tint, 100, on, QRectF(0, 0, 85, 16), chosen);
            const double onTrack = contrastRatio(low.text, barTrack);
            const double onItsFill = contrastRatio(full.textOnFill, shownOver(withAlpha(full.tint, full.opacity), barTrack));
            QVERIFY2(onTrack >= Theme::minimumTextContrast && onItsFill >= Theme::minimumTextContrast,
                qPrintable(u"%1, %2: the value %3:1 on the track, %4:1 on the fill"_s.arg(name, on ? u"on"_s : u"off"_s)
                               .arg(onTrack)
                               .arg(onItsFill)));
        }
    }
}

void TestThemeContrast::faintFillsAndDimmedSymbolsHold_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addRow("light") << QApplication::palette();
    QTest::addRow("dark") << vrktest::darkPalette();
    QTest::addRow("darker") << vrktest::darkerDesktopPalette();
}

// A role's text on a tile's or a toggle's faint wash reads on the wash over every face the control may stand on (where
// any text of its kind can: a wash over a shaded pale card may leave even white short), and a symbol dimmed at rest
// still shows there; where the wanted look already holds it is kept.
void TestThemeContrast::faintFillsAndDimmedSymbolsHold()
{
    QFETCH(QPalette, palette);
    const std::vector<QColor> faces = controlFaces(palette);
    const QColor label = Theme::color(Theme::label, palette);
    for (const auto &[name, wash] : { std::pair(u"a label's wash"_s, withAlpha(label, 0.05)),
             std::pair(u"a secondary wash"_s, withAlpha(Theme::color(Theme::secondaryLabel, palette), 0.15)),
             std::pair(u"the accent's wash"_s, withAlpha(Theme::color(Theme::accent, palette), 0.2)) }) {
        const QColor ink = inkOnFaintFill(label, wash, palette);
        double weakest = 21;
        bool labelReads = true;
        const QColor extreme = Theme::isDark(palette) ? QColor(Qt::white) : QColor(Qt::black);
        for (const QColor &face : faces) {
            const QColor under = mixed(face, opaque(wash), wash.alphaF());
            if (contrastRatio(extreme, under) < Theme::minimumTextContrast + 0.05) {
                continue;
            }
            weakest = std::min(weakest, contrastRatio(ink, under));
            // With the margin a text keeps above the least, for its glyphs as drawn.
            labelReads = labelReads && contrastRatio(label, under) >= Theme::minimumTextContrast + 0.85;
        }
        QVERIFY2(weakest >= Theme::minimumTextContrast, qPrintable(u"%1: %2:1"_s.arg(name).arg(weakest, 0, 'f', 2)));
        if (labelReads) {
            QCOMPARE(ink, label);
        }
    }
    const QColor symbol = palette.color(QPalette::WindowText);
    const double opacity = restingOpacity(symbol, 0.45, palette);
    QVERIFY(opacity >= 0.45 && opacity <= 1);
    double weakest = 21;
    double wanted = 21;
    for (const QColor &face : faces) {
        weakest = std::min(weakest, contrastRatio(withAlpha(symbol, opacity), face));
        wanted = std::min(wanted, contrastRatio(withAlpha(symbol, 0.45), face));
    }
    QVERIFY2(weakest >= Theme::minimumSymbolContrast, qPrintable(u"at %1: %2:1"_s.arg(opacity).arg(weakest)));
    if (wanted >= Theme::minimumSymbolContrast + 0.3) {
        QCOMPARE(opacity, 0.45);
    }
}

VRK_TEST_MAIN(TestThemeContrast)
#include "TestThemeContrast.moc"
