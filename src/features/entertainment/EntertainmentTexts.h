#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

#include "features/entertainment/EntertainmentPreferences.h"
#include "pellanor/color/RGB.h"
#include "pellanor/entertainment/EntertainmentGeometry.h"
#include "pellanor/entertainment/EntertainmentSession.h"
#include "shared/Theme.h"

namespace vantrelisk
{

// The value texts of the mode panels' sliders. A stored value that is not finite reads as a dash, and one too
// large for a short text is shown at the limit, so a record edited by hand never stretches or breaks a row.
QString multiplierText(double value); // "1.0×"
QString percentText(double value); // hundredfold truncated toward zero: 0.29 reads "28%"
QString brightnessLimitText(double cap); // hundredfold rounded, halves away from zero: 0.125 reads "13%"
QString smoothingText(double seconds); // "Off" below 0.01, else whole milliseconds truncated: "120 ms"
QString tempoText(const std::optional<double> &bpm); // "128 BPM", "— BPM"
QString displayLabel(const QString &name, int width, int height); // "Desk (2560×1440)"

// A condition of the Entertainment screen that needs attention, top to bottom.
struct EntertainmentBanner
{
    QString symbol;
    Theme::Role tint;
    QString title;
    QString message;
    bool operator==(const EntertainmentBanner &) const = default;
};
std::vector<EntertainmentBanner> entertainmentBanners(const std::optional<pellanor::EntertainmentConfiguration> &area,
    bool hasClientKey, const pellanor::EntertainmentSession::Phase &phase, const std::optional<QString> &notice);

// "Screen · 7 channels · Idle"; empty without an area.
QString entertainmentSubtitle(
    const std::optional<pellanor::EntertainmentConfiguration> &area, const pellanor::EntertainmentSession::Phase &phase);

// The Start/Stop button as the stream's phase leaves it.
struct StartStopLook
{
    QString title;
    QString symbol;
    QString help;
    bool stops = false; // red while a stream runs
    bool enabled = false;
    bool operator==(const StartStopLook &) const = default;
};
StartStopLook startStopLook(bool hasArea, bool hasClientKey, const pellanor::EntertainmentSession::Phase &phase);

// One figure of the statistics strip.
struct StatFigure
{
    QString value;
    QString label;
    bool warn = false;
    bool operator==(const StatFigure &) const = default;
};
struct StreamFigures
{
    pellanor::EntertainmentSession::Phase phase = pellanor::EntertainmentSession::Phase::idle();
    pellanor::EntertainmentStreamStats stats;
    std::optional<double> handshakeMs;
    int reconnects = 0;
    std::optional<QDateTime> startedAt;
};
std::vector<StatFigure> statFigures(const StreamFigures &figures, EntertainmentMode mode, const QDateTime &now);
// "1:15" under an hour, else "1:02:03"; hours are not wrapped.
QString streamDuration(double seconds);

// One cell of the channel legend.
struct LegendCell
{
    std::int64_t id = 0;
    QString names;
    QString position;
    std::optional<pellanor::RGB> color; // none: dark grey
    bool operator==(const LegendCell &) const = default;
};
LegendCell legendCell(const pellanor::EntertainmentChannelGeometry &channel, const QStringList &lightNames,
    const std::map<std::int64_t, pellanor::RGB> &colors);
// The live colours while a stream runs and has sent some, else the preview.
const std::map<std::int64_t, pellanor::RGB> &shownColors(const pellanor::EntertainmentSession::Phase &phase,
    const std::map<std::int64_t, pellanor::RGB> &live, const std::map<std::int64_t, pellanor::RGB> &preview);

}
