/*
 * Checks how the entertainment preferences are read from and written to one JSON text in the
 * settings. Most tests start from a full record and change a single key, so that a failure points
 * at that key. The rule they hold is all or nothing: a record with one unreadable field gives the
 * defaults as a whole, never a mix. Saving follows the same rule, since preferences that cannot be
 * encoded leave the stored text alone.
 */
#include <cmath>
#include <limits>

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "features/entertainment/EntertainmentPreferences.h"
#include "pellanor/json/JSONValue.h"

using namespace vantrelisk;
using namespace Qt::StringLiterals;

namespace
{

// A complete stored record with every field off its default, as another version of the program wrote it.
const char *fullRecord = R"({"areaID":"area-2","mode":"music","brightnessCap":0.8,"ambientEffect":"fire",
"ambient":{"speed":2,"intensity":0.5,"scale":1.5,"seed":7},"ambientPaletteID":"ocean",
"audio":{"mode":"strobe","palette":{"id":"fire","name":"Fire","colors":[{"r":1,"g":0.2,"b":0}]},"decay":0.3,
"floor":0.1,"beatStrength":0.4},"audioSource":"microphone","sensitivity":2.5,
"screen":{"smoothing":0.2,"saturationBoost":1.0,"brightnessBoost":1.2,"minimumBrightness":0.05,
"detectBlackBars":false,"edgeDepth":0.3,"useEdges":false},"captureFPS":60,"displayID":4294967295,"extra":true})";

// The full record with one key replaced (or removed, with an empty value).
QByteArray withKey(const char *key, const char *value)
{
    // Parsed anew on each call, so a row's change never leaks into the next row.
    pellanor::JSONValue json = *pellanor::JSONValue::parse(fullRecord);
    // The value is JSON text itself, so a string needs its own quotation marks: ("party") in the
    // raw literal is a string, while null is the JSON null. An empty text removes the key, which
    // is a different case from null.
    json.set(key, value[0] ? std::optional(*pellanor::JSONValue::parse(value)) : std::nullopt);
    return QByteArray::fromStdString(json.compactString());
}

std::optional<EntertainmentPreferences> decoded(const QByteArray &text)
{
    // The view borrows the bytes, which stay alive for the call because the caller holds the
    // array.
    return EntertainmentPreferences::decode(std::string_view(text.constData(), std::size_t(text.size())));
}

}

class TestEntertainmentPreferences final : public QObject
{
    Q_OBJECT

private slots:
    void defaultsWhenNothingIsStored();
    void readsEveryField();
    void oneBadFieldFailsTheWholeRecord_data();
    void oneBadFieldFailsTheWholeRecord();
    void absentOptionalsAreWrittenAsNoKey();
    void storedRecordRoundTripsAndBadTextLoadsDefaults();
    void numberJSONCannotHoldLeavesTheStoredRecord();
};

void TestEntertainmentPreferences::defaultsWhenNothingIsStored()
{
    QTemporaryDir dir;
    // A file in a fresh temporary directory, so neither earlier runs nor the user's own settings
    // can supply a record.
    QSettings settings(dir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
    const EntertainmentPreferences prefs = EntertainmentPreferences::load(settings);
    // This alone would still pass if a default were changed, since both sides would change with
    // it. The literal values below pin the defaults down.
    QCOMPARE(prefs, EntertainmentPreferences {});
    QCOMPARE(prefs.mode, EntertainmentMode::ambience);
    QCOMPARE(prefs.brightnessCap, 0.45);
    QCOMPARE(prefs.ambientEffect, pellanor::AmbientEffect::aurora);
    QCOMPARE(prefs.ambient, (pellanor::AmbientParameters { 1.0, 0.7, 1.0, std::nullopt, 1 }));
    QCOMPARE(prefs.audio.palette.id, std::string("neon"));
    QCOMPARE(prefs.audioSource, AudioInputSource::system);
    QCOMPARE(prefs.screen, pellanor::ScreenSyncSettings {});
    QCOMPARE(prefs.captureFPS, 30);
    QVERIFY(!prefs.areaID && !prefs.ambientPaletteID && !prefs.displayID);
}

void TestEntertainmentPreferences::readsEveryField()
{
    // The stored values differ from the defaults checked above, for example mode music against
    // ambience and 60 against 30 frames, so a field that was skipped would show. The unknown key
    // "extra" must not stop the record from reading.
    const std::optional<EntertainmentPreferences> prefs = decoded(fullRecord);
    QVERIFY(prefs);
    QCOMPARE(prefs->areaID, std::optional<std::string>("area-2"));
    QCOMPARE(prefs->mode, EntertainmentMode::music);
    QCOMPARE(prefs->brightnessCap, 0.8);
    QCOMPARE(prefs->ambientEffect, pellanor::AmbientEffect::fire);
    QCOMPARE(prefs->ambient.seed, std::int64_t(7));
    QCOMPARE(prefs->ambientPaletteID, std::optional<std::string>("ocean"));
    QCOMPARE(prefs->audio.mode, pellanor::AudioReactiveMode::strobe);
    QCOMPARE(prefs->audio.palette.colors.size(), std::size_t(1));
    QCOMPARE(prefs->audio.beatStrength, 0.4);
    QCOMPARE(prefs->audioSource, AudioInputSource::microphone);
    QCOMPARE(prefs->sensitivity, 2.5);
    QCOMPARE(prefs->screen.detectBlackBars, false);
    QCOMPARE(prefs->screen.edgeDepth, 0.3);
    QCOMPARE(prefs->captureFPS, 60);
    // The largest 32-bit unsigned value. Reading it through a signed int would lose it.
    QCOMPARE(prefs->displayID, std::optional<std::uint32_t>(4294967295u));
}

void TestEntertainmentPreferences::oneBadFieldFailsTheWholeRecord_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("reads");
    QTest::newRow("as stored") << QByteArray(fullRecord) << true;
    // Fields that are not optional must be present; a missing one is not filled in from its
    // default.
    QTest::newRow("no captureFPS") << withKey("captureFPS", "") << false;
    QTest::newRow("no screen") << withKey("screen", "") << false;
    // A null counts as absent only for the optional fields, so here it fails like a missing key.
    QTest::newRow("null mode") << withKey("mode", "null") << false;
    QTest::newRow("unknown mode") << withKey("mode", R"("party")") << false;
    QTest::newRow("unknown effect") << withKey("ambientEffect", R"("disco")") << false;
    QTest::newRow("unknown source") << withKey("audioSource", R"("radio")") << false;
    // Numbers written as text are not converted.
    QTest::newRow("cap as text") << withKey("brightnessCap", R"("0.5")") << false;
    // A fraction is refused, not rounded to 2 or 3.
    QTest::newRow("fractional fps") << withKey("captureFPS", "2.5") << false;
    // Above 2147483647, the largest value of a 32-bit int, so it must be refused and not wrapped.
    QTest::newRow("fps beyond int") << withKey("captureFPS", "3000000000") << false;
    QTest::newRow("negative display") << withKey("displayID", "-1") << false;
    // One more than the largest 32-bit value. Wrapped, it would read as display 0.
    QTest::newRow("display beyond 32 bits") << withKey("displayID", "4294967296") << false;
    QTest::newRow("display as text") << withKey("displayID", R"("1")") << false;
    // The other audio keys are present and well formed, so the missing decay is the sole reason to
    // fail. Nested records are as strict as the outer one.
    QTest::newRow("audio missing its decay") << withKey("audio", R"({"mode":"pulse","palette":{"id":"neon",
        "name":"Neon","colors":[]},"floor":0.1,"beatStrength":0.4})") << false;
    QTest::newRow("screen with a text flag")
        << withKey("screen", R"({"smoothing":0.2,"saturationBoost":1,"brightnessBoost":1,"minimumBrightness":0,
        "detectBlackBars":"yes","edgeDepth":0.3,"useEdges":false})") << false;
    // Sets two optional fields to null in one text. The replacement relies on compactString
    // writing no space after the colon.
    QTest::newRow("null optionals read as absent")
        << withKey("areaID", "null").replace("\"ambientPaletteID\":\"ocean\"", "\"ambientPaletteID\":null") << true;
    // Optional means absent or null. A value of the wrong type still fails the record.
    QTest::newRow("area id as a number") << withKey("areaID", "3") << false;
    // Valid JSON, but with no keys to look up, as opposed to the next row, which does not parse at
    // all.
    QTest::newRow("not an object") << QByteArray("[1,2]") << false;
    QTest::newRow("not JSON") << QByteArray("{\"mode\":") << false;
}

void TestEntertainmentPreferences::oneBadFieldFailsTheWholeRecord()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, reads);
    QCOMPARE(decoded(text).has_value(), reads);
}

void TestEntertainmentPreferences::absentOptionalsAreWrittenAsNoKey()
{
    // Default preferences have their three optional fields empty, which is the case this test
    // needs.
    const std::string text = *EntertainmentPreferences {}.encode();
    const pellanor::JSONValue json = *pellanor::JSONValue::parse(text);
    // The keys must be missing altogether, not written as null, although reading accepts both.
    QVERIFY(!json.find("areaID") && !json.find("ambientPaletteID") && !json.find("displayID"));
    // Keys are the field names exactly, nested ones too.
    QVERIFY(json.find("brightnessCap") && json.find("captureFPS"));
    // The path separates nested keys with a slash, so this looks inside the audio and screen
    // objects.
    QVERIFY(json.findPath("audio/beatStrength") && json.findPath("screen/detectBlackBars"));
    // The record is written as a single line.
    QCOMPARE(text.find('\n'), std::string::npos);
}

void TestEntertainmentPreferences::storedRecordRoundTripsAndBadTextLoadsDefaults()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
    EntertainmentPreferences prefs = *decoded(fullRecord);
    prefs.save(settings);
    // Compares the whole value, so a field that is saved but not loaded, or the reverse, fails
    // here.
    QCOMPARE(EntertainmentPreferences::load(settings), prefs);
    // The extra key of the stored text is gone once saved again.
    QVERIFY(!settings.value(EntertainmentPreferences::settingsKey).toString().contains(u"extra"_s));

    // Written directly, since save() could not produce a record without captureFPS.
    settings.setValue(EntertainmentPreferences::settingsKey, QString::fromUtf8(withKey("captureFPS", "")));
    // The text still names area-2, yet the loaded preferences hold no area: nothing is rescued
    // from a record that fails.
    QCOMPARE(EntertainmentPreferences::load(settings), EntertainmentPreferences {});
    // A record that does not read stays stored until the next save replaces it.
    QVERIFY(settings.value(EntertainmentPreferences::settingsKey).toString().contains(u"area-2"_s));
}

void TestEntertainmentPreferences::numberJSONCannotHoldLeavesTheStoredRecord()
{
    QTemporaryDir dir;
    QSettings settings(dir.filePath(u"prefs.ini"_s), QSettings::IniFormat);
    EntertainmentPreferences good;
    good.areaID = "kept";
    good.save(settings);
    // A copy of the good preferences with another area, so the area id tells at the end which of
    // the two is stored.
    EntertainmentPreferences bad = good;
    bad.areaID = "lost";
    // JSON has no way to write infinity, so encode() returns nothing and save() has no text to
    // store.
    bad.sensitivity = std::numeric_limits<double>::infinity();
    QVERIFY(!bad.encode());
    bad.save(settings);
    // The area must still be "kept". Neither the new area nor an empty record may have replaced
    // it.
    QCOMPARE(EntertainmentPreferences::load(settings), good);
}

VRK_TEST_MAIN(TestEntertainmentPreferences)
#include "TestEntertainmentPreferences.moc"
