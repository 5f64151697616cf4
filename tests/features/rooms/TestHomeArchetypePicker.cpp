/*
 * Tests the picker that shows room and zone archetypes as a grid of tiles. The tables check the
 * wording and symbol of the tiles and the number of columns for a width, without showing a window.
 * The other tests show a real picker, because clicking, clipped text and scrolling need a finished
 * layout. Functions ending in `_data` fill the table for the test of the same name, which Qt Test
 * then runs once per row.
 */
#include <QGridLayout>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "features/home/HomeSupport.h"
#include "features/rooms/HomeArchetypePicker.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;

class TestHomeArchetypePicker : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after a test function, and after each row of one with a table, so events
    // left by one picker are handled before the next one is built.
    void cleanup() { testsupport::drainPostedEvents(); }

    void tiles_data();
    void tiles();
    void columnsNeverNarrowerThanATile_data();
    void columnsNeverNarrowerThanATile();
    void clickSelectsAndUnknownHighlightsNothing();
    void selectedTileIsCentred_data();
    void selectedTileIsCentred();
};

// The order of the rows is part of the test: the position of a row must equal the position of its
// archetype in homeGroupArchetypes. An archetype added in the middle there needs its row at the
// same place here.
void TestHomeArchetypePicker::tiles_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("roomSymbol");
    QTest::addColumn<QString>("zoneSymbol");
    const struct
    {
        // The raw values are plain ASCII and pass through fromLatin1; the names are UTF-16 because
        // one of them holds a typographic apostrophe, U+2019.
        const char *raw;
        const char16_t *name;
        const char16_t *room;
        const char16_t *zone;
    } rows[] = {
        { "living_room", u"Living room", u"sofa", u"sofa" },
        { "kitchen", u"Kitchen", u"refrigerator", u"refrigerator" },
        { "dining", u"Dining", u"fork.knife", u"fork.knife" },
        { "bedroom", u"Bedroom", u"bed.double", u"bed.double" },
        { "kids_bedroom", u"Kids\u2019 bedroom", u"bed.double", u"bed.double" },
        { "bathroom", u"Bathroom", u"shower", u"shower" },
        { "nursery", u"Nursery", u"bed.double", u"bed.double" },
        { "recreation", u"Recreation", u"music.note.house", u"music.note.house" },
        { "office", u"Office", u"desktopcomputer", u"desktopcomputer" },
        { "gym", u"Gym", u"dumbbell", u"dumbbell" },
        { "hallway", u"Hallway", u"door.left.hand.open", u"door.left.hand.open" },
        { "toilet", u"Toilet", u"shower", u"shower" },
        { "front_door", u"Front door", u"door.left.hand.open", u"door.left.hand.open" },
        { "garage", u"Garage", u"car", u"car" },
        { "terrace", u"Terrace", u"leaf", u"leaf" },
        { "garden", u"Garden", u"leaf", u"leaf" },
        { "driveway", u"Driveway", u"leaf", u"leaf" },
        { "carport", u"Carport", u"car", u"car" },
        { "home", u"Home", u"house", u"house" },
        { "downstairs", u"Downstairs", u"door.left.hand.open", u"door.left.hand.open" },
        { "upstairs", u"Upstairs", u"door.left.hand.open", u"door.left.hand.open" },
        { "top_floor", u"Top floor", u"door.left.hand.open", u"door.left.hand.open" },
        { "attic", u"Attic", u"door.left.hand.open", u"door.left.hand.open" },
        { "guest_room", u"Guest room", u"bed.double", u"bed.double" },
        { "staircase", u"Staircase", u"door.left.hand.open", u"door.left.hand.open" },
        { "lounge", u"Lounge", u"sofa", u"sofa" },
        { "man_cave", u"Man cave", u"music.note.house", u"music.note.house" },
        { "computer", u"Computer", u"desktopcomputer", u"desktopcomputer" },
        { "studio", u"Studio", u"paintbrush", u"paintbrush" },
        { "music", u"Music", u"music.note.house", u"music.note.house" },
        { "tv", u"TV", u"sofa", u"sofa" },
        { "reading", u"Reading", u"book", u"book" },
        { "closet", u"Closet", u"washer", u"washer" },
        { "storage", u"Storage", u"washer", u"washer" },
        { "laundry_room", u"Laundry room", u"washer", u"washer" },
        { "balcony", u"Balcony", u"leaf", u"leaf" },
        { "porch", u"Porch", u"leaf", u"leaf" },
        { "barbecue", u"Barbecue", u"square.split.bottomrightquarter", u"circle.dashed" },
        { "pool", u"Pool", u"figure.pool.swim", u"figure.pool.swim" },
        { "other", u"Other", u"square.split.bottomrightquarter", u"circle.dashed" },
    };
    // Numbers the rows from 0 in table order, so "living_room" gets 0 and "other", the fortieth,
    // gets 39.
    int index = 0;
    for (const auto &row : rows) {
        QTest::newRow(row.raw) << index++ << QString::fromLatin1(row.raw) << QString::fromUtf16(row.name)
                               << QString::fromUtf16(row.room) << QString::fromUtf16(row.zone);
    }
}

void TestHomeArchetypePicker::tiles()
{
    QFETCH(int, index);
    QFETCH(QString, raw);
    QFETCH(QString, name);
    QFETCH(QString, roomSymbol);
    QFETCH(QString, zoneSymbol);
    // This comes before the subscript on purpose: QCOMPARE leaves the function on failure, so a
    // shortened list fails here and is never read past its end. The number has to grow with the
    // table.
    QCOMPARE(homeGroupArchetypes.size(), 40u);
    QCOMPARE(QString::fromLatin1(homeGroupArchetypes[std::size_t(index)]), raw);
    // The flag chooses between the room and the zone variant. In the table the two differ for
    // "barbecue" and "other" alone, which show a split square for a room and a dashed circle for a
    // zone.
    const HomeArchetypeTile room(raw.toStdString(), false);
    const HomeArchetypeTile zone(raw.toStdString(), true);
    // The visible text, the tooltip and the name given to screen readers must be the same words.
    QCOMPARE(room.text(), name);
    QCOMPARE(room.toolTip(), name);
    QCOMPARE(room.accessibleName(), name);
    QCOMPARE(room.symbol(), roomSymbol);
    QCOMPARE(zone.symbol(), zoneSymbol);
}

void TestHomeArchetypePicker::columnsNeverNarrowerThanATile_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    // Even when a tile does not fit, the answer is one column and not zero, so the grid can still
    // be laid out.
    QTest::newRow("narrower than one tile") << 40 << 1;
    QTest::newRow("one tile") << 66 << 1;
    QTest::newRow("just short of two") << 137 << 1;
    // Two tiles of 66 and a gap of 6 make 138, so one pixel less leaves room for a single column.
    // In general n columns take 66n + 6(n - 1).
    QTest::newRow("two with their gap") << 138 << 2;
    // Four columns take 4 * 66 + 3 * 6 = 282 and fit into 296; a fifth would need 354.
    QTest::newRow("the editor's column") << 296 << 4;
}

void TestHomeArchetypePicker::columnsNeverNarrowerThanATile()
{
    QFETCH(int, width);
    QFETCH(int, columns);
    QCOMPARE(archetypePickerColumns(width), columns);
}

void TestHomeArchetypePicker::clickSelectsAndUnknownHighlightsNothing()
{
    // Starts with a value that has no tile. The picker must keep it unchanged, so that opening the
    // picker does not lose what is stored, while no tile appears chosen.
    HomeArchetypePicker picker(false);
    picker.setSelection("hue_lightstrip_tv"); // written by another application
    picker.resize(300, 300);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    for (std::string_view raw : homeGroupArchetypes) {
        QVERIFY(!picker.tile(raw)->isChecked());
    }
    QCOMPARE(picker.selection(), std::string("hue_lightstrip_tv"));

    // The spy is attached after setSelection, so the one signal counted below can only come from
    // the click.
    QSignalSpy chosen(&picker, &HomeArchetypePicker::selectionChanged);
    picker.tile("garage")->click();
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(picker.selection(), std::string("garage"));
    QVERIFY(picker.tile("garage")->isChecked());
    // Choosing a second tile must release the first: at most one is checked at a time.
    picker.tile("pool")->click();
    QVERIFY(!picker.tile("garage")->isChecked());
    QVERIFY(picker.tile("pool")->isChecked());
    VERIFY_NO_CLIPPED_TEXT(picker);
}

// The selected tile opens near the middle, rounded to whole rows: the first row shown starts whole, as at the top.
void TestHomeArchetypePicker::selectedTileIsCentred_data()
{
    // The rows vary both the place of the tile in the list and the height of the picker, so the
    // scroll is tried at the top, at the end and in between.
    QTest::addColumn<QString>("archetype");
    QTest::addColumn<int>("height");
    QTest::newRow("pool, low") << u"pool"_s << 200;
    QTest::newRow("downstairs, as in the zone sheet") << u"downstairs"_s << 407;
    QTest::newRow("gym") << u"gym"_s << 300;
    QTest::newRow("first row") << u"living_room"_s << 300;
}

void TestHomeArchetypePicker::selectedTileIsCentred()
{
    QFETCH(QString, archetype);
    QFETCH(int, height);
    // The selection is set before the picker is shown, since the test is about where the list
    // stands when it opens.
    HomeArchetypePicker picker(true);
    picker.setSelection(archetype.toStdString());
    picker.resize(300, height);
    picker.show();
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    testsupport::drainPostedEvents(); // the scroll waits for the first layout
    const QScrollBar *scroll = picker.verticalScrollBar();
    // The geometry is relative to the scrolled content and not to the visible part, and it is
    // meaningful only after the layout has run. That is why it is read after the events are
    // drained.
    const QRect tile = picker.tile(archetype.toStdString())->geometry();
    // The distance from the top of one row to the top of the next: the height of a tile plus the
    // gap below it.
    const int pitch = tile.height() + picker.findChild<QGridLayout *>()->verticalSpacing();
    // Subtracting the scroll position turns the tile's centre into a position within the visible
    // area, where 0 is its top edge.
    const int shownCentre = tile.center().y() - scroll->value();
    // At either end of the list the scroll stops there; in between the tile sits in the middle.
    if (scroll->value() < scroll->maximum()) {
        // The end of the list is exempt because the maximum depends on the height of the picker
        // and need not be a multiple of the row pitch. A list at the top passes as well, since 0 %
        // pitch is 0.
        QCOMPARE(scroll->value() % pitch, 0); // whole rows from the top
    }
    // At the top or the end the list cannot move further to centre the tile, so the distance from
    // the middle is checked only between them.
    if (scroll->value() > 0 && scroll->value() < scroll->maximum()) {
        // Rounding the scroll to the nearest whole row moves the tile by at most half a pitch from
        // the exact middle; the extra pixel covers the integer divisions.
        QVERIFY2(qAbs(shownCentre - picker.viewport()->height() / 2) <= pitch / 2 + 1,
            qPrintable(QString::number(shownCentre)));
    }
    // Wherever the list stops, the chosen tile must be visible over its full height.
    QVERIFY(tile.top() >= scroll->value() && tile.bottom() <= scroll->value() + picker.viewport()->height());
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here, after the class.
VRK_TEST_MAIN(TestHomeArchetypePicker)
#include "TestHomeArchetypePicker.moc"
