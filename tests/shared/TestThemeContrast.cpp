// The theme's text roles read on every background they are drawn on, in a light and a dark palette, and a disabled
// button's text in a role looks disabled.

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "shared/Buttons.h"
#include "shared/CheckedButtonStyle.h"
#include "shared/Theme.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

// A dark desktop palette that leaves the link colour at Qt's pure blue, as some desktops do.
QPalette darkWithPlainLinks()
{
    QPalette palette = vrktest::darkPalette();
    palette.setColor(QPalette::Link, QColor(0, 0, 255));
    palette.setColor(QPalette::AlternateBase, QColor(0x3c, 0x3c, 0x3c));
    return palette;
}

// The contrast of a button's text as drawn, on the face behind it: the button is drawn with its text and again
// without, so every pixel that differs is text over the face the second drawing shows there. The text's colour is
// the text pixel furthest from its face (a glyph's core); the ratio is that colour's on the palest face behind any
// text pixel.
double drawnTextContrast(QAbstractButton &button)
{
    const QImage withText = vrktest::rendered(button);
    const QString text = button.text();
    button.setText(QString());
    const QImage faceOnly = vrktest::rendered(button);
    button.setText(text);
    QColor textColor;
    double strongest = 0;
    QList<QColor> faces;
    for (int y = 0; y < withText.height(); ++y) {
        for (int x = 0; x < withText.width(); ++x) {
            const QColor shown = withText.pixelColor(x, y);
            const QColor face = faceOnly.pixelColor(x, y);
            if (shown == face) {
                continue;
            }
            faces << face;
            if (const double ratio = contrastRatio(shown, face); ratio > strongest) {
                strongest = ratio;
                textColor = shown;
            }
        }
    }
    double weakest = 21;
    for (const QColor &face : faces) {
        weakest = std::min(weakest, contrastRatio(textColor, face));
    }
    return faces.isEmpty() ? 0 : weakest;
}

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
    void rolesReadOnTheirBackgrounds_data();
    void rolesReadOnTheirBackgrounds();
    void buttonTextReadsOnItsFace_data();
    void buttonTextReadsOnItsFace();
    void checkedSegmentStandsOut_data();
    void checkedSegmentStandsOut();
    void disabledTextLooksDisabled();
    void filledTintHoldsWhenAppliedAgain();
    void seeThroughBackgroundsKeepTheirText();
    void pictureRolesIgnoreThePalette();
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

void TestThemeContrast::rolesReadOnTheirBackgrounds_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<int>("role");
    QTest::addColumn<double>("minimum");

    const std::vector<std::pair<QString, QPalette>> palettes { { u"light"_s, QApplication::palette() },
        { u"dark"_s, vrktest::darkPalette() }, { u"dark, plain links"_s, darkWithPlainLinks() } };
    // What each role draws: text (labels, links, errors, notes, destructive buttons, values) or only symbols.
    const std::vector<std::tuple<QString, Theme::Role, double>> roles {
        { u"label"_s, Theme::label, 4.5 },
        { u"secondary"_s, Theme::secondaryLabel, 4.5 },
        { u"tertiary"_s, Theme::tertiaryLabel, 4.5 },
        { u"link"_s, Theme::link, 4.5 },
        { u"red"_s, Theme::red, 4.5 },
        { u"green"_s, Theme::green, 4.5 },
        { u"orange"_s, Theme::orange, 4.5 },
        { u"blue"_s, Theme::blue, 4.5 },
        { u"gray"_s, Theme::gray, 3.0 },
        { u"purple"_s, Theme::purple, 3.0 },
    };
    for (const auto &[paletteName, palette] : palettes) {
        for (const auto &[roleName, role, minimum] : roles) {
            QTest::addRow("%s, %s", qPrintable(paletteName), qPrintable(roleName)) << palette << int(role) << minimum;
        }
    }
}

void TestThemeContrast::rolesReadOnTheirBackgrounds()
{
    QFETCH(QPalette, palette);
    QFETCH(int, role);
    QFETCH(double, minimum);
    const QColor color = Theme::color(Theme::Role(role), palette);
    // The window, lists and fields, and the cards and tiles.
    for (const QPalette::ColorRole background : { QPalette::Window, QPalette::Base, QPalette::AlternateBase }) {
        const double ratio = contrastRatio(color, palette.color(background));
        QVERIFY2(ratio >= minimum,
            qPrintable(u"%1 on %2: %3:1"_s.arg(color.name(QColor::HexArgb), palette.color(background).name())
                           .arg(ratio, 0, 'f', 2)));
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
    const std::vector<std::pair<QString, QPalette>> palettes { { u"light"_s, QApplication::palette() },
        { u"dark"_s, vrktest::darkPalette() }, { u"dark, plain links"_s, darkWithPlainLinks() } };
    // A raised button with text in a role ("Delete Room…" in red), a filled one in a tint ("All Off" in the
    // accent, grey while nothing is lit), the main button of a row, and a link.
    const std::vector<std::tuple<QString, QString, Theme::Role>> buttons {
        { u"raised, label"_s, u"raised"_s, Theme::label },
        { u"raised, red"_s, u"raised"_s, Theme::red },
        { u"raised, secondary"_s, u"raised"_s, Theme::secondaryLabel },
        { u"filled, accent"_s, u"filled"_s, Theme::accent },
        { u"filled, gray"_s, u"filled"_s, Theme::gray },
        { u"filled, red"_s, u"filled"_s, Theme::red },
        { u"filled, green"_s, u"filled"_s, Theme::green },
        { u"filled, orange"_s, u"filled"_s, Theme::orange },
        { u"filled, blue"_s, u"filled"_s, Theme::blue },
        { u"prominent"_s, u"prominent"_s, Theme::accent },
        { u"link"_s, u"link"_s, Theme::link },
    };
    for (const auto &[paletteName, palette] : palettes) {
        for (const auto &[name, kind, role] : buttons) {
            QTest::addRow("%s, %s", qPrintable(paletteName), qPrintable(name)) << palette << kind << int(role);
        }
    }
}

void TestThemeContrast::buttonTextReadsOnItsFace()
{
    QFETCH(QPalette, palette);
    QFETCH(QString, kind);
    QFETCH(int, role);
    QWidget window;
    window.setPalette(palette);
    auto *row = new QHBoxLayout(&window);
    QPushButton *button = nullptr;
    if (kind == u"raised") {
        button = new QPushButton(u"Delete Room…"_s);
        setTextRole(button, Theme::Role(role));
    } else if (kind == u"filled") {
        button = new QPushButton(u"All Off"_s);
        prominentToolbarButton(button, Theme::Role(role));
    } else if (kind == u"prominent") {
        button = makeProminentButton(u"Add Bridge"_s);
    } else {
        button = makeLinkButton(u"All Scenes"_s, Theme::Role(role));
    }
    button->setFont(textFont(TextStyle::body));
    row->addWidget(button);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const double ratio = drawnTextContrast(*button);
    QVERIFY2(ratio >= Theme::minimumTextContrast, qPrintable(u"%1:1"_s.arg(ratio, 0, 'f', 2)));
}

void TestThemeContrast::checkedSegmentStandsOut_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("tool");
    for (const bool tool : { false, true }) {
        const char *kind = tool ? "tool buttons" : "push buttons";
        QTest::addRow("%s, light", kind) << QApplication::palette() << tool;
        QTest::addRow("%s, dark", kind) << vrktest::darkPalette() << tool;
    }
}

// Of two segments, the checked one is seen as checked by its face as drawn, and its text reads on that face.
void TestThemeContrast::checkedSegmentStandsOut()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, tool);
    QWidget window;
    window.setPalette(palette);
    auto *row = new QHBoxLayout(&window);
    const auto segment = [&](const QString &text) -> QAbstractButton * {
        QAbstractButton *button = tool ? static_cast<QAbstractButton *>(new QToolButton) : new QPushButton;
        button->setText(text);
        button->setCheckable(true);
        row->addWidget(button);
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
    const double ratio = drawnTextContrast(*smart);
    QVERIFY2(ratio >= Theme::minimumTextContrast, qPrintable(u"%1:1"_s.arg(ratio, 0, 'f', 2)));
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

// Scene artwork looks the same in either palette, and what is drawn over it reads: a status pill's text on its
// backdrop over the brightest picture, the placeholder's symbol on the placeholder.
void TestThemeContrast::pictureRolesIgnoreThePalette()
{
    const QPalette light = QApplication::palette();
    const QPalette dark = vrktest::darkPalette();
    for (const Theme::Role role :
        { Theme::labelOnPicture, Theme::picturePlaceholder, Theme::shadow, Theme::stageBackdrop }) {
        QCOMPARE(Theme::color(role, light), Theme::color(role, dark));
    }
    const QColor white = Theme::color(Theme::labelOnPicture, light);
    const QColor pill = mixed(QColor(255, 255, 255), Theme::color(Theme::shadow, light), 0.55);
    QVERIFY(contrastRatio(white, pill) >= Theme::minimumTextContrast);
    QVERIFY(contrastRatio(withAlpha(white, 0.35), Theme::color(Theme::picturePlaceholder, light))
        >= Theme::minimumSymbolContrast);
}

VRK_TEST_MAIN(TestThemeContrast)
#include "TestThemeContrast.moc"
