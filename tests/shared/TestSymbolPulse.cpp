#include <set>

#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QVBoxLayout>

#include "shared/SymbolPulse.h"
#include "shared/SymbolView.h"
#include "support/Contrast.h"
#include "support/DrainPostedEvents.h"
#include "support/PaintCount.h"
#include "support/Shots.h"
#include "support/TestMain.h"

using namespace Qt::StringLiterals;
using vantrelisk::SymbolPulse;
using vantrelisk::SymbolView;
using vantrelisk::Theme;

namespace
{

// A card that notes the region of every paint it is asked for.
class PaintedCard final : public QWidget
{
public:
    std::vector<QRegion> painted;

protected:
    void paintEvent(QPaintEvent *event) override { painted.push_back(event->region()); }
};

void settle()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

}

class TestSymbolPulse : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void cycleSteps();
    void repaintsOnlyTheSymbolAtItsSteps();
    void onAnOpaqueFaceRepaintsNothingBehind();
    void stillWhileNotOnScreen();
    void faintestStepShowsInEveryPalette();
};

void TestSymbolPulse::cycleSteps()
{
    QCOMPARE(SymbolPulse::opacityAt(0), 1.0);
    QCOMPARE(SymbolPulse::opacityAt(SymbolPulse::framesPerCycle / 2), SymbolPulse::faintest);
    QCOMPARE(SymbolPulse::opacityAt(SymbolPulse::framesPerCycle), 1.0); // the cycle starts again
    for (int frame = 1; frame <= SymbolPulse::framesPerCycle / 2; ++frame) {
        QVERIFY2(SymbolPulse::opacityAt(frame) < SymbolPulse::opacityAt(frame - 1), qPrintable(QString::number(frame)));
        QCOMPARE(SymbolPulse::opacityAt(SymbolPulse::framesPerCycle - frame), SymbolPulse::opacityAt(frame));
    }
    QCOMPARE(SymbolPulse::frameMs * SymbolPulse::framesPerCycle, SymbolPulse::cycleMs);
}

void TestSymbolPulse::repaintsOnlyTheSymbolAtItsSteps()
{
    PaintedCard card;
    card.resize(300, 120);
    auto *symbol = new SymbolView(u"figure.walk.motion"_s, QSize(16, 16), Theme::green, &card);
    symbol->move(40, 30);
    testsupport::PaintCount symbolPaints;
    symbol->installEventFilter(&symbolPaints);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    settle();
    QVERIFY(!symbol->isPulsing());
    card.painted.clear();
    symbolPaints.count = 0;

    symbol->setPulsing(true);
    QVERIFY(symbol->isPulsing());
    QVERIFY(symbol->pulse()->isAnimating());
    std::set<double> seen;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < SymbolPulse::cycleMs + SymbolPulse::frameMs / 2) {
        QTest::qWait(5);
        seen.insert(symbol->pulse()->opacity());
    }
    // A step at most every frame of the cycle, never a paint per display frame; and the opacity does swing.
    QVERIFY2(symbolPaints.count <= SymbolPulse::framesPerCycle + 2, qPrintable(QString::number(symbolPaints.count)));
    QVERIFY2(symbolPaints.count >= 3, qPrintable(QString::number(symbolPaints.count)));
    QVERIFY(seen.size() >= 3);
    QVERIFY(!card.painted.empty());
    for (const QRegion &region : card.painted) {
        QVERIFY2(QRegion(symbol->geometry()).contains(region.boundingRect()),
            qPrintable(u"card repainted at %1,%2 %3x%4"_s.arg(region.boundingRect().x())
                           .arg(region.boundingRect().y())
                           .arg(region.boundingRect().width())
                           .arg(region.boundingRect().height())));
    }

    symbol->setPulsing(false);
    QVERIFY(!symbol->pulse()->isAnimating());
    QCOMPARE(symbol->pulse()->opacity(), 1.0);
}

void TestSymbolPulse::onAnOpaqueFaceRepaintsNothingBehind()
{
    PaintedCard card;
    card.resize(300, 120);
    auto *symbol = new SymbolView(u"figure.walk.motion"_s, QSize(16, 16), Theme::green, &card);
    symbol->move(40, 30);
    symbol->setFace(QColor(40, 200, 90, 128)); // see-through: the card still draws under it
    QVERIFY(!symbol->isOpaque());
    symbol->setFace(QColor(40, 200, 90));
    QVERIFY(symbol->isOpaque());
    testsupport::PaintCount symbolPaints;
    symbol->installEventFilter(&symbolPaints);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    settle();
    card.painted.clear();
    symbolPaints.count = 0;

    symbol->setPulsing(true);
    QTRY_VERIFY(symbolPaints.count >= 3);
    QVERIFY(card.painted.empty());
    QCOMPARE(vrktest::rendered(*symbol).pixelColor(0, 0), QColor(40, 200, 90)); // its corner shows the face
    symbol->setPulsing(false);
}

void TestSymbolPulse::stillWhileNotOnScreen()
{
    QWidget window;
    window.resize(300, 200);
    auto *column = new QVBoxLayout(&window);
    auto *page = new QWidget(&window);
    column->addWidget(page);
    auto *symbol = new SymbolView(u"figure.walk.motion"_s, QSize(16, 16), Theme::green, page);
    symbol->setPulsing(true); // before it is shown: nothing to draw yet
    QVERIFY(!symbol->pulse()->isAnimating());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    settle();
    QVERIFY(symbol->pulse()->isAnimating());

    const auto stillFor = [&](int ms) {
        testsupport::PaintCount paints;
        symbol->installEventFilter(&paints);
        QTest::qWait(ms);
        symbol->removeEventFilter(&paints);
        return paints.count == 0;
    };

    page->hide(); // another page of the window shown
    settle();
    QVERIFY(!symbol->pulse()->isAnimating());
    page->show();
    settle();
    QVERIFY(symbol->pulse()->isAnimating());

    window.showMinimized();
    settle();
    QVERIFY(window.isMinimized());
    QVERIFY(!symbol->pulse()->isAnimating());
    QVERIFY(stillFor(3 * SymbolPulse::frameMs));
    window.showNormal();
    settle();
    QVERIFY(symbol->pulse()->isAnimating());

    window.hide();
    settle();
    QVERIFY(!symbol->pulse()->isAnimating());
    QVERIFY(symbol->isPulsing()); // still wanted, for when the window comes back
    window.show();
    settle();
    QVERIFY(symbol->pulse()->isAnimating());
}


void TestSymbolPulse::faintestStepShowsInEveryPalette()
{
    // One symbol through every palette in turn, as a desktop switching between light and dark shows it: at the
    // faintest step of its pulse it still stands out from its face, and it is drawn as a symbol that has only ever
    // pulsed in that palette is, whatever it found in the palettes before.
    QWidget card;
    card.resize(120, 80);
    auto *symbol = new SymbolView(u"figure.walk.motion"_s, QSize(16, 16), Theme::green, &card);
    symbol->move(20, 30);
    card.show();
    QVERIFY(QTest::qWaitForWindowExposed(&card));
    symbol->setPulsing(true);
    // Each palette after every other, so that what one palette's drawing found is never taken for the next's.
    const std::vector<std::pair<QString, QPalette>> each = vrktest::contrastPalettes();
    std::vector<std::pair<QString, QPalette>> palettes = each;
    palettes.insert(palettes.end(), each.rbegin() + 1, each.rend());
    for (const auto &[name, palette] : palettes) {
        card.setPalette(palette);
        symbol->setFace(palette.color(QPalette::Window));
        SymbolView fresh(u"figure.walk.motion"_s, QSize(16, 16), Theme::green, &card);
        fresh.move(60, 30);
        fresh.setFace(palette.color(QPalette::Window));
        fresh.show();
        fresh.setPulsing(true);
        QImage drawn;
        QImage freshDrawn;
        do {
            QTRY_COMPARE_WITH_TIMEOUT(symbol->pulse()->opacity(), SymbolPulse::faintest, 3 * SymbolPulse::cycleMs);
            drawn = vrktest::rendered(*symbol);
            freshDrawn = vrktest::rendered(fresh);
        } while (symbol->pulse()->opacity() != SymbolPulse::faintest); // the step moved on while it was drawn
        const auto [face, strongest] = vrktest::faceAndStrongest(drawn);
        QCOMPARE(face, palette.color(QPalette::Window));
        QVERIFY2(strongest >= Theme::minimumSymbolContrast, qPrintable(name + u": "_s + QString::number(strongest)));
        QVERIFY2(drawn == freshDrawn, qPrintable(name));
    }
}

VRK_TEST_MAIN(TestSymbolPulse)
#include "TestSymbolPulse.moc"
