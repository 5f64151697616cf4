#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>

#include "shared/SidePanel.h"

using namespace Qt::StringLiterals;
using vantrelisk::SidePanel;

namespace
{

// The tray's widths as it was drawn, and the widths drawn when each `settled` came.
class Drawn final : public QObject
{
public:
    explicit Drawn(SidePanel &side)
        : m_side(side)
    {
        side.tray()->installEventFilter(this);
        connect(&side, &SidePanel::settled, this, [this] { atSettled << (widths.isEmpty() ? -1 : widths.last()); });
    }

    QList<int> widths;
    QList<int> atSettled;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_side.tray() && event->type() == QEvent::Paint) {
            widths << m_side.tray()->width();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    SidePanel &m_side;
};

// On screen with the panel closed, as a view starts.
bool shownClosed(SidePanel &side)
{
    side.setPresented(false, false);
    side.resize(600, 300);
    side.show();
    return QTest::qWaitForWindowExposed(&side);
}

}

// Work that waits for the panel (filling it, which may be slow) waits for `settled`, which must come once per slide
// and only after the user saw the panel at rest.
class TestSidePanel final : public QObject
{
    Q_OBJECT

private slots:
    void settlesOnceTheOpenPanelWasDrawn();
    void closingOnTheWayInSettlesOnceClosed();
};

void TestSidePanel::settlesOnceTheOpenPanelWasDrawn()
{
    SidePanel side(new QLabel(u"content"_s), new QLabel(u"panel"_s), 200);
    QVERIFY(shownClosed(side));
    Drawn drawn(side);

    side.setPresented(true);
    QVERIFY(side.isSliding());
    // Asked again on the way, as a view does on every change it follows: the slide goes on rather than starting over,
    // which would put off its end for as long as changes come.
    auto *slide = side.findChild<QVariantAnimation *>();
    QTRY_VERIFY(slide->currentTime() > 0);
    const int sofar = slide->currentTime();
    side.setPresented(true);
    QVERIFY(slide->currentTime() >= sofar);

    QTRY_COMPARE(drawn.atSettled.size(), 1);
    QVERIFY(!side.isSliding());
    const int full = side.tray()->width();
    QVERIFY(full > 200);
    QCOMPARE(drawn.atSettled.first(), full); // what waited came after the panel was drawn at rest
}

void TestSidePanel::closingOnTheWayInSettlesOnceClosed()
{
    SidePanel side(new QLabel(u"content"_s), new QLabel(u"panel"_s), 200);
    QVERIFY(shownClosed(side));
    Drawn drawn(side);

    side.setPresented(true);
    side.setPresented(false);
    QVERIFY(side.isSliding());
    QTRY_COMPARE(drawn.atSettled.size(), 1);
    QVERIFY(!side.isSliding() && !side.tray()->isVisible());

    // Jumping to an end without a slide ends the one under way, and says so.
    side.setPresented(true);
    QVERIFY(side.isSliding());
    side.setPresented(false, false);
    QCOMPARE(drawn.atSettled.size(), 2);
    QVERIFY(!side.isSliding() && !side.tray()->isVisible());
}

VRK_TEST_MAIN(TestSidePanel)
#include "TestSidePanel.moc"
