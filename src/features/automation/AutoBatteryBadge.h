#pragma once

#include <cstdint>
#include <optional>

#include <QString>
#include <QWidget>

#include "shared/Theme.h"

class QLabel;

namespace vantrelisk
{

class SymbolView;

// A device's battery as the automation screens show it: a symbol by level and the level in percent, or nothing
// when the bridge reports no level.
class AutoBatteryBadge final : public QWidget
{
public:
    explicit AutoBatteryBadge(QWidget *parent = nullptr);

    void setBattery(std::optional<std::int64_t> level, const std::optional<QString> &state);

    static QString symbol(std::int64_t level);
    static Theme::Role symbolRole(std::int64_t level, const std::optional<QString> &state);
    static QString help(std::int64_t level, const std::optional<QString> &state);

    QString text() const;
    QString symbolName() const;
    Theme::Role symbolRole() const;
    Theme::Role textRole() const { return m_textRole; }

private:
    SymbolView *m_symbol;
    QLabel *m_level;
    Theme::Role m_textRole = Theme::secondaryLabel;
};

}
