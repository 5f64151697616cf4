#include <QDataStream>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <thread>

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
    void aHandOverWaitsForTheVerdictOnItsLinks();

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
    first.answer(received.at(0).at(1).value<quint64>(), { QString(), QString() });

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

void TestSingleInstance::aHandOverWaitsForTheVerdictOnItsLinks()
{
    const QString key = freshKey();
    SingleInstance first(key);
    QVERIFY(!first.handOver({}));
    // The running copy follows the links later, as the router does, and answers once both are done.
    QObject::connect(&first, &SingleInstance::messagesReceived, &first, [&first](const QStringList &links, quint64 id) {
        QTimer::singleShot(50, &first, [&first, links, id] {
            first.answer(id, { QString(), u"Couldn't find room “Nowhere”."_s });
        });
    });
    // The later start blocks on its socket, so it runs beside the first one's event loop.
    QStringList failures;
    std::atomic<bool> handed = false;
    std::thread later([&] {
        SingleInstance second(key);
        handed = second.handOver({ u"vantrelisk://open/lights"_s, u"vantrelisk://room/Nowhere/on"_s }, 1000, &failures);
    });
    QTRY_VERIFY_WITH_TIMEOUT(handed.load(), 10'000);
    later.join();
    QCOMPARE(failures, (QStringList { QString(), u"Couldn't find room “Nowhere”."_s }));

    // A copy that never answers lets the start go after its wait, with nothing known to have failed.
    const QString quietKey = freshKey();
    SingleInstance quiet(quietKey);
    QVERIFY(!quiet.handOver({}));
    QStringList unknown;
    handed = false;
    std::thread impatient([&] {
        SingleInstance again(quietKey);
        handed = again.handOver({ u"vantrelisk://open/lights"_s }, 1000, &unknown, 200);
    });
    QTRY_VERIFY_WITH_TIMEOUT(handed.load(), 10'000);
    impatient.join();
    QCOMPARE(unknown, QStringList { QString() });
}

VRK_TEST_GUILESS_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
