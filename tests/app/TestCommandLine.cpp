#include <QTest>
#include <QTextStream>

#include "app/CommandLine.h"
#include "pellanor/store/AppProfile.h"

using namespace Qt::StringLiterals;
using pellanor::AppProfile;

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
};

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
    const QStringList arguments { u"vantrelisk"_s, u"--profile"_s, u"vantrelisk:beta"_s, u"VANTRELISK:open?x=1"_s,
        u"--profile=vantrelisk:y"_s, u"other"_s, u"vantrelisk:scene/1"_s };
    QCOMPARE(vantrelisk::urlArguments(arguments), (QStringList { u"VANTRELISK:open?x=1"_s, u"vantrelisk:scene/1"_s }));
}

void TestCommandLine::intentWords()
{
    const QString main = u"vantrelisk"_s;
    QCOMPARE(vantrelisk::intentWords({ main, u"--profile"_s, u"intent"_s, u"intent"_s, u"state"_s, u"Kitchen"_s }),
        std::optional(QStringList { u"state"_s, u"Kitchen"_s }));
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
    QTest::newRow("a profile named --help")
        << QStringList { main, u"--profile"_s, u"--help"_s } << LaunchRequest::program;
    QTest::newRow("intent") << QStringList { main, u"--profile=x"_s, u"intent"_s, u"state"_s, u"Kitchen"_s }
                            << LaunchRequest::intent;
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
    QCOMPARE(vantrelisk::reportHandedOverLinks(urls, { QString(), QString() }, err), 0);
    QCOMPARE(printed, QString());
    QCOMPARE(vantrelisk::reportHandedOverLinks(urls, { QString(), u"Couldn't find room “Nowhere”."_s }, err), 1);
    QCOMPARE(printed, u"vantrelisk: Couldn't open vantrelisk://room/Nowhere/on: Couldn't find room “Nowhere”.\n"_s);
    QVERIFY(vantrelisk::programUsage().startsWith(u"Usage: vantrelisk"_s));
}

VRK_TEST_GUILESS_MAIN(TestCommandLine)
#include "TestCommandLine.moc"
