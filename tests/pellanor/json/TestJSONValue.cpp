/*
 * Exercises a JSON tree type: building, lookup, change, merging, comparison, hashing, writing and
 * reading. Many tests read a text and compare it with a tree built in code or with exact output,
 * so the reader and the writer check one another. A second group takes parts out of documents,
 * drops the rest, sometimes on another thread, and checks that the parts are still whole. The last
 * group reads texts through a structure found beforehand and through memory budgets, where a text
 * must be read or refused alike on each route. Those tests release the reader's memory between
 * reads, because it would blur the next measurement.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <unordered_set>

#include <QTest>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "home-gen/HomeGen.h"
#include "pellanor/json/JSONValue.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;
using pellanor::JSONArray;
using pellanor::JSONError;
using pellanor::JSONObject;
using pellanor::JSONValue;

namespace
{

// Passes the length along with the text, so a fixture holding a NUL byte is not cut short. A
// fixture that does not parse ends the program at once, because the comparison after it would mean
// nothing.
JSONValue json(const QByteArray &text)
{
    JSONError error;
    const std::optional<JSONValue> value = JSONValue::parse(std::string_view(text.constData(), text.size()), &error);
    if (!value) {
        qFatal("fixture does not parse: %s (%s)", text.constData(), error.message.c_str());
    }
    return *value;
}

// nested(3, "1") gives [[[1]]], where the 1 stands at level 4. With an empty inner text the
// innermost array itself is the deepest value.
std::string nested(int levels, const std::string &inner)
{
    return std::string(std::size_t(levels), '[') + inner + std::string(std::size_t(levels), ']');
}

// An array of `piece` repeated to about `bytes`, with room reserved after it for the reader's padding.
std::string repeated(const std::string &piece, std::size_t bytes)
{
    std::string text = "[";
    // Reserves for the closing piece and the padding too, so a caller can append the padding
    // without the text being moved.
    text.reserve(bytes + pellanor::jsonReadPadding + piece.size() + 2);
    // Stops while one more piece and its comma would reach the size asked for; the last piece is
    // added after the loop without a comma. With "0" and 10 bytes four zeros go in here and a
    // fifth below, giving [0,0,0,0,0], which is 11 bytes.
    while (text.size() + piece.size() + 1 < bytes) {
        text += piece;
        text += ',';
    }
    text += piece + "]";
    return text;
}

// An array of objects, each of one member under a long key of its own.
std::string longKeys(std::size_t bytes, std::size_t keySize)
{
    std::string text = "[";
    // Leaves room for one more object: the key plus a few bytes for braces, quotes, colon, value
    // and comma.
    for (std::size_t i = 0; text.size() + keySize + 16 < bytes; ++i) {
        const std::string number = std::to_string(i);
        // The number at the front makes each key different, and the k's fill it up to keySize:
        // number 12 with size 5 gives {"12kkk":0}. The key size has to be at least as long as the
        // number, or the unsigned subtraction would wrap.
        text += (i ? ",{\"" : "{\"") + number + std::string(keySize - number.size(), 'k') + "\":0}";
    }
    return text + "]";
}

// Makes strings of one repeated letter, which changes from string to string and starts again at
// 'a' after 26 of them.
std::string longStrings(std::size_t count, std::size_t size)
{
    std::string text = "[";
    for (std::size_t i = 0; i < count; ++i) {
        text += (i ? ",\"" : "\"") + std::string(size, char('a' + i % 26)) + "\"";
    }
    return text + "]";
}

// Built on the first call and kept, so later calls reuse the same large text.
const std::string &biggestHome()
{
    static const std::string home = vantrelisk::homegen::scaledFixture({ .lights = 2000, .scenes = 8000 });
    return home;
}

// Counts in steps of 1024, as do the megabytes in the refusal sentence that is put together from a
// budget's limit further down.
constexpr std::size_t megabyte = 1024 * 1024;

using Shape = std::function<std::string()>;

// What the allocator has handed out and not had back.
std::size_t heapInUse()
{
#if defined(__GLIBC__)
    // glibc serves large blocks by mapping them separately and leaves those out of uordblks, so
    // both figures are needed to cover small and large allocations.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    // Stands in where the figures are not available; the one test that uses them skips itself
    // there.
    return 0;
#endif
}

}

// Lets a data row carry a function. The text is then built when its row runs and not while the
// rows are being listed, which would hold tens of megabytes for several rows at once.
Q_DECLARE_METATYPE(Shape)

class TestJSONValue : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function and each data row, which keeps posted events of one case away
    // from the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void literalsAndReading();
    void accessorsNeverConvert();
    void intValue_data();
    void intValue();
    void keyAndIndexLookups();
    void setStoresOnlyIntoObjects();
    void setNestedNeverCreatesLevels();
    void pathLookup_data();
    void pathLookup();
    void merge_data();
    void merge();
    void mergeWithPartOfItself();
    void equalityAndHash();
    void numbersWritten_data();
    void numbersWritten();
    void nonFiniteNumbersFailWriting();
    void stringsEscaped();
    void prettyLayout();
    void longTextsWrittenWhole_data();
    void longTextsWrittenWhole();
    void readerErrors_data();
    void readerErrors();
    void depthLimit();
    void bigIntegersReadAsDoubles();
    void writeReadRoundTrip();
    void repeatedShapesReadAlike();
    void readsInPlaceWhenPadded();
    void copiesAreIndependent();
    void sharedTextsOutliveTheirDocument();
    void objectKeepsOrderThroughGrowthAndErasure();
    void parsedEmptyContainersCanBeFilled();
    void readsOnSeveralThreads();
    void partsOfALargeDocumentOutliveIt();
    void partsOfALargeObjectDocumentOutliveIt();
    void manyDistinctShortTexts();
    void longTextsReadWhereverTheyStand();
    void structureFoundAheadReadsAsParse_data();
    void structureFoundAheadReadsAsParse();
    void structureFoundAheadWhereverItIsRead();
    void textsRefusedForWhatTheyCost_data();
    void textsRefusedForWhatTheyCost();
    void countedCostFollowsTheHeap_data();
    void countedCostFollowsTheHeap();
    void oneBudgetOverSeveralTexts();
};

// Fixes the rules that the other tests lean on when they compare trees: members are ordered by key
// bytes, the later of two equal keys wins, and integers and doubles are one kind of number.
void TestJSONValue::literalsAndReading()
{
    // The second "a" replaces the first although it is of another kind.
    QCOMPARE(JSONValue::object({ { "a", 1 }, { "b", true }, { "a", "later" } }),
        JSONValue::object({ { "a", "later" }, { "b", true } }));
    QCOMPARE(JSONObject({ { "k", 1 }, { "k", 2 } }).size(), std::size_t(1));
    QCOMPARE(*JSONObject({ { "k", 1 }, { "k", 2 } }).find("k"), JSONValue(2));
    // Built in code in any order: members sorted by bytes, the later of two equal keys kept, long keys as short.
    const std::string longKey(40, 'k');
    // The empty key sorts first, and the forty k's fall between "a" and "m": order goes by bytes
    // and not by length.
    QCOMPARE(JSONValue::object({ { "z", 1 }, { "a", 2 }, { "m", 3 }, { "a", 4 }, { longKey, 5 }, { "", 6 } })
                 .compactString(),
        R"({"":6,"a":4,")" + longKey + R"(":5,"m":3,"z":1})");
    QCOMPARE(JSONValue(std::int64_t(42)), JSONValue(42.0));
    // 2^53 + 1 has no double of its own and lies halfway between two; the tie goes to the even
    // one, 2^53.
    QCOMPARE(JSONValue(std::int64_t(9007199254740993)).doubleValue(), 9007199254740992.0); // nearest double

    QCOMPARE(json("true").kind(), JSONValue::Kind::boolean);
    QCOMPARE(json("1").kind(), JSONValue::Kind::number);
    QCOMPARE(json("null").kind(), JSONValue::Kind::null);
    QCOMPARE(json("\"x\"").kind(), JSONValue::Kind::string);
    QCOMPARE(json(R"({"b":[1,2.5,"t",false,null,{}],"a":{"c":-1e3}})"),
        JSONValue::object({ { "a", JSONValue::object({ { "c", -1000 } }) },
            { "b", JSONValue::array({ 1, 2.5, "t", false, nullptr, JSONObject() }) } }));
    // A key repeated in the text keeps its later value, as in literals.
    QCOMPARE(json(R"({"k":1,"j":0,"k":2})"), JSONValue::object({ { "j", 0 }, { "k", 2 } }));

    // Large objects take another sorting path; order and the later-key rule must not change.
    std::string text = "{";
    JSONObject expected;
    // Counts down, so the text gives the keys in an order far from the sorted one. Key 7 expects
    // 99 because the text repeats it at the very end with that value.
    for (int i = 40; i > 0; --i) {
        text += "\"key" + std::to_string(i) + "\":" + std::to_string(i) + ",";
        expected.insert_or_assign("key" + std::to_string(i), i == 7 ? 99 : i);
    }
    text += "\"key7\":99}";
    const JSONValue large = json(QByteArray::fromStdString(text));
    QCOMPARE(large, JSONValue(expected));
    // By bytes "key1" comes before "key10" and "key2", so it leads although it was written last
    // but one.
    QCOMPARE(large.asObject()->begin()->first, std::string("key1"));
    // The text has 41 members and the tree 40, since the repeated key counts once.
    QCOMPARE(large.asObject()->size(), std::size_t(40));
}

// An accessor answers for its own kind and gives nothing for another: 1 is not true, and "1" is
// not a number.
void TestJSONValue::accessorsNeverConvert()
{
    QCOMPARE(JSONValue(1).boolValue(), std::nullopt);
    QCOMPARE(JSONValue(0).boolValue(), std::nullopt);
    QCOMPARE(JSONValue("1").doubleValue(), std::nullopt);
    QCOMPARE(JSONValue("1").intValue(), std::nullopt);
    QCOMPARE(JSONValue(true).intValue(), std::nullopt);
    QCOMPARE(JSONValue(1).stringValue(), std::nullopt);
    QVERIFY(!JSONValue().objectValue());
    QVERIFY(!JSONValue::object({}).arrayValue());
    QVERIFY(JSONValue().isNull());
    QVERIFY(!JSONValue(false).isNull());
    // A stored false has to come back as a value that is present, so callers can tell it from a
    // missing one.
    QCOMPARE(JSONValue(false).boolValue(), false);
    QCOMPARE(JSONValue("t").stringValue(), std::string("t"));
    QCOMPARE(JSONValue::array({ 1, 2 }).arrayValue()->size(), std::size_t(2));
    QVERIFY(JSONValue::object({ { "a", 1 } }).objectValue()->contains("a"));
}

// Covers the two ways a double can miss an integer: a fraction is cut off toward zero, while a
// value outside the 64-bit range gives nothing.
void TestJSONValue::intValue_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<bool>("present");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("2.9 truncates") << 2.9 << true << qint64(2);
    QTest::newRow("-2.9 truncates toward zero") << -2.9 << true << qint64(-2);
    QTest::newRow("-0") << -0.0 << true << qint64(0);
    QTest::newRow("-2^63 fits") << -9223372036854775808.0 << true << std::numeric_limits<qint64>::min();
    // Doubles of this size are 1024 apart, so the one just below 2^63 is 2^63 - 1024. It fits, and
    // its neighbour in the next row does not.
    QTest::newRow("largest double below 2^63") << 9223372036854774784.0 << true << qint64(9223372036854774784LL);
    // A cast of this value to a 64-bit integer would be undefined in C++, so the range has to be
    // checked before converting.
    QTest::newRow("2^63 does not fit") << 9223372036854775808.0 << false << qint64(0);
    QTest::newRow("1e300") << 1e300 << false << qint64(0);
    QTest::newRow("-1e300") << -1e300 << false << qint64(0);
    QTest::newRow("NaN") << std::nan("") << false << qint64(0);
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << false << qint64(0);
}

void TestJSONValue::intValue()
{
    QFETCH(double, number);
    QFETCH(bool, present);
    QFETCH(qint64, expected);
    const std::optional<std::int64_t> value = JSONValue(number).intValue();
    QCOMPARE(value.has_value(), present);
    // In rows without a result the expected number is a filler and must not be compared.
    if (present) {
        QCOMPARE(*value, expected);
    }
}

// Keeps a null that is present apart from something that is missing: the first gives a value
// holding null, the second gives no value.
void TestJSONValue::keyAndIndexLookups()
{
    const JSONValue tree = json(R"({"n":null,"a":[10,20]})");
    QCOMPARE(tree["n"], std::optional<JSONValue>(JSONValue()));
    QCOMPARE(tree["missing"], std::nullopt);
    QVERIFY(tree.find("n") && tree.find("n")->isNull());
    QCOMPARE(tree.find("missing"), nullptr);
    // A key asked of a string finds nothing, even when the string is equal to the key.
    QCOMPARE(JSONValue("n")["n"], std::nullopt);

    const JSONValue array = *tree["a"];
    QCOMPARE(array[1], std::optional<JSONValue>(20));
    QCOMPARE(array[0], std::optional<JSONValue>(10));
    // A negative index is missing; it does not count from the end. The smallest 64-bit integer
    // below checks that no arithmetic on the index overflows into a valid position.
    QCOMPARE(array[-1], std::nullopt);
    QCOMPARE(array[2], std::nullopt);
    QCOMPARE(array[std::numeric_limits<std::int64_t>::min()], std::nullopt);
    // An index does not pick the first member of an object, although its members are ordered.
    QCOMPARE(tree[0], std::nullopt);
    QCOMPARE(tree.findIndex(0), nullptr);
}

// Storing into a null, an array, a number or a string does nothing; above all, a null does not
// turn into an object.
void TestJSONValue::setStoresOnlyIntoObjects()
{
    for (const JSONValue &original : { JSONValue(), JSONValue::array({ 1 }), JSONValue(3), JSONValue("s") }) {
        JSONValue value = original;
        value.set("k", JSONValue(1));
        QCOMPARE(value, original);
        value.set("k", std::nullopt);
        QCOMPARE(value, original);
    }

    JSONValue object = JSONValue::object({ { "a", 1 } });
    // Removing a key that is not there is allowed and changes nothing.
    object.set("missing", std::nullopt);
    QCOMPARE(object, JSONValue::object({ { "a", 1 } }));
    object.set("b", nullptr); // a present null, not a removal
    object.set("a", "replaced");
    QCOMPARE(object, JSONValue::object({ { "a", "replaced" }, { "b", nullptr } }));
    object.set("a", std::nullopt);
    QCOMPARE(object, JSONValue::object({ { "b", nullptr } }));
}

// A path of keys reaches through objects that exist already. If a level is missing or is something
// else, the whole call has no effect.
void TestJSONValue::setNestedNeverCreatesLevels()
{
    JSONValue tree = json(R"({"on":{"on":false},"list":[1],"n":null})");
    const JSONValue before = tree;
    // There is no "dimming", so nothing is stored: no object is made to hold the brightness.
    tree.set({ "dimming", "brightness" }, JSONValue(50));
    // Keys given this way do not index arrays, so "0" does not reach the first element.
    tree.set({ "list", "0" }, JSONValue(2));
    tree.set({ "n", "x" }, JSONValue(2));
    tree.set({ "on", "on", "deeper" }, JSONValue(2));
    QCOMPARE(tree, before);

    tree.set({ "on", "on" }, JSONValue(true));
    // The last key may be new, as long as the object that is to hold it exists.
    tree.set({ "on", "extra" }, JSONValue(1));
    QCOMPARE(tree, json(R"({"on":{"on":true,"extra":1},"list":[1],"n":null})"));
    tree.set({ "on", "extra" }, std::nullopt);
    QCOMPARE(tree, json(R"({"on":{"on":true},"list":[1],"n":null})"));
}

// Parts are separated by dots or slashes, and empty parts are skipped. What a part means depends
// on the value it is applied to: a key for an object, an index for an array.
void TestJSONValue::pathLookup_data()
{
    QTest::addColumn<QByteArray>("tree");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("expected"); // empty: absent

    const QByteArray sample = R"({"a":{"b":[{"c":1},{"c":2}],"0":"zero"},"s":"text","n":null})";
    QTest::newRow("empty path gives the tree") << QByteArray("5") << u""_s << QByteArray("5");
    // With each part empty nothing is left to look up, so the whole tree is the answer, as for an
    // empty path.
    QTest::newRow("separators only give the tree") << sample << u"././/"_s << sample;
    QTest::newRow("dots") << sample << u"a.b.1.c"_s << QByteArray("2");
    QTest::newRow("slashes and dots mix, doubled ones ignored") << sample << u"/a//b/0.c."_s << QByteArray("1");
    // The same "0" that would index an array is looked up here as the name of a member.
    QTest::newRow("integer part on an object is a key") << sample << u"a.0"_s << QByteArray("\"zero\"");
    QTest::newRow("+1 indexes an array") << sample << u"a.b.+1.c"_s << QByteArray("2");
    QTest::newRow("-0 indexes element 0") << sample << u"a.b.-0.c"_s << QByteArray("1");
    QTest::newRow("negative index") << sample << u"a.b.-1"_s << QByteArray();
    QTest::newRow("index past the end") << sample << u"a.b.2"_s << QByteArray();
    // The digits exceed what 64 bits can hold. Such an index has to be missing and must not wrap
    // to a small one that exists.
    QTest::newRow("index too big for 64 bits") << sample << u"a.b.99999999999999999999"_s << QByteArray();
    QTest::newRow("sign only is not an index") << sample << u"a.b.+"_s << QByteArray();
    QTest::newRow("key on an array") << sample << u"a.b.c"_s << QByteArray();
    QTest::newRow("string before the last part") << sample << u"s.x"_s << QByteArray();
    QTest::newRow("null before the last part") << sample << u"n.0"_s << QByteArray();
    // The expected text "null" stands for a null that was found; an empty expected text stands for
    // nothing found.
    QTest::newRow("present null") << sample << u"n"_s << QByteArray("null");
    QTest::newRow("missing stays missing") << sample << u"x.a.b"_s << QByteArray();
}

// Compares whole optional trees, so a found null and a missing value cannot pass for each other.
void TestJSONValue::pathLookup()
{
    QFETCH(QByteArray, tree);
    QFETCH(QString, path);
    QFETCH(QByteArray, expected);
    const std::string key = path.toStdString();
    const std::optional<JSONValue> found = json(tree).at(key);
    if (expected.isEmpty()) {
        QCOMPARE(found, std::nullopt);
    } else {
        QCOMPARE(found, std::optional<JSONValue>(json(expected)));
    }
}

// Objects on both sides are merged key by key at any depth; in the other cases the patch takes the
// place of what was there.
void TestJSONValue::merge_data()
{
    QTest::addColumn<QByteArray>("self");
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("nested objects merge, siblings kept")
        << QByteArray(R"({"id":"1","on":{"on":false},"dimming":{"brightness":10,"min_dim_level":0.5}})")
        << QByteArray(R"({"dimming":{"brightness":80},"owner":{"rid":"d"}})")
        << QByteArray(R"({"id":"1","on":{"on":false},"dimming":{"brightness":80,"min_dim_level":0.5},)"
                      R"("owner":{"rid":"d"}})");
    // Unlike JSON Merge Patch, where a null removes the key, the null is stored here.
    QTest::newRow("null under a key is kept as null")
        << QByteArray(R"({"a":1,"b":2})") << QByteArray(R"({"a":null})") << QByteArray(R"({"a":null,"b":2})");
    QTest::newRow("arrays are replaced whole")
        << QByteArray(R"({"a":[1,2,3]})") << QByteArray(R"({"a":[9]})") << QByteArray(R"({"a":[9]})");
    QTest::newRow("patch into a string gives the patch")
        << QByteArray(R"("s")") << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1})");
    QTest::newRow("number patch into an object gives the number")
        << QByteArray(R"({"a":1})") << QByteArray("3") << QByteArray("3");
    QTest::newRow("null patch gives null") << QByteArray(R"({"a":1})") << QByteArray("null") << QByteArray("null");
    QTest::newRow("object replaces a scalar under a key")
        << QByteArray(R"({"a":1})") << QByteArray(R"({"a":{"b":2}})") << QByteArray(R"({"a":{"b":2}})");
    QTest::newRow("empty patch changes nothing")
        << QByteArray(R"({"a":{"b":2}})") << QByteArray("{}") << QByteArray(R"({"a":{"b":2}})");
}

// Runs the copying and the changing form on equal input. Both must give the same tree, and the
// copying form must leave its own alone.
void TestJSONValue::merge()
{
    QFETCH(QByteArray, self);
    QFETCH(QByteArray, patch);
    QFETCH(QByteArray, expected);
    const JSONValue original = json(self);
    QCOMPARE(original.merging(json(patch)), json(expected));
    QCOMPARE(original, json(self)); // merging leaves self alone

    JSONValue inPlace = json(self);
    inPlace.merge(json(patch));
    QCOMPARE(inPlace, json(expected));
}

void TestJSONValue::mergeWithPartOfItself()
{
    // The patch lives inside the tree being changed; inserting keys must not pull it from under the merge.
    JSONValue tree = json(R"({"p":{"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8}})");
    // The argument is a reference into the tree itself. Eight new members join the single one, so
    // the storage that holds the patch may have to grow while it is still being read.
    tree.merge(*tree.find("p"));
    QCOMPARE(tree,
        json(R"({"p":{"a":1,"b":2,"c":3,"d":4,"e":5,"f":6,"g":7,"h":8},"a":1,"b":2,"c":3,"d":4,)"
             R"("e":5,"f":6,"g":7,"h":8})"));
    // Only scalars overwritten: the patch can stay where it is.
    JSONValue overwritten = json(R"({"a":{"x":1,"y":[1]},"b":{"a":{"x":2}}})");
    // The patch is {"a":{"x":2}}. It changes x from 1 to 2 next to the patch, while y stays since
    // the patch does not name it.
    overwritten.merge(*overwritten.find("b"));
    QCOMPARE(overwritten, json(R"({"a":{"x":2,"y":[1]},"b":{"a":{"x":2}}})"));
    // The merge replaces the object that holds the patch.
    JSONValue holder = json(R"({"x":{"y":{"x":5,"z":[1,2]}}})");
    // The patch has a key "x" of its own, and writing its 5 replaces the very object the patch
    // lives in. Its "z" still has to arrive afterwards.
    holder.merge(*holder.findPath("x.y"));
    QCOMPARE(holder, json(R"({"x":5,"z":[1,2]})"));
    JSONValue replaced = json(R"({"p":[1,{"q":2}]})");
    // Plain assignment has the same trap: dropping the old tree before taking the new value would
    // destroy the value.
    replaced = *replaced.findPath("p.1");
    QCOMPARE(replaced, json(R"({"q":2})"));
}

void TestJSONValue::equalityAndHash()
{
    // Asks for equality in both directions and for equal hashes together, which is what unordered
    // containers need.
    const auto sameAndHashAlike
        = [](const JSONValue &a, const JSONValue &b) { return a == b && b == a && a.hash() == b.hash(); };
    QVERIFY(sameAndHashAlike(JSONValue(0.0), JSONValue(-0.0)));
    // The order of keys in the text makes no difference, because members are sorted once they are
    // read.
    QVERIFY(sameAndHashAlike(json(R"({"a":1,"b":[true,null]})"), json(R"({"b":[true,null],"a":1})")));
    QVERIFY(
        sameAndHashAlike(JSONValue::object({ { "z", 1 }, { "a", 2 } }), JSONValue::object({ { "a", 2 }, { "z", 1 } })));

    const JSONValue nan(std::nan(""));
    // NaN keeps its usual meaning and is unequal even to itself, and so is a tree that holds it.
    QVERIFY(!(nan == nan));
    QVERIFY(JSONValue::array({ 1, 2 }) != JSONValue::array({ 2, 1 }));
    QVERIFY(JSONValue::object({ { "a", 1 } }) != JSONValue::object({ { "a", 1 }, { "b", 1 } }));

    // Different cases never compare equal, and their hashes are told apart by the case.
    const std::vector<JSONValue> distinct = { JSONValue(), JSONValue(true), JSONValue(1), JSONValue("1"),
        JSONValue::array({}), JSONValue::object({}), JSONValue(false), JSONValue(0) };
    // Compares each value with each, 64 pairs, and only a value with itself may be equal. That
    // keeps null, false, 0, an empty array and an empty object apart.
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        for (std::size_t j = 0; j < distinct.size(); ++j) {
            QCOMPARE(distinct[i] == distinct[j], i == j);
        }
    }
    std::unordered_set<JSONValue> set(distinct.begin(), distinct.end());
    // Equal to the 0 that is already in the set, so the count must stay at eight.
    set.insert(JSONValue(-0.0));
    QCOMPARE(set.size(), distinct.size());
}

// Whole numbers up to 2^53 - 1 in size are written as plain digits; other numbers take the
// shortest text that reads back as the same double.
void TestJSONValue::numbersWritten_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("3.0 as an integer") << 3.0 << QByteArray("3");
    QTest::newRow("-0 as 0") << -0.0 << QByteArray("0");
    QTest::newRow("negative integer") << -42.0 << QByteArray("-42");
    QTest::newRow("2^53 - 1 as an integer") << 9007199254740991.0 << QByteArray("9007199254740991");
    QTest::newRow("-(2^53 - 1) as an integer") << -9007199254740991.0 << QByteArray("-9007199254740991");
    // One more than the row for 2^53 - 1, and the first whole number written with an exponent.
    QTest::newRow("2^53 in the double form") << 9007199254740992.0 << QByteArray("9.007199254740992e+15");
    QTest::newRow("1e20 in the double form") << 1e20 << QByteArray("1e+20");
    QTest::newRow("0.5") << 0.5 << QByteArray("0.5");
    // The sum is not the double nearest to 0.3, so shortening the text to 0.3 would read back as
    // another number.
    QTest::newRow("shortest round trip") << 0.1 + 0.2 << QByteArray("0.30000000000000004");
    QTest::newRow("tiny") << 5e-324 << QByteArray("5e-324");
}

void TestJSONValue::numbersWritten()
{
    QFETCH(double, number);
    QFETCH(QByteArray, text);
    const std::string written = JSONValue(number).compactString();
    QCOMPARE(written, text.toStdString());
    // The text must also read back as the same number. For -0 the sign is lost in writing, but the
    // comparison holds since 0 and -0 are equal.
    QCOMPARE(json(QByteArray::fromStdString(written)).doubleValue(), number);
}

// One number without a JSON spelling spoils the whole text, however deep it sits.
void TestJSONValue::nonFiniteNumbersFailWriting()
{
    for (const double bad :
        { std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() }) {
        // The bad number stands after a good one, inside an object in an array in an object, so a
        // writer is well under way when it meets it and must give up what it has.
        const JSONValue tree
            = JSONValue::object({ { "a", JSONValue::array({ 1, JSONValue::object({ { "x", bad } }) }) } });
        // This call reports failure as a missing value; the three below can report it only as an
        // empty string, which no valid JSON text is.
        QCOMPARE(tree.data(), std::nullopt);
        QCOMPARE(tree.compactString(), std::string());
        QCOMPARE(tree.prettyString(), std::string());
        QCOMPARE(tree.description(), std::string());
    }
}

void TestJSONValue::stringsEscaped()
{
    const JSONValue tree = JSONValue::object({ { "path/key", "/clip/v2 \"q\" \\ \n\t\b\f\r \x01\x1f é ✓" } });
    QCOMPARE(tree.compactString(), std::string(R"({"path\/key":"\/clip\/v2 \"q\" \\ \n\t\b\f\r \u0001\u001f é ✓"})"));
    QCOMPARE(*tree.data(), tree.compactString());
    QCOMPARE(tree.prettyString(),
        std::string("{\n  \"path/key\" : \"/clip/v2 \\\"q\\\" \\\\ \\n\\t\\b\\f\\r \\u0001\\u001f é ✓\"\n}"));
    // The two forms differ as text but must read back as the same tree, escaped slash or not.
    QCOMPARE(json(QByteArray::fromStdString(tree.compactString())), tree);
    QCOMPARE(json(QByteArray::fromStdString(tree.prettyString())), tree);
}

// The sizes lead from a text of one entry to one of several hundred thousand bytes, so block
// boundaries fall at many different places within an entry.
void TestJSONValue::longTextsWrittenWhole_data()
{
    QTest::addColumn<int>("entries");
    QTest::newRow("one") << 1;
    QTest::newRow("past the first block") << 40;
    QTest::newRow("many blocks") << 5000;
}

void TestJSONValue::longTextsWrittenWhole()
{
    // Texts longer than the writer's buffer, on a thread of their own so they start from its first small one:
    // every entry reads the same wherever a block ends, and again once the buffer has grown.
    QFETCH(int, entries);
    JSONArray array;
    std::string pretty = "[";
    std::string compact = "[";
    for (int i = 0; i < entries; ++i) {
        // Adding a quarter is exact in binary, so the expected digits can be written by hand as
        // the number followed by ".25".
        const std::string number = std::to_string(i) + ".25";
        // Members are given in another order than the expected text has them: s, e, o, n, x here
        // and e, n, o, s, x there.
        array.push_back(
            JSONValue::object({ { "s", "a/\"b\"\\\n\x01 é" }, { "e", JSONArray() }, { "o", JSONValue::object({}) },
                { "n", i + 0.25 }, { "x", JSONArray { JSONValue(JSONArray { JSONValue(i) }) } } }));
        // Mirrors the pretty layout by hand: two spaces for each level, spaces around the colon,
        // and empty containers closed on the same line.
        pretty += std::string(i ? "," : "") + "\n  {\n    \"e\" : [],\n    \"n\" : " + number
            + ",\n    \"o\" : {},\n    \"s\" : \"a/\\\"b\\\"\\\\\\n\\u0001 é\",\n    \"x\" : [\n      [\n        "
            + std::to_string(i) + "\n      ]\n    ]\n  }";
        compact += std::string(i ? "," : "") + "{\"e\":[],\"n\":" + number
            + ",\"o\":{},\"s\":\"a\\/\\\"b\\\"\\\\\\n\\u0001 é\",\"x\":[[" + std::to_string(i) + "]]}";
    }
    pretty += "\n]";
    compact += "]";
    const JSONValue tree(std::move(array));
    std::string first, second, firstCompact, secondCompact;
    // The thread only writes the texts, and the comparisons wait until it has been joined. Each
    // form is produced twice, so the second run meets buffers that the first one has used.
    std::thread([&] {
        first = tree.prettyString();
        second = tree.prettyString();
        firstCompact = *tree.data();
        secondCompact = tree.compactString();
    }).join();
    // Compares the lengths first, which shows a useful number on failure. The texts themselves go
    // through QVERIFY, which does not print them.
    QCOMPARE(first.size(), pretty.size());
    QVERIFY(first == pretty);
    QVERIFY(second == pretty);
    QVERIFY(firstCompact == compact);
    QVERIFY(secondCompact == compact);
}

// Shows one tree in both forms. The pretty one puts each member on a line of its own, yet {} and
// [] stay closed on one line.
void TestJSONValue::prettyLayout()
{
    const JSONValue tree = json(R"({"b":[1,{"d":null}],"a":{},"c":[]})");
    QCOMPARE(tree.prettyString(),
        std::string("{\n"
                    "  \"a\" : {},\n"
                    "  \"b\" : [\n"
                    "    1,\n"
                    "    {\n"
                    "      \"d\" : null\n"
                    "    }\n"
                    "  ],\n"
                    "  \"c\" : []\n"
                    "}"));
    QCOMPARE(tree.compactString(), std::string(R"({"a":{},"b":[1,{"d":null}],"c":[]})"));
    QCOMPARE(tree.description(), tree.compactString());
}

// Where the sentence is left empty, the row asks for a failure with some message and leaves the
// wording open.
void TestJSONValue::readerErrors_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("message");
    // 0xC3 announces a two-byte character, but 0x28 is an opening parenthesis and cannot be its
    // second byte.
    QTest::newRow("invalid UTF-8 in a string")
        << QByteArray("{\"a\":\"\xc3\x28\"}") << u"The data is not valid UTF-8."_s;
    QTest::newRow("stray byte") << QByteArray("[1,\xff]") << u"The data is not valid UTF-8."_s;
    // These two bytes spell a slash in a longer form than needed, which UTF-8 forbids.
    QTest::newRow("overlong encoding") << QByteArray("\"\xc0\xaf\"") << u"The data is not valid UTF-8."_s;
    QTest::newRow("truncated string") << QByteArray("{\"a\":\"abc") << u"The JSON text ends early (truncated)."_s;
    // The largest double is about 1.8e308, so the number is an error; it must not turn into an
    // infinity that could not be written again.
    QTest::newRow("number too large for a double") << QByteArray("[1e400]") << u"Unsupported JSON value"_s;
    QTest::newRow("empty") << QByteArray("") << u"The data is empty: no JSON value found."_s;
    QTest::newRow("whitespace only") << QByteArray(" \n") << u"The data is empty: no JSON value found."_s;
    QTest::newRow("truncated object") << QByteArray("{\"a\":") << QString();
    QTest::newRow("truncated array") << QByteArray("[1,2") << QString();
    QTest::newRow("truncated literal") << QByteArray("tru") << QString();
    QTest::newRow("trailing garbage") << QByteArray("[1] x") << QString();
    QTest::newRow("two values") << QByteArray("1 2") << QString();
    QTest::newRow("single quotes") << QByteArray("{'a':1}") << QString();
    QTest::newRow("trailing comma") << QByteArray("[1,]") << QString();
    QTest::newRow("bare NaN") << QByteArray("NaN") << QString();
    // The length is given because the text has a NUL in the middle; without it the array would end
    // there and the row would test "[1," instead.
    QTest::newRow("embedded NUL") << QByteArray("[1,\0 2]", 7) << QString();
}

// Tries each bad text twice, with an error object and without, and expects no tree either way.
void TestJSONValue::readerErrors()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, message);
    JSONError error;
    QCOMPARE(JSONValue::parse(std::string_view(text.constData(), text.size()), &error), std::nullopt);
    QVERIFY(!error.message.empty());
    if (!message.isEmpty()) {
        QCOMPARE(QString::fromStdString(error.message), message);
    }
    QCOMPARE(JSONValue::parse(std::string_view(text.constData(), text.size())), std::nullopt); // no error sink
}

// Depth counts values and not brackets, so a number inside the innermost array is one level deeper
// than that array.
void TestJSONValue::depthLimit()
{
    // The top-level value is level 1; the innermost value may sit at level jsonMaxDepth.
    const int limit = int(pellanor::jsonMaxDepth);
    // With the limit of 64, these are 64 arrays with nothing inside: the innermost is at level 64
    // and just fits. The next line has 63 arrays around a 1, which is also at level 64.
    QVERIFY(JSONValue::parse(nested(limit, "")));
    QVERIFY(JSONValue::parse(nested(limit - 1, "1")));
    JSONError error;
    // 64 arrays around a 1 put the number at level 65, one too deep.
    QCOMPARE(JSONValue::parse(nested(limit, "1"), &error), std::nullopt);
    QCOMPARE(
        error.message, std::string("The JSON text nests deeper than 64 levels, far deeper than any bridge answer."));
    // Tells a text turned away for its demands from one that is not valid JSON.
    QVERIFY(error.refused);
    // A reader that went one call deeper for each bracket without checking would exhaust its stack
    // on this one.
    QCOMPARE(JSONValue::parse(nested(100000, ""), &error), std::nullopt);

    std::string objects;
    // Objects count the same as arrays: 64 of them put the 0 at level 65.
    for (int i = 0; i < limit; ++i) {
        objects += "{\"a\":";
    }
    objects += "0" + std::string(std::size_t(limit), '}');
    QCOMPARE(JSONValue::parse(objects, &error), std::nullopt);
    // Drops the five characters {"a": at the front and one brace at the end. That leaves 63
    // objects, with the 0 at level 64.
    QVERIFY(JSONValue::parse(objects.substr(5, objects.size() - 6)));
}

void TestJSONValue::bigIntegersReadAsDoubles()
{
    // This is 2^64, one more than the largest unsigned 64-bit integer, so it can be kept only as a
    // double.
    QCOMPARE(json("18446744073709551616").doubleValue(), 18446744073709551616.0);
    // One below the smallest 64-bit integer; the nearest double is -2^63. The long run of digits
    // in quotes must stay a string.
    QCOMPARE(json("[-9223372036854775809, \"12345678901234567890123\"]"),
        JSONValue::array({ -9223372036854775808.0, "12345678901234567890123" }));
    QCOMPARE(json(R"({"n":123456789012345678901234567890})")["n"]->doubleValue(), 1.2345678901234568e29);
    // Written back in the exponent form, which reads back as the same number.
    const JSONValue big = json("18446744073709551616");
    QCOMPARE(json(QByteArray::fromStdString(big.compactString())), big);
}

// Uses a bridge-like answer with accents, exponents, an empty array and escapes, and sends it
// through both written forms.
void TestJSONValue::writeReadRoundTrip()
{
    const QByteArray text = R"({"data":[{"id":"3f8c-01","id_v1":"/lights/4","type":"light",)"
                            R"("metadata":{"name":"Désk ✓","archetype":"sultan_bulb"},"on":{"on":true},)"
                            R"("dimming":{"brightness":49.8,"min_dim_level":0.2},)"
                            R"("color":{"xy":{"x":0.4573,"y":0.41},"gamut_type":"C"},)"
                            R"("effects":[],"big":1e21,"neg":-7,"t":"\u0000\ud83d\ude00"}],"errors":[]})";
    const JSONValue tree = json(text);
    QCOMPARE(json(QByteArray::fromStdString(*tree.data())), tree);
    QCOMPARE(json(QByteArray::fromStdString(tree.prettyString())), tree);
    QCOMPARE(*tree.findPath("data/0/metadata/name")->asString(), std::string("Désk ✓"));
    QCOMPARE(*tree.findPath("data.0.t")->asString(), std::string("\0\xf0\x9f\x98\x80", 5));
}

void TestJSONValue::repeatedShapesReadAlike()
{
    // Objects with the same keys in the same order, around inner objects of hundreds of other shapes, read
    // exactly as their texts say, however the shapes' memory is shared; so do near misses of a shape (a key of
    // the same length and first bytes, a repeated key, one member more or less).
    std::string text = "[";
    JSONArray expected;
    for (int i = 0; i < 400; ++i) {
        const std::string inner = "k" + std::to_string(i);
        // The two spellings are equally long and differ in their last letter, so a comparison of
        // length and first bytes would take one for the other.
        const std::string longKey = i % 3 == 0 ? "color_temperature_delta" : "color_temperature_delte";
        // Three periods overlap: the long key changes with 3, a second "id" comes with 5, and an
        // extra "z" with 7. Element 35 has both the second "id" and the "z"; element 21 has the
        // "z" but one "id".
        text += R"({"owner":)" + std::to_string(i) + R"(,")" + longKey + R"(":{")" + inner + R"(":1,"a":2},"id":"x")"
            + std::string(i % 5 == 0 ? R"(,"id":"y")" : "") + std::string(i % 7 == 0 ? R"(,"z":0)" : "") + "},";
        // Where the text repeats "id", its later value "y" is expected.
        JSONObject object { { "owner", i }, { longKey, JSONValue::object({ { inner, 1 }, { "a", 2 } }) },
            { "id", i % 5 == 0 ? "y" : "x" } };
        if (i % 7 == 0) {
            object.insert_or_assign("z", 0);
        }
        expected.push_back(JSONValue(std::move(object)));
    }
    // Turns the comma after the last object into the closing bracket.
    text.back() = ']';
    for (int pass = 0; pass < 2; ++pass) { // the second pass meets every shape remembered
        const JSONValue tree = json(QByteArray::fromStdString(text));
        QCOMPARE(tree, JSONValue(expected));
        // Checks the written order of keys as well as equality.
        QCOMPARE(tree.compactString(), JSONValue(expected).compactString());
    }
}

void TestJSONValue::readsInPlaceWhenPadded()
{
    // Read in place (room for the padding) or copied first (too little), a text reads the same, and a bad one fails
    // the same; bytes past the end are never taken for part of the text.
    for (const std::string_view text : { std::string_view(R"({"b":[1,2],"a":"x"})"), std::string_view("[1,2"),
             std::string_view("123"), std::string_view("\"tru\"") }) {
        // Nines after the end are treacherous: a reader running past "123" would see a longer
        // number and still find it valid.
        std::string padded(text);
        padded.append(pellanor::jsonReadPadding, '9');
        // The three capacities say that there is no room behind the text, one byte of room, and
        // room for the full padding. The outcome and the error sentence must not depend on which.
        for (const std::size_t capacity : { text.size(), text.size() + 1, padded.size() }) {
            JSONError error;
            JSONError expectedError;
            const std::optional<JSONValue> read
                = JSONValue::parse(std::string_view(padded.data(), text.size()), capacity, &error);
            QCOMPARE(read, JSONValue::parse(text, &expectedError));
            QCOMPARE(error.message, expectedError.message);
        }
    }
}

// Changes a copy at depth and at the top, and checks that the original shows neither change.
void TestJSONValue::copiesAreIndependent()
{
    JSONValue original = json(R"({"a":{"b":[1,2]}})");
    JSONValue copy = original;
    copy.set({ "a", "b" }, JSONValue("changed"));
    copy.asObject()->insert_or_assign("new", 1);
    QCOMPARE(original, json(R"({"a":{"b":[1,2]}})"));

    // This returns members of its own, unlike asObject, which gives access to those in the tree.
    // Erasing here leaves the tree whole.
    std::optional<JSONObject> members = original.objectValue();
    members->erase("a");
    QVERIFY(original.find("a"));

    JSONValue moved = std::move(copy);
    QCOMPARE(moved["new"], std::optional<JSONValue>(1));
}

void TestJSONValue::sharedTextsOutliveTheirDocument()
{
    // One document holds each repeated key and text once; parts taken out of it must keep them after the
    // document is gone, and changing one part must not show in another that shares its texts.
    const std::string id = "0a9d3a8e-5f7c-4a1b-9e2d-3c4b5a6d7e8f";
    std::optional<JSONValue> document = JSONValue::parse(R"({"data":[{"color_temperature":{"mirek":153},"rid":")" + id
        + R"("},{"color_temperature":{"mirek":366},"rid":")" + id + R"("}]})");
    QVERIFY(document);
    // The first part is copied and the second moved out, so both ways of taking something from a
    // document are covered.
    JSONValue first = (*document->find("data")->asArray())[0];
    JSONValue second = std::move((*document->asObject()->find("data")->asArray())[1]);
    // A handle on the text alone, without the value around it. It is compared again at the end,
    // when the document is gone and the value it came from has been changed.
    std::optional<pellanor::JSONKey> handle = first.find("rid")->sharedString();
    QVERIFY(handle);
    // An object has no text to share, so nothing is given.
    QVERIFY(!first.find("color_temperature")->sharedString());
    document.reset();

    // Overwrites the id in the first part, while the second part and the handle had the same id
    // from the same document.
    first.merge(json(R"({"color_temperature":{"mirek":200},"rid":"other"})"));
    QCOMPARE(first, json(R"({"color_temperature":{"mirek":200},"rid":"other"})"));
    QCOMPARE(*second.find("rid")->asString(), id);
    QCOMPARE(handle->str(), id);
    QCOMPARE(second.compactString(), R"({"color_temperature":{"mirek":366},"rid":")" + id + R"("})");
    QCOMPARE(second.find("color_temperature")->hash(), json(R"({"mirek":366})").hash());
}

void TestJSONValue::objectKeepsOrderThroughGrowthAndErasure()
{
    JSONObject members;
    std::vector<std::string> keys;
    for (int i = 0; i < 40; ++i) {
        // 17 and 40 have no common factor, so the numbers 0 to 39 each come up once but out of
        // order. The suffix of 0, 10 or 20 x's mixes short and long keys.
        keys.push_back("key-" + std::to_string((i * 17) % 40) + std::string(std::size_t(i % 3) * 10, 'x'));
        members.insert_or_assign(keys.back(), i);
    }
    // Removes every second key in the order of insertion, which leaves gaps all over the sorted
    // order.
    for (std::size_t i = 0; i < keys.size(); i += 2) {
        QVERIFY(members.erase(keys[i]));
    }
    // Already removed above, so a second removal has to report that nothing was there.
    QVERIFY(!members.erase(keys[0]));
    // This key is still present, so its value is replaced and the count stays at 20.
    members.insert_or_assign(keys[1], "replaced");

    QCOMPARE(members.size(), std::size_t(20));
    QVERIFY(std::is_sorted(
        members.begin(), members.end(), [](const auto &a, const auto &b) { return a.first.view() < b.first.view(); }));
    for (std::size_t i = 0; i < keys.size(); ++i) {
        QCOMPARE(members.contains(keys[i]), i % 2 == 1);
    }
    QCOMPARE(*members.find(keys[1]), JSONValue("replaced"));
    QCOMPARE(*members.find(keys[3]), JSONValue(3));

    // The copy is taken before the clearing and must keep its 20 members afterwards.
    JSONObject copy = members;
    members.clear();
    QCOMPARE(copy.size(), std::size_t(20));
    QVERIFY(members.empty() && members.begin() == members.end());
}

// An empty container that came from a text must accept additions just like one built in code.
void TestJSONValue::parsedEmptyContainersCanBeFilled()
{
    JSONValue tree = json(R"({"list":[],"object":{}})");
    QCOMPARE(*tree.find("list"), JSONValue(JSONArray()));
    QCOMPARE(tree.find("list")->asArray()->size(), std::size_t(0));
    QVERIFY(!tree.find("list")->findIndex(0));

    // Goes through asObject and asArray, which give access to the members in place; with copies
    // the additions would be lost.
    tree.asObject()->find("list")->asArray()->push_back("one");
    tree.asObject()->find("object")->asObject()->insert_or_assign("k", true);
    QCOMPARE(tree, json(R"({"list":["one"],"object":{"k":true}})"));
    QCOMPARE(JSONValue(JSONArray()).compactString(), std::string("[]"));
}

void TestJSONValue::readsOnSeveralThreads()
{
    // Each thread reads with its own parser; results must not bleed between them.
    std::vector<std::thread> threads;
    // One counter for each thread, made before the threads start. The vector does not grow while
    // they run and no two threads touch the same element, so no lock is needed.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while the thread
        // runs.
        threads.emplace_back([t, &good] {
            for (int i = 0; i < 200; ++i) {
                const std::string text = "{\"t\":" + std::to_string(t) + ",\"i\":" + std::to_string(i) + "}";
                const std::optional<JSONValue> value = JSONValue::parse(text);
                // The threads only count successes, and the verdict comes after the join. Keys
                // come back sorted, so "i" stands before "t" although the text has them the other
                // way round.
                if (value
                    && value->compactString() == "{\"i\":" + std::to_string(i) + ",\"t\":" + std::to_string(t) + "}") {
                    ++good[std::size_t(t)];
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    // A thread that misread even one of its 200 texts falls short of the full count.
    QCOMPARE(good, std::vector<int>(4, 200));
}

void TestJSONValue::partsOfALargeDocumentOutliveIt()
{
    // Objects of a large document share its memory; each part taken out must stay whole and changeable after the
    // document and the other parts are gone, on whichever thread they go.
    std::string text = "[";
    for (int i = 0; i < 3000; ++i) {
        text += std::string(i ? "," : "") + R"({"id":"r)" + std::to_string(i) + R"(","on":{"on":true},"n":)"
            + std::to_string(i) + "}";
    }
    text += "]";
    std::optional<JSONValue> document = JSONValue::parse(text);
    QVERIFY(document);
    std::vector<JSONValue> kept;
    // Takes elements 0, 500 and so on up to 2500, six parts spread over the document.
    for (std::size_t i = 0; i < 3000; i += 500) {
        kept.push_back(std::move((*document->asArray())[i]));
    }
    // The document is freed on another thread than the one that read it. The join follows at once,
    // so the reference held by the thread stays valid.
    std::thread([&document] { document.reset(); }).join();

    for (std::size_t k = 0; k < kept.size(); ++k) {
        JSONValue &part = kept[k];
        // Gives back the number the part had in the document: the third part, k = 2, was element
        // 1000.
        const int n = int(k * 500);
        QCOMPARE(part,
            JSONValue::object(
                { { "id", "r" + std::to_string(n) }, { "on", JSONValue::object({ { "on", true } }) }, { "n", n } }));
        JSONObject &members = *part.asObject();
        for (int extra = 0; extra < 20; ++extra) {
            members.insert_or_assign("extra" + std::to_string(extra), extra); // outgrows the block it was read into
        }
        QVERIFY(members.erase("on"));
        // Three members from the text and twenty added, less the one just erased.
        QCOMPARE(members.size(), std::size_t(22));
        QCOMPARE(*part.find("extra19"), JSONValue(19));
    }
    // Shares its content with a part that is then destroyed on another thread; the copy must still
    // be readable here.
    JSONValue copy = kept.front();
    std::thread([&kept] { kept.clear(); }).join();
    QCOMPARE(*copy.find("id"), JSONValue("r0"));
}

void TestJSONValue::partsOfALargeObjectDocumentOutliveIt()
{
    // Freeing an object tree hands its blocks back to their slabs in runs: copies of its parts and parts moved out
    // of its middle must stay whole wherever the rest and they themselves go.
    std::string text = "{";
    for (int i = 0; i < 3000; ++i) {
        text += std::string(i ? "," : "") + "\"r" + std::to_string(i) + R"(":{"on":{"on":true},"n":)"
            + std::to_string(i) + "}";
    }
    text += "}";
    std::optional<JSONValue> document = JSONValue::parse(text);
    QVERIFY(document);
    std::vector<JSONValue> kept;
    for (int i = 0; i < 3000; i += 250) {
        // Copies one object whole and moves a small inner object out of its neighbour, so the
        // document is freed with a hole in its middle.
        kept.push_back(*document->find("r" + std::to_string(i)));
        JSONValue *inner = document->asObject()->find("r" + std::to_string(i + 1))->asObject()->find("on");
        kept.push_back(std::move(*inner));
    }
    std::thread([&document] { document.reset(); }).join();

    // Parts were stored in pairs, the copy first and the moved one after it. For k = 6 the copy
    // came from member "r750".
    for (std::size_t k = 0; k < kept.size(); k += 2) {
        const int n = int(k / 2 * 250);
        QCOMPARE(kept[k], JSONValue::object({ { "on", JSONValue::object({ { "on", true } }) }, { "n", n } }));
        QCOMPARE(kept[k + 1], JSONValue::object({ { "on", true } }));
    }
    std::thread([&kept] { kept.clear(); }).join();
}

void TestJSONValue::manyDistinctShortTexts()
{
    // More distinct short texts than any shared pool holds: each must still read back as written, in every
    // document.
    std::string text = "{";
    for (int i = 0; i < 20000; ++i) {
        // Values go up in steps of seven, so a text given to the wrong member shows up as a wrong
        // number.
        text += std::string(i ? "," : "") + "\"k" + std::to_string(i) + "\":\"v" + std::to_string(i * 7) + "\"";
    }
    text += "}";
    for (int round = 0; round < 2; ++round) {
        const std::optional<JSONValue> value = JSONValue::parse(text);
        QVERIFY(value);
        QCOMPARE(value->asObject()->size(), std::size_t(20000));
        // Looks at 21 members spread over the whole range. The size checked before already shows
        // that no two keys were taken for one.
        for (int i = 0; i < 20000; i += 997) {
            QCOMPARE(*value->find("k" + std::to_string(i)), JSONValue("v" + std::to_string(i * 7)));
        }
    }
}

void TestJSONValue::longTextsReadWhereverTheyStand()
{
    // Long texts are filled in a few long texts after they are read: each must land in its own value, whether
    // the document holds fewer of them than that or many more, repeated or not, and a skipped repeated key's
    // long text must land nowhere.
    const auto longText
        = [](int i) { return "0a9d3a8e-5f7c-4a1b-9e2d-" + std::to_string(100000000000 + i % 7 * 13 + i); };
    // Runs from a single element to many. An element holds five long texts, and the number in them
    // repeats now and then: 1 and 14 both give one ending in 14.
    for (const int count : { 1, 3, 4, 5, 9, 40 }) {
        std::string text = R"({"root":[)";
        JSONArray elements;
        for (int i = 0; i < count; ++i) {
            const std::string a = longText(i);
            const std::string b = longText(i * 3);
            // The key "rid" comes twice, first with one text and then with the other. The later
            // one has to win, and the first must not end up in the list or in "tail".
            text += std::string(i ? "," : "") + R"({"rid":")" + a + R"(","rtype":"light","list":[")" + b + R"(",")" + a
                + R"("],"rid":")" + b + R"("})";
            elements.push_back(JSONValue::object(
                { { "rid", b }, { "rtype", "light" }, { "list", JSONValue::array({ JSONValue(b), JSONValue(a) }) } }));
        }
        // A long text at the very end shows whether those before it were counted correctly.
        text += R"(],"tail":")" + longText(count) + R"("})";
        const std::optional<JSONValue> value = JSONValue::parse(text);
        QVERIFY(value);
        QCOMPARE(*value, JSONValue::object({ { "root", JSONValue(elements) }, { "tail", longText(count) } }));
    }
    // Here the long text is the whole document, with no object or array around it.
    QCOMPARE(JSONValue::parse("\"" + longText(1) + "\""), std::optional(JSONValue(longText(1))));
}

// Three good texts and three bad ones, since the route by way of a structure has to agree on
// failures too.
void TestJSONValue::structureFoundAheadReadsAsParse_data()
{
    QTest::addColumn<std::string>("text");
    QTest::newRow("object") << std::string(
        R"({"data":[{"id":"a","on":{"on":true}},{"id":"b","n":-1.5e3}],"errors":[]})");
    QTest::newRow("scalar") << std::string("\"text\"");
    QTest::newRow("big integer") << std::string("[123456789012345678901234567890]");
    QTest::newRow("trailing comma") << std::string("[1,2,]");
    QTest::newRow("too deep") << nested(int(pellanor::jsonMaxDepth) + 1, "0");
    QTest::newRow("unclosed") << std::string(R"({"a":[1,2)");
}

void TestJSONValue::structureFoundAheadReadsAsParse()
{
    // A text whose structure was found ahead reads to the same tree, or fails with the same sentence, as a plain
    // read of it.
    QFETCH(std::string, text);
    // The text is padded for the route in two steps, while the plain read below gets the text
    // without padding.
    std::string padded = text;
    padded.append(pellanor::jsonReadPadding, ' ');
    const std::string_view view(padded.data(), text.size());
    JSONError plainError;
    const std::optional<JSONValue> plain = JSONValue::parse(text, &plainError);
    const std::optional<pellanor::JSONStructure> structure = pellanor::JSONStructure::find(view);
    // Finding the structure succeeds for the bad rows as well; what is wrong with them is reported
    // by the read that follows.
    QVERIFY(structure);
    JSONError error;
    const std::optional<JSONValue> read = structure->read(&error);
    QCOMPARE(read, plain);
    QCOMPARE(error.message, plainError.message);
}

void TestJSONValue::structureFoundAheadWhereverItIsRead()
{
    // The structure holds only until the thread finds another one: a structure read after that, read twice or
    // read on another thread is read from its text again, never from what was found for another text.
    std::string first = R"({"a":[1,2],"b":"x"})";
    std::string second = R"([{"c":true},null])";
    first.append(pellanor::jsonReadPadding, ' ');
    second.append(pellanor::jsonReadPadding, ' ');
    const std::string_view firstText(first.data(), first.size() - pellanor::jsonReadPadding);
    const std::string_view secondText(second.data(), second.size() - pellanor::jsonReadPadding);

    // Three structures are found on this thread and one on another, and they are read out of order
    // on purpose. The texts live until the end of the test, so a structure can go back to them.
    const std::optional<pellanor::JSONStructure> a = pellanor::JSONStructure::find(firstText);
    QVERIFY(a);
    // The positions mark brackets, braces, colons, commas, the opening quote of a string and the
    // first character of a number. The closing quotes at 3, 13 and 17 are not among them.
    QCOMPARE(std::vector<std::uint32_t>(a->positions(), a->positions() + a->count()),
        (std::vector<std::uint32_t> { 0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 18 }));
    // From here on the thread holds what was found for the second text, so reading the first
    // structure has to start again from its own text.
    const std::optional<pellanor::JSONStructure> b = pellanor::JSONStructure::find(secondText);
    QVERIFY(b);
    QCOMPARE(a->read(), JSONValue::parse(firstText));
    QCOMPARE(b->read(), JSONValue::parse(secondText));
    // Reads the same structure a second time, which must give the same tree.
    QCOMPARE(b->read(), JSONValue::parse(secondText));
    const std::optional<pellanor::JSONStructure> c = pellanor::JSONStructure::find(firstText);
    std::optional<JSONValue> elsewhere;
    // Read on a thread that has found nothing itself.
    std::thread([&] { elsewhere = c->read(); }).join();
    QCOMPARE(elsewhere, JSONValue::parse(firstText));

    // A thread made after the finding one ended may take its place; it still reads the structure's own text.
    std::optional<pellanor::JSONStructure> gone;
    std::thread([&] { gone = pellanor::JSONStructure::find(firstText); }).join();
    std::thread([&] {
        (void)pellanor::JSONStructure::find(secondText);
        elsewhere = gone->read();
    }).join();
    QCOMPARE(elsewhere, JSONValue::parse(firstText));
}

void TestJSONValue::textsRefusedForWhatTheyCost_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::addColumn<bool>("read");
    // One level less than the cap, because the array that repeated() puts around the pieces is a
    // level too.
    const std::string nest = nested(int(pellanor::jsonMaxDepth) - 1, "");
    QTest::newRow("40 MiB of zeros, before it is indexed")
        << Shape([] { return repeated("0", 40 * megabyte); }) << false;
    QTest::newRow("10 MB of zeros, once indexed") << Shape([] { return repeated("0", 10'000'000); }) << false;
    // A zero and its comma take two bytes, so 7,200,000 bytes hold 3,600,000 zeros. Small texts
    // like this cost far more as a tree than as text.
    QTest::newRow("3.6 million zeros, while their tree is built")
        << Shape([] { return repeated("0", 7'200'000); }) << false;
    QTest::newRow("8 MB of arrays nested at the depth cap")
        << Shape([nest] { return repeated(nest, 8'000'000); }) << false;
    // {"a":0} and its comma take 8 bytes, so 16,000,000 bytes make 2,000,000 objects.
    QTest::newRow("2,000,000 small objects") << Shape([] { return repeated(R"({"a":0})", 16'000'000); }) << false;
    QTest::newRow("4,000,000 empty objects") << Shape([] { return repeated("{}", 12'000'000); }) << false;
    // This row and the next have the same shape on either side of the limit; so have the two rows
    // with long strings. A limit that drifts far either way fails one of each pair.
    QTest::newRow("50 MB of objects with long keys") << Shape([] { return longKeys(50'000'000, 1000); }) << false;
    QTest::newRow("30 MB of objects with long keys") << Shape([] { return longKeys(30'000'000, 1000); }) << true;
    QTest::newRow("two strings of 30 MB") << Shape([] { return longStrings(2, 30'000'000); }) << false;
    QTest::newRow("one string of 30 MB") << Shape([] { return longStrings(1, 30'000'000); }) << true;
    QTest::newRow("1,000,000 zeros") << Shape([] { return repeated("0", 2'000'000); }) << true;
    QTest::newRow("arrays nested at the depth cap, 2 MB")
        << Shape([nest] { return repeated(nest, 2'000'000); }) << true;
    // The largest realistic answer must be read, so the limit cannot be tightened past it.
    QTest::newRow("the biggest home: 2,000 lights, 8,000 scenes") << Shape(biggestHome) << true;
}

// A text is read, or refused for what reading it would cost with the reason in its sentence, alike whether it is
// read whole (with room after it or copied) or its structure is found first.
void TestJSONValue::textsRefusedForWhatTheyCost()
{
    QFETCH(Shape, shape);
    QFETCH(bool, read);
    std::string text = shape();
    QVERIFY(!text.empty());
    const std::size_t size = text.size();
    // The size is taken before the padding goes on, so the view below ends where the JSON does.
    text.append(pellanor::jsonReadPadding, ' ');
    const std::string_view view(text.data(), size);
    const std::string refusal = "The JSON text would take more than 96 MB of memory once read.";

    JSONError error;
    std::optional<JSONValue> tree = JSONValue::parse(view, text.size(), &error);
    QCOMPARE(bool(tree), read);
    QCOMPARE(error.refused, !read);
    QCOMPARE(error.message, read ? std::string() : refusal);
    // Frees the tree before the next route starts, so two large trees are not held together.
    tree.reset();

    JSONError found;
    const std::optional<pellanor::JSONStructure> structure = pellanor::JSONStructure::find(view, &found);
    // A text may be turned away while its structure is being found or later while it is read. Both
    // steps write to the same error, so the checks below hold for either.
    if (structure) {
        tree = structure->read(&found);
    }
    QCOMPARE(bool(tree), read);
    QCOMPARE(found.message, read ? std::string() : refusal);
    tree.reset();

    // Larger texts are left out, because a copy of 30 MB beside its tree could tip a text that is
    // otherwise read over the limit.
    if (size < 16 * megabyte) { // copied first: the copy counts as well
        JSONError copied;
        QCOMPARE(bool(JSONValue::parse(view, &copied)), read);
        QCOMPARE(copied.refused, !read);
    }
    // Gives back what the reader holds on to after these large texts, before the next row runs.
    pellanor::releaseReaderMemory();
}

// The shapes differ in what takes the memory: many values, many small objects, keys, strings,
// nesting, and a realistic mixture.
void TestJSONValue::countedCostFollowsTheHeap_data()
{
    QTest::addColumn<Shape>("shape");
    QTest::newRow("zeros") << Shape([] { return repeated("0", 2'000'000); });
    QTest::newRow("small objects") << Shape([] { return repeated(R"({"a":0,"b":[1,2]})", 4'000'000); });
    QTest::newRow("long keys") << Shape([] { return longKeys(4'000'000, 200); });
    QTest::newRow("long strings") << Shape([] { return longStrings(400, 10'000); });
    QTest::newRow("nested arrays") << Shape([] { return repeated(nested(20, "1"), 2'000'000); });
    QTest::newRow("a home of 500 lights")
        << Shape([] { return vantrelisk::homegen::scaledFixture({ .lights = 500, .scenes = 2000 }); });
}

// What a read counts for its tree is what the tree takes from the allocator, give or take a fifth: a budget that
// counted less would let past what it claims to refuse.
void TestJSONValue::countedCostFollowsTheHeap()
{
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__)
    // The address sanitizer puts its own allocator in place of glibc's, whose figures would then
    // say nothing about the tree.
    QSKIP("needs glibc's own allocator");
#endif
    QFETCH(Shape, shape);
    std::string text = shape();
    // Room for the padding lets the text be read in place. It is reserved before the first
    // measurement, so the text does not count toward the tree.
    text.reserve(text.size() + pellanor::jsonReadPadding);
    (void)JSONValue::parse(text, text.capacity(), nullptr); // the process's and thread's tables, made once
    pellanor::releaseReaderMemory();
    // Taken after a first read and a release, so tables that are made once are already part of the
    // baseline.
    const std::size_t before = heapInUse();
    pellanor::JSONReadBudget budget;
    std::optional<JSONValue> tree = JSONValue::parse(text, text.capacity(), budget, nullptr);
    QVERIFY(tree);
    // The reader's memory is released before the second measurement as well, so it is not mistaken
    // for the tree's.
    pellanor::releaseReaderMemory(false);
    const double held = double(heapInUse() - before);
    const double counted = double(budget.spent);
    // For a tree holding 10 MB, counts from 8 MB to 12.5 MB pass.
    QVERIFY2(counted >= 0.8 * held && counted <= 1.25 * held,
        qPrintable(u"counted %1 MB, held %2 MB"_s.arg(counted / 1e6).arg(held / 1e6)));
}

// Texts read within one budget share it: what the earlier trees hold is spent for the later ones.
void TestJSONValue::oneBudgetOverSeveralTexts()
{
    const std::string text = repeated(R"({"a":"x"})", 1'000'000);
    pellanor::JSONReadBudget alone;
    // The capacity given is just the text's size, so the reader is told of no room for padding and
    // the text is copied first.
    const std::optional<JSONValue> first = JSONValue::parse(text, text.size(), alone, nullptr);
    QVERIFY(first);
    QVERIFY(alone.spent > 0);

    // Room for three such trees: the reader's own buffers for the text take their share beside them.
    pellanor::JSONReadBudget shared { .limit = 3 * alone.spent, .spent = 0 };
    std::vector<JSONValue> trees;
    JSONError error;
    // Ends at the first text that is refused. The trees are kept, as the budget goes on counting
    // them.
    while (std::optional<JSONValue> tree = JSONValue::parse(text, text.size(), shared, &error)) {
        trees.push_back(std::move(*tree));
        // After each read the budget stands at whole trees: what the reader needed in passing is
        // not left charged to it.
        QCOMPARE(shared.spent, trees.size() * alone.spent);
    }
    // The limit would hold exactly three trees, but the third also needs room for the reader's
    // buffers while it is read, so one or two fit.
    QVERIFY(!trees.empty() && trees.size() < 3);
    QVERIFY(error.refused);
    // The sentence names the limit of the budget in use and not a fixed number.
    QCOMPARE(error.message,
        "The JSON text would take more than " + std::to_string(shared.limit / megabyte) + " MB of memory once read.");
    // The same limit with nothing spent reads the text again, although the earlier trees are still
    // alive: a budget knows only what was read within it.
    pellanor::JSONReadBudget fresh { .limit = shared.limit, .spent = 0 };
    QVERIFY(JSONValue::parse(text, text.size(), fresh, nullptr));
}

// As the class with Q_OBJECT is defined in this source file, the moc output has to be included
// after it.
VRK_TEST_GUILESS_MAIN(TestJSONValue)
#include "TestJSONValue.moc"
