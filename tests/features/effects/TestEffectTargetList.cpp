/*
 * Tests the list in which the user ticks rooms, zones and lights for an effect. The pure function
 * toggledTargets is checked from a data table, while the list itself runs on a connection to a
 * simulated bridge. That test first waits for the sync and the event stream, then compares the
 * rows as text, ticks and unticks them, renames a light on the bridge and clears the choice. The
 * edits are collected from the selectionEdited signal, whose order is part of what is checked.
 */
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "features/effects/EffectTargetList.h"
#include "pellanor/entertainment/EffectsHome.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/ListFooter.h"
#include "shared/Theme.h"
#include "support/ClippedText.h"
#include "support/Events.h"
#include "support/Shots.h"
#include "support/Simulator.h"
#include "support/TestMain.h"

using namespace pellanor;
using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

ResourceRef target(const char *id, ResourceType type)
{
    return ResourceRef { .rid = id, .rtype = type };
}

// These ids have to match the fixture home. There r1 is "Living room", z1 "Reading", l1 "Lamp" and
// l3 "Spot", the names by which the tests find the rows.
const ResourceRef living = target("r1", ResourceType::room);
const ResourceRef reading = target("z1", ResourceType::zone);
const ResourceRef lamp = target("l1", ResourceType::light);
const ResourceRef spot = target("l3", ResourceType::light);

// The list's rows as "Section/Name count [x]", the sections as "Section:".
QStringList listedRows(const QTreeWidget &tree)
{
    QStringList rows;
    for (int s = 0; s < tree.topLevelItemCount(); ++s) {
        const QTreeWidgetItem *section = tree.topLevelItem(s);
        rows << section->text(0) + u':';
        for (int r = 0; r < section->childCount(); ++r) {
            const QTreeWidgetItem *row = section->child(r);
            // Column 1 holds a group's count and is empty for a light, which then gets no trailing
            // space: "Rooms/Living room 2", but "Lights/Spot [x]".
            rows << section->text(0) + u'/' + row->text(0) + (row->text(1).isEmpty() ? QString() : u' ' + row->text(1))
                    + (row->checkState(0) == Qt::Checked ? u" [x]"_s : QString());
        }
    }
    return rows;
}

QTreeWidgetItem *rowNamed(const QTreeWidget &tree, const QString &name)
{
    // The recursive flag is needed because the named rows are children of the section items. With
    // no match the result is null, which the rename loop below relies on.
    const QList<QTreeWidgetItem *> found = tree.findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.front();
}

}

// Lets the vector be used as a column of test data. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<pellanor::ResourceRef>)

class TestEffectTargetList final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void toggles_data();
    void toggles();
    void listsFootsAndClears();
};

void TestEffectTargetList::toggles_data()
{
    // The target toggled is lamp (l1) in every row, so the table gives just the list before, the
    // new state and the list after.
    QTest::addColumn<std::vector<ResourceRef>>("before");
    QTest::addColumn<bool>("on");
    QTest::addColumn<std::vector<ResourceRef>>("after");
    QTest::newRow("on appends at the end") << std::vector { spot, living } << true
                                           << std::vector { spot, living, lamp };
    QTest::newRow("off removes every copy, the rest in order")
        << std::vector { lamp, spot, lamp, living, lamp } << false << std::vector { spot, living };
    QTest::newRow("off of what is not there") << std::vector { spot } << false << std::vector { spot };
    // A light and a room of the same id are different targets.
    QTest::newRow("same id, other type") << std::vector { target("l1", ResourceType::room) } << false
                                         << std::vector { target("l1", ResourceType::room) };
}

void TestEffectTargetList::toggles()
{
    QFETCH(std::vector<ResourceRef>, before);
    QFETCH(bool, on);
    QFETCH(std::vector<ResourceRef>, after);
    QCOMPARE(toggledTargets(before, lamp, on), after);
}

void TestEffectTargetList::listsFootsAndClears()
{
    // The order of the declarations matters: they are destroyed in reverse, so the list goes
    // before the connection it was built on, and the connection before its clock and the bridge.
    QTemporaryDir dir;
    const std::string home = effectstest::effectsHome();
    auto bridge = vrktest::startSeededBridge(dir, home.c_str());
    QVERIFY(bridge);
    ManualClock clock;
    auto connection = bridge->connect(clock);
    connection->connectToBridge();
    QVERIFY(QTest::qWaitFor([&] { return connection->lastFullSync().has_value(); }));
    // The rename further down arrives over the event stream. Changing the light before the stream
    // is open could lose the event and leave the test waiting.
    QVERIFY(QTest::qWaitFor([&] { return bridge->sim->eventStreamCount() == 1; }));

    // A target whose resource has gone stays chosen and counts.
    const ResourceRef gone = target("gone", ResourceType::light);
    EffectTargetList list(*connection, { spot, gone });
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QTreeWidget &tree = *list.tree();
    // The target "gone" has no row and no tick, so just Spot is marked, while the footer below
    // still counts two.
    QCOMPARE(listedRows(tree),
        (QStringList { u"Rooms:"_s, u"Rooms/Living room 2"_s, u"Zones:"_s, u"Zones/Reading 2"_s, u"Lights:"_s,
            u"Lights/Lamp"_s, u"Lights/Shelf"_s, u"Lights/Spot [x]"_s }));
    auto *footer = list.findChild<ListFooter *>();
    auto *clear = list.findChild<QPushButton *>(u"clearTargets"_s);
    QCOMPARE(footer->trailingText(), u"2 chosen"_s);
    QVERIFY(clear->isEnabled());
    // A group's count: the caption with equal-width digits, secondary, at the trailing edge.
    const QTreeWidgetItem *livingRow = rowNamed(tree, u"Living room"_s);
    QCOMPARE(livingRow->font(1), figureFont(TextStyle::caption));
    QCOMPARE(livingRow->foreground(1).color(), Theme::color(Theme::secondaryLabel, tree.palette()));
    QCOMPARE(Qt::Alignment(livingRow->textAlignment(1)), Qt::AlignRight | Qt::AlignVCenter);
    VERIFY_NO_CLIPPED_TEXT(list);
    vrktest::saveShot(list, u"effects-target-list"_s);

    // Ticking appends in the order ticked; unticking takes the target out.
    std::vector<std::vector<ResourceRef>> edits;
    // Keeps every selection sent, so that back() is the state after the latest tick.
    connect(&list, &EffectTargetList::selectionEdited, this,
        [&](const std::vector<ResourceRef> &selection) { edits.push_back(selection); });
    rowNamed(tree, u"Reading"_s)->setCheckState(0, Qt::Checked);
    rowNamed(tree, u"Living room"_s)->setCheckState(0, Qt::Checked);
    rowNamed(tree, u"Spot"_s)->setCheckState(0, Qt::Unchecked);
    // Starts as spot, gone. Ticking Reading and then Living room gives spot, gone, reading,
    // living; unticking Spot leaves gone, reading, living. The order is that of the ticks, not of
    // the rows, where rooms come before zones.
    QCOMPARE(edits.back(), (std::vector { gone, reading, living }));
    QCOMPARE(footer->trailingText(), u"3 chosen"_s);

    // The list follows the bridge while it is open.
    QVERIFY(bridge->sim->changeResource(
        u"light"_s, u"l1"_s, QJsonObject { { u"metadata"_s, QJsonObject { { u"name"_s, u"Desk lamp"_s } } } }));
    // Up to 200 rounds, each moving the manual clock by 20 ms and giving the event loop 5 ms of
    // real time, so at most 4 s on the connection's clock.
    for (int i = 0; i < 200 && !rowNamed(tree, u"Desk lamp"_s); ++i) {
        clock.advance(std::chrono::milliseconds(20)); // the connection's clock paces what it passes on
        QTest::qWait(5);
    }
    QVERIFY(rowNamed(tree, u"Desk lamp"_s));
    // Looks the row up afresh by name, as an update may have replaced the items. The tick must
    // have survived it.
    QCOMPARE(rowNamed(tree, u"Living room"_s)->checkState(0), Qt::Checked);

    // Clear empties it all, the vanished target included.
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(edits.back(), std::vector<ResourceRef> {});
    QCOMPARE(list.selection(), std::vector<ResourceRef> {});
    QCOMPARE(footer->trailingText(), u"Nothing chosen"_s);
    QVERIFY(!clear->isEnabled());
    // Checks the rows apart from selection(), since an emptied selection could still leave ticks
    // on show.
    QVERIFY(!listedRows(tree).join(u'\n').contains(u"[x]"_s));
}

void TestEffectTargetList::cleanup()
{
    // The connection's requests end once their events have run.
    vrktest::drainEvents();
}

VRK_TEST_MAIN(TestEffectTargetList)
#include "TestEffectTargetList.moc"
