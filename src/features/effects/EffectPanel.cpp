#include "features/effects/EffectPanel.h"

#include <cmath>

#include <QCheckBox>
#include <QColorDialog>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/effects/EffectPreview.h"
#include "features/entertainment/PlayControls.h"
#include "pellanor/color/HueColor.h"
#include "shared/Buttons.h"
#include "shared/KeptPlace.h"
#include "shared/Separator.h"
#include "shared/SymbolView.h"
#include "shared/DisplayText.h"
#include "shared/Theme.h"
#include "shared/TabOrder.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

QString wholePercent(double value)
{
    return QString::number(std::int64_t(std::trunc(value))) + u'%';
}

QLabel *captionLabel(const QString &text, QWidget *parent, Theme::Role role = Theme::secondaryLabel)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(textFont(TextStyle::caption));
    setTextRole(label, role);
    return label;
}

pellanor::RGB chipColour(const pellanor::LightEffectConfig &config)
{
    return config.colorRGB && config.colorRGB->size() == 3
        ? pellanor::RGB { (*config.colorRGB)[0], (*config.colorRGB)[1], (*config.colorRGB)[2] }
        : pellanor::RGB { 1.0, 0.55, 0.2 };
}

}

QString speedText(double speed)
{
    return QString::asprintf("%.2g", speed) + u"×"_s;
}

QString optionGroup(const EffectItem &item)
{
    switch (item.engine.kind) {
    case EffectItem::EngineKind::timeOfDay:
        return u"timeOfDay"_s;
    case EffectItem::EngineKind::bridgeTimedOrApp:
        return u"timed"_s;
    default:
        return u"effect"_s;
    }
}

TintedBox::TintedBox(double strength, QWidget *parent)
    : QWidget(parent)
    , m_strength(strength)
{
}

void TintedBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Theme::color(Theme::label, palette()), m_strength));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

CurveChart::CurveChart(QWidget *parent)
    : QWidget(parent)
    , m_curve(pellanor::CircadianCurve::standard())
    , m_minute(new QTimer(this))
{
    setMinimumHeight(40);
    m_minute->setInterval(60'000);
    connect(m_minute, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void CurveChart::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_minute->start();
}

void CurveChart::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_minute->stop();
}

void CurveChart::setCurve(const pellanor::CircadianCurve &curve)
{
    m_curve = curve;
    update();
}

void CurveChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double h = height();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(clip);
    QLinearGradient band(0, 0, w, 0);
    QPainterPath line;
    for (int i = 0; i <= 96; ++i) {
        const pellanor::CircadianCurve::Value value = m_curve.value(i / 96.0 * 1440);
        QColor color = colorFromRGB(pellanor::HueColor::rgbFromKelvin(value.kelvin));
        color.setAlphaF(float(std::clamp(value.brightness * 0.6 / 100 + 0.25, 0.0, 1.0)));
        band.setColorAt(i / 96.0, color);
        const QPointF point(w * i / 96, h * (1 - 0.85 * value.brightness / 100) - 4);
        i == 0 ? line.moveTo(point) : line.lineTo(point);
    }
    painter.fillRect(rect(), band);
    painter.setPen(QPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.6), 1.5));
    painter.drawPath(line);
    const QTime now = (m_now ? m_now() : QDateTime::currentDateTime()).time();
    const double x = w * (now.hour() * 60 + now.minute()) / 1440;
    painter.setPen(QPen(withAlpha(Theme::color(Theme::red, palette()), 0.8), 1.5));
    painter.drawLine(QPointF(x, 0), QPointF(x, h));
    painter.setFont(sizedFont(9));
    painter.setPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.55));
    for (int hour : { 6, 12, 18 }) {
        const QRectF box(w * hour / 24 - 20, h - 14, 40, 14);
        painter.drawText(box, Qt::AlignCenter, u"%1:00"_s.arg(qlonglong(hour), 2, 10, QChar(u'0')));
    }
    painter.setClipping(false);
    painter.setPen(QPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.1), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

EffectPanel::EffectPanel(PreviewClock *clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_action(new QPushButton(this))
    , m_liveNote(captionLabel(u"Changes apply as you make them."_s, this))
{
    setObjectName(u"effectPanel"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(6);
    auto *scroll = new QScrollArea(this);
    scroll->setAccessibleName(u"Effect settings"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = new QWidget(scroll);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(16, 16, 16, 16);
    m_bodyLayout->setSpacing(14);
    scroll->setWidget(m_body);
    column->addWidget(scroll, 1);
    auto *divider = separatorLine(Qt::Horizontal, this);
    column->addWidget(divider);
    auto *actionRow = new QHBoxLayout;
    actionRow->setContentsMargins(16, 0, 16, 0);
    m_action->setObjectName(u"effectAction"_s);
    m_action->setMinimumHeight(30);
    actionRow->addWidget(m_action);
    column->addLayout(actionRow);
    m_liveNote->setAlignment(Qt::AlignCenter);
    column->addWidget(m_liveNote);
    connect(m_action, &QPushButton::clicked, this, [this] {
        if (m_playing) {
            emit stopRequested();
        } else {
            emit playRequested();
        }
    });
}

void EffectPanel::present(
    const EffectPlan &plan, const QString &lightsName, const pellanor::LightEffectConfig &config, bool playing)
{
    m_playing = playing;
    const QString structure = QString::fromStdString(plan.item.id) + u'|' + QString::number(plan.onLights.size())
        + u'|' + QString::number(plan.byApp.size()) + u'|' + plan.explanation() + u'|'
        + (config.colorRGB ? u"c"_s : u"-"_s) + u'|' + QString::fromStdString(config.paletteID);
    if (structure != m_structure || !(config == m_config)) {
        // Values the panel wrote itself come back here: rebuilding then would end a drag, so only a change of
        // what is shown rebuilds.
        const bool rebuildNeeded = structure != m_structure;
        m_config = config;
        if (rebuildNeeded) {
            m_structure = structure;
            rebuild(plan, config);
        } else {
            if (m_chart) {
                m_chart->setCurve(config.curve);
            }
            if (m_preview) {
                m_preview->setLook(pellanor::EntertainmentPalette::named(config.paletteID), config.curve);
            }
            showOwnColour(config);
            showValues(config);
        }
    }
    // Stop is a bordered button tinted red, its symbol too; Play the prominent one.
    if (playing) {
        plainToolbarButton(m_action);
        m_action->setText(u"Stop"_s);
        m_action->setEnabled(true);
        setTextRole(m_action, Theme::red);
        showStopSymbol();
    } else {
        setTextRole(m_action, Theme::labelOnFill); // its symbol too, white on the fill
        m_action->setText(menuText(u"Play on "_s + lightsName));
        m_action->setIcon(symbolIcon(u"play.fill"));
        m_action->setEnabled(!plan.isEmpty());
        prominentToolbarButton(m_action, Theme::accent);
    }
    m_liveNote->setVisible(playing);
}

void EffectPanel::showStopSymbol()
{
    // The panel's palette: it is told of a change before the button it passes the change on to.
    m_action->setIcon(symbolIcon(u"stop.fill", Theme::color(Theme::red, palette())));
}

void EffectPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_playing) {
        showStopSymbol(); // the red of the palette now shown
    }
}

void EffectPanel::showOwnColour(const pellanor::LightEffectConfig &config)
{
    if (!m_swatch) {
        return;
    }
    QPixmap chip(18, 18);
    chip.fill(colorFromRGB(chipColour(config)));
    m_swatch->setIcon(QIcon(chip));
}

void EffectPanel::showValues(const pellanor::LightEffectConfig &config)
{
    for (const auto &show : m_showValue) {
        show(config);
    }
}

void EffectPanel::edit(const std::string &itemID, const EffectConfigEdit &change)
{
    emit edited(itemID, change);
}

void EffectPanel::rebuild(const EffectPlan &plan, const pellanor::LightEffectConfig &config)
{
    const KeptPlace kept(*this);
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->deleteLater();
        }
        delete item;
    }
    m_showValue.clear();
    const EffectItem &item = plan.item;
    // Every control acts for the entry it was built for, on that entry's options as they stand when it acts.
    const std::string id = item.id;
    auto *preview = new EffectPreview(item.id, 7, m_clock, m_body);
    preview->setFixedHeight(52);
    preview->setLook(pellanor::EntertainmentPalette::named(config.paletteID), config.curve);
    m_bodyLayout->addWidget(preview);
    m_preview = preview;

    auto *heading = new QWidget(m_body);
    auto *headingColumn = new QVBoxLayout(heading);
    headingColumn->setContentsMargins(0, 0, 0, 0);
    headingColumn->setSpacing(4);
    auto *title = new QLabel(item.title, heading);
    title->setObjectName(u"effectPanelTitle"_s);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    headingColumn->addWidget(title);
    auto *summary = new QLabel(item.summary, heading);
    summary->setWordWrap(true);
    summary->setFont(textFont(TextStyle::callout));
    setTextRole(summary, Theme::secondaryLabel);
    headingColumn->addWidget(summary);
    m_bodyLayout->addWidget(heading);

    if (plan.isEmpty()) {
        auto *noticeRow = new QWidget(m_body);
        auto *noticeLine = new QHBoxLayout(noticeRow);
        noticeLine->setContentsMargins(0, 0, 0, 0);
        noticeLine->setSpacing(6);
        auto *symbol = new SymbolView(u"exclamationmark.circle"_s, QSize(14, 14), Theme::secondaryLabel, noticeRow);
        symbol->setObjectName(u"effectNoticeSymbol"_s);
        noticeLine->addWidget(symbol, 0, Qt::AlignTop);
        auto *notice = new QLabel(
            u"None of the chosen lights have "_s + item.title + u" built in. Choose other lights in the toolbar."_s,
            noticeRow);
        notice->setObjectName(u"effectNotice"_s);
        notice->setWordWrap(true);
        notice->setFont(textFont(TextStyle::callout));
        setTextRole(notice, Theme::secondaryLabel);
        noticeLine->addWidget(notice, 1);
        m_bodyLayout->addWidget(noticeRow);
        m_bodyLayout->addStretch(1);
        return;
    }
    // The plan's explanation beside the symbol of its tag, on a tinted box.
    auto *explained = new TintedBox(0.04, m_body);
    explained->setObjectName(u"effectExplanationBox"_s);
    auto *explainedRow = new QHBoxLayout(explained);
    explainedRow->setContentsMargins(10, 10, 10, 10);
    explainedRow->setSpacing(6);
    explainedRow->addWidget(
        new SymbolView(plan.tag().first, QSize(14, 14), Theme::secondaryLabel, explained), 0, Qt::AlignTop);
    auto *explanation = captionLabel(plan.explanation(), explained);
    explanation->setObjectName(u"effectExplanation"_s);
    explainedRow->addWidget(explanation, 1);
    m_bodyLayout->addWidget(explained);

    // The options, 12 apart.
    auto *optionsBox = new QWidget(m_body);
    optionsBox->setObjectName(u"effectOptions"_s);
    auto *options = new QVBoxLayout(optionsBox);
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(12);
    m_bodyLayout->addWidget(optionsBox);

    const QString group = optionGroup(item);
    const auto slider = [this, &id, &config, options](const QString &name, const QString &objectName, double low,
                            double high, PlaySlider::Format format, double pellanor::LightEffectConfig::*field) {
        auto *control = new PlaySlider(name, low, high, std::move(format), m_body);
        control->setObjectName(objectName);
        control->setValue(config.*field);
        connect(control, &PlaySlider::edited, this, [this, id, field](double edited) {
            edit(id, [field, edited](pellanor::LightEffectConfig &c) { c.*field = edited; });
        });
        m_showValue.push_back([control = QPointer(control), field](const pellanor::LightEffectConfig &c) {
            if (control && control->value() != c.*field) {
                control->setValue(c.*field);
            }
        });
        options->addWidget(control);
    };
    const auto toggle = [this, &id, &config, options](
                            const QString &name, const QString &objectName, bool pellanor::LightEffectConfig::*field) {
        auto *box = new QCheckBox(name, m_body);
        box->setObjectName(objectName);
        box->setChecked(config.*field);
        connect(box, &QCheckBox::toggled, this, [this, id, field](bool on) {
            edit(id, [field, on](pellanor::LightEffectConfig &c) { c.*field = on; });
        });
        m_showValue.push_back([box = QPointer(box), field](const pellanor::LightEffectConfig &c) {
            if (box && box->isChecked() != c.*field) {
                const QSignalBlocker quiet(box);
                box->setChecked(c.*field);
            }
        });
        options->addWidget(box);
    };
    if (group == u"timeOfDay") {
        auto *chart = new CurveChart(m_body);
        if (m_now) {
            chart->setNow(m_now);
        }
        chart->setObjectName(u"curveChart"_s);
        chart->setFixedHeight(70);
        chart->setCurve(config.curve);
        // The chart and its button, 8 apart.
        auto *curveBox = new QVBoxLayout;
        curveBox->setSpacing(8);
        options->addLayout(curveBox);
        curveBox->addWidget(chart);
        m_chart = chart;
        auto *editCurve = new QPushButton(u"Edit Daily Curve…"_s, m_body);
        editCurve->setObjectName(u"editDailyCurve"_s);
        connect(editCurve, &QPushButton::clicked, this, &EffectPanel::editTimeOfDay);
        curveBox->addWidget(editCurve, 0, Qt::AlignLeft);
        toggle(u"Only change lights that are already on"_s, u"onlyOn"_s,
            &pellanor::LightEffectConfig::onlyLightsThatAreOn);
        options->addWidget(captionLabel(u"Want this to run when your computer is off? A natural light smart "
                                             u"scene does something similar on the bridge."_s,
            m_body));
        QPushButton *link = makeLinkButton(u"Open Smart Scenes"_s, Theme::link, m_body);
        connect(link, &QPushButton::clicked, this, &EffectPanel::smartScenes);
        options->addWidget(link, 0, Qt::AlignLeft);
    } else if (group == u"timed") {
        slider(u"Duration"_s, u"durationSlider"_s, 1, 60,
            [](double v) -> QString { return QString::number(std::int64_t(std::trunc(v))) + u" min"_s; },
            &pellanor::LightEffectConfig::durationMinutes);
        if (!plan.byApp.empty()) {
            slider(item.id == "sunset" ? u"Starting brightness"_s : u"Brightness at the end"_s,
                u"brightnessSlider"_s, 1, 100, wholePercent, &pellanor::LightEffectConfig::brightness);
        }
    } else {
        const std::optional<pellanor::LightEffectKind> kind = item.engine.appKind;
        if (!kind || pellanor::LightEffectKinds::usesSpeed(*kind)) {
            slider(u"Speed"_s, u"speedSlider"_s, 0.25, 4.0, speedText, &pellanor::LightEffectConfig::speed);
        }
        slider(u"Brightness"_s, u"brightnessSlider"_s, 1, 100, wholePercent, &pellanor::LightEffectConfig::brightness);
        if (kind && pellanor::LightEffectKinds::usesPalette(*kind) && !plan.byApp.empty()) {
            auto *colours = new QLabel(u"Colours"_s, m_body);
            colours->setFont(textFont(TextStyle::callout));
            options->addWidget(colours);
            auto *picker = new PlayPalettePicker(
                false,
                [this, id](const std::optional<std::string> &palette) {
                    if (palette) {
                        edit(id, [palette = *palette](pellanor::LightEffectConfig &c) { c.paletteID = palette; });
                    }
                },
                m_body);
            picker->setObjectName(u"palettePicker"_s);
            picker->setSelection(config.paletteID);
            options->addWidget(picker);
        }
        const bool ownEffect = item.engine.kind == EffectItem::EngineKind::builtIn
            || item.engine.kind == EffectItem::EngineKind::builtInOrApp;
        if (ownEffect && !plan.onLights.empty()) {
            auto *row = new QWidget(m_body);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            auto *own = new QCheckBox(u"Own colour"_s, row);
            own->setObjectName(u"ownColour"_s);
            own->setChecked(config.colorRGB.has_value());
            line->addWidget(own);
            line->addStretch(1);
            auto *swatch = new QToolButton(row);
            swatch->setObjectName(u"ownColourPicker"_s);
            setSymbolHelp(swatch, u"Tint the built-in effect with a colour of your choice"_s);
            swatch->setEnabled(config.colorRGB.has_value());
            m_swatch = swatch;
            showOwnColour(config);
            line->addWidget(swatch);
            options->addWidget(row);
            connect(own, &QCheckBox::toggled, this, [this, id](bool on) {
                edit(id, [on](pellanor::LightEffectConfig &c) {
                    if (!on) {
                        c.colorRGB.reset();
                    } else if (!c.colorRGB) {
                        c.colorRGB = std::vector<double> { 1.0, 0.55, 0.2 };
                    }
                });
            });
            connect(swatch, &QToolButton::clicked, this, [this, id] {
                // The colour chosen last, not the one the panel was built with; the pick goes to this entry even
                // when another one is shown by then.
                auto *dialog = new QColorDialog(colorFromRGB(chipColour(m_config)), this);
                dialog->setAttribute(Qt::WA_DeleteOnClose);
                connect(dialog, &QColorDialog::colorSelected, this, [this, id](const QColor &color) {
                    const QColor rgb = color.toRgb();
                    edit(id, [rgb](pellanor::LightEffectConfig &c) {
                        c.colorRGB = std::vector<double> { rgb.redF(), rgb.greenF(), rgb.blueF() };
                    });
                });
                dialog->open();
            });
        }
        toggle(u"Put lights back when stopped"_s, u"restoreToggle"_s, &pellanor::LightEffectConfig::restoreOnStop);
    }
    m_bodyLayout->addStretch(1);
    orderTabsAsLaidOut(this); // the settings are made anew above the action made once
}

}
