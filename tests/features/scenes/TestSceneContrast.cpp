/*
 * Checks that symbols and names stand out enough from their background in a light palette, a dark
 * one and a dark one with a deep accent. The chip case draws a real widget on a page, counts the
 * pixels around its symbol and holds the strongest contrast found against the symbol minimum. The
 * bar case draws nothing: it asks for a name colour and works out its contrast with each fill.
 * Both build their rows from the same palettes; the chip case also needs the live home, started
 * once before the first case.
 */
#include <map>

#include <QApplication>
#include <QSettings>
#include <QTest>

#include "ScenesFixture.h"
#include "features/home/HomeSceneChip.h"
#include "features/scenes/SmartSceneOps.h"
#include "pellanor/model/HueScene.h"
#include "shared/Theme.h"
#include "support/Profile.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

// A dark desktop whose selection colour is a deep blue: the accent then sits close to the dark faces.
QPalette darkWithDeepAccent()
{
    QPalette palette = vrktest::darkPalette();
    palette.setColor(QPalette::Highlight, QColor(0x1d, 0x3b, 0x5c));
    return palette;
}

// The light entry is the application's own palette at the time of the call, so this has to run
// once the application exists, as it does from the data functions.
std::vector<std::pair<QString, QPalette>> palettes()
{
    return { { u"light"_s, QApplication::palette() }, { u"dark"_s, vrktest::darkPalette() },
        { u"dark, deep accent"_s, darkWithDeepAccent() } };
}

// The face of a region as drawn (its commonest colour) and the strongest contrast of anything drawn on it.
std::pair<QColor, double> faceAndStrongest(const QImage &image, const QRect &region)
{
    std::map<QRgb, int> counts;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        for (int x = region.left(); x <= region.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    // Pixels are counted by exact value, so the region must be non-empty and lie inside the image.
    // On a tie the lowest pixel value wins, since the map is ordered and max_element keeps the
    // first of equals.
    const auto face = std::max_element(
        counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
    const QColor faceColor = QColor::fromRgba(face->first);
    // A colour has a ratio of 1 with itself, so a region of one flat colour reports 1. One pixel
    // is enough to raise it: blended pixels along a symbol's edge don't pull the result down.
    double strongest = 1;
    for (const auto &[pixel, count] : counts) {
        strongest = std::max(strongest, contrastRatio(QColor::fromRgba(pixel), faceColor));
    }
    return { faceColor, strongest };
}

}

// Symbols and texts judged on the face they are drawn on, in light and dark.
class TestSceneContrast : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void activeSceneChipSymbol_data();
    void activeSceneChipSymbol();
    void smartSceneBarNames_data();
    void smartSceneBarNames();

private:
    scenestest::LiveHome m_home;
};

void TestSceneContrast::initTestCase()
{
    QVERIFY(m_home.start());
}

void TestSceneContrast::cleanupTestCase()
{
    m_home.stop();
}

void TestSceneContrast::activeSceneChipSymbol_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<int>("background");
    for (const auto &[name, palette] : palettes()) {
        QTest::addRow("%s, window", qPrintable(name)) << palette << int(QPalette::Window);
        QTest::addRow("%s, list", qPrintable(name)) << palette << int(QPalette::Base);
    }
}

void TestSceneContrast::activeSceneChipSymbol()
{
    QFETCH(QPalette, palette);
    QFETCH(int, background);
    // Declared before the page, so the settings handed to the chip are still there when the page
    // deletes it.
    vrktest::TemporaryProfile profile;
    const auto read = m_home.connection->scene("sa"); // recalled: active, static
    QVERIFY(read && read->isActive());
    QWidget page;
    page.setPalette(palette);
    // Passed as an int in the data row and turned back into a role here. The page fills itself
    // with it, so the chip is judged over both window and list colours.
    page.setBackgroundRole(QPalette::ColorRole(background));
    page.setAutoFillBackground(true);
    auto *chip = new HomeSceneChip(*m_home.connection, profile.settings, *read, false, &page);
    chip->move(10, 10);
    chip->resize(chip->sizeHint());
    page.resize(chip->width() + 20, chip->height() + 20);
    page.show();
    const QImage drawn = vrktest::rendered(page);
    // The status symbol sits at the chip's trailing end, on the chip's accent-tinted face.
    const QRect chipRect = chip->geometry();
    const int side = chipRect.height();
    // Takes a box one chip height wide near the right edge. For a chip 100 by 30 at (10, 10),
    // right() is 109, so the box covers x 75 to 104 and y 13 to 36, which keeps the chip's own
    // border out of the count.
    const QRect symbolArea(chipRect.right() - side - 4, chipRect.top() + 3, side, side - 6);
    const auto [face, strongest] = faceAndStrongest(drawn, symbolArea);
    QVERIFY2(strongest >= Theme::minimumSymbolContrast,
        qPrintable(u"symbol on %1: %2:1"_s.arg(face.name()).arg(strongest, 0, 'f', 2)));
}

void TestSceneContrast::smartSceneBarNames_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<QList<QColor>>("fill");
    for (const auto &[name, palette] : palettes()) {
        const QColor placeholder = Theme::color(Theme::picturePlaceholder, palette);
        QTest::addRow("%s, no colours", qPrintable(name)) << palette << QList<QColor> { placeholder };
        QTest::addRow("%s, night blue", qPrintable(name)) << palette << QList<QColor> { QColor(0x10, 0x14, 0x40) };
        QTest::addRow("%s, warm white", qPrintable(name)) << palette << QList<QColor> { QColor(0xff, 0xe0, 0xb0) };
        QTest::addRow("%s, mid grey", qPrintable(name)) << palette << QList<QColor> { QColor(0x76, 0x76, 0x76) };
        QTest::addRow("%s, purple to orange", qPrintable(name))
            << palette << QList<QColor> { QColor(0x8a, 0x5c, 0xf6), QColor(0xff, 0x8c, 0x3a) };
        // A translucent fill, which makes the blending over the window colour in the test matter.
        QTest::addRow("%s, missing scene", qPrintable(name))
            << palette << QList<QColor> { withAlpha(Theme::color(Theme::gray, palette), 0.4) };
    }
}

void TestSceneContrast::smartSceneBarNames()
{
    QFETCH(QPalette, palette);
    QFETCH(QList<QColor>, fill);
    const std::vector<QColor> colors(fill.begin(), fill.end());
    // One name colour has to serve the whole list, so with two fills it must pass on both of them.
    const QColor name = SmartSceneOps::nameOnColors(colors, palette);
    QCOMPARE(name.alpha(), 255);
    for (QColor color : colors) {
        // The alpha has to be read before it is overwritten with 255. It then weighs the fill
        // against the window colour, giving the opaque face the name is compared with.
        const double alpha = color.alphaF();
        color.setAlpha(255);
        const QColor face = mixed(palette.color(QPalette::Window), color, alpha);
        const double ratio = contrastRatio(name, face);
        QVERIFY2(ratio >= Theme::minimumTextContrast,
            qPrintable(u"%1 on %2: %3:1"_s.arg(name.name(), face.name()).arg(ratio, 0, 'f', 2)));
    }
}

VRK_TEST_MAIN(TestSceneContrast)
#include "TestSceneContrast.moc"
