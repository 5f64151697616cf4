#include "pellanor/entertainment/LightEffects.h"

#include <array>
#include <cmath>

#include "pellanor/core/Text.h"

namespace pellanor
{

namespace LightEffectKinds
{

namespace
{
constexpr std::array<std::string_view, 9> rawValues { "colorLoop", "colorWave", "candle", "fireplace", "breathe",
    "disco", "sunrise", "sunset", "circadian" };
}

const std::vector<LightEffectKind> &allCases()
{
    static const std::vector<LightEffectKind> cases { LightEffectKind::colorLoop, LightEffectKind::colorWave,
        LightEffectKind::candle, LightEffectKind::fireplace, LightEffectKind::breathe, LightEffectKind::disco,
        LightEffectKind::sunrise, LightEffectKind::sunset, LightEffectKind::circadian };
    return cases;
}

std::string_view rawValue(LightEffectKind kind)
{
    return rawValues.at(std::size_t(kind));
}

std::optional<LightEffectKind> fromRawValue(std::string_view text)
{
    for (std::size_t i = 0; i < rawValues.size(); ++i) {
        if (rawValues[i] == text) {
            return LightEffectKind(i);
        }
    }
    return std::nullopt;
}

bool restoresByDefault(LightEffectKind kind)
{
    return kind <= LightEffectKind::disco;
}

bool usesSpeed(LightEffectKind kind)
{
    return kind <= LightEffectKind::disco;
}

bool usesPalette(LightEffectKind kind)
{
    return kind == LightEffectKind::colorLoop || kind == LightEffectKind::colorWave || kind == LightEffectKind::breathe
        || kind == LightEffectKind::disco;
}

bool usesDuration(LightEffectKind kind)
{
    return kind == LightEffectKind::sunrise || kind == LightEffectKind::sunset;
}

}

std::optional<JSONValue> LightEffectConfig::encode() const
{
    if (!std::isfinite(speed) || !std::isfinite(brightness) || !std::isfinite(durationMinutes)) {
        return std::nullopt;
    }
    std::optional<JSONValue> encodedCurve = curve.encode();
    if (!encodedCurve) {
        return std::nullopt;
    }
    JSONArray encodedTargets;
    for (const ResourceRef &target : targets) {
        encodedTargets.push_back(target.json());
    }
    JSONValue json = JSONValue::object({ { "kind", std::string(LightEffectKinds::rawValue(kind)) },
        { "targets", JSONValue(std::move(encodedTargets)) }, { "speed", speed }, { "brightness", brightness },
        { "paletteID", paletteID }, { "durationMinutes", durationMinutes }, { "curve", std::move(*encodedCurve) },
        { "onlyLightsThatAreOn", onlyLightsThatAreOn }, { "restoreOnStop", restoreOnStop } });
    if (colorRGB) {
        JSONArray components;
        for (double component : *colorRGB) {
            if (!std::isfinite(component)) {
                return std::nullopt;
            }
            components.emplace_back(component);
        }
        json.set("colorRGB", JSONValue(std::move(components)));
    }
    return json;
}

std::optional<LightEffectConfig> LightEffectConfig::decode(const JSONValue &json)
{
    if (!json.asObject()) {
        return std::nullopt;
    }
    const auto number = [&](std::string_view key) -> std::optional<double> {
        const JSONValue *value = json.find(key);
        return value && value->kind() == JSONValue::Kind::number ? value->doubleValue() : std::nullopt;
    };
    const auto boolean = [&](std::string_view key) -> std::optional<bool> {
        const JSONValue *value = json.find(key);
        return value ? value->boolValue() : std::nullopt;
    };
    const JSONValue *kindText = json.find("kind");
    const JSONValue *targetList = json.find("targets");
    const JSONValue *palette = json.find("paletteID");
    const JSONValue *curveJSON = json.find("curve");
    const std::optional<double> speed = number("speed");
    const std::optional<double> brightness = number("brightness");
    const std::optional<double> duration = number("durationMinutes");
    const std::optional<bool> onlyOn = boolean("onlyLightsThatAreOn");
    const std::optional<bool> restore = boolean("restoreOnStop");
    if (!kindText || !kindText->asString() || !targetList || !targetList->asArray() || !palette
        || !palette->asString() || !curveJSON || !speed || !brightness || !duration || !onlyOn || !restore) {
        return std::nullopt;
    }
    const std::optional<LightEffectKind> kind = LightEffectKinds::fromRawValue(*kindText->asString());
    std::optional<CircadianCurve> curve = CircadianCurve::decode(*curveJSON);
    if (!kind || !curve) {
        return std::nullopt;
    }
    LightEffectConfig config;
    config.kind = *kind;
    for (const JSONValue &item : *targetList->asArray()) {
        const JSONValue *rid = item.find("rid");
        const JSONValue *rtype = item.find("rtype");
        if (!rid || !rid->asString() || !rtype || !rtype->asString()) {
            return std::nullopt;
        }
        config.targets.push_back(
            ResourceRef { .rid = *rid->asString(), .rtype = ResourceType::fromRawValue(*rtype->asString()) });
    }
    config.speed = *speed;
    config.brightness = *brightness;
    config.paletteID = *palette->asString();
    config.durationMinutes = *duration;
    config.curve = std::move(*curve);
    config.onlyLightsThatAreOn = *onlyOn;
    config.restoreOnStop = *restore;
    if (const JSONValue *color = json.find("colorRGB"); color && !color->isNull()) {
        const JSONArray *components = color->asArray();
        if (!components) {
            return std::nullopt;
        }
        std::vector<double> rgb;
        for (const JSONValue &component : *components) {
            if (component.kind() != JSONValue::Kind::number) {
                return std::nullopt;
            }
            rgb.push_back(*component.doubleValue());
        }
        config.colorRGB = std::move(rgb);
    }
    return config;
}

EffectOptions EffectOptions::decode(std::string_view utf8)
{
    EffectOptions options;
    const std::optional<JSONValue> json = JSONValue::parse(utf8);
    const JSONObject *members = json ? json->asObject() : nullptr;
    if (!members) {
        return options;
    }
    for (const auto &[id, value] : *members) {
        if (std::optional<LightEffectConfig> config = LightEffectConfig::decode(value)) {
            options.configs.insert_or_assign(id.str(), std::move(*config));
        } else {
            options.unreadable.insert_or_assign(id.str(), value);
        }
    }
    return options;
}

std::optional<std::string> EffectOptions::encode() const
{
    JSONValue json = JSONValue::object({});
    for (const auto &[id, value] : unreadable) {
        json.set(id, value);
    }
    for (const auto &[id, config] : configs) {
        std::optional<JSONValue> encoded = config.encode();
        if (!encoded) {
            return std::nullopt;
        }
        json.set(id, std::move(*encoded));
    }
    return json.data();
}

RunningLightEffect::RunningLightEffect(LightEffectConfig config, std::vector<std::string> lightIDs,
    std::string targetName, QDateTime startedAt, Clock::Instant startedOn, QObject *parent)
    : QObject(parent)
    , m_id(QUuid::createUuid())
    , m_config(std::move(config))
    , m_lightIDs(std::move(lightIDs))
    , m_startedAt(std::move(startedAt))
    , m_startedOn(startedOn)
    , m_targetName(std::move(targetName))
{
}

void RunningLightEffect::setConfig(LightEffectConfig config)
{
    if (config == m_config) {
        return;
    }
    m_config = std::move(config);
    emit changed();
}

void RunningLightEffect::setProgress(double progress)
{
    if (m_progress == progress) {
        return;
    }
    m_progress = progress;
    emit changed();
}

void RunningLightEffect::setDetail(QString detail)
{
    if (detail == m_detail) {
        return;
    }
    m_detail = std::move(detail);
    emit changed();
}

void RunningLightEffect::setInterval(double interval)
{
    if (interval == m_interval) {
        return;
    }
    m_interval = interval;
    emit changed();
}

void RunningLightEffect::setFinished()
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    emit changed();
}

void RunningLightEffect::countUpdate()
{
    ++m_updatesSent;
    emit changed();
}

}
