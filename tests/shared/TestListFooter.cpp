/*
 * Pins down the geometry of a list's footer bar, the borderless look it gives to buttons put into
 * it, and how its own button type behaves when enabled and disabled. Each test builds its widgets
 * afresh, fills them and reads back positions, texts or flags, so no state passes between tests.
 * The last slot compares nothing and only saves a picture.
 */
#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "shared/ElidedLabel.h"
#include "shared/ListFooter.h"
#include "support/Shots.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using vantrelisk::ElidedLabel;
using vantrelisk::ListFooter;
using vantrelisk::ListFooterButton;

// Qt Test takes the private slots in the order they are declared; a `_data` slot supplies the rows
// for the slot of the same name, and `cleanup` runs after each row.
class TestListFooter : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void barLayout_data();
    void barLayout();
    void buttonsInTheBarAreBorderless();
    void footerButton_data();
    void footerButton();
    void shot();
};

void TestListFooter::barLayout_data()
{
    QTest::addColumn<QString>("status");
    QTest::newRow("no status") << QString();
    QTest::newRow("short status") << u"12 rules"_s;
    QTest::newRow("status too long for the bar")
        << u"Synchronising 128 rules, 42 schedules and 16 resource links with the bridge"_s;
}

void TestListFooter::barLayout()
{
    QFETCH(QString, status);
    ListFooter footer;
    auto *add = new ListFooterButton(u"plus"_s, u"Add Rule"_s, true, {});
    auto *remove = new ListFooterButton(u"minus"_s, u"Delete Rule"_s, true, {});
    footer.addLeading(add);
    footer.addLeading(remove);
    footer.setTrailingText(status);
    footer.resize(220, footer.sizeHint().height());
    footer.show();

    QCOMPARE(footer.height(), 31); // divider and the 30-point bar
    QCOMPARE(footer.findChild<QWidget *>(u"divider"_s)->geometry(), QRect(0, 0, 220, 1));
    QCOMPARE(footer.findChild<QWidget *>(u"bar"_s)->geometry(), QRect(0, 1, 220, 30));
    QCOMPARE(add->pos().x(), 8);
    QCOMPARE(remove->pos().x(), 8 + 22 + 2);

    auto *trailing = footer.findChild<ElidedLabel *>(u"trailing"_s);
    QCOMPARE(trailing->text(), status);
    // QRect::right() is x + width - 1, the last column inside the label, so this holds the label
    // to the 8-point margin to within one column.
    QVERIFY(trailing->geometry().right() <= 220 - 8);
    if (!status.isEmpty()) {
        // The - 1 turns right() into a count of free columns: the second button covers 32 to 53,
        // so the status may start at 62 at the earliest.
        QVERIFY(trailing->x() - remove->geometry().right() - 1 >= 8);
        QCOMPARE(trailing->height(), 30); // one line centred in the bar
    }
}

void TestListFooter::buttonsInTheBarAreBorderless()
{
    ListFooter footer;
    auto *push = new QPushButton(u"Add"_s);
    auto *tool = new QToolButton;
    footer.addLeading(push);
    footer.addLeading(tool);
    // Both flags are off in a newly made button, so finding them on shows that `addLeading` set
    // them.
    QVERIFY(push->isFlat());
    QVERIFY(tool->autoRaise());
}

void TestListFooter::footerButton_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("runs");
    QTest::newRow("enabled runs its action") << true << 1;
    QTest::newRow("disabled keeps its help, runs nothing") << false << 0;
}

void TestListFooter::footerButton()
{
    QFETCH(bool, enabled);
    QFETCH(int, runs);
    int ran = 0;
    // The action counts through a reference to `ran`, which therefore has to be declared before
    // the button and outlive it.
    ListFooterButton button(u"plus"_s, u"Add Schedule"_s, enabled, [&] { ++ran; });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(ran, runs);
    QCOMPARE(button.size(), QSize(22, 20));
    QCOMPARE(button.toolTip(), u"Add Schedule"_s);
    QCOMPARE(QAccessible::queryAccessibleInterface(&button)->text(QAccessible::Name), u"Add Schedule"_s);
    QCOMPARE(button.symbol(), u"plus"_s);
}

void TestListFooter::shot()
{
    QWidget sheet;
    auto *column = new QVBoxLayout(&sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Three lists, each with its footer, are stacked without gaps: (30 + 31) * 3 = 183 of the
    // sheet's 190 points.
    for (const QString &status :
        { u"12 rules"_s, QString(), u"Synchronising 128 rules, 42 schedules and 16 resource links"_s }) {
        auto *list = new QWidget(&sheet);
        list->setAutoFillBackground(true);
        list->setBackgroundRole(QPalette::Base);
        list->setFixedHeight(30);
        column->addWidget(list);
        auto *footer = new ListFooter(&sheet);
        footer->addLeading(new ListFooterButton(u"plus"_s, u"Add"_s, true, {}));
        footer->addLeading(new ListFooterButton(u"minus"_s, u"Delete"_s, false, {}));
        footer->setTrailingText(status);
        column->addWidget(footer);
    }
    sheet.resize(260, 190);
    sheet.show();
    saveShot(sheet, u"list-footer"_s);
}

VRK_TEST_MAIN(TestListFooter)
#include "TestListFooter.moc"
