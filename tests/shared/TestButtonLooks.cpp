/*
 * Draws real buttons under a table of palettes and judges them by their pixels, not by their
 * properties. The drawn helper reduces a button to a face and an ink colour, and the two tests
 * compare those: a destructive dialog button must read red until it is disabled, and a disabled
 * prominent button must match a plain disabled one. Palettes are set on the whole application, so
 * each row's choice has to be undone before the next.
 */
#include <map>

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "shared/Buttons.h"
#include "shared/CheckedButtonStyle.h"
#include "shared/Theme.h"
#include "support/Contrast.h"

using namespace Qt::StringLiterals;

namespace buttonlooks
{

// A button as drawn: the commonest colour of its middle (the face) and the pixel furthest from it (a glyph's core).
struct Drawn
{
    QColor face;
    QColor ink;
};

Drawn drawn(QWidget &button)
{
    const QImage image = button.grab().toImage();
    // Leaves out a margin of 4 pixels, so that borders and what shows behind rounded corners don't
    // count.
    const QRect middle = image.rect().adjusted(4, 4, -4, -4);
    std::map<QRgb, int> counts;
    for (int y = middle.top(); y <= middle.bottom(); ++y) {
        for (int x = middle.left(); x <= middle.right(); ++x) {
            // Forcing the alpha byte to opaque lets pixels that differ in nothing but alpha share
            // one entry.
            ++counts[image.pixel(x, y) | 0xff000000];
        }
    }
    QRgb face = 0;
    // Starting below zero lets the first colour in. On a tie the strict comparison keeps the one
    // with the lower pixel value, since the map is sorted.
    int most = -1;
    for (const auto &[pixel, count] : counts) {
        if (count > most) {
            most = count;
            face = pixel;
        }
    }
    // If the middle holds a single colour, its contrast with itself is 1, which still beats 0, so
    // the ink equals the face and a button without visible text fails the contrast check.
    QColor ink;
    double furthest = 0;
    for (const auto &[pixel, count] : counts) {
        if (const double ratio = vantrelisk::contrastRatio(QColor::fromRgb(pixel), QColor::fromRgb(face));
            ratio > furthest) {
            furthest = ratio;
            ink = QColor::fromRgb(pixel);
        }
    }
    return { QColor::fromRgb(face), ink };
}

// Red, however far towards white or black it was taken to read.
bool reddish(const QColor &colour)
{
    // Red lies on both sides of the hue circle's join at 0. hsvHue gives -1 for greys, which would
    // pass as at most 20, so the saturation test is what keeps them out.
    const int hue = colour.hsvHue();
    return (hue <= 20 || hue >= 340) && colour.hsvSaturationF() > 0.2;
}

}

// Buttons say what they do and whether they can be used as they are drawn, in every palette: a dialog's button that
// destroys shows in red, its text at 4.5:1 on its face; a disabled prominent button looks as
// a plain disabled button does, not filled and white as if ready.
class TestButtonLooks final : public QObject
{
    Q_OBJECT

private slots:
    // Runs once ahead of the tests, so the style is in place before any button is made.
    void initTestCase() { vantrelisk::installCheckedButtonStyle(); }
    void cleanup() { QApplication::setPalette(m_light); }
    void looksAsItActs_data();
    void destructiveDialogButtonsReadRed();
    // Qt Test finds a table by the test's name plus _data, so each test needs its own slot to
    // share the one table.
    void destructiveDialogButtonsReadRed_data() { looksAsItActs_data(); }
    void disabledProminentButtonsLookDisabled();
    void disabledProminentButtonsLookDisabled_data() { looksAsItActs_data(); }

private:
    // Read when the test object is built, before a row has replaced the application's palette.
    QPalette m_light = QApplication::palette();
};

void TestButtonLooks::looksAsItActs_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::newRow("light") << QApplication::palette();
    for (const auto &[name, palette] : vrktest::contrastPalettes()) {
        // The palette the application started with already has the row named light, so the list's
        // own entry of that name is skipped.
        if (name != u"light") {
            QTest::newRow(qPrintable(name)) << palette;
        }
    }
    QTest::newRow("darker desktop") << vrktest::darkerDesktopPalette();
}

void TestButtonLooks::destructiveDialogButtonsReadRed()
{
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    QMessageBox box(QMessageBox::Warning, u"Delete \u201CEvening\u201D?"_s, u"It can't be undone."_s);
    QPushButton *remove = box.addButton(u"Delete Rule"_s, QMessageBox::DestructiveRole);
    QPushButton *keep = box.addButton(QMessageBox::Cancel);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const buttonlooks::Drawn red = buttonlooks::drawn(*remove);
    // Either part may carry the red: red text on a plain face passes, and so does pale text on a
    // red face.
    QVERIFY2(buttonlooks::reddish(red.face) || buttonlooks::reddish(red.ink),
        qPrintable(u"%1 on %2"_s.arg(red.ink.name(), red.face.name())));
    QVERIFY2(vantrelisk::contrastRatio(red.ink, red.face) >= vantrelisk::Theme::minimumTextContrast,
        qPrintable(u"%1 on %2"_s.arg(red.ink.name(), red.face.name())));
    const buttonlooks::Drawn plain = buttonlooks::drawn(*keep);
    QVERIFY(!buttonlooks::reddish(plain.face) && !buttonlooks::reddish(plain.ink));
    // Disabled, it no longer looks ready.
    remove->setEnabled(false);
    const buttonlooks::Drawn greyed = buttonlooks::drawn(*remove);
    QVERIFY(!buttonlooks::reddish(greyed.face) && !buttonlooks::reddish(greyed.ink));
}

void TestButtonLooks::disabledProminentButtonsLookDisabled()
{
    QFETCH(QPalette, palette);
    QApplication::setPalette(palette);
    QWidget window;
    auto *row = new QHBoxLayout(&window);
    // Both buttons carry the same text, so their ink colours come from the same glyphs.
    QPushButton *save = vantrelisk::makeProminentButton(u"Save"_s, &window);
    auto *revert = new QPushButton(u"Save"_s, &window);
    row->addWidget(save);
    row->addWidget(revert);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Drawn before disabling, as the look that the greyed button has to move away from.
    const buttonlooks::Drawn ready = buttonlooks::drawn(*save);
    save->setEnabled(false);
    revert->setEnabled(false);
    const buttonlooks::Drawn greyed = buttonlooks::drawn(*save);
    const buttonlooks::Drawn plain = buttonlooks::drawn(*revert);
    // The distance is the largest difference in one channel: (200, 200, 200) and (230, 205, 200)
    // are 30 apart.
    const auto apart = [](const QColor &a, const QColor &b) {
        return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
    };
    // The same limit of 24 is used both ways: the disabled face must be further than that from the
    // ready one and no further from the plain button's.
    QVERIFY2(apart(greyed.face, ready.face) > 24, qPrintable(greyed.face.name()));
    QVERIFY2(apart(greyed.face, plain.face) <= 24,
        qPrintable(u"its face %1, a plain disabled button's %2"_s.arg(greyed.face.name(), plain.face.name())));
    QVERIFY2(apart(greyed.ink, plain.ink) <= 24,
        qPrintable(u"its text %1, a plain disabled button's %2"_s.arg(greyed.ink.name(), plain.ink.name())));
}

VRK_TEST_MAIN(TestButtonLooks)
#include "TestButtonLooks.moc"
