#pragma once

#include <string>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "features/home/inspector/HomeColorWell.h"
#include "pellanor/color/RGB.h"
#include "pellanor/color/XY.h"
#include "pellanor/model/Light.h"

class QComboBox;
class QSpinBox;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

struct HomeSignal;

// The patterns the light offers, in the table's order: its signal values when it lists them (even none), else
// "on_off" alone.
std::vector<HomeSignal> homeOfferedSignals(const pellanor::Light &light);
// The colours a start sends: none for a plain blink, colour 1 for "on_off_color", both for "alternating"; each
// moved into the light's gamut.
std::vector<pellanor::XY> homeSignalColors(
    std::string_view signal, const pellanor::RGB &first, const pellanor::RGB &second, const pellanor::Light &light);

// Makes one light blink or alternate colours for some seconds, stops a signal, and asks its device to identify.
class HomeSignalEditor final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeSignalEditor)

public:
    static const pellanor::RGB initialFirst;
    static const pellanor::RGB initialSecond;

    HomeSignalEditor(pellanor::BridgeConnection &bridge, pellanor::Light light, QWidget *parent = nullptr);
    void setLight(pellanor::Light light);

    std::string signal() const { return m_signal; }
    void setSignal(const std::string &signal);
    int seconds() const;
    void setSeconds(int seconds);
    void setColors(const pellanor::RGB &first, const pellanor::RGB &second);

    void start();
    void stop();
    void identify();

private:
    void rebuildPatterns();
    void refreshWells();

    QPointer<pellanor::BridgeConnection> m_bridge;
    pellanor::Light m_light;
    std::string m_signal = "on_off";
    QComboBox *m_pattern = nullptr;
    QSpinBox *m_seconds = nullptr;
    HomeColorWell *m_first = nullptr;
    HomeColorWell *m_second = nullptr;
};

}
