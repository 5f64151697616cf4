/*
 * Computes one colour per light channel for a set of generated effects. A table indexed by the
 * enum supplies each effect's names and palette flag. For every frame, render() copies the
 * settings under the mutex, settles palette and limits, moves the lightning schedule on if the
 * storm is showing, and then calls the static color() for each channel. Only the strikes, the time
 * of the next one and the random generator carry over between frames; all other motion is worked
 * out afresh from the frame's time, the channel's position and id, and the seed.
 */
#include "pellanor/entertainment/AmbientEffects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QMutexLocker>

#include "pellanor/color/HueColor.h"

namespace pellanor
{

namespace
{

struct EffectInfo
{
    AmbientEffect effect;
    std::string_view raw;
    std::string_view title;
    std::string_view symbol;
    std::string_view summary;
    bool usesPalette;
};

// The rows must stand in the order of the enum, because info() uses the enumerator's value as the
// index. A new effect needs its row at the same place, and the array sizes here and in
// allAmbientEffects() raised.
constexpr std::array<EffectInfo, 14> effects { {
    { AmbientEffect::rainbowSweep, "rainbowSweep", "Rainbow sweep", "rainbow",
        "A rainbow that travels across the room from left to right.", true },
    { AmbientEffect::colorWheel, "colorWheel", "Colour wheel", "circle.dashed",
        "Colours rotate around you like a slow carousel.", true },
    { AmbientEffect::plasma, "plasma", "Plasma", "wand.and.rays",
        "Interfering waves of colour flowing through the space.", true },
    { AmbientEffect::aurora, "aurora", "Aurora", "sparkles",
        "Slow ribbons of green, teal and violet drifting overhead.", true },
    { AmbientEffect::fire, "fire", "Fire", "flame", "Flickering embers, hotter near the floor.", false },
    { AmbientEffect::ocean, "ocean", "Ocean", "water.waves", "Waves rolling from the front of the room to the back.",
        true },
    { AmbientEffect::lava, "lava", "Lava lamp", "drop.fill", "Big, slow blobs of colour merging and separating.",
        true },
    { AmbientEffect::lightningStorm, "lightningStorm", "Lightning storm", "cloud.bolt.rain",
        "A dark, rainy sky with lightning striking across the room.", false },
    { AmbientEffect::breathing, "breathing", "Breathing", "lungs", "Everything gently breathes in and out together.",
        true },
    { AmbientEffect::police, "police", "Police", "light.beacon.max", "Red on the left, blue on the right, flashing.",
        false },
    { AmbientEffect::twinkle, "twinkle", "Twinkle", "star", "Random lights sparkle and fade like stars.", true },
    { AmbientEffect::heartbeat, "heartbeat", "Heartbeat", "heart", "A double pulse radiating out from the centre.",
        true },
    { AmbientEffect::candlelight, "candlelight", "Candlelight", "flame.fill",
        "Independent warm candle flicker on every light.", false },
    { AmbientEffect::sunsetSky, "sunsetSky", "Sunset sky", "sun.horizon", "Warm horizon below, deepening dusk above.",
        true },
} };

const EffectInfo &info(AmbientEffect effect)
{
    return effects[std::size_t(effect)];
}

EntertainmentPalette policePalette()
{
    return EntertainmentPalette::fromHex("police", "Police", { "FF0000", "0030FF" });
}

EntertainmentPalette heartPalette()
{
    return EntertainmentPalette::fromHex("heart", "Heart", { "FF0030", "FF2060" });
}

// Linear blend: f = 0 gives c, f = 1 gives d. f is not clamped, so callers keep it within 0…1.
RGB towards(const RGB &c, const RGB &d, double f) noexcept
{
    return { c.r + (d.r - c.r) * f, c.g + (d.g - c.g) * f, c.b + (d.b - c.b) * f };
}

// Truncation goes towards zero, so 1.75 gives 0.75 but -0.25 stays -0.25.
double frac(double v) noexcept
{
    return v - std::trunc(v);
}

// Adds in unsigned arithmetic, where overflow wraps; the same sum on signed values would be
// undefined for a seed near the limit.
std::int64_t offsetSeed(std::int64_t seed, std::uint64_t by) noexcept
{
    return std::int64_t(std::uint64_t(seed) + by);
}

}

const std::array<AmbientEffect, 14> &allAmbientEffects()
{
    // Built from the table on first use, so the listing order cannot drift from the table's.
    static const std::array<AmbientEffect, 14> all = [] {
        std::array<AmbientEffect, 14> list {};
        for (std::size_t i = 0; i < effects.size(); ++i) {
            list[i] = effects[i].effect;
        }
        return list;
    }();
    return all;
}

std::string_view rawValue(AmbientEffect effect)
{
    return info(effect).raw;
}

std::optional<AmbientEffect> ambientEffectFromRaw(std::string_view raw)
{
    for (const EffectInfo &entry : effects) {
        if (entry.raw == raw) {
            return entry.effect;
        }
    }
    return std::nullopt;
}

std::string_view title(AmbientEffect effect)
{
    return info(effect).title;
}

std::string_view symbol(AmbientEffect effect)
{
    return info(effect).symbol;
}

std::string_view summary(AmbientEffect effect)
{
    return info(effect).summary;
}

bool usesPalette(AmbientEffect effect)
{
    return info(effect).usesPalette;
}

EntertainmentPalette defaultPalette(AmbientEffect effect)
{
    switch (effect) {
    case AmbientEffect::rainbowSweep:
    case AmbientEffect::colorWheel:
        return EntertainmentPalette::rainbow();
    case AmbientEffect::plasma:
        return EntertainmentPalette::synthwave();
    case AmbientEffect::aurora:
        return EntertainmentPalette::aurora();
    case AmbientEffect::fire:
    case AmbientEffect::candlelight:
        return EntertainmentPalette::fire();
    case AmbientEffect::ocean:
        return EntertainmentPalette::ocean();
    case AmbientEffect::lava:
    case AmbientEffect::sunsetSky:
        return EntertainmentPalette::sunset();
    case AmbientEffect::lightningStorm:
        return EntertainmentPalette::ice();
    case AmbientEffect::breathing:
    case AmbientEffect::twinkle:
        return EntertainmentPalette::pastel();
    case AmbientEffect::police:
        return policePalette();
    case AmbientEffect::heartbeat:
        return heartPalette();
    }
    // Reached only by a value outside the enum. Leaving out a default label lets the compiler warn
    // when a new effect has no case.
    return EntertainmentPalette::rainbow();
}

// Steps the state by a fixed odd constant and scrambles a copy of it. The top 53 bits, as many as
// a double holds exactly, are scaled by 2^-53, so the largest result is 1 - 2^-53 and never 1.
double SplitMix::next() noexcept
{
    state += 0x9E3779B97F4A7C15u;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    z = z ^ (z >> 31);
    return double(z >> 11) * 0x1.0p-53;
}

// The generator takes the seed here only. A later setParameters() changes the seed the noise uses,
// but the strike sequence runs on from where it was.
AmbientRenderer::AmbientRenderer(AmbientEffect effect, const AmbientParameters &parameters)
    : m_effect(effect)
    , m_parameters(parameters)
    , m_rng { .state = std::uint64_t(parameters.seed) + 0x9E3779B97F4A7C15u }
{
}

AmbientEffect AmbientRenderer::effect() const
{
    QMutexLocker lock(&m_mutex);
    return m_effect;
}

void AmbientRenderer::setEffect(AmbientEffect effect)
{
    QMutexLocker lock(&m_mutex);
    m_effect = effect;
}

AmbientParameters AmbientRenderer::parameters() const
{
    QMutexLocker lock(&m_mutex);
    return m_parameters;
}

void AmbientRenderer::setParameters(const AmbientParameters &parameters)
{
    QMutexLocker lock(&m_mutex);
    m_parameters = parameters;
}

// The settings are copied in one locked step, so a change from another thread shows in the next
// frame and never halfway through this one. The strikes are used outside the lock, which is why
// frames must not overlap.
std::vector<RGB> AmbientRenderer::render(const EntertainmentFrameContext &context)
{
    AmbientEffect effect;
    AmbientParameters parameters;
    {
        QMutexLocker lock(&m_mutex);
        effect = m_effect;
        parameters = m_parameters;
    }
    const EntertainmentPalette palette = parameters.palette ? *parameters.palette : defaultPalette(effect);
    // Written as a >= test so that NaN, which fails every comparison, becomes 0. The scale below
    // is guarded the same way.
    const double k = std::min(parameters.intensity >= 0 ? parameters.intensity : 0.0, 1.0);
    // Runs before the early return, so the storm's schedule advances even while there are no
    // channels. It takes unscaled time; speed only shortens the gaps between strikes.
    if (effect == AmbientEffect::lightningStorm) {
        updateStrikes(context.time, parameters.speed, k);
    }
    std::vector<RGB> colors;
    if (context.channels.empty()) {
        return colors;
    }
    const double t = context.time * parameters.speed;
    const double scale = parameters.scale >= 0.1 ? parameters.scale : 0.1;
    colors.reserve(context.channels.size());
    for (const EntertainmentChannelGeometry &channel : context.channels) {
        colors.push_back(color(effect, channel, t, context.time, k, scale, palette, parameters.seed, m_strikes));
    }
    return colors;
}

// Drops spent strikes, then adds at most one new strike, with perhaps an echo, when the scheduled
// time has come. The order of the random draws decides what each one means, so changing it changes
// the storm a seed produces.
void AmbientRenderer::updateStrikes(double time, double speed, double intensity)
{
    // After 1.2 s a flash has decayed to e^-10.8, about 0.00002 of its power. An echo still in the
    // future has a negative age and stays.
    std::erase_if(m_strikes, [time](const LightningStrike &strike) { return time - strike.time > 1.2; });
    // Zero stands for "nothing scheduled yet": the first strike comes 0.8 s after the first storm
    // frame.
    if (m_nextStrike == 0) {
        m_nextStrike = time + 0.8;
    }
    if (m_nextStrike > time) {
        return;
    }
    const double r1 = m_rng.next();
    const double r2 = m_rng.next();
    const double r3 = m_rng.next();
    const LightningStrike strike { .time = time, .x = 2 * r2 - 1, .y = 2 * r3 - 1, .power = 0.6 + 0.4 * r1 };
    m_strikes.push_back(strike);
    // About six strikes in ten get a weaker echo slightly to the right, 0.08 to 0.2 s later. It is
    // stored now with its future time, and color() skips it until then.
    if (m_rng.next() < 0.6) {
        const double r5 = m_rng.next();
        m_strikes.push_back(
            { .time = time + 0.08 + 0.12 * r5, .x = strike.x + 0.2, .y = strike.y, .power = 0.7 * strike.power });
    }
    const double r6 = m_rng.next();
    // At speed 1 and intensity 0.7 the gap is 1.5…7.5 s divided by 1.2, so 1.25 to 6.25 s. The
    // floor of 0.2 keeps the divisor positive when speed is zero or negative.
    m_nextStrike = time + ((1.5 + 6 * r6) / std::max(speed, 0.2)) / (intensity + 0.5);
}

RGB AmbientRenderer::color(AmbientEffect effect, const EntertainmentChannelGeometry &channel, double t, double rawTime,
    double k, double scale, const EntertainmentPalette &palette, std::int64_t seed,
    const std::vector<LightningStrike> &strikes)
{
    using namespace EffectNoise;
    const double x = channel.position.x;
    const double y = channel.position.y;
    const double z = channel.position.z;
    const double id = double(channel.id);
    const double h = (z + 1) / 2;

    switch (effect) {
    case AmbientEffect::rainbowSweep:
        // A given colour sits where 0.25 * x * scale - 0.15 * t is constant, so at scale 1 it
        // moves towards larger x by 0.6 per unit of t.
        return withSaturation(palette.colorAt(0.25 * x * scale - 0.15 * t), 0.6 + 0.4 * k);
    case AmbientEffect::colorWheel: {
        // With x passed first, the angle is zero along +y and grows towards +x. It is turned into
        // a fraction of a full turn and folded into 0…1: x = -1, y = 0 gives -0.25, then 0.75.
        double a = std::atan2(x, y) / 6.283185307179586;
        if (a < 0) {
            a += 1;
        }
        return withSaturation(palette.colorAt(a - 0.08 * t), 0.6 + 0.4 * k);
    }
    case AmbientEffect::plasma: {
        const double q = 2.2 * scale;
        const double X = x * q;
        const double Y = y * q;
        // Four sines, along x, along y, along the diagonal and around a wandering centre, add up
        // to v within -4…4. The colour therefore shifts by at most half a palette length either
        // way.
        double v = std::sin(0.9 * t + X);
        v += std::sin((0.6 * t + Y) * 1.3);
        v += std::sin(1.1 * t + (x + y + z) * q * 0.7);
        v += std::sin(std::hypot(2 * std::sin(0.3 * t) + X, 2 * std::cos(0.4 * t) + Y) + t);
        const double b = 0.55 + 0.45 * k * (0.5 + 0.5 * std::sin(1.5 * v));
        return palette.colorAt(0.03 * t + 0.125 * v).scaled(b);
    }
    case AmbientEffect::aurora: {
        const double n = fbm(0.8 * x * scale + 0.12 * t, 0.5 * y * scale - 0.05 * t, 0.07 * t, seed);
        const double band = value(1.3 * x * scale - 0.2 * t, z + 0.1 * t, 3.0, offsetSeed(seed, 9));
        // Intensity lowers the exponent from 1.5 to 0.7, which lifts the middle of the band. The
        // next line dims by height, from a factor of 0.6 at z = -1 to 1 at z = 1.
        const double e = std::pow(band, 1.5 - 0.8 * k) * 0.85 + 0.15;
        const double g = ((z + 1) * 0.4 * 0.5 + 0.6) * e;
        const double b = g >= 0.05 ? std::min(g, 1.0) : 0.05;
        return palette.colorAt(0.01 * t + 0.9 * n).scaled(b);
    }
    case AmbientEffect::fire: {
        // Multiplying the id into the noise coordinate moves each channel to its own stretch of
        // noise, so neighbours do not flicker together.
        const double n = fbm(x + 3.1 * id, 6 * t, y, seed);
        const double f = value(1.7 * id, 0.7 * t, 1.0, offsetSeed(seed, 3));
        // The height term gives 0.8 at z = -1 and 0.25 at z = 1; the slow and fast noise are added
        // to it. Intensity widens only the fast flicker, which is centred on 0.5.
        const double heat = 0.2 * f + (0.25 + 0.55 * ((z + 1) * (-0.5) + 1) + (k + 0.5) * (n - 0.5) * 0.45);
        const double p = heat >= 0 ? 0.25 + 0.75 * std::min(heat, 1.0) : 0.25;
        return EntertainmentPalette::fire().ramp(p);
    }
    case AmbientEffect::ocean: {
        const double yw = 2.5 * y * scale + 1.2 * t;
        const double wave = 0.5 + 0.5 * std::sin(std::sin(1.5 * x + 0.4 * t) + yw);
        const double crest = std::sin(yw - 0.6);
        // The twelfth power leaves only the very top of the crest: 0.8 becomes about 0.07.
        // Negative values are cut first, as an even power would turn troughs into foam too.
        const double foam = 0.6 * k * std::pow(crest > 0 ? crest : 0.0, 12);
        const RGB c = palette.colorAt(0.02 * t + 0.6 * wave).scaled(0.45 + 0.55 * wave);
        return { c.r + foam * (1 - c.r), c.g + foam * (1 - c.g), c.b + foam * (1 - c.b) };
    }
    case AmbientEffect::lava: {
        const double n = fbm(0.7 * x * scale + 0.05 * t, 0.7 * y * scale - 0.04 * t, 0.5 * z + 0.03 * t, seed);
        // Stretches the noise so that 0.35 maps to 0 and about 0.68 to 1, then smooths the edge.
        // For n = 0.5, raw is 0.45 and blob about 0.43. At zero intensity the brightness is a
        // steady 0.775, whatever the blob.
        const double raw = (n - 0.35) * 3;
        const double m = raw >= 0 ? std::min(raw, 1.0) : 0.0;
        const double blob = m * m * (3 - 2 * m);
        const double b = 0.25 + 0.75 * (0.7 * (1 - k) + k * blob);
        return palette.colorAt(1.5 * n).scaled(b);
    }
    case AmbientEffect::lightningStorm: {
        const double nb = value(2.3 * id, 3 * t, 0.0, seed);
        double r = 0.02 + 0.05 * nb;
        double g = 0.03 + 0.05 * nb;
        double b = 0.09 + 2 * (0.05 * nb);
        for (const LightningStrike &strike : strikes) {
            if (strike.time > rawTime) {
                continue;
            }
            const double age = rawTime - strike.time;
            // The light falls off linearly to nothing at a distance of k + 1.2, so 1.9 at
            // intensity 0.7. The negated test below also turns NaN into 0.
            double fall = 1 - std::hypot(x - strike.x, y - strike.y) / (k + 1.2);
            if (!(fall >= 0)) {
                fall = 0;
            }
            // After 0.1 s about 41% of the flash is left. Flashes add up over the dim sky, and
            // each sum is capped at 1.
            const double flash = std::exp(-9 * age) * strike.power * fall;
            r = std::min(r + 0.85 * flash, 1.0);
            g = std::min(g + 0.9 * flash, 1.0);
            b = std::min(b + flash, 1.0);
        }
        return { r, g, b };
    }
    case AmbientEffect::breathing: {
        const double u = (std::sin(0.9 * t) + 1) * 0.5;
        const double breath = u * u * (3 - 2 * u);
        // Brightness swings between 1 - 0.92 * k and 1, so 0.356 to 1 at intensity 0.7. The hue
        // offset between channels shrinks to nothing at full intensity.
        const double b = (1 - 0.92 * k) + 0.92 * k * breath;
        return palette.colorAt(0.02 * t + 0.05 * id * (1 - k)).scaled(b);
    }
    case AmbientEffect::police: {
        // Built once, since this runs for every channel of every frame.
        static const EntertainmentPalette police = policePalette();
        // One cycle lasts 0.8 units of t; each side has half of it and, with six strobes to a
        // cycle, flashes three times. Channels exactly in the middle are split by even and odd id.
        const double phase = frac(1.25 * t);
        const double strobe = frac((1.25 * t) * 6);
        const double level = strobe < 0.5 ? 1 : 0.15 + 0.6 * (1 - k);
        const bool left = x < 0 || (x == 0 && channel.id % 2 == 0);
        const bool lit = left ? phase < 0.5 : phase >= 0.5;
        return (left ? police.colors[0] : police.colors[1]).scaled(lit ? level : 0.02);
    }
    case AmbientEffect::twinkle: {
        const RGB base = palette.colorAt(0.17 * id + 0.01 * t).scaled(0.12 + 0.2 * (1 - k));
        // A fixed draw per channel staggers the cycles, and a second draw, keyed by the cycle's
        // number, decides whether this cycle sparkles and in what colour. The sine envelope is
        // zero at both ends of a cycle, so the switch to a new draw causes no jump.
        const double r1 = hash(channel.id, 0, 0, seed);
        const double ph = 0.8 * t + 7 * r1;
        const double cycle = std::floor(ph);
        const double r2 = hash(channel.id, std::int64_t(cycle), 1, seed);
        if (r2 < 0.35 + 0.4 * k) {
            const double env = std::sin((ph - cycle) * std::numbers::pi);
            const RGB glint = towards(palette.colorAt(3 * r2), RGB::white, 0.5);
            return towards(base, glint, env);
        }
        return base;
    }
    case AmbientEffect::heartbeat: {
        const double phase = frac(1.1 * t);
        // Distance delays the beat, which makes it travel outwards: at x = y = 1 it comes about
        // 0.17 of a cycle late. The two narrow bumps peak at 0.1 and 0.32, the second at three
        // quarters of the height.
        const double p = phase - 0.12 * std::hypot(x, y);
        const double e1 = std::exp(-std::pow((p - 0.1) * 22, 2));
        const double e2 = std::exp(-std::pow((p - 0.32) * 22, 2));
        const double pulse = e1 > 0.75 * e2 ? e1 : 0.75 * e2;
        return palette.colorAt(0).scaled(0.08 + (0.4 + 0.6 * k) * (0.92 * pulse));
    }
    case AmbientEffect::candlelight: {
        const double n = fbm(5.3 * id, 4.5 * t, 0.0, seed);
        const double g = value(0.9 * id, 0.6 * t, 7.0, seed);
        // Cubing the slow noise keeps small values negligible, so the flame dips noticeably only
        // near the noise's peaks. Intensity deepens the dips, down to the floor of 0.15.
        const double level = (0.45 * n + 0.55) - k * (0.5 * (g * g * g));
        const double b = level >= 0.15 ? std::min(level, 1.0) : 0.15;
        return HueColor::rgbFromKelvin(500 * n + 1800).scaled(b);
    }
    case AmbientEffect::sunsetSky: {
        const double nv = value(x * scale + 0.05 * t, y, 0.03 * t, seed);
        // The ramp position falls from 0.8 at z = -1 to 0 at z = 1 before the drifting noise is
        // added, while brightness falls from 1 to 0.7.
        const RGB c = palette.ramp(0.8 * (1 - h) + k * (0.25 * nv));
        return c.scaled((1 - 0.6 * h) * 0.5 + 0.5);
    }
    }
    return RGB::black;
}

}
