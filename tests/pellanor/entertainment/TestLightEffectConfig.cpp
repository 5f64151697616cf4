#include <QTest>

#include "pellanor/entertainment/LightEffects.h"
#include "support/Json.h"
#include "support/TestMain.h"

using namespace pellanor;

Q_DECLARE_METATYPE(pellanor::LightEffectKind)

class TestLightEffectConfig final : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void rawValuesAreCaseSensitive();
    void freshConfigEncodes();
    void roundTripKeepsEverything();
    void decodingRequiresEveryKey_data();
    void decodingRequiresEveryKey();
    void colourMayBeMissingOrNull();
    void notFiniteDoesNotEncode();
};

void TestLightEffectConfig::kinds_data()
{
    QTest::addColumn<LightEffectKind>("kind");
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("flags"); // restores, speed, palette, duration
    QTest::newRow("colorLoop") << LightEffectKind::colorLoop << "colorLoop" << "RSP-";
    QTest::newRow("colorWave") << LightEffectKind::colorWave << "colorWave" << "RSP-";
    QTest::newRow("candle") << LightEffectKind::candle << "candle" << "RS--";
    QTest::newRow("fireplace") << LightEffectKind::fireplace << "fireplace" << "RS--";
    QTest::newRow("breathe") << LightEffectKind::breathe << "breathe" << "RSP-";
    QTest::newRow("disco") << LightEffectKind::disco << "disco" << "RSP-";
    QTest::newRow("sunrise") << LightEffectKind::sunrise << "sunrise" << "---D";
    QTest::newRow("sunset") << LightEffectKind::sunset << "sunset" << "---D";
    QTest::newRow("circadian") << LightEffectKind::circadian << "circadian" << "----";
}

void TestLightEffectConfig::kinds()
{
    QFETCH(LightEffectKind, kind);
    QFETCH(QString, raw);
    QFETCH(QString, flags);
    QCOMPARE(QString::fromUtf8(LightEffectKinds::rawValue(kind)), raw);
    QVERIFY(LightEffectKinds::fromRawValue(raw.toStdString()) == kind);
    QString seen;
    seen += LightEffectKinds::restoresByDefault(kind) ? u'R' : u'-';
    seen += LightEffectKinds::usesSpeed(kind) ? u'S' : u'-';
    seen += LightEffectKinds::usesPalette(kind) ? u'P' : u'-';
    seen += LightEffectKinds::usesDuration(kind) ? u'D' : u'-';
    QCOMPARE(seen, flags);
}

void TestLightEffectConfig::rawValuesAreCaseSensitive()
{
    QVERIFY(!LightEffectKinds::fromRawValue("colorloop"));
    QCOMPARE(LightEffectKinds::allCases().size(), std::size_t(9));
    QCOMPARE(LightEffectKinds::allCases().front(), LightEffectKind::colorLoop);
    QCOMPARE(LightEffectKinds::allCases().back(), LightEffectKind::circadian);
}

void TestLightEffectConfig::freshConfigEncodes()
{
    const JSONValue encoded = *LightEffectConfig().encode();
    JSONValue withoutCurve = encoded;
    withoutCurve.set("curve", std::nullopt);
    QCOMPARE(withoutCurve.compactString(),
        std::string(R"({"brightness":70,"durationMinutes":20,"kind":"colorLoop","onlyLightsThatAreOn":true,)"
                    R"("paletteID":"rainbow","restoreOnStop":true,"speed":1,"targets":[]})"));
    QCOMPARE(encoded.findPath("curve/points")->asArray()->size(), std::size_t(8));
    const std::string firstID = *encoded.findPath("curve/points/0/id")->asString();
    QCOMPARE(firstID.size(), std::size_t(36));
    QCOMPARE(QString::fromStdString(firstID), QString::fromStdString(firstID).toUpper());
}

void TestLightEffectConfig::roundTripKeepsEverything()
{
    LightEffectConfig config;
    config.kind = LightEffectKind::sunset;
    config.targets = { ResourceRef { .rid = "r1", .rtype = ResourceType::room },
        ResourceRef { .rid = "l9", .rtype = ResourceType::light } };
    config.speed = 2.5;
    config.brightness = 33.3;
    config.paletteID = "ocean";
    config.durationMinutes = 0.5;
    config.curve = CircadianCurve::gentle();
    config.onlyLightsThatAreOn = false;
    config.restoreOnStop = false;
    config.colorRGB = std::vector<double> { 1, 0.5, 0 };
    const JSONValue encoded = *config.encode();
    const std::optional<LightEffectConfig> decoded
        = LightEffectConfig::decode(*JSONValue::parse(encoded.compactString()));
    QVERIFY(decoded);
    QVERIFY(*decoded == config);

    LightEffectConfig otherIDs = config;
    otherIDs.curve.points()[0].id = QUuid::createUuid();
    QVERIFY(!(otherIDs == config));
}

void TestLightEffectConfig::decodingRequiresEveryKey_data()
{
    QTest::addColumn<QString>("drop");
    QTest::addColumn<QString>("replace"); // JSON put in place of the member, when not empty
    QTest::newRow("no restoreOnStop") << "restoreOnStop" << "";
    QTest::newRow("no curve") << "curve" << "";
    QTest::newRow("no targets") << "targets" << "";
    QTest::newRow("unknown kind") << "kind" << R"("sparkle")";
    QTest::newRow("speed as text") << "speed" << R"("1")";
    QTest::newRow("boolean as number") << "onlyLightsThatAreOn" << "1";
    QTest::newRow("colour with text") << "colorRGB" << R"([1, "x", 0])";
    QTest::newRow("target without type") << "targets" << R"([{"rid": "a"}])";
}

void TestLightEffectConfig::decodingRequiresEveryKey()
{
    QFETCH(QString, drop);
    QFETCH(QString, replace);
    JSONValue encoded = *LightEffectConfig().encode();
    encoded.set(drop.toStdString(),
        replace.isEmpty() ? std::nullopt : std::optional(vrktest::json(replace.toStdString())));
    QVERIFY(!LightEffectConfig::decode(encoded));
}

void TestLightEffectConfig::colourMayBeMissingOrNull()
{
    JSONValue encoded = *LightEffectConfig().encode();
    encoded.set("colorRGB", JSONValue(nullptr));
    encoded.set("extra", JSONValue("ignored"));
    const std::optional<LightEffectConfig> decoded = LightEffectConfig::decode(encoded);
    QVERIFY(decoded);
    QVERIFY(!decoded->colorRGB);
}

void TestLightEffectConfig::notFiniteDoesNotEncode()
{
    LightEffectConfig config;
    config.speed = std::numeric_limits<double>::infinity();
    QVERIFY(!config.encode());
    config = LightEffectConfig();
    config.curve.points()[0].kelvin = std::nan("");
    QVERIFY(!config.encode());
}

VRK_TEST_GUILESS_MAIN(TestLightEffectConfig)
#include "TestLightEffectConfig.moc"
