/*
 * Lays out blocks of known size in the two layouts and compares the resulting geometry with sums
 * worked out by hand. No window is shown: each test asks the layout for its height at a given
 * width and then sets that geometry directly, which places the blocks at once.
 */
#include <QTest>
#include <QWidget>

#include "shared/AdaptiveGridLayout.h"
#include "shared/FlowLayout.h"
#include "support/TestMain.h"

using namespace Qt::StringLiterals;
using vantrelisk::AdaptiveGridLayout;
using vantrelisk::FlowLayout;

namespace
{

// A widget of a fixed size hint, as a filter's segment is.
class Block final : public QWidget
{
public:
    Block(int width, QWidget *parent)
        : QWidget(parent)
        , m_width(width)
    {
    }
    QSize sizeHint() const override { return { m_width, 20 }; }

private:
    int m_width;
};

}

// Items that outgrow their row go on over more lines, each at its own size; a few cards share the row's width.
class TestFlowLayouts final : public QObject
{
    Q_OBJECT

private slots:
    void flowWrapsWithoutSqueezing_data();
    void flowWrapsWithoutSqueezing();
    void fewCardsShareTheRow_data();
    void fewCardsShareTheRow();
};

void TestFlowLayouts::flowWrapsWithoutSqueezing_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("lines");
    // With gaps of 4, three blocks need 3 * 100 + 2 * 4 = 308 pixels and two need 204. So 400
    // holds all three, 250 holds two, and 110 holds one a line.
    QTest::newRow("all fit") << 400 << 1;
    QTest::newRow("the third goes on") << 250 << 2;
    QTest::newRow("one a line") << 110 << 3;
    QTest::newRow("narrower than an item") << 60 << 3; // each whole, on a line of its own
}

void TestFlowLayouts::flowWrapsWithoutSqueezing()
{
    QFETCH(int, width);
    QFETCH(int, lines);
    QWidget host;
    auto *flow = new FlowLayout(4, 6, &host);
    const QList<int> widths { 100, 100, 100 };
    QList<Block *> blocks;
    for (const int w : widths) {
        blocks << new Block(w, &host);
        flow->addWidget(blocks.back());
    }
    // Each line is 20 high with 6 between lines: two lines make 46 and three make 72.
    QCOMPARE(flow->heightForWidth(width), lines * 20 + (lines - 1) * 6);
    flow->setGeometry(QRect(0, 0, width, flow->heightForWidth(width)));
    // Blocks on one line share their top, so the number of different tops is the number of lines.
    QSet<int> tops;
    for (int i = 0; i < blocks.size(); ++i) {
        QCOMPARE(blocks[i]->geometry().size(), QSize(widths[i], 20));
        tops.insert(blocks[i]->geometry().top());
    }
    QCOMPARE(tops.size(), lines);
    // The layout may not ask for less than its widest block, or that block would be cut off.
    QVERIFY(flow->minimumSize().width() >= 100);
}

void TestFlowLayouts::fewCardsShareTheRow_data()
{
    QTest::addColumn<bool>("spreads");
    QTest::addColumn<int>("cards");
    QTest::addColumn<int>("cardWidth");
    // 1000 px hold three columns of at least 280 px, 326 px each.
    QTest::newRow("a column's width beside empty columns") << false << 2 << 326;
    // Two cards with one gap of 10 share the row: (1000 - 10) / 2 = 495. Five cards outnumber the
    // three columns, so spreading changes nothing and they keep (1000 - 20) / 3 = 326.
    QTest::newRow("two cards sharing the row") << true << 2 << 495;
    QTest::newRow("as many as fit: columns as before") << true << 5 << 326;
}

void TestFlowLayouts::fewCardsShareTheRow()
{
    QFETCH(bool, spreads);
    QFETCH(int, cards);
    QFETCH(int, cardWidth);
    QWidget host;
    auto *grid = new AdaptiveGridLayout(280, 10000, 10, &host);
    grid->setSpreadsFewItems(spreads);
    QList<Block *> blocks;
    for (int i = 0; i < cards; ++i) {
        // The blocks ask for 200, less than the 280 minimum, so the widths checked come from the
        // grid and not from the blocks.
        blocks << new Block(200, &host);
        grid->addWidget(blocks.back());
    }
    grid->setGeometry(QRect(0, 0, 1000, grid->heightForWidth(1000)));
    QCOMPARE(blocks.front()->width(), cardWidth);
}

VRK_TEST_MAIN(TestFlowLayouts)
#include "TestFlowLayouts.moc"
