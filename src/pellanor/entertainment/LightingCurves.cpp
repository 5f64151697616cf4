#include "pellanor/entertainment/LightingCurves.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>

#include "pellanor/color/HueColor.h"
#include "pellanor/core/Text.h"
#include "pellanor/json/JSONValue.h"

namespace pellanor
{

CircadianCurve::Point::Point(int minute, double kelvin, double brightness)
    : Point(QUuid::createUuid(), minute, kelvin, brightness)
{
}

CircadianCurve::Point::Point(QUuid id, int minute, double kelvin, double brightness)
    : id(id)
    , minute(minute)
    , kelvin(kelvin)
    , brightness(brightness)
{
}

CircadianCurve::Point CircadianCurve::Point::at(int hour, int minute, double kelvin, double brightness)
{
    return Point(hour * 60 + minute, kelvin, brightness);
}

CircadianCurve::CircadianCurve(std::vector<Point> points)
    : m_points(std::move(points))
{
    std::stable_sort(
        m_points.begin(), m_points.end(), [](const Point &a, const Point &b) { return a.minute < b.minute; });
}

CircadianCurve::CircadianCurve(Unsorted, std::vector<Point> points)
    : m_points(std::move(points))
{
}

const CircadianCurve &CircadianCurve::standard()
{
    static const CircadianCurve curve({ Point::at(0, 0, 2000, 10), Point::at(6, 30, 2400, 35),
        Point::at(8, 30, 4000, 85), Point::at(12, 30, 5000, 100), Point::at(17, 0, 4000, 90),
        Point::at(19, 30, 2900, 70), Point::at(21, 30, 2300, 40), Point::at(23, 0, 2000, 20) });
    return curve;
}

const CircadianCurve &CircadianCurve::gentle()
{
    static const CircadianCurve curve({ Point::at(0, 0, 2200, 15), Point::at(7, 0, 2700, 50),
        Point::at(12, 0, 4000, 90), Point::at(18, 0, 3000, 75), Point::at(22, 0, 2200, 30) });
    return curve;
}

const CircadianCurve &CircadianCurve::focus()
{
    static const CircadianCurve curve({ Point::at(0, 0, 2200, 20), Point::at(7, 0, 4000, 80),
        Point::at(10, 0, 6000, 100), Point::at(16, 0, 5000, 100), Point::at(19, 0, 3200, 70),
        Point::at(22, 30, 2200, 25) });
    return curve;
}

CircadianCurve::Value CircadianCurve::value(double minuteOfDay) const
{
    if (m_points.empty()) {
        return { 2700, 80 };
    }
    if (m_points.size() == 1) {
        return { m_points.front().kelvin, m_points.front().brightness };
    }
    std::vector<Point> sorted = m_points;
    std::stable_sort(
        sorted.begin(), sorted.end(), [](const Point &a, const Point &b) { return a.minute < b.minute; });
    double t = std::fmod(minuteOfDay, 1440.0);
    if (minuteOfDay < 0) {
        t += 1440;
    }
    const Point *previous = &sorted.back();
    const Point *next = &sorted.front();
    double span = next->minute + 1440.0 - previous->minute;
    double offset = (t >= previous->minute ? t : t + 1440) - previous->minute;
    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        if (sorted[i].minute <= t && t < sorted[i + 1].minute) {
            previous = &sorted[i];
            next = &sorted[i + 1];
            span = next->minute - previous->minute;
            offset = t - previous->minute;
        }
    }
    double s = 0;
    if (span > 0) {
        const double f = std::clamp(offset / span, 0.0, 1.0);
        s = f * f * (3 - 2 * f);
    }
    const double kelvin
        = 1'000'000.0 / (1'000'000.0 / previous->kelvin + s * (1'000'000.0 / next->kelvin - 1'000'000.0 / previous->kelvin));
    return { kelvin, previous->brightness + s * (next->brightness - previous->brightness) };
}

CircadianCurve::Value CircadianCurve::value(const QDateTime &date) const
{
    const QTime time = date.time();
    return value(time.hour() * 60 + time.minute() + time.second() / 60.0);
}

std::optional<JSONValue> CircadianCurve::encode() const
{
    JSONArray points;
    for (const Point &point : m_points) {
        if (!std::isfinite(point.kelvin) || !std::isfinite(point.brightness)) {
            return std::nullopt;
        }
        points.push_back(JSONValue::object({ { "id", toStdString(point.id.toString(QUuid::WithoutBraces).toUpper()) },
            { "minute", point.minute }, { "kelvin", point.kelvin }, { "brightness", point.brightness } }));
    }
    return JSONValue::object({ { "points", JSONValue(std::move(points)) } });
}

std::optional<CircadianCurve> CircadianCurve::decode(const JSONValue &json)
{
    const JSONValue *points = json.find("points");
    const JSONArray *list = points ? points->asArray() : nullptr;
    if (!list) {
        return std::nullopt;
    }
    std::vector<Point> decoded;
    decoded.reserve(list->size());
    for (const JSONValue &item : *list) {
        const JSONValue *id = item.find("id");
        const JSONValue *minute = item.find("minute");
        const JSONValue *kelvin = item.find("kelvin");
        const JSONValue *brightness = item.find("brightness");
        if (!id || !id->asString() || !minute || !kelvin || !brightness) {
            return std::nullopt;
        }
        const QUuid uuid = QUuid::fromString(toQString(*id->asString()));
        const std::optional<double> m = minute->doubleValue();
        const std::optional<double> k = kelvin->doubleValue();
        const std::optional<double> b = brightness->doubleValue();
        // A minute must be a whole number that an int holds.
        if (uuid.isNull() || !m || !k || !b || *m != std::trunc(*m) || std::abs(*m) > 1e9) {
            return std::nullopt;
        }
        decoded.emplace_back(uuid, int(*m), *k, *b);
    }
    return CircadianCurve(Unsorted {}, std::move(decoded));
}

namespace DawnSimulation
{

Step sunrise(double progress, double peakKelvin, double peakBrightness)
{
    const double q = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    const double k = 1000 + (peakKelvin - 1000) * std::pow(q, 1.6);
    XY xy = HueColor::xyFromKelvin(std::max(k, 1700.0));
    if (k < 1700) {
        const double t = (k - 1000) / 700;
        xy = XY { .x = 0.675 + (xy.x - 0.675) * t, .y = 0.322 + (xy.y - 0.322) * t };
    }
    return Step { .xy = xy, .kelvin = k, .brightness = std::max(peakBrightness * std::pow(q, 2.2), 1.0) };
}

Step sunset(double progress, double startKelvin, double startBrightness)
{
    const double p = std::isnan(progress) || progress < 0 ? 0.0 : std::min(progress, 1.0);
    return sunrise(1 - p, startKelvin, startBrightness);
}

}

}
