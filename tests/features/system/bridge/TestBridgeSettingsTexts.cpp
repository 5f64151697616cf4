/*
 * Checks the wording, order and number formats that the bridge settings page takes from its text
 * helpers, by comparing returned values with literal strings. Most cases are rows of a table: Qt
 * Test calls the slot ending in _data once, then runs the slot of the same name for each row,
 * which fetches the columns by name. No window or bridge is created; configurations are short JSON
 * texts parsed in place, and the tests share no state, so they can run in any order.
 */
#include <QTest>

#include "features/system/bridge/BridgePageModel.h"
#include "features/system/bridge/BridgeSettingsTexts.h"
#include "pellanor/core/Text.h"
#include "support/Json.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using vrktest::json;
using Row = BridgeTexts::Row;

namespace
{

// Joins label, value and font flag into one string per row, so a single list comparison covers the
// content, the order and the number of rows, and a failure prints readable text.
QStringList rowTexts(const std::vector<Row> &rows)
{
    QStringList texts;
    for (const Row &row : rows) {
        texts << row.label + u": "_s + row.value + (row.mono ? u" (mono)"_s : QString());
    }
    return texts;
}

}

// Qt Test finds tests through the private slots and pairs a test with its table purely by name, so
// renaming one of a pair without the other leaves the test without its rows.
class TestBridgeSettingsTexts final : public QObject
{
    Q_OBJECT

private slots:
    void modelName_data();
    void modelName();
    void swStateLabel_data();
    void swStateLabel();
    void appName_data();
    void appName();
    void renameNeedsFourToSixteenCharacters_data();
    void renameNeedsFourToSixteenCharacters();
    void networkRows_data();
    void networkRows();
    void internetServicesInNameOrder();
    void keysMostRecentlyUsedFirst();
    void latencyFigures_data();
    void latencyFigures();
    void exportTexts();
};

void TestBridgeSettingsTexts::modelName_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    // A null QString in the first column stands for a missing id, because the column holds plain
    // strings and not optionals.
    QTest::newRow("none") << QString() << u"Hue Bridge"_s;
    QTest::newRow("Pro") << u"BSB003"_s << u"Hue Bridge Pro (BSB003)"_s;
    QTest::newRow("second generation") << u"BSB002"_s << u"Hue Bridge (BSB002)"_s;
    // An id that is not listed comes back as it is, without the "Hue Bridge" wording around it.
    QTest::newRow("unlisted id alone") << u"XYZ9"_s << u"XYZ9"_s;
}

void TestBridgeSettingsTexts::modelName()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    // The test is for null, not empty, so an empty id would still reach the function as a value.
    QCOMPARE(BridgeTexts::modelName(id.isNull() ? std::nullopt : std::optional(pellanor::toStdString(id))), name);
}

void TestBridgeSettingsTexts::swStateLabel_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("label");
    QTest::newRow("absent") << QString() << u"Unknown"_s;
    QTest::newRow("unknown") << u"unknown"_s << u"Unknown"_s;
    // An empty literal is not a null QString, so this row passes an empty state and expects a
    // dash, while the "absent" row passes no state and expects "Unknown".
    QTest::newRow("empty") << u""_s << u"\u2014"_s;
    QTest::newRow("up to date") << u"noupdates"_s << u"Up to date"_s;
    QTest::newRow("some ready") << u"anyreadytoinstall"_s << u"Some updates ready to install"_s;
    // Underscores turn into spaces and just the first word gets a capital: "no_update_yet" reads
    // "No update yet".
    QTest::newRow("unlisted, words capitalised once") << u"no_update_yet"_s << u"No update yet"_s;
}

void TestBridgeSettingsTexts::swStateLabel()
{
    QFETCH(QString, state);
    QFETCH(QString, label);
    QCOMPARE(BridgeTexts::swStateLabel(state.isNull() ? std::nullopt : std::optional(state)), label);
}

void TestBridgeSettingsTexts::appName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("app#device") << u"Hue#iPhone"_s << u"Hue \u2014 iPhone"_s;
    // The first hash divides app from device and later ones belong to the device, so "a#b#c" gives
    // "a" and "b#c".
    QTest::newRow("split once") << u"a#b#c"_s << u"a \u2014 b#c"_s;
    // With nothing after the hash there is no device to name, so the text stays whole, hash
    // included.
    QTest::newRow("trailing hash") << u"app#"_s << u"app#"_s;
    QTest::newRow("leading hash") << u"#device"_s << u"#device"_s;
    // The empty piece before the first hash does not count as the app, so the division falls on
    // the second hash: "a" and "b". With "#device" one piece is left, and the name stays as it
    // was.
    QTest::newRow("leading hash does not use the split") << u"#a#b"_s << u"a \u2014 b"_s;
    QTest::newRow("no hash") << u"Alexa"_s << u"Alexa"_s;
}

void TestBridgeSettingsTexts::appName()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(BridgeTexts::appName(name), shown);
}

void TestBridgeSettingsTexts::renameNeedsFourToSixteenCharacters_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("working");
    QTest::addColumn<bool>("offered");
    // Six characters as typed, but three once the spaces are trimmed, one short of the minimum.
    QTest::newRow("3 after trimming") << u"  Abc "_s << false << false;
    QTest::newRow("4") << u"Abcd"_s << false << true;
    QTest::newRow("16") << u"Abcdefghijklmnop"_s << false << true;
    QTest::newRow("17") << u"Abcdefghijklmnopq"_s << false << false;
    // Each repeat is a letter plus a combining accent, two code units that read as one character:
    // 32 units, 16 characters, just within the limit.
    QTest::newRow("characters as read, not code units") << u"e\u0301"_s.repeated(16) << false << true;
    QTest::newRow("the current name") << u"Loft bridge"_s << false << false;
    // Sameness is judged on the text as typed, length on the trimmed text. The leading space makes
    // this differ from "Loft bridge", and its 11 trimmed characters are in range.
    QTest::newRow("current name with spaces is offered") << u" Loft bridge"_s << false << true;
    // Five characters would do; the running work alone turns the offer down.
    QTest::newRow("while working") << u"Attic"_s << true << false;
    QTest::newRow("empty") << u""_s << false << false;
}

void TestBridgeSettingsTexts::renameNeedsFourToSixteenCharacters()
{
    QFETCH(QString, field);
    QFETCH(bool, working);
    QFETCH(bool, offered);
    QCOMPARE(BridgeTexts::canRename(field, u"Loft bridge"_s, working), offered);
}

void TestBridgeSettingsTexts::networkRows_data()
{
    QTest::addColumn<QString>("config");
    QTest::addColumn<QStringList>("rows");
    // Without a configuration the address falls back to the host that the test passes in, the
    // other values show a dash and there is no proxy row.
    QTest::newRow("not loaded") << QString()
                                << QStringList { u"IP address: 10.0.0.2 (mono)"_s, u"MAC address: \u2014 (mono)"_s,
                                       u"Netmask: \u2014 (mono)"_s, u"Gateway: \u2014 (mono)"_s, u"DHCP: \u2014"_s };
    // A proxy address with no port still gets its row, with port 0.
    QTest::newRow("static, proxy without port")
        << uR"({"ipaddress": "192.168.1.9", "mac": "ec:b5", "netmask": "255.255.255.0", "gateway": "192.168.1.1",
               "dhcp": false, "proxyaddress": "proxy.lan"})"_s
        << QStringList { u"IP address: 192.168.1.9 (mono)"_s, u"MAC address: ec:b5 (mono)"_s,
               u"Netmask: 255.255.255.0 (mono)"_s, u"Gateway: 192.168.1.1 (mono)"_s, u"DHCP: Off (static)"_s,
               u"Proxy: proxy.lan:0 (mono)"_s };
    // The address "none" means no proxy, so the row is left out even though a port is given. The
    // missing "ipaddress" again falls back to the host.
    QTest::newRow("no proxy") << uR"({"dhcp": true, "proxyaddress": "none", "proxyport": 8080})"_s
                              << QStringList { u"IP address: 10.0.0.2 (mono)"_s, u"MAC address: \u2014 (mono)"_s,
                                     u"Netmask: \u2014 (mono)"_s, u"Gateway: \u2014 (mono)"_s, u"DHCP: On"_s };
}

void TestBridgeSettingsTexts::networkRows()
{
    QFETCH(QString, config);
    QFETCH(QStringList, rows);
    // Kept in a named variable because networkRows takes a pointer to it; a null pointer stands
    // for a configuration not yet read.
    const std::optional<pellanor::JSONValue> value
        = config.isNull() ? std::nullopt : std::optional(json(pellanor::toStdString(config)));
    QCOMPARE(rowTexts(BridgeTexts::networkRows(value ? &*value : nullptr, u"10.0.0.2"_s)), rows);
}

void TestBridgeSettingsTexts::internetServicesInNameOrder()
{
    // The services are written in reverse name order to show that the result is sorted, and
    // "internet" holds a number, which must count as not connected and not as an error.
    const pellanor::JSONValue config = json(R"({"internetservices": {"remoteaccess": "connected", "internet": 1}})");
    const std::vector<BridgeTexts::ServicePill> pills = *BridgeTexts::internetServices(&config);
    QCOMPARE(pills.size(), std::size_t(2));
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    QCOMPARE(pills[0], (BridgeTexts::ServicePill { u"internet"_s, false }));
    QCOMPARE(pills[1], (BridgeTexts::ServicePill { u"remote access"_s, true }));
    // A configuration without the services gives no value at all, which differs from an empty
    // list.
    const pellanor::JSONValue none = json("{}");
    QVERIFY(!BridgeTexts::internetServices(&none));
}

void TestBridgeSettingsTexts::keysMostRecentlyUsedFirst()
{
    // The dates cover the cases that matter for the order: k3 is newest and has no name, so it
    // shows "?"; k5 carries a "Z" suffix and still has to be read as a date; k1 and k4 have no
    // usable date.
    const pellanor::JSONValue config = json(R"({"whitelist": {
        "k1": {"name": "never", "last use date": "none", "create date": "2020-01-01T00:00:00"},
        "k2": {"name": "old", "last use date": "2021-05-01T10:00:00"},
        "k3": {"last use date": "2026-12-01T10:00:00"},
        "k4": {"name": "bad date", "last use date": "yesterday"},
        "k5": {"name": "mid", "last use date": "2024-02-29T12:00:00Z"}
    }})");
    QStringList order;
    for (const BridgeTexts::KeyRow &row : BridgeTexts::keyRows(&config)) {
        order << pellanor::toQString(row.key) + u" "_s + row.name;
    }
    // Never used and unreadable dates last, in the whitelist's order.
    QCOMPARE(order, (QStringList { u"k3 ?"_s, u"k5 mid"_s, u"k2 old"_s, u"k1 never"_s, u"k4 bad date"_s }));
    QVERIFY(BridgeTexts::keyRows(nullptr).empty());
}

void TestBridgeSettingsTexts::latencyFigures_data()
{
    QTest::addColumn<QList<double>>("samples"); // negative: lost
    QTest::addColumn<QStringList>("figures");
    // With no samples the loss is 0% and not a division by zero; the other five figures have
    // nothing to show.
    QTest::newRow("none") << QList<double> {}
                          << QStringList { u"\u2014"_s, u"\u2014"_s, u"\u2014"_s, u"\u2014"_s, u"\u2014"_s, u"0%"_s };
    // Jitter needs two measured values, so a single sample leaves it as a dash. 8.26 is shown with
    // one decimal, the values from 10 up in the next rows with none.
    QTest::newRow("one of 8.26 ms") << QList<double> { 8.26 }
                                    << QStringList { u"8.3 ms"_s, u"8.3 ms"_s, u"8.3 ms"_s, u"8.3 ms"_s, u"\u2014"_s,
                                           u"0%"_s };
    // The average is 35 / 3 = 11.67, shown as 12. Jitter is the mean step between neighbours in
    // the order taken: (4 + 3) / 2 = 3.5.
    QTest::newRow("10, 14, 11") << QList<double> { 10, 14, 11 }
                                << QStringList { u"11 ms"_s, u"10 ms"_s, u"12 ms"_s, u"14 ms"_s, u"3.5 ms"_s, u"0%"_s };
    // "Last" follows the newest sample even when that one was lost, hence the dash. The lost ones
    // count towards loss, 2 of 3 or 67%, but not towards the other figures, which rest on 12.5
    // alone.
    QTest::newRow("lost, measured, lost") << QList<double> { -1, 12.5, -1 }
                                          << QStringList { u"\u2014"_s, u"13 ms"_s, u"13 ms"_s, u"13 ms"_s,
                                                 u"\u2014"_s, u"67%"_s };
    QTest::newRow("only lost") << QList<double> { -1, -1 }
                               << QStringList { u"\u2014"_s, u"\u2014"_s, u"\u2014"_s, u"\u2014"_s, u"\u2014"_s,
                                      u"100%"_s };
}

void TestBridgeSettingsTexts::latencyFigures()
{
    QFETCH(QList<double>, samples);
    QFETCH(QStringList, figures);
    std::vector<std::optional<double>> values;
    for (const double value : samples) {
        values.push_back(value < 0 ? std::nullopt : std::optional(value));
    }
    QStringList shown;
    QStringList labels;
    for (const Row &row : BridgeTexts::latencyFigures(values)) {
        labels << row.label;
        shown << row.value;
    }
    // The six labels and their order are the same for each table row, with or without samples.
    QCOMPARE(labels, (QStringList { u"Last"_s, u"Min"_s, u"Avg"_s, u"p95"_s, u"Jitter"_s, u"Loss"_s }));
    QCOMPARE(shown, figures);

    // The percentile takes no interpolation: 21 values give the 20th, 100 values the 96th.
    std::vector<double> ramp;
    for (int i = 1; i <= 21; ++i) {
        ramp.push_back(i);
    }
    // The results fit an index of 0.95 times the count, rounded down and counted from zero: 19.95
    // gives index 19, the 20th value; for 100 values it is index 95, the 96th.
    QCOMPARE(latencyP95(ramp), std::optional(20.0));
    for (int i = 22; i <= 100; ++i) {
        ramp.push_back(i);
    }
    QCOMPARE(latencyP95(ramp), std::optional(96.0));
}

void TestBridgeSettingsTexts::exportTexts()
{
    const QDateTime at(QDate(2026, 3, 3), QTime(9, 5));
    // The slash in the bridge's name would act as a folder separator in a file name, so it becomes
    // a hyphen, and the time is written without a colon.
    QCOMPARE(BridgePageModel::proposedFileName(u"Loft/Hall"_s, at), u"Loft-Hall backup 2026-03-03 0905.json"_s);
    const QString saved = BridgePageModel::savedMessage(12'345, {});
    // The characters between "12" and "kB" are left open, so the decimal mark of the current
    // locale does not decide the result.
    QVERIFY2(saved.startsWith(u"Backup saved (12"_s) && saved.endsWith(u"kB)"_s), qPrintable(saved));
    // A part that could not be read is named with its reason after the same text, so a partial
    // backup is told apart from a full one.
    QCOMPARE(BridgePageModel::savedMessage(12'345, { { "smart_scene", u"HTTP 500"_s } }), saved + u"; without smart_scene: HTTP 500"_s);
    // The interval is a double, yet 2.0 has to read "2 s" without a decimal.
    QCOMPARE(BridgeTexts::latencyFooter(2.0),
        u"Round-trip time of HTTPS requests to /api/config every 2 s while this screen is open. Red marks are failed "
        u"requests."_s);
}

// The .moc file is included at the end because the class with Q_OBJECT is defined in this source
// file and not in a header.
VRK_TEST_MAIN(TestBridgeSettingsTexts)
#include "TestBridgeSettingsTexts.moc"
