#include <QDataStream>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "platform/SingleInstance.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using vantrelisk::SingleInstance;

class TestSingleInstance final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void laterStartsHandOverToTheFirst();
    void oversizedHandOverIsRefused();

private:
    // A name no other run of the tests uses.
    static QString freshKey() { return u"test-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces); }
};

void TestSingleInstance::laterStartsHandOverToTheFirst()
{
    const QString key = freshKey();
    SingleInstance first(key);
    QVERIFY(!first.handOver({ u"vantrelisk://section/rooms"_s })); // nobody to take it: this copy listens
    QSignalSpy received(&first, &SingleInstance::messagesReceived);

    SingleInstance second(key);
    QVERIFY(second.handOver({ u"vantrelisk://section/rooms"_s, u"vantrelisk://all-off"_s }));
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.at(0).at(0).toStringList(),
        (QStringList { u"vantrelisk://section/rooms"_s, u"vantrelisk://all-off"_s }));

    SingleInstance third(key);
    QVERIFY(third.handOver({})); // a plain start asks for the window
    QTRY_COMPARE(received.count(), 2);
    QCOMPARE(received.at(1).at(0).toStringList(), QStringList());

    SingleInstance otherProfile(freshKey());
    QVERIFY(otherProfile.serverName() != first.serverName());
    QVERIFY(!otherProfile.handOver({}));
    QCOMPARE(received.count(), 2);
}

void TestSingleInstance::oversizedHandOverIsRefused()
{
    SingleInstance first(freshKey());
    QVERIFY(!first.handOver({}));
    QSignalSpy received(&first, &SingleInstance::messagesReceived);

    QLocalSocket socket;
    socket.connectToServer(first.serverName());
    QVERIFY(socket.waitForConnected(1000));
    QDataStream(&socket) << quint32(1u << 30); // announces a gigabyte
    socket.write(QByteArray(16, 'x'));
    QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState); // dropped, not buffered
    QCOMPARE(received.count(), 0);
}

VRK_TEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
