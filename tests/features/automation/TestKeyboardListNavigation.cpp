/*
 * Drives the selection of a scrolling list by key, click and direct call, and checks which rows
 * get chosen. Each test builds its own NavigatedList, where rows and navigation both end in
 * select(): it records the id and hands it back to the navigation, so the next step starts from
 * the row just chosen. keys() feeds key events straight to the event filter and needs no shown
 * window. The tests on focus and scrolling show the window first and wait until it is exposed.
 */
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "features/automation/KeyboardListNavigation.h"

using namespace Qt::StringLiterals;
using vantrelisk::AutoSelectableRow;
using vantrelisk::KeyboardListNavigation;

namespace
{

// A scrolling list of rows with the navigation on it; the screen's selection follows `select`.
struct NavigatedList
{
    // Comes first because field and area take it as their parent while the members are
    // initialised. It is destroyed last and then deletes them, along with the page, which the area
    // owns after setWidget().
    QWidget window;
    QWidget *field = new QWidget(&window); // somewhere else to hold the focus
    QScrollArea *area = new QScrollArea(&window);
    QWidget *page = new QWidget;
    std::map<QString, AutoSelectableRow *> rows;
    QStringList selected; // every call of select
    std::optional<QString> selection;
    KeyboardListNavigation *navigation = nullptr;

    explicit NavigatedList(const QStringList &ids)
    {
        auto *column = new QVBoxLayout(page);
        for (const QString &id : ids) {
            auto *row = new AutoSelectableRow(new QLabel(u"Row "_s + id), [this, id] { select(id); }, page);
            // Twenty such rows need at least 800 pixels in a window 140 high, so the long list has
            // to scroll.
            row->setMinimumHeight(40);
            rows[id] = row;
            column->addWidget(row);
        }
        area->setWidget(page);
        area->setWidgetResizable(true);
        field->setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(area);
        // A lookup that finds no row answers nullptr; asking contains() first keeps rows[id] from
        // adding an empty entry. rowsChangeUnderTheCursor() relies on this, as its id x has no
        // row.
        navigation = new KeyboardListNavigation(
            *area, [this](const QString &id) { select(id); },
            [this](const QString &id) -> QWidget * { return rows.contains(id) ? rows[id] : nullptr; });
        navigation->setIDs(ids);
        window.resize(200, 140);
    }

    // Without the setSelection() call, a Down after a click on b would still start from the old
    // place and not reach c.
    void select(const QString &id)
    {
        selected.append(id);
        selection = id;
        navigation->setSelection(id); // as the screen's change of selection does
    }
};

}

class TestKeyboardListNavigation : public QObject
{
    Q_OBJECT

private slots:
    void keys_data();
    void keys();
    void rowsChangeUnderTheCursor();
    void clickFocusesTheListFirst();
    void scrollsTheRowIntoView();
};

void TestKeyboardListNavigation::keys_data()
{
    // handled is what the event filter returns, selected the ids that select() gets. The two part
    // ways at the ends of the list, where the key is taken but no row is chosen again.
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QString>("selection"); // empty: none
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<QStringList>("selected");
    const QStringList abc { u"a"_s, u"b"_s, u"c"_s };
    QTest::newRow("empty list ignores Down") << QStringList {} << QString() << int(Qt::Key_Down) << false
                                             << QStringList {};
    QTest::newRow("empty list ignores End") << QStringList {} << QString() << int(Qt::Key_End) << false
                                            << QStringList {};
    QTest::newRow("no selection, Down: first") << abc << QString() << int(Qt::Key_Down) << true
                                               << QStringList { u"a"_s };
    QTest::newRow("no selection, Up: last") << abc << QString() << int(Qt::Key_Up) << true << QStringList { u"c"_s };
    QTest::newRow("no selection, Home") << abc << QString() << int(Qt::Key_Home) << true << QStringList { u"a"_s };
    QTest::newRow("no selection, End") << abc << QString() << int(Qt::Key_End) << true << QStringList { u"c"_s };
    QTest::newRow("filtered-out selection, Down: first")
        << abc << u"z"_s << int(Qt::Key_Down) << true << QStringList { u"a"_s };
    QTest::newRow("filtered-out selection, Up: last")
        << abc << u"z"_s << int(Qt::Key_Up) << true << QStringList { u"c"_s };
    QTest::newRow("Down steps") << abc << u"a"_s << int(Qt::Key_Down) << true << QStringList { u"b"_s };
    QTest::newRow("Up on the first: nothing, but handled") << abc << u"a"_s << int(Qt::Key_Up) << true
                                                           << QStringList {};
    QTest::newRow("Down on the last: nothing, but handled") << abc << u"c"_s << int(Qt::Key_Down) << true
                                                            << QStringList {};
    QTest::newRow("Home on the first") << abc << u"a"_s << int(Qt::Key_Home) << true << QStringList {};
    QTest::newRow("other keys pass") << abc << u"a"_s << int(Qt::Key_Right) << false << QStringList {};
}

void TestKeyboardListNavigation::keys()
{
    QFETCH(QStringList, ids);
    QFETCH(QString, selection);
    QFETCH(int, key);
    QFETCH(bool, handled);
    QFETCH(QStringList, selected);
    NavigatedList list(ids);
    // Set on the navigation directly, so the starting row isn't recorded and the list holds only
    // what the key caused.
    if (!selection.isEmpty()) {
        list.navigation->setSelection(selection);
    }
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    // Called through QObject, where eventFilter() is public, to get its answer itself: true means
    // the key goes no further.
    QCOMPARE(static_cast<QObject *>(list.navigation)->eventFilter(list.area, &press), handled);
    QCOMPARE(list.selected, selected);
}

void TestKeyboardListNavigation::rowsChangeUnderTheCursor()
{
    NavigatedList list({ u"a"_s, u"b"_s, u"c"_s });
    list.navigation->setSelection(u"b"_s);
    list.navigation->setIDs({ u"a"_s, u"x"_s, u"b"_s, u"c"_s }); // a row added before it
    // b has moved from index 1 to 2, so one step back is 1, which is x. Counting from the old
    // index would give a.
    QVERIFY(list.navigation->move(list.navigation->index(-1)));
    QCOMPARE(list.selected, QStringList { u"x"_s });
}

void TestKeyboardListNavigation::clickFocusesTheListFirst()
{
    NavigatedList list({ u"a"_s, u"b"_s, u"c"_s });
    list.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list.window));
    list.window.activateWindow();
    // The focus has to start elsewhere, or the later check that a click brings it to the list
    // would prove nothing.
    list.field->setFocus();
    QTRY_VERIFY(list.field->hasFocus());

    bool focusedFirst = false;
    AutoSelectableRow *b = list.rows[u"b"_s];
    // Its action notes whether the list has the focus at the moment it runs, which shows the
    // order: focus first, then action. The probe doesn't call select(), so no id is recorded yet
    // when b is clicked.
    auto probe = new AutoSelectableRow(new QLabel(u"probe"_s), [&] { focusedFirst = list.area->hasFocus(); }, list.page);
    list.page->layout()->addWidget(probe);
    QTest::mouseClick(probe, Qt::LeftButton);
    QVERIFY(focusedFirst);

    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(list.selected, QStringList { u"b"_s });
    QTest::keyClick(list.area, Qt::Key_Down);
    QCOMPARE(list.selected, (QStringList { u"b"_s, u"c"_s }));

    // A row outside any navigated list only runs its action.
    bool ran = false;
    AutoSelectableRow lone(new QLabel(u"alone"_s), [&] { ran = true; });
    QCOMPARE(KeyboardListNavigation::around(&lone), nullptr);
    lone.click();
    QVERIFY(ran);
}

void TestKeyboardListNavigation::scrollsTheRowIntoView()
{
    QStringList ids;
    for (int i = 0; i < 20; ++i) {
        ids.append(QString::number(i));
    }
    NavigatedList list(ids);
    list.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list.window));
    QCOMPARE(list.area->verticalScrollBar()->value(), 0);
    QVERIFY(list.navigation->move(19));
    // Index 19 is the last of the twenty ids. The scroll position is polled, as it may change only
    // once events are handled.
    QTRY_VERIFY(list.area->verticalScrollBar()->value() > 0);
    const int bottom = list.area->verticalScrollBar()->value();
    QVERIFY(list.navigation->move(30)); // clamped, the same row: no select, still in view
    QCOMPARE(list.selected, QStringList { u"19"_s });
    QCOMPARE(list.area->verticalScrollBar()->value(), bottom);
}

VRK_TEST_MAIN(TestKeyboardListNavigation)
#include "TestKeyboardListNavigation.moc"
