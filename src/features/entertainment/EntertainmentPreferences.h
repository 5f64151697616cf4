#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

#include "features/entertainment/CaptureTypes.h"
#include "pellanor/entertainment/AmbientEffects.h"
#include "pellanor/entertainment/AudioReactive.h"
#include "pellanor/entertainment/ScreenSync.h"

class QSettings;

namespace vantrelisk
{

// What drives the lights on the Entertainment screen.
enum class EntertainmentMode
{
    ambience,
    music,
    screen,
};

const std::array<EntertainmentMode, 3> &allEntertainmentModes();
std::string_view rawValue(EntertainmentMode mode);
std::optional<EntertainmentMode> entertainmentModeFromRaw(std::string_view raw);
const std::array<AudioInputSource, 2> &allAudioInputSources();
std::string_view rawValue(AudioInputSource source);
std::optional<AudioInputSource> audioInputSourceFromRaw(std::string_view raw);

// The Entertainment screen's one stored record, shared by every bridge: the selected area, the mode, the
// brightness cap and each mode's settings. A plain value; stored as compact JSON whose keys are the field names.
struct EntertainmentPreferences
{
    std::optional<std::string> areaID; // none, or an id the bridge does not list: the first area
    EntertainmentMode mode = EntertainmentMode::ambience;
    double brightnessCap = 0.45;
    pellanor::AmbientEffect ambientEffect = pellanor::AmbientEffect::aurora;
    pellanor::AmbientParameters ambient; // its palette is never used: ambientPaletteID decides
    std::optional<std::string> ambientPaletteID;
    pellanor::AudioReactiveSettings audio;
    AudioInputSource audioSource = AudioInputSource::system;
    double sensitivity = 1.0;
    pellanor::ScreenSyncSettings screen;
    int captureFPS = 30;
    std::optional<std::uint32_t> displayID;

    bool operator==(const EntertainmentPreferences &) const = default;

    static inline const QString settingsKey = QStringLiteral("VRKEntertainmentPrefs");

    // All or nothing: a required key missing, null or of the wrong kind, an unknown name or a nested record that
    // does not read fails the whole record. Keys it does not know are ignored.
    static std::optional<EntertainmentPreferences> decode(std::string_view json);
    // None when a number is not finite, which JSON cannot hold.
    std::optional<std::string> encode() const;

    // The stored record, or the defaults when none is stored or it does not read (the stored text is kept).
    static EntertainmentPreferences load(const QSettings &settings);
    // Replaces the stored record; a record that cannot be written leaves the stored one as it was.
    void save(QSettings &settings) const;
};

}
