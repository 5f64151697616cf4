/*
 * Turns the Entertainment record into compact JSON text and back, and keeps that text in QSettings
 * under one key. Decoding sends each field through a Reader, whose single failure flag gathers
 * what goes wrong, so fields are read straight through and only the final ok() decides between a
 * whole record and none. Encoding writes the same keys by hand, so a key added or renamed on one
 * side must change on the other too. Enum values are stored by their raw names, which are found
 * again by searching the lists of values.
 */
#include "features/entertainment/EntertainmentPreferences.h"

#include <cmath>
#include <limits>

#include <QSettings>

#include "pellanor/json/JSONValue.h"

using pellanor::JSONValue;

namespace vantrelisk
{

// entertainmentModeFromRaw searches this list, so a mode left out of it could still be saved but
// not read back, and its record would then load as the defaults.
const std::array<EntertainmentMode, 3> &allEntertainmentModes()
{
    static constexpr std::array<EntertainmentMode, 3> modes { EntertainmentMode::ambience, EntertainmentMode::music,
        EntertainmentMode::screen };
    return modes;
}

// These names are what is stored: renaming one makes records already saved under the old name fail
// to decode.
std::string_view rawValue(EntertainmentMode mode)
{
    switch (mode) {
    case EntertainmentMode::ambience:
        return "ambience";
    case EntertainmentMode::music:
        return "music";
    case EntertainmentMode::screen:
        return "screen";
    }
    // Reached only by a value outside the enumerators. Without a default label in the switch,
    // compilers can warn when a new mode is not handled.
    return "ambience";
}

// The inverse of rawValue, by exact comparison: "music" is found, "Music" gives none.
std::optional<EntertainmentMode> entertainmentModeFromRaw(std::string_view raw)
{
    for (const EntertainmentMode mode : allEntertainmentModes()) {
        if (rawValue(mode) == raw) {
            return mode;
        }
    }
    return std::nullopt;
}

const std::array<AudioInputSource, 2> &allAudioInputSources()
{
    static constexpr std::array<AudioInputSource, 2> sources { AudioInputSource::system, AudioInputSource::microphone };
    return sources;
}

// A source other than the microphone is written as "system", so a new source needs its own name
// here as well as a place in the list.
std::string_view rawValue(AudioInputSource source)
{
    return source == AudioInputSource::microphone ? "microphone" : "system";
}

std::optional<AudioInputSource> audioInputSourceFromRaw(std::string_view raw)
{
    for (const AudioInputSource source : allAudioInputSources()) {
        if (rawValue(source) == raw) {
            return source;
        }
    }
    return std::nullopt;
}

namespace
{

// One object read field by field; the first failure sticks.
class Reader
{
public:
    explicit Reader(const JSONValue &object)
        : m_object(object)
    {
    }
    bool ok() const { return m_ok; }

    // Null means the failure is already recorded, so callers just skip the field. A JSON null
    // fails here too, since its kind is not the one asked for.
    const JSONValue *required(std::string_view key, JSONValue::Kind kind)
    {
        const JSONValue *value = m_object.find(key);
        if (!value || value->kind() != kind) {
            m_ok = false;
            return nullptr;
        }
        return value;
    }
    // Missing or null: present but empty; any other kind fails.
    const JSONValue *optional(std::string_view key, JSONValue::Kind kind)
    {
        const JSONValue *value = m_object.find(key);
        if (!value || value->isNull()) {
            return nullptr;
        }
        if (value->kind() != kind) {
            m_ok = false;
            return nullptr;
        }
        return value;
    }

    // On failure `out` keeps its earlier value, which does no harm because the record is then
    // dropped. No range is checked: a brightnessCap of 7 is read as 7.
    void number(std::string_view key, double &out)
    {
        if (const JSONValue *value = required(key, JSONValue::Kind::number)) {
            out = value->doubleValue().value_or(0);
        }
    }
    void boolean(std::string_view key, bool &out)
    {
        if (const JSONValue *value = required(key, JSONValue::Kind::boolean)) {
            out = value->boolValue().value_or(false);
        }
    }
    // An integral number within [low, high].
    template <class I> void integer(const JSONValue *value, I &out, double low, double high)
    {
        // A required value that was missing has already set the failure flag.
        if (!value) {
            return;
        }
        // A number that gives no double becomes NaN, which the finite check below turns into a
        // failure.
        const double number = value->doubleValue().value_or(std::numeric_limits<double>::quiet_NaN());
        // The range must be checked before the cast, as converting an out-of-range double to an
        // integer is undefined. With int limits 30 passes, while 29.97 fails because it truncates
        // to 29. The limits are doubles, exact for 32-bit types; the largest 64-bit value would
        // round up and let a too large number through.
        if (!std::isfinite(number) || std::trunc(number) != number || number < low || number > high) {
            m_ok = false;
            return;
        }
        out = static_cast<I>(number);
    }
    // `from` maps a string to an optional value, so one method serves every enum; a name it does
    // not know fails the record.
    template <class T, class From> void named(std::string_view key, T &out, From from)
    {
        if (const JSONValue *value = required(key, JSONValue::Kind::string)) {
            if (const auto found = from(*value->asString())) {
                out = *found;
            } else {
                m_ok = false;
            }
        }
    }
    // For types that JSONValue can decode by itself, such as the palette; they pass or fail as a
    // whole.
    template <class T> void record(std::string_view key, T &out)
    {
        if (const JSONValue *value = required(key, JSONValue::Kind::object)) {
            if (auto decoded = value->decode<T>()) {
                out = std::move(*decoded);
            } else {
                m_ok = false;
            }
        }
    }
    // Lets a caller report a failure found outside this reader, such as in a nested object read by
    // a reader of its own.
    void fail() { m_ok = false; }

private:
    // A reference, not a copy: the object must outlive the reader.
    const JSONValue &m_object;
    // Goes from true to false and never back, so a later good field cannot hide an earlier bad
    // one.
    bool m_ok = true;
};

// Every key here is required: an object without "decay" gives none, not a default decay.
std::optional<pellanor::AudioReactiveSettings> decodeAudio(const JSONValue &json)
{
    pellanor::AudioReactiveSettings audio;
    Reader read(json);
    read.named("mode", audio.mode, pellanor::audioReactiveModeFromRaw);
    read.record("palette", audio.palette);
    read.number("decay", audio.decay);
    read.number("floor", audio.floor);
    read.number("beatStrength", audio.beatStrength);
    return read.ok() ? std::optional(audio) : std::nullopt;
}

std::optional<pellanor::ScreenSyncSettings> decodeScreen(const JSONValue &json)
{
    pellanor::ScreenSyncSettings screen;
    Reader read(json);
    read.number("smoothing", screen.smoothing);
    read.number("saturationBoost", screen.saturationBoost);
    read.number("brightnessBoost", screen.brightnessBoost);
    read.number("minimumBrightness", screen.minimumBrightness);
    read.boolean("detectBlackBars", screen.detectBlackBars);
    read.number("edgeDepth", screen.edgeDepth);
    read.boolean("useEdges", screen.useEdges);
    return read.ok() ? std::optional(screen) : std::nullopt;
}

}

std::optional<EntertainmentPreferences> EntertainmentPreferences::decode(std::string_view json)
{
    const std::optional<JSONValue> parsed = JSONValue::parse(json);
    // Valid JSON of another shape, such as an array or a bare string, is refused as well.
    if (!parsed || parsed->kind() != JSONValue::Kind::object) {
        return std::nullopt;
    }
    EntertainmentPreferences prefs;
    Reader read(*parsed);
    if (const JSONValue *area = read.optional("areaID", JSONValue::Kind::string)) {
        prefs.areaID = *area->asString();
    }
    read.named("mode", prefs.mode, entertainmentModeFromRaw);
    read.number("brightnessCap", prefs.brightnessCap);
    read.named("ambientEffect", prefs.ambientEffect, pellanor::ambientEffectFromRaw);
    read.record("ambient", prefs.ambient);
    if (const JSONValue *palette = read.optional("ambientPaletteID", JSONValue::Kind::string)) {
        prefs.ambientPaletteID = *palette->asString();
    }
    // decodeAudio has its own Reader, so its failure does not reach this one unless it is passed
    // on with fail().
    if (const JSONValue *audio = read.required("audio", JSONValue::Kind::object)) {
        if (auto decoded = decodeAudio(*audio)) {
            prefs.audio = std::move(*decoded);
        } else {
            read.fail();
        }
    }
    read.named("audioSource", prefs.audioSource, audioInputSourceFromRaw);
    read.number("sensitivity", prefs.sensitivity);
    if (const JSONValue *screen = read.required("screen", JSONValue::Kind::object)) {
        if (auto decoded = decodeScreen(*screen)) {
            prefs.screen = *decoded;
        } else {
            read.fail();
        }
    }
    // Any whole number an int can hold is accepted; whether it makes sense as a capture rate is
    // not judged here.
    read.integer(read.required("captureFPS", JSONValue::Kind::number), prefs.captureFPS,
        double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()));
    if (const JSONValue *display = read.optional("displayID", JSONValue::Kind::number)) {
        // integer() needs a plain number to write to, while the field is optional. If the read
        // fails, the 0 is assigned but the failure flag discards the record with it.
        std::uint32_t id = 0;
        read.integer(display, id, 0, double(std::numeric_limits<std::uint32_t>::max()));
        prefs.displayID = id;
    }
    return read.ok() ? std::optional(std::move(prefs)) : std::nullopt;
}

std::optional<std::string> EntertainmentPreferences::encode() const
{
    // These two are encoded by their own types and can fail, so they come first and end the method
    // before anything else is built.
    const std::optional<JSONValue> ambientJSON = JSONValue::encode(ambient);
    const std::optional<JSONValue> paletteJSON = JSONValue::encode(audio.palette);
    if (!ambientJSON || !paletteJSON) {
        return std::nullopt;
    }
    // The keys must match those in decodeAudio, which requires each of them; the same holds for
    // the screen object and decodeScreen.
    JSONValue audioJSON = JSONValue::object({ { "mode", std::string(pellanor::rawValue(audio.mode)) },
        { "palette", *paletteJSON }, { "decay", audio.decay }, { "floor", audio.floor },
        { "beatStrength", audio.beatStrength } });
    JSONValue screenJSON = JSONValue::object({ { "smoothing", screen.smoothing },
        { "saturationBoost", screen.saturationBoost }, { "brightnessBoost", screen.brightnessBoost },
        { "minimumBrightness", screen.minimumBrightness }, { "detectBlackBars", screen.detectBlackBars },
        { "edgeDepth", screen.edgeDepth }, { "useEdges", screen.useEdges } });
    JSONValue json = JSONValue::object({ { "mode", std::string(rawValue(mode)) }, { "brightnessCap", brightnessCap },
        { "ambientEffect", std::string(pellanor::rawValue(ambientEffect)) }, { "ambient", *ambientJSON },
        { "audio", std::move(audioJSON) }, { "audioSource", std::string(rawValue(audioSource)) },
        { "sensitivity", sensitivity }, { "screen", std::move(screenJSON) }, { "captureFPS", captureFPS } });
    // An unset optional is left out instead of written as null; decode reads both as none.
    if (areaID) {
        json.set("areaID", JSONValue(*areaID));
    }
    if (ambientPaletteID) {
        json.set("ambientPaletteID", JSONValue(*ambientPaletteID));
    }
    if (displayID) {
        json.set("displayID", JSONValue(*displayID));
    }
    return json.data(); // none for a number that is not finite
}

EntertainmentPreferences EntertainmentPreferences::load(const QSettings &settings)
{
    // An invalid variant means nothing is stored under the key, as on a first start.
    const QVariant stored = settings.value(settingsKey);
    if (!stored.isValid()) {
        return {};
    }
    // Kept in a variable because the string_view passed to decode points into these bytes.
    const QByteArray text = stored.toString().toUtf8();
    return decode(std::string_view(text.constData(), std::size_t(text.size()))).value_or(EntertainmentPreferences {});
}

void EntertainmentPreferences::save(QSettings &settings) const
{
    // When encoding fails setValue is not reached, so one non-finite number keeps all the other
    // changes from being stored too.
    if (const std::optional<std::string> text = encode()) {
        settings.setValue(settingsKey, QString::fromStdString(*text));
    }
}

}
