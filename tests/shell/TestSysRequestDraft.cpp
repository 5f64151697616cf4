/*
 * Pins down how a request draft behaves on its way from creation to storage. The draft's API kind,
 * path and the application key combine into the path that is requested, and the draft turns into
 * JSON and back, with malformed input giving no draft at all. The storage form is the same JSON
 * with the application key masked, and needs the same key again to be restored. Table rows feed
 * the path and decoding tests, and a fixed id lets whole encoded texts and drafts be compared.
 */
#include <QTest>

#include "pellanor/core/Text.h"
#include "shell/SysRequestDraft.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::JSONValue;

// The data tables below have columns of these two types, and QTest::addColumn and QFETCH handle
// values through Qt's meta-type system.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(vantrelisk::SysAPIKind)

namespace
{

// A fixture that does not parse aborts the run. Otherwise a typo in a row that expects refusal
// could pass for a draft the decoder refused.
JSONValue json(std::string_view text)
{
    auto value = JSONValue::parse(text);
    if (!value) {
        qFatal("bad fixture");
    }
    return *value;
}

// The names come in the object's own iteration order, so comparing the result checks order as well
// as presence. The value must be an object, since the result of asObject() is dereferenced
// unchecked.
std::vector<std::string> keys(const JSONValue &value)
{
    std::vector<std::string> result;
    for (const auto &member : *value.asObject()) {
        result.push_back(member.first);
    }
    return result;
}

// The decoding rows write this same UUID in lower case; comparing as QUuid ignores the case of the
// digits.
const QUuid fixedId = QUuid::fromString(u"6F9619FF-8B86-D011-B42D-00C04FC964FF"_s);

}

class TestSysRequestDraft : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, so events posted by one do
    // not run during the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void newDraft()
    {
        const SysRequestDraft a;
        const SysRequestDraft b;
        QVERIFY(!a.id.isNull());
        QVERIFY(a.id != b.id);
        QVERIFY(a != b); // drafts that differ only in id are different
        QCOMPARE(a.api, SysAPIKind::v2);
        QCOMPARE(a.method, u"GET"_s);
        QCOMPARE(a.path, u"/resource"_s);
        QVERIFY(a.body.isEmpty() && !a.name && !a.date && !a.status && !a.durationMs);
    }

    void fullPath_data()
    {
        QTest::addColumn<SysAPIKind>("api");
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QString>>("appKey");
        QTest::addColumn<QString>("expected");
        // The v2 and raw rows pass the key too, which shows that only v1 paths carry it.
        const std::optional<QString> key(u"KEY"_s);
        QTest::newRow("v2") << SysAPIKind::v2 << u"/resource"_s << key << u"/clip/v2/resource"_s;
        QTest::newRow("v2 without slash") << SysAPIKind::v2 << u"resource"_s << key << u"/clip/v2/resource"_s;
        // A lone slash and an empty path both give the bare prefix, with no slash left at its end.
        QTest::newRow("v2 root") << SysAPIKind::v2 << u"/"_s << key << u"/clip/v2"_s;
        QTest::newRow("v2 empty") << SysAPIKind::v2 << QString() << key << u"/clip/v2"_s;
        // The query and the space at the end must come through untouched: the path is neither
        // trimmed nor encoded here.
        QTest::newRow("v2 query kept") << SysAPIKind::v2 << u"/resource/light?x=1 "_s << key
                                       << u"/clip/v2/resource/light?x=1 "_s;
        QTest::newRow("v1") << SysAPIKind::v1 << u"/config"_s << key << u"/api/KEY/config"_s;
        QTest::newRow("v1 root") << SysAPIKind::v1 << u"/"_s << key << u"/api/KEY"_s;
        // Without a key its segment stays empty, so "/api/" followed by nothing and then "/config"
        // gives two slashes in a row.
        QTest::newRow("v1 without key") << SysAPIKind::v1 << u"/config"_s << std::optional<QString>()
                                        << u"/api//config"_s;
        // Raw paths get no prefix, only the leading slash when it is absent. A lone slash
        // therefore stays, being the whole path.
        QTest::newRow("raw") << SysAPIKind::raw << u"api/config"_s << key << u"/api/config"_s;
        QTest::newRow("raw root") << SysAPIKind::raw << u"/"_s << key << u"/"_s;
    }

    void fullPath()
    {
        QFETCH(SysAPIKind, api);
        QFETCH(QString, path);
        QFETCH(std::optional<QString>, appKey);
        QFETCH(QString, expected);
        SysRequestDraft draft;
        draft.api = api;
        draft.path = path;
        QCOMPARE(draft.fullPath(appKey), expected);
    }

    void encodesOnlyPresentFields()
    {
        SysRequestDraft draft {
            .id = fixedId, .api = SysAPIKind::raw, .method = u"put"_s, .path = u"/a/b"_s, .body = u"{\"x\": 1}"_s
        };
        // Comparing the whole text fixes several rules at once: unset optional fields are left out
        // and not written as null, the body is an escaped string and not nested JSON, the method
        // keeps its case, and the id is in upper case without braces.
        QCOMPARE(pellanor::toQString(draft.json().compactString()),
            u"{\"api\":\"Raw\",\"body\":\"{\\\"x\\\": 1}\",\"id\":\"6F9619FF-8B86-D011-B42D-00C04FC964FF\","
            u"\"method\":\"put\",\"path\":\"\\/a\\/b\"}"_s);
    }

    void sentDraftRoundTrips()
    {
        const SysRequestDraft sent { .id = fixedId,
            .name = u"Lights"_s,
            .api = SysAPIKind::v1,
            .method = u"GET"_s,
            .path = u"/lights"_s,
            .body = {},
            .date = 756942123.123456789,
            .status = 207,
            .durationMs = 12.3456 };
        const JSONValue encoded = sent.json();
        QCOMPARE(keys(encoded),
            (std::vector<std::string> {
                "api", "body", "date", "durationMs", "id", "method", "name", "path", "status" }));
        // The trip goes through text, so the fractional date and duration must also survive being
        // printed and parsed.
        const auto decoded = SysRequestDraft::fromJSON(*JSONValue::parse(encoded.compactString()));
        QVERIFY(decoded);
        QCOMPARE(*decoded, sent);
        QCOMPARE(qHash(*decoded), qHash(sent));
        // Dates count seconds from the start of 2001 in UTC. 756942123 s is 8760 days and 78123 s,
        // which is 26 December 2024 at 21:42:03; of the fraction, 123 ms remain in the QDateTime.
        QCOMPARE(
            SysRequestDraft::dateTime(*decoded->date), QDateTime(QDate(2024, 12, 26), QTime(21, 42, 3, 123), Qt::UTC));
        QCOMPARE(SysRequestDraft::referenceSeconds(QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC)), 1.5);
    }

    void decode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("decodes");
        // Holds the required members without the enclosing braces, so a row can append further
        // members before closing the object.
        const QString base
            = uR"("id": "6f9619ff-8b86-d011-b42d-00c04fc964ff", "api": "CLIP v2", "method": "GET", "path": "/r", "body": "")"_s;
        QTest::newRow("lower-case id") << u"{"_s + base + u"}"_s << true;
        QTest::newRow("nulls give absent fields")
            << u"{"_s + base + uR"(, "name": null, "date": null, "status": null, "durationMs": null})"_s << true;
        QTest::newRow("unknown keys ignored") << u"{"_s + base + uR"(, "extra": [1]})"_s << true;
        QTest::newRow("path missing")
            << uR"({"id": "6f9619ff-8b86-d011-b42d-00c04fc964ff", "api": "v1", "method": "GET", "body": ""})"_s
            << false;
        // QString::replace changes the string it is called on, so each altered row works on a copy
        // of the base.
        QTest::newRow("api in other case")
            << u"{"_s + QString(base).replace(u"CLIP v2"_s, u"clip v2"_s) + u"}"_s << false;
        QTest::newRow("unknown api") << u"{"_s + QString(base).replace(u"CLIP v2"_s, u"v3"_s) + u"}"_s << false;
        // The first replacement opens the brace before the id and the second closes it after.
        // QUuid can read an id in braces, so the decoder has to refuse this form itself.
        QTest::newRow("id in braces") << u"{"_s
                + QString(base).replace(u"\"6f"_s, u"\"{6f"_s).replace(u"ff\","_s, u"ff}\","_s)
                + u"}"_s << false;
        QTest::newRow("id not a UUID") << u"{"_s + QString(base).replace(u"d011"_s, u"d01x"_s) + u"}"_s << false;
        QTest::newRow("body not a string")
            << u"{"_s + QString(base).replace(u"\"body\": \"\""_s, u"\"body\": {}"_s) + u"}"_s << false;
        // A present optional field of the wrong kind refuses the whole draft; it is not dropped or
        // rounded. Only null counts as absent.
        QTest::newRow("fractional status") << u"{"_s + base + uR"(, "status": 200.5})"_s << false;
        QTest::newRow("status as text") << u"{"_s + base + uR"(, "status": "200"})"_s << false;
        QTest::newRow("name as number") << u"{"_s + base + uR"(, "name": 3})"_s << false;
        QTest::newRow("date as ISO text") << u"{"_s + base + uR"(, "date": "2024-01-01T00:00:00Z"})"_s << false;
        QTest::newRow("not an object") << u"[]"_s << false;
    }

    void decode()
    {
        QFETCH(QString, text);
        QFETCH(bool, decodes);
        const auto draft = SysRequestDraft::fromJSON(json(pellanor::toStdString(text)));
        QCOMPARE(draft.has_value(), decodes);
        if (draft) {
            // Each accepted row is built on the same base and sets no optional field to a value,
            // so one set of checks fits them all.
            QCOMPARE(draft->id, fixedId);
            QCOMPARE(draft->api, SysAPIKind::v2);
            QVERIFY(!draft->name && !draft->date && !draft->status && !draft->durationMs);
        }
    }

    // A saved draft never holds the application key; loading it back for the same bridge restores the request.
    void storageMasksTheKey()
    {
        const QString key = u"s3cretKEY-0123"_s;
        // The key sits in the name, the path and the body, so masking just one of them would fail
        // the search of the stored text below.
        const SysRequestDraft draft { .id = fixedId,
            .name = u"as " + key,
            .api = SysAPIKind::raw,
            .method = u"GET"_s,
            .path = u"/api/"_s + key + u"/lights"_s,
            .body = u"{\"k\": \""_s + key + u"\"}"_s };
        const JSONValue stored = draft.storageJSON(key);
        const QString text = pellanor::toQString(stored.compactString());
        QVERIFY(!text.contains(key));
        QCOMPARE(pellanor::toQString(*stored.find("path")->asString()), u"/api/$HUE_APP_KEY/lights"_s);
        // Restoring puts the key back in place of the placeholder in each field, giving a draft
        // equal to the first, id included.
        QCOMPARE(SysRequestDraft::fromStorageJSON(stored, key), draft);
        // With no key there is nothing to mask, and the storage form is the plain JSON.
        QCOMPARE(draft.storageJSON(std::nullopt), draft.json());
        QCOMPARE(draft.storageJSON(u""_s), draft.json());
    }
};

VRK_TEST_GUILESS_MAIN(TestSysRequestDraft)
#include "TestSysRequestDraft.moc"
