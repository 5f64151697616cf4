#include "features/system/SysStatus.h"

#include <algorithm>

#include "features/system/SysFormat.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

struct ZigbeeRow
{
    const char16_t *status;
    const char16_t *label;
    const char16_t *shortLabel;
    Theme::Role tint;
};

constexpr ZigbeeRow zigbeeRows[] = {
    { u"connected", u"Connected", u"OK", Theme::green },
    { u"disconnected", u"Disconnected", u"Disconnected", Theme::red },
    { u"connectivity_issue", u"Connectivity issue", u"Issue", Theme::orange },
    { u"unidirectional_incoming", u"One-way", u"One-way", Theme::orange },
    { u"pending_discovery", u"Pending discovery", u"Pending", Theme::orange },
};

const ZigbeeRow *zigbeeRow(const std::optional<QString> &status)
{
    if (!status) {
        return nullptr;
    }
    for (const ZigbeeRow &row : zigbeeRows) {
        if (*status == QStringView(row.status)) {
            return &row;
        }
    }
    return nullptr;
}

struct UpdateRow
{
    const char16_t *state;
    const char16_t *label;
    Theme::Role tint;
    const char16_t *explanation;
};

constexpr UpdateRow updateRows[] = {
    { u"no_update", u"Up to date", Theme::secondaryLabel,
        u"The device runs the latest firmware the bridge knows about." },
    { u"update_pending", u"Update pending", Theme::blue,
        u"New firmware is available. The bridge transfers it in the background over Zigbee, which can take a long "
        u"time for battery devices." },
    { u"ready_to_install", u"Ready to install", Theme::orange,
        u"The firmware has been transferred and will be installed by the bridge (lights may briefly turn off)." },
    { u"installing", u"Installing", Theme::orange, u"The device is installing new firmware. Keep it powered." },
};

const UpdateRow *updateRow(const std::optional<QString> &state)
{
    if (!state) {
        return nullptr;
    }
    for (const UpdateRow &row : updateRows) {
        if (*state == QStringView(row.state)) {
            return &row;
        }
    }
    return nullptr;
}

}

QString SysZigbeeStatusStyle::label(const std::optional<QString> &status)
{
    const ZigbeeRow *row = zigbeeRow(status);
    return row ? QString::fromUtf16(row->label) : SysFormat::humanize(status);
}

QString SysZigbeeStatusStyle::shortLabel(const std::optional<QString> &status)
{
    const ZigbeeRow *row = zigbeeRow(status);
    return row ? QString::fromUtf16(row->shortLabel) : SysFormat::humanize(status);
}

Theme::Role SysZigbeeStatusStyle::tint(const std::optional<QString> &status)
{
    if (!status) {
        return Theme::gray;
    }
    const ZigbeeRow *row = zigbeeRow(status);
    return row ? row->tint : Theme::red;
}

QString SysUpdateState::label(const std::optional<QString> &state)
{
    const UpdateRow *row = updateRow(state);
    return row ? QString::fromUtf16(row->label) : SysFormat::humanize(state);
}

Theme::Role SysUpdateState::tint(const std::optional<QString> &state)
{
    const UpdateRow *row = updateRow(state);
    return row ? row->tint : Theme::secondaryLabel;
}

QString SysUpdateState::explanation(const std::optional<QString> &state)
{
    const UpdateRow *row = updateRow(state);
    return row ? QString::fromUtf16(row->explanation) : u"The bridge has not reported an update state."_s;
}

Theme::Role SysMethodStyle::tint(const QString &method)
{
    const QString upper = method.toUpper();
    if (upper == u"GET"_s) {
        return Theme::blue;
    }
    if (upper == u"PUT"_s) {
        return Theme::orange;
    }
    if (upper == u"POST"_s) {
        return Theme::green;
    }
    if (upper == u"DELETE"_s) {
        return Theme::red;
    }
    return Theme::secondaryLabel;
}

const std::array<Theme::Role, 8> &SysChartPalette::roles()
{
    static const std::array<Theme::Role, 8> roles { Theme::chartSeries0, Theme::chartSeries1, Theme::chartSeries2,
        Theme::chartSeries3, Theme::chartSeries4, Theme::chartSeries5, Theme::chartSeries6, Theme::chartSeries7 };
    return roles;
}

Theme::Role SysChartPalette::role(int series)
{
    return roles()[std::size_t(((series % 8) + 8) % 8)];
}

QString SysBatteryStyle::symbol(int level)
{
    if (level > 87) {
        return u"battery.100percent"_s;
    }
    if (level >= 63) {
        return u"battery.75percent"_s;
    }
    if (level >= 38) {
        return u"battery.50percent"_s;
    }
    if (level >= 13) {
        return u"battery.25percent"_s;
    }
    return u"battery.0percent"_s;
}

Theme::Role SysBatteryStyle::tint(int level, const std::optional<QString> &state)
{
    if (state == u"critical"_s || level < 10) {
        return Theme::red;
    }
    if (state == u"low"_s || level < 25) {
        return Theme::orange;
    }
    return Theme::secondaryLabel;
}

QString SysBatteryStyle::help(int level, const std::optional<QString> &state)
{
    QString text = u"Battery "_s + QString::number(level) + u'%';
    if (state) {
        text += u" ("_s + *state + u')';
    }
    return text;
}

}
