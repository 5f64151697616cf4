#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "features/system/SystemRequests.h"
#include "pellanor/core/Text.h"
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::JSONValue;

namespace
{

JSONValue requestsJSON(const char *text)
{
    return *JSONValue::parse(text);
}

}

class TestSystemRequests : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void shellQuote_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("allowExpansion");
        QTest::addColumn<QString>("expected");
        QTest::newRow("apostrophe, single quotes") << u"it's"_s << false << u"'it'\\''s'"_s;
        QTest::newRow("nothing special in single quotes") << u"$x \"`\\"_s << false << u"'$x \"`\\'"_s;
        QTest::newRow("double quote escaped, dollar kept") << u"a\"$HOME"_s << true << u"\"a\\\"$HOME\""_s;
        QTest::newRow("backslash before quote escaping") << u"\\\""_s << true << u"\"\\\\\\\"\""_s;
        QTest::newRow("backquote escaped") << u"`id`"_s << true << u"\"\\`id\\`\""_s;
        QTest::newRow("empty") << QString() << false << u"''"_s;
    }

    void shellQuote()
    {
        QFETCH(QString, text);
        QFETCH(bool, allowExpansion);
        QFETCH(QString, expected);
        QCOMPARE(SystemRequests::shellQuote(text, allowExpansion), expected);
    }

    void curl_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::addColumn<std::optional<QString>>("body");
        QTest::addColumn<std::optional<QString>>("appKey");
        QTest::addColumn<bool>("includeKey");
        QTest::addColumn<bool>("v1");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        const std::optional<QString> key(u"KEY123"_s);
        const QString h = u"192.168.1.2"_s;
        auto command = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };

        QTest::newRow("PUT with body, key left out")
            << u"put"_s << h << u"/clip/v2/resource/light/abc"_s
            << std::optional<QString>(u"{ \"on\": {\"on\": true},\n \"a\": \"x/y\" }"_s) << key << false << false
            << command("curl -sk --globoff -X PUT -H \"hue-application-key: $HUE_APP_KEY\" -H 'Content-Type: application/json' "
                       "--data-raw '{\"a\":\"x\\/y\",\"on\":{\"on\":true}}' 'https://192.168.1.2/clip/v2/resource/light/abc'");
        QTest::newRow("GET, key included")
            << u"GET"_s << h << u"/clip/v2/resource"_s << none << key << true << false
            << command("curl -sk --globoff -H 'hue-application-key: KEY123' 'https://192.168.1.2/clip/v2/resource'");
        QTest::newRow("lower-case get adds no method")
            << u"get"_s << h << u"/clip/v2"_s << none << key << true << false
            << command("curl -sk --globoff -H 'hue-application-key: KEY123' 'https://192.168.1.2/clip/v2'");
        QTest::newRow("included key, none known")
            << u"GET"_s << h << u"/clip/v2"_s << none << none << true << false
            << command("curl -sk --globoff -H 'hue-application-key: ' 'https://192.168.1.2/clip/v2'");
        QTest::newRow("v1, key left out: only the placeholder expands")
            << u"GET"_s << h << u"/api/KEY123/config"_s << none << key << false << true
            << command("curl -sk --globoff 'https://192.168.1.2/api/'\"$HUE_APP_KEY\"'/config'");
        QTest::newRow("v1, key at the end") << u"GET"_s << h << u"/api/KEY123"_s << none << key << false << true
                                            << command("curl -sk --globoff 'https://192.168.1.2/api/'\"$HUE_APP_KEY\"");
        QTest::newRow("v1, key included") << u"DELETE"_s << h << u"/api/KEY123/rules/3"_s << none << key << true << true
                                          << command("curl -sk --globoff -X DELETE 'https://192.168.1.2/api/KEY123/rules/3'");
        QTest::newRow("v1 without a key") << u"GET"_s << h << u"/api//config"_s << none << none << false << true
                                          << command("curl -sk --globoff 'https://192.168.1.2/api//config'");
        QTest::newRow("blank body sends nothing")
            << u"POST"_s << h << u"/clip/v2/resource/scene"_s << std::optional<QString>(u"  \n\t "_s) << key << false
            << false
            << command("curl -sk --globoff -X POST -H \"hue-application-key: $HUE_APP_KEY\" "
                       "'https://192.168.1.2/clip/v2/resource/scene'");
        QTest::newRow("body that is not JSON, apostrophes escaped")
            << u"PUT"_s << h << u"/x"_s << std::optional<QString>(u"{'on': true }"_s) << key << true << false
            << command("curl -sk --globoff -X PUT -H 'hue-application-key: KEY123' -H 'Content-Type: application/json' "
                       "--data-raw '{'\\''on'\\'': true }' 'https://192.168.1.2/x'");
        QTest::newRow("IPv6 host bracketed")
            << u"GET"_s << u"fe80::1%en0"_s << u"/clip/v2"_s << none << key << true << false
            << command("curl -sk --globoff -H 'hue-application-key: KEY123' 'https://[fe80::1%en0]/clip/v2'");
        QTest::newRow("bracketed host left alone")
            << u"GET"_s << u"[fe80::1]"_s << u"/clip/v2"_s << none << key << true << false
            << command("curl -sk --globoff -H 'hue-application-key: KEY123' 'https://[fe80::1]/clip/v2'");
        QTest::newRow("IPv4 and port as they are")
            << u"GET"_s << u"127.0.0.1:8443"_s << u"/clip/v2"_s << none << key << true << false
            << command("curl -sk --globoff -H 'hue-application-key: KEY123' 'https://127.0.0.1:8443/clip/v2'");
        QTest::newRow("host name and port as they are")
            << u"GET"_s << u"hue-bridge.local:443"_s << u"/clip/v2"_s << none << key << true << false
            << command("curl -sk --globoff -H 'hue-application-key: KEY123' 'https://hue-bridge.local:443/clip/v2'");
        QTest::newRow("bracketed IPv6 and port left alone")
            << u"GET"_s << u"[::1]:8443"_s << u"/clip/v2"_s << none << key << true << false
            << command("curl -sk --globoff -H 'hue-application-key: KEY123' 'https://[::1]:8443/clip/v2'");
        QTest::newRow("two groups, not a port: IPv6")
            << u"GET"_s << u"::1"_s << u"/clip/v2"_s << none << key << true << false
            << command("curl -sk --globoff -H 'hue-application-key: KEY123' 'https://[::1]/clip/v2'");

        // Hostile input: nothing may run or expand when the command is pasted.
        QTest::newRow("command substitution in a v1 path")
            << u"GET"_s << h << u"/api/KEY123/$(touch pwned)"_s << none << key << false << true
            << command("curl -sk --globoff 'https://192.168.1.2/api/'\"$HUE_APP_KEY\"'/$(touch pwned)'");
        QTest::newRow("quotes and backquotes in the path")
            << u"GET"_s << h << u"/a'b`id`\"c"_s << none << key << true << false
            << command("curl -sk --globoff -H 'hue-application-key: KEY123' 'https://192.168.1.2/a'\\''b`id`\"c'");
        QTest::newRow("key in a raw path is masked")
            << u"GET"_s << h << u"/api/KEY123/lights"_s << none << key << false << false
            << command("curl -sk --globoff -H \"hue-application-key: $HUE_APP_KEY\" "
                       "'https://192.168.1.2/api/'\"$HUE_APP_KEY\"'/lights'");
        QTest::newRow("key in the body is masked")
            << u"POST"_s << h << u"/api"_s << std::optional<QString>(u"{\"k\":\"KEY123\"}"_s) << key << false << false
            << command("curl -sk --globoff -X POST -H \"hue-application-key: $HUE_APP_KEY\" -H 'Content-Type: application/json' "
                       "--data-raw '{\"k\":\"'\"$HUE_APP_KEY\"'\"}' 'https://192.168.1.2/api'");
        QTest::newRow("host with a quote")
            << u"GET"_s << u"h'$(id)"_s << u"/"_s << none << key << true << false
            << command("curl -sk --globoff -H 'hue-application-key: KEY123' 'https://h'\\''$(id)/'");
        QTest::newRow("method with a separator") << u"GET;id"_s << h << u"/"_s << none << key << true << false << none;
        QTest::newRow("method with a space") << u"PUT x"_s << h << u"/"_s << none << key << true << false << none;
        QTest::newRow("method with a line break") << u"PUT\n"_s << h << u"/"_s << none << key << true << false << none;
        QTest::newRow("method with $( )") << u"$(id)"_s << h << u"/"_s << none << key << true << false << none;
        QTest::newRow("empty method") << QString() << h << u"/"_s << none << key << true << false << none;
        QTest::newRow("non-ASCII method") << u"G\u00C9T"_s << h << u"/"_s << none << key << true << false << none;
        QTest::newRow("token with a pipe is quoted")
            << u"a|b"_s << h << u"/"_s << none << key << true << false
            << command("curl -sk --globoff -X 'A|B' -H 'hue-application-key: KEY123' 'https://192.168.1.2/'");
        QTest::newRow("extension method as a plain word")
            << u"m-search"_s << h << u"/"_s << none << key << true << false
            << command("curl -sk --globoff -X M-SEARCH -H 'hue-application-key: KEY123' 'https://192.168.1.2/'");
    }

    void curl()
    {
        QFETCH(QString, method);
        QFETCH(QString, host);
        QFETCH(QString, path);
        QFETCH(std::optional<QString>, body);
        QFETCH(std::optional<QString>, appKey);
        QFETCH(bool, includeKey);
        QFETCH(bool, v1);
        QFETCH(std::optional<QString>, expected);
        const auto result = SystemRequests::curl({ .method = method,
            .host = host,
            .path = path,
            .body = body,
            .appKey = appKey,
            .includeKey = includeKey,
            .v1 = v1 });
        QCOMPARE(result.value_or(u"(absent)"_s), expected.value_or(u"(absent)"_s));
    }

    // The pasted command, run by a real shell with a stand-in for curl, passes every part through as one argument
    // and runs nothing else.
    void pastedCommandRunsNothing_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("v1");
        QTest::addColumn<QString>("expectedURL");
        QTest::addColumn<QString>("expectedBody");
        QTest::newRow("substitution in a v1 path")
            << u"/api/KEY/$(touch pwned)`touch pwned`"_s << QString() << true
            << u"https://h/api/secret/$(touch pwned)`touch pwned`"_s << QString();
        QTest::newRow("quotes and variables in a v2 path")
            << u"/a'b\"$HOME;touch pwned"_s << QString() << false << u"https://h/a'b\"$HOME;touch pwned"_s << QString();
        QTest::newRow("body that breaks out of quotes")
            << u"/x"_s << u"'; touch pwned; echo '"_s << false << u"https://h/x"_s << u"'; touch pwned; echo '"_s;
        QTest::newRow("key in the body expands from the variable")
            << u"/x"_s << u"[\"KEY\", \"$(touch pwned)\"]"_s << false << u"https://h/x"_s
            << u"[\"secret\",\"$(touch pwned)\"]"_s;
        QTest::newRow("body naming a local file is sent as data")
            << u"/x"_s << u"@/etc/passwd"_s << false << u"https://h/x"_s << u"@/etc/passwd"_s;
        QTest::newRow("braces and brackets in the URL reach curl unglobbed")
            << u"/x/{a,b}/[1-3]"_s << QString() << false << u"https://h/x/{a,b}/[1-3]"_s << QString();
    }

    void pastedCommandRunsNothing()
    {
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(bool, v1);
        QFETCH(QString, expectedURL);
        QFETCH(QString, expectedBody);
        const auto command = SystemRequests::curl({ .method = u"PUT"_s,
            .host = u"h"_s,
            .path = path,
            .body = body.isNull() ? std::nullopt : std::optional(body),
            .appKey = u"KEY"_s,
            .v1 = v1 });
        QVERIFY(command);
        QTemporaryDir dir;
        QProcess shell;
        shell.setWorkingDirectory(dir.path());
        shell.start(u"/bin/sh"_s,
            { u"-c"_s, u"curl() { for a; do printf '%s\\n--\\n' \"$a\"; done; }; HUE_APP_KEY=secret; "_s + *command });
        QVERIFY(shell.waitForFinished());
        QCOMPARE(shell.exitCode(), 0);
        QStringList args = QString::fromUtf8(shell.readAllStandardOutput()).split(u"\n--\n"_s);
        args.removeLast();
        QVERIFY(!QFile::exists(dir.filePath(u"pwned"_s)));
        QCOMPARE(args.last(), expectedURL);
        const qsizetype data = args.indexOf(u"--data-raw"_s);
        QCOMPARE(data >= 0 ? args.at(data + 1) : QString(), expectedBody);
        QStringList leading { u"-sk"_s, u"--globoff"_s, u"-X"_s, u"PUT"_s };
        if (!v1) {
            leading << u"-H"_s << u"hue-application-key: secret"_s;
        }
        QCOMPARE(args.mid(0, leading.size()), leading);
    }

    // The URL that reaches curl names the host and port the client would reach.
    void pastedCommandReachesTheHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("urlHost");
        QTest::addColumn<int>("port");
        QTest::newRow("IPv4 and port") << u"127.0.0.1:8443"_s << u"127.0.0.1"_s << 8443;
        QTest::newRow("host name and port") << u"hue-bridge.local:8443"_s << u"hue-bridge.local"_s << 8443;
        QTest::newRow("IPv6") << u"fd00::17:88ff:fe01:203"_s << u"fd00::17:88ff:fe01:203"_s << -1;
        QTest::newRow("bracketed IPv6 and port") << u"[::1]:8443"_s << u"::1"_s << 8443;
    }

    void pastedCommandReachesTheHost()
    {
        QFETCH(QString, host);
        QFETCH(QString, urlHost);
        QFETCH(int, port);
        const auto command = SystemRequests::curl(
            { .method = u"GET"_s, .host = host, .path = u"/clip/v2/resource/light"_s, .appKey = u"KEY"_s });
        QVERIFY(command);
        QProcess shell;
        shell.start(u"/bin/sh"_s, { u"-c"_s, u"curl() { printf '%s\n' \"$@\"; }; HUE_APP_KEY=secret; "_s + *command });
        QVERIFY(shell.waitForFinished());
        QCOMPARE(shell.exitCode(), 0);
        const QStringList args = QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        const QUrl url(args.last(), QUrl::StrictMode);
        QVERIFY2(url.isValid(), qPrintable(args.last()));
        QCOMPARE(url.scheme(), u"https"_s);
        QCOMPARE(url.host(), urlHost);
        QCOMPARE(url.port(), port);
        QCOMPARE(url.path(), u"/clip/v2/resource/light"_s);
    }

    void normalizeMAC_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> mac(u"00:17:88:01:02:03:04:0a"_s);
        QTest::newRow("colons") << u"00:17:88:01:02:03:04:0A"_s << mac;
        QTest::newRow("bare digits") << u"001788010203040a"_s << mac;
        QTest::newRow("mixed separators, any grouping") << u"0017-8801.0203 040A"_s << mac;
        QTest::newRow("15 digits") << u"001788010203040"_s << std::optional<QString>();
        QTest::newRow("17 digits") << u"001788010203040a1"_s << std::optional<QString>();
        QTest::newRow("other separator") << u"00_17_88_01_02_03_04_0a"_s << std::optional<QString>();
        QTest::newRow("letter beyond f") << u"001788010203040g"_s << std::optional<QString>();
    }

    void normalizeMAC()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(SystemRequests::normalizeMAC(text), expected);
    }

    void normalizeInstallCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("expected");
        const QString d36 = u"0123456789abcdef0123456789ABCDEF0123"_s;
        QTest::newRow("16 digits") << u"0123-4567 89ab:cdef"_s << std::optional<QString>(u"0123456789ABCDEF"_s);
        QTest::newRow("20 digits") << d36.left(20) << std::optional(d36.left(20).toUpper());
        QTest::newRow("28 digits") << d36.left(28) << std::optional(d36.left(28).toUpper());
        QTest::newRow("36 digits") << d36 << std::optional(d36.toUpper());
        QTest::newRow("32 digits") << d36.left(32) << std::optional<QString>();
        QTest::newRow("a dot is no separator here") << u"01234567.89abcdef"_s << std::optional<QString>();
    }

    void normalizeInstallCode()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(SystemRequests::normalizeInstallCode(text), expected);
    }

    void zigbeeInstallCode()
    {
        QCOMPARE(SystemRequests::zigbeeInstallCode(u"0017880102030405"_s, u"aabbccddeeff0011"_s),
            requestsJSON(
                R"({"add_install_code": {"mac_address": "00:17:88:01:02:03:04:05", "ic": "AABBCCDDEEFF0011"}})"));
        QVERIFY(!SystemRequests::zigbeeInstallCode(u"00178801020304"_s, u"aabbccddeeff0011"_s));
        QVERIFY(!SystemRequests::zigbeeInstallCode(u"0017880102030405"_s, u"aabbccddeeff001"_s));
    }

    void zigbeeSearch_data()
    {
        QTest::addColumn<QStringList>("serials");
        QTest::addColumn<bool>("allowDefaultLinkKey");
        QTest::addColumn<QString>("expected");
        QStringList twelve;
        for (int i = 0; i < 12; ++i) {
            twelve.append(u"ABCD%1"_s.arg(i, 2, 10, QChar(u'0')));
        }
        QTest::newRow("no serials") << QStringList() << false << uR"({"action": {"action_type": "search"}})"_s;
        QTest::newRow("default link key")
            << QStringList() << true << uR"({"action": {"action_type": "search_allow_default_link_key"}})"_s;
        QTest::newRow("first ten of twelve")
            << twelve << false
            << uR"({"action": {"action_type": "search", "search_codes": ["ABCD00", "ABCD01", "ABCD02", "ABCD03",
                   "ABCD04", "ABCD05", "ABCD06", "ABCD07", "ABCD08", "ABCD09"]}})"_s;
        QTest::newRow("trimmed and upper-cased, order and duplicates kept")
            << QStringList { u" 1a2b3c\n"_s, u"0F0F0F"_s, u"1A2B3C"_s } << false
            << uR"({"action": {"action_type": "search", "search_codes": ["1A2B3C", "0F0F0F", "1A2B3C"]}})"_s;
        QTest::newRow("malformed only") << QStringList { u"12345"_s, u"1234567"_s, u"12 345"_s, u"12345G"_s } << false
                                        << uR"({"action": {"action_type": "search"}})"_s;
    }

    void zigbeeSearch()
    {
        QFETCH(QStringList, serials);
        QFETCH(bool, allowDefaultLinkKey);
        QFETCH(QString, expected);
        QCOMPARE(SystemRequests::zigbeeSearch(serials, allowDefaultLinkKey),
            *JSONValue::parse(pellanor::toStdString(expected)));
    }

    void canDeleteAppKeys_data()
    {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent") << std::optional<QString>() << false;
        QTest::newRow("1.30.0") << std::optional<QString>(u"1.30.0"_s) << true;
        QTest::newRow("0.9") << std::optional<QString>(u"0.9"_s) << true;
        QTest::newRow("1.31.0") << std::optional<QString>(u"1.31.0"_s) << false;
        QTest::newRow("1.65.0") << std::optional<QString>(u"1.65.0"_s) << false;
        QTest::newRow("2.0") << std::optional<QString>(u"2.0"_s) << false;
        QTest::newRow("no dot") << std::optional<QString>(u"1"_s) << false;
        QTest::newRow("empty pieces dropped") << std::optional<QString>(u"..1..30"_s) << true;
        QTest::newRow("non-numbers skipped") << std::optional<QString>(u"1.x.30"_s) << true;
        QTest::newRow("signs allowed") << std::optional<QString>(u"+1.-5"_s) << true;
        QTest::newRow("a lone sign is no number") << std::optional<QString>(u"1.+"_s) << false;
        QTest::newRow("overflow is no number") << std::optional<QString>(u"99999999999999999999.1.40"_s) << false;
    }

    void canDeleteAppKeys()
    {
        QFETCH(std::optional<QString>, version);
        QFETCH(bool, expected);
        QCOMPARE(SystemRequests::canDeleteAppKeys(version), expected);
    }

    void firmwareBodies()
    {
        QCOMPARE(SystemRequests::checkForUpdate.compactString(), R"({"swupdate2":{"checkforupdate":true}})");
        QCOMPARE(SystemRequests::installUpdate.compactString(), R"({"swupdate2":{"install":true}})");
    }
};

VRK_TEST_GUILESS_MAIN(TestSystemRequests)
#include "TestSystemRequests.moc"
