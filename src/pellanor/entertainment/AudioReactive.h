#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <QMutex>

#include "pellanor/entertainment/AudioAnalysis.h"
#include "pellanor/entertainment/EntertainmentPalette.h"
#include "pellanor/entertainment/EntertainmentStreamer.h"
#include "pellanor/core/Hashing.h"

namespace pellanor
{

// The patterns of Music mode.
enum class AudioReactiveMode
{
    spectrum,
    pulse,
    wave,
    spatial,
    strobe,
};

const std::array<AudioReactiveMode, 5> &allAudioReactiveModes();
std::string_view rawValue(AudioReactiveMode mode);
std::optional<AudioReactiveMode> audioReactiveModeFromRaw(std::string_view raw);
std::string_view title(AudioReactiveMode mode);
std::string_view summary(AudioReactiveMode mode);

struct AudioReactiveSettings
{
    AudioReactiveMode mode = AudioReactiveMode::spectrum;
    EntertainmentPalette palette = EntertainmentPalette::neon();
    double decay = 0.55; // persistence of flashes and waves: higher decays more slowly
    double floor = 0.06; // lowest brightness factor of a channel's colour
    double beatStrength = 0.8;
    bool operator==(const AudioReactiveSettings &) const = default;
    auto hashedFields() const { return std::tie(mode, palette, decay, floor, beatStrength); }
};

// Music mode's renderer: each frame turns the analyser's latest features into one colour per channel. Settings
// may change from any thread; frames must not overlap.
class AudioReactiveRenderer final : public EntertainmentRenderer
{
public:
    using FeaturesSource = std::function<AudioFeatures()>;

    AudioReactiveRenderer(const AudioReactiveSettings &settings, FeaturesSource features);

    AudioReactiveSettings settings() const;
    void setSettings(const AudioReactiveSettings &settings);
    std::vector<RGB> render(const EntertainmentFrameContext &context) override;

    double flash() const { return m_flash; } // render's thread only
    std::size_t liveWaves() const { return m_waves.size(); } // render's thread only

private:
    FeaturesSource m_features;
    mutable QMutex m_mutex;
    AudioReactiveSettings m_settings;
    std::int64_t m_lastBeatCount = 0;
    double m_flash = 0;
    double m_paletteIndex = 0;
    std::vector<double> m_waves;
    std::vector<RGB> m_current;
    double m_hueDrift = 0;
};

}
