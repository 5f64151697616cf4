/*
 * Tests how resource addresses are split into parts and what the attribute catalogue says about
 * them. parse() takes a table of texts apart with V1Address and rebuilds them with path(); the
 * operator tests feed parsed addresses to V1AttributeCatalog and compare lists including their
 * order. The last test puts addresses inside a rule's conditions and actions and asks which
 * sensors they name. The tests build their own values and don't depend on each other.
 */
#include <QTest>

#include "pellanor/v1/V1Address.h"
#include "pellanor/v1/V1TestSupport.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;

class TestV1Address : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, so events left posted by one
    // row are gone before the next.
    void cleanup() { testsupport::drainPostedEvents(); }
    void parse_data();
    void parse();
    void builtAddresses();
    void operators_data();
    void operators();
    void sensorAttributes();
    void actionAttributes();
    void referencedSensors();
};

void TestV1Address::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("collection");
    QTest::addColumn<bool>("known");
    QTest::addColumn<std::optional<std::string>>("id");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("resourcePath");
    QTest::addColumn<bool>("broken");
    using Id = std::optional<std::string>;
    // An address without segments has an empty collection and no kind, yet path() and
    // resourcePath() still give "/". It doesn't count as broken; the broken rows below have a
    // known collection that lacks a usable id.
    QTest::newRow("empty") << QString() << QString() << false << Id() << QString() << QString() << u"/"_qs << u"/"_qs
                           << false;
    QTest::newRow("slash") << u"/"_qs << QString() << false << Id() << QString() << QString() << u"/"_qs << u"/"_qs
                           << false;
    // config has no ids, so its second segment is already the attribute. Elsewhere the second
    // segment is the id and the rest, slashes included, is the attribute:
    // /sensors/12/state/buttonevent gives id 12, attribute state/buttonevent and leaf buttonevent.
    QTest::newRow("config attribute") << u"/config/localtime"_qs << u"config"_qs << true << Id() << u"localtime"_qs
                                      << u"localtime"_qs << u"/config/localtime"_qs << u"/config"_qs << false;
    QTest::newRow("config alone") << u"/config"_qs << u"config"_qs << true << Id() << QString() << QString()
                                  << u"/config"_qs << u"/config"_qs << false;
    QTest::newRow("button event") << u"/sensors/12/state/buttonevent"_qs << u"sensors"_qs << true << Id("12")
                                  << u"state/buttonevent"_qs << u"buttonevent"_qs << u"/sensors/12/state/buttonevent"_qs
                                  << u"/sensors/12"_qs << false;
    QTest::newRow("doubled slashes") << u"//groups//1///action/"_qs << u"groups"_qs << true << Id("1") << u"action"_qs
                                     << u"action"_qs << u"/groups/1/action"_qs << u"/groups/1"_qs << false;
    QTest::newRow("no leading slash") << u"groups/1/action"_qs << u"groups"_qs << true << Id("1") << u"action"_qs
                                      << u"action"_qs << u"/groups/1/action"_qs << u"/groups/1"_qs << false;
    // sensors is a known collection that needs an id, so this is broken, while the unknown /foo
    // below is not.
    QTest::newRow("collection without id") << u"/sensors"_qs << u"sensors"_qs << true << Id() << QString() << QString()
                                           << u"/sensors"_qs << u"/sensors"_qs << true;
    // The texts null and (null) are kept as the id, so the path comes out as it went in, but they
    // mark the address as broken.
    QTest::newRow("null id") << u"/sensors/null/state/flag"_qs << u"sensors"_qs << true << Id("null")
                             << u"state/flag"_qs << u"flag"_qs << u"/sensors/null/state/flag"_qs << u"/sensors/null"_qs
                             << true;
    QTest::newRow("(null) id") << u"/lights/(null)/state"_qs << u"lights"_qs << true << Id("(null)") << u"state"_qs
                               << u"state"_qs << u"/lights/(null)/state"_qs << u"/lights/(null)"_qs << true;
    QTest::newRow("unknown collection") << u"/foo"_qs << u"foo"_qs << false << Id() << QString() << QString()
                                        << u"/foo"_qs << u"/foo"_qs << false;
    QTest::newRow("names are case-sensitive")
        << u"/Groups/1/action"_qs << u"Groups"_qs << false << Id("1") << u"action"_qs << u"action"_qs
        << u"/Groups/1/action"_qs << u"/Groups/1"_qs << false;
    // The parser doesn't skip /api/KEY: api becomes the collection and KEY the id. A caller has to
    // strip such a prefix first to reach the group.
    QTest::newRow("no prefix is recognised")
        << u"/api/KEY/groups/1/action"_qs << u"api"_qs << false << Id("KEY") << u"groups/1/action"_qs << u"action"_qs
        << u"/api/KEY/groups/1/action"_qs << u"/api/KEY"_qs << false;
}

void TestV1Address::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, collection);
    QFETCH(bool, known);
    QFETCH(std::optional<std::string>, id);
    QFETCH(QString, attribute);
    QFETCH(QString, leaf);
    QFETCH(QString, path);
    QFETCH(QString, resourcePath);
    QFETCH(bool, broken);
    const V1Address address(text.toStdString());
    QCOMPARE(QString::fromStdString(address.collection), collection);
    QCOMPARE(address.kind.has_value(), known);
    QCOMPARE(address.id, id);
    QCOMPARE(QString::fromStdString(address.attribute), attribute);
    QCOMPARE(QString::fromStdString(address.leaf()), leaf);
    QCOMPARE(QString::fromStdString(address.path()), path);
    QCOMPARE(QString::fromStdString(address.resourcePath()), resourcePath);
    QCOMPARE(address.isBroken(), broken);
    // path() is the normal form: parsing it again must give an equal address, even when the text
    // had extra slashes, as when //groups//1///action/ becomes /groups/1/action.
    QCOMPARE(V1Address(address.path()), address);
}

void TestV1Address::builtAddresses()
{
    // The id "1" is dropped because config has none, so the path isn't /config/1/whitelist.
    const V1Address whitelist(V1ResourceKind::config, "1", "whitelist");
    QVERIFY(!whitelist.id);
    QCOMPARE(whitelist.path(), std::string("/config/whitelist"));
    QCOMPARE(V1Address("/sensors/5/state/").leaf(), std::string("state"));
    QCOMPARE(singular(V1ResourceKind::resourcelinks), std::string_view("Resource link"));
}

void TestV1Address::operators_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("operators");
    QTest::addColumn<int>("valueType");
    using T = V1AttributeCatalog::ValueType;
    // The leaf localtime isn't enough to choose the operators: under /config it allows in and not
    // in, under /schedules/3 it allows dx and ddx.
    QTest::newRow("bridge clock") << u"/config/localtime"_qs << u"in,not in"_qs << int(T::string);
    QTest::newRow("button event") << u"/sensors/12/state/buttonevent"_qs << u"eq,gt,lt,dx,ddx,stable,not stable"_qs
                                  << int(T::integer);
    QTest::newRow("last updated, any kind")
        << u"/sensors/5/state/lastupdated"_qs << u"dx,ddx,stable,not stable"_qs << int(T::string);
    QTest::newRow("schedule time") << u"/schedules/3/localtime"_qs << u"dx,ddx"_qs << int(T::string);
    QTest::newRow("presence") << u"/sensors/5/state/presence"_qs << u"eq,dx,ddx,stable,not stable"_qs
                              << int(T::boolean);
    QTest::newRow("other text") << u"/sensors/5/state/name"_qs << u"eq,dx,ddx"_qs << int(T::string);
    QTest::newRow("group any on") << u"/groups/1/state/any_on"_qs << u"eq,dx,ddx,stable,not stable"_qs
                                  << int(T::boolean);
}

void TestV1Address::operators()
{
    QFETCH(QString, address);
    QFETCH(QString, operators);
    QFETCH(int, valueType);
    const V1Address parsed(address.toStdString());
    QStringList names;
    for (const V1Operator op : V1AttributeCatalog::operators(parsed)) {
        names.append(QString::fromUtf8(rawValue(op)));
    }
    // Joining the names makes their order part of the check, so a reordered catalogue fails as
    // well as a changed one.
    QCOMPARE(names.join(u','), operators);
    QCOMPARE(int(V1AttributeCatalog::valueType(parsed)), valueType);
}

void TestV1Address::sensorAttributes()
{
    using List = std::vector<std::string>;
    QCOMPARE(V1AttributeCatalog::conditionAttributes("ZLLSwitch"),
        (List { "state/buttonevent", "state/lastupdated", "config/on", "config/reachable", "config/battery" }));
    QCOMPARE(V1AttributeCatalog::conditionAttributes("ZGPSwitch"),
        (List { "state/buttonevent", "state/lastupdated", "config/on" }));
    QCOMPARE(V1AttributeCatalog::conditionAttributes("CLIPGenericStatus"),
        (List { "state/status", "state/lastupdated", "config/on" }));
    // An unknown sensor type still gets the two attributes that the three lists above have in
    // common.
    QCOMPARE(V1AttributeCatalog::conditionAttributes("Mystery"), (List { "state/lastupdated", "config/on" }));
}

void TestV1Address::actionAttributes()
{
    using List = std::vector<std::string>;
    QCOMPARE(V1AttributeCatalog::actionAttributes(V1ResourceKind::sensors), (List { "state", "config" }));
    QCOMPARE(V1AttributeCatalog::actionAttributes(V1ResourceKind::groups), (List { "action" }));
    for (const V1ResourceKind kind : { V1ResourceKind::scenes, V1ResourceKind::schedules, V1ResourceKind::rules,
             V1ResourceKind::resourcelinks, V1ResourceKind::config }) {
        // One empty entry, not an empty list: the action then addresses the resource itself, with
        // nothing after its path.
        QCOMPARE(V1AttributeCatalog::actionAttributes(kind), (List { "" }));
    }
}

void TestV1Address::referencedSensors()
{
    // The second condition has no sensor number, but the parser takes the second segment as the id
    // whatever it says, so "state" appears in the result. Action addresses count too, which brings
    // in 20; the group action adds nothing.
    const V1Rule rule = V1Rule::make("1", "r", "enabled", false,
        { V1Condition("/sensors/8/state/buttonevent", V1Operator::eq, "1002"),
            V1Condition("/sensors/state", V1Operator::dx, std::nullopt) },
        { V1Action::make("/sensors/20/state", "PUT", JSONObject {}),
            V1Action::make("/groups/1/action", "PUT", JSONObject {}) });
    QCOMPARE(rule.referencedSensorIDs(), (std::set<std::string> { "8", "20", "state" }));
}

VRK_TEST_GUILESS_MAIN(TestV1Address)
#include "TestV1Address.moc"
