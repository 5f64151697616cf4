#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "pellanor/model/DeviceRecords.h"
#include "pellanor/model/Light.h"
#include "shell/ScreenContext.h"

class QLabel;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace vantrelisk
{

class BrightnessSlider;
class HomeBanner;
class HomeInspectorSection;
class LightBadge;
class MoreMenu;
class PowerToggle;

// A drag value raised to the light's minimum dim level.
double homeRaisedBrightness(const pellanor::Light &light, double percent);
// The room and product name that are present, joined by " · ".
QString homePlaceLine(const std::optional<std::string> &room, const std::optional<std::string> &product);
// The orange banner's text for a radio link whose status is present and not "connected".
std::optional<QString> homeUnreachableText(const std::optional<pellanor::ZigbeeConnectivity> &zigbee);
inline const QString homeStreamingText
    = QStringLiteral("This light is part of an active entertainment stream; changes may be overridden.");

// The badge of the header as a button that switches the light.
class HomeBadgeButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeBadgeButton)

public:
    HomeBadgeButton(const pellanor::Light &light, QWidget *parent = nullptr);
    void setLight(const pellanor::Light &light);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LightBadge *m_badge;
};

// The top of the light inspector: badge, name, place and state, power, the device's "More" menu and the banners.
class HomeLightInspectorHeader final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeLightInspectorHeader)

public:
    HomeLightInspectorHeader(const ScreenContext &context, pellanor::Light light, QWidget *parent = nullptr);
    void setLight(pellanor::Light light);

    QMenu *moreMenu() const; // null without a device
    QDialog *deleteSheet() const { return m_deleteSheet; } // while open
    void openDeleteSheet();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void rebuildMenu();
    void showPlace(); // the place line cut to the width it has

    ScreenContext m_context;
    pellanor::Light m_light;
    QString m_placeText;
    std::optional<pellanor::Device> m_device;
    HomeBadgeButton *m_badge = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_place = nullptr;
    QLabel *m_state = nullptr;
    PowerToggle *m_power = nullptr;
    MoreMenu *m_more = nullptr;
    HomeBanner *m_unreachable = nullptr;
    HomeBanner *m_streaming = nullptr;
    QPointer<QDialog> m_deleteSheet;
};

// The inspector of one light: its header and a collapsible section per thing the light can do. It follows the
// light in the connection; once the light is gone it says so.
class HomeLightInspector final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeLightInspector)

public:
    HomeLightInspector(std::string lightID, const ScreenContext &context, QWidget *parent = nullptr);

    const std::string &lightID() const { return m_lightID; }
    bool isShowingLight() const { return m_header != nullptr; }
    HomeLightInspectorHeader *header() const { return m_header; }
    // The titles of the sections shown, in order.
    QStringList sectionTitles() const;
    HomeInspectorSection *section(const QString &title) const;

    // The brightness section's drag and preset writes.
    void dragBrightness(double percent);
    void presetBrightness(double percent);

private:
    void refresh();
    void build(const pellanor::Light &light);
    static QString shapeOf(const pellanor::Light &light);

    std::string m_lightID;
    ScreenContext m_context;
    QVBoxLayout *m_outer = nullptr;
    QWidget *m_page = nullptr;
    QString m_shape; // which sections the page was built for
    std::optional<pellanor::Light> m_shown; // the record the sections were last handed
    HomeLightInspectorHeader *m_header = nullptr;
    BrightnessSlider *m_brightness = nullptr;
    std::vector<HomeInspectorSection *> m_sections;
    std::vector<std::function<void(const pellanor::Light &)>> m_updates;
};

}
