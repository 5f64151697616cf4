/*
 * Turns the values and stream state of the Entertainment screen into what it shows: slider texts,
 * banners, subtitle, button look, statistics and legend cells. The functions keep no state and
 * work only from their arguments, so the same input gives the same result. Numbers pass through
 * two small helpers that limit their size, and a missing value mostly becomes a shared dash. The
 * session's phase steers much of the rest, mainly through isActive().
 */
#include "features/entertainment/EntertainmentTexts.h"

#include <cmath>
#include <cstdio>

#include "pellanor/core/Text.h"
#include "pellanor/model/EntertainmentRecords.h"

using namespace Qt::StringLiterals;
using Phase = pellanor::EntertainmentSession::Phase;

namespace vantrelisk
{

namespace
{

// Stands for a value that is not there or cannot be shown, so it stays distinct from a real zero.
const QString dash = u"—"_s;
// Beyond this a hand-edited value is shown at the limit.
constexpr double textLimit = 1e9;

// Expects a value already rounded or truncated by the caller, who thereby picks the rule. The 'f'
// format keeps large values out of exponent notation: 5e12 gives "1000000000".
QString limitedWhole(double whole)
{
    return QString::number(std::clamp(whole, -textLimit, textLimit), 'f', 0);
}

// Written with a point whatever the user's locale: QString::asprintf, unlike the C library's, ignores LC_NUMERIC.
QString printf1(const char *format, double value)
{
    // `format` must take exactly one double, as nothing here checks it against the argument.
    return QString::asprintf(format, std::clamp(value, -textLimit, textLimit));
}

}

QString multiplierText(double value)
{
    return std::isfinite(value) ? printf1("%.1f", value) + u"×"_s : dash;
}

QString percentText(double value)
{
    // The product is tested, not the value: 1e307 is finite but overflows to infinity when
    // multiplied by 100, and reads as a dash.
    return std::isfinite(value * 100) ? limitedWhole(std::trunc(value * 100)) + u"%"_s : dash;
}

QString brightnessLimitText(double cap)
{
    return std::isfinite(cap * 100) ? limitedWhole(std::round(cap * 100)) + u"%"_s : dash;
}

QString smoothingText(double seconds)
{
    if (!std::isfinite(seconds * 1000)) {
        return dash;
    }
    // The threshold is compared in seconds, before truncation: 0.0099 reads "Off", 0.0105 reads
    // "10 ms". Negative values read "Off" too.
    return seconds < 0.01 ? u"Off"_s : limitedWhole(std::trunc(seconds * 1000)) + u" ms"_s;
}

QString tempoText(const std::optional<double> &bpm)
{
    // Rounded to the nearest beat, so 127.6 reads "128 BPM". Without a usable tempo the unit stays
    // beside the dash.
    return bpm && std::isfinite(*bpm) ? limitedWhole(std::round(*bpm)) + u" BPM"_s : u"— BPM"_s;
}

QString displayLabel(const QString &name, int width, int height)
{
    // Joined piece by piece, so a display name containing "%1" is shown as it is and not taken for
    // a placeholder.
    return name + u" ("_s + QString::number(width) + u"×"_s + QString::number(height) + u")"_s;
}

// The order of the checks is the order on screen. Several banners can show at once, but failed and
// reconnecting exclude each other, being kinds of one phase.
std::vector<EntertainmentBanner> entertainmentBanners(const std::optional<pellanor::EntertainmentConfiguration> &area,
    bool hasClientKey, const Phase &phase, const std::optional<QString> &notice)
{
    std::vector<EntertainmentBanner> banners;
    // An active area counts as taken by another app only while our own phase is not active;
    // otherwise our own stream would raise this banner.
    if (area && area->status == "active" && !phase.isActive()) {
        banners.push_back({ u"person.wave.2"_s, Theme::orange, u"In use by another app"_s,
            u"Another app is streaming to this area. Stop it there before starting here."_s });
    }
    if (!hasClientKey) {
        banners.push_back({ u"key.slash"_s, Theme::orange, u"Re-pair to enable streaming"_s,
            pellanor::EntertainmentSession::Failure(pellanor::EntertainmentSession::Failure::MissingClientKey {})
                .description() });
    }
    if (phase.kind() == Phase::Kind::failed) {
        banners.push_back({ u"exclamationmark.triangle.fill"_s, Theme::red, u"Streaming stopped"_s, phase.text() });
    } else if (phase.kind() == Phase::Kind::reconnecting) {
        banners.push_back({ u"arrow.triangle.2.circlepath"_s, Theme::orange,
            u"Connection interrupted — reconnecting"_s, phase.text() });
    }
    if (notice) {
        banners.push_back({ u"info.circle.fill"_s, Theme::blue, u"Heads up"_s, *notice });
    }
    return banners;
}

QString entertainmentSubtitle(const std::optional<pellanor::EntertainmentConfiguration> &area, const Phase &phase)
{
    if (!area) {
        return {};
    }
    // Underscores become spaces first, so that the loop below sees word breaks: "music_room"
    // becomes "Music Room". An area without a type reads "Area".
    QString kind = pellanor::toQString(area->configurationType.value_or("area")).replace(u'_', u' ');
    bool wordStart = true;
    for (QChar &c : kind) {
        // Uses the flag left by the previous character, then sets it for the next, so a capital
        // follows each space.
        c = wordStart ? c.toUpper() : c.toLower();
        wordStart = c.isSpace();
    }
    const qsizetype count = area->channels ? qsizetype(area->channels->size()) : 0;
    return kind + u" · "_s + QString::number(count) + u" channels · "_s + phase.label();
}

StartStopLook startStopLook(bool hasArea, bool hasClientKey, const Phase &phase)
{
    StartStopLook look;
    look.stops = phase.isActive();
    look.title = look.stops ? u"Stop"_s : u"Start"_s;
    look.symbol = look.stops ? u"stop.fill"_s : u"play.fill"_s;
    look.help = look.stops ? u"Stop streaming (Space)"_s : u"Start streaming (Space)"_s;
    // While stopping, the button is disabled whatever its title, so a second press cannot land
    // before the stop has finished.
    look.enabled = hasArea && phase.kind() != Phase::Kind::stopping && hasClientKey;
    return look;
}

QString streamDuration(double seconds)
{
    // Truncated toward zero; a value no clock can give reads as no time at all.
    const double whole = std::isfinite(seconds) ? std::trunc(seconds) : 0;
    // The limit keeps the conversion to an integer defined, and keeps the text far shorter than
    // the buffer: 1e15 seconds is 12 digits of hours.
    const std::int64_t s = std::int64_t(std::clamp(whole, -1e15, 1e15));
    char buffer[64];
    // 3599 gives "59:59" and 3600 gives "1:00:00"; the leading part is not padded.
    if (s < 3600) {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(s / 60),
            static_cast<long long>(s % 60));
    } else {
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
            static_cast<long long>((s / 60) % 60), static_cast<long long>(s % 60));
    }
    return QString::fromUtf8(buffer);
}

// Gives six figures, and a seventh once there has been a reconnect. `now` is passed in, so uptime
// depends on no clock read here.
std::vector<StatFigure> statFigures(const StreamFigures &figures, EntertainmentMode mode, const QDateTime &now)
{
    const bool active = figures.phase.isActive();
    const pellanor::EntertainmentStreamStats &stats = figures.stats;
    std::vector<StatFigure> result;
    result.push_back({ active ? printf1("%.0f", stats.fps) + u" fps"_s : dash, u"Frame rate"_s });
    // The count stays visible after the stream ends if any frame was sent; the frame rate goes
    // back to a dash.
    result.push_back(
        { active || stats.framesSent > 0 ? QString::number(stats.framesSent) : dash, u"Frames sent"_s });
    result.push_back({ QString::number(stats.sendErrors), u"Send errors"_s, stats.sendErrors > 0 });
    result.push_back(
        { figures.handshakeMs ? printf1("%.0f", *figures.handshakeMs) + u" ms"_s : dash, u"Handshake"_s });
    // Render time and input latency share one place in the strip: ambience shows the first, music
    // and screen the second.
    if (mode == EntertainmentMode::ambience) {
        result.push_back({ active ? printf1("%.2f", stats.renderMs) + u" ms"_s : dash, u"Render"_s });
    } else {
        result.push_back({ stats.inputLatencyMs ? printf1("%.0f", *stats.inputLatencyMs) + u" ms"_s : dash,
            u"Input latency"_s });
    }
    result.push_back({ figures.startedAt ? streamDuration(double(figures.startedAt->msecsTo(now)) / 1000.0) : dash,
        u"Uptime"_s });
    if (figures.reconnects >= 1) {
        result.push_back({ QString::number(figures.reconnects), u"Reconnects"_s, true });
    }
    return result;
}

LegendCell legendCell(const pellanor::EntertainmentChannelGeometry &channel, const QStringList &lightNames,
    const std::map<std::int64_t, pellanor::RGB> &colors)
{
    LegendCell cell;
    cell.id = channel.id;
    cell.names = lightNames.join(u", "_s);
    // Tests the joined text, so a list holding just one empty name also falls back to the channel
    // number.
    if (cell.names.isEmpty()) {
        cell.names = u"Channel "_s + QString::number(channel.id);
    }
    cell.position = QString::asprintf("x %.2f · y %.2f · z %.2f", std::clamp(channel.position.x, -textLimit, textLimit),
        std::clamp(channel.position.y, -textLimit, textLimit), std::clamp(channel.position.z, -textLimit, textLimit));
    if (channel.memberCount >= 2) {
        cell.position += u" · "_s + QString::number(channel.memberCount) + u" segments"_s;
    }
    // A channel without an entry keeps an empty colour, which differs from an entry that is black.
    if (const auto found = colors.find(channel.id); found != colors.end()) {
        cell.color = found->second;
    }
    return cell;
}

// Returns a reference to one of the two maps without copying, so both must outlive its use; do not
// pass a temporary and keep the result.
const std::map<std::int64_t, pellanor::RGB> &shownColors(const Phase &phase,
    const std::map<std::int64_t, pellanor::RGB> &live, const std::map<std::int64_t, pellanor::RGB> &preview)
{
    return phase.isActive() && !live.empty() ? live : preview;
}

}
