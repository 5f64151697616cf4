/*
 * Picks the current reading out of a sensor record's nested optionals, testing the outer level
 * before the inner. Motion and contact turn a missing reading into false, while temperature and
 * light level stay absent.
 */
#include "pellanor/model/SensorRecords.h"

#include <cmath>

namespace pellanor
{

bool MotionSensor::isMotion() const
{
    if (!motion) {
        return false;
    }
    if (motion->motionReport && motion->motionReport->motion) {
        return *motion->motionReport->motion; // a reported false wins over a plain true
    }
    return motion->motion.value_or(false);
}

std::optional<double> TemperatureSensor::celsius() const
{
    if (!temperature) {
        return std::nullopt;
    }
    if (temperature->temperatureReport && temperature->temperatureReport->temperature) {
        return temperature->temperatureReport->temperature;
    }
    return temperature->temperature;
}

std::optional<std::int64_t> LightLevelSensor::rawLevel() const
{
    if (!light) {
        return std::nullopt;
    }
    if (light->lightLevelReport && light->lightLevelReport->lightLevel) {
        return light->lightLevelReport->lightLevel;
    }
    return light->lightLevel;
}

std::optional<double> LightLevelSensor::lux() const
{
    const std::optional<std::int64_t> level = rawLevel();
    if (!level) {
        return std::nullopt;
    }
    // Inverts the logarithmic scale: 10001 gives 10 lux, 1 gives 1 lux, and 0 just under 1.
    return std::pow(10.0, (static_cast<double>(*level) - 1.0) / 10000.0);
}

bool ContactSensor::isOpen() const
{
    // An absent state equals no text, so it needs no test of its own.
    return contactReport && contactReport->state == "no_contact";
}

}
