/*
 * Checks how JSON trees turn into C++ structs and back through the field lists the structs
 * declare. A small valid tree is built first, a test changes one or two of its keys, and the
 * decoded record or the exact error sentence is compared. Encoding is checked both as exact text
 * and by decoding the result again. The sample structs hold required and optional members, nested
 * records, lists, maps and raw trees, so one record exercises the rules for missing, null and
 * wrongly typed values together.
 */
#include <cmath>
#include <unordered_set>

#include <QTest>

#include "pellanor/json/JSONRecord.h"
#include "support/Json.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using pellanor::JSONError;
using pellanor::JSONValue;

namespace sample
{

// Travels as a string, by way of the name table below and the codec specialised further down.
enum class Mode
{
    normal,
    streaming
};
// Pairs each value with its spelling in JSON. A string that is not listed here, such as "party",
// makes decoding fail instead of falling back to the default.
inline constexpr std::pair<Mode, std::string_view> modeNames[]
    = { { Mode::normal, "normal" }, { Mode::streaming, "streaming" } };

// Both members are plain doubles and therefore required: {"x":1} alone fails with the key "y"
// named as missing.
struct Point
{
    double x = 0;
    double y = 0;

    static constexpr auto fields = pellanor::fields(pellanor::field("x", &Point::x), pellanor::field("y", &Point::y));
    bool operator==(const Point &) const = default;
};

// Has one required and one optional member, so that missing, null and wrongly typed values can
// also be tried one level down, where the error has to name the outer key as well.
struct Level
{
    double brightness = 0;
    std::optional<double> minDimLevel;

    static constexpr auto fields = pellanor::fields(
        pellanor::field("brightness", &Level::brightness), pellanor::field("minDimLevel", &Level::minDimLevel));
    bool operator==(const Level &) const = default;
};

// One field of every shape the layer supports.
struct Sample
{
    std::string id;
    std::optional<std::string> idV1;
    // A plain int takes whole numbers within its own range: 2.0 reads as 2, while 2.5 and
    // 2147483648 fail the record.
    int count = 0;
    // The narrow type brings the range check close: 255 is read, 256 and -1 are refused although
    // both are whole numbers.
    std::optional<std::uint8_t> small;
    bool enabled = false;
    Mode mode = Mode::normal;
    Level level;
    std::optional<Point> point;
    std::vector<Point> points;
    std::optional<std::vector<int>> numbers;
    std::map<std::string, double> weights;
    std::optional<JSONValue> raw;
    // Here the optional is on the elements too, so a null inside the list is kept as an empty
    // element. In a list of plain records, such as points, a null element is an error.
    std::optional<std::vector<std::optional<int>>> gaps;
    std::optional<std::string> effectsV2;
    std::optional<std::string> ownerID; // keeps an initialism: no bridge key converts to it

    // Names are given in the C++ spelling; the conversion to and from underscored keys happens in
    // the layer, so "idV1" is filled from "id_v1" and written back as "id_v1".
    static constexpr auto fields = pellanor::fields(pellanor::field("id", &Sample::id),
        pellanor::field("idV1", &Sample::idV1), pellanor::field("count", &Sample::count),
        pellanor::field("small", &Sample::small), pellanor::field("enabled", &Sample::enabled),
        pellanor::field("mode", &Sample::mode), pellanor::field("level", &Sample::level),
        pellanor::field("point", &Sample::point), pellanor::field("points", &Sample::points),
        pellanor::field("numbers", &Sample::numbers), pellanor::field("weights", &Sample::weights),
        pellanor::field("raw", &Sample::raw), pellanor::field("gaps", &Sample::gaps),
        pellanor::field("effectsV2", &Sample::effectsV2), pellanor::field("ownerID", &Sample::ownerID));
    bool operator==(const Sample &) const = default;
};

}

// Has to stand before the first decode or encode of Sample, because a template may not be
// specialised after it has been instantiated for the same type.
template <> struct pellanor::JSONCodec<sample::Mode> : pellanor::JSONStringEnumCodec<sample::Mode, sample::modeNames>
{
};

namespace
{

// Reads a fixture and ends the whole program when it does not parse, so that a typing mistake in a
// fixture cannot pass for a result of the code being tested.
JSONValue json(const char *text)
{
    JSONError error;
    const std::optional<JSONValue> value = JSONValue::parse(text, &error);
    if (!value) {
        qFatal("fixture does not parse: %s (%s)", text, error.message.c_str());
    }
    return *value;
}

// Every required field, in bridge spelling.
JSONValue minimal()
{
    return json(R"({"id":"a1","count":3,"enabled":true,"mode":"normal","level":{"brightness":50},"points":[],)"
                R"("weights":{}})");
}

// Applies the changes to the minimal tree in the order given. An empty optional removes the key,
// while a JSON null stores a null under it; the two lead to different error sentences for a
// required field.
JSONValue with(std::initializer_list<std::pair<std::string, std::optional<JSONValue>>> changes)
{
    JSONValue tree = minimal();
    for (const auto &[key, value] : changes) {
        tree.set(key, value);
    }
    return tree;
}

}

class TestJSONRecord : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this after each test function and after each row of a data-driven one, so events
    // posted by one case do not reach the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void keyConversion_data();
    void keyConversion();
    void decodesEveryShape();
    void minimalRecordLeavesOptionalsAbsent();
    void keyRule();
    void failures_data();
    void failures();
    void integersFromWholeNumbersOnly();
    void encodeWritesSnakeKeysAndOmitsAbsent();
    void encodeRejectsNonFinite();
    void equalityAndHashFollowFields();
};

// The rows spell out the rule: split at inner underscores, lower-case the first piece, capitalise
// the first letter of later ones and lower the rest. Thus "Grouped_LIGHT" gives "grouped" and
// "Light". Without an inner underscore the key stays as it is.
void TestJSONRecord::keyConversion_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("fieldName");
    QTest::newRow("plain") << u"rid"_s << u"rid"_s;
    QTest::newRow("camel key kept") << u"mirekSchema"_s << u"mirekSchema"_s;
    QTest::newRow("two words") << u"mirek_schema"_s << u"mirekSchema"_s;
    QTest::newRow("digit at the end") << u"effects_v2"_s << u"effectsV2"_s;
    QTest::newRow("id_v1") << u"id_v1"_s << u"idV1"_s;
    QTest::newRow("pieces re-cased") << u"Grouped_LIGHT"_s << u"groupedLight"_s;
    QTest::newRow("doubled underscore") << u"a__b"_s << u"aB"_s;
    QTest::newRow("leading and trailing kept") << u"_a_b_"_s << u"_aB_"_s;
    QTest::newRow("underscores only") << u"__"_s << u"__"_s;
    QTest::newRow("empty") << QString() << QString();
}

// Runs one row through the conversion itself, through the lookup used when decoding, and, where
// the spelling can be recovered, through the conversion back.
void TestJSONRecord::keyConversion()
{
    QFETCH(QString, key);
    QFETCH(QString, fieldName);
    QCOMPARE(QString::fromStdString(pellanor::jsonKeyToFieldName(key.toStdString())), fieldName);
    // Decoding looks members up by the same rule, comparing as it goes.
    const pellanor::JSONObject object { { key.toStdString(), JSONValue(1.0) }, { "zz_other", JSONValue(2.0) } };
    const pellanor::detail::ConvertedKeys keys(object);
    const std::string name = fieldName.toStdString();
    QCOMPARE(keys.find(name), object.findMember(key.toStdString()));
    // A name one character longer or shorter must not match. A comparison that stops at the end of
    // either side would let such a prefix through.
    QVERIFY(!keys.find(name + "x"));
    // On the empty row size() - 1 would wrap around, substr would return the same empty name, and
    // that name is rightly found.
    if (!name.empty()) {
        QVERIFY(!keys.find(name.substr(0, name.size() - 1)));
    }
    // The way back is tried where nothing was lost on the way in. "a__b" and "a_b" both become
    // "aB", and "Grouped_LIGHT" loses its capitals, so those keys cannot be recovered from the
    // field name.
    if (key.contains(u'_') && !key.startsWith(u'_') && key == key.toLower() && !key.contains(u"__"_s)) {
        QCOMPARE(QString::fromStdString(pellanor::fieldNameToJSONKey(fieldName.toStdString())), key);
    }
    QCOMPARE(pellanor::fieldNameToJSONKey("effectsV2"), std::string("effects_v2"));
    // A capital at the very start is lowered without an underscore in front of it.
    QCOMPARE(pellanor::fieldNameToJSONKey("Leading"), std::string("leading"));
}

void TestJSONRecord::decodesEveryShape()
{
    // Keys no field asks for ("type", "extra", "unknown_key") must be ignored at both levels, and
    // "count" is written as 2.0 to show that a whole number may carry a decimal point.
    const JSONValue tree = json(R"({
        "id": "a1", "id_v1": "/lights/1", "count": 2.0, "small": 255, "enabled": false, "mode": "streaming",
        "level": {"brightness": 49.5, "min_dim_level": 0.2, "unknown_key": [1]},
        "point": {"x": 0.25, "y": 0.75}, "points": [{"x": 1, "y": 2}, {"x": 3, "y": 4}],
        "numbers": [3, 1, 2], "weights": {"snake_key": 1.5, "camelKey": 2},
        "raw": {"nested_key": {"keep_me": null}}, "gaps": [1, null, 3], "effects_v2": "e",
        "type": "ignored", "extra": {"anything": true}
    })");
    JSONError error;
    const std::optional<sample::Sample> decoded = tree.decode<sample::Sample>(&error);
    QVERIFY2(decoded, error.message.c_str());

    // Only values that differ from the defaults are set: enabled stays false as in the text, and
    // ownerID stays absent because no key fills it.
    sample::Sample expected;
    expected.id = "a1";
    expected.idV1 = "/lights/1";
    expected.count = 2;
    expected.small = 255;
    expected.mode = sample::Mode::streaming;
    expected.level = { 49.5, 0.2 };
    expected.point = sample::Point { 0.25, 0.75 };
    expected.points = { { 1, 2 }, { 3, 4 } };
    expected.numbers = std::vector<int> { 3, 1, 2 };
    // Map keys are data, not field names, so "snake_key" and "camelKey" both arrive unchanged.
    expected.weights = { { "camelKey", 2 }, { "snake_key", 1.5 } };
    // A raw tree is kept as it stood: its inner keys are not converted and the null inside it
    // survives, unlike a null for the field itself.
    expected.raw = json(R"({"nested_key":{"keep_me":null}})");
    expected.gaps = std::vector<std::optional<int>> { 1, std::nullopt, 3 };
    expected.effectsV2 = "e";
    QVERIFY(*decoded == expected);

    // Writing and reading back gives the same record: keys, order of lists and kept trees all survive.
    const std::optional<JSONValue> encoded = JSONValue::encode(*decoded);
    QVERIFY(encoded);
    QVERIFY(encoded->decode<sample::Sample>() == decoded);
}

// For an optional field a null means the same as a missing key, so three of them are set to null
// here while the others are left out.
void TestJSONRecord::minimalRecordLeavesOptionalsAbsent()
{
    JSONValue tree = minimal();
    tree.set("id_v1", nullptr);
    tree.set("numbers", nullptr);
    tree.set("raw", nullptr);
    const std::optional<sample::Sample> decoded = tree.decode<sample::Sample>();
    QVERIFY(decoded);
    QCOMPARE(decoded->idV1, std::nullopt);
    QCOMPARE(decoded->numbers, std::nullopt);
    QCOMPARE(decoded->raw, std::nullopt); // a tree field takes null as absent too
    QCOMPARE(decoded->level.minDimLevel, std::nullopt);
    // The list is required, yet it may be empty: the key has to be there, not an element.
    QVERIFY(decoded->points.empty());

    // An absent list is not an empty one.
    const std::optional<sample::Sample> empty = with({ { "numbers", JSONValue::array({}) } }).decode<sample::Sample>();
    QVERIFY(empty && empty->numbers && empty->numbers->empty());
    QVERIFY(!(*empty == *decoded));
}

void TestJSONRecord::keyRule()
{
    // A key already in camel case fills the field of exactly that name.
    QCOMPARE(with({ { "idV1", "camel" } }).decode<sample::Sample>()->idV1, std::string("camel"));
    QCOMPARE(with({ { "effects_v2", "snake" } }).decode<sample::Sample>()->effectsV2, std::string("snake"));
    // The rule re-cases pieces, so an upper-case bridge key still finds its field.
    QCOMPARE(with({ { "ID_V1", "upper" } }).decode<sample::Sample>()->idV1, std::string("upper"));
    // A field keeping an initialism is never filled from the bridge's key: owner_id becomes ownerId.
    QCOMPARE(with({ { "owner_id", "x" } }).decode<sample::Sample>()->ownerID, std::nullopt);
    QCOMPARE(with({ { "ownerID", "x" } }).decode<sample::Sample>()->ownerID, std::string("x"));
    // Wrong case is another key.
    QCOMPARE(with({ { "IdV1", "x" } }).decode<sample::Sample>()->idV1, std::nullopt);
    // Two keys that convert alike: the smaller raw key ("idV1" sorts before "id_v1") wins, every time.
    QCOMPARE(with({ { "id_v1", "snake" }, { "idV1", "camel" } }).decode<sample::Sample>()->idV1, std::string("camel"));
    // The same on either side of the first 64 members, which are marked ahead and found by their marks: plain
    // keys sorting first push the converted keys across that line one place at a time.
    for (int fillers = 50; fillers <= 70; ++fillers) {
        JSONValue tree = with({ { "effects_v2", "snake" }, { "id_v1", "snake" }, { "idV1", "camel" } });
        for (int i = 0; i < fillers; ++i) {
            tree.set("!" + std::to_string(100 + i), JSONValue(1.0));
        }
        const std::optional<sample::Sample> decoded = tree.decode<sample::Sample>();
        QVERIFY2(decoded, qPrintable(QString::number(fillers)));
        QCOMPARE(decoded->effectsV2, std::string("snake"));
        QCOMPARE(decoded->idV1, std::string("camel"));
    }
}

// Each row puts one bad value into the minimal tree and gives the whole sentence expected. The
// path in it uses the keys as the text spells them, joined by dots, with list positions in
// brackets.
void TestJSONRecord::failures_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value"); // empty: remove the key
    QTest::addColumn<QString>("message");

    QTest::newRow("required missing") << u"id"_s << QByteArray() << u"The required key \"id\" is missing"_s;
    QTest::newRow("required null") << u"count"_s << QByteArray("null") << u"The required key \"count\" is null"_s;
    QTest::newRow("required of another kind")
        << u"id"_s << QByteArray("5") << u"At \"id\": expected a string, found a number"_s;
    QTest::newRow("optional of another kind fails the record")
        << u"id_v1"_s << QByteArray("[]") << u"At \"id_v1\": expected a string, found an array"_s;
    QTest::newRow("number is not a boolean")
        << u"enabled"_s << QByteArray("1") << u"At \"enabled\": expected a boolean, found a number"_s;
    QTest::newRow("unknown enum name") << u"mode"_s << QByteArray("\"party\"")
                                       << u"At \"mode\": the value \"party\" is not one this field knows"_s;
    // At the top level the sentence begins with the missing key; one level down it begins with the
    // place, "level", and names the key after it.
    QTest::newRow("nested required missing") << u"level"_s << QByteArray("{\"min_dim_level\":1}")
                                             << u"At \"level\": the required key \"brightness\" is missing"_s;
    QTest::newRow("nested optional of another kind")
        << u"level"_s << QByteArray(R"({"brightness":1,"min_dim_level":"low"})")
        << u"At \"level.min_dim_level\": expected a number, found a string"_s;
    QTest::newRow("nested block not an object")
        << u"point"_s << QByteArray("[0.1,0.2]") << u"At \"point\": expected an object, found an array"_s;
    QTest::newRow("element of a list") << u"points"_s << QByteArray(R"([{"x":1,"y":1},{"x":1}])")
                                       << u"At \"points[1]\": the required key \"y\" is missing"_s;
    QTest::newRow("null element of a list of records")
        << u"points"_s << QByteArray("[null]") << u"At \"points[0]\": expected an object, found null"_s;
    QTest::newRow("list given as object")
        << u"numbers"_s << QByteArray("{}") << u"At \"numbers\": expected an array, found an object"_s;
    QTest::newRow("map value of another kind")
        << u"weights"_s << QByteArray(R"({"a_b":"x"})") << u"At \"weights.a_b\": expected a number, found a string"_s;
    // 255 is the largest value of the field's eight-bit type, so 256 must be refused and not
    // wrapped to 0.
    QTest::newRow("integer out of its type's range")
        << u"small"_s << QByteArray("256") << u"At \"small\": expected an integer, found the number 256"_s;
    QTest::newRow("negative into unsigned")
        << u"small"_s << QByteArray("-1") << u"At \"small\": expected an integer, found the number -1"_s;
}

// Decodes with and without an error object, since the outcome must not depend on whether the
// caller asks for the reason.
void TestJSONRecord::failures()
{
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(QString, message);
    // Left empty when the row has no value, which makes the helper remove the key instead of
    // replacing it.
    std::optional<JSONValue> replacement;
    if (!value.isEmpty()) {
        replacement = json(value.constData());
    }
    const JSONValue tree = with({ { key.toStdString(), replacement } });
    JSONError error;
    QCOMPARE(tree.decode<sample::Sample>(&error).has_value(), false);
    QCOMPARE(QString::fromStdString(error.message), message);
    QCOMPARE(tree.decode<sample::Sample>().has_value(), false);

    // A record whose nested block fails fails wherever it is held.
    QVERIFY(!JSONValue::array({ tree }).decode<std::vector<sample::Sample>>());
}

// Decoding refuses what it cannot hold exactly in an integer and does not round: 2.5 is an error,
// while -0.0 is plain zero.
void TestJSONRecord::integersFromWholeNumbersOnly()
{
    QCOMPARE(with({ { "count", 2.0 } }).decode<sample::Sample>()->count, 2);
    QCOMPARE(with({ { "count", -0.0 } }).decode<sample::Sample>()->count, 0);
    QCOMPARE(with({ { "count", 2147483647.0 } }).decode<sample::Sample>()->count, 2147483647);
    // 2147483648 is one more than the largest int. NaN and infinity can stand in a tree built in
    // code, so decoding has to check for them as well.
    for (const double bad : { 2.5, -0.5, 2147483648.0, 1e20, std::nan(""), double(INFINITY) }) {
        JSONError error;
        QVERIFY2(!with({ { "count", bad } }).decode<sample::Sample>(&error), std::to_string(bad).c_str());
        QVERIFY(error.message.starts_with("At \"count\""));
    }
    QCOMPARE(JSONValue(9007199254740992.0).decode<std::int64_t>(), std::optional<std::int64_t>(9007199254740992));
    // -2^63 is the smallest 64-bit integer and fits; 2^63 on the next line is one past the largest
    // and does not.
    QCOMPARE(JSONValue(-9223372036854775808.0).decode<std::int64_t>(), std::numeric_limits<std::int64_t>::min());
    QCOMPARE(JSONValue(9223372036854775808.0).decode<std::int64_t>(), std::nullopt);
    // The largest float is about 3.4e38, so the value is refused instead of turning into infinity.
    QCOMPARE(JSONValue(1e300).decode<float>(), std::nullopt);
}

// Compares against exact text, in which members stand sorted by key. The fields small, point and
// ownerID are unset and leave no trace, not even a null.
void TestJSONRecord::encodeWritesSnakeKeysAndOmitsAbsent()
{
    sample::Sample record;
    record.id = "r/1";
    record.count = 7;
    record.level.brightness = 12.5;
    record.points = { { 0.5, 0.25 }, { 1, 0 } };
    // Present but empty, so it must be written as [] and come back as an empty list; an unset one
    // would have left the key out.
    record.numbers = std::vector<int> {};
    record.weights = { { "Keep_As_Is", 1 } };
    record.raw = json(R"({"snake_key":{"a_b":1}})");
    record.gaps = std::vector<std::optional<int>> { std::nullopt, 4 };
    record.effectsV2 = "fire";
    record.idV1 = "/groups/0";

    const std::optional<JSONValue> encoded = JSONValue::encode(record);
    QVERIFY(encoded);
    QCOMPARE(encoded->compactString(),
        std::string(R"({"count":7,"effects_v2":"fire","enabled":false,"gaps":[null,4],"id":"r\/1",)"
                    R"("id_v1":"\/groups\/0","level":{"brightness":12.5},"mode":"normal","numbers":[],)"
                    R"("points":[{"x":0.5,"y":0.25},{"x":1,"y":0}],"raw":{"snake_key":{"a_b":1}},)"
                    R"("weights":{"Keep_As_Is":1}})"));
    QVERIFY(encoded->decode<sample::Sample>() == record);
}

// JSON has no spelling for NaN or infinity, so one such number fails the whole record, whether it
// sits in a required field or an optional one. The same record encodes once both numbers are
// finite.
void TestJSONRecord::encodeRejectsNonFinite()
{
    sample::Level level { std::nan(""), std::nullopt };
    JSONError error;
    QCOMPARE(JSONValue::encode(level, &error), std::nullopt);
    QVERIFY(!error.message.empty());
    level.brightness = 1;
    level.minDimLevel = INFINITY;
    QCOMPARE(JSONValue::encode(level), std::nullopt);
    level.minDimLevel = 0.5;
    QCOMPARE(JSONValue::encode(level), std::optional<JSONValue>(json(R"({"brightness":1,"min_dim_level":0.5})")));
}

// An unset optional differs from one holding zero, while 0.0 and -0.0 are equal and must therefore
// hash alike, or a set would keep both.
void TestJSONRecord::equalityAndHashFollowFields()
{
    const sample::Level a { 50, std::nullopt };
    const sample::Level b { 50, 0.0 };
    const sample::Level c { 50, -0.0 };
    QVERIFY(!(a == b));
    QVERIFY(b == c);
    QCOMPARE(std::hash<sample::Level>()(b), std::hash<sample::Level>()(c));
    std::unordered_set<sample::Level> set { a, b, c, sample::Level { 50, std::nullopt } };
    // Four go in and two stay: the two records without a minimum are one entry, and 0.0 and -0.0
    // are the other.
    QCOMPARE(set.size(), std::size_t(2));

    sample::Sample withEmpty = *minimal().decode<sample::Sample>();
    sample::Sample withAbsent = withEmpty;
    withEmpty.numbers = std::vector<int> {};
    QVERIFY(!(withEmpty == withAbsent));
    // An empty list and an absent one are two different records; the repeated one adds nothing.
    QCOMPARE(std::unordered_set<sample::Sample>({ withEmpty, withAbsent, withEmpty }).size(), std::size_t(2));
}

// The moc include after it is needed because the class with Q_OBJECT is defined in this source
// file and not in a header.
VRK_TEST_GUILESS_MAIN(TestJSONRecord)
#include "TestJSONRecord.moc"
