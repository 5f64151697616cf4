/*
 * Turns the latest audio features into one colour per channel for each frame. Between frames the
 * renderer keeps a fading flash, the start times of live waves, a palette position and a drifting
 * hue. A call to render copies the settings, updates that state from the beat count and the
 * elapsed time, computes a target colour per channel for the chosen mode, and moves the stored
 * colour towards it. The mutex guards the settings alone; the other state relies on frames not
 * overlapping.
 */
#include "pellanor/entertainment/AudioReactive.h"

#include <algorithm>
#include <cmath>

#include <QMutexLocker>

namespace pellanor
{

namespace
{

struct ModeInfo
{
    AudioReactiveMode mode;
    std::string_view raw;
    std::string_view title;
    std::string_view summary;
};

// The lookups below index this table by the enumerator's number, so its rows must stay in the
// order of the enum.
constexpr std::array<ModeInfo, 5> modes { {
    { AudioReactiveMode::spectrum, "spectrum", "Spectrum", "Low frequencies on the left, highs on the right." },
    { AudioReactiveMode::pulse, "pulse", "Beat pulse", "Every beat flashes the next palette colour across the room." },
    { AudioReactiveMode::wave, "wave", "Bass wave", "Beats launch waves from the front of the room to the back." },
    { AudioReactiveMode::spatial, "spatial", "Floor to ceiling",
        "Bass near the floor, mids in the middle, treble up high." },
    { AudioReactiveMode::strobe, "strobe", "Party strobe",
        "White flashes on strong beats over a colour bed. Use with care." },
} };

}

const std::array<AudioReactiveMode, 5> &allAudioReactiveModes()
{
    static const std::array<AudioReactiveMode, 5> all { AudioReactiveMode::spectrum, AudioReactiveMode::pulse,
        AudioReactiveMode::wave, AudioReactiveMode::spatial, AudioReactiveMode::strobe };
    return all;
}

std::string_view rawValue(AudioReactiveMode mode)
{
    return modes[std::size_t(mode)].raw;
}

// Compares the exact text, case included; an unknown name gives no mode rather than a default.
std::optional<AudioReactiveMode> audioReactiveModeFromRaw(std::string_view raw)
{
    for (const ModeInfo &info : modes) {
        if (info.raw == raw) {
            return info.mode;
        }
    }
    return std::nullopt;
}

std::string_view title(AudioReactiveMode mode)
{
    return modes[std::size_t(mode)].title;
}

std::string_view summary(AudioReactiveMode mode)
{
    return modes[std::size_t(mode)].summary;
}

AudioReactiveRenderer::AudioReactiveRenderer(const AudioReactiveSettings &settings, FeaturesSource features)
    : m_features(std::move(features))
    , m_settings(settings)
{
}

AudioReactiveSettings AudioReactiveRenderer::settings() const
{
    QMutexLocker lock(&m_mutex);
    return m_settings;
}

void AudioReactiveRenderer::setSettings(const AudioReactiveSettings &settings)
{
    QMutexLocker lock(&m_mutex);
    m_settings = settings;
}

std::vector<RGB> AudioReactiveRenderer::render(const EntertainmentFrameContext &context)
{
    // One copy keeps the whole frame on the same settings, and the lock is free again before the
    // feature source runs.
    AudioReactiveSettings settings;
    {
        QMutexLocker lock(&m_mutex);
        settings = m_settings;
    }
    const AudioFeatures f = m_features ? m_features() : AudioFeatures {};
    const double time = context.time;
    const double dt = context.dt;
    const EntertainmentPalette &palette = settings.palette;

    // A beat is the change of the count, so beats between two frames are never missed and count once.
    if (f.beatCount != m_lastBeatCount) {
        // The stored count starts at 0, so a source already past its first beat causes one flash
        // in the first frame.
        m_lastBeatCount = f.beatCount;
        m_flash = 1;
        m_paletteIndex += 1.0 / double(std::max<std::size_t>(palette.colors.size(), 1));
        m_waves.push_back(time);
    }
    // With decay 0.55 the rate is 0.45 * 14 + 2 = 8.3 per second, so a flash falls to about a
    // third in 0.13 s. Even at decay 1 it fades at 2 per second.
    m_flash *= std::exp(-dt * ((1 - settings.decay) * 14 + 2));
    std::erase_if(m_waves, [time](double wave) { return time - wave > 2.5; });
    m_hueDrift += dt * (f.level * 0.04 + 0.01);
    // A changed channel count restarts from black and gives m_current[i] below an entry for each
    // channel.
    if (m_current.size() != context.channels.size()) {
        m_current.assign(context.channels.size(), RGB::black);
    }
    // A single zero band stands in for an empty list, where size() - 1 would wrap round to a huge
    // index.
    static const std::vector<double> silence { 0 };
    const std::vector<double> &bands = f.bands.empty() ? silence : f.bands;
    const double floor = settings.floor;

    for (std::size_t i = 0; i < context.channels.size(); ++i) {
        const EntertainmentChannelGeometry &channel = context.channels[i];
        const double u = entertainmentUnit(channel.position.x);
        const double v = entertainmentUnit(channel.position.y);
        const double w = entertainmentUnit(channel.position.z);
        RGB target;
        switch (settings.mode) {
        case AudioReactiveMode::spectrum: {
            // With 16 bands, u = 0.5 gives p = 7.5, halfway between bands 7 and 8; at u = 1 both
            // lo and hi are 15.
            const double p = u * double(bands.size() - 1);
            const std::size_t lo = std::size_t(p);
            const std::size_t hi = std::min(lo + 1, bands.size() - 1);
            const double value = bands[lo] + (p - double(lo)) * (bands[hi] - bands[lo]);
            target = palette.colorAt(u * 0.8 + m_hueDrift).scaled(floor + (1 - floor) * std::pow(value, 1.4));
            break;
        }
        case AudioReactiveMode::pulse:
            // The larger of the two wins, so bass keeps a glow of up to 0.6 between beats without
            // adding to the flash.
            target = palette.colorAt(m_paletteIndex + u * 0.15)
                         .scaled(floor + (1 - floor) * std::max(m_flash * settings.beatStrength, f.bass * 0.6));
            break;
        case AudioReactiveMode::wave: {
            const double d = 1 - v;
            double energy = f.bass * 0.25;
            for (const double wave : m_waves) {
                // The crest is where d = 1.6 * age, so it reaches d = 1 after 0.625 s. With decay
                // 0.55 and strength 0.8 it then still adds about 0.13.
                const double age = time - wave;
                energy += settings.beatStrength * std::exp(-age * ((1 - settings.decay) * 3 + 1.5))
                    * std::exp(-18 * (d - 1.6 * age) * (d - 1.6 * age));
            }
            target = palette.colorAt(v * 0.3 + m_hueDrift).scaled(floor + std::min(energy, 1.0) * (1 - floor));
            break;
        }
        case AudioReactiveMode::spatial: {
            const double offset = w < 0.34 ? 0.0 : w < 0.67 ? 0.33 : 0.66;
            const double value = w < 0.34 ? f.bass : w < 0.67 ? f.mid : f.treble;
            // A beat lifts all three height zones at half strength, even one whose own band is
            // quiet.
            const double level = std::max(value, m_flash * 0.5 * settings.beatStrength);
            target = palette.colorAt(offset + m_hueDrift).scaled(floor + (1 - floor) * std::pow(level, 1.2));
            break;
        }
        case AudioReactiveMode::strobe: {
            const RGB base = palette.colorAt(u * 0.5 + m_hueDrift).scaled(f.level * 0.5 + floor);
            // Cubing shortens the flash: at strength 0.8 a full flash gives 0.96, but half a flash
            // only 0.12. The cap keeps the blend towards white below from overshooting.
            const double s = std::min(m_flash * m_flash * m_flash * settings.beatStrength * 1.2, 1.0);
            target = { base.r + (1 - base.r) * s, base.g + (1 - base.g) * s, base.b + (1 - base.b) * s };
            break;
        }
        }
        // Rising light is never delayed; falling light eases out with a 30 ms time constant.
        RGB &current = m_current[i];
        if (target.maxComponent() > current.maxComponent()) {
            current = target;
        } else {
            // Deriving the step from dt keeps the fade equally fast at any frame rate: a 20 ms
            // frame covers about 49% of the remaining way.
            const double a = 1 - std::exp(-dt / 0.03);
            current = { current.r + a * (target.r - current.r), current.g + a * (target.g - current.g),
                current.b + a * (target.b - current.b) };
        }
    }
    return m_current;
}

}
