/*
 * Builds the control panels for the music and screen modes and the small painted widgets inside
 * them. In both panels a user's change is written through the controller's editPrefs, and local
 * "follow" functions, connected to change signals, copy the current state back into the controls.
 * The buttons, check boxes and drop-downs are wired to signals that only user action sends, so
 * copying state back does not write it again. Each follow function must also run once when its
 * panel is built, as the signals report only later changes. The controller is held by reference
 * throughout and has to outlive the panels.
 */
#include "features/entertainment/play/ModeCards.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "features/entertainment/EntertainmentTexts.h"
#include "features/entertainment/PlayControls.h"
#include "features/entertainment/capture/ScreenCaptureSource.h"
#include "features/entertainment/play/EntertainmentController.h"
#include "pellanor/core/Text.h"
#include "pellanor/entertainment/EntertainmentPalette.h"
#include "pellanor/entertainment/EntertainmentSession.h"
#include "shared/Buttons.h"
#include "shared/Theme.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::RGB;

namespace vantrelisk
{

namespace
{

QLabel *cardHeading(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    return label;
}

// The label wraps, so its height depends on the width the card gives it.
QLabel *captionLabel(const QString &text, Theme::Role role = Theme::secondaryLabel)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setFont(textFont(TextStyle::caption));
    setTextRole(label, role);
    return label;
}

// A drop-down with its title before it; the title names it for assistive tools.
QHBoxLayout *titledPicker(const QString &title, QComboBox *picker)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *label = new QLabel(title);
    label->setBuddy(picker);
    row->addWidget(label);
    row->addWidget(picker, 1);
    return row;
}

// Asks the desktop for its displays each time the card they are listed on appears.
class RefreshDisplaysOnShow final : public QObject
{
public:
    // The object is a child of the card it watches, so it needs no other owner and goes when the
    // card does.
    RefreshDisplaysOnShow(ScreenCaptureSource &screen, QWidget *card)
        : QObject(card)
        , m_screen(screen)
    {
        card->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            m_screen.refreshDisplays();
        }
        // The event is only observed: passing it to the base class lets the card handle it as
        // usual.
        return QObject::eventFilter(watched, event);
    }

private:
    // Held by reference, so the source must outlive the card.
    ScreenCaptureSource &m_screen;
};

QColor srgb(const RGB &c, double alpha = 1)
{
    return withAlpha(colorFromRGB(c), alpha);
}

// A segmented picker of checkable buttons.
QWidget *segments(const QString &name, const std::vector<QString> &titles, std::vector<SegmentButton *> &made)
{
    // The new buttons are appended to `made` in the order of the titles, so a caller that passes
    // an empty list can use a title's index to find its button. The returned host owns them.
    auto *host = new QWidget;
    host->setAccessibleName(name);
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (const QString &title : titles) {
        auto *button = new SegmentButton(title, QString());
        row->addWidget(button);
        made.push_back(button);
    }
    return host;
}

// A status line: symbol and text in one tint.
class StatusLine final : public QWidget
{
public:
    // The line starts without symbol or text; both come with the first present().
    StatusLine()
        : m_icon(new QLabel)
        , m_text(new QLabel)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        // The fixed size keeps the symbol beside the first line when the text wraps onto several.
        m_icon->setFixedSize(12, 12);
        row->addWidget(m_icon, 0, Qt::AlignTop);
        m_text->setWordWrap(true);
        m_text->setFont(textFont(TextStyle::caption));
        row->addWidget(m_text, 1);
    }
    void present(const QString &symbol, const QString &text, Theme::Role role)
    {
        // The symbol is drawn in the colour the palette gives now, so it takes a new tint only at
        // the next call.
        m_icon->setPixmap(symbolPixmap(symbol, QSize(12, 12), Theme::color(role, palette()), devicePixelRatioF()));
        m_text->setText(text);
        setTextRole(m_text, role);
        // Brings the line back after its owner has hidden it, as the screen panel does while there
        // is no error.
        setVisible(true);
    }
    QString text() const { return m_text->text(); }

private:
    QLabel *m_icon;
    QLabel *m_text;
};

// A level bar 8 wide and 28 high over its title; the fill is not clamped, so a loud level rises past the track.
class LevelMeter final : public QWidget
{
public:
    LevelMeter(const QString &title, Theme::Role tint)
        : m_title(title)
        , m_tint(tint)
    {
        // 28 for the bar, 3 for the gap and 12 for the title make the widget 43 high; paintEvent()
        // uses the same figures.
        setFixedSize(28, 28 + 3 + 12);
        setAccessibleName(title);
    }
    void setLevel(double level)
    {
        // Levels can arrive with each audio update, so an unchanged one causes no repaint.
        if (level != m_level) {
            m_level = level;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(width() / 2.0 - 4, 0, 8, 28);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::color(Theme::quaternaryLabel, palette()));
        painter.drawPath(capsulePath(track));
        // A level that is not finite counts as 0 and the rest are held to 0 to 4, which bounds the
        // size of the shape drawn below.
        const double level = std::isfinite(m_level) ? std::clamp(m_level, 0.0, 4.0) : 0;
        // A level of 1 fills the track. 0.5 gives a fill 14 high, from y 14 down to 28, and 2
        // gives 56, starting at y -28, outside the widget. Silence still shows a stub 3 high.
        const double fill = std::max(level * 28, 3.0);
        painter.setBrush(Theme::color(m_tint, palette()));
        painter.drawPath(capsulePath(QRectF(track.left(), track.bottom() - fill, 8, fill)));
        painter.setFont(sizedFont(9));
        painter.setPen(Theme::color(Theme::secondaryLabel, palette()));
        painter.drawText(QRectF(0, 31, width(), 12), Qt::AlignCenter, m_title);
    }

private:
    QString m_title;
    Theme::Role m_tint;
    double m_level = 0;
};

// The captured picture with the detected content area and each channel's sample box.
class ScreenPreview final : public QWidget
{
public:
    // The preview keeps no copy of what it shows. Each paint reads the controller afresh, so a
    // change only needs to call update().
    explicit ScreenPreview(EntertainmentController &controller)
        : m_controller(controller)
    {
        setObjectName(u"screenPreview"_s);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    bool hasHeightForWidth() const override { return true; }
    // Keeps the picture at 16:9 in whole pixels: a width of 320 gives a height of 180.
    int heightForWidth(int width) const override { return width * 9 / 16; }
    QSize sizeHint() const override { return QSize(316, 178); }

protected:
    // Fixing the height causes a second resize, but the width is then the same and so is the
    // height worked out from it, so it settles there.
    void resizeEvent(QResizeEvent *) override { setFixedHeight(heightForWidth(width())); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect());
        QPainterPath clip;
        clip.addRoundedRect(bounds, 8, 8);
        // The clip is set before anything is drawn, so the picture, the outline and the sample
        // boxes are all cut at the rounded corners.
        painter.setClipPath(clip);
        const QImage &thumbnail = m_controller.screen().thumbnail();
        if (!thumbnail.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // The picture is stretched over the whole widget, so a fraction of the picture is the
            // same fraction of the bounds. The rectangles below rely on that.
            painter.drawImage(bounds, thumbnail);
        } else {
            painter.fillRect(bounds, withAlpha(Theme::color(Theme::shadow, palette()), 0.85));
            painter.setPen(withAlpha(Theme::color(Theme::labelOnPicture, palette()), 0.5));
            painter.setFont(textFont(TextStyle::caption));
            painter.drawText(bounds, Qt::AlignCenter,
                m_controller.screen().isRunning() ? u"Waiting for frames…"_s : u"Not capturing"_s);
        }
        // The content region is given in fractions of the picture. It is outlined only when it is
        // smaller than the full picture, as when black bars were found.
        const pellanor::ScreenRegion content = m_controller.screenContent();
        const QRectF c = previewContentRect(bounds.size(), content);
        if (!(content == pellanor::ScreenRegion::full())) {
            QPen dashed(withAlpha(Theme::color(Theme::yellow, palette()), 0.8), 1, Qt::CustomDashLine);
            // The pattern is counted in pen widths, which with a pen 1 wide means dashes of 3 and
            // gaps of 2.
            dashed.setDashPattern({ 3, 2 });
            painter.setPen(dashed);
            painter.setBrush(Qt::NoBrush);
            // Half the pen's width is taken off each side, so the line lies inside the region.
            painter.drawRect(c.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        const pellanor::EntertainmentSession &session = m_controller.session();
        // The session's phase is passed along to choose between the live and the preview colours,
        // so the boxes can change colour when the phase does.
        const auto &colors = shownColors(session.phase(), session.liveColors(), m_controller.previewColors());
        const bool screenArea = m_controller.isScreenArea();
        for (const pellanor::EntertainmentChannelGeometry &channel : m_controller.channels()) {
            const pellanor::ScreenRegion r
                = pellanor::ScreenColorAnalyzer::region(channel, screenArea, m_controller.prefs().screen);
            // A sample region is relative to the detected content and not to the whole picture, so
            // it is placed inside `c`.
            const QRectF box = previewSampleBox(c, r);
            // A channel that has no colour yet keeps its box, drawn in white.
            const auto found = colors.find(channel.id);
            const RGB shown = previewBoxColor(found == colors.end() ? std::nullopt : std::optional(found->second));
            painter.setPen(QPen(srgb(shown), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 2, 2);
            painter.setFont(sizedFont(8, QFont::Bold));
            // The shadow goes down before the number, to set it off from whatever part of the
            // picture lies behind.
            paintTextShadow(painter, box, Qt::AlignCenter, QString::number(channel.id),
                withAlpha(Theme::color(Theme::shadow, palette()), 0.33), 1);
            painter.setPen(Theme::color(Theme::labelOnPicture, palette()));
            painter.drawText(box, Qt::AlignCenter, QString::number(channel.id));
        }
    }

private:
    EntertainmentController &m_controller;
};

PlayPermissionCallout *screenSyncCallout(EntertainmentController &controller)
{
    return new PlayPermissionCallout(
        u"Screen Sync needs the desktop's permission to share a screen. Frames are downscaled to a thumbnail and "
        u"analysed on this computer — nothing is recorded or sent anywhere."_s,
        { u"Grant Access…"_s,
            [&controller] {
                controller.screen().requestPermission();
                // The sources are brought up to date on the next turn of the event loop, once
                // requestPermission() has returned. With the controller as the timer's context,
                // the call is dropped if the controller goes first.
                QTimer::singleShot(0, &controller, [&controller] { controller.syncSources(true); });
            } },
        PlayPermissionCallout::Button { u"Open Settings"_s, {} });
}

}

// Turns fractions of the picture into widget coordinates. In a 320 by 180 widget, content with x
// 0, y 0.125, width 1 and height 0.75 becomes a rectangle at (0, 22.5), 320 wide and 135 high.
QRectF previewContentRect(const QSizeF &size, const pellanor::ScreenRegion &content)
{
    return QRectF(content.x * size.width(), content.y * size.height(), content.width * size.width(),
        content.height * size.height());
}

// Places a sample within the content rectangle. Inside one at (0, 22.5) of 320 by 135, a sample
// with x 0.5, y 0, width 0.25 and height 0.2 lands at (160, 22.5), 80 wide and 27 high.
QRectF previewSampleBox(const QRectF &content, const pellanor::ScreenRegion &sample)
{
    return QRectF(content.left() + sample.x * content.width(), content.top() + sample.y * content.height(),
        sample.width * content.width(), sample.height * content.height());
}

// Scales the colour until its largest part is 1, so that a dim channel still shows its hue: (0.2,
// 0.1, 0) becomes (1, 0.5, 0). No colour at all gives white.
RGB previewBoxColor(const std::optional<RGB> &color)
{
    if (!color) {
        return RGB { 1, 1, 1 };
    }
    // The floor of 0.01 prevents a division by zero. Black stays black, and a colour whose largest
    // part is 0.005 is raised only to 0.5.
    const double m = std::max({ color->r, color->g, color->b, 0.01 });
    return RGB { color->r / m, color->g / m, color->b / m };
}

// The first button is required and the second optional, and either may come with an empty action.
// The click handlers hold their own copies of the actions, so the callout needs no fields for
// them.
PlayPermissionCallout::PlayPermissionCallout(
    const QString &text, Button primary, std::optional<Button> secondary, QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"permissionCallout"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(6);
    auto *icon = new QLabel;
    icon->setPixmap(symbolPixmap(u"lock.shield", QSize(14, 14), Theme::color(Theme::orange, palette()), 2));
    icon->setFixedSize(14, 14);
    top->addWidget(icon, 0, Qt::AlignTop);
    auto *label = captionLabel(text, Theme::label);
    label->setObjectName(u"calloutText"_s);
    top->addWidget(label, 1);
    layout->addLayout(top);
    auto *buttons = new QHBoxLayout;
    QPushButton *main = makeProminentButton(primary.first);
    main->setObjectName(u"calloutPrimary"_s);
    setControlSize(main, ControlSize::small);
    connect(main, &QPushButton::clicked, this, [action = primary.second] {
        if (action) {
            action();
        }
    });
    buttons->addWidget(main);
    if (secondary) {
        auto *other = new QPushButton(secondary->first);
        other->setObjectName(u"calloutSecondary"_s);
        setControlSize(other, ControlSize::small);
        buttons->addWidget(other);
        // The desktop has no settings page to open: the choice is made in its own sharing dialog.
        auto *where = captionLabel(u"The desktop asks which screen to share in its own dialog each time capture "
                                   u"starts; the choice is made there, not in a settings page."_s);
        where->setObjectName(u"calloutWhere"_s);
        where->hide();
        // The explanation was hidden explicitly, so it stays hidden when the callout itself is
        // shown. A click on the second button reveals it for good, even when that button has no
        // action. The label and the button belong to the same callout, so the plain pointer lasts
        // as long as the connection.
        connect(other, &QPushButton::clicked, this, [where, action = secondary->second] {
            where->show();
            if (action) {
                action();
            }
        });
        buttons->addStretch(1);
        layout->addLayout(buttons);
        layout->addWidget(where);
    } else {
        buttons->addStretch(1);
        layout->addLayout(buttons);
    }
}

void PlayPermissionCallout::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Theme::color(Theme::orange, palette()), 0.08));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

// The animation writes each step into the strength that paintEvent() uses, so wherever a fade is
// stopped, that field holds what is on screen.
BeatDot::BeatDot(QWidget *parent)
    : QWidget(parent)
    , m_fade(new QVariantAnimation(this))
{
    setObjectName(u"beatDot"_s);
    setFixedSize(14, 14);
    setToolTip(u"Beat"_s);
    m_fade->setDuration(250);
    m_fade->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_strength = value.toDouble();
        update();
    });
}

// Any change of the count makes a flash, a fall included. The first count only sets the starting
// point: after 57, 57 and 58 the dot has flashed once, so opening the panel in the middle of a
// song causes no false beat.
void BeatDot::setCount(std::int64_t count)
{
    if (m_count && *m_count == count) {
        return;
    }
    const bool first = !m_count;
    m_count = count;
    if (first) {
        return;
    }
    // The rise is cut short on purpose by the timer below: at 90 of its 250 milliseconds the
    // easing curve has covered about 74% of the way to full strength, and the dot then fades back.
    fadeTo(1.0);
    // Each beat ends its own flash, so with beats closer than this an earlier one may end a later flash early.
    QTimer::singleShot(90, this, [this] { fadeTo(restStrength); });
}

void BeatDot::fadeTo(double strength)
{
    // The exact comparison works because full strength is passed as the literal 1.0.
    m_lit = strength == 1.0;
    m_fade->stop();
    // While hidden, the dot takes its final strength at once, with no animation run for a widget
    // nobody sees.
    if (!isVisible()) {
        m_strength = strength;
        update();
        return;
    }
    // Starting from the present strength and not from a fixed one avoids a jump when one fade
    // interrupts another.
    m_fade->setStartValue(m_strength);
    m_fade->setEndValue(strength);
    m_fade->start();
}

void BeatDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Theme::color(Theme::pink, palette()), m_strength));
    painter.drawEllipse(QRectF(rect()));
}

SpectrumMeter::SpectrumMeter(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"spectrum"_s);
    setFixedHeight(70);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Only the bands are kept, and a repaint is asked for only when they differ from those on show.
void SpectrumMeter::setFeatures(const pellanor::AudioFeatures &features)
{
    if (features.bands != m_bands) {
        m_bands = features.bands;
        update();
    }
}

// Each bar stands on the bottom edge, in the middle of an equal slot. At 320 by 70 with 16 bands,
// a slot is 20 wide, so bar 2 at level 0.5 starts at x 41.5, is 17 wide and 35 high. `count` must
// not be zero, as the width is divided by it.
QRectF SpectrumMeter::bar(int index, int count, double level, const QSizeF &size)
{
    const double slot = size.width() / count;
    // Levels are cut at 4 and a value that is not finite counts as 0. The minimum height of 2
    // leaves a thin line for a silent band.
    const double height = std::max(size.height() * (std::isfinite(level) ? std::min(level, 4.0) : 0), 2.0);
    return QRectF(index * slot + 1.5, size.height() - height, slot - 3, height);
}

void SpectrumMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QPainterPath clip;
    clip.addRoundedRect(bounds, 8, 8);
    painter.setClipPath(clip);
    painter.fillRect(bounds, withAlpha(Theme::color(Theme::shadow, palette()), 0.85));
    // Before any bands arrive, 16 silent ones stand in for them, which gives a flat row of bars
    // and keeps the count passed to bar() above zero.
    const std::vector<double> bands = m_bands.empty() ? std::vector<double>(16, 0.0) : m_bands;
    const int n = int(bands.size());
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        // The bars use only the first four fifths of the palette: with 16 bands, the last one
        // takes its colour from position 0.75.
        painter.setBrush(srgb(pellanor::EntertainmentPalette::rainbow().colorAt(double(i) / n * 0.8), 0.85));
        painter.drawRoundedRect(bar(i, n, bands[std::size_t(i)], bounds.size()), 2, 2);
    }
}

// The panel is returned without a parent, for the caller to place. It is also the context of its
// connections to the controller and the audio source, so those end when it is destroyed.
QWidget *makeMusicPanel(EntertainmentController &controller)
{
    auto *panel = new QWidget;
    panel->setObjectName(u"musicPanel"_s);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto *input = new PlayPanelCard(10);
    std::vector<SegmentButton *> sources;
    input->content()->addWidget(segments(u"Input"_s, { u"System audio"_s, u"Microphone"_s }, sources));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // Buttons and sources are paired by index, so the titles above must be in the order of
        // allAudioInputSources().
        const AudioInputSource source = allAudioInputSources()[i];
        sources[i]->setObjectName(u"source-"_s + QString::fromLatin1(rawValue(source)));
        QObject::connect(sources[i], &QAbstractButton::clicked, panel, [&controller, source] {
            controller.editPrefs([source](EntertainmentPreferences &prefs) { prefs.audioSource = source; });
        });
    }
    // This desktop asks no permission for either input: the row is always the source's status.
    auto *status = new StatusLine;
    status->setObjectName(u"sourceStatus"_s);
    input->content()->addWidget(status);
    auto *spectrum = new SpectrumMeter;
    input->content()->addWidget(spectrum);
    auto *meters = new QHBoxLayout;
    meters->setSpacing(14);
    auto *bass = new LevelMeter(u"Bass"_s, Theme::red);
    auto *mid = new LevelMeter(u"Mid"_s, Theme::green);
    auto *treble = new LevelMeter(u"Treble"_s, Theme::blue);
    auto *beat = new BeatDot;
    auto *tempo = new QLabel;
    tempo->setObjectName(u"tempo"_s);
    tempo->setFont(figureFont(TextStyle::caption));
    setTextRole(tempo, Theme::secondaryLabel);
    for (QWidget *meter : std::initializer_list<QWidget *> { bass, mid, treble, beat, tempo }) {
        meters->addWidget(meter, 0, Qt::AlignVCenter);
    }
    meters->addStretch(1);
    input->content()->addLayout(meters);
    layout->addWidget(input);

    auto *style = new PlayPanelCard(8);
    style->content()->addWidget(cardHeading(u"Style"_s));
    auto *styles = new QComboBox;
    styles->setObjectName(u"audioStyle"_s);
    styles->setAccessibleName(u"Style"_s);
    // The mode is stored as the entry's data, so choosing and showing a style go by value and do
    // not depend on the row.
    for (const pellanor::AudioReactiveMode mode : pellanor::allAudioReactiveModes()) {
        styles->addItem(QString::fromUtf8(pellanor::title(mode)), int(mode));
    }
    style->content()->addWidget(styles);
    auto *summary = captionLabel({});
    summary->setObjectName(u"audioStyleSummary"_s);
    style->content()->addWidget(summary);
    // The two numbers are the range the user can set: sensitivity runs from a quarter to four
    // times, while the quiet level stops at half.
    auto *sensitivity = new PlaySlider(u"Sensitivity"_s, 0.25, 4.0, multiplierText);
    auto *beatStrength = new PlaySlider(u"Beat flash"_s, 0, 1, percentText);
    auto *decay = new PlaySlider(u"Decay"_s, 0, 1, percentText);
    auto *quiet = new PlaySlider(u"Quiet level"_s, 0, 0.5, percentText);
    for (PlaySlider *slider : { sensitivity, beatStrength, decay, quiet }) {
        style->content()->addWidget(slider);
    }
    sensitivity->setObjectName(u"sensitivity"_s);
    // Unlike currentIndexChanged, activated is sent only for a user's choice, so the
    // setCurrentIndex() call in followPrefs does not come back here.
    QObject::connect(styles, &QComboBox::activated, panel, [&controller, styles](int index) {
        const auto mode = pellanor::AudioReactiveMode(styles->itemData(index).toInt());
        controller.editPrefs([mode](EntertainmentPreferences &prefs) { prefs.audio.mode = mode; });
    });
    QObject::connect(sensitivity, &PlaySlider::edited, panel, [&controller](double v) {
        controller.editPrefs([v](EntertainmentPreferences &prefs) { prefs.sensitivity = v; });
    });
    QObject::connect(beatStrength, &PlaySlider::edited, panel, [&controller](double v) {
        controller.editPrefs([v](EntertainmentPreferences &prefs) { prefs.audio.beatStrength = v; });
    });
    QObject::connect(decay, &PlaySlider::edited, panel, [&controller](double v) {
        controller.editPrefs([v](EntertainmentPreferences &prefs) { prefs.audio.decay = v; });
    });
    QObject::connect(quiet, &PlaySlider::edited, panel, [&controller](double v) {
        controller.editPrefs([v](EntertainmentPreferences &prefs) { prefs.audio.floor = v; });
    });
    layout->addWidget(style);

    auto *paletteCard = new PlayPanelCard(8);
    paletteCard->content()->addWidget(cardHeading(u"Palette"_s));
    auto *palettes = new PlayPalettePicker(false, [&controller](const std::optional<std::string> &id) {
        controller.editPrefs([&id](EntertainmentPreferences &prefs) {
            // Should the picker report no palette, "neon" is stored, so the preference still gets
            // a lookup by name.
            prefs.audio.palette = pellanor::EntertainmentPalette::named(id.value_or("neon"));
        });
    });
    paletteCard->content()->addWidget(palettes);
    layout->addWidget(paletteCard);

    // The widget pointers are captured by value because the local variables end with this
    // function, while the connected copies of the lambda are called long after.
    const auto followPrefs = [&controller, sources, styles, summary, sensitivity, beatStrength, decay, quiet,
                                 palettes] {
        const EntertainmentPreferences &prefs = controller.prefs();
        // Index 1 is taken to be the microphone, in line with the button titles; any other source
        // marks the first button.
        sources[prefs.audioSource == AudioInputSource::microphone ? 1 : 0]->setChecked(true);
        styles->setCurrentIndex(styles->findData(int(prefs.audio.mode)));
        summary->setText(QString::fromUtf8(pellanor::summary(prefs.audio.mode)));
        for (const auto &[slider, value] : { std::pair { sensitivity, prefs.sensitivity },
                 std::pair { beatStrength, prefs.audio.beatStrength }, std::pair { decay, prefs.audio.decay },
                 std::pair { quiet, prefs.audio.floor } }) {
            // A slider the user is dragging is left alone, or a preference change arriving
            // meanwhile would pull the handle from under the pointer.
            if (!slider->slider()->isSliderDown()) {
                slider->setValue(value);
            }
        }
        palettes->setSelection(prefs.audio.palette.id);
    };
    const auto followAudio = [&controller, status] {
        const AudioCaptureSource &audio = controller.audio();
        // An error is shown first, even if the source also says that it is running.
        if (audio.error()) {
            status->present(u"exclamationmark.triangle"_s, *audio.error(), Theme::orange);
        } else if (audio.isRunning()) {
            status->present(u"ear"_s, u"Listening"_s, Theme::green);
        } else {
            status->present(u"ear.trianglebadge.exclamationmark"_s, u"Not listening"_s, Theme::secondaryLabel);
        }
    };
    // This can run many times a second, so it has a signal of its own and leaves the sliders and
    // drop-downs untouched.
    const auto followFeatures = [&controller, spectrum, bass, mid, treble, beat, tempo] {
        const pellanor::AudioFeatures &features = controller.audioFeatures();
        spectrum->setFeatures(features);
        bass->setLevel(features.bass);
        mid->setLevel(features.mid);
        treble->setLevel(features.treble);
        beat->setCount(features.beatCount);
        tempo->setText(tempoText(features.bpm));
    };
    QObject::connect(&controller, &EntertainmentController::prefsChanged, panel, followPrefs);
    QObject::connect(&controller.audio(), &AudioCaptureSource::changed, panel, followAudio);
    QObject::connect(&controller, &EntertainmentController::audioFeaturesChanged, panel, followFeatures);
    followPrefs();
    followAudio();
    // This first call also hands the beat dot its starting count, which is why building the panel
    // does not make it flash.
    followFeatures();
    return panel;
}

// Follows the music panel's pattern, with the display list and preview kept apart from the other
// settings: the capture source reports far more often than the preferences change.
QWidget *makeScreenPanel(EntertainmentController &controller)
{
    auto *panel = new QWidget;
    panel->setObjectName(u"screenPanel"_s);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto *display = new PlayPanelCard(10);
    PlayPermissionCallout *callout = screenSyncCallout(controller);
    display->content()->addWidget(callout);
    auto *displays = new QComboBox;
    displays->setObjectName(u"display"_s);
    displays->setAccessibleName(u"Display"_s);
    display->content()->addLayout(titledPicker(u"Display"_s, displays));
    // The pointer is not kept because the card given as the second argument owns the object.
    new RefreshDisplaysOnShow(controller.screen(), display);
    auto *preview = new ScreenPreview(controller);
    display->content()->addWidget(preview);
    auto *error = new StatusLine;
    error->setObjectName(u"screenError"_s);
    display->content()->addWidget(error);
    layout->addWidget(display);
    QObject::connect(displays, &QComboBox::activated, panel, [&controller, displays](int index) {
        // The id is stored as a 64-bit number, a type QVariant handles directly, and narrowed back
        // to the 32 bits it came from.
        const auto id = std::uint32_t(displays->itemData(index).toULongLong());
        controller.editPrefs([id](EntertainmentPreferences &prefs) { prefs.displayID = id; });
    });

    auto *response = new PlayPanelCard(8);
    response->content()->addWidget(cardHeading(u"Response"_s));
    auto *latency = new QComboBox;
    latency->setObjectName(u"latencyTarget"_s);
    latency->setAccessibleName(u"Latency target"_s);
    // The frame rate is the entry's data, so the preference receives 60, 30 or 15 and the wording
    // can change freely.
    latency->addItem(u"Lowest (60 fps)"_s, 60);
    latency->addItem(u"Balanced (30 fps)"_s, 30);
    latency->addItem(u"Efficient (15 fps)"_s, 15);
    response->content()->addLayout(titledPicker(u"Latency target"_s, latency));
    auto *smoothing = new PlaySlider(u"Smoothing"_s, 0, 0.6, smoothingText);
    smoothing->setObjectName(u"smoothing"_s);
    response->content()->addWidget(smoothing);
    response->content()->addWidget(
        captionLabel(u"Lower smoothing reacts faster; higher smoothing avoids flicker on busy scenes."_s));
    layout->addWidget(response);
    QObject::connect(latency, &QComboBox::activated, panel, [&controller, latency](int index) {
        const int fps = latency->itemData(index).toInt();
        controller.editPrefs([fps](EntertainmentPreferences &prefs) { prefs.captureFPS = fps; });
    });

    auto *picture = new PlayPanelCard(8);
    picture->content()->addWidget(cardHeading(u"Picture"_s));
    auto *saturation = new PlaySlider(u"Saturation"_s, 0.5, 2.5, multiplierText);
    auto *brightness = new PlaySlider(u"Brightness"_s, 0.5, 2.0, multiplierText);
    auto *minimum = new PlaySlider(u"Minimum level"_s, 0, 0.3, percentText);
    auto *edge = new PlaySlider(u"Edge depth"_s, 0.05, 0.5, percentText);
    for (PlaySlider *slider : { saturation, brightness, minimum, edge }) {
        picture->content()->addWidget(slider);
    }
    auto *bars = new QCheckBox(u"Ignore black bars (letterbox)"_s);
    auto *edges = new QCheckBox(u"Sample screen edges"_s);
    picture->content()->addWidget(bars);
    picture->content()->addWidget(edges);
    layout->addWidget(picture);

    using Field = double pellanor::ScreenSyncSettings::*;
    // One loop connects five sliders by pairing each with the settings field it writes. The pair
    // type is spelled out so that all the entries have the same type. A new slider here also needs
    // an entry in followPrefs, or it will not show the stored value.
    for (const auto &[slider, field] : { std::pair<PlaySlider *, Field> { smoothing, &pellanor::ScreenSyncSettings::smoothing },
             std::pair<PlaySlider *, Field> { saturation, &pellanor::ScreenSyncSettings::saturationBoost },
             std::pair<PlaySlider *, Field> { brightness, &pellanor::ScreenSyncSettings::brightnessBoost },
             std::pair<PlaySlider *, Field> { minimum, &pellanor::ScreenSyncSettings::minimumBrightness },
             std::pair<PlaySlider *, Field> { edge, &pellanor::ScreenSyncSettings::edgeDepth } }) {
        QObject::connect(slider, &PlaySlider::edited, panel, [&controller, field](double v) {
            controller.editPrefs([field, v](EntertainmentPreferences &prefs) { prefs.screen.*field = v; });
        });
    }
    QObject::connect(bars, &QCheckBox::clicked, panel, [&controller](bool on) {
        controller.editPrefs([on](EntertainmentPreferences &prefs) { prefs.screen.detectBlackBars = on; });
    });
    QObject::connect(edges, &QCheckBox::clicked, panel, [&controller](bool on) {
        controller.editPrefs([on](EntertainmentPreferences &prefs) { prefs.screen.useEdges = on; });
    });

    const auto followSource = [&controller, callout, displays, error, preview] {
        const ScreenCaptureSource &screen = controller.screen();
        // The request for permission stays visible in every state other than granted.
        callout->setVisible(screen.permission() != CapturePermission::granted);
        // In place: the source reports often (a new thumbnail), and an open drop-down must stay open.
        const std::vector<ScreenCaptureSource::Display> &listed = screen.displays();
        for (std::size_t i = 0; i < listed.size(); ++i) {
            const ScreenCaptureSource::Display &shown = listed[i];
            const QString label = displayLabel(shown.name, shown.width, shown.height);
            if (int(i) >= displays->count()) {
                displays->addItem(label, qulonglong(shown.id));
                // A new entry already has the right text and id, so the comparisons below are
                // skipped.
                continue;
            }
            if (displays->itemText(int(i)) != label) {
                displays->setItemText(int(i), label);
            }
            if (displays->itemData(int(i)) != QVariant(qulonglong(shown.id))) {
                displays->setItemData(int(i), qulonglong(shown.id));
            }
        }
        // Surplus entries go from the end, so the remaining indexes still match the displays: with
        // three entries and one display, index 2 goes first and then index 1.
        while (displays->count() > int(listed.size())) {
            displays->removeItem(displays->count() - 1);
        }
        // With no display chosen, the first listed one is shown as selected, without being written
        // to the preferences. With none listed either, 0 is looked up.
        const std::uint32_t wanted = controller.prefs().displayID.value_or(listed.empty() ? 0 : listed.front().id);
        // A chosen display that is not in the list gives -1, which leaves the drop-down blank
        // while the preference keeps its id.
        const int current = displays->findData(qulonglong(wanted));
        // Compared only after the entries are up to date, since adding or removing them can move
        // the current index.
        if (displays->currentIndex() != current) {
            displays->setCurrentIndex(current);
        }
        if (screen.error()) {
            error->present(u"exclamationmark.triangle"_s, *screen.error(), Theme::orange);
        } else {
            error->hide();
        }
        preview->update();
    };
    const auto followPrefs = [&controller, latency, smoothing, saturation, brightness, minimum, edge, bars, edges,
                                 followSource] {
        const EntertainmentPreferences &prefs = controller.prefs();
        // A stored rate other than the three offered is not found, and the drop-down then shows no
        // choice.
        latency->setCurrentIndex(latency->findData(prefs.captureFPS));
        for (const auto &[slider, value] : { std::pair { smoothing, prefs.screen.smoothing },
                 std::pair { saturation, prefs.screen.saturationBoost },
                 std::pair { brightness, prefs.screen.brightnessBoost },
                 std::pair { minimum, prefs.screen.minimumBrightness }, std::pair { edge, prefs.screen.edgeDepth } }) {
            if (!slider->slider()->isSliderDown()) {
                slider->setValue(value);
            }
        }
        // setChecked() does not emit clicked, so this does not write the preference again.
        bars->setChecked(prefs.screen.detectBlackBars);
        edges->setChecked(prefs.screen.useEdges);
        // The chosen display is a preference too, so the list's selection must be brought up to
        // date here as well.
        followSource();
    };
    QObject::connect(&controller, &EntertainmentController::prefsChanged, panel, followPrefs);
    QObject::connect(&controller.screen(), &ScreenCaptureSource::changed, panel, followSource);
    // The preview draws from three things that change apart from the source: the preview colours,
    // the content region and the session with its live colours and phase. Each one only asks for a
    // repaint, and Qt merges repaints asked for close together.
    QObject::connect(&controller, &EntertainmentController::previewColorsChanged, preview, [preview] { preview->update(); });
    QObject::connect(&controller, &EntertainmentController::screenContentChanged, preview, [preview] { preview->update(); });
    QObject::connect(&controller.session(), &pellanor::EntertainmentSession::changed, preview, [preview] { preview->update(); });
    // Asks for the displays while the panel is being built; the card's show filter asks again each
    // time it appears. Displays that arrive later come in through the source's changed signal.
    controller.screen().refreshDisplays();
    // This one call fills the whole panel, because followPrefs ends by running followSource.
    followPrefs();
    return panel;
}

}
