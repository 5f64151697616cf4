/*
 * Feeds JSON answers to ResourceScan and compares the slices of text it hands back for the items
 * of the top-level data array. The table test turns a scan into one string through described(), so
 * type, id, index and bytes are compared at once and a refused answer stays distinct from an empty
 * list. The other two tests cover the digest of an item's text and whether the views point into
 * the caller's buffer or a copy.
 */
#include <QTest>

#include "pellanor/store/ResourceScan.h"

using namespace pellanor;

namespace
{

// "type/id@index=bytes" for each item, "|" between them; "-" when the answer is refused.
QString described(const std::optional<ResourceScan> &scan)
{
    if (!scan) {
        return QStringLiteral("-");
    }
    QStringList items;
    for (const ResourceScan::Item &item : scan->items()) {
        // The views cover parts of a larger text, so the size goes along with each pointer. A
        // single arg() call fills the four places in one pass, so a "%1" inside the bytes would
        // not be taken for another place to fill.
        items.append(QStringLiteral("%1/%2@%3=%4")
                         .arg(QString::fromUtf8(item.type.data(), qsizetype(item.type.size())),
                             QString::fromUtf8(item.id.data(), qsizetype(item.id.size())), QString::number(item.index),
                             QString::fromUtf8(item.bytes.data(), qsizetype(item.bytes.size()))));
    }
    return items.join(u'|');
}

}

class TestResourceScan final : public QObject
{
    Q_OBJECT

private slots:
    void findsEachItemsBytes_data();
    void findsEachItemsBytes();
    void digestFollowsEveryByte();
    void readsInPlaceWithRoomForPadding();
};

void TestResourceScan::findsEachItemsBytes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("items");
    // Compared only for accepted answers; the 0 in the refused rows is a filler.
    QTest::addColumn<int>("elements");

    QTest::newRow("items of two types, members in any order")
        << QByteArray(R"({"errors":[],"data":[{"id":"a","type":"light","x":{"y":[1,{}]}},{"type":"room","id":"b"}]})")
        << QStringLiteral(R"(light/a@0={"id":"a","type":"light","x":{"y":[1,{}]}}|room/b@1={"type":"room","id":"b"})")
        << 2;
    // The name holds a closing brace and bracket before an escaped quote, so counting brackets
    // without skipping strings would end the item too early.
    QTest::newRow("brackets and quotes inside strings")
        << QByteArray(R"({"data":[{"id":"a","type":"light","n":"}]\"{,:"}]})")
        << QStringLiteral(R"(light/a@0={"id":"a","type":"light","n":"}]\"{,:"})") << 1;
    // The id is compared decoded, ab, while the bytes keep the escape exactly as it was sent.
    QTest::newRow("escaped id") << QByteArray(R"({"data":[{"id":"a\u0062","type":"light"}]})")
                                << QStringLiteral(R"(light/ab@0={"id":"a\u0062","type":"light"})") << 1;
    // The bytes run from the item's opening brace to its closing one: blanks inside stay, blanks
    // around it do not. The bare 7 is an element too, hence 2.
    QTest::newRow("blanks around everything")
        << QByteArray("{ \"data\" : [\n  { \"id\" : \"a\" , \"type\" : \"light\" }\n , 7 ]\n}\n")
        << QStringLiteral(R"(light/a@0={ "id" : "a" , "type" : "light" })") << 2;
    // The index is the place among all elements, not among the listed ones: scene/c is the only
    // item but has index 4 of 5.
    QTest::newRow("elements without a string id and type are counted, not listed")
        << QByteArray(R"({"data":[1,{"id":"a"},{"id":2,"type":"light"},[],{"id":"c","type":"scene"}]})")
        << QStringLiteral(R"(scene/c@4={"id":"c","type":"scene"})") << 5;
    // The second data array replaces the first instead of adding to it, so the count is 1 and
    // light/x is gone.
    QTest::newRow("a later id and a later data win, as in the tree")
        << QByteArray(R"({"data":[{"id":"x","type":"light"}],"data":[{"id":"a\u0062","type":"room","id":"c"}]})")
        << QStringLiteral(R"(room/c@0={"id":"a\u0062","type":"room","id":"c"})") << 1;
    QTest::newRow("empty data") << QByteArray(R"({"data":[],"errors":[{"description":"x"}]})") << QString() << 0;

    QTest::newRow("not an object") << QByteArray(R"([{"id":"a","type":"light"}])") << QStringLiteral("-") << 0;
    QTest::newRow("no data") << QByteArray(R"({"errors":[]})") << QStringLiteral("-") << 0;
    QTest::newRow("data not an array") << QByteArray(R"({"data":{"id":"a","type":"light"}})") << QStringLiteral("-")
                                       << 0;
    // The one item is complete, but the array around it never closes, so the whole answer is
    // refused rather than read in part.
    QTest::newRow("cut short") << QByteArray(R"({"data":[{"id":"a","type":"light"})") << QStringLiteral("-") << 0;
    QTest::newRow("cut inside an item") << QByteArray(R"({"data":[{"id":"a","type":"light","x":[)")
                                        << QStringLiteral("-") << 0;
    QTest::newRow("unclosed string") << QByteArray(R"({"data":[{"id":"a})") << QStringLiteral("-") << 0;
    QTest::newRow("member without a colon") << QByteArray(R"({"data":[{"id" "a"}]})") << QStringLiteral("-") << 0;
    QTest::newRow("empty") << QByteArray() << QStringLiteral("-") << 0;
}

void TestResourceScan::findsEachItemsBytes()
{
    QFETCH(QByteArray, answer);
    const std::optional<ResourceScan> scan
        = ResourceScan::read(std::string_view(answer.constData(), std::size_t(answer.size())));
    QTEST(described(scan), "items");
    if (scan) {
        QTEST(int(scan->elementCount()), "elements");
    }
}

void TestResourceScan::digestFollowsEveryByte()
{
    const std::string_view light = R"({"id":"a","type":"light","on":{"on":true},"dimming":{"brightness":50.0}})";
    std::string sameLength(light);
    // Turns 50.0 into 60.0, so the length stays equal and only the content can tell the digests
    // apart.
    sameLength[sameLength.find("50")] = '6';
    // The copy lies at another address, so equal digests show that the text counts and not where
    // it is stored.
    QCOMPARE(ResourceDigest::of(light), ResourceDigest::of(std::string(light)));
    QVERIFY(ResourceDigest::of(light) != ResourceDigest::of(sameLength));
    QVERIFY(ResourceDigest::of(light) != ResourceDigest::of(light.substr(0, light.size() - 1)));
}

void TestResourceScan::readsInPlaceWithRoomForPadding()
{
    // With room after the answer, the views point into the answer itself.
    std::string answer = R"({"data":[{"id":"a","type":"light"}]})";
    // Has to come before the read: growing the string later could move its buffer and leave the
    // views dangling.
    answer.reserve(answer.size() + 64);
    const std::optional<ResourceScan> scan = ResourceScan::read(answer, answer.capacity());
    QVERIFY(scan);
    QCOMPARE(scan->items().size(), std::size_t(1));
    // The search starts at 1 to skip the outer brace and finds the item's brace at 9. The casts
    // make QCOMPARE compare addresses; plain char pointers would be compared as text.
    QCOMPARE(static_cast<const void *>(scan->items().front().bytes.data()),
        static_cast<const void *>(answer.data() + answer.find('{', 1)));
    QCOMPARE(scan->readWhole(), pellanor::JSONValue::parse(answer));

    // Without room it reads a copy, and the whole answer still reads from that.
    const std::string tight = R"({"data":[{"id":"b","type":"room","children":[]}]})";
    const std::optional<ResourceScan> copied = ResourceScan::read(tight, tight.size());
    QVERIFY(copied);
    QCOMPARE(copied->readWhole(), pellanor::JSONValue::parse(tight));
}

VRK_TEST_GUILESS_MAIN(TestResourceScan)
#include "TestResourceScan.moc"
