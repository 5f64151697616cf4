#pragma once

#include <optional>

#include <QPointer>
#include <QWidget>

#include "pellanor/model/Light.h"
#include "shell/ScreenContext.h"

class QLabel;
class QToolButton;

namespace vantrelisk
{

class BrightnessSlider;
class LightBadge;
class PowerToggle;

// The inspector shown in the row's popover until the light inspectors register theirs: the light's name, or a
// "Light not found" state once it is gone.
QWidget *makeFallbackLightInspector(const std::string &lightID, const ScreenContext &context);

// The one-line view of a light on a room or zone page: badge and toggle switch it, the bar dims it (all with the
// user's default transition), a button opens the light's inspector beside it, and a secondary click shows the
// light menu. It shows what the page passes in and keeps no copy of the light's state.
class HomeLightRow final : public QWidget
{
    Q_OBJECT

public:
    HomeLightRow(const ScreenContext &context, const pellanor::Light &light,
        const std::optional<QString> &subtitle = std::nullopt, QWidget *parent = nullptr);
    ~HomeLightRow() override;

    void setLight(const pellanor::Light &light, const std::optional<QString> &subtitle = std::nullopt);
    const pellanor::Light &light() const { return m_light; }

    QString stateText() const; // the state line as shown
    bool isUnreachableShown() const;
    BrightnessSlider *brightness() const { return m_brightness; }
    PowerToggle *power() const { return m_power; }
    QToolButton *inspectorButton() const { return m_inspectorButton; }
    QWidget *popover() const { return m_popover; }
    bool isHovering() const { return m_hovering; }
    void toggleInspector();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void updateInspectorOpacity();

    ScreenContext m_context;
    pellanor::Light m_light;
    std::optional<QString> m_subtitle;
    bool m_hovering = false;
    LightBadge *m_badge;
    QWidget *m_badgeButton = nullptr;
    QLabel *m_name;
    QLabel *m_unreachable;
    QLabel *m_state;
    QLabel *m_room;
    BrightnessSlider *m_brightness;
    QToolButton *m_inspectorButton;
    PowerToggle *m_power;
    QPointer<QWidget> m_popover;
};

}
