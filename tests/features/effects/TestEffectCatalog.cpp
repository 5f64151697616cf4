/*
 * Checks the effect catalogue and what is worked out from it, with no window and no bridge: which
 * lights run an effect themselves and which the program must drive, the default and stored
 * options, the list of what is playing, the preview and the texts. Lights are written as bridge
 * JSON and decoded, so these tests also depend on the decoder. The table tests compare whole
 * sentences and exact id lists, so a change of wording or order shows up here. Tests share no
 * state, and the one that writes settings does so in a temporary profile.
 */
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "features/effects/EffectCatalog.h"
#include "features/effects/EffectOptionsStore.h"
#include "features/effects/EffectPanel.h"
#include "features/effects/EffectPreview.h"
#include "features/effects/EffectsScreen.h"
#include "features/effects/NowPlaying.h"
#include "pellanor/color/HueColor.h"
#include "pellanor/entertainment/EntertainmentPalette.h"
#include "pellanor/model/Light.h"
#include "support/Json.h"
#include "support/Profile.h"
#include "support/TestMain.h"

using namespace pellanor;
using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// A light that offers `own` effects through "effects_v2" (none: no block) and `timed` effects.
Light lightOffering(const char *id, const QString &own, const QString &timed = {}, bool older = false)
{
    // The id is the only part that differs between lights at this point; the effect blocks are
    // appended below and the closing brace comes last.
    QString json = u"{\"id\": \"%1\", \"type\": \"light\", \"owner\": {\"rid\": \"d\", \"rtype\": \"device\"}"_s.arg(
        QString::fromUtf8(id));
    // Turns "candle,fire" into ["candle","fire"], and an empty string into [], because empty parts
    // are skipped.
    const auto list = [](const QString &names) -> QString {
        QStringList quoted;
        for (const QString &name : names.split(u',', Qt::SkipEmptyParts)) {
            quoted << u'"' + name + u'"';
        }
        return u'[' + quoted.join(u',') + u']';
    };
    // Null and empty differ here: a null `own` writes no block at all, while an empty one writes a
    // block that offers nothing. olderBlockIsNotOfferedBesideAnEmptyNewerOne() depends on that.
    if (!own.isNull()) {
        // The older form lists its values directly under "effects"; the newer one nests them under
        // "action".
        json += older ? u", \"effects\": {\"status\": \"no_effect\", \"effect_values\": %1}"_s.arg(list(own))
                      : u", \"effects_v2\": {\"action\": {\"effect_values\": %1}}"_s.arg(list(own));
    }
    // Timed effects make no such distinction: null and empty both leave the block out.
    if (!timed.isEmpty()) {
        json += u", \"timed_effects\": {\"status\": \"no_effect\", \"effect_values\": %1}"_s.arg(list(timed));
    }
    json += u'}';
    return vrktest::json(json.toStdString()).decode<Light>().value();
}

// The id must be in the catalogue, since the result of the lookup is dereferenced without a check.
// Unknown ids are tested through item() itself.
const EffectItem &entry(const char *id)
{
    return *EffectItem::item(id);
}

}

// Each _data slot runs before the test of the same name, which is then called once per row. The
// pairing goes by name alone, so the two must be renamed together.
class TestEffectCatalog final : public QObject
{
    Q_OBJECT

private slots:
    void lookups();
    void plans_data();
    void plans();
    void olderBlockIsNotOfferedBesideAnEmptyNewerOne();
    void defaults_data();
    void defaults();
    void storedOptionsSurviveOneBadValue();
    void nativeSpeeds_data();
    void nativeSpeeds();
    void nowPlayingGroupsByEffect();
    void previewFormulas();
    void texts();
};

void TestEffectCatalog::lookups()
{
    // The count is exact, so adding or removing an effect means changing this number too.
    QCOMPARE(EffectItem::all().size(), std::size_t(17));
    // Ids are matched with their case, so "Candle" does not find "candle".
    QVERIFY(!EffectItem::item("Candle"));
    QVERIFY(!EffectItem::item(""));
    QCOMPARE(entry("fire").title, u"Fireplace"_s);
    // An entry's id need not be the name of its kind: circadian is found as "timeOfDay" and
    // fireplace as "fire".
    QCOMPARE(EffectItem::item(LightEffectKind::circadian)->id, "timeOfDay");
    QCOMPARE(EffectItem::item(LightEffectKind::fireplace)->id, "fire");
    // Every kind needs an entry, or a running effect of that kind could not be looked up.
    for (LightEffectKind kind : LightEffectKinds::allCases()) {
        QVERIFY(EffectItem::item(kind));
    }
    QCOMPARE(EffectItem::groupNamed(u"Wake Up & Wind Down"_s), std::optional(EffectItem::Group::wake));
    QVERIFY(!EffectItem::groupNamed(u"Party"_s));
}

void TestEffectCatalog::plans_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("lights"); // per light: own effects | timed effects
    QTest::addColumn<QString>("split"); // onLights / byApp
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("explanation");
    // The closing sentence shared by the rows in which nothing depends on the program.
    const QString keeps = u". It's smooth and keeps going if your computer sleeps or Vantrelisk quits."_s;
    QTest::newRow("no lights") << "colorLoop" << QStringList {} << "/" << "Runs on the lights"
                               << u"Built into your lights"_s + keeps;
    // The program has no version of prism, so lights that lack it appear on neither side of the
    // split: five lights give "/" and the tag counts 0 of 5.
    QTest::newRow("built-in none offers") << "prism" << QStringList { u"|"_s, u"|"_s, u"|"_s, u"|"_s, u"|"_s } << "/"
                                          << "Runs on 0 of 5 lights"
                                          << u"Built into your lights (0 lights of 5 have it; the others are left alone)"_s + keeps;
    // Lights l1 and l4 lack the effect and are left out, which makes 3 of 5.
    QTest::newRow("built-in some offer") << "prism" << QStringList { u"prism|"_s, u"|"_s, u"prism|"_s, u"prism|"_s, u"|"_s }
                                         << "l0,l2,l3/" << "Runs on 3 of 5 lights"
                                         << u"Built into your lights (3 lights of 5 have it; the others are left alone)"_s + keeps;
    QTest::newRow("one of one lacks it") << "opal" << QStringList { u"|"_s } << "/" << "Runs on 0 of 1 lights"
                                         << u"Built into your lights (0 lights of 1 have it; the others are left alone)"_s + keeps;
    QTest::newRow("candle everywhere") << "candle" << QStringList { u"candle|"_s, u"candle|"_s } << "l0,l1/"
                                       << "Runs on the lights" << u"Built into your lights"_s + keeps;
    // Unlike prism, the colour loop can be played by the program, so lights without it move to the
    // right of the slash instead of being left out.
    QTest::newRow("colour loop by the program") << "colorLoop" << QStringList { u"|"_s, u"|"_s, u"|"_s, u"|"_s }
                                                << "/l0,l1,l2,l3" << "Needs Vantrelisk open"
                                                << u"Vantrelisk plays it by changing the lights every second or so, so it stops if your computer sleeps or you quit Vantrelisk."_s;
    // This one also runs from the program, but its text speaks of a change every minute, not every
    // second or so.
    QTest::newRow("time of day") << "timeOfDay" << QStringList { u"|"_s } << "/l0" << "Needs Vantrelisk open"
                                 << u"Vantrelisk adjusts the lights every minute, so it only runs while Vantrelisk is open."_s;
    // l0 and l1 have a timed sunrise. l2 has only a sunset, which doesn't count for this effect,
    // so it falls to the program and the tag names 1 light.
    QTest::newRow("sunrise mixed") << "sunrise" << QStringList { u"|sunrise"_s, u"|sunrise"_s, u"|sunset"_s } << "l0,l1/l2"
                                   << "Needs Vantrelisk open for 1 light"
                                   << u"The bridge runs this itself on 2 lights, which keep going on their own. Vantrelisk plays it on the other 1 light, which stops if your computer sleeps or you quit Vantrelisk."_s;
    QTest::newRow("sunset by the program") << "sunset" << QStringList { u"|sunrise"_s } << "/l0"
                                           << "Needs Vantrelisk open"
                                           << u"Vantrelisk plays it by changing the lights every second or so, so it stops if your computer sleeps or you quit Vantrelisk."_s;
    // A mix of own effects is worded differently from a mix of timed ones: "Built into your lights
    // on" here, "The bridge runs this itself on" for sunrise above. Two lights left to the program
    // also test the plural in the tag.
    QTest::newRow("candle mixed, plural") << "candle" << QStringList { u"candle|"_s, u"|"_s, u"|"_s } << "l0/l1,l2"
                                          << "Needs Vantrelisk open for 2 lights"
                                          << u"Built into your lights on 1 light, which keep going on their own. Vantrelisk plays it on the other 2 lights, which stops if your computer sleeps or you quit Vantrelisk."_s;
}

void TestEffectCatalog::plans()
{
    QFETCH(QString, item);
    QFETCH(QStringList, lights);
    QFETCH(QString, split);
    QFETCH(QString, tag);
    QFETCH(QString, explanation);
    std::vector<Light> list;
    for (int i = 0; i < lights.size(); ++i) {
        // Each light is described as "own|timed": the part before the bar gives its own effects,
        // the part after it the timed ones. Its id comes from its position, so the third light is
        // l2.
        const QString own = lights[i].section(u'|', 0, 0);
        list.push_back(lightOffering(("l" + std::to_string(i)).c_str(), own, lights[i].section(u'|', 1, 1)));
    }
    const EffectPlan plan(entry(item.toUtf8().constData()), list);
    const auto join = [](const std::vector<std::string> &ids) {
        QStringList out;
        for (const std::string &id : ids) {
            out << QString::fromStdString(id);
        }
        return out.join(u',');
    };
    // Both lists are joined into one string such as "l0,l1/l2", which checks the split and the
    // order of the ids in one comparison.
    QCOMPARE(join(plan.onLights) + u'/' + join(plan.byApp), split);
    QCOMPARE(plan.total, int(lights.size()));
    QCOMPARE(plan.tag().second, tag);
    // A single light that needs the program is enough to change the symbol from the bulb to the
    // window.
    QCOMPARE(plan.tag().first, plan.byApp.empty() ? u"lightbulb"_s : u"macwindow"_s);
    QCOMPARE(plan.explanation(), explanation);
}

void TestEffectCatalog::olderBlockIsNotOfferedBesideAnEmptyNewerOne()
{
    // Light a ends up with both blocks: a newer one that is present but empty, and an older one,
    // borrowed from b, that lists candle.
    Light both = lightOffering("a", u""_s);
    both.effects = lightOffering("b", u"candle,fire"_s, {}, true).effects;
    const EffectPlan candle(entry("candle"), { both, lightOffering("c", u"candle"_s, {}, true) });
    // The newer block decides for a even though it offers nothing, so the program has to play
    // candle there. Light c has no newer block, and its older one counts.
    QCOMPARE(candle.byApp, std::vector<std::string> { "a" });
    QCOMPARE(candle.onLights, std::vector<std::string> { "c" });
}

// Glisten is an entry of its own but runs as the colorLoop kind, so several entries can share one
// kind. Among these rows only sunrise starts at full brightness, and the last three don't restore
// the lights when stopped.
void TestEffectCatalog::defaults_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("brightness");
    QTest::addColumn<bool>("restores");
    QTest::newRow("glisten") << "glisten" << int(LightEffectKind::colorLoop) << 70.0 << true;
    QTest::newRow("fireplace") << "fire" << int(LightEffectKind::fireplace) << 70.0 << true;
    QTest::newRow("sunrise") << "sunrise" << int(LightEffectKind::sunrise) << 100.0 << false;
    QTest::newRow("sunset") << "sunset" << int(LightEffectKind::sunset) << 70.0 << false;
    QTest::newRow("time of day") << "timeOfDay" << int(LightEffectKind::circadian) << 70.0 << false;
}

void TestEffectCatalog::defaults()
{
    QFETCH(QString, item);
    QFETCH(int, kind);
    QFETCH(double, brightness);
    QFETCH(bool, restores);
    const LightEffectConfig config = EffectOptionsStore::defaults(entry(item.toUtf8().constData()));
    QCOMPARE(int(config.kind), kind);
    QCOMPARE(config.brightness, brightness);
    QCOMPARE(config.restoreOnStop, restores);
    // The length, the curve and the missing colour are the same for every row, so they have no
    // column.
    QCOMPARE(config.durationMinutes, 20.0);
    QVERIFY(config.curve == CircadianCurve::standard());
    QVERIFY(!config.colorRGB);
}

void TestEffectCatalog::storedOptionsSurviveOneBadValue()
{
    vrktest::TemporaryProfile profile;
    LightEffectConfig candle = EffectOptionsStore::defaults(entry("candle"));
    candle.brightness = 42;
    candle.colorRGB = std::vector<double> { 1, 0.5, 0 };
    // Starts from a valid sunset and takes its curve away, which is enough to make the decoder
    // reject the whole entry.
    JSONValue broken = *EffectOptionsStore::defaults(entry("sunset")).encode();
    broken.set("curve", std::nullopt);
    // Three entries are stored: a good one, the broken one, and a valid one under an id that isn't
    // in the catalogue.
    JSONValue stored = JSONValue::object({ { "candle", *candle.encode() }, { "sunset", broken },
        { "retired", *EffectOptionsStore::defaults(entry("disco")).encode() } });
    settings::effectOptions.write(profile.settings, QByteArray::fromStdString(stored.compactString()));

    EffectOptions options = EffectOptionsStore::load(profile.settings);
    QCOMPARE(options.configs.size(), std::size_t(2)); // candle and an id no entry has
    // The neighbour of a broken entry has to come back complete, with its changed brightness and
    // colour.
    QVERIFY(options.configs.at("candle") == candle);
    QVERIFY(options.unreadable.contains("sunset"));

    // The next save keeps the value it could not read, as it stood, beside the user's change.
    LightEffectConfig disco = EffectOptionsStore::defaults(entry("disco"));
    disco.speed = 3;
    options.configs.insert_or_assign("disco", disco);
    EffectOptionsStore::save(profile.settings, options);
    const JSONValue saved = vrktest::json(settings::effectOptions.read(profile.settings).toStdString());
    // Compared as text, so the broken entry must be written back without being repaired or filled
    // in.
    QCOMPARE(saved.find("sunset")->compactString(), broken.compactString());
    // The four are candle, the unknown id, the new disco and the unreadable sunset.
    QCOMPARE(saved.asObject()->size(), std::size_t(4));
    QVERIFY(LightEffectConfig::decode(*saved.find("disco"))->speed == 3);

    // Not JSON at all: nothing reads, and nothing is lost until the user changes something.
    settings::effectOptions.write(profile.settings, "{not json");
    QVERIFY(EffectOptionsStore::load(profile.settings).configs.empty());
}

// The rows fit a scale on which each doubling of the multiplier adds 0.25 to the native speed,
// with 1 in the middle at 0.5. So 2 gives 0.75 and 4 gives 1. Two halvings reach 0 at 0.25, and
// 0.1 stays at 0 instead of going negative.
void TestEffectCatalog::nativeSpeeds_data()
{
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<double>("native");
    QTest::newRow("0.1") << 0.1 << 0.0;
    QTest::newRow("0.25") << 0.25 << 0.0;
    QTest::newRow("1") << 1.0 << 0.5;
    QTest::newRow("2") << 2.0 << 0.75;
    QTest::newRow("4") << 4.0 << 1.0;
}

void TestEffectCatalog::nativeSpeeds()
{
    QFETCH(double, multiplier);
    QFETCH(double, native);
    // QCOMPARE allows doubles a small relative difference, which shrinks to nothing at 0, so the
    // two lowest rows need an exact zero.
    QCOMPARE(nativeSpeed(multiplier), native);
}

void TestEffectCatalog::nowPlayingGroupsByEffect()
{
    QVERIFY(nowPlaying({}, {}).empty());
    // Stands for an effect the program is running; only its kind matters for the grouping.
    const auto effect = [](LightEffectKind kind) {
        LightEffectConfig config;
        config.kind = kind;
        return std::make_shared<RunningLightEffect>(
            config, std::vector<std::string> { "x" }, "X", QDateTime::currentDateTime(), Clock::Instant {});
    };
    // The fragment is put in after the fields that every light needs. Passing both arguments in
    // one arg() call keeps a percent sign in the fragment from being taken for a place marker.
    const auto light = [](const char *id, const char *json) {
        return vrktest::json(u"{\"id\": \"%1\", \"type\": \"light\", \"owner\": {\"rid\": \"d\", \"rtype\": \"device\"}, %2}"_s
                                 .arg(QString::fromUtf8(id), QString::fromUtf8(json))
                                 .toStdString())
            .decode<Light>()
            .value();
    };
    // The four cover the places a status can come from: the newer block, a timed effect beside
    // "no_effect", the older block, and a light with an own and a timed effect at once.
    const std::vector<Light> lights {
        light("a", R"("effects_v2": {"status": {"effect": "candle"}})"),
        light("b", R"("effects_v2": {"status": {"effect": "no_effect"}}, "timed_effects": {"status": "sunrise"})"),
        light("c", R"("effects": {"status": "glow"})"),
        light("d", R"("effects_v2": {"status": {"effect": "cozy_fire"}}, "timed_effects": {"status": "dawn_glow"})"),
    };
    const std::vector<PlayingEffect> playing
        = nowPlaying({ effect(LightEffectKind::candle), effect(LightEffectKind::candle) }, lights);
    // Each entry is flattened to id, title, symbol and three counts (effects run by the program,
    // lights with a built-in effect, lights with a timed one), so one comparison covers content
    // and order.
    QStringList seen;
    for (const PlayingEffect &entry : playing) {
        seen << QString::fromStdString(entry.id) + u':' + entry.title + u':' + entry.symbol + u':'
                + QString::number(entry.appEffects.size()) + u':' + QString::number(entry.builtInLights.size())
                + u':' + QString::number(entry.timedLights.size()) + (entry.item ? u":item"_s : u""_s);
    }
    // Two running candles and light a merge into one entry, counted 2:1:0. The "no_effect" of
    // light b adds nothing. Names outside the catalogue get a prefixed id, a title made from the
    // name and no item. Light d appears twice, once for each of its effects.
    QCOMPARE(seen,
        (QStringList { u"candle:Candle:flame:2:1:0:item"_s, u"sunrise:Sunrise:sunrise:0:0:1:item"_s,
            u"builtin:glow:Glow:wand.and.rays:0:1:0"_s, u"builtin:cozy_fire:Cozy Fire:wand.and.rays:0:1:0"_s,
            u"timed:dawn_glow:Dawn_glow:sunrise:0:0:1"_s }));
}

void TestEffectCatalog::previewFormulas()
{
    const EntertainmentPalette &rainbow = EntertainmentPalette::rainbow();
    const CircadianCurve &curve = CircadianCurve::standard();
    const double t = 812345.5;
    // The colour loop moves all bulbs alike and repeats every 12 s.
    for (int i = 0; i < 6; ++i) {
        // One trip through the palette takes 12 s whatever the bulb index. 12 s later the position
        // is exactly 1 higher, the same place on the next round.
        QCOMPARE(previewLight("colorLoop", i, 6, t, rainbow, curve).color, rainbow.colorAt(t / 12));
        QCOMPARE(previewLight("colorLoop", i, 6, t + 12, rainbow, curve).color, rainbow.colorAt(t / 12 + 1));
        // The wave takes 10 s and spreads the whole palette over the bulbs, so bulb 3 of 6 is half
        // a palette ahead of bulb 0.
        QCOMPARE(previewLight("colorWave", i, 6, t, rainbow, curve).color, rainbow.colorAt(t / 10 + i / 6.0));
        // Prism spreads only half the palette, so bulb 3 of 6 is a quarter ahead.
        QCOMPARE(previewLight("prism", i, 6, t, rainbow, curve).color,
            EntertainmentPalette::rainbow().colorAt(t / 10 + (i / 6.0) * 0.5));
    }
    // Sunrise and sunset repeat every 7 s: at a whole multiple one starts, the other ends.
    const DawnSimulation::Step start = DawnSimulation::sunrise(0, 4000, 100);
    // The colour comes from the first step of the same simulation, computed at full brightness;
    // the dimness of the start is carried by the level alone, 0.05.
    QCOMPARE(previewLight("sunrise", 0, 6, 7 * 1000, rainbow, curve).color, HueColor::rgb(start.xy, 1.0, true));
    QCOMPARE(previewLight("sunrise", 0, 6, 7 * 1000, rainbow, curve).level, 0.05);
    QCOMPARE(previewLight("sunset", 0, 6, 7 * 1000, rainbow, curve).level, 1.0);
    // The time of day shows the curve from 06:00 to 23:00 across the bulbs.
    for (int i = 0; i < 7; ++i) {
        // The curve is read in minutes of the day: 360 is 06:00, and six steps of 170 lead to
        // 1380, which is 23:00.
        const CircadianCurve::Value value = curve.value(360 + i * 170);
        const PreviewBulb bulb = previewLight("timeOfDay", i, 7, t, rainbow, curve);
        QCOMPARE(bulb.color, HueColor::rgbFromKelvin(value.kelvin));
        // The level starts at 0.2 so that a dim bulb can still be seen: a brightness of 50 gives
        // 0.2 + 0.4 = 0.6.
        QCOMPARE(bulb.level, 0.2 + 0.8 * value.brightness / 100);
    }
    // Sparkle twinkles white where the hash is high, else a 2700 K glow.
    for (int i = 0; i < 40; ++i) {
        // The hash takes the bulb index and the time in whole quarters of a second, so a bulb's
        // twinkle holds for 0.25 s. The test computes the same hash to know which bulbs to expect
        // at full level.
        const bool twinkles = EffectNoise::hash(i, std::int64_t(t * 4), 7, 0) > 0.82;
        const PreviewBulb bulb = previewLight("sparkle", i, 40, t, rainbow, curve);
        QCOMPARE(bulb.level, twinkles ? 1.0 : 0.45);
    }
    // An id the preview doesn't know gets a steady middle level instead of an error.
    QCOMPARE(previewLight("unknown", 0, 1, t, rainbow, curve).level, 0.6);
    // Preview time counts seconds from the start of 2001 in UTC, so one minute past midnight on
    // that day is 60.
    QCOMPARE(previewTime(QDateTime(QDate(2001, 1, 1), QTime(0, 1), Qt::UTC)), 60.0);
}

void TestEffectCatalog::texts()
{
    // Trailing zeros are dropped, so whole speeds show no decimal point.
    QCOMPARE(speedText(1.0), u"1×"_s);
    QCOMPARE(speedText(0.25), u"0.25×"_s);
    QCOMPARE(speedText(1.5), u"1.5×"_s);
    QCOMPARE(speedText(4.0), u"4×"_s);
    // The second part of the subtitle is left out when nothing is playing.
    QCOMPARE(effectsSubtitle(3, 1), u"3 lights · 1 playing"_s);
    QCOMPARE(effectsSubtitle(1, 0), u"1 light"_s);
    QCOMPARE(hiddenEffectsNote(1), u"1 more effect is built into some Hue lights, but not the ones you've chosen."_s);
    QCOMPARE(hiddenEffectsNote(3), u"3 more effects are built into some Hue lights, but not the ones you've chosen."_s);

    LightEffectConfig loop;
    RunningLightEffect running(loop, { "a" }, "A", QDateTime(QDate(2026, 1, 1), QTime(10, 0)), Clock::Instant {});
    // Below an hour the text is minutes and two-digit seconds, so 75 s reads "1:15". From 3600 s
    // on, the hour comes first and the minutes are padded too, as in "1:02:05".
    QCOMPARE(elapsedText(running, QDateTime(QDate(2026, 1, 1), QTime(10, 0, 59))), u"0:59"_s);
    QCOMPARE(elapsedText(running, QDateTime(QDate(2026, 1, 1), QTime(10, 1, 15))), u"1:15"_s);
    QCOMPARE(elapsedText(running, QDateTime(QDate(2026, 1, 1), QTime(11, 0))), u"1:00:00"_s);
    QCOMPARE(elapsedText(running, QDateTime(QDate(2026, 1, 1), QTime(11, 2, 5))), u"1:02:05"_s);
    QVERIFY(!ownColour(loop));
    // A stored colour needs three components. With only two it is treated as if none had been
    // chosen.
    loop.colorRGB = std::vector<double> { 1, 0 };
    QVERIFY(!ownColour(loop));
}

VRK_TEST_MAIN(TestEffectCatalog)
#include "TestEffectCatalog.moc"
