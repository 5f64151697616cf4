#include "features/effects/TimeOfDaySheet.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/effects/EffectPanel.h"
#include "features/entertainment/PlayControls.h"
#include "pellanor/color/HueColor.h"
#include "shared/Buttons.h"
#include "shared/Separator.h"
#include "shared/SymbolView.h"
#include "shared/TimeMenu.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

using Point = pellanor::CircadianCurve::Point;

constexpr double kelvinLow = 2000;
constexpr double kelvinHigh = 6500;
constexpr double brightnessLow = 1;
constexpr double brightnessHigh = 100;

// The colour of a point's kelvin in a 12-point circle with a separator rim.
class KelvinDot final : public QWidget
{
public:
    explicit KelvinDot(double kelvin, QWidget *parent)
        : QWidget(parent)
        , m_kelvin(kelvin)
    {
        setFixedSize(12, 12);
    }
    void setKelvin(double kelvin)
    {
        m_kelvin = kelvin;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colorFromRGB(pellanor::HueColor::rgbFromKelvin(m_kelvin)));
        painter.setPen(QPen(Theme::color(Theme::separator, palette()), 1));
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    double m_kelvin;
};

// A continuous slider over [low, high] that reports only the user's movements.
QSlider *valueSlider(double value, double low, double high, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    PlaySlider::setSteps(slider);
    slider->setValue(PlaySlider::position(value, low, high));
    slider->setMinimumWidth(110);
    return slider;
}

double sliderValue(int position, double low, double high)
{
    return low + (high - low) * position / double(PlaySlider::steps);
}

QLabel *valueLabel(const QString &text, int width, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(figureFont(TextStyle::caption));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFixedWidth(width);
    label->setMinimumHeight(QFontMetrics(label->font()).height());
    return label;
}

QString wholePercentText(double value)
{
    return QString::number(std::int64_t(std::trunc(value))) + u'%';
}

}

pellanor::CircadianCurve withAddedPoint(const pellanor::CircadianCurve &curve)
{
    pellanor::CircadianCurve added = curve;
    if (curve.points().empty()) {
        added.points().push_back(Point(60, 2700, 60));
    } else {
        const Point &last = curve.points().back();
        added.points().push_back(Point(std::min(last.minute + 60, 1439), last.kelvin, last.brightness));
    }
    return added;
}

std::optional<std::vector<Point>> reorderedByMinute(const std::vector<Point> &points)
{
    std::vector<Point> sorted = points;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Point &a, const Point &b) { return a.minute < b.minute; });
    const bool same = std::equal(sorted.begin(), sorted.end(), points.begin(), points.end(),
        [](const Point &a, const Point &b) { return a.id == b.id; });
    if (same) {
        return std::nullopt;
    }
    return sorted;
}

QString wholeKelvinText(double kelvin)
{
    return QString::number(std::int64_t(std::trunc(kelvin))) + u" K"_s;
}

TimeOfDaySheet::TimeOfDaySheet(const pellanor::LightEffectConfig &config, QWidget *parent)
    : QWidget(parent)
    , m_config(config)
    , m_curve(config.curve)
    , m_onlyOn(config.onlyLightsThatAreOn)
    , m_chart(new CurveChart(this))
    , m_table(new QWidget(this))
    , m_grid(new QGridLayout(m_table))
{
    setObjectName(u"timeOfDaySheet"_s);
    setWindowTitle(u"Follow the Time of Day"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(20, 20, 20, 20);
    headerColumn->setSpacing(4);
    auto *title = new QLabel(u"Follow the Time of Day"_s, header);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    headerColumn->addWidget(title);
    auto *intro = new QLabel(u"Vantrelisk moves the lights along this curve through the day, adjusting them every "
                             u"minute while it's open."_s,
        header);
    intro->setWordWrap(true);
    intro->setFont(textFont(TextStyle::callout));
    setTextRole(intro, Theme::secondaryLabel);
    headerColumn->addWidget(intro);
    column->addWidget(header);

    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(u"Times of day"_s);
    scroll->setObjectName(u"timeOfDayScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *body = new QWidget(scroll);
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(20, 0, 20, 16);
    bodyColumn->setSpacing(14);

    auto *curveRow = new QHBoxLayout;
    auto *daily = new QLabel(u"Daily curve"_s, body);
    daily->setFont(textFont(TextStyle::headline));
    curveRow->addWidget(daily);
    curveRow->addStretch(1);
    auto *startFromButton = new QPushButton(u"Start From"_s, body);
    startFromButton->setObjectName(u"startFrom"_s);
    startFromButton->setAutoDefault(false);
    auto *presets = new QMenu(startFromButton);
    presets->addAction(u"Standard"_s, this, [this] { startFrom(pellanor::CircadianCurve::standard()); });
    presets->addAction(u"Gentle"_s, this, [this] { startFrom(pellanor::CircadianCurve::gentle()); });
    presets->addAction(u"Focus"_s, this, [this] { startFrom(pellanor::CircadianCurve::focus()); });
    startFromButton->setMenu(presets);
    curveRow->addWidget(startFromButton);
    bodyColumn->addLayout(curveRow);

    m_chart->setObjectName(u"sheetCurveChart"_s);
    m_chart->setFixedHeight(120);
    m_chart->setCurve(m_curve);
    bodyColumn->addWidget(m_chart);
    auto *legend = new QLabel(u"The band shows the colour; the line shows brightness; red marks now."_s, body);
    legend->setObjectName(u"curveLegend"_s);
    legend->setWordWrap(true);
    legend->setFont(textFont(TextStyle::caption));
    setTextRole(legend, Theme::secondaryLabel);
    bodyColumn->addWidget(legend);

    m_table->setObjectName(u"curvePoints"_s);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(10);
    m_grid->setVerticalSpacing(8);
    m_grid->setColumnStretch(1, 3);
    m_grid->setColumnStretch(2, 2);
    bodyColumn->addWidget(m_table);

    auto *add = new QToolButton(body);
    add->setObjectName(u"addPoint"_s);
    add->setText(u"Add Point"_s);
    add->setIcon(symbolIcon(u"plus"));
    add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    add->setAutoRaise(true);
    connect(add, &QToolButton::clicked, this, &TimeOfDaySheet::addPoint);
    bodyColumn->addWidget(add, 0, Qt::AlignLeft);

    auto *onlyOn = new QCheckBox(u"Only change lights that are already on"_s, body);
    onlyOn->setObjectName(u"sheetOnlyOn"_s);
    onlyOn->setChecked(m_onlyOn);
    connect(onlyOn, &QCheckBox::toggled, this, [this](bool on) { m_onlyOn = on; });
    bodyColumn->addWidget(onlyOn);

    auto *hint = new TintedBox(0.04, body);
    hint->setObjectName(u"smartSceneHint"_s);
    auto *hintRow = new QHBoxLayout(hint);
    hintRow->setContentsMargins(10, 10, 10, 10);
    hintRow->setSpacing(8);
    auto *window = new SymbolView(u"macwindow"_s, QSize(16, 16), Theme::secondaryLabel, hint);
    hintRow->addWidget(window, 0, Qt::AlignTop);
    auto *hintColumn = new QVBoxLayout;
    hintColumn->setSpacing(4);
    auto *hintText = new QLabel(u"This only runs while Vantrelisk is open. For lights that follow the day when your "
                                u"computer is off, use a natural light smart scene, which runs on the bridge."_s,
        hint);
    hintText->setWordWrap(true);
    hintText->setFont(textFont(TextStyle::caption));
    setTextRole(hintText, Theme::secondaryLabel);
    hintColumn->addWidget(hintText);
    QPushButton *openSmartScenes = makeLinkButton(u"Open Smart Scenes"_s, Theme::link, hint);
    openSmartScenes->setObjectName(u"openSmartScenes"_s);
    openSmartScenes->setFont(textFont(TextStyle::caption));
    connect(openSmartScenes, &QPushButton::clicked, this, &TimeOfDaySheet::smartScenes);
    hintColumn->addWidget(openSmartScenes, 0, Qt::AlignLeft);
    hintRow->addLayout(hintColumn, 1);
    bodyColumn->addWidget(hint);
    bodyColumn->addStretch(1);
    rebuildRows(); // before the scroll area takes the body, so it sizes the body with its rows
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    auto *divider = separatorLine(Qt::Horizontal, this);
    column->addWidget(divider);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"sheetCancel"_s);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &TimeOfDaySheet::cancelled);
    footer->addWidget(cancel);
    auto *save = new QPushButton(u"Save"_s, this);
    save->setObjectName(u"sheetSave"_s);
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, [this] {
        pellanor::LightEffectConfig edited = m_config;
        edited.curve = m_curve;
        edited.onlyLightsThatAreOn = m_onlyOn;
        emit saved(edited);
    });
    footer->addWidget(save);
    column->addLayout(footer);
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &TimeOfDaySheet::cancelled);
}

pellanor::CircadianCurve::Point *TimeOfDaySheet::point(const QUuid &id)
{
    auto found = std::find_if(
        m_curve.points().begin(), m_curve.points().end(), [&](const Point &point) { return point.id == id; });
    return found == m_curve.points().end() ? nullptr : &*found;
}

void TimeOfDaySheet::startFrom(const pellanor::CircadianCurve &preset)
{
    m_curve = preset;
    minutesChanged();
    rebuildRows();
}

void TimeOfDaySheet::addPoint()
{
    m_curve = withAddedPoint(m_curve);
    minutesChanged();
    rebuildRows();
}

void TimeOfDaySheet::removePoint(const QUuid &id)
{
    if (m_curve.points().size() < 3) {
        return;
    }
    std::erase_if(m_curve.points(), [&](const Point &point) { return point.id == id; });
    minutesChanged();
    rebuildRows();
}

void TimeOfDaySheet::setMinute(const QUuid &id, int minute)
{
    if (Point *edited = point(id)) {
        edited->minute = minute;
        minutesChanged();
        rebuildRows();
    }
}

void TimeOfDaySheet::setKelvin(const QUuid &id, double kelvin)
{
    if (Point *edited = point(id)) {
        edited->kelvin = kelvin;
        m_chart->setCurve(m_curve);
    }
}

void TimeOfDaySheet::setBrightness(const QUuid &id, double brightness)
{
    if (Point *edited = point(id)) {
        edited->brightness = brightness;
        m_chart->setCurve(m_curve);
    }
}

void TimeOfDaySheet::minutesChanged()
{
    if (auto sorted = reorderedByMinute(m_curve.points())) {
        m_curve.points() = std::move(*sorted);
    }
    m_chart->setCurve(m_curve);
}

void TimeOfDaySheet::rebuildRows()
{
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    int column = 0;
    for (const QString &heading : { u"Time"_s, u"Colour"_s, u"Brightness"_s }) {
        auto *label = new QLabel(heading, m_table);
        label->setFont(textFont(TextStyle::caption));
        setTextRole(label, Theme::secondaryLabel);
        m_grid->addWidget(label, 0, column++);
    }
    auto *corner = new QWidget(m_table);
    corner->setFixedSize(1, 1);
    m_grid->addWidget(corner, 0, column);

    const bool removable = m_curve.points().size() >= 3;
    int row = 1;
    for (const Point &point : m_curve.points()) {
        const QUuid id = point.id;
        auto *time = new TimeMenu(30, m_table);
        time->setObjectName(u"pointTime"_s);
        time->setMinutes(point.minute);
        connect(time, &TimeMenu::minutesEdited, this, [this, id](int minutes) { setMinute(id, minutes); });
        // Rows keep their height: the sheet scrolls rather than squeezing them.
        time->setMinimumHeight(time->sizeHint().height());
        m_grid->addWidget(time, row, 0);

        auto *colour = new QWidget(m_table);
        auto *colourRow = new QHBoxLayout(colour);
        colourRow->setContentsMargins(0, 0, 0, 0);
        colourRow->setSpacing(6);
        auto *dot = new KelvinDot(point.kelvin, colour);
        colourRow->addWidget(dot);
        QSlider *kelvin = valueSlider(point.kelvin, kelvinLow, kelvinHigh, colour);
        kelvin->setObjectName(u"pointKelvin"_s);
        colourRow->addWidget(kelvin, 1);
        QLabel *kelvinText = valueLabel(wholeKelvinText(point.kelvin), 50, colour);
        kelvinText->setObjectName(u"pointKelvinText"_s);
        colourRow->addWidget(kelvinText);
        connect(kelvin, &QSlider::valueChanged, this, [this, id, dot, kelvinText](int position) {
            const double value = sliderValue(position, kelvinLow, kelvinHigh);
            dot->setKelvin(value);
            kelvinText->setText(wholeKelvinText(value));
            setKelvin(id, value);
        });
        m_grid->addWidget(colour, row, 1);

        auto *brightness = new QWidget(m_table);
        auto *brightnessRow = new QHBoxLayout(brightness);
        brightnessRow->setContentsMargins(0, 0, 0, 0);
        brightnessRow->setSpacing(6);
        QSlider *level = valueSlider(point.brightness, brightnessLow, brightnessHigh, brightness);
        level->setObjectName(u"pointBrightness"_s);
        brightnessRow->addWidget(level, 1);
        QLabel *levelText = valueLabel(wholePercentText(point.brightness), 36, brightness);
        levelText->setObjectName(u"pointBrightnessText"_s);
        brightnessRow->addWidget(levelText);
        connect(level, &QSlider::valueChanged, this, [this, id, levelText](int position) {
            const double value = sliderValue(position, brightnessLow, brightnessHigh);
            levelText->setText(wholePercentText(value));
            setBrightness(id, value);
        });
        m_grid->addWidget(brightness, row, 2);

        auto *remove = new QToolButton(m_table);
        remove->setObjectName(u"removePoint"_s);
        remove->setIcon(symbolIcon(u"minus.circle"));
        remove->setAutoRaise(true);
        setSymbolHelp(remove, u"Remove this point"_s);
        remove->setEnabled(removable);
        connect(remove, &QToolButton::clicked, this, [this, id] { removePoint(id); });
        m_grid->addWidget(remove, row, 3);
        ++row;
    }
}

}
