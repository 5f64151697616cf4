/*
 * Tests two ways of fitting text into little room: shrinking column widths to an available total,
 * and cutting a long list of names to a few lines with a button for the rest. The column cases are
 * a table of inputs and expected widths run through one function. The list cases lay out a
 * NameList at a given width, read back how many names it shows, then open its popup to find the
 * whole list.
 */
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "shared/ColumnFit.h"
#include "shared/NameList.h"
#include "support/ClippedText.h"
#include "support/DrainPostedEvents.h"
#include "support/Shots.h"

using namespace Qt::StringLiterals;
using vantrelisk::NameList;

namespace
{

// Numbers from 1, so the name at index i ends in i + 1; the popup check below relies on that.
QStringList lamps(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i) {
        names << u"Hue ambiance lamp %1"_s.arg(i);
    }
    return names;
}

}

// Long lists of names stay a few lines tall, in their order, with the whole list a click away; and a table's
// columns give up width to stay within it.
class TestNameList final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void columnsWithin_data();
    void columnsWithin();
    void fewNamesShowWhole();
    void hundredsStayAFewLinesTall();
};

void TestNameList::columnsWithin_data()
{
    QTest::addColumn<std::vector<int>>("widths");
    QTest::addColumn<std::vector<int>>("minimum");
    QTest::addColumn<int>("available");
    QTest::addColumn<std::vector<int>>("fitted");
    QTest::newRow("fits already") << std::vector { 100, 50 } << std::vector { 60, 40 } << 200 << std::vector { 100, 50 };
    // 40 over; the spare widths 40 and 10 give up 32 and 8.
    QTest::newRow("in proportion to what is spare")
        << std::vector { 100, 50 } << std::vector { 60, 40 } << 110 << std::vector { 68, 42 };
    // The spare widths total 50 but 130 is asked for, so the result stays at 100, wider than the
    // 20 available.
    QTest::newRow("never below the minimums") << std::vector { 100, 50 } << std::vector { 60, 40 } << 20
                                              << std::vector { 60, 40 };
    // 30 is raised to 40, which makes the total 90, 5 over. The first column now has nothing to
    // spare, so the second gives up all 5.
    QTest::newRow("raised to the minimums first") << std::vector { 30, 50 } << std::vector { 40, 40 } << 85
                                                  << std::vector { 40, 45 };
    // 170 over among three equal columns is 56.67 each. Whole pixels cannot share that evenly, so
    // the first two give up 57 and the last 56, and the sum is exactly 100.
    QTest::newRow("rounding taken from the first") << std::vector { 90, 90, 90 } << std::vector { 0, 0, 0 } << 100
                                                   << std::vector { 33, 33, 34 };
}

void TestNameList::columnsWithin()
{
    QFETCH(std::vector<int>, widths);
    QFETCH(std::vector<int>, minimum);
    QFETCH(int, available);
    QFETCH(std::vector<int>, fitted);
    QCOMPARE(vantrelisk::columnsWithin(widths, minimum, available), fitted);
}

void TestNameList::fewNamesShowWhole()
{
    NameList list;
    list.resize(400, 60);
    list.setNames({ u"Desk & lamp"_s, u"Hall"_s, u"Porch"_s });
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // The ampersand has to stay single: doubled as for a mnemonic, it would make this comparison
    // fail.
    QCOMPARE(list.label()->text(), u"Desk & lamp, Hall, Porch"_s);
    QVERIFY(!list.showAllButton()->isVisible());
    QCOMPARE(list.shownCount(), qsizetype(3));
}

void TestNameList::hundredsStayAFewLinesTall()
{
    QWidget window;
    auto *list = new NameList(&window);
    list->setNames(lamps(500));
    window.resize(420, 400);
    // No layout manages the list, so its height is taken from heightForWidth by hand. The names
    // must be set first, as the height depends on them.
    list->setGeometry(0, 0, 420, list->heightForWidth(420));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const qsizetype shown = list->shownCount();
    QVERIFY(shown >= 3 && shown < 500);
    // The first names in their order, then "…": a prefix of the whole text.
    QCOMPARE(list->label()->text(), lamps(500).first(shown).join(u", "_s) + u", \u2026"_s);
    const int lineHeight = list->label()->fontMetrics().lineSpacing();
    QVERIFY2(list->label()->heightForWidth(420) <= NameList::maximumLines * lineHeight,
        qPrintable(QString::number(list->label()->heightForWidth(420))));
    QVERIFY(list->showAllButton()->isVisible());
    // The button states the full count, not the number left out.
    QCOMPARE(list->showAllButton()->text(), u"Show All 500"_s);
    VERIFY_NO_CLIPPED_TEXT(window);
    vrktest::saveShot(window, u"name-list-500"_s);

    // Narrower, fewer names; the whole list one click away, all of it in order.
    list->setGeometry(0, 0, 240, list->heightForWidth(240));
    // The same names at 240 instead of 420 pixels: the count shown has to be worked out anew on a
    // resize, not kept from the first layout.
    QVERIFY(list->shownCount() < shown);
    list->showAllButton()->click();
    QVERIFY(list->popup());
    auto *all = list->popup()->findChild<QListWidget *>();
    QCOMPARE(all->count(), 500);
    QCOMPARE(all->item(0)->text(), u"Hue ambiance lamp 1"_s);
    QCOMPARE(all->item(499)->text(), u"Hue ambiance lamp 500"_s);
    // 500 rows would run far past the screen, so the popup is held to half the available height.
    QVERIFY(list->popup()->height() <= list->screen()->availableGeometry().height() / 2);
}

VRK_TEST_MAIN(TestNameList)
#include "TestNameList.moc"
