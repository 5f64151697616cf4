/*
 * Checks reading text into a JSONValue, searching such a value for a string, and collecting the
 * resource references in it. parse() answers with a variant, either a value or an error with a
 * message; message() flattens that to a string so that the tests can compare it. Three kinds of
 * refusal are kept apart: an empty body, valid JSON the value type can't hold, and syntax errors,
 * whose wording is left open.
 */
#include <QTest>

#include "features/system/SysJSON.h"
#include "pellanor/core/Text.h"
#include "support/DrainPostedEvents.h"
#include "support/Json.h"

using namespace vrktest;

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace
{

// Gives an empty string for a successful parse, so a refusal test that expects a message fails
// when the text is accepted.
QString message(const SysJSONResult &result)
{
    const auto *error = std::get_if<SysJSONError>(&result);
    return error ? error->message : QString();
}

}

class TestSysJSON : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void parseAccepts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("compact");
        // Compact output sorts member names, so a comes before b although the input has it last.
        QTest::newRow("object, trimmed") << u"\n  {\"b\": [1, 2.5], \"a\": null}\t\r\n"_s
                                         << u"{\"a\":null,\"b\":[1,2.5]}"_s;
        QTest::newRow("bare number") << u" 42 "_s << u"42"_s;
        QTest::newRow("bare string") << u"\"x\""_s << u"\"x\""_s;
        QTest::newRow("non-ASCII text") << u"[\"Küche ☀\"]"_s << u"[\"Küche ☀\"]"_s;
    }

    void parseAccepts()
    {
        QFETCH(QString, text);
        QFETCH(QString, compact);
        const SysJSONResult result = SysJSON::parse(text);
        QVERIFY2(std::holds_alternative<JSONValue>(result), qPrintable(message(result)));
        QCOMPARE(pellanor::toQString(std::get<JSONValue>(result).compactString()), compact);
    }

    void parseRefuses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: the reader's own syntax message
        QTest::newRow("nothing") << QString() << u"Empty body"_s;
        QTest::newRow("only white space") << u"  \n\t "_s << u"Empty body"_s;
        QTest::newRow("number beyond a double") << u"[1e400]"_s << u"Unsupported JSON"_s;
        // 300 balanced brackets are correct JSON but too deep for the value type. The unclosed row
        // further down has the same depth and must still count as a syntax error, so depth mustn't
        // be reported before the syntax is checked.
        QTest::newRow("deeper than the value type holds")
            << u"["_s.repeated(300) + u"]"_s.repeated(300) << u"Unsupported JSON"_s;
        QTest::newRow("unclosed array") << u"[1, 2"_s << QString();
        QTest::newRow("trailing comma") << u"[1,]"_s << QString();
        QTest::newRow("two values") << u"1 2"_s << QString();
        QTest::newRow("leading zero") << u"[01]"_s << QString();
        QTest::newRow("single quotes") << u"{'a': 1}"_s << QString();
        QTest::newRow("unclosed deep nesting") << u"["_s.repeated(300) << QString();
        QTest::newRow("control character in a string") << u"\"a\u0001\""_s << QString();
    }

    void parseRefuses()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString actual = message(SysJSON::parse(text));
        if (expected.isEmpty()) {
            // No syntax wording is pinned; the message just has to exist and be neither of the two
            // fixed ones.
            QVERIFY(!actual.isEmpty());
            QVERIFY2(!actual.contains(u"Unsupported"_s) && actual != u"Empty body"_s, qPrintable(actual));
        } else {
            QCOMPARE(actual, expected);
        }
    }

    void contains()
    {
        const JSONValue value = json(R"({"abc": 1, "list": [true, {"deep": ["x", "abc-1"]}], "owner": {"rid": "r1"}})");
        QVERIFY(SysJSON::contains(value, "r1"));
        QVERIFY(SysJSON::contains(value, "abc-1"));
        QVERIFY(!SysJSON::contains(value, "abc")); // only a member name
        QVERIFY(!SysJSON::contains(value, "ABC-1"));
        // "1" also occurs inside "r1" and "abc-1", so this shows that whole strings are compared,
        // not parts of them.
        QVERIFY(!SysJSON::contains(value, "1")); // numbers are not searched
        QVERIFY(SysJSON::contains(json(R"("r1")"), "r1"));
    }

    void ref_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rid"); // empty: no reference
        QTest::addColumn<QString>("rtype");
        QTest::newRow("plain reference") << uR"({"rid": "a", "rtype": "light"})"_s << u"a"_s << u"light"_s;
        QTest::newRow("other members ignored") << uR"({"rid": "a", "rtype": "x_y", "n": 1})"_s << u"a"_s << u"x_y"_s;
        // Both members must be strings; a number isn't converted to text.
        QTest::newRow("rid a number") << uR"({"rid": 1, "rtype": "light"})"_s << QString() << QString();
        QTest::newRow("rtype missing") << uR"({"rid": "a"})"_s << QString() << QString();
        QTest::newRow("array") << uR"(["rid", "rtype"])"_s << QString() << QString();
    }

    void ref()
    {
        QFETCH(QString, text);
        QFETCH(QString, rid);
        QFETCH(QString, rtype);
        const auto reference = SysJSON::ref(json(pellanor::toStdString(text)));
        QCOMPARE(reference.has_value(), !rid.isEmpty());
        if (reference) {
            QCOMPARE(reference->rid, pellanor::toStdString(rid));
            QCOMPARE(reference->rtype, ResourceType::fromRawValue(pellanor::toStdString(rtype)));
        }
    }

    // Duplicates are judged by rid and rtype together: d1 as device appears twice and is listed
    // once, while d1 as light is a separate entry. An object comes before the references nested in
    // it.
    void refsAreFoundOnceInWalkOrder()
    {
        const JSONValue value = json(R"([
            {"rid": "d1", "rtype": "device", "owner": {"rid": "b", "rtype": "bridge"}},
            {"rid": "d1", "rtype": "device"},
            {"rid": 7, "rtype": "light", "inner": {"rid": "l1", "rtype": "light"}},
            {"rid": "d1", "rtype": "light"}
        ])");
        // b follows d1 because it's nested in the first object. The object with rid 7 is no
        // reference itself, yet the walk goes into it and finds l1.
        const std::vector<ResourceRef> expected {
            { .rid = "d1", .rtype = ResourceType::device },
            { .rid = "b", .rtype = ResourceType::bridge },
            { .rid = "l1", .rtype = ResourceType::light },
            { .rid = "d1", .rtype = ResourceType::light },
        };
        QCOMPARE(SysJSON::refs(value), expected);
        QVERIFY(SysJSON::refs(json("\"d1\"")).empty());
    }
};

VRK_TEST_GUILESS_MAIN(TestSysJSON)
#include "TestSysJSON.moc"
