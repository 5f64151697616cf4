/*
 * Checks how a schedule's action is read into a command and written back as an action under an API
 * key. Reading brings values to whole percents and seconds, so the written body may differ from
 * the one read, but a second read has to give the same content and group. An action the command
 * cannot express in full is refused rather than shortened. A separate test sets command fields
 * directly to reach values at and beyond their limits.
 */
#include <QTest>

#include "pellanor/v1/V1ScheduleCommand.h"
#include "pellanor/v1/V1TestSupport.h"
#include "support/DrainPostedEvents.h"

using namespace pellanor;
using v1test::json;

class TestV1ScheduleCommand : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void readAndWrittenBack_data();
    void readAndWrittenBack();
    void writing();
};

void TestV1ScheduleCommand::readAndWrittenBack_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("written"); // empty: no command
    // The address may carry the /api/KEY prefix, as here, or start at /groups. A fade of 40 tenths
    // is exactly 4 seconds and so comes back unchanged.
    QTest::newRow("scene with fade") << u"PUT"_qs << u"/api/KEY/groups/0/action"_qs
                                     << QByteArray(R"({"scene": "abc", "transitiontime": 40})")
                                     << QByteArray(R"({"scene": "abc", "transitiontime": 40})");
    // The method is matched without regard to case; writing gives it in capitals. No fade was
    // given, so none is added.
    QTest::newRow("full brightness") << u"put"_qs << u"/groups/3/action"_qs << QByteArray(R"({"on": true, "bri": 254})")
                                     << QByteArray(R"({"on": true, "bri": 254})");
    // A bri of 1 reads as 1 percent, and 1 percent of 254 is 2.54, written as 3. The missing "on"
    // is added, since brightness implies it.
    QTest::newRow("lowest brightness") << u"PUT"_qs << u"/groups/3/action"_qs << QByteArray(R"({"bri": 1})")
                                       << QByteArray(R"({"on": true, "bri": 3})");
    QTest::newRow("brightness and warmth")
        << u"PUT"_qs << u"/groups/3/action"_qs << QByteArray(R"({"bri": 127, "ct": 366})")
        << QByteArray(R"({"on": true, "bri": 127, "ct": 366})");
    // Fades are kept in whole seconds: 25 tenths become 2 seconds and are written as 20.
    QTest::newRow("fade rounds down") << u"PUT"_qs << u"/groups/3/action"_qs
                                      << QByteArray(R"({"on": false, "transitiontime": 25})")
                                      << QByteArray(R"({"on": false, "transitiontime": 20})");
    // Both alert values read as the same blink, so the long form comes back as the short one.
    QTest::newRow("long blink") << u"PUT"_qs << u"/groups/3/action"_qs << QByteArray(R"({"alert": "lselect"})")
                                << QByteArray(R"({"alert": "select"})");
    QTest::newRow("blink drops its fade")
        << u"PUT"_qs << u"/groups/3/action"_qs << QByteArray(R"({"alert": "select", "transitiontime": 30})")
        << QByteArray(R"({"alert": "select"})");
    // Each key is known by itself, but off together with a brightness is no single command, so
    // nothing is read.
    QTest::newRow("off with brightness") << u"PUT"_qs << u"/groups/3/action"_qs
                                         << QByteArray(R"({"on": false, "bri": 100})") << QByteArray();
    QTest::newRow("scene with on") << u"PUT"_qs << u"/groups/3/action"_qs
                                   << QByteArray(R"({"on": true, "scene": "abc"})") << QByteArray();
    // One key the command has no place for is enough to refuse the body, even though "on" alone
    // would be readable.
    QTest::newRow("effect") << u"PUT"_qs << u"/groups/3/action"_qs
                            << QByteArray(R"({"on": true, "effect": "colorloop"})") << QByteArray();
    // A string is not converted to a number, and a bad fade refuses the action instead of being
    // left out.
    QTest::newRow("fade not a number") << u"PUT"_qs << u"/groups/3/action"_qs
                                       << QByteArray(R"({"on": true, "transitiontime": "4"})") << QByteArray();
    QTest::newRow("POST") << u"POST"_qs << u"/groups/3/action"_qs << QByteArray(R"({"on": true})") << QByteArray();
    QTest::newRow("a light") << u"PUT"_qs << u"/lights/1/state"_qs << QByteArray(R"({"on": true})") << QByteArray();
    // The path has to end at "action"; a matching beginning is not enough.
    QTest::newRow("extra piece") << u"PUT"_qs << u"/groups/1/action/extra"_qs << QByteArray(R"({"on": true})")
                                 << QByteArray();
    QTest::newRow("brightness beyond 64 bits")
        << u"PUT"_qs << u"/groups/1/action"_qs << QByteArray(R"({"bri": 1e30})") << QByteArray();
}

void TestV1ScheduleCommand::readAndWrittenBack()
{
    QFETCH(QString, method);
    QFETCH(QString, address);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, written);
    const auto command = V1ScheduleCommand::fromAction(
        V1Action::make(address.toStdString(), method.toStdString(), json(body.toStdString())));
    // An empty written column stands for a refusal, so a row must not leave it empty when a
    // command is expected.
    QCOMPARE(command.has_value(), !written.isEmpty());
    if (command) {
        const V1Action action = command->action("KEY");
        QCOMPARE(action.body, json(written.toStdString()));
        QCOMPARE(action.method, std::string("PUT"));
        // Rounding must settle after one pass, or each save would shift the value: bri 1 is
        // written as 3, which reads as 1 percent again.
        const auto again = V1ScheduleCommand::fromAction(action);
        QCOMPARE(again->what, command->what);
        QCOMPARE(again->groupID, command->groupID);
    }
}

void TestV1ScheduleCommand::writing()
{
    // Both values are below their range. 0 percent is written as the lowest brightness, 1, and the
    // fade of -3 seconds becomes 0. That 0 is still written, unlike a fade that was never set.
    const V1ScheduleCommand zero {
        .groupID = "2", .what = V1ScheduleCommand::Brightness { .percent = 0, .mirek = std::nullopt }, .fadeSeconds = -3
    };
    const V1Action action = zero.action("KEY");
    QCOMPARE(action.address, std::string("/api/KEY/groups/2/action"));
    QCOMPARE(action.body, json(R"({"on": true, "bri": 1, "transitiontime": 0})"));
    // A typed fade past what tenths of a second can count is held, not wrapped.
    const V1ScheduleCommand endless { .groupID = "2", .what = V1ScheduleCommand::On {}, .fadeSeconds = INT64_MAX };
    // Seconds are multiplied by 10 on writing. Wrapped to 64 bits, this product would be -10, so a
    // positive result is enough to tell holding from wrapping.
    QVERIFY(*endless.action("KEY").body.find("transitiontime")->intValue() > 0);
    // The other tests compare bodies; this one looks at the fields themselves. 127 of 254 is 50
    // percent, while ct 366 is taken over as mirek without conversion.
    const auto half
        = V1ScheduleCommand::fromAction(V1Action::make("/groups/1/action", "PUT", json(R"({"bri": 127, "ct": 366})")));
    QCOMPARE(half->what, V1ScheduleCommand::What(V1ScheduleCommand::Brightness { .percent = 50, .mirek = 366 }));
    QCOMPARE(half->groupID, std::string("1"));
}

VRK_TEST_GUILESS_MAIN(TestV1ScheduleCommand)
#include "TestV1ScheduleCommand.moc"
