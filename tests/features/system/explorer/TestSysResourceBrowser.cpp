/*
 * Checks the resource browser's logic: the filtered item list, the back and forward history, the
 * references a resource makes and the request drafts built from it. A new bridge connection is
 * made before each test run, data rows included, and dropped after it, so a test may load other
 * data into it. Small helpers flatten results into strings or string lists, so that one comparison
 * covers content and order together.
 */
#include <QTest>

#include "ExplorerHome.h"
#include "features/system/explorer/SysResourceBrowser.h"
#include "features/system/explorer/SysResourceDetail.h"
#include "pellanor/core/Clock.h"
#include "pellanor/core/Text.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace
{

// The order of the items is kept, so the comparisons check sorting as well as membership.
QStringList browserIds(const std::vector<SysBrowserItem> &items)
{
    QStringList list;
    for (const SysBrowserItem &item : items) {
        list.append(item.id());
    }
    return list;
}

ResourceRef ref(const char *type, const char *id)
{
    return ResourceRef { .rid = id, .rtype = ResourceType::fromRawValue(type) };
}

// ref("light", "l-2") prints as light/l-2. An empty list gives an empty string, which leaves
// nothing between the brackets in where().
QString refs(const std::vector<ResourceRef> &list)
{
    QStringList text;
    for (const ResourceRef &each : list) {
        text.append(pellanor::toQString(std::string(each.rtype.rawValue()) + '/' + each.rid));
    }
    return text.join(u' ');
}

// The whole history state as one line, with a dash when no resource is shown. Both lists print in
// their stored order.
QString where(const SysBrowserNavigation &nav)
{
    const auto shown = nav.shown();
    return (shown ? refs({ *shown }) : u"-"_s) + u" back["_s + refs(nav.back) + u"] forward["_s + refs(nav.forward)
        + u"]"_s;
}

}

class TestSysResourceBrowser final : public QObject
{
    Q_OBJECT

private slots:
    void init() { m_bridge = vrktest::explorerConnection(m_clock); }
    void cleanup() { m_bridge.reset(); }

    // An empty type stands for no chosen type; items() turns it into nullopt.
    void items_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        // This is neither text order nor number order of the ids: the rows are sorted by name.
        QTest::newRow("one type by name, numbers by value")
            << u"light"_s << QString() << QStringList { u"light/l-3"_s, u"light/l-2"_s, u"light/l-10"_s };
        QTest::newRow("no type, no search") << QString() << QString() << QStringList();
        QTest::newRow("spaces are no search") << u"room"_s << u"  \t"_s << QStringList { u"room/r-1"_s };
        // A search spans all types: room is chosen, yet a device and a light are expected.
        QTest::newRow("a v1 path finds its resources")
            << u"room"_s << u"/LIGHTS/10"_s << QStringList { u"device/d-1"_s, u"light/l-10"_s };
        QTest::newRow("name, any case, ordinal order then type")
            << QString() << u"LAMP"_s
            << QStringList { u"device/d-1"_s, u"light/l-10"_s, u"light_level/lvl-1"_s, u"light/l-2"_s };
        QTest::newRow("type name matches every resource of the type")
            << QString() << u"light"_s
            << QStringList { u"grouped_light/gl-1"_s, u"light/l-10"_s, u"light_level/lvl-1"_s,
                   u"light/l-2"_s, u"light/l-3"_s };
        QTest::newRow("id prefix as stored") << QString() << u"r-"_s << QStringList { u"room/r-1"_s };
        QTest::newRow("nothing") << u"light"_s << u"zzz"_s << QStringList();
    }

    void items()
    {
        QFETCH(QString, type);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        const std::optional<ResourceType> chosen
            = type.isEmpty() ? std::nullopt : std::optional(ResourceType::fromRawValue(pellanor::toStdString(type)));
        QCOMPARE(browserIds(sysBrowserItems(*m_bridge, chosen, search)), expected);
    }

    void searchStopsAtThreeHundred()
    {
        pellanor::JSONArray many;
        // 450 matches are well past the cap of 300, so the cut must happen.
        for (int i = 0; i < 450; ++i) {
            // Both %1 marks take the same number padded to three digits, so item 7 is s-007 named
            // Scene 007, and text order equals number order.
            many.push_back(vrktest::json(
                QStringLiteral(R"({"id": "s-%1", "type": "scene", "metadata": {"name": "Scene %1"}})").arg(i, 3, 10, QChar(u'0')).toStdString()));
        }
        m_bridge->loadOffline(many);
        const auto found = sysBrowserItems(*m_bridge, std::nullopt, u"scene"_s);
        QCOMPARE(found.size(), sysBrowserSearchCap);
        QCOMPARE(found.front().name, u"Scene 000"_s);
        // Counting from 000, the three-hundredth match is 299: the cut drops the end of the order,
        // not the start.
        QCOMPARE(found.back().name, u"Scene 299"_s);
    }

    // One continuous sequence: each step starts from the state the step before left, so steps
    // cannot be moved or removed alone.
    void navigation()
    {
        SysBrowserNavigation nav;
        nav.type = ResourceType::light; // where a new browser starts
        nav.open(ref("light", "l-2"), true); // nothing shown before: nothing to go back to
        QCOMPARE(where(nav), u"light/l-2 back[] forward[]"_s);
        nav.open(ref("room", "r-1"), true);
        nav.open(ref("room", "r-1"), true); // the shown one again records nothing
        QCOMPARE(where(nav), u"room/r-1 back[light/l-2] forward[]"_s);
        // The resource being left goes to the forward list, and goForward() later moves it the
        // other way.
        nav.goBack();
        QCOMPARE(where(nav), u"light/l-2 back[] forward[room/r-1]"_s);
        nav.goBack(); // empty: nothing changes
        QCOMPARE(where(nav), u"light/l-2 back[] forward[room/r-1]"_s);
        nav.goForward();
        QCOMPARE(where(nav), u"room/r-1 back[light/l-2] forward[]"_s);
        nav.goBack();
        nav.chooseType(ResourceType::device); // clears the shown resource, records nothing
        QCOMPARE(where(nav), u"- back[] forward[room/r-1]"_s);
        nav.open(ref("device", "d-1"), true); // nothing was shown: forward stays
        QCOMPARE(where(nav), u"device/d-1 back[] forward[room/r-1]"_s);
        nav.open(ref("light", "l-3"), true); // a recorded move empties forward
        QCOMPARE(where(nav), u"light/l-3 back[device/d-1] forward[]"_s);
        // With recording off only the shown resource changes: l-3 is not put on the back list,
        // which keeps d-1.
        nav.open(ref("room", "r-1"), false);
        QCOMPARE(where(nav), u"room/r-1 back[device/d-1] forward[]"_s);
    }

    void outgoingReferencesSkipTheResourceItself()
    {
        // The dereference relies on d-1 being in the loaded device bucket.
        const pellanor::JSONValue device = *m_bridge->bucket(ResourceType::device).find("d-1");
        QCOMPARE(refs(sysOutgoingRefs(device, "d-1")), u"light/l-10"_s);
    }

    void composerDrafts()
    {
        const SysRequestDraft get = sysResourceDraft(ref("light", "l-2"), u"GET"_s);
        QCOMPARE(get.api, SysAPIKind::v2);
        QCOMPARE(get.path, u"/resource/light/l-2"_s);
        QVERIFY(get.body.isEmpty() && !get.name);
        const SysRequestDraft put = sysResourceDraft(ref("light", "l-2"), u"PUT"_s);
        QCOMPARE(put.body, u"{\n  \n}"_s);
        // Brace, newline, two spaces, newline, brace: 1 + 1 + 2 + 1 + 1 characters.
        QCOMPARE(put.body.size(), 6);
        // Two drafts for the same resource still get ids of their own.
        QVERIFY(put.id != get.id);
        const SysRequestDraft v1 = sysV1Draft(u"/lights/2"_s);
        QCOMPARE(v1.api, SysAPIKind::v1);
        QCOMPARE(v1.method, u"GET"_s);
        QCOMPARE(v1.path, u"/lights/2"_s);
    }

private:
    // Declared before the connection that is built with it, so it is destroyed after the
    // connection.
    pellanor::ManualClock m_clock;
    std::unique_ptr<pellanor::BridgeConnection> m_bridge;
};

VRK_TEST_GUILESS_MAIN(TestSysResourceBrowser)
#include "TestSysResourceBrowser.moc"
