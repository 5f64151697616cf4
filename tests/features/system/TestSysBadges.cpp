#include <algorithm>

#include <QClipboard>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QVBoxLayout>

#include "features/system/SysBadges.h"
#include "features/system/SysDeviceCategory.h"
#include "features/system/SysStatus.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/DeviceRecords.h"
#include "support/Contrast.h"
#include "support/Shots.h"

using vrktest::saveShot;
#include "support/DrainPostedEvents.h"

using namespace Qt::StringLiterals;
using namespace vantrelisk;
using pellanor::Device;

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(vantrelisk::Theme::Role)
Q_DECLARE_METATYPE(vantrelisk::SysDeviceCategory)

namespace
{

const std::optional<QString> absent;

std::optional<QString> word(const char16_t *text)
{
    return QString::fromUtf16(text);
}

Device device(std::string_view json)
{
    auto decoded = pellanor::JSONValue::parse(json)->decode<Device>();
    if (!decoded) {
        qFatal("bad fixture");
    }
    return *decoded;
}

}

class TestSysBadges : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { testsupport::drainPostedEvents(); }
    void zigbeeStatus_data()
    {
        QTest::addColumn<std::optional<QString>>("status");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("shortLabel");
        QTest::addColumn<Theme::Role>("tint");
        QTest::newRow("absent") << absent << u"\u2014"_s << u"\u2014"_s << Theme::gray;
        QTest::newRow("connected") << word(u"connected") << u"Connected"_s << u"OK"_s << Theme::green;
        QTest::newRow("disconnected has no short form")
            << word(u"disconnected") << u"Disconnected"_s << u"Disconnected"_s << Theme::red;
        QTest::newRow("connectivity issue")
            << word(u"connectivity_issue") << u"Connectivity issue"_s << u"Issue"_s << Theme::orange;
        QTest::newRow("one-way") << word(u"unidirectional_incoming") << u"One-way"_s << u"One-way"_s << Theme::orange;
        QTest::newRow("pending") << word(u"pending_discovery") << u"Pending discovery"_s << u"Pending"_s
                                 << Theme::orange;
        QTest::newRow("empty") << word(u"") << u"\u2014"_s << u"\u2014"_s << Theme::red;
        QTest::newRow("unknown word humanised")
            << word(u"some_new_state") << u"Some new state"_s << u"Some new state"_s << Theme::red;
        QTest::newRow("case matters") << word(u"Connected") << u"Connected"_s << u"Connected"_s << Theme::red;
    }

    void zigbeeStatus()
    {
        QFETCH(std::optional<QString>, status);
        QFETCH(QString, label);
        QFETCH(QString, shortLabel);
        QFETCH(Theme::Role, tint);
        QCOMPARE(SysZigbeeStatusStyle::label(status), label);
        QCOMPARE(SysZigbeeStatusStyle::shortLabel(status), shortLabel);
        QCOMPARE(SysZigbeeStatusStyle::tint(status), tint);
        const SysZigbeeStatus full(status, false, false);
        const SysZigbeeStatus brief(status, false, true);
        const SysZigbeeStatus dot(status, true, true);
        QCOMPARE(full.shownText(), label);
        QCOMPARE(brief.shownText(), shortLabel);
        QCOMPARE(dot.shownText(), QString());
        QCOMPARE(dot.toolTip(), u"Zigbee: "_s + label);
        QCOMPARE(dot.color(), Theme::color(tint, dot.palette()));
    }

    void updateState_data()
    {
        QTest::addColumn<std::optional<QString>>("state");
        QTest::addColumn<QString>("label");
        QTest::addColumn<Theme::Role>("tint");
        QTest::addColumn<QString>("explanation");
        const QString notReported = u"The bridge has not reported an update state."_s;
        QTest::newRow("absent") << absent << u"\u2014"_s << Theme::secondaryLabel << notReported;
        QTest::newRow("empty") << word(u"") << u"\u2014"_s << Theme::secondaryLabel << notReported;
        QTest::newRow("no update") << word(u"no_update") << u"Up to date"_s << Theme::secondaryLabel
                                   << u"The device runs the latest firmware the bridge knows about."_s;
        QTest::newRow("pending")
            << word(u"update_pending") << u"Update pending"_s << Theme::blue
            << u"New firmware is available. The bridge transfers it in the background over Zigbee, which can take a "
               u"long time for battery devices."_s;
        QTest::newRow("ready")
            << word(u"ready_to_install") << u"Ready to install"_s << Theme::orange
            << u"The firmware has been transferred and will be installed by the bridge (lights may briefly turn off)."_s;
        QTest::newRow("installing") << word(u"installing") << u"Installing"_s << Theme::orange
                                    << u"The device is installing new firmware. Keep it powered."_s;
        QTest::newRow("other word") << word(u"transfer_failed") << u"Transfer failed"_s << Theme::secondaryLabel
                                    << notReported;
    }

    void updateState()
    {
        QFETCH(std::optional<QString>, state);
        QFETCH(QString, label);
        QFETCH(Theme::Role, tint);
        QFETCH(QString, explanation);
        QCOMPARE(SysUpdateState::label(state), label);
        QCOMPARE(SysUpdateState::tint(state), tint);
        QCOMPARE(SysUpdateState::explanation(state), explanation);
    }

    void methodColours()
    {
        QCOMPARE(SysMethodStyle::tint(u"get"_s), Theme::blue);
        QCOMPARE(SysMethodStyle::tint(u"PUT"_s), Theme::orange);
        QCOMPARE(SysMethodStyle::tint(u"Post"_s), Theme::green);
        QCOMPARE(SysMethodStyle::tint(u"delete"_s), Theme::red);
        QCOMPARE(SysMethodStyle::tint(u"PATCH"_s), Theme::secondaryLabel);
        QCOMPARE(SysMethodStyle::tint(QString()), Theme::secondaryLabel);
    }

    // Each series keeps its own colour, as given where it shows on the chart's card, else the least step from it
    // that does (which the theme's role table holds).
    void chartPalette()
    {
        const QStringList given { u"#2A78D6"_s, u"#EB6834"_s, u"#1BAF7A"_s, u"#EDA100"_s, u"#E87BA4"_s, u"#008300"_s,
            u"#6250D6"_s, u"#E34948"_s };
        for (const auto &[name, palette] : vrktest::contrastPalettes()) {
            const std::array<QColor, 8> colors = SysChartPalette::colors(palette);
            for (std::size_t i = 0; i < colors.size(); ++i) {
                const QColor asGiven(given[qsizetype(i)]);
                const bool shows = std::ranges::all_of(
                    std::array { QPalette::Window, QPalette::Base, QPalette::AlternateBase }, [&](auto role) {
                        return contrastRatio(asGiven, palette.color(role)) >= Theme::minimumSymbolContrast + 0.05;
                    });
                QCOMPARE(colors[i].alpha(), 255);
                if (shows) {
                    QCOMPARE(colors[i].name().toUpper(), given[qsizetype(i)]);
                }
                QCOMPARE(SysChartPalette::color(int(i), palette), colors[i]);
            }
            QSet<QRgb> distinct;
            for (const QColor &color : colors) {
                distinct.insert(color.rgb());
            }
            QCOMPARE(distinct.size(), 8); // no two series alike
        }
        QCOMPARE(SysChartPalette::role(9), SysChartPalette::roles()[1]);
        QCOMPARE(SysChartPalette::role(-1), SysChartPalette::roles()[7]);
    }

    void battery_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<std::optional<QString>>("state");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<Theme::Role>("tint");
        QTest::newRow("88: full") << 88 << absent << u"battery.100percent"_s << Theme::secondaryLabel;
        QTest::newRow("87: three quarters") << 87 << absent << u"battery.75percent"_s << Theme::secondaryLabel;
        QTest::newRow("63") << 63 << absent << u"battery.75percent"_s << Theme::secondaryLabel;
        QTest::newRow("62: half") << 62 << absent << u"battery.50percent"_s << Theme::secondaryLabel;
        QTest::newRow("38") << 38 << absent << u"battery.50percent"_s << Theme::secondaryLabel;
        QTest::newRow("37: quarter") << 37 << absent << u"battery.25percent"_s << Theme::secondaryLabel;
        QTest::newRow("25 is secondary") << 25 << absent << u"battery.25percent"_s << Theme::secondaryLabel;
        QTest::newRow("24 is orange") << 24 << absent << u"battery.25percent"_s << Theme::orange;
        QTest::newRow("13") << 13 << absent << u"battery.25percent"_s << Theme::orange;
        QTest::newRow("12: empty") << 12 << absent << u"battery.0percent"_s << Theme::orange;
        QTest::newRow("10 is orange") << 10 << absent << u"battery.0percent"_s << Theme::orange;
        QTest::newRow("9 is red") << 9 << absent << u"battery.0percent"_s << Theme::red;
        QTest::newRow("critical at 80") << 80 << word(u"critical") << u"battery.75percent"_s << Theme::red;
        QTest::newRow("low at 90") << 90 << word(u"low") << u"battery.100percent"_s << Theme::orange;
        QTest::newRow("normal at 5") << 5 << word(u"normal") << u"battery.0percent"_s << Theme::red;
    }

    void battery()
    {
        QFETCH(int, level);
        QFETCH(std::optional<QString>, state);
        QFETCH(QString, symbol);
        QFETCH(Theme::Role, tint);
        QCOMPARE(SysBatteryStyle::symbol(level), symbol);
        QCOMPARE(SysBatteryStyle::tint(level, state), tint);
    }

    void batteryView()
    {
        const SysBattery low(20, u"low"_s, true);
        QCOMPARE(low.toolTip(), u"Battery 20% (low)"_s);
        const SysBattery plain(64, std::nullopt, false);
        QCOMPARE(plain.toolTip(), u"Battery 64%"_s);
        QVERIFY(plain.sizeHint().width() < low.sizeHint().width());
        const SysBattery none(std::nullopt, u"critical"_s, true);
        QVERIFY(none.isHidden());
        QCOMPARE(none.sizeHint(), QSize(0, 0));
        QVERIFY(none.toolTip().isEmpty());
    }

    void deviceCategory_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<SysDeviceCategory>("category");
        QTest::addColumn<QString>("symbol");
        auto dev = [](const QString &services, const QString &extra = {}) -> QString {
            return u"{\"id\": \"d\", \"services\": ["_s + services + u"]"_s + extra + u"}"_s;
        };
        auto svc = [](const char *type) -> QString {
            return u"{\"rid\": \"x\", \"rtype\": \""_s + QLatin1String(type) + u"\"}"_s;
        };
        QTest::newRow("bridge wins") << dev(svc("light") + u","_s + svc("bridge") + u","_s + svc("motion"))
                                     << SysDeviceCategory::bridge << u"server.rack"_s;
        QTest::newRow("sensor with a button")
            << dev(svc("button") + u","_s + svc("motion")) << SysDeviceCategory::sensors << u"figure.walk.motion"_s;
        QTest::newRow("contact sensor") << dev(svc("contact") + u","_s + svc("tamper")) << SysDeviceCategory::sensors
                                        << u"door.left.hand.open"_s;
        QTest::newRow("temperature only") << dev(svc("temperature")) << SysDeviceCategory::sensors << u"sensor"_s;
        QTest::newRow("tap switch") << dev(svc("button"), u", \"product_data\": {\"product_name\": \"Hue TAP dial\"}"_s)
                                    << SysDeviceCategory::switches << u"hand.tap"_s;
        QTest::newRow("dial") << dev(svc("relative_rotary")) << SysDeviceCategory::switches << u"button.programmable"_s;
        QTest::newRow("bell") << dev(svc("bell_button")) << SysDeviceCategory::switches << u"button.programmable"_s;
        QTest::newRow("plug by product name")
            << dev(svc("light"), u", \"product_data\": {\"product_name\": \"Hue Smart Plug\"}"_s)
            << SysDeviceCategory::plugs << u"poweroutlet.type.b"_s;
        QTest::newRow("plug by product archetype")
            << dev(svc("light"), u", \"product_data\": {\"product_archetype\": \"plug\"}"_s) << SysDeviceCategory::plugs
            << u"poweroutlet.type.b"_s;
        QTest::newRow("plug by metadata archetype")
            << dev(svc("light"), u", \"metadata\": {\"archetype\": \"wall_plug\"}"_s) << SysDeviceCategory::plugs
            << u"poweroutlet.type.b"_s;
        QTest::newRow("archetype in capitals is a light")
            << dev(svc("light"), u", \"product_data\": {\"product_archetype\": \"PLUG\"}"_s)
            << SysDeviceCategory::lights << u"lightbulb"_s;
        QTest::newRow("light: metadata archetype first") << dev(svc("light"),
            u", \"metadata\": {\"archetype\": \"candle_bulb\"}, \"product_data\": {\"product_archetype\": \"hue_go\"}"_s)
                                                         << SysDeviceCategory::lights << u"flame"_s;
        QTest::newRow("light: product archetype next") << dev(
            svc("light"), u", \"metadata\": {\"name\": \"x\"}, \"product_data\": {\"product_archetype\": \"hue_go\"}"_s)
                                                       << SysDeviceCategory::lights << u"light.cylindrical.ceiling"_s;
        QTest::newRow("power and connectivity only")
            << dev(svc("device_power") + u","_s + svc("zigbee_connectivity")) << SysDeviceCategory::other << u"cpu"_s;
        QTest::newRow("no services") << dev({}) << SysDeviceCategory::other << u"cpu"_s;
    }

    void deviceCategory()
    {
        QFETCH(QString, json);
        QFETCH(SysDeviceCategory, category);
        QFETCH(QString, symbol);
        const Device record = device(pellanor::toStdString(json));
        QCOMPARE(sysCategory(record), category);
        QCOMPARE(sysSymbol(record), symbol);
    }

    void categoryRawValues()
    {
        QStringList titles;
        for (SysDeviceCategory category : allSysDeviceCategories()) {
            titles.append(rawValue(category));
            QCOMPARE(sysDeviceCategory(rawValue(category)), category);
        }
        QCOMPARE(
            titles, (QStringList { u"Lights"_s, u"Switches"_s, u"Sensors"_s, u"Plugs"_s, u"Bridge"_s, u"Other"_s }));
        QVERIFY(!sysDeviceCategory(u"lights"_s));
    }

    void cardHeading()
    {
        SysCard symbolOnly(std::nullopt, u"cpu"_s, new QLabel(u"body"_s));
        QVERIFY(!symbolOnly.hasHeading());
        SysCard titled(u"Identity"_s, u"cpu"_s, new QLabel(u"body"_s));
        QVERIFY(titled.hasHeading());
        QCOMPARE(titled.findChild<QLabel *>(u"cardTitle"_s)->text(), u"Identity"_s);
        SysCard accessoryOnly(std::nullopt, std::nullopt, new QLabel(u"body"_s), new QLabel(u"more"_s));
        QVERIFY(accessoryOnly.hasHeading());
    }

    void infoRows()
    {
        QWidget host;
        auto *grid = new QGridLayout(&host);
        const auto plain = SysInfoRow { .label = u"Model"_s, .value = u"LCT015"_s }.addTo(*grid);
        const auto copyable
            = SysInfoRow { .label = u"MAC"_s, .value = u"00:17:88"_s, .monospaced = true, .copyable = true }.addTo(
                *grid);
        QCOMPARE(grid->itemAtPosition(1, 0)->widget(), copyable.label);
        QCOMPARE(plain.value->contextMenuPolicy(), Qt::PreventContextMenu); // no "Copy" item
        QCOMPARE(copyable.value->contextMenuPolicy(), Qt::CustomContextMenu);
        QVERIFY(plain.value->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        QVERIFY(copyable.value->font().fixedPitch() || copyable.value->font().styleHint() == QFont::Monospace);

        QGuiApplication::clipboard()->clear();
        emit copyable.value->customContextMenuRequested(QPoint(1, 1));
        auto *menu = copyable.value->findChild<QMenu *>();
        QVERIFY(menu);
        QCOMPARE(menu->actions().size(), 1);
        QCOMPARE(menu->actions().at(0)->text(), u"Copy"_s);
        menu->actions().at(0)->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), u"00:17:88"_s);
        menu->close();
    }

    void longValuesStopAtThreeLines()
    {
        const QString value = u"word "_s.repeated(200);
        SysInfoValue label(value, false, true);
        label.resize(120, 200);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        QVERIFY(label.text().endsWith(u'\u2026'));
        QCOMPARE(label.value(), value);
        QCOMPARE(label.heightForWidth(120), QFontMetrics(label.font()).lineSpacing() * 3);
    }

    void rendersReadably()
    {
        QWidget page;
        page.resize(520, 320);
        auto *layout = new QVBoxLayout(&page);
        auto *body = new QWidget;
        auto *grid = new QGridLayout(body);
        grid->setContentsMargins(0, 0, 0, 0);
        SysInfoRow { .label = u"Name"_s, .value = u"Hallway sensor"_s }.addTo(*grid);
        SysInfoRow { .label = u"Fingerprint"_s,
            .value = u"3F:A2:00:17:88:01:02:03:04:05:06:07:08:09:0A:0B:0C:0D:0E:0F"_s,
            .monospaced = true,
            .copyable = true }
            .addTo(*grid);
        auto *pills = new QWidget;
        auto *row = new QHBoxLayout(pills);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new SysPill(u"GET"_s, SysMethodStyle::tint(u"get"_s)));
        row->addWidget(new SysPill(u"Update pending"_s, SysUpdateState::tint(u"update_pending"_s), u"arrow.down"_s));
        row->addWidget(new SysZigbeeStatus(u"connectivity_issue"_s, false, false));
        row->addWidget(new SysZigbeeStatus(u"connected"_s, false, true));
        row->addWidget(new SysBattery(20, u"low"_s, true));
        row->addStretch(1);
        grid->addWidget(pills, grid->rowCount(), 0, 1, 2);
        layout->addWidget(new SysCard(u"Identity"_s, u"cpu"_s, body, new SysPill(u"Bridge Pro"_s, Theme::blue)));
        layout->addWidget(new SysCard(std::nullopt, u"cpu"_s, new QLabel(u"A card without a heading"_s)));
        layout->addStretch(1);
        saveShot(page, u"system-badges"_s);
    }
};

VRK_TEST_MAIN(TestSysBadges)
#include "TestSysBadges.moc"
