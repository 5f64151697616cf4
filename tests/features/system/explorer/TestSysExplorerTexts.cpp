/*
 * Checks the fixed texts the explorer shows and what it extracts from an answer: status lines,
 * body templates, error messages, header order and the redaction of whitelist keys. Most tests
 * feed literal input to one free or static function and compare the result, so they share no state
 * and can run in any order. The last test goes through sysMakeResponse(), where header sorting,
 * JSON parsing and redaction come together.
 */
#include <QTest>

#include "features/system/SysAPIResponse.h"
#include "features/system/explorer/SysExplorerTexts.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::JSONValue;

using Headers = QList<std::pair<QString, QString>>;
// The alias is needed here: the comma inside the pair type would otherwise split the macro
// argument in two.
Q_DECLARE_METATYPE(Headers)

namespace
{

std::optional<JSONValue> textsJSON(const char *text)
{
    return JSONValue::parse(text);
}

}

// The fixed vocabularies of the composer, and what it reads out of an answer.
class TestSysExplorerTexts final : public QObject
{
    Q_OBJECT

private slots:
    // Covers the lookup and its fallbacks. An unregistered code takes the text of its hundreds, so
    // 599 reads as a server error; 42 belongs to no class and is unknown.
    void statusText_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::newRow("own table") << 200 << u"200 OK"_s;
        QTest::newRow("own, hyphenated") << 207 << u"207 Multi-Status"_s;
        QTest::newRow("own 507") << 507 << u"507 Insufficient Storage"_s;
        QTest::newRow("redirect, capitalised") << 302 << u"302 Found"_s;
        QTest::newRow("several words") << 418 << u"418 I'm A Teapot"_s;
        QTest::newRow("temporary redirect") << 307 << u"307 Temporary Redirect"_s;
        QTest::newRow("unregistered code keeps its class") << 599 << u"599 Server Error"_s;
        QTest::newRow("outside every class") << 42 << u"42 Unknown"_s;
    }

    void statusText()
    {
        QFETCH(int, code);
        QFETCH(QString, text);
        QCOMPARE(SysHTTPStatus::text(code), text);
    }

    // The method and path of a draft do not matter: a DELETE still gets the ten v2 templates, and
    // raw and v1 get the same three.
    void templatesFollowTheInterfaceOnly()
    {
        const auto v2 = SysBodyTemplates::templates(SysRequestDraft { .api = SysAPIKind::v2, .method = u"DELETE"_s });
        QCOMPARE(v2.size(), std::size_t(10));
        QCOMPARE(v2[0].first, u"Light: on"_s);
        QCOMPARE(v2[9].first, u"Rename"_s);
        // Handed out pretty, keys sorted.
        QCOMPARE(v2[2].second, pellanor::toQString(textsJSON(R"({"dimming": {"brightness": 50}})")->prettyString()));
        QVERIFY(v2[2].second.contains(u'\n'));
        // The quotes belong to the search text, because the bare letters could also occur inside a
        // longer word.
        QVERIFY(v2[5].second.indexOf(u"dynamics"_s) < v2[5].second.indexOf(u"\"on\""_s));
        const auto raw = SysBodyTemplates::templates(SysRequestDraft { .api = SysAPIKind::raw, .path = u"/x"_s });
        QCOMPARE(raw, SysBodyTemplates::templates(SysRequestDraft { .api = SysAPIKind::v1 }));
        QCOMPARE(raw.size(), std::size_t(3));
        QCOMPARE(raw[0].first, u"v1 light state"_s);
        QVERIFY(raw[0].second.indexOf(u"bri"_s) < raw[0].second.indexOf(u"\"on\""_s));
    }

    void errors_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QStringList>("errors");
        // Of four entries only two have a string as description; the one without it and the one
        // holding a number are passed over.
        QTest::newRow("resource interface") << uR"({"errors": [{"description": "not found"}, {"x": 1},
            {"description": 3}, {"description": "second"}], "data": []})"_s
                                            << QStringList { u"not found"_s, u"second"_s };
        QTest::newRow("empty errors win over anything else") << uR"({"errors": [], "data": [1]})"_s << QStringList();
        // Success entries give no line. An error becomes address, description and type, in that
        // form.
        QTest::newRow("older interface") << uR"([{"success": {"/lights/1/state/on": true}},
            {"error": {"type": 3, "address": "/lights/9", "description": "not available"}}])"_s
                                         << QStringList { u"/lights/9: not available (type 3)"_s };
        // Absent members fall back to an empty address, the word "error" and type 0.
        QTest::newRow("older, members missing") << uR"([{"error": {}}])"_s << QStringList { u": error (type 0)"_s };
        // The type is cut to a whole number, 1.9 to 1, and a value beyond 64 bits stops at the
        // largest one instead of overflowing. An address that is not a string counts as absent.
        QTest::newRow("older, fraction and huge type")
            << uR"([{"error": {"type": 1.9, "address": "/", "description": "denied"}},
                   {"error": {"type": 1e300, "address": 5}}])"_s
            << QStringList { u"/: denied (type 1)"_s, u": error (type 9223372036854775807)"_s };
        // Parsing gives no value here, and the function accepts that and returns an empty list.
        QTest::newRow("not JSON") << u"<html>"_s << QStringList();
        QTest::newRow("plain object") << uR"({"name": "x"})"_s << QStringList();
    }

    void errors()
    {
        QFETCH(QString, body);
        QFETCH(QStringList, errors);
        QCOMPARE(sysAPIErrors(JSONValue::parse(pellanor::toStdString(body))), errors);
    }

    // Comparing raw code points would put Set-Cookie before content-type, as capitals come first.
    // The two cookie headers have equal names once lower-cased and keep the order in which they
    // came.
    void headersSortByLowerCasedName()
    {
        const Headers sorted = sysSortedHeaders({ { u"content-type"_s, u"a"_s }, { u"Cache-Control"_s, u"b"_s },
            { u"Set-Cookie"_s, u"1"_s }, { u"Access-Control-Max-Age"_s, u"c"_s }, { u"set-cookie"_s, u"2"_s } });
        QCOMPARE(sorted,
            (Headers { { u"Access-Control-Max-Age"_s, u"c"_s }, { u"Cache-Control"_s, u"b"_s },
                { u"content-type"_s, u"a"_s }, { u"Set-Cookie"_s, u"1"_s }, { u"set-cookie"_s, u"2"_s } }));
    }

    // Other applications' keys are secrets: shown cut, this application's own as the placeholder.
    void whitelistKeysAreRedacted_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected"); // empty: nothing to redact
        // Both foreign keys shorten to the same four letters, so the second gets a number to keep
        // the members distinct. Numbering follows key order: otherAppSecondKey sorts before
        // otherAppSecretKey, hence "y" comes first. The expected text uses an x delimiter because
        // it contains a closing parenthesis followed by a quote, which would end a plain raw
        // string.
        QTest::newRow("config") << uR"({"name": "Hue", "whitelist": {"OWNKEY123": {"name": "me"},
            "otherAppSecretKey": {"name": "x"}, "otherAppSecondKey": {"name": "y"}}})"_s
                                << uR"x({"name": "Hue", "whitelist": {"$HUE_APP_KEY": {"name": "me"},
            "othe…": {"name": "y"}, "othe… (2)": {"name": "x"}}})x"_s;
        // The whitelist is also found one level down, inside config.
        QTest::newRow("whole state") << uR"({"lights": {}, "config": {"whitelist": {"abcdefgh": {}}}})"_s
                                     << uR"({"lights": {}, "config": {"whitelist": {"abcd…": {}}}})"_s;
        // Here no member is called whitelist; the entries themselves, with their date members,
        // give it away. The lamp entries in the next row have names but no dates and are left
        // alone.
        QTest::newRow("the whitelist itself")
            << uR"({"OWNKEY123": {"name": "me", "create date": "2024-01-01T00:00:00"},
            "otherAppSecretKey": {"name": "x", "last use date": "2024-02-01T00:00:00"}})"_s
            << uR"({"$HUE_APP_KEY": {"name": "me", "create date": "2024-01-01T00:00:00"},
            "othe…": {"name": "x", "last use date": "2024-02-01T00:00:00"}})"_s;
        QTest::newRow("objects that are no whitelist entries")
            << uR"({"1": {"name": "Lamp", "state": {}}, "2": {"name": "Strip"}})"_s << QString();
        QTest::newRow("no whitelist") << uR"({"config": {"name": "x"}})"_s << QString();
        QTest::newRow("a list") << uR"([{"whitelist": {"abcdefgh": {}}}])"_s << QString();
    }

    void whitelistKeysAreRedacted()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        // The parse result is dereferenced unchecked, so a new row must hold valid JSON. An empty
        // result means there was nothing to redact.
        const auto redacted = sysRedactWhitelist(*JSONValue::parse(pellanor::toStdString(answer)), u"OWNKEY123"_s);
        if (expected.isEmpty()) {
            QVERIFY(!redacted);
            return;
        }
        QVERIFY(redacted);
        // Compares parsed values, so line breaks and spacing in the rows do not matter.
        QCOMPARE(*redacted, *JSONValue::parse(pellanor::toStdString(expected)));
    }

    // What the explorer keeps of an answer: the bytes hold no key whole once redacted.
    void responseKeepsNoOtherKeyWhole()
    {
        const QByteArray body = R"({"whitelist":{"otherAppSecretKey":{"name":"x"}},"name":"Hue"})";
        const SysAPIResponse response
            = sysMakeResponse(200, 3.5, { { u"b"_s, u"2"_s }, { u"A"_s, u"1"_s } }, body, u"OWN"_s, {});
        QVERIFY(!response.data.contains("otherAppSecretKey"));
        QVERIFY(response.data.contains("othe…"));
        QCOMPARE(response.headers.front().first, u"A"_s);
        const QByteArray plain = R"({"name":"Hue"})";
        // Without a redaction the bytes stay exactly as received; they are not written anew from
        // the parsed value.
        QCOMPARE(sysMakeResponse(200, 1, {}, plain, u"OWN"_s, {}).data, plain); // as the bridge sent it
        // An empty body leaves the parsed value unset.
        QVERIFY(!sysMakeResponse(204, 1, {}, {}, u"OWN"_s, {}).json);
    }
};

VRK_TEST_GUILESS_MAIN(TestSysExplorerTexts)
#include "TestSysExplorerTexts.moc"
