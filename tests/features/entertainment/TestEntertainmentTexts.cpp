/*
 * Checks what the entertainment pages show: texts, banners, statistics, legend cells, colours, the
 * geometry of the channel layout and the play sliders. Most tests call plain functions with chosen
 * values; two build widgets, one to read painted pixels and one to press keys. Each test runs once
 * per locale, with init() setting the C library's and Qt's locale and cleanup() putting both back.
 * Stored values can be out of range or not finite, so many rows check that such values still give
 * a short text or a position on the slider.
 */
#include <clocale>
#include <cmath>
#include <functional>
#include <limits>

#include <QImage>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include "features/entertainment/AreaEditorModel.h"
#include "features/entertainment/ChannelLayoutView.h"
#include "features/entertainment/EntertainmentTexts.h"
#include "features/entertainment/PlayControls.h"
#include "pellanor/model/EntertainmentRecords.h"
#include "support/KeySteps.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;
using pellanor::RGB;
using Phase = pellanor::EntertainmentSession::Phase;

namespace
{

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

// A negative channel count leaves the channel list unset, which is not the same as the empty list
// that 0 gives. Without a status the field keeps its initial value.
pellanor::EntertainmentConfiguration area(std::optional<std::string> type, int channels, const char *status = nullptr)
{
    pellanor::EntertainmentConfiguration made;
    made.id = "a";
    made.configurationType = std::move(type);
    if (channels >= 0) {
        // The channels are default ones, since these tests look at the count alone.
        made.channels = std::vector<pellanor::EntertainmentChannel>(std::size_t(channels));
    }
    if (status) {
        made.status = status;
    }
    return made;
}

// One member is the default because the legend mentions segments only for more than one.
pellanor::EntertainmentChannelGeometry channel(std::int64_t id, double x, double y, double z, std::int64_t members = 1)
{
    pellanor::EntertainmentChannelGeometry made;
    made.id = id;
    made.position = { x, y, z };
    made.memberCount = members;
    return made;
}

// Joins title and message into one string, so one comparison covers the texts, the number of
// banners and their order.
QStringList titles(const std::vector<EntertainmentBanner> &banners)
{
    QStringList result;
    for (const auto &banner : banners) {
        result.append(banner.title + u" / "_s + banner.message);
    }
    return result;
}

// Colours come out of divisions and blends, so they are compared with a tolerance and not bit for
// bit.
bool near(const RGB &a, const RGB &b)
{
    return std::abs(a.r - b.r) < 1e-9 && std::abs(a.g - b.g) < 1e-9 && std::abs(a.b - b.b) < 1e-9;
}

}

// Makes the type usable as a column of test data, as the one for TextOf does below.
Q_DECLARE_METATYPE(Phase)
// A text made when the row runs, under the row's locale.
using TextOf = std::function<QString()>;
Q_DECLARE_METATYPE(TextOf)

class TestEntertainmentTexts final : public QObject
{
    Q_OBJECT

private slots:
    // Every test runs under each of these locales: the figures keep their point under all of them.
    void initTestCase_data();
    void init();
    void cleanup();
    void valueTexts_data();
    void valueTexts();
    void duration_data();
    void duration();
    void banners_data();
    void banners();
    void subtitleAndStartStop();
    void statFigures();
    void legendCells();
    void layoutColours();
    void planGeometryAndCrowding();
    void dotsAtPixelRatios();
    void perspectiveAndSway();
    void sliderPositionsOfStoredValues();
    void arrowKeysMoveAsTheValueReads();
};

void TestEntertainmentTexts::initTestCase_data()
{
    QTest::addColumn<QString>("locale");
    // German writes a decimal comma, so a number formatted by the current locale would read "0,1×"
    // in the next row's locale.
    QTest::newRow("C") << u"C"_s;
    QTest::newRow("de_DE") << u"de_DE"_s;
    QTest::newRow("en_US") << u"en_US"_s;
}

void TestEntertainmentTexts::init()
{
    QFETCH_GLOBAL(QString, locale);
    // As the application runs: the C library's locale from the environment, Qt's default beside it.
    const QByteArray name = locale == u"C"_s ? QByteArray("C") : locale.toLatin1() + ".UTF-8";
    // Returns null when the system lacks the locale. Skipping is right then, because the test
    // would otherwise run under the previous locale and prove nothing.
    if (!std::setlocale(LC_ALL, name.constData())) {
        QSKIP(qPrintable(u"The locale "_s + locale + u" is not installed."_s));
    }
    QLocale::setDefault(QLocale(locale));
}

void TestEntertainmentTexts::cleanup()
{
    // Both locales are global to the process, so both go back to C before the next test.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

void TestEntertainmentTexts::valueTexts_data()
{
    QTest::addColumn<TextOf>("shown");
    QTest::addColumn<QString>("expected");
    // In floating point 0.29 · 100 is 28.999999999999996, which truncates to 28. The next row is
    // alike: 0.57 gives 56.99999999999999 and so 56.
    QTest::newRow("percent truncates") << TextOf([] { return percentText(0.29); }) << u"28%"_s;
    QTest::newRow("percent 0.57") << TextOf([] { return percentText(0.57); }) << u"56%"_s;
    QTest::newRow("percent whole") << TextOf([] { return percentText(1); }) << u"100%"_s;
    // 12.5 becomes 13. Unlike percentText, this function rounds, so the two are not
    // interchangeable.
    QTest::newRow("brightness rounds half away") << TextOf([] { return brightnessLimitText(0.125); }) << u"13%"_s;
    QTest::newRow("brightness low end") << TextOf([] { return brightnessLimitText(0.05); }) << u"5%"_s;
    QTest::newRow("multiplier") << TextOf([] { return multiplierText(0.1); }) << u"0.1×"_s;
    // One decimal is kept even for a whole number.
    QTest::newRow("multiplier whole") << TextOf([] { return multiplierText(4); }) << u"4.0×"_s;
    // The value is in seconds. 9.9 ms still reads as off, and 10 ms in the next row is the first
    // figure checked that does not.
    QTest::newRow("smoothing off") << TextOf([] { return smoothingText(0.0099); }) << u"Off"_s;
    QTest::newRow("smoothing 10 ms") << TextOf([] { return smoothingText(0.01); }) << u"10 ms"_s;
    QTest::newRow("smoothing 120 ms") << TextOf([] { return smoothingText(0.12); }) << u"120 ms"_s;
    QTest::newRow("tempo rounds half away") << TextOf([] { return tempoText(127.5); }) << u"128 BPM"_s;
    // The unit stays when no tempo is known, unlike the other texts, which shrink to the dash
    // alone.
    QTest::newRow("no tempo") << TextOf([] { return tempoText(std::nullopt); }) << u"— BPM"_s;
    QTest::newRow("display") << TextOf([] { return displayLabel(u"Desk"_s, 2560, 1440); }) << u"Desk (2560×1440)"_s;
    // Values edited by hand into the stored record: short texts, no overflow.
    QTest::newRow("huge percent") << TextOf([] { return percentText(1e300); }) << u"1000000000%"_s;
    // The shown number is limited to a thousand million either way and keeps its sign. Converting
    // 1e300 to an integer without a limit would be undefined behaviour.
    QTest::newRow("huge brightness") << TextOf([] { return brightnessLimitText(-1e300); }) << u"-1000000000%"_s;
    QTest::newRow("huge multiplier") << TextOf([] { return multiplierText(1e300); }) << u"1000000000.0×"_s;
    // The limit applies to the milliseconds, after the conversion from seconds.
    QTest::newRow("huge smoothing") << TextOf([] { return smoothingText(1e300); }) << u"1000000000 ms"_s;
    QTest::newRow("huge tempo") << TextOf([] { return tempoText(1e300); }) << u"1000000000 BPM"_s;
    // A value that is not finite has no figure to limit, so the text is a dash without a unit.
    QTest::newRow("percent not a number") << TextOf([] { return percentText(notANumber); }) << u"—"_s;
    QTest::newRow("brightness infinite") << TextOf([] { return brightnessLimitText(infinite); }) << u"—"_s;
    QTest::newRow("multiplier infinite") << TextOf([] { return multiplierText(-infinite); }) << u"—"_s;
    QTest::newRow("smoothing not a number") << TextOf([] { return smoothingText(notANumber); }) << u"—"_s;
    QTest::newRow("tempo infinite") << TextOf([] { return tempoText(infinite); }) << u"— BPM"_s;
}

void TestEntertainmentTexts::valueTexts()
{
    QFETCH(TextOf, shown);
    QFETCH(QString, expected);
    // The text is made here, after init() has set the locale. Made while the rows were being
    // listed, it could have been formatted under another one.
    QCOMPARE(shown(), expected);
}

void TestEntertainmentTexts::duration_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("expected");
    // Cut, not rounded: 59.99 must not become 1:00.
    QTest::newRow("under a minute") << 59.99 << u"0:59"_s;
    QTest::newRow("truncated") << 75.9 << u"1:15"_s;
    QTest::newRow("last before an hour") << 3599.0 << u"59:59"_s;
    QTest::newRow("an hour") << 3600.0 << u"1:00:00"_s;
    // 3723 = 1 · 3600 + 2 · 60 + 3. Minutes are padded to two digits only once there are hours.
    QTest::newRow("hours and minutes") << 3723.0 << u"1:02:03"_s;
    // 90000 / 3600 = 25, so the hours run on past 24.
    QTest::newRow("not wrapped at a day") << 90000.0 << u"25:00:00"_s;
    // Reads as zero, where the other texts show a dash.
    QTest::newRow("not a number") << notANumber << u"0:00"_s;
}

void TestEntertainmentTexts::duration()
{
    QFETCH(double, seconds);
    QFETCH(QString, expected);
    QCOMPARE(streamDuration(seconds), expected);
}

void TestEntertainmentTexts::banners_data()
{
    QTest::addColumn<std::optional<pellanor::EntertainmentConfiguration>>("shown");
    QTest::addColumn<bool>("hasKey");
    QTest::addColumn<Phase>("phase");
    QTest::addColumn<std::optional<QString>>("notice");
    QTest::addColumn<QStringList>("expected");
    // The bridge reports the area as active whoever streams to it. The rows tell the two cases
    // apart by the phase of our own session.
    const auto active = std::optional(area("screen", 3, "active"));
    const QString another = u"In use by another app / Another app is streaming to this area. Stop it there before "
                            u"starting here."_s;
    QTest::newRow("quiet") << std::optional(area("screen", 3)) << true << Phase::idle()
                           << std::optional<QString>() << QStringList();
    QTest::newRow("another app") << active << true << Phase::idle() << std::optional<QString>()
                                 << QStringList { another };
    // The same active area as above, but our session is the one streaming, so no banner warns of
    // another app.
    QTest::newRow("our own stream") << active << true << Phase::streaming() << std::optional<QString>()
                                    << QStringList();
    // The status is compared with its case, so "Active" does not count as active.
    QTest::newRow("status in another case") << std::optional(area("screen", 3, "Active")) << true << Phase::idle()
                                            << std::optional<QString>() << QStringList();
    QTest::newRow("failed, with notice")
        << std::optional(area("screen", 3)) << true << Phase::failed(u"DTLS went away."_s)
        << std::optional(u"Permission to share the screen is needed for Screen Sync."_s)
        << QStringList { u"Streaming stopped / DTLS went away."_s,
               u"Heads up / Permission to share the screen is needed for Screen Sync."_s };
    // The reason is shown, while the attempt number 2 does not appear in the text.
    QTest::newRow("reconnecting")
        << std::optional(area("screen", 3)) << true << Phase::reconnecting(2, u"The bridge ended the stream."_s)
        << std::optional<QString>()
        << QStringList { u"Connection interrupted — reconnecting / The bridge ended the stream."_s };
    // The order is fixed: another app, the missing key, the failure, then the notice. The expected
    // list would fail on a swap as well as on a missing banner.
    QTest::newRow("all four, in order")
        << active << false << Phase::failed(u"x"_s) << std::optional(u"n"_s)
        << QStringList { another,
               u"Re-pair to enable streaming / This bridge was paired without an Entertainment client key, which is "
               u"required for streaming. Remove the bridge and pair it again (press the link button) — Vantrelisk "
               u"requests a client key when pairing."_s,
               u"Streaming stopped / x"_s, u"Heads up / n"_s };
}

void TestEntertainmentTexts::banners()
{
    QFETCH(std::optional<pellanor::EntertainmentConfiguration>, shown);
    QFETCH(bool, hasKey);
    QFETCH(Phase, phase);
    QFETCH(std::optional<QString>, notice);
    QFETCH(QStringList, expected);
    QCOMPARE(titles(entertainmentBanners(shown, hasKey, phase, notice)), expected);
}

void TestEntertainmentTexts::subtitleAndStartStop()
{
    QCOMPARE(entertainmentSubtitle(area("screen", 7), Phase::idle()), u"Screen · 7 channels · Idle"_s);
    // A type that begins with a digit is left as it is, and the word "channels" is used even for
    // one.
    QCOMPARE(entertainmentSubtitle(area("3dspace", 1), Phase::streaming()), u"3dspace · 1 channels · Streaming"_s);
    // Underscores part the words, and each gets a capital followed by small letters. The count of
    // -1 leaves the list unset, which reads as 0 channels.
    QCOMPARE(entertainmentSubtitle(area("MUSIC_room", -1), Phase::idle()), u"Music Room · 0 channels · Idle"_s);
    // Without a type the text falls back to "Area"; without an area, as in the next check, it is
    // empty.
    QCOMPARE(entertainmentSubtitle(area(std::nullopt, 2), Phase::idle()), u"Area · 2 channels · Idle"_s);
    QCOMPARE(entertainmentSubtitle(std::nullopt, Phase::idle()), QString());

    struct Case
    {
        bool hasArea;
        bool hasKey;
        Phase phase;
        // The last two values are flags. In the rows below the first is true just where the button
        // reads Stop. The second is false while the session is stopping and where the area or the
        // key is missing, so a start cannot be asked for then.
        StartStopLook look;
    };
    const Case cases[] = {
        { true, true, Phase::idle(), { u"Start"_s, u"play.fill"_s, u"Start streaming (Space)"_s, false, true } },
        { true, true, Phase::failed(u"x"_s), { u"Start"_s, u"play.fill"_s, u"Start streaming (Space)"_s, false, true } },
        { true, true, Phase::stopping(), { u"Start"_s, u"play.fill"_s, u"Start streaming (Space)"_s, false, false } },
        { true, true, Phase::reconnecting(1, u"r"_s),
            { u"Stop"_s, u"stop.fill"_s, u"Stop streaming (Space)"_s, true, true } },
        { true, true, Phase::activating(), { u"Stop"_s, u"stop.fill"_s, u"Stop streaming (Space)"_s, true, true } },
        { true, false, Phase::idle(), { u"Start"_s, u"play.fill"_s, u"Start streaming (Space)"_s, false, false } },
        { false, true, Phase::idle(), { u"Start"_s, u"play.fill"_s, u"Start streaming (Space)"_s, false, false } },
    };
    for (const Case &c : cases) {
        QCOMPARE(startStopLook(c.hasArea, c.hasKey, c.phase), c.look);
    }
}

void TestEntertainmentTexts::statFigures()
{
    // A fixed time passed in as now, so that the uptime does not depend on when the test runs.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    const auto shown = [&](const StreamFigures &figures, EntertainmentMode mode) {
        QStringList result;
        for (const StatFigure &figure : vantrelisk::statFigures(figures, mode, now)) {
            // Flattens each figure to label=value, with "!" added where it is marked as a warning.
            result.append(figure.label + u'=' + figure.value + (figure.warn ? u"!"_s : QString()));
        }
        return result;
    };
    // Without any data the figures are still listed with a dash, except for the errors, which
    // count from 0. Reconnects and input latency are left out altogether.
    QCOMPARE(shown({}, EntertainmentMode::ambience),
        (QStringList { u"Frame rate=—"_s, u"Frames sent=—"_s, u"Send errors=0"_s, u"Handshake=—"_s, u"Render=—"_s,
            u"Uptime=—"_s }));

    StreamFigures streaming;
    streaming.phase = Phase::streaming();
    // Rounded to 50, as the handshake of 412.4 ms becomes 412. The render time keeps two decimals,
    // because whole milliseconds would hide a value of 0.5.
    streaming.stats.fps = 49.6;
    streaming.stats.renderMs = 0.5;
    streaming.stats.framesSent = 1200;
    streaming.stats.sendErrors = 1;
    streaming.handshakeMs = 412.4;
    streaming.reconnects = 2;
    // 75 seconds before now, shown as 1:15.
    streaming.startedAt = now.addSecs(-75);
    QCOMPARE(shown(streaming, EntertainmentMode::ambience),
        (QStringList { u"Frame rate=50 fps"_s, u"Frames sent=1200"_s, u"Send errors=1!"_s, u"Handshake=412 ms"_s,
            u"Render=0.50 ms"_s, u"Uptime=1:15"_s, u"Reconnects=2!"_s }));

    // Stopped: the count stays; the rate and render time go; latency shows whenever it is known.
    StreamFigures stopped = streaming;
    stopped.phase = Phase::idle();
    // At zero the figure disappears, while send errors are listed even at 0.
    stopped.reconnects = 0;
    // Shown as 33 ms in the place where the lists for ambience mode have the render time.
    stopped.stats.inputLatencyMs = 33.4;
    QCOMPARE(shown(stopped, EntertainmentMode::music),
        (QStringList { u"Frame rate=—"_s, u"Frames sent=1200"_s, u"Send errors=1!"_s, u"Handshake=412 ms"_s,
            u"Input latency=33 ms"_s, u"Uptime=1:15"_s }));
}

void TestEntertainmentTexts::legendCells()
{
    // Colours are looked up by channel id, and only channel 1 has one.
    const std::map<std::int64_t, RGB> colors { { 1, RGB { 1, 0, 0 } } };
    // Names are joined with a comma, and three members add "3 segments" to the position.
    const LegendCell named = legendCell(channel(1, 0.5, -0.25, 1, 3), { u"Lamp"_s, u"Strip"_s }, colors);
    QCOMPARE(named.names, u"Lamp, Strip"_s);
    QCOMPARE(named.position, u"x 0.50 · y -0.25 · z 1.00 · 3 segments"_s);
    QCOMPARE(named.color, std::optional(RGB { 1, 0, 0 }));
    // Without names the id stands in, one member adds no segment text, and an id that the map
    // lacks gives no colour instead of black.
    const LegendCell bare = legendCell(channel(4, 0, 0, 0), {}, colors);
    QCOMPARE(bare.names, u"Channel 4"_s);
    QCOMPARE(bare.position, u"x 0.00 · y 0.00 · z 0.00"_s);
    // In words, y = -0.25 still counts as the middle and x = 0.5 as the right. The exact figures
    // follow.
    QCOMPARE(positionText({ 0.5, -0.25, 1 }), u"Middle, right · x 0.50  y -0.25  z 1.00"_s);
    QCOMPARE(bare.color, std::nullopt);

    const std::map<std::int64_t, RGB> live { { 1, RGB { 0, 1, 0 } } };
    // Compares addresses: the function returns a reference to one of the maps it was given, not a
    // copy. The caller's maps must therefore outlive the result.
    QCOMPARE(&shownColors(Phase::streaming(), live, colors), &live);
    QCOMPARE(&shownColors(Phase::reconnecting(1, {}), live, colors), &live);
    QCOMPARE(&shownColors(Phase::activating(), {}, colors), &colors);
    // Live colours exist here but are ignored, because an idle session's last frame is no longer
    // what the lights get.
    QCOMPARE(&shownColors(Phase::idle(), live, colors), &colors);
}

void TestEntertainmentTexts::layoutColours()
{
    const RGB dim { 0.2, 0.1, 0 };
    // Divided by the largest component, 0.2, so the hue is at full strength: 0.2 / 0.2 = 1 and 0.1
    // / 0.2 = 0.5.
    QVERIFY(near(layout::hueColor(dim), RGB { 1, 0.5, 0 }));
    // The brightness goes through a square root on top of a floor of 0.15, which gives about 0.53
    // here. A dim channel thus stays visible.
    QVERIFY(std::abs(layout::intensity(dim) - (0.15 + 0.85 * std::sqrt(0.2))) < 1e-12);
    // Blended 35 % of the way toward the dark base.
    QVERIFY(near(layout::dotFill(dim), RGB { 1 + (0.15 - 1) * 0.35, 0.5 + (0.15 - 0.5) * 0.35, 0.17 * 0.35 }));
    // The same hue at 0.6 is bright enough to be drawn pure, with no blend toward the dark base.
    QVERIFY(near(layout::dotFill(RGB { 0.6, 0.3, 0 }), RGB { 1, 0.5, 0 }));
    // No colour: a muted grey-blue with no glow; black: the dark base.
    const RGB muted = layout::dotFill(std::nullopt);
    // The expected figures are rounded to four places, hence the wider tolerance.
    QVERIFY(std::abs(muted.r - 0.5355) < 1e-3 && std::abs(muted.g - 0.5355) < 1e-3 && std::abs(muted.b - 0.6223) < 1e-3);
    QCOMPARE(layout::intensity(std::nullopt), 0.0);
    // A largest component of 0.002 already counts as black, which keeps the division by it from
    // blowing up noise into a full red.
    QVERIFY(near(layout::dotFill(RGB { 0.002, 0, 0 }), RGB { 0.15, 0.15, 0.17 }));
    QCOMPARE(layout::intensity(RGB { 0.002, 0, 0 }), 0.0);
    // hueColor has a dark colour of its own for black, slightly darker than the base used by
    // dotFill.
    QVERIFY(near(layout::hueColor(RGB { 0, 0, 0 }), RGB { 0.12, 0.12, 0.14 }));
    // A component that is not a number must not spread into the drawing, so the intensity becomes
    // 0.
    QCOMPARE(layout::intensity(RGB { notANumber, 0, 0 }), 0.0);

    // A white mask tinted: each pixel the colour, premultiplied, at the mask's coverage.
    QImage mask(3, 1, QImage::Format_ARGB32_Premultiplied);
    // The format stores one 32-bit value per pixel, so the row can be written as QRgb.
    auto *coverage = reinterpret_cast<QRgb *>(mask.scanLine(0));
    coverage[0] = qRgba(0, 0, 0, 0);
    // In a premultiplied format no component may exceed the alpha, so white at half coverage is
    // 128 throughout.
    coverage[1] = qRgba(128, 128, 128, 128);
    coverage[2] = qRgba(255, 255, 255, 255);
    QImage tinted;
    // The same output image is passed in each time, so the second call also shows that a used
    // image is fully overwritten.
    const auto tints = [&](QRgb color) {
        layout::tintMask(mask, color, tinted);
        const auto *pixels = reinterpret_cast<const QRgb *>(tinted.constScanLine(0));
        return std::vector<QRgb> { pixels[0], pixels[1], pixels[2] };
    };
    // At coverage 128 the green is 128 · 128 / 255, about 64, and the alpha is 128. Full coverage
    // gives the colour itself.
    QCOMPARE(tints(qRgba(255, 128, 0, 255)), (std::vector<QRgb> { 0, qRgba(128, 64, 0, 128), qRgba(255, 128, 0, 255) }));
    // The colour is given unmultiplied, its red being larger than its alpha. Full coverage gives
    // 255 · 128 / 255 = 128, and half coverage gives 64.
    QCOMPARE(tints(qRgba(255, 0, 0, 128)), (std::vector<QRgb> { 0, qRgba(64, 0, 0, 64), qRgba(128, 0, 0, 128) }));
    QCOMPARE(tinted.format(), QImage::Format_ARGB32_Premultiplied);
}

// The dots are copied from cached masks in device pixels: they must land on the channel at any pixel ratio,
// in the frame's colour, with the window's colour outside the rounded corners.
void TestEntertainmentTexts::dotsAtPixelRatios()
{
    ChannelLayoutView view;
    view.resize(400, 300);
    view.setProjection(LayoutProjection::top);
    // Off the centre in both directions, so swapped or mirrored axes would move the dot away from
    // the sampled point.
    view.setChannels({ channel(0, 0.3, -0.2, 0) });
    for (const double ratio : { 1.0, 2.0 }) {
        // The second colour is drawn by the same view, so a mask cached with the first colour
        // would be caught.
        for (const RGB color : { RGB { 1, 0, 0 }, RGB { 0, 0, 1 } }) {
            view.setColors({ { 0, color } });
            // The image is sized in device pixels, 800 by 600 at ratio 2, and the ratio set on it
            // lets the view go on painting in its own 400 by 300 units.
            QImage image((QSizeF(view.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            // Black beforehand, so the corner checked below can only have the window's colour if
            // the view painted it.
            image.fill(Qt::black);
            view.render(&image);
            const QRectF room = layout::topRoom(QSizeF(view.size()));
            const QPointF at = layout::planPosition(room, channel(0, 0.3, -0.2, 0).position);
            const double r = layout::dotRadius(room, 0);
            // A point 0.6 radii below the centre lies inside the dot. It is computed in the view's
            // units and multiplied by the ratio to find the pixel.
            const QColor inside = image.pixelColor((QPointF(at.x(), at.y() + 0.6 * r) * ratio).toPoint());
            const bool red = color.r > 0.5;
            // The limits leave room for shading and blending at the sampled point, while the wrong
            // colour would still fail both.
            QVERIFY2((red ? inside.red() : inside.blue()) > 200 && (red ? inside.blue() : inside.red()) < 40,
                qPrintable(inside.name()));
            QCOMPARE(image.pixelColor(0, 0), view.palette().color(QPalette::Window));
        }
    }
}

void TestEntertainmentTexts::planGeometryAndCrowding()
{
    // Wide surfaces are limited to one and a half times the room's height; narrow ones make it narrower.
    QCOMPARE(layout::topRoom(QSizeF(800, 380)), QRectF((800 - 438) / 2.0, 50, 438, 292));
    // 60 points are kept free on each side, so 320 - 120 = 200 wide. The height is 380 - 88 = 292,
    // and 1.5 · 292 = 438 is the limit reached above.
    QCOMPARE(layout::topRoom(QSizeF(320, 380)), QRectF(60, 50, 200, 292));
    const QRectF room(100, 50, 400, 300);
    // The room's y points to the front, which is drawn at the top, so y = 1 lands on the upper
    // edge at 50 while screen coordinates grow downward.
    QCOMPARE(layout::planPosition(room, { -1, 1, 0 }), QPointF(100, 50));
    QCOMPARE(layout::planPosition(room, { 1, -1, 0 }), QPointF(500, 350));
    // Runs from 0.8 at the floor to 1.2 at the ceiling, and heights beyond -1 and 1 are held at
    // those ends.
    QCOMPARE(layout::heightScale(-1), 0.8);
    QCOMPARE(layout::heightScale(1), 1.2);
    QCOMPARE(layout::heightScale(3), 1.2);
    QCOMPARE(layout::heightScale(-5), 0.8);

    // r = 300 · 0.06 · 1.0 = 18 at mid height; crowded below 57.6 points apart.
    const std::vector<pellanor::EntertainmentChannelGeometry> channels { channel(0, 0, 0, 0),
        channel(1, 0.28, 0, 0), channel(2, -0.9, 0.9, 0), channel(3, 0.9, -0.9, 0), channel(3, 0.9, -0.9, 0) };
    // 0 and 1 are 56 points apart; the two entries with id 3 do not crowd each other.
    QCOMPARE(layout::crowded(room, channels), (std::vector<bool> { true, true, false, false, false }));
    // Half the room is 200 points wide, so 0.3 is 60 points, just over the limit of 57.6. The 0.28
    // above gave 56.
    const std::vector<pellanor::EntertainmentChannelGeometry> apart { channel(0, 0, 0, 0), channel(1, 0.3, 0, 0) };
    QCOMPARE(layout::crowded(room, apart), (std::vector<bool> { false, false }));
}

void TestEntertainmentTexts::perspectiveAndSway()
{
    const QSizeF size(500, 380);
    // Facing straight ahead and level: the centre of the room is the image centre, at the factor 1.
    const layout::Projected centre = layout::project({ 0, 0, 0 }, size, 0, 0);
    // The room's centre sits a little below the middle of the image, at 0.54 · 380 = 205.2.
    QCOMPARE(centre.point, QPointF(250, 0.54 * 380));
    QCOMPARE(centre.scale, 1.0);
    // The front is farther away and drawn smaller than the back.
    const layout::Projected front = layout::project({ 0, 1, 0 }, size, 0, 0);
    const layout::Projected back = layout::project({ 0, -1, 0 }, size, 0, 0);
    // Depth grows away from the viewer and the scale shrinks with it; painting by depth relies on
    // the two agreeing.
    QVERIFY(front.depth > back.depth && front.scale < back.scale);
    // A quarter turn brings the right side to the front.
    const layout::Projected right = layout::project({ 1, 0, 0 }, size, M_PI / 2, 0);
    // At yaw 0 this point lies to the side. After the quarter turn its whole distance of 1 has
    // become depth.
    QVERIFY(std::abs(right.depth - 1) < 1e-12);

    // The sway begins at time 4 with no offset, so the view does not jump when it sets in.
    QCOMPARE(layout::swayedYaw(-0.5, true, false, 4), -0.5);
    // About 13.09 later the offset has grown to 0.6, and -0.5 + 0.6 = 0.1.
    QVERIFY(std::abs(layout::swayedYaw(-0.5, true, false, 4 + M_PI / 0.24) - 0.1) < 1e-9);
    // Either flag alone, the third argument set or the second cleared, holds the yaw at its base
    // value however late it is.
    QCOMPARE(layout::swayedYaw(-0.5, true, true, 100), -0.5);
    QCOMPARE(layout::swayedYaw(-0.5, false, false, 100), -0.5);
    // The pitch stays between 0.05 and 1.35, so the view neither drops to the floor's level nor
    // turns fully overhead.
    QCOMPARE(layout::clampedPitch(-3), 0.05);
    QCOMPARE(layout::clampedPitch(3), 1.35);

    QCOMPARE(layoutProjectionFromRaw(u"2D"_s), std::optional(LayoutProjection::top));
    // The text is matched with its case, and an unknown one gives nothing, so the caller has to
    // choose a fallback.
    QCOMPARE(layoutProjectionFromRaw(u"3d"_s), std::nullopt);
}

void TestEntertainmentTexts::sliderPositionsOfStoredValues()
{
    QCOMPARE(PlaySlider::position(0.5, 0, 1), PlaySlider::steps / 2);
    // Limited to the ends of the track, since 1e300 would not fit the slider's integer position.
    QCOMPARE(PlaySlider::position(1e300, 0, 1), PlaySlider::steps);
    QCOMPARE(PlaySlider::position(-1e300, 0, 1), 0);
    QCOMPARE(PlaySlider::position(notANumber, 0, 1), 0);
    // Infinity goes to the low end, like a value that is not a number and unlike the merely huge
    // 1e300.
    QCOMPARE(PlaySlider::position(infinite, 0.1, 4), 0);
}

void TestEntertainmentTexts::arrowKeysMoveAsTheValueReads()
{
    // One decimal over 0.1…4: a 1 % step (0.039) alone would leave "1.0×" shown; so would a percent over 0…0.5.
    struct Case
    {
        double low;
        double high;
        PlaySlider::Format format;
        double start;
    };
    // On the 0 to 0.5 track one per cent is 0.005, half of the smallest change the text can show.
    // On the 0 to 1 track it is 0.01, but percentText truncates, so a value just short of 0.71
    // would still read 70%.
    const Case cases[] = { { 0.1, 4.0, multiplierText, 1.0 }, { 0, 0.5, percentText, 0.25 }, { 0, 1, percentText, 0.7 } };
    for (const Case &each : cases) {
        PlaySlider slider(u"Speed"_s, each.low, each.high, each.format);
        slider.setValue(each.start);
        slider.show();
        // Created after setValue, so the count holds only what the key press causes.
        QSignalSpy edited(&slider, &PlaySlider::edited);
        QTest::keyClick(slider.slider(), Qt::Key_Right);
        QCOMPARE(edited.count(), 1); // one value for the press, the one shown
        // The text on screen and the value sent out must agree, or the controller would store
        // something other than what the user reads.
        QCOMPARE(slider.valueText(), each.format(edited.last().at(0).toDouble()));
        QVERIFY(slider.valueText() != each.format(each.start));
        // Repeats the check over a series of keys in both directions, reading the shown text and
        // the last value sent through the two callbacks. The second needs at least one signal to
        // exist, which the count above has made sure of.
        VERIFY_KEY_STEPS(*slider.slider(),
            vrktest::KeyStepWatch { .shown = [&] { return slider.valueText(); },
                .written = [&] { return QString::number(edited.last().at(0).toDouble()); } },
            { Qt::Key_Right, Qt::Key_Left, Qt::Key_Left, Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown });
    }
}

VRK_TEST_MAIN(TestEntertainmentTexts)
#include "TestEntertainmentTexts.moc"
