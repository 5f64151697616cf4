// A figure that changes in place keeps its width: the interface font's digits are all of one width at every style
// and at the smaller sizes figures use, and a figure font is the interface font, not the fixed-pitch one.

#include <QApplication>
#include <QFontMetricsF>
#include <QTest>

#include "shared/Theme.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

class TestFigureFont : public QObject
{
    Q_OBJECT

private slots:
    void digitsAreOfOneWidth_data();
    void digitsAreOfOneWidth();
};

void TestFigureFont::digitsAreOfOneWidth_data()
{
    QTest::addColumn<QFont>("font");
    const std::pair<const char *, TextStyle> styles[] = {
        { "caption", TextStyle::caption },   { "subheadline", TextStyle::subheadline },
        { "callout", TextStyle::callout },   { "body", TextStyle::body },
        { "headline", TextStyle::headline }, { "title 3", TextStyle::title3 },
        { "title 2", TextStyle::title2 },    { "large title", TextStyle::largeTitle },
    };
    for (const auto &[name, style] : styles) {
        QTest::newRow(name) << figureFont(style);
        QTest::addRow("%s semibold", name) << figureFont(style, QFont::DemiBold);
        QTest::addRow("%s bold", name) << figureFont(style, QFont::Bold);
    }
    QTest::newRow("9 px") << figureFont(9);
    QTest::newRow("9 px bold") << figureFont(9, QFont::Bold);
}

void TestFigureFont::digitsAreOfOneWidth()
{
    QFETCH(QFont, font);
    QCOMPARE(QFontInfo(font).family(), QFontInfo(QFont()).family());
    const QFontMetricsF metrics(font);
    const double zero = metrics.horizontalAdvance(u'0');
    QVERIFY(zero > 0);
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        QCOMPARE(metrics.horizontalAdvance(QChar(digit)), zero);
    }
    // Whole figures too: "11" as wide as "88", as the label laid out at one width shows both.
    QCOMPARE(metrics.horizontalAdvance(u"1111"_s), metrics.horizontalAdvance(u"8888"_s));
}

VRK_TEST_MAIN(TestFigureFont)
#include "TestFigureFont.moc"
