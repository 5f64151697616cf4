#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include "app/TaskbarEntry.h"

using namespace vantrelisk;

// Where there is no X11 window to tell (here the offscreen platform; a Wayland session alike), the entry changes
// nothing, fails nothing and says so once.
class TestTaskbarEntryOffscreen final : public QObject
{
    Q_OBJECT

private slots:
    void saysOnceThatTheWindowStays();
};

void TestTaskbarEntryOffscreen::saysOnceThatTheWindowStays()
{
    QWidget window;
    TaskbarEntry entry(window, true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QRegularExpression stays(QStringLiteral("stays in the taskbar"));
    QTest::ignoreMessage(QtWarningMsg, stays);
    entry.setListed(false);
    QTest::failOnWarning(stays);
    entry.setListed(true);
    entry.setListed(false);
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!entry.isListed());
}

VRK_TEST_MAIN(TestTaskbarEntryOffscreen)
#include "TestTaskbarEntryOffscreen.moc"
