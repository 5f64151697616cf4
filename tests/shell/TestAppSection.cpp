/*
 * Checks the tables that describe the application's sections: raw values, titles, symbols, groups
 * and keyboard shortcuts. Parsing is tested from rows of text, and the round trip walks every
 * listed section. The group and shortcut tests turn their whole table into text and compare it
 * with a fixed list, so a change of order, name or membership there has to be repeated in the
 * expected values.
 */
#include <QTest>

#include "shell/AppSection.h"
#include "symbols/Symbols.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using vantrelisk::AppSection;
using vantrelisk::AppSectionGroup;

class TestAppSection final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void fromRaw_data();
    void fromRaw();
    void everyRawValueRoundTrips();
    void groupsListEverySectionOnce();
    void shortcutTable();
};

void TestAppSection::fromRaw_data()
{
    QTest::addColumn<QString>("raw");
    QTest::addColumn<std::optional<AppSection>>("section");
    QTest::newRow("case name") << u"explorer"_s << std::optional(AppSection::explorer);
    QTest::newRow("last case") << u"events"_s << std::optional(AppSection::events);
    // Matching is exact, including case. Text that matches nothing gives an empty optional, not a
    // default section, so the caller has to choose the fallback.
    QTest::newRow("capitalised") << u"Explorer"_s << std::optional<AppSection>();
    QTest::newRow("title is not a raw value") << u"API Explorer"_s << std::optional<AppSection>();
    QTest::newRow("empty") << QString() << std::optional<AppSection>();
}

void TestAppSection::fromRaw()
{
    QFETCH(QString, raw);
    QFETCH(std::optional<AppSection>, section);
    QCOMPARE(vantrelisk::sectionFromRaw(raw), section);
}

void TestAppSection::everyRawValueRoundTrips()
{
    QCOMPARE(vantrelisk::allSections().size(), 16u);
    QCOMPARE(vantrelisk::allSections().front(), AppSection::overview);
    QCOMPARE(vantrelisk::allSections().back(), AppSection::events);
    for (AppSection section : vantrelisk::allSections()) {
        // Fails if two sections share a raw value or if the reverse lookup lacks one.
        QCOMPARE(vantrelisk::sectionFromRaw(vantrelisk::rawValue(section)), std::optional(section));
        QVERIFY(!vantrelisk::sectionTitle(section).isEmpty());
    }
    QCOMPARE(vantrelisk::sectionTitle(AppSection::motion), u"Motion & Sunset"_s);
    QCOMPARE(vantrelisk::sectionSymbol(AppSection::rules), u"point.3.connected.trianglepath.dotted"_s);

    // Collected first and checked together, so a failure names all the unknown symbols at once.
    QStringList symbols;
    for (AppSection section : vantrelisk::allSections()) {
        symbols << vantrelisk::sectionSymbol(section);
    }
    QCOMPARE(vantrelisk::unknownSymbols(symbols), QStringList()); // each row draws its icon, not a placeholder
}

void TestAppSection::groupsListEverySectionOnce()
{
    QStringList headings;
    QStringList listed;
    // Builds one line per group, such as "Play: Entertainment, Effects". The expected lines hold 5
    // + 2 + 3 + 6 = 16 titles, the same number that allSections() must have.
    for (AppSectionGroup group : vantrelisk::allSectionGroups()) {
        headings << vantrelisk::rawValue(group);
        QStringList titles;
        for (AppSection section : vantrelisk::sectionsIn(group)) {
            titles << vantrelisk::sectionTitle(section);
        }
        listed << headings.back() + u": "_s + titles.join(u", "_s);
    }
    QCOMPARE(headings, (QStringList { u"Home"_s, u"Play"_s, u"Automation"_s, u"System"_s }));
    QCOMPARE(listed,
        (QStringList { u"Home: Overview, Rooms, Zones, Lights, Scenes"_s, u"Play: Entertainment, Effects"_s,
            u"Automation: Switches, Motion & Sunset, Schedules"_s,
            u"System: Sensors, Devices, Rules, Bridge, API Explorer, Event Log"_s }));
}

void TestAppSection::shortcutTable()
{
    QStringList entries;
    // The entries are compared in the table's own order, which runs alphabetically by letter. The
    // letter need not begin the section's name: o opens the sensors and h the overview.
    for (const auto &[letter, section] : vantrelisk::sectionShortcutTable()) {
        entries << QString(letter) + u"="_s + vantrelisk::rawValue(section);
    }
    QCOMPARE(entries,
        (QStringList { u"e=entertainment"_s, u"h=overview"_s, u"l=lights"_s, u"o=sensors"_s, u"r=rooms"_s,
            u"s=scenes"_s, u"w=switches"_s, u"z=zones"_s }));
    // A section outside the table has no shortcut, which is an empty optional and not some null
    // letter.
    QCOMPARE(vantrelisk::sectionShortcut(AppSection::effects), std::nullopt);
}

VRK_TEST_GUILESS_MAIN(TestAppSection)
#include "TestAppSection.moc"
