#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QMutex>

#include "pellanor/entertainment/EntertainmentPalette.h"
#include "pellanor/entertainment/EntertainmentStreamer.h"
#include "pellanor/json/JSONRecord.h"

namespace pellanor
{

// The generated light shows of the ambience mode, in the order the screens list them.
enum class AmbientEffect
{
    rainbowSweep,
    colorWheel,
    plasma,
    aurora,
    fire,
    ocean,
    lava,
    lightningStorm,
    breathing,
    police,
    twinkle,
    heartbeat,
    candlelight,
    sunsetSky,
};

const std::array<AmbientEffect, 14> &allAmbientEffects();
std::string_view rawValue(AmbientEffect effect); // the case name, also its id
std::optional<AmbientEffect> ambientEffectFromRaw(std::string_view raw); // exact, case-sensitive
std::string_view title(AmbientEffect effect);
std::string_view symbol(AmbientEffect effect);
std::string_view summary(AmbientEffect effect);
EntertainmentPalette defaultPalette(AmbientEffect effect);
bool usesPalette(AmbientEffect effect);

// The tunable settings of an effect.
struct AmbientParameters
{
    double speed = 1.0; // multiplies the time that drives the motion
    double intensity = 0.7; // clamped to 0…1 when rendering
    double scale = 1.0; // spatial frequency; at least 0.1 when rendering
    std::optional<EntertainmentPalette> palette; // none: the effect's default
    std::int64_t seed = 1;

    static constexpr auto fields = pellanor::fields(field("speed", &AmbientParameters::speed),
        field("intensity", &AmbientParameters::intensity), field("scale", &AmbientParameters::scale),
        field("palette", &AmbientParameters::palette), field("seed", &AmbientParameters::seed));
    bool operator==(const AmbientParameters &) const = default;
};

struct LightningStrike
{
    double time = 0; // on the renderer's (unscaled) time base
    double x = 0;
    double y = 0;
    double power = 0;
    bool operator==(const LightningStrike &) const = default;
};

// SplitMix64.
struct SplitMix
{
    std::uint64_t state = 0;
    double next() noexcept; // 0 up to, not including, 1
};

// The ambience renderer: one effect with its settings, and the little state the lightning storm keeps across
// frames. Settings may change from any thread; frames of one renderer must not overlap.
class AmbientRenderer final : public EntertainmentRenderer
{
public:
    AmbientRenderer(AmbientEffect effect, const AmbientParameters &parameters);

    AmbientEffect effect() const;
    void setEffect(AmbientEffect effect);
    AmbientParameters parameters() const;
    void setParameters(const AmbientParameters &parameters);

    std::vector<RGB> render(const EntertainmentFrameContext &context) override;
    const std::vector<LightningStrike> &strikes() const { return m_strikes; } // render's thread only

    // One channel's colour: a pure function of its arguments. `t` is the time scaled by speed, `rawTime` the
    // unscaled one (lightning only), `k` the clamped intensity, `scale` at least 0.1.
    static RGB color(AmbientEffect effect, const EntertainmentChannelGeometry &channel, double t, double rawTime,
        double k, double scale, const EntertainmentPalette &palette, std::int64_t seed,
        const std::vector<LightningStrike> &strikes);

private:
    void updateStrikes(double time, double speed, double intensity);

    mutable QMutex m_mutex;
    AmbientEffect m_effect;
    AmbientParameters m_parameters;
    double m_nextStrike = 0;
    std::vector<LightningStrike> m_strikes;
    SplitMix m_rng;
};

}
