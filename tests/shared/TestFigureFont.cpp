// A figure that changes in place keeps its width: a figure font's digits are all of one width at every style and at
// the smaller sizes figures use, whatever the interface font; where the interface family's digits are already so,
// the figure font is that family, not the fixed-pitch one.

#include <tuple>
#include <vector>

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTest>

#include "shared/Theme.h"
#include "support/Digits.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

class TestFigureFont : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QApplication::setFont(m_interface); }
    void digitsAreOfOneWidth_data();
    void digitsAreOfOneWidth();

private:
    const QFont m_interface = QApplication::font();
};

void TestFigureFont::digitsAreOfOneWidth_data()
{
    QTest::addColumn<QString>("family"); // the interface font's; empty for the desktop's own
    QTest::addColumn<double>("scale"); // of the interface font's size
    QTest::addColumn<int>("style"); // a TextStyle, or -1 for `pixels`
    QTest::addColumn<int>("pixels");
    QTest::addColumn<int>("weight");
    const std::pair<const char *, TextStyle> styles[] = {
        { "caption", TextStyle::caption },
        { "subheadline", TextStyle::subheadline },
        { "callout", TextStyle::callout },
        { "body", TextStyle::body },
        { "headline", TextStyle::headline },
        { "title 3", TextStyle::title3 },
        { "title 2", TextStyle::title2 },
        { "large title", TextStyle::largeTitle },
    };
    const std::pair<const char *, QFont::Weight> weights[]
        = { { "", QFont::Normal }, { " semibold", QFont::DemiBold }, { " bold", QFont::Bold } };
    const QString proportional = vrktest::proportionalDigitsFamily();
    std::vector<std::tuple<const char *, QString, double>> interfaces
        = { { "desktop font", QString(), 1.0 }, { "desktop font larger", QString(), 1.5 } };
    if (!proportional.isEmpty()) {
        interfaces.emplace_back("proportional digits", proportional, 1.0);
    } else {
        qInfo("No installed family has digits of different widths; only the desktop's font is tried");
    }
    for (const auto &[setup, family, scale] : interfaces) {
        for (const auto &[name, style] : styles) {
            for (const auto &[weightName, weight] : weights) {
                QTest::addRow("%s, %s%s", setup, name, weightName) << family << scale << int(style) << 0 << int(weight);
            }
        }
        for (const int pixels : { 9, 12 }) {
            QTest::addRow("%s, %d px", setup, pixels) << family << scale << -1 << pixels << int(QFont::Normal);
            QTest::addRow("%s, %d px bold", setup, pixels) << family << scale << -1 << pixels << int(QFont::Bold);
        }
    }
}

void TestFigureFont::digitsAreOfOneWidth()
{
    QFETCH(QString, family);
    QFETCH(double, scale);
    QFETCH(int, style);
    QFETCH(int, pixels);
    QFETCH(int, weight);
    QFont interface = m_interface;
    if (!family.isEmpty()) {
        interface.setFamilies({ family });
    }
    interface.setPointSizeF(interface.pointSizeF() * scale);
    QApplication::setFont(interface);

    const QFont font
        = style >= 0 ? figureFont(TextStyle(style), QFont::Weight(weight)) : figureFont(pixels, QFont::Weight(weight));
    const QFont text
        = style >= 0 ? textFont(TextStyle(style), QFont::Weight(weight)) : sizedFont(pixels, QFont::Weight(weight));
    QVERIFY2(vrktest::digitsOfOneWidth(font), qPrintable(QFontInfo(font).family()));
    QCOMPARE(font.pixelSize(), text.pixelSize());
    QCOMPARE(font.weight(), text.weight());
    // A family whose digits already hold is kept: the figure reads as the text around it.
    if (vrktest::digitsOfOneWidth(text)) {
        QCOMPARE(QFontInfo(font).family(), QFontInfo(text).family());
    } else {
        QVERIFY(QFontInfo(font).family() != QFontInfo(text).family());
    }
}

VRK_TEST_MAIN(TestFigureFont)
#include "TestFigureFont.moc"
