/*
 * Grabs a 30-pixel glyph for each data row and reads two pixels from the picture: one near the top
 * for the body's shade, one at the lower right for the status dot.
 */
#include <QTest>

#include "shared/BridgeGlyph.h"

using namespace Qt::StringLiterals;
using GlyphStatus = pellanor::BridgeConnection::Status;

// Registers the optional status with Qt's metatypes so that a table column can carry it.
Q_DECLARE_METATYPE(std::optional<GlyphStatus>)

class TestBridgeGlyph final : public QObject
{
    Q_OBJECT

private slots:
    void drawsProDarkWithTheStatusDot_data();
    void drawsProDarkWithTheStatusDot();
};

void TestBridgeGlyph::drawsProDarkWithTheStatusDot_data()
{
    QTest::addColumn<bool>("isPro");
    QTest::addColumn<std::optional<GlyphStatus>>("status");
    QTest::addColumn<int>("bodyGrey"); // near the top, where the gradient starts
    QTest::newRow("standard, failed") << false << std::optional(GlyphStatus::failed(u"x"_s)) << 250;
    QTest::newRow("Pro, connected") << true << std::optional(GlyphStatus::connected()) << 57;
    QTest::newRow("no bridge: no dot") << false << std::optional<GlyphStatus>() << 250;
}

void TestBridgeGlyph::drawsProDarkWithTheStatusDot()
{
    QFETCH(bool, isPro);
    QFETCH(std::optional<GlyphStatus>, status);
    QFETCH(int, bodyGrey);
    vantrelisk::BridgeGlyph glyph(30);
    glyph.setPro(isPro);
    glyph.setStatus(status);
    const QImage image = glyph.grab().toImage();
    const QColor top = image.pixelColor(16, 4);
    // The tolerance of 4 leaves room for the gradient: a row expecting 57 passes with red from 53
    // to 61.
    QVERIFY2(std::abs(top.red() - bodyGrey) <= 4, qPrintable(top.name()));
    QCOMPARE(top.red(), top.blue());
    // The dot's centre overhangs the body's lower right corner.
    const QColor dot = image.pixelColor(29, 29);
    if (status) {
        QCOMPARE(dot.rgb(), vantrelisk::Theme::color(vantrelisk::statusRole(*status), glyph.palette()).rgb());
    } else {
        // With no status there is no colour to look up, so equal red and blue stand for an
        // uncoloured corner.
        QCOMPARE(dot.red(), dot.blue());
    }
}

VRK_TEST_MAIN(TestBridgeGlyph)
#include "TestBridgeGlyph.moc"
