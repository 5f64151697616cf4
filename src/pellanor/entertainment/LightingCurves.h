#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QUuid>

#include "pellanor/color/XY.h"
#include "pellanor/core/Hashing.h"

class QDateTime;

namespace pellanor
{

class JSONValue;

// A daily curve of colour temperature and brightness through points at minutes of the day.
class CircadianCurve
{
public:
    struct Point
    {
        QUuid id; // identity for editing only
        int minute = 0; // of the day; not limited to 0…1439
        double kelvin = 0;
        double brightness = 0; // percent

        Point() = default;
        Point(int minute, double kelvin, double brightness); // a fresh id
        Point(QUuid id, int minute, double kelvin, double brightness);
        static Point at(int hour, int minute, double kelvin, double brightness); // minute = hour × 60 + minute
        bool operator==(const Point &) const = default;
        auto hashedFields() const { return std::tie(id, minute, kelvin, brightness); }
    };

    struct Value
    {
        double kelvin = 0;
        double brightness = 0;
        bool operator==(const Value &) const = default;
    };

    CircadianCurve() = default;
    explicit CircadianCurve(std::vector<Point> points); // sorted by minute, stably

    const std::vector<Point> &points() const { return m_points; }
    std::vector<Point> &points() { return m_points; } // edited in place; value() sorts a copy itself

    // Presets, made once per run so their ids hold for the run.
    static const CircadianCurve &standard();
    static const CircadianCurve &gentle();
    static const CircadianCurve &focus();

    // Blended between the neighbouring points (smoothstep; kelvin in reciprocal space), wrapping over midnight.
    // No points: 2700 K and 80 %.
    Value value(double minuteOfDay) const;
    // The same for the time of day of a date in its own time spec.
    Value value(const QDateTime &date) const;

    // {"points": [{"id", "minute", "kelvin", "brightness"}, …]} in stored order; ids as upper-case UUID text.
    // nullopt when a number is not finite.
    std::optional<JSONValue> encode() const;
    // Every member required; the stored order is kept.
    static std::optional<CircadianCurve> decode(const JSONValue &json);

    bool operator==(const CircadianCurve &) const = default;
    auto hashedFields() const { return std::tie(m_points); }

private:
    struct Unsorted
    {
    };
    CircadianCurve(Unsorted, std::vector<Point> points);

    std::vector<Point> m_points;
};

// The colour and brightness of a simulated dawn or dusk.
namespace DawnSimulation
{
struct Step
{
    XY xy;
    double kelvin = 0;
    double brightness = 0; // percent
    bool operator==(const Step &) const = default;
};

// From a deep red at 1000 K and 1 % (progress 0) to the peak (progress 1); NaN counts as 0.
Step sunrise(double progress, double peakKelvin, double peakBrightness);
// The sunrise run backwards.
Step sunset(double progress, double startKelvin, double startBrightness);
}

}
