/*
 * Checks, row by row, that a popup's top left corner is moved just far enough to keep the popup
 * inside a screen area.
 */
#include <QTest>

#include "shared/PopupPlace.h"

class TestPopupPlace : public QObject
{
    Q_OBJECT

private slots:
    void placedWithin_data();
    void placedWithin();
};

void TestPopupPlace::placedWithin_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("placed");
    // A 1600 x 1000 screen whose area starts below a 30-pixel bar.
    QTest::newRow("inside stays") << QPoint(100, 200) << QSize(300, 440) << QPoint(100, 200);
    QTest::newRow("past the right edge comes in") << QPoint(1671, 200) << QSize(300, 440) << QPoint(1300, 200);
    // The area ends at 30 + 1000 = 1030, so the top becomes 1030 - 440 = 590.
    QTest::newRow("past the bottom comes up") << QPoint(100, 900) << QSize(300, 440) << QPoint(100, 590);
    QTest::newRow("above the area comes down") << QPoint(-20, 0) << QSize(300, 440) << QPoint(0, 30);
    // Aligning the right edges would give 1600 - 1700 = -100; the left edge wins, so x is 0.
    QTest::newRow("wider than the screen starts at its left") << QPoint(400, 40) << QSize(1700, 100) << QPoint(0, 40);
}

void TestPopupPlace::placedWithin()
{
    QFETCH(QPoint, at);
    QFETCH(QSize, size);
    QFETCH(QPoint, placed);
    QCOMPARE(vantrelisk::placedWithin(at, size, QRect(0, 30, 1600, 1000)), placed);
}

VRK_TEST_MAIN(TestPopupPlace)
#include "TestPopupPlace.moc"
