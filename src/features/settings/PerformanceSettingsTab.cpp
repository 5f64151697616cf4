/*
 * Lets the user choose the minimum intervals between writes, either as a preset or by three
 * sliders, and shows the update rates that follow from them. The tab keeps no copy of the values:
 * a click or a slider move writes to the settings, and their writeLimitsChanged signal runs
 * refresh, which sets every control from the stored limits. The presets and sliders are described
 * by fixed tables, and controls and table entries are matched by index. The free functions do the
 * rounding, clamping and text.
 */
#include "features/settings/PerformanceSettingsTab.h"

#include <cmath>
#include <cstdio>

#include <locale.h>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include "shared/FocusRing.h"
#include "shared/SettingsForm.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// The program runs in the user's locale, whose decimal separator may be a comma; the rates always use a point.
QString formatInC(const char *format, double value)
{
    // Created once and kept for the life of the program, as every later call uses it.
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    // uselocale changes the locale of the calling thread only, and the previous one is put back
    // below, so the rest of the program keeps the user's separator.
    const locale_t previous = uselocale(cLocale);
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    uselocale(previous);
    return QString::fromUtf8(text);
}

// One segment of the preset control; the chosen one is filled with the selection colour, in either palette.
class Segment final : public QPushButton
{
public:
    Segment(const QString &title, QWidget *parent)
        : QPushButton(title, parent)
    {
        setCheckable(true);
        // Leaves 14 pixels on each side of the title, since the painting below does not use the
        // style's own padding.
        setMinimumWidth(fontMetrics().horizontalAdvance(title) + 28);
        // Painted here, so the style's focus frame is not: the ring shows where Tab has come.
        new FocusRing(this, [this] { return FocusShape { box(), 5 }; });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = this->box();
        painter.setPen(QPen(Theme::color(Theme::separator, palette()), 1));
        const QColor selectedText = palette().color(QPalette::HighlightedText);
        // The fill is chosen together with the text colour that will stand on it.
        painter.setBrush(isChecked() ? fillUnder(palette().color(QPalette::Highlight), selectedText)
                                     : palette().color(QPalette::Button));
        painter.drawRoundedRect(box, 5, 5);
        painter.setPen(isChecked() ? selectedText : palette().color(QPalette::ButtonText));
        painter.drawText(box, Qt::AlignCenter, text());
    }

private:
    // The half pixels put the one-pixel outline on pixel centres, so it is drawn sharp. The focus
    // ring uses the same shape.
    QRectF box() const { return QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5); }
};

// An interval of 0 gives an infinite rate and a negative one a negative rate; both show as a dash,
// as does a value that is not a number.
QString rateText(const char *format, double interval)
{
    const double rate = 1000.0 / interval;
    if (!std::isfinite(rate) || rate < 0) {
        return u"\u2014"_s;
    }
    return u"\u2248 "_s + formatInC(format, rate);
}

}

// Every value is a multiple of ten and lies within its slider's range, so a preset can also be
// reached by moving the sliders. A new preset needs the same to be shown correctly.
const std::array<PerformancePreset, 3> &performancePresets()
{
    static const std::array<PerformancePreset, 3> presets {
        PerformancePreset { u"Gentle"_s, WriteLimitSettings { .globalMs = 120, .lightMs = 200, .groupMs = 1000 } },
        PerformancePreset { u"Standard"_s, WriteLimitSettings { .globalMs = 80, .lightMs = 100, .groupMs = 350 } },
        PerformancePreset { u"Snappy"_s, WriteLimitSettings { .globalMs = 50, .lightMs = 70, .groupMs = 250 } },
    };
    return presets;
}

// All the limits must be equal: 80, 100 and 350 give index 1, while 80, 110 and 350 match nothing
// and count as custom.
std::optional<std::size_t> matchingPreset(const WriteLimitSettings &limits)
{
    for (std::size_t i = 0; i < performancePresets().size(); ++i) {
        if (performancePresets()[i].limits == limits) {
            return i;
        }
    }
    return std::nullopt;
}

// Each entry names the field it controls by a member pointer, so sliderMoved and refresh reach the
// right limit by index alone. The ends are multiples of ten, which keeps a rounded position inside
// the range.
const std::array<IntervalSlider, 3> &intervalSliders()
{
    static const std::array<IntervalSlider, 3> sliders {
        IntervalSlider { u"Any request"_s, &WriteLimitSettings::globalMs, 20, 300 },
        IntervalSlider { u"Same light"_s, &WriteLimitSettings::lightMs, 50, 600 },
        IntervalSlider { u"Same room or zone"_s, &WriteLimitSettings::groupMs, 100, 2000 },
    };
    return sliders;
}

// Halves round away from zero: with a step of 10, 84 becomes 80 and 85 becomes 90.
double roundedToTen(double rawMs)
{
    return std::round(rawMs / intervalStepMs) * intervalStepMs;
}

// Clamping comes before the conversion to int, so huge or infinite values end at the nearest
// limit. NaN is caught first, because clamp would let it through and it has no integer value.
int sliderPosition(double ms, int minimumMs, int maximumMs)
{
    if (std::isnan(ms)) {
        return minimumMs;
    }
    return int(std::lround(std::clamp(ms, double(minimumMs), double(maximumMs))));
}

// Fractions are cut, not rounded: 99.9 shows as "99 ms". Values a 64-bit integer cannot hold are
// refused before the cast, which would be undefined for them.
QString intervalText(double ms)
{
    const double whole = std::trunc(ms);
    // 2^63 is the first value a 64-bit integer cannot hold.
    if (!std::isfinite(whole) || std::fabs(whole) >= 9223372036854775808.0) {
        return u"\u2014 ms"_s;
    }
    return QString::number(static_cast<long long>(whole)) + u" ms"_s;
}

// A light has to wait for both intervals, so the longer one sets the rate: 80 and 100 give 1000 /
// 100, shown as 10.
QString lightRateText(const WriteLimitSettings &limits)
{
    return rateText("%.0f", std::max(limits.globalMs, limits.lightMs));
}

// One decimal is kept because these rates are small: 350 ms gives 2.857, shown as 2.9.
QString roomRateText(const WriteLimitSettings &limits)
{
    return rateText("%.1f", limits.groupMs);
}

PerformanceSettingsTab::PerformanceSettingsTab(IntegrationSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_settings(settings)
{
    auto *presetSection = new SettingsSection({}, this);
    auto *segments = new QWidget;
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(2);
    // The group is exclusive by default, so checking one segment unchecks the one before it.
    auto *group = new QButtonGroup(segments);
    const auto addSegment = [&](const QString &title) {
        auto *button = new Segment(title, segments);
        button->setObjectName(u"preset"_s + title);
        group->addButton(button);
        segmentRow->addWidget(button);
        return button;
    };
    for (std::size_t i = 0; i < m_presets.size(); ++i) {
        m_presets[i] = addSegment(performancePresets()[i].name);
        // Uses clicked, which setChecked does not emit, so refresh can mark a preset without
        // storing it again.
        connect(m_presets[i], &QAbstractButton::clicked, this, [this, i] { choosePreset(i); });
    }
    // Chosen only while it is already the selection, so it changes nothing.
    m_custom = addSegment(u"Custom"_s);
    presetSection->addRow(u"Preset"_s, segments);
    presetSection->setFooter(u"Sliders and colour wheels send far more changes than Zigbee can carry. Vantrelisk "
                             "merges them and sends at most this often. Go gentler if lights lag or skip on a busy "
                             "network; snappier for small setups."_s);

    auto *sliderSection = new SettingsSection(u"Minimum interval between writes"_s, this);
    for (std::size_t i = 0; i < m_sliders.size(); ++i) {
        const IntervalSlider &row = intervalSliders()[i];
        auto *trailing = new QWidget;
        auto *line = new QHBoxLayout(trailing);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        m_sliders[i] = new QSlider(Qt::Horizontal, trailing);
        m_sliders[i]->setObjectName(u"slider"_s + QString::number(i));
        m_sliders[i]->setRange(row.minimumMs, row.maximumMs);
        // The intervals are kept in tens of milliseconds: a key moves one of them (a Page key ten), never less,
        // or the value would round back to where it was.
        m_sliders[i]->setSingleStep(intervalStepMs);
        m_sliders[i]->setPageStep(10 * intervalStepMs);
        m_sliders[i]->setMinimumWidth(260);
        m_sliders[i]->setAccessibleName(row.title);
        m_values[i] = new QLabel(trailing);
        m_values[i]->setObjectName(u"value"_s + QString::number(i));
        m_values[i]->setFixedWidth(64);
        m_values[i]->setFont(figureFont(TextStyle::body));
        m_values[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(m_sliders[i]);
        line->addWidget(m_values[i]);
        sliderSection->addRow(row.title, trailing);
        // Connected only after setRange, which lifts the slider's initial 0 to the minimum and
        // would otherwise store that as a user's move.
        connect(m_sliders[i], &QSlider::valueChanged, this, [this, i](int raw) { sliderMoved(i, raw); });
    }

    auto *rateSection = new SettingsSection({}, this);
    m_lightRate = new QLabel;
    m_lightRate->setObjectName(u"lightRate"_s);
    m_roomRate = new QLabel;
    m_roomRate->setObjectName(u"roomRate"_s);
    rateSection->addRow(u"Light updates per second"_s, m_lightRate);
    rateSection->addRow(u"Room updates per second"_s, m_roomRate);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeSettingsPage({ presetSection, sliderSection, rateSection }, this));

    connect(&m_settings, &IntegrationSettings::writeLimitsChanged, this, &PerformanceSettingsTab::refresh);
    refresh();
}

// Starts from the stored limits, so the other two keep their values. The rounded number is stored,
// and refresh then moves the handle onto it: a drag to 84 settles at 80.
void PerformanceSettingsTab::sliderMoved(std::size_t slider, double rawMs)
{
    WriteLimitSettings limits = m_settings.writeLimits();
    limits.*(intervalSliders()[slider].field) = roundedToTen(rawMs);
    m_settings.setWriteLimits(limits);
}

// Replaces all the limits at once. The sliders and rates follow through the settings' signal.
void PerformanceSettingsTab::choosePreset(std::size_t preset)
{
    m_settings.setWriteLimits(performancePresets()[preset].limits);
}

// The only place that fills the controls, both at the start and after each change, whoever made
// it.
void PerformanceSettingsTab::refresh()
{
    const WriteLimitSettings &limits = m_settings.writeLimits();
    const std::optional<std::size_t> preset = matchingPreset(limits);
    for (std::size_t i = 0; i < m_presets.size(); ++i) {
        // An empty match equals no index, so no preset is marked then. The exclusive group ignores
        // unchecking its current segment; that one is released when another is checked, here or by
        // the Custom line below.
        m_presets[i]->setChecked(preset == i);
    }
    m_custom->setVisible(!preset);
    m_custom->setChecked(!preset);
    for (std::size_t i = 0; i < m_sliders.size(); ++i) {
        const IntervalSlider &row = intervalSliders()[i];
        const double value = limits.*(row.field);
        // Showing a stored value must not store it back: only the user's moves write.
        const QSignalBlocker quiet(m_sliders[i]);
        // The handle stops at the end of its range, but the label shows the stored value itself:
        // 5000 for a room puts the slider at 2000 beside "5000 ms".
        m_sliders[i]->setValue(sliderPosition(value, row.minimumMs, row.maximumMs));
        m_values[i]->setText(intervalText(value));
    }
    m_lightRate->setText(lightRateText(limits));
    m_roomRate->setText(roomRateText(limits));
}

}
