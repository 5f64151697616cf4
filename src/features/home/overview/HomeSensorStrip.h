#pragma once

#include <map>
#include <string>

#include <QWidget>

#include "features/home/overview/HomeOverviewModel.h"

class QHBoxLayout;
class QLabel;
class QScrollArea;

namespace pellanor
{
class BridgeConnection;
class Clock;
}

namespace vantrelisk
{

class SymbolView;
class SysScreenTime;

// One sensor device at a glance: motion symbol on its disc, name, temperature, light level and status.
class HomeSensorChip final : public QWidget
{
    Q_OBJECT

public:
    explicit HomeSensorChip(QWidget *parent = nullptr);

    void setEntry(const HomeSensorEntry &entry, const QDateTime &now);
    const HomeSensorEntry &entry() const { return m_entry; }
    QString valueText() const; // the value line as plain text
    bool isPulsing() const; // the motion symbol, while there is motion

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor discFill() const;
    void showDiscFace();
    HomeSensorEntry m_entry;
    // What the chip was last drawn from: most events are about lights, and redrawing makes its value labels anew.
    std::optional<std::optional<SensorStatus>> m_shownStatus;
    QWidget *m_disc; // the round backdrop is painted under it
    SymbolView *m_symbol;
    QLabel *m_name;
    QWidget *m_values;
    QHBoxLayout *m_valueRow;
};

// The row of sensor chips under the overview's header; nothing at all when the bridge has no sensors.
class HomeSensorStrip final : public QWidget
{
    Q_OBJECT

public:
    // The chips' times ("2 min. ago") are read on `clock`, and age with it.
    HomeSensorStrip(pellanor::BridgeConnection &connection, pellanor::Clock &clock, QWidget *parent = nullptr);

    void refresh();
    HomeSensorChip *chip(const std::string &deviceID) const;

private:
    pellanor::BridgeConnection &m_connection;
    SysScreenTime *m_time;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_layout;
    std::map<std::string, HomeSensorChip *> m_chips;
};

}
