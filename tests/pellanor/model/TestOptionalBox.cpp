/*
 * Holds OptionalBox<T> against std::optional<T>: whatever is done to the box must give the outcome
 * the plain optional gives. A table pairs a row name, which made() turns into a box, with the text
 * that box should hold, and one test compares the two. The remaining tests cover the throw on
 * reading an absent value, copies that share nothing with their source, and scene records whose
 * boxed members pass through JSON as optional members would.
 */
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QTest>

#include "pellanor/model/OptionalBox.h"
#include "pellanor/model/SceneRecords.h"
#include "support/Json.h"

using namespace pellanor;
using vrktest::decode;
using vrktest::encoded;

namespace
{

using Box = OptionalBox<std::string>;

// A box built the way a row names it, so each row starts from a different path into the type.
Box made(const QByteArray &how)
{
    if (how == "default") {
        return Box();
    }
    if (how == "nullopt") {
        return Box(std::nullopt);
    }
    if (how == "absent optional") {
        return Box(std::optional<std::string>());
    }
    if (how == "present optional") {
        return Box(std::optional<std::string>("warm"));
    }
    if (how == "value") {
        return Box(std::string("warm"));
    }
    if (how == "text") {
        // Copy-initialisation needs a non-explicit constructor that takes the literal directly.
        // Going through std::string first would take two user-defined conversions, which the
        // language doesn't allow here.
        const Box box = "warm";
        return box;
    }
    if (how == "assigned text") {
        Box box;
        box = "warm";
        return box;
    }
    if (how == "assigned braces") {
        Box box(std::string("warm"));
        // Empty braces must choose the assignment that empties the box, not one that builds an
        // empty string; the row expects an absent box.
        box = {};
        return box;
    }
    if (how == "emplace") {
        Box box;
        // The arguments go to std::string's count-and-character constructor, so (4, 'w') gives
        // "wwww".
        box.emplace(4, 'w');
        return box;
    }
    if (how == "reset") {
        Box box(std::string("warm"));
        box.reset();
        return box;
    }
    if (how == "assigned nullopt") {
        Box box(std::string("warm"));
        box = std::nullopt;
        return box;
    }
    if (how == "assigned absent optional") {
        Box box(std::string("warm"));
        box = std::optional<std::string>();
        return box;
    }
    if (how == "assigned over another value") {
        Box box(std::string("cold"));
        box = std::string("warm");
        return box;
    }
    if (how == "self-assigned") {
        Box box(std::string("warm"));
        // Copy assignment from the object itself. An assignment that dropped the old value before
        // copying would lose "warm".
        const Box &same = box;
        box = same;
        return box;
    }
    // Reached when a row name has no branch above, so a new row in the table needs a branch with
    // exactly the same text. qFatal doesn't return, so no box is needed after it.
    qFatal("unknown row");
}

}

class TestOptionalBox final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test doesn't run this as a test; it calls it to fill the table for the slot of the same
    // name.
    void behavesLikeItsOptional_data();
    void behavesLikeItsOptional();
    void valueOfAnAbsentBoxThrows();
    void copiesAreIndependent();
    void recordsReadAndWriteItAsTheirOptional();
};

void TestOptionalBox::behavesLikeItsOptional_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addColumn<QByteArray>("held"); // empty: absent
    const auto row
        = [](const char *how, const char *held) { QTest::newRow(how) << QByteArray(how) << QByteArray(held); };
    row("default", "");
    row("nullopt", "");
    row("absent optional", "");
    row("present optional", "warm");
    row("value", "warm");
    row("text", "warm");
    row("assigned text", "warm");
    row("assigned braces", "");
    row("emplace", "wwww");
    row("reset", "");
    row("assigned nullopt", "");
    row("assigned absent optional", "");
    row("assigned over another value", "warm");
    row("self-assigned", "warm");
}

void TestOptionalBox::behavesLikeItsOptional()
{
    QFETCH(QByteArray, how);
    QFETCH(QByteArray, held);
    const Box box = made(how);
    // Because an empty column means absent, no row can describe a box that holds an empty string.
    const std::optional<std::string> expected
        = held.isEmpty() ? std::nullopt : std::optional<std::string>(held.toStdString());

    QCOMPARE(box.has_value(), expected.has_value());
    QCOMPARE(bool(box), expected.has_value());
    QCOMPARE(box == std::nullopt, !expected);
    QCOMPARE(box == expected, true);
    const std::optional<std::string> converted = box;
    QCOMPARE(converted, expected);
    QCOMPARE(box.value_or("none"), expected.value_or("none"));
    QCOMPARE(box == Box(expected), true);
    // No row holds "other", so this must be false for absent and present boxes alike.
    QCOMPARE(box == Box(std::string("other")), false);
    if (expected) {
        QCOMPARE(*box, *expected);
        QCOMPARE(box->size(), expected->size());
        QVERIFY(box == *expected);
        QVERIFY(box != Box());
    } else {
        // Absent isn't the same as holding an empty text.
        QVERIFY(box != std::string());
    }
}

void TestOptionalBox::valueOfAnAbsentBoxThrows()
{
    const Box box;
    QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, box.value());
    QCOMPARE(Box(std::string("x")).value(), std::string("x"));
}

void TestOptionalBox::copiesAreIndependent()
{
    SceneLightAction original;
    // emplace() returns the new gradient, so its points can be set in the same statement.
    original.gradient.emplace().points = std::vector { GradientPoint(XY { 0.1, 0.2 }) };
    original.effects = SceneLightAction::Effect { .effect = "candle" };

    SceneLightAction copy = original;
    QVERIFY(copy == original);
    // Equal content at different addresses: the copy owns its own gradient.
    QVERIFY(&*copy.gradient != &*original.gradient);
    copy.gradient->points->push_back(GradientPoint(XY { 0.3, 0.4 }));
    copy.effects->effect = "fire";
    // The copy now has two points and the effect "fire"; the original must still have one point
    // and "candle".
    QCOMPARE(original.gradient->points->size(), std::size_t(1));
    QCOMPARE(*original.effects->effect, std::string("candle"));
    QVERIFY(copy != original);

    SceneLightAction assigned;
    assigned = original;
    QVERIFY(assigned == original);
    // Emptying a box made by copy assignment must leave the source's box filled.
    assigned.effects.reset();
    QVERIFY(original.effects);

    // The copy had two points after the push, so both must arrive with the move.
    SceneLightAction moved = std::move(copy);
    QCOMPARE(moved.gradient->points->size(), std::size_t(2));
}

void TestOptionalBox::recordsReadAndWriteItAsTheirOptional()
{
    // Members in key order with every boxed one present, so the text written is the text read.
    const std::string text = R"({"dynamics":{"duration":400,"speed":0.5},"effects":{"effect":"candle"},)"
                             R"("effects_v2":[1,"x",null],"gradient":{"mode":"interpolated_palette",)"
                             R"("points":[{"color":{"xy":{"x":0.1,"y":0.2}}}]},"on":{"on":true}})";
    const std::optional<SceneLightAction> action = decode<SceneLightAction>(text);
    QVERIFY(action);
    QCOMPARE(encoded(*action), text);
    QCOMPARE(action->dynamics->duration, std::optional<std::int64_t>(400));

    // Null reads as absent and nothing absent is written.
    const std::optional<SceneLightAction> nulls
        = decode<SceneLightAction>(R"({"gradient": null, "effects": null, "effects_v2": null, "dynamics": null})");
    QVERIFY(nulls);
    QVERIFY(!nulls->gradient && !nulls->effects && !nulls->effectsV2 && !nulls->dynamics);
    QCOMPARE(encoded(*nulls), std::string("{}"));

    // A boxed member of the wrong kind fails the record as an optional one does, with its path.
    JSONError error;
    // The gradient itself is an object, but its "points" is the number 3. The failure inside the
    // box must reach the caller, with the outer and inner keys joined by a dot.
    QVERIFY(!vrktest::json(R"({"gradient": {"points": 3}})").decode<SceneLightAction>(&error));
    QCOMPARE(error.message, std::string("At \"gradient.points\": expected an array, found a number"));

    // Inside a list a null element is an absent one.
    const std::optional<std::vector<Box>> list = decode<std::vector<Box>>(R"(["a", null])");
    QVERIFY(list);
    QCOMPARE(list->size(), std::size_t(2));
    QVERIFY(list->at(0) == std::string("a") && !list->at(1));
    // Unlike an absent record member, an absent list element is written, as null, so two elements
    // read are two written.
    QCOMPARE(encoded(*list), std::string(R"(["a",null])"));
    // The copy's boxes have their own storage, so equal hashes show that hashing goes by the held
    // values and not by address.
    QCOMPARE(std::hash<SceneLightAction>()(*action), std::hash<SceneLightAction>()(SceneLightAction(*action)));
    QVERIFY(std::hash<SceneLightAction>()(*action) != std::hash<SceneLightAction>()(*nulls));
}

VRK_TEST_GUILESS_MAIN(TestOptionalBox)
#include "TestOptionalBox.moc"
