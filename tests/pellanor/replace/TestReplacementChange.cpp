/*
 * Checks that a ReplacementChange survives being written to JSON text and read back, and that
 * damaged stored forms are refused. ruleChange() builds a filled-in sample on the older
 * path-addressed interface, while replacetest::roomChange() supplies the resource-addressed one.
 * The round trip starts from both, and the refusal test changes one member of the sample's JSON
 * per row, so a refusal can only come from that member. Functions ending in _data fill the table
 * from which Qt Test runs their namesake once per row.
 */
#include <QTest>

#include "pellanor/replace/ReplacementChange.h"
#include "pellanor/replace/ReplaceTestSupport.h"

using namespace pellanor;
using replacetest::parsed;

namespace
{

ReplacementChange ruleChange()
{
    ReplacementChange change;
    change.category = ReplacementChange::Category::rule;
    change.target = ReplacementChange::V1Target { "/rules/7" };
    // The id is derived from category and target, so both must be set first. Here "rule" and
    // "/rules/7" give "rule:/rules/7".
    change.id = ReplacementChange::makeID(change.category, change.target);
    change.title = "Hallway at night";
    change.summary = "/lights/3 \u2192 /lights/9";
    change.body = JSONValue::object({ { "actions",
        JSONValue::array({ JSONValue::object({ { "address", "/lights/9/state" }, { "method", "PUT" },
            { "body", JSONValue::object({ { "on", true } }) } }) }) } });
    // An undo with an empty action list is still an undo: the optional holds a value, so the
    // "undo" key is written.
    change.undo = JSONValue::object({ { "actions", JSONValue::array({}) } });
    change.notes = { "The new light has no colour." };
    change.fromBackup = true;
    return change;
}

}

class TestReplacementChange : public QObject
{
    Q_OBJECT

private slots:
    void idsAndCategories();
    void roundTrip_data();
    void roundTrip();
    void absentAndNullUndoReadAsNone();
    void unreadable_data();
    void unreadable();
};

void TestReplacementChange::idsAndCategories()
{
    // A resource target contributes type and id, giving "room:" plus "room/r1". A path target
    // contributes its path unchanged.
    const auto room = replacetest::roomChange("r1", {}, {});
    QCOMPARE(room.id, std::string("room:room/r1"));
    QCOMPARE(ruleChange().id, std::string("rule:/rules/7"));

    // The review list's sections: every raw value reads back, nothing else does.
    const auto &all = ReplacementChange::allCategories();
    // Pins both ends of the list, so a category added before the first or after the last makes
    // this fail.
    QCOMPARE(ReplacementChange::rawValue(all.front()), std::string_view("oldLight"));
    QCOMPARE(ReplacementChange::rawValue(all.back()), std::string_view("newLight"));
    for (auto category : all) {
        QCOMPARE(ReplacementChange::categoryNamed(ReplacementChange::rawValue(category)), category);
    }
    QCOMPARE(ReplacementChange::sectionTitle(ReplacementChange::Category::room), std::string_view("Room"));
    QCOMPARE(ReplacementChange::sectionTitle(ReplacementChange::Category::motionArea), std::string_view("MotionAware"));
    // The lookup takes raw values in their exact case. "Room" is a section title, and the raw
    // value is "room".
    QVERIFY(!ReplacementChange::categoryNamed("Room"));
    QVERIFY(!ReplacementChange::categoryNamed(""));
}

void TestReplacementChange::roundTrip_data()
{
    QTest::addColumn<ReplacementChange>("change");
    QTest::newRow("classic, undo, notes, from backup") << ruleChange();
    // The last argument, false, leaves out the undo, so this row covers the absent key.
    auto plain = replacetest::roomChange("r1", { "a" }, { "b" }, false);
    QTest::newRow("resource, no undo, no notes") << plain;
    // A null body has to stay a null body. This differs from undo, where null reads back as none,
    // and from a missing body, which is refused.
    auto nullBody = plain;
    nullBody.body = JSONValue();
    QTest::newRow("null body") << nullBody;
    auto withScenes = replacetest::roomChange("r1", { "a" }, { "b" });
    auto left = ruleChange();
    // Only category and target change here. The id is a plain member and keeps the value that
    // ruleChange() gave it.
    left.category = ReplacementChange::Category::scene;
    left.target = ReplacementChange::V2Target { "scene", "s1" };
    // The same effect twice gives the list two entries that are also duplicates.
    withScenes.sideEffects = { left, left };
    QTest::newRow("side effects") << withScenes;
}

void TestReplacementChange::roundTrip()
{
    QFETCH(ReplacementChange, change);
    const JSONValue json = change.toJSON();
    QCOMPARE(json.find("undo") != nullptr, change.undo.has_value());
    QCOMPARE(json.find("sideEffects") != nullptr, !change.sideEffects.empty()); // no key for none
    // Unlike undo and sideEffects, notes is written even when empty, because the reader refuses a
    // change without that key.
    QVERIFY(json.find("notes") && json.find("notes")->asArray());
    // Through text, as the journal stores it.
    std::string error;
    auto read = ReplacementChange::fromJSON(parsed(json.prettyString().c_str()), &error);
    QVERIFY2(read, error.c_str());
    QVERIFY(*read == change);
}

// Kept apart from roundTrip() because this change does not come back equal: an optional holding
// JSON null goes in and an empty optional comes out. The absent key is covered by the round-trip
// row without undo.
void TestReplacementChange::absentAndNullUndoReadAsNone()
{
    auto change = ruleChange();
    change.undo = JSONValue(); // a null undo body is written as null ...
    auto read = ReplacementChange::fromJSON(change.toJSON());
    QVERIFY(read);
    QVERIFY(!read->undo); // ... and comes back as none
}

// Each row names one member and its replacement. An empty error column means that only the refusal
// is checked, not its wording.
void TestReplacementChange::unreadable_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("json"); // the member's new value; empty removes it
    QTest::addColumn<QByteArray>("error");
    QTest::newRow("both targets") << QByteArray("target") << QByteArray(R"({"v1":{"path":"/rules/1"},"v2":{"type":"room","id":"x"}})")
                                  << QByteArray("Invalid number of keys found, expected one.");
    // One key is present, yet the message is about the number of keys, so only the known kinds v1
    // and v2 count. This row has none of them and the one before has both.
    QTest::newRow("no target kind") << QByteArray("target") << QByteArray(R"({"v3":{}})") << QByteArray("Invalid number of keys found, expected one.");
    QTest::newRow("v2 without id") << QByteArray("target") << QByteArray(R"({"v2":{"type":"room"}})") << QByteArray("");
    QTest::newRow("category in other case") << QByteArray("category") << QByteArray(R"("Room")") << QByteArray("");
    QTest::newRow("unknown category") << QByteArray("category") << QByteArray(R"("lamp")") << QByteArray("");
    QTest::newRow("notes missing") << QByteArray("notes") << QByteArray("") << QByteArray("");
    QTest::newRow("a note not text") << QByteArray("notes") << QByteArray("[1]") << QByteArray("");
    // Text that spells a flag is not converted to one.
    QTest::newRow("flag as text") << QByteArray("fromBackup") << QByteArray(R"("true")") << QByteArray("");
    QTest::newRow("body missing") << QByteArray("body") << QByteArray("") << QByteArray("");
    QTest::newRow("title a number") << QByteArray("title") << QByteArray("3") << QByteArray("");
    QTest::newRow("side effects not a list") << QByteArray("sideEffects") << QByteArray("{}") << QByteArray("");
    QTest::newRow("a side effect unreadable") << QByteArray("sideEffects") << QByteArray("[{}]") << QByteArray("");
    // The inner object also lacks the required members, but the nesting is what gets reported, so
    // that check has to come before the others. An empty inner list is already too much.
    QTest::newRow("side effects of a side effect") << QByteArray("sideEffects") << QByteArray(R"([{"sideEffects":[]}])")
                                                   << QByteArray("A side effect has side effects of its own.");
}

void TestReplacementChange::unreadable()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, error);
    JSONValue stored = ruleChange().toJSON();
    // Setting a member to nullopt removes it. Wrapping the parsed value in std::optional gives
    // both branches one type, and the empty text is never handed to the parser.
    stored.set(key.toStdString(), json.isEmpty() ? std::nullopt : std::optional(parsed(json.constData())));
    std::string why;
    QVERIFY(!ReplacementChange::fromJSON(stored, &why));
    if (!error.isEmpty()) {
        QCOMPARE(QByteArray::fromStdString(why), error);
    }
}


VRK_TEST_GUILESS_MAIN(TestReplacementChange)
#include "TestReplacementChange.moc"
