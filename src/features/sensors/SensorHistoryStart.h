#pragma once

#include <chrono>

class QWidget;

namespace vantrelisk
{

class SensorHistoryRecorders;

// Leaves the sensor history files unread until `window`, just shown, has been drawn once, or until `bound` has
// passed when it is not drawn by then: reading a month of a large home would otherwise compete with the start.
// The recorders follow their bridges meanwhile; nothing that arrives is lost.
void readSensorHistoryAfterFirstFrame(
    SensorHistoryRecorders &history, QWidget &window, std::chrono::milliseconds bound = std::chrono::seconds(3));

}
