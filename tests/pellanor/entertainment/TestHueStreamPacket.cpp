/*
 * Checks the HueStream datagram format in both directions, along with the helpers around it.
 * encode() is compared byte by byte and at its limits, quantise() at the edges of its range, and
 * decode() both on encode()'s own output and on damaged copies of it. The last tests cover the
 * channel builders and the reading of keys written as hex.
 */
#include <QTest>

#include "pellanor/entertainment/HueStreamPacket.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using namespace Qt::StringLiterals;

namespace
{

const std::string packetAreaID = "2206aab1-ba47-4efe-827d-ba75f0351021";

// Takes ints so that values above 127, such as 0xFF, can stand in the list; each is then cut to
// one byte.
QByteArray packetBytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values) {
        out.append(char(v));
    }
    return out;
}

}

class TestHueStreamPacket final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void layoutOfAFrame();
    void sizesAndLimits();
    void invalidIDsAreRefusedUnchanged_data();
    void invalidIDsAreRefusedUnchanged();
    void quantise_data();
    void quantise();
    void decodeInvertsEncode();
    void decodeRefusesMalformedDatagrams_data();
    void decodeRefusesMalformedDatagrams();
    void channelBuildersClampOnlyTheID();
    void hueHex_data();
    void hueHex();
};

void TestHueStreamPacket::layoutOfAFrame()
{
    const std::string upper = "2206AAB1-BA47-4EFE-827D-BA75F0351021";
    const std::vector<HueStreamChannelValue> channels { { .channelID = 3, .a = 1.0, .b = 0.5, .c = 0.0 } };
    const QByteArray datagram = HueStreamPacket::encode(upper, 7, HueStreamColorSpace::xyBrightness, channels);
    QCOMPARE(datagram.left(9), QByteArray("HueStream"));
    // After the nine letters come the version (2, 0), the sequence number 7, two zero bytes, the
    // colour space (1 for xyBrightness) and another zero.
    QCOMPARE(datagram.mid(9, 7), packetBytes({ 0x02, 0x00, 0x07, 0x00, 0x00, 0x01, 0x00 }));
    QCOMPARE(datagram.mid(16, 36), QByteArray::fromStdString(packetAreaID)); // lower-cased
    // The header ends at byte 52. A record has seven bytes: the id and three 16-bit numbers, high
    // byte first, so that 0.5 becomes 0x8000.
    QCOMPARE(datagram.mid(52), packetBytes({ 0x03, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00 }));
}

void TestHueStreamPacket::sizesAndLimits()
{
    std::vector<HueStreamChannelValue> channels;
    QCOMPARE(HueStreamPacket::encode(packetAreaID, 0, HueStreamColorSpace::rgb, channels).size(), 52);
    channels.resize(20);
    // 52 bytes of header and 20 records of 7 bytes make 192.
    QCOMPARE(HueStreamPacket::encode(packetAreaID, 0, HueStreamColorSpace::rgb, channels).size(), 192);
    channels.resize(21);
    try {
        // Must throw; the line after it is reached only if the 21st channel was accepted.
        HueStreamPacket::encode(packetAreaID, 0, HueStreamColorSpace::rgb, channels);
        QFAIL("21 channels were encoded");
    } catch (const HueStreamPacket::EncodingError &error) {
        QCOMPARE(error, HueStreamPacket::EncodingError(HueStreamPacket::TooManyChannels { 21 }));
    }
}

void TestHueStreamPacket::invalidIDsAreRefusedUnchanged_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("35 bytes") << u"2206AAB1-BA47-4EFE-827D-BA75F035102"_s;
    QTest::newRow("37 bytes") << u"2206AAB1-BA47-4EFE-827D-BA75F03510211"_s;
    // The length counts in bytes: "é" takes two in UTF-8, so this id looks right by its characters
    // but is one byte too long.
    QTest::newRow("36 characters, 37 bytes") << u"é206aab1-ba47-4efe-827d-ba75f0351021"_s;
}

void TestHueStreamPacket::invalidIDsAreRefusedUnchanged()
{
    QFETCH(QString, id);
    const std::vector<HueStreamChannelValue> tooMany(21);
    try {
        // The id is judged before the channel count.
        HueStreamPacket::encode(id.toStdString(), 0, HueStreamColorSpace::rgb, tooMany);
        QFAIL("encoded");
    } catch (const HueStreamPacket::EncodingError &error) {
        // The error carries the id as it was given, not lower-cased as in a datagram.
        QCOMPARE(error, HueStreamPacket::EncodingError(HueStreamPacket::InvalidConfigurationID { id.toStdString() }));
    }
}

void TestHueStreamPacket::quantise_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("wire");
    // 0.5 × 65535 is 32767.5, which rounds up to 32768.
    QTest::newRow("half rounds up") << 0.5 << 32768;
    QTest::newRow("one") << 1.0 << 65535;
    QTest::newRow("above one") << 1.5 << 65535;
    QTest::newRow("below zero") << -2.0 << 0;
    QTest::newRow("one step") << 1.0 / 65535 << 1;
    QTest::newRow("NaN") << std::nan("") << 0;
    // Infinity counts as invalid, like NaN, and gives 0; it is not treated as a value above one,
    // which would give 65535.
    QTest::newRow("+infinity") << std::numeric_limits<double>::infinity() << 0;
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity() << 0;
}

void TestHueStreamPacket::quantise()
{
    QFETCH(double, value);
    QFETCH(int, wire);
    QCOMPARE(int(HueStreamPacket::quantise(value)), wire);
}

void TestHueStreamPacket::decodeInvertsEncode()
{
    // The values do not all come back as they went in: 0.25 × 65535 is 16383.75 and gives 16384,
    // while 2 and -1 are limited to 65535 and 0. The id returns in lower case, and the gap between
    // channels 0 and 9 is kept.
    const std::vector<HueStreamChannelValue> channels { HueStreamChannelValue::rgb(0, { 1, 0.5, 0 }),
        HueStreamChannelValue::rgb(9, { 0.25, 2, -1 }) };
    const auto decoded = HueStreamPacket::decode(
        HueStreamPacket::encode("2206AAB1-BA47-4EFE-827D-BA75F0351021", 200, HueStreamColorSpace::rgb, channels));
    QVERIFY(decoded);
    QCOMPARE(*decoded,
        (HueStreamPacket::Decoded { .majorVersion = 2,
            .minorVersion = 0,
            .sequence = 200,
            .colorSpace = HueStreamColorSpace::rgb,
            .configurationID = packetAreaID,
            .channels
            = { { .id = 0, .a = 65535, .b = 32768, .c = 0 }, { .id = 9, .a = 16384, .b = 65535, .c = 0 } } }));
}

void TestHueStreamPacket::decodeRefusesMalformedDatagrams_data()
{
    // Without channels this is a bare header of 52 bytes, the shortest datagram that decodes, so
    // each row below can spoil one thing in it.
    const QByteArray good = HueStreamPacket::encode(packetAreaID, 1, HueStreamColorSpace::rgb, {});
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("51 bytes") << good.left(51) << false;
    QByteArray magic = good;
    magic[3] = 'X';
    QTest::newRow("magic differs") << magic << false;
    QByteArray space = good;
    space[14] = 2;
    QTest::newRow("colour space 2") << space << false;
    // One byte after the header is not a whole record of seven, so the datagram is refused rather
    // than cut.
    QTest::newRow("a partial record") << QByteArray(good + '\0') << false;
    QByteArray older = good;
    older[9] = 1;
    // The major version is reported to the caller but not used to refuse a datagram.
    QTest::newRow("major version 1 still decodes") << older << true;
}

void TestHueStreamPacket::decodeRefusesMalformedDatagrams()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, decodes);
    QCOMPARE(HueStreamPacket::decode(datagram).has_value(), decodes);
}

void TestHueStreamPacket::channelBuildersClampOnlyTheID()
{
    // Ids are forced into one byte, so 300 becomes 255 and -4 becomes 0. The components pass
    // unchanged, as quantise() limits them when the datagram is encoded.
    QCOMPARE(HueStreamChannelValue::rgb(300, { 2, -1, 0.5 }),
        (HueStreamChannelValue { .channelID = 255, .a = 2, .b = -1, .c = 0.5 }));
    QCOMPARE(HueStreamChannelValue::xy(-4, { .x = 0.3, .y = 0.4 }, 7),
        (HueStreamChannelValue { .channelID = 0, .a = 0.3, .b = 0.4, .c = 7 }));
}

void TestHueStreamPacket::hueHex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected"); // null: no value
    QTest::newRow("mixed case") << u"0a1B"_s << packetBytes({ 0x0A, 0x1B });
    QTest::newRow("trimmed") << u"  0a1B\n"_s << packetBytes({ 0x0A, 0x1B });
    QTest::newRow("odd") << u"abc"_s << QByteArray();
    // Empty text, or text that is empty once trimmed, gives no value at all and not an empty key.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("spaces only") << u"    "_s << QByteArray();
    QTest::newRow("inner space") << u"0a 1b"_s << QByteArray();
    QTest::newRow("not hex") << u"0g"_s << QByteArray();
}

void TestHueStreamPacket::hueHex()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    const std::optional<QByteArray> decoded = bytesFromHueHex(text);
    // isNull() tells "no value expected" apart from an expected array that merely has no bytes.
    QCOMPARE(decoded.has_value(), !expected.isNull());
    if (decoded) {
        QCOMPARE(*decoded, expected);
    }
}

VRK_TEST_GUILESS_MAIN(TestHueStreamPacket)
#include "TestHueStreamPacket.moc"
