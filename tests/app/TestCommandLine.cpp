/*
 * Checks how command-line arguments are read, first by calling the parsing functions directly,
 * then by running the built program as a child process. The direct tests cover profile names,
 * links, intent words, the kind of launch and the exit status for links handed over. The last two
 * tests go through runProgram, which returns each copy's exit status and output. The refused
 * intent also needs a private bus, where RefusingIntents answers the child from this process, so
 * the event loop here must keep turning while the child runs.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QDBusContext>
#include <QProcess>
#include <QTest>
#include <QTextStream>

#include "app/CommandLine.h"
#include "pellanor/store/AppProfile.h"
#include "support/PrivateBus.h"

using namespace Qt::StringLiterals;
using pellanor::AppProfile;

namespace
{

// The running program's scripted actions, as far as a refusal goes.
class RefusingIntents final : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.zerkavo.Vantrelisk.Intents")

public slots:
    // D-Bus finds an exported slot by its name and argument types, here a string and an int, so
    // changing either one changes what callers can reach.
    void SetLightsBrightness(const QString &, int)
    {
        // The error reply takes the place of the normal empty one. Its text must match the
        // sentence that aRefusedIntentPrintsOnlyItsSentence expects on standard error.
        sendErrorReply(QDBusError::InvalidArgs, u"The brightness must be a whole number from 0 to 100."_s);
    }
};

struct Run
{
    // Stays -1 for a run that crashed or was cut off, so it can't be mistaken for the 0 or 1 the
    // tests expect.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// The program itself, `copies` at once, while this thread's event loop keeps turning (a bus service of the test
// may have to answer).
QList<Run> runProgram(const QStringList &arguments, const QProcessEnvironment &environment, int copies = 1)
{
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 0; i < copies; ++i) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProcessEnvironment(environment);
        // Returns without waiting for the child to end, so the copies overlap.
        processes.back()->start(QStringLiteral(VRK_PROGRAM), arguments);
    }
    // One limit of 60 seconds covers all copies together, not each in turn. A blocking wait here
    // would stop this thread from answering the children's bus calls.
    const bool ended = QTest::qWaitFor(
        [&] {
            return std::all_of(processes.begin(), processes.end(),
                [](const auto &process) { return process->state() == QProcess::NotRunning; });
        },
        60'000);
    QList<Run> runs;
    for (const auto &process : processes) {
        // After a timeout the remaining children are killed and waited for, so none is still
        // running when its QProcess is destroyed.
        if (!ended) {
            process->kill();
            process->waitForFinished();
        }
        // The && binds before the ?:, so a timeout gives every copy -1, even one that had ended by
        // itself. What each had printed is still returned.
        runs.append({ process->exitStatus() == QProcess::NormalExit && ended ? process->exitCode() : -1,
            process->readAllStandardOutput(), process->readAllStandardError() });
    }
    return runs;
}

}

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void profileNames_data();
    void profileNames();
    void urlArguments();
    void intentWords();
    void launchRequests_data();
    void launchRequests();
    void handedOverLinksSetTheExitStatus();
    void helpPrintsTheUsageWithoutAWindow();
    void aRefusedIntentPrintsOnlyItsSentence();
};

// Each row starts with the program's name, as argv does. Refused rows leave the last three columns
// empty because the test returns before it reads them.
void TestCommandLine::profileNames_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("settings");
    const QString main = u"vantrelisk"_s;
    QTest::newRow("main") << QStringList { main } << true << u"Vantrelisk"_s << u"io.zerkavo.vantrelisk.bridge"_s
                          << u"vantrelisk"_s;
    QTest::newRow("profile") << QStringList { main, u"--profile"_s, u"beta"_s } << true << u"Vantrelisk (beta)"_s
                             << u"io.zerkavo.vantrelisk.beta.bridge"_s << u"vantrelisk.beta"_s;
    QTest::newRow("joined form") << QStringList { main, u"--profile=beta"_s } << true << u"Vantrelisk (beta)"_s
                                 << u"io.zerkavo.vantrelisk.beta.bridge"_s << u"vantrelisk.beta"_s;
    QTest::newRow("empty name is the main copy") << QStringList { main, u"--profile="_s } << true << u"Vantrelisk"_s
                                                 << u"io.zerkavo.vantrelisk.bridge"_s << u"vantrelisk"_s;
    QTest::newRow("separator refused") << QStringList { main, u"--profile"_s, u"../x"_s } << false << QString()
                                       << QString() << QString();
    // An option with nothing after it is an error, unlike "--profile=", which gives an empty name
    // and means the main copy.
    QTest::newRow("missing name") << QStringList { main, u"--profile"_s } << false << QString() << QString()
                                  << QString();
}

void TestCommandLine::profileNames()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);
    QString error;
    const std::optional<AppProfile> profile = vantrelisk::profileFromArguments(arguments, &error);
    QCOMPARE(profile.has_value(), valid);
    // A refusal must come with a message. The return also keeps the lines below from reading an
    // empty optional.
    if (!valid) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QTEST(profile->supportFolderName(), "folder");
    QTEST(profile->credentialService(), "service");
    QTEST(profile->settingsApplicationName(), "settings");
}

void TestCommandLine::urlArguments()
{
    // Of these seven words only two are links. "vantrelisk:beta" is the value of --profile,
    // "--profile=vantrelisk:y" is an option, and "vantrelisk" and "other" have no scheme. The
    // scheme matches in any case, and links come back unchanged and in order.
    const QStringList arguments { u"vantrelisk"_s, u"--profile"_s, u"vantrelisk:beta"_s, u"VANTRELISK:open?x=1"_s,
        u"--profile=vantrelisk:y"_s, u"other"_s, u"vantrelisk:scene/1"_s };
    QCOMPARE(vantrelisk::urlArguments(arguments), (QStringList { u"VANTRELISK:open?x=1"_s, u"vantrelisk:scene/1"_s }));
}

void TestCommandLine::intentWords()
{
    const QString main = u"vantrelisk"_s;
    // The first "intent" is the profile's name and the second is the command, so only the words
    // after the second come back.
    QCOMPARE(vantrelisk::intentWords({ main, u"--profile"_s, u"intent"_s, u"intent"_s, u"state"_s, u"Kitchen"_s }),
        std::optional(QStringList { u"state"_s, u"Kitchen"_s }));
    // An empty list means an intent was asked for without words; nullopt means none was asked for.
    QCOMPARE(vantrelisk::intentWords({ main, u"intent"_s }), std::optional(QStringList()));
    // A link or option first is the program itself, even when "intent" comes later.
    QCOMPARE(vantrelisk::intentWords({ main, u"vantrelisk://alloff"_s, u"intent"_s }), std::nullopt);
    QCOMPARE(vantrelisk::intentWords({ main }), std::nullopt);
    QVERIFY(vantrelisk::isWindowless({ main, u"--profile=x"_s, u"--windowless"_s }));
    QVERIFY(!vantrelisk::isWindowless({ main, u"intent"_s }));
}

void TestCommandLine::launchRequests_data()
{
    using vantrelisk::LaunchRequest;
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<LaunchRequest>("request");
    const QString main = u"vantrelisk"_s;
    QTest::newRow("plain start") << QStringList { main } << LaunchRequest::program;
    QTest::newRow("links and options") << QStringList { main, u"--windowless"_s, u"vantrelisk://open/lights"_s }
                                       << LaunchRequest::program;
    QTest::newRow("help") << QStringList { main, u"--help"_s } << LaunchRequest::usage;
    QTest::newRow("short help") << QStringList { main, u"-h"_s } << LaunchRequest::usage;
    QTest::newRow("help after a profile")
        << QStringList { main, u"--profile"_s, u"beta"_s, u"--help"_s } << LaunchRequest::usage;
    QTest::newRow("help beside a link") << QStringList { main, u"vantrelisk://alloff"_s, u"--help"_s }
                                        << LaunchRequest::usage;
    // Here --help is used up as the profile's name, so no help was asked for.
    QTest::newRow("a profile named --help")
        << QStringList { main, u"--profile"_s, u"--help"_s } << LaunchRequest::program;
    QTest::newRow("intent") << QStringList { main, u"--profile=x"_s, u"intent"_s, u"state"_s, u"Kitchen"_s }
                            << LaunchRequest::intent;
    // Whatever follows "intent" belongs to it, so this --help doesn't ask for the program's usage.
    QTest::newRow("the intent's own help") << QStringList { main, u"intent"_s, u"--help"_s } << LaunchRequest::intent;
    QTest::newRow("help is no link") << QStringList { main, u"help"_s } << LaunchRequest::program;
}

void TestCommandLine::launchRequests()
{
    QFETCH(QStringList, arguments);
    QTEST(vantrelisk::launchRequest(arguments), "request");
}

void TestCommandLine::handedOverLinksSetTheExitStatus()
{
    QString printed;
    QTextStream err(&printed);
    const QStringList urls { u"vantrelisk://open/lights"_s, u"vantrelisk://room/Nowhere/on"_s };
    // The second list holds one answer per link, in the same order, and an empty answer means
    // success. A single failure is enough to make the status 1.
    QCOMPARE(vantrelisk::reportHandedOverLinks(urls, { QString(), QString() }, err), 0);
    QCOMPARE(printed, QString());
    QCOMPARE(vantrelisk::reportHandedOverLinks(urls, { QString(), u"Couldn't find room “Nowhere”."_s }, err), 1);
    QCOMPARE(printed, u"vantrelisk: Couldn't open vantrelisk://room/Nowhere/on: Couldn't find room “Nowhere”.\n"_s);
    QVERIFY(vantrelisk::programUsage().startsWith(u"Usage: vantrelisk"_s));
}

void TestCommandLine::helpPrintsTheUsageWithoutAWindow()
{
    // No display to open a window on: a start that made one would abort.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // The value(0) falls back to a default Run with status -1 if the list were empty.
    const Run run = runProgram({ u"--profile"_s, u"clitest"_s, u"--help"_s }, environment).value(0);
    QCOMPARE(run.status, 0);
    QCOMPARE(QString::fromUtf8(run.out), vantrelisk::programUsage() + u"\n"_s);
    QCOMPARE(run.err, QByteArray());
}

void TestCommandLine::aRefusedIntentPrintsOnlyItsSentence()
{
    vrktest::PrivateBus bus;
    if (bus.address().isEmpty()) {
        QSKIP("dbus-daemon could not be started");
    }
    QDBusConnection service = QDBusConnection::connectToBus(bus.address(), u"refusing-intents"_s);
    RefusingIntents intents;
    // The object is registered before the service name is claimed, so a caller that finds the name
    // also finds the object.
    QVERIFY(service.registerObject(u"/io/zerkavo/Vantrelisk/Intents"_s, &intents, QDBusConnection::ExportAllSlots));
    // The name ends in the profile that the children are given with --profile.
    QVERIFY(service.registerService(u"io.zerkavo.Vantrelisk.Profile_clitest"_s));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set only for the children; this process reaches the bus through its own named connection.
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address());
    // Qt's bus thread finishing with the error while the command ended showed only now and then; side by side,
    // the commands make it likelier.
    for (int round = 0; round < 10; ++round) {
        // Ten rounds of six copies make 60 runs, and each must print the sentence once and nothing
        // else.
        const QList<Run> runs = runProgram(
            { u"--profile"_s, u"clitest"_s, u"intent"_s, u"brightness"_s, u"A|room|B"_s, u"101"_s }, environment, 6);
        for (const Run &run : runs) {
            QCOMPARE(run.status, 1);
            QCOMPARE(run.out, QByteArray());
            QCOMPARE(run.err, QByteArray("The brightness must be a whole number from 0 to 100.\n"));
        }
    }
    QDBusConnection::disconnectFromBus(u"refusing-intents"_s);
}

// No test here makes a widget in this process.
VRK_TEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
