/*
 * Checks two split views, one with a list beside its detail and one with a panel below its
 * content, from the pure size functions up to real mouse drags. A drag on the divider writes a
 * size to the settings, and the panes show that size held within their bounds, so the tests
 * compare the stored value and the pane geometry separately. Settings and hub are made anew for
 * each test row, and the splits are locals that are gone before `cleanup` takes the hub away.
 */
#include <QAccessible>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "shared/MasterDetailSplit.h"
#include "support/Shots.h"

using namespace vrktest;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using pellanor::Setting;
using vantrelisk::BottomPanelSplit;
using vantrelisk::MasterDetailSplit;

class TestMasterDetailSplit : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls `init` before and `cleanup` after each test function, and for data-driven ones
    // around each row.
    void init();
    void cleanup();
    void masterWidth_data();
    void masterWidth();
    void bottomHeight_data();
    void bottomHeight();
    void noSettingShowsTheIdealWidth();
    void storedWidthOutsideBoundsIsShownClamped();
    void dragFollowsTheTotalTranslation();
    void smallMovementIsNoDrag();
    void doubleClickRestoresTheIdealWidth();
    void narrowWindowKeepsBothBounds();
    void splitsSharingAnIdFollowEachOther();
    void dividerIsHiddenAndShowsTheResizeCursor();
    void bottomPanelDragsUpToGrow();
    void shortBottomSplitKeepsTheMinimum();
    void shot();

private:
    // `from` and the points in `through` are in the divider's coordinates as they are at the
    // press, before any move shifts it.
    static void drag(QWidget *divider, QPoint from, const QList<QPoint> &through);
    static QWidget *pane(const QString &text, QColor color);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<vantrelisk::SplitSettingsHub> m_hub;
};

void TestMasterDetailSplit::init()
{
    // An ini file in a fresh temporary directory starts without keys, so a test sees only the
    // sizes it stores itself, and the user's own settings stay untouched.
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<QSettings>(m_dir->filePath(u"settings.ini"_s), QSettings::IniFormat);
    m_hub = std::make_unique<vantrelisk::SplitSettingsHub>(*m_settings);
}

void TestMasterDetailSplit::cleanup()
{
    // The order matters: the hub was built on the settings, and QSettings writes its pending
    // changes to the file when destroyed, which needs the directory to be there still.
    m_hub.reset();
    m_settings.reset();
    m_dir.reset();
    testsupport::drainPostedEvents();
}

QWidget *TestMasterDetailSplit::pane(const QString &text, QColor color)
{
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    // A label does not paint its Window colour by itself; without the auto fill the palette set
    // below would not show.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, color);
    label->setPalette(palette);
    return label;
}

void TestMasterDetailSplit::drag(QWidget *divider, QPoint from, const QList<QPoint> &through)
{
    // The divider moves with the pane it resizes: the drag is measured in global coordinates from the press.
    const QPointF origin = divider->mapToGlobal(QPointF(from));
    QTest::mousePress(divider, Qt::LeftButton, {}, from);
    for (const QPoint &p : through) {
        const QPointF global = origin + QPointF(p - from);
        // The local position is worked out again for each move, since the previous one may have
        // shifted the divider. A move has no button that caused it, hence NoButton, while the held
        // left button is given in the button state.
        QMouseEvent move(QEvent::MouseMove, divider->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, {});
        // `sendEvent` delivers at once, so the divider has handled one move before the next
        // position is mapped.
        QCoreApplication::sendEvent(divider, &move);
    }
    QTest::mouseRelease(divider, Qt::LeftButton, {}, from);
}

void TestMasterDetailSplit::masterWidth_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("width");
    QTest::newRow("inside") << 300.0 << 220.0 << 420.0 << 300.0;
    QTest::newRow("below the minimum") << 100.0 << 220.0 << 420.0 << 220.0;
    QTest::newRow("above the maximum") << 900.0 << 220.0 << 420.0 << 420.0;
    // With crossed bounds the maximum wins: 100 raised to 500 and then cut to 420 gives 420, while
    // the opposite order would give 500.
    QTest::newRow("minimum above maximum gives the maximum") << 100.0 << 500.0 << 420.0 << 420.0;
}

void TestMasterDetailSplit::masterWidth()
{
    QFETCH(double, stored);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, width);
    QCOMPARE(vantrelisk::masterDetailWidth(stored, min, max), width);
}

void TestMasterDetailSplit::bottomHeight_data()
{
    QTest::addColumn<double>("stored");
    QTest::addColumn<double>("available");
    QTest::addColumn<double>("shown");
    QTest::newRow("inside") << 300.0 << 800.0 << 300.0;
    QTest::newRow("below the minimum") << 50.0 << 800.0 << 140.0;
    // 800 - 200 leaves 600 for the panel, less than the 700 stored.
    QTest::newRow("leaves the top its minimum") << 700.0 << 800.0 << 600.0;
    // 250 - 200 would leave only 50, so the panel's minimum of 140 wins over the top's 200.
    QTest::newRow("too short for both: the minimum") << 300.0 << 250.0 << 140.0;
}

void TestMasterDetailSplit::bottomHeight()
{
    QFETCH(double, stored);
    QFETCH(double, available);
    QFETCH(double, shown);
    QCOMPARE(vantrelisk::bottomPanelHeight(stored, available, 200, 140), shown);
    // a drag from there may store less than the minimum when the view is short; it is shown as the minimum
    QCOMPARE(vantrelisk::draggedBottomHeight(300, 0, 250, 200, 140), 50.0);
    // A negative translation is a move up and makes the panel taller: 300 + 100 = 400, still under
    // the limit of 800 - 200 = 600.
    QCOMPARE(vantrelisk::draggedBottomHeight(300, -100, 800, 200, 140), 400.0);
}

void TestMasterDetailSplit::noSettingShowsTheIdealWidth()
{
    MasterDetailSplit split(*m_hub, u"explorer"_s, pane(u"list"_s, Qt::white), pane(u"detail"_s, Qt::white),
        { .minWidth = 200, .idealWidth = 240, .maxWidth = 340, .minDetailWidth = 360 });
    split.resize(900, 400);
    split.show();
    QCOMPARE(split.storedWidth().key(), u"split.explorer.width"_s);
    QCOMPARE(split.listWidth(), 240.0);
    // Without a name `findChild` gives the first label it meets, which is expected to be the list
    // pane.
    QCOMPARE(split.findChild<QLabel *>()->geometry(), QRect(0, 0, 240, 400));
    // Showing the ideal width must not store it; the key stays absent until something sets a
    // width.
    QVERIFY(!m_settings->contains(u"split.explorer.width"_s));
}

void TestMasterDetailSplit::storedWidthOutsideBoundsIsShownClamped()
{
    m_settings->setValue(u"split.motion.width"_s, 1000.0);
    auto *list = pane(u"list"_s, Qt::white);
    auto *detail = pane(u"detail"_s, Qt::white);
    MasterDetailSplit split(*m_hub, u"motion"_s, list, detail,
        { .minWidth = 250, .idealWidth = 280, .maxWidth = 380, .minDetailWidth = 360 });
    split.resize(1000, 300);
    split.show();
    QCOMPARE(list->width(), 380);
    // The list takes 0 to 379 and the line column 380, so the detail starts at 381 and gets 1000 -
    // 381 = 619.
    QCOMPARE(detail->geometry(), QRect(381, 0, 619, 300));
    QCOMPARE(m_settings->value(u"split.motion.width"_s).toDouble(), 1000.0); // unchanged until a drag
}

void TestMasterDetailSplit::dragFollowsTheTotalTranslation()
{
    auto *list = pane(u"list"_s, Qt::white);
    MasterDetailSplit split(*m_hub, u"switches"_s, list, pane(u"detail"_s, Qt::white),
        { .minWidth = 260, .idealWidth = 290, .maxWidth = 400, .minDetailWidth = 360 });
    split.resize(1000, 300);
    split.show();
    QWidget *divider = split.findChild<QWidget *>(u"divider"_s);
    const QPoint at(4, 100);
    const QPointF origin = divider->mapToGlobal(QPointF(at));
    QList<double> stored;
    QTest::mousePress(divider, Qt::LeftButton, {}, at);
    // Offsets are from the press, not from the previous step. From 290 they ask for 340, 490, 440,
    // 350 and 190, which the bounds 260 to 400 turn into the list compared below. The third step
    // tells the two readings apart: adding up steps from the capped 400 would give 350 there, not
    // 400. The moves are sent here rather than through `drag` because the setting is read after
    // each one.
    for (int dx : { 50, 200, 150, 60, -100 }) {
        const QPointF global = origin + QPointF(dx, 0);
        QMouseEvent move(QEvent::MouseMove, divider->mapFromGlobal(global), global, Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(divider, &move);
        stored.append(m_settings->value(u"split.switches.width"_s).toDouble());
    }
    QTest::mouseRelease(divider, Qt::LeftButton, {}, at);
    // Past the maximum it stops there, and coming back moves at once: each step is the start width plus the
    // translation of the whole drag so far.
    QCOMPARE(stored, (QList<double> { 340, 400, 400, 350, 260 }));
    QCOMPARE(list->width(), 260);
}

void TestMasterDetailSplit::smallMovementIsNoDrag()
{
    MasterDetailSplit split(*m_hub, u"sensors"_s, pane(u"list"_s, Qt::white), pane(u"detail"_s, Qt::white));
    split.resize(900, 300);
    split.show();
    // The only move goes to the press point itself, a translation of zero, and must leave the
    // setting unwritten.
    drag(split.findChild<QWidget *>(u"divider"_s), QPoint(4, 50), { QPoint(4, 50) });
    QVERIFY(!m_settings->contains(u"split.sensors.width"_s));
}

void TestMasterDetailSplit::doubleClickRestoresTheIdealWidth()
{
    m_settings->setValue(u"split.sceneEditor.width"_s, 355.0);
    auto *list = pane(u"list"_s, Qt::white);
    MasterDetailSplit split(*m_hub, u"sceneEditor"_s, list, pane(u"detail"_s, Qt::white),
        { .minWidth = 220, .idealWidth = 260, .maxWidth = 360, .minDetailWidth = 440 });
    split.resize(1000, 300);
    split.show();
    // 355 lies within 220 to 360 and is shown as stored, so the 260 after the double click can
    // only come from the reset.
    QCOMPARE(list->width(), 355);
    QTest::mouseDClick(split.findChild<QWidget *>(u"divider"_s), Qt::LeftButton, {}, QPoint(4, 10));
    // The ideal width is written as a value; the key is not removed.
    QCOMPARE(m_settings->value(u"split.sceneEditor.width"_s).toDouble(), 260.0);
    QCOMPARE(list->width(), 260);
}

void TestMasterDetailSplit::narrowWindowKeepsBothBounds()
{
    auto *list = pane(u"list"_s, Qt::white);
    auto *detail = pane(u"detail"_s, Qt::white);
    MasterDetailSplit split(*m_hub, u"resources.types"_s, list, detail,
        { .minWidth = 180, .idealWidth = 210, .maxWidth = 280, .minDetailWidth = 600 });
    // The hint counts the ideal width of the list, 210, and not its minimum of 180, plus the line
    // and the detail's minimum: 811 in all.
    QCOMPARE(split.minimumSizeHint().width(), 210 + 1 + 600);
    split.resize(500, 300);
    split.show();
    // At 500 points there is no room for both, yet neither pane shrinks: the list keeps its ideal
    // width and the detail its minimum.
    QCOMPARE(list->width(), 210);
    QCOMPARE(detail->width(), 600);
}

void TestMasterDetailSplit::splitsSharingAnIdFollowEachOther()
{
    auto *listA = pane(u"a"_s, Qt::white);
    auto *listB = pane(u"b"_s, Qt::white);
    MasterDetailSplit a(*m_hub, u"backupdiff"_s, listA, pane(u"detail"_s, Qt::white),
        { .minWidth = 280, .idealWidth = 320, .maxWidth = 420, .minDetailWidth = 360 });
    MasterDetailSplit b(*m_hub, u"backupdiff"_s, listB, pane(u"detail"_s, Qt::white),
        { .minWidth = 280, .idealWidth = 320, .maxWidth = 420, .minDetailWidth = 360 });
    for (MasterDetailSplit *split : { &a, &b }) {
        split->resize(1000, 300);
        split->show();
    }
    // Only the first split is dragged, by 44 - 4 = 40 points, taking 320 to 360. The second has
    // the same hub and the same id, hence the same setting, and must show the new width too.
    drag(a.findChild<QWidget *>(u"divider"_s), QPoint(4, 50), { QPoint(44, 50) });
    QCOMPARE(listA->width(), 360);
    QCOMPARE(listB->width(), 360);
}

void TestMasterDetailSplit::dividerIsHiddenAndShowsTheResizeCursor()
{
    MasterDetailSplit split(*m_hub, u"explorer"_s, pane(u"list"_s, Qt::white), pane(u"detail"_s, Qt::white));
    split.resize(900, 300);
    split.show();
    QWidget *divider = split.findChild<QWidget *>(u"divider"_s);
    // No bounds are passed, so the 280 is the default ideal width. The grab area is wider than the
    // line it covers, with 3 points to the left of it and 4 to the right.
    QCOMPARE(divider->geometry(), QRect(280 - 3, 0, 8, 300)); // over the 1-point line at x = 280
    QCOMPARE(divider->cursor().shape(), Qt::SplitHCursor);
    QVERIFY(QAccessible::queryAccessibleInterface(divider)->state().invisible);
    QCOMPARE(split.cursor().shape(), Qt::ArrowCursor); // only over the divider
}

void TestMasterDetailSplit::bottomPanelDragsUpToGrow()
{
    // Nothing is stored under this key yet, so the setting's default of 300 is the height first
    // shown: 800 - 300 puts the panel at y = 500, with the line at 499 above it.
    const Setting<double> height(u"split.bottom.events"_s, 300);
    auto *top = pane(u"events"_s, Qt::white);
    auto *bottom = pane(u"detail"_s, Qt::white);
    BottomPanelSplit split(*m_hub, height, 200, 140, top, bottom);
    split.resize(600, 800);
    split.show();
    QCOMPARE(bottom->geometry(), QRect(0, 500, 600, 300));
    QCOMPARE(top->geometry(), QRect(0, 0, 600, 499));
    QWidget *divider = split.findChild<QWidget *>(u"divider"_s);
    QCOMPARE(divider->geometry(), QRect(0, 499 - 4, 600, 9));
    QCOMPARE(divider->cursor().shape(), Qt::SplitVCursor);

    // Measured from the press at y = 4, the moves are 100 and 604 points up. The first asks for
    // 400; the second asks for 904 and is cut to 800 - 200 = 600.
    drag(divider, QPoint(300, 4), { QPoint(300, -96), QPoint(300, -600) });
    QCOMPARE(height.read(*m_settings), 600.0); // at most what leaves the top its 200
    // The top's 200 points include the line, as the panel begins right at y = 200.
    QCOMPARE(bottom->geometry(), QRect(0, 200, 600, 600));
}

void TestMasterDetailSplit::shortBottomSplitKeepsTheMinimum()
{
    const Setting<double> height(u"split.bottom.events"_s, 300);
    auto *bottom = pane(u"detail"_s, Qt::white);
    BottomPanelSplit split(*m_hub, height, 200, 140, pane(u"events"_s, Qt::white), bottom);
    split.resize(600, 250);
    split.show();
    QCOMPARE(bottom->height(), 140);
    // The move is 36 points down. The limit on what a drag stores is 250 - 200 = 50 here, even
    // though that is less than the panel's minimum.
    drag(split.findChild<QWidget *>(u"divider"_s), QPoint(300, 4), { QPoint(300, 40) });
    QCOMPARE(height.read(*m_settings), 50.0); // stored below the minimum …
    QCOMPARE(bottom->height(), 140); // … and shown as the minimum
}

void TestMasterDetailSplit::shot()
{
    m_settings->setValue(u"split.shot.width"_s, 200.0);
    // A bottom panel split serves as the detail of the outer split, so one picture shows both
    // kinds. They store under different keys, and their sizes fit: 200 lies within 150 to 300, and
    // 120 within 80 to 320 - 100 = 220.
    auto *inner = new BottomPanelSplit(*m_hub, Setting<double>(u"split.shot.bottom"_s, 120), 100, 80,
        pane(u"detail"_s, QColor(250, 250, 250)), pane(u"bottom panel"_s, QColor(235, 240, 250)));
    MasterDetailSplit split(*m_hub, u"shot"_s, pane(u"list"_s, QColor(245, 245, 245)), inner,
        { .minWidth = 150, .idealWidth = 200, .maxWidth = 300, .minDetailWidth = 250 });
    split.resize(520, 320);
    split.show();
    saveShot(split, u"split-layouts"_s);
}

VRK_TEST_MAIN(TestMasterDetailSplit)
#include "TestMasterDetailSplit.moc"
