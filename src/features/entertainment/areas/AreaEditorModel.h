#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QString>

#include "pellanor/color/RGB.h"
#include "pellanor/entertainment/EntertainmentAreaDraft.h"
#include "pellanor/model/Light.h"

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

// A light that can join an entertainment area: an entertainment service that renders.
struct AreaLight
{
    std::string serviceID;
    QString name;
    QString room; // "No room" without one
    std::optional<pellanor::Light> light;
    int segments = 1;
};

inline const QString noRoom = QStringLiteral("No room");

// The bridge's lights that can join, by name as people sort them (2 before 10), equal names by service id.
std::vector<AreaLight> areaLights(pellanor::BridgeConnection &bridge);
// Grouped by room, the rooms by name and "No room" last.
std::vector<std::pair<QString, std::vector<AreaLight>>> lightsByRoom(const std::vector<AreaLight> &lights);
// Names as people sort them: ignoring case, runs of digits by their value.
bool naturallyBefore(const QString &a, const QString &b);

struct AreaSaveState
{
    bool saving = false;
    bool streaming = false;
    bool creating = false;
};
bool canSave(const AreaSaveState &state, const pellanor::EntertainmentAreaDraft &draft,
    const pellanor::EntertainmentAreaDraft &original);

QString heightWord(double z); // "Floor", "Low", "Eye level", "High", "Ceiling"
QString positionText(const pellanor::Position3D &position); // "Front, left · x -0.50  y 0.80  z 0.10"

// The 3D preview's colours, by placement index: white for the selected light, the light's colour when it is on,
// else a cool grey.
std::map<std::int64_t, pellanor::RGB> areaPreviewColors(const pellanor::EntertainmentAreaDraft &draft,
    const std::vector<AreaLight> &lights, const std::optional<std::string> &selected);

// The plan canvas: its room in a canvas of `size`, and the mapping of points both ways.
namespace areaplan
{
QRectF planRect(const QSizeF &size);
QPointF canvasPoint(const QRectF &plan, const pellanor::Position3D &position);
// Hundredths, then clamped to -1…1.
pellanor::Position3D position(const QPointF &point, const QRectF &plan, double z);
double dotDiameter(double z);
// A light that is on at full intensity; grey when off or unknown.
pellanor::RGB dotFill(const std::optional<pellanor::Light> &light);
}

}
