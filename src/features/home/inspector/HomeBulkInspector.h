#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "pellanor/color/XY.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/model/Light.h"
#include "shell/ScreenContext.h"

class QLabel;
class QVBoxLayout;

namespace vantrelisk
{

class BrightnessSlider;
class ColorTemperatureSlider;
class HomeEffectTile;
class HomeInspectorSection;
class HueColorWheel;

// The room, then the zone, with a grouped light whose lights are exactly the ids; the first by name wins.
std::optional<pellanor::HueGroup> homeMatchingGroup(
    pellanor::BridgeConnection &connection, const std::vector<std::string> &ids);
// The first light's effects that every light offering effects also offers, in the first light's order.
std::vector<std::string> homeCommonEffects(const std::vector<pellanor::Light> &lights);

// The controls' starting values, from the lights that are on.
struct HomeBulkSeed
{
    double brightness = 50;
    std::optional<pellanor::XY> wheelXY;
    int mirek = 366;
    bool operator==(const HomeBulkSeed &) const = default;
};
HomeBulkSeed homeBulkSeed(const std::vector<pellanor::Light> &lights, HomeBulkSeed current);

QString homeBulkCountText(std::size_t count); // "1 light", "3 lights"
QString homeBulkSummary(const std::vector<pellanor::Light> &lights); // "2 on · 1 colour · 2 white-adjustable"
// The route line: the matching group, or the hint for large selections; empty otherwise.
QString homeBulkRouteText(const std::optional<pellanor::HueGroup> &group, std::size_t count);

// The inspector of several lights at once. A selection that is exactly a room or zone with a grouped light is
// driven through that grouped light for power, brightness and (when every light takes them) colour and white.
class HomeBulkInspector final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeBulkInspector)

public:
    HomeBulkInspector(std::vector<std::string> ids, const ScreenContext &context, QWidget *parent = nullptr);

    const std::vector<std::string> &ids() const { return m_ids; }
    void setIDs(std::vector<std::string> ids); // seeds the controls again
    const HomeBulkSeed &values() const { return m_values; }
    QStringList sectionTitles() const;

    // What the controls do.
    void setAllOn(bool on);
    void toggleEach();
    void setBrightness(double percent);
    void setColor(const pellanor::XY &xy);
    void setMirek(int mirek);
    void applyPreset(int mirek);
    void applyEffect(const std::string &effect);
    void stopEffects();
    void blinkAll();
    void identifyAll();
    void copyIDs();
    void createZone();

signals:
    // "Create Zone From Selection…": the host opens the zone editor with these lights.
    void createZoneRequested(const std::vector<std::string> &ids);

private:
    std::vector<pellanor::Light> lights() const;
    void refresh();
    void build(const std::vector<pellanor::Light> &lights);
    static QString shapeOf(const std::vector<pellanor::Light> &lights);

    std::vector<std::string> m_ids;
    ScreenContext m_context;
    HomeBulkSeed m_values;
    QVBoxLayout *m_outer = nullptr;
    QWidget *m_page = nullptr;
    QString m_shape;
    QWidget *m_badges = nullptr;
    QLabel *m_count = nullptr;
    QLabel *m_summary = nullptr;
    QLabel *m_route = nullptr;
    BrightnessSlider *m_brightness = nullptr;
    HueColorWheel *m_wheel = nullptr;
    ColorTemperatureSlider *m_white = nullptr;
    std::vector<HomeEffectTile *> m_effects;
    std::vector<HomeInspectorSection *> m_sections;
    std::vector<std::function<void(const std::vector<pellanor::Light> &)>> m_updates;
};

}
