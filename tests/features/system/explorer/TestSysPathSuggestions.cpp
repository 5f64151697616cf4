/*
 * Checks the path completions offered while a request is typed, for the three interfaces. Each
 * test starts from a fresh connection holding a small set of resources, and passes a draft with
 * interface and partial path to SysPathSuggestions. The results are flattened to text lines, so
 * that order, path and note are compared together. The last test swaps in a large set of lights to
 * reach the size limit.
 */
#include <QTest>

#include "ExplorerHome.h"
#include "features/system/explorer/SysPathSuggestions.h"
#include "pellanor/core/Clock.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

namespace
{

// "path|note" per suggestion, "path" without a note.
QStringList shownPaths(const std::vector<SysPathSuggestion> &list)
{
    QStringList lines;
    for (const SysPathSuggestion &s : list) {
        lines.append(s.note ? s.path + u'|' + *s.note : s.path);
    }
    return lines;
}

}

class TestSysPathSuggestions final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() and cleanup() around every data row too, so resources loaded by one
    // test do not reach the next.
    void init() { m_bridge = vrktest::explorerConnection(m_clock); }
    void cleanup() { m_bridge.reset(); }

    // The order here is not alphabetical; the folder list in the suggestions is sorted separately.
    void clipTypesAreTheDeclaredStrings()
    {
        QCOMPARE(SysPathSuggestions::clipTypes(*m_bridge),
            (std::vector<QString> { u"light"_s, u"behavior_script"_s, u"room"_s }));
    }

    // The api column is an index into allSysAPIKinds(): 0 is v2, 1 is v1 and 2 is raw. Reordering
    // that list changes what these rows test.
    void suggestions_data()
    {
        QTest::addColumn<int>("api");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected");
        // The folders join declared types with those found among the resources. The note is the
        // number of resources, so behavior_script, declared but without any, has none, while
        // bridge_home appears although it is not declared.
        const QStringList folders { u"/resource|everything"_s, u"/resource/behavior_script"_s,
            u"/resource/bridge_home|1"_s, u"/resource/clip|1"_s, u"/resource/device|1"_s,
            u"/resource/grouped_light|1"_s, u"/resource/light|3"_s, u"/resource/light_level|1"_s,
            u"/resource/room|1"_s };
        QTest::newRow("v2, empty: root, then every type in code-point order") << 0 << u"  "_s << folders;
        // Without a closing slash the text is searched for inside the folder paths. It therefore
        // finds light_level, but not grouped_light, where other letters follow the slash.
        QTest::newRow("v2, a type's folder: folders containing it")
            << 0 << u"/resource/light"_s
            << QStringList { u"/resource/light|3"_s, u"/resource/light_level|1"_s };
        // The closing slash switches from folders to single resources. Names sort without regard
        // to case and with digits read as numbers: desk, Lamp 2, Lamp 10.
        QTest::newRow("v2, trailing slash: the type's resources by name, numbers by value")
            << 0 << u"/resource/light/"_s
            << QStringList { u"/resource/light/l-3|desk"_s, u"/resource/light/l-2|Lamp 2"_s,
                   u"/resource/light/l-10|Lamp 10"_s };
        QTest::newRow("v2, letters after the type: id prefix or name in any case")
            << 0 << u"/resource/light/LAMP"_s
            << QStringList { u"/resource/light/l-2|Lamp 2"_s, u"/resource/light/l-10|Lamp 10"_s };
        // As a prefix, l-1 matches l-10 but neither l-2 nor l-3.
        QTest::newRow("v2, id prefix") << 0 << u"/resource/light/l-1"_s << QStringList { u"/resource/light/l-10|Lamp 10"_s };
        QTest::newRow("v2, unnamed resource shows its v1 path")
            << 0 << u"/resource/bridge_home/"_s << QStringList { u"/resource/bridge_home/home-1|/groups/0"_s };
        QTest::newRow("v2, owner's name") << 0 << u"/resource/light_level/"_s
                                          << QStringList { u"/resource/light_level/lvl-1|Lamp 10"_s };
        QTest::newRow("v2, a declared type without resources")
            << 0 << u"/resource/behavior_script/"_s << QStringList();
        // Splitting at slashes gives three pieces here and four with a leading slash, so the text
        // is still treated as a folder search.
        QTest::newRow("v2, no leading slash: three pieces, no folder contains it")
            << 0 << u"resource/light/x"_s << QStringList();
        const QStringList fixed { u"/config"_s, u"/lights"_s, u"/groups"_s, u"/scenes"_s, u"/rules"_s,
            u"/schedules"_s, u"/sensors"_s, u"/resourcelinks"_s, u"/capabilities"_s, u"/"_s };
        QTest::newRow("v1, slash: the fixed paths only") << 1 << u"/"_s << fixed;
        QTest::newRow("v1, empty") << 1 << QString() << fixed;
        // One letter after the slash is enough to add resources to the fixed paths. Their numbers
        // sort by value, so 10 follows 3.
        QTest::newRow("v1, a slash and a letter: paths and names, sorted by value")
            << 1 << u"/l"_s
            << QStringList { u"/lights"_s, u"/lights/2|Lamp 2"_s, u"/lights/3|desk"_s, u"/lights/10|Lamp 10"_s };
        // The slashes around the word do not hinder the name search, which finds both the group
        // and the light.
        QTest::newRow("v1, by name") << 1 << u"/desk/"_s
                                     << QStringList { u"/groups/1|Desk room"_s, u"/lights/3|desk"_s };
        QTest::newRow("raw, empty") << 2 << QString()
                                    << QStringList { u"/api/config|public, unauthenticated"_s,
                                           u"/clip/v2/resource|all v2 resources"_s,
                                           u"/auth/v1|returns hue-application-id header"_s,
                                           u"/description.xml|UPnP description"_s };
        QTest::newRow("raw, /a") << 2 << u"/a"_s
                                 << QStringList { u"/api/config|public, unauthenticated"_s,
                                        u"/auth/v1|returns hue-application-id header"_s };
        QTest::newRow("raw, nothing starts so") << 2 << u"/x"_s << QStringList();
    }

    void suggestions()
    {
        QFETCH(int, api);
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        // at() throws for an index outside the list, so a wrong api value in a row cannot pass
        // unnoticed.
        const SysRequestDraft draft { .api = allSysAPIKinds().at(std::size_t(api)), .path = path };
        QCOMPARE(shownPaths(SysPathSuggestions::suggestions(draft, *m_bridge)), expected);
    }

    void atMostSixty()
    {
        pellanor::JSONArray many;
        for (int i = 0; i < 300; ++i) {
            // arg() replaces every occurrence of the marker, so one call fills id, v1 path and
            // name.
            many.push_back(vrktest::json(QStringLiteral(R"({"id": "x-%1", "id_v1": "/lights/%1", "type": "light",
                "metadata": {"name": "Light %1"}})").arg(i).toStdString()));
        }
        // The first note expected below is Light 0 and not desk, so this list takes the place of
        // the resources from init().
        m_bridge->loadOffline(many);
        const auto v2 = SysPathSuggestions::suggestions(SysRequestDraft { .path = u"/resource/light/"_s }, *m_bridge);
        QCOMPARE(v2.size(), SysPathSuggestions::cap);
        QCOMPARE(v2.front().note, std::optional<QString>(u"Light 0"_s));
        // Sorting by value makes the sixtieth entry Light 59. Sorted as text, Light 10 and Light
        // 100 would come before Light 2 and the cut would fall elsewhere.
        QCOMPARE(v2.back().note, std::optional<QString>(u"Light 59"_s));
        const auto v1 = SysPathSuggestions::suggestions(
            SysRequestDraft { .api = SysAPIKind::v1, .path = u"/lights/"_s }, *m_bridge);
        QCOMPARE(v1.size(), SysPathSuggestions::cap);
    }

private:
    // Declared before the connection that is built with it, so that it is destroyed after it.
    pellanor::ManualClock m_clock;
    std::unique_ptr<pellanor::BridgeConnection> m_bridge;
};

VRK_TEST_GUILESS_MAIN(TestSysPathSuggestions)
#include "TestSysPathSuggestions.moc"
