/*
 * Paints what one EntertainmentController knows as widgets: a banner, a strip of stream figures, a
 * legend of channels and a stage with the channels laid out. Strip, legend and stage only read the
 * controller and its session. A signal leads to refresh(), which fetches the state anew and puts
 * it into the child widgets. New preview colours take a shorter path, refreshColors(), which
 * touches colours alone and falls back to refresh() when the colours no longer fit the channels on
 * show. Strip and legend also keep a copy of what they show, so it must change together with their
 * child widgets or the next comparison goes wrong.
 */
#include "features/entertainment/play/EntertainmentPieces.h"

#include <algorithm>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStaticText>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/entertainment/ChannelLayoutView.h"
#include "features/entertainment/PlayControls.h"
#include "features/entertainment/play/EntertainmentController.h"
#include "pellanor/entertainment/EntertainmentSession.h"
#include "shared/AdaptiveGridLayout.h"
#include "shared/ElidedLabel.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::RGB;

namespace vantrelisk
{

namespace
{

// The colours are for exactly the channels shown, one each: only they moved, nothing else needs working out.
template <class Channels> bool sameChannels(const Channels &channels, const std::map<std::int64_t, RGB> &colors)
{
    // Equal counts alone would not do: channels 0, 1, 2 against colours for 0, 1, 3 match in size,
    // but 2 is not found and the answer is false. Two empty sets count as the same. A true answer
    // is what lets refreshColors() look colours up by id.
    return channels.size() == colors.size()
        && std::all_of(channels.begin(), channels.end(), [&](const auto &channel) { return colors.contains(channel.id); });
}

// The LIVE / PREVIEW badge: a dot and a word on a dark capsule, over the dark layout whatever the palette.
class StatusBadge final : public QLabel
{
public:
    StatusBadge()
    {
        setObjectName(u"liveBadge"_s);
        setFont(sizedFont(9, QFont::Bold));
    }
    void setLive(bool live)
    {
        // m_live starts out false, so the first setLive(false) changes nothing by itself; the
        // empty text is what makes it still write PREVIEW.
        if (live != m_live || text().isEmpty()) {
            m_live = live;
            setText(live ? u"LIVE"_s : u"PREVIEW"_s);
            update();
        }
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // From the left: 8 margin, 7 dot, 6 gap, the word, 8 margin. A word 40 wide gives 69. The
        // height is the taller of dot and font, plus 4 above and below.
        return QSize(8 + 7 + 6 + metrics.horizontalAdvance(text()) + 8, std::max(7, metrics.height()) + 8);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Replaces QLabel's own painting altogether; the label serves only to hold the text and the
    // font. The offsets here must agree with those in sizeHint().
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::color(Theme::shadow, palette()), 0.35));
        painter.drawPath(capsulePath(QRectF(rect())));
        painter.setBrush(Theme::color(m_live ? Theme::red : Theme::gray, palette()));
        // Centred on the height: a badge 20 high puts the dot's top at 6.5 and its bottom at 13.5.
        painter.drawEllipse(QRectF(8, height() / 2.0 - 3.5, 7, 7));
        painter.setPen(withAlpha(Theme::color(Theme::labelOnPicture, palette()), 0.75));
        painter.setFont(font());
        // The word starts at 21, which is 8 + 7 + 6, and its box runs on to the right edge, so the
        // right margin of sizeHint() is left over as slack.
        painter.drawText(QRectF(8 + 7 + 6, 0, width() - 21, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    bool m_live = false;
};

// A channel's swatch: a filled circle with its number. Its colour moves with every preview round and streamed
// frame, so it paints the cell's face behind itself (nothing under it is painted again) and lays out its number
// only once.
class Swatch final : public QWidget
{
public:
    Swatch(std::int64_t id, const std::optional<RGB> &color)
        : m_color(color)
        , m_number(QString::number(id))
    {
        // The images made by drawMarks() fill this size and are not made again for another one, so
        // the size has to stay fixed.
        setFixedSize(22, 22);
        // The swatch has no parent yet, so this goes by the palette it has now; a different one
        // inherited from the cell later arrives through changeEvent().
        followFace();
    }
    void setColor(const std::optional<RGB> &color)
    {
        // Drawn in 32 bits: a colour that moved by less than a shade keeps its pixels.
        const bool redraw = fill(color).rgba() != fill(m_color).rgba();
        // Taken over even without a repaint: both colours give the same 32-bit ink, so the pixels
        // on the widget are right for the new one too.
        m_color = color;
        if (redraw) {
            update();
        }
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QWidget::changeEvent(event);
        // A new palette may turn the face from opaque to translucent or back, which decides
        // whether paintEvent() may cover it.
        if (event->type() == QEvent::PaletteChange) {
            followFace();
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        // The disc and the number are drawn once as images; a new colour only tints the disc's mask again.
        const qreal ratio = devicePixelRatioF();
        const QFont font = sizedFont(9, QFont::Bold);
        // The marks depend on the screen's scale and the font, so a move to a screen with another
        // scale draws them again, sharp at the new one.
        if (m_mask.isNull() || m_mask.devicePixelRatio() != ratio || m_numberFont != font) {
            drawMarks(ratio, font);
        }
        const QRgb ink = fill(m_color).rgba();
        // A null disc means drawMarks() has just made a new mask, which needs tinting even if the
        // ink is the same as before.
        if (m_disc.isNull() || m_discInk != ink) {
            layout::tintMask(m_mask, ink, m_disc);
            m_discInk = ink;
        }
        QPainter painter(this);
        // With this attribute Qt paints nothing beneath the widget, so all its pixels have to be
        // covered here; the disc leaves the corners transparent. Without it the cell's own
        // painting shows through them.
        if (testAttribute(Qt::WA_OpaquePaintEvent)) {
            painter.fillRect(rect(), palette().color(QPalette::AlternateBase));
        }
        painter.drawImage(QPointF(0, 0), m_disc);
        painter.drawImage(QPointF(0, 0), m_numberImage);
    }

private:
    // A channel without a colour gets a dark grey, so the swatch and its number can still be seen.
    static QColor fill(const std::optional<RGB> &color) { return colorFromRGB(color.value_or(RGB { 0.2, 0.2, 0.2 })); }
    // The cell's face is flat where the swatch sits; only an opaque face can be painted in its place.
    void followFace() { setAttribute(Qt::WA_OpaquePaintEvent, palette().color(QPalette::AlternateBase).alpha() == 255); }
    void drawMarks(qreal ratio, const QFont &font)
    {
        // Device pixels, not logical ones: at a ratio of 1.5 the 22 by 22 swatch becomes 33 by 33,
        // and at 1.25 the 27.5 is rounded to 28.
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        m_mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // Set before a painter opens on the image, so that the painter works in the widget's
        // logical coordinates and rect() covers the whole image.
        m_mask.setDevicePixelRatio(ratio);
        m_mask.fill(Qt::transparent);
        {
            // The block ends the painter before the image is used anywhere else.
            QPainter disc(&m_mask);
            disc.setRenderHint(QPainter::Antialiasing);
            disc.setPen(Qt::NoPen);
            disc.setBrush(Qt::white);
            disc.drawEllipse(QRectF(rect()));
        }
        m_numberImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_numberImage.setDevicePixelRatio(ratio);
        m_numberImage.fill(Qt::transparent);
        {
            QPainter number(&m_numberImage);
            number.setFont(font);
            // Where a centred drawText would put the number.
            const QPointF at = QFontMetricsF(font).boundingRect(QRectF(rect()), Qt::AlignCenter, m_number).topLeft();
            QStaticText text(m_number);
            text.setTextFormat(Qt::PlainText);
            // A soft shadow of radius 1 all round, not a copy set off to one side.
            paintTextShadow(number, QRectF(rect()), Qt::AlignCenter, m_number,
                withAlpha(Theme::color(Theme::shadow, palette()), 0.33), 1);
            // The digits go on after the shadow, so that they lie on top of it.
            number.setPen(Theme::color(Theme::labelOnPicture, palette()));
            number.drawStaticText(at, text);
        }
        m_numberFont = font;
        // Drops the disc tinted from the old mask; paintEvent() sees the null image and tints a
        // new one.
        m_disc = QImage();
    }

    std::optional<RGB> m_color;
    QString m_number;
    QFont m_numberFont; // the font the number was drawn in
    QImage m_mask; // the disc in white
    QImage m_disc;
    // The ink m_disc was tinted with; it means something only while m_disc is not null.
    QRgb m_discInk = 0;
    QImage m_numberImage;
};

// One channel's cell: the swatch beside the light names and the position. The texts are fixed when
// it is built and only the colour can be changed afterwards, so ChannelLegend replaces the cells
// when a name or position differs.
class LegendCellView final : public QFrame
{
public:
    explicit LegendCellView(const LegendCell &cell)
    {
        setObjectName(u"legendCell"_s);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 8, 8, 8);
        row->setSpacing(8);
        m_swatch = new Swatch(cell.id, cell.color);
        row->addWidget(m_swatch, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        // One line, cut to what the cell has room for.
        auto *names = new ElidedLabel;
        names->setObjectName(u"legendNames"_s);
        names->setFont(textFont(TextStyle::callout));
        // Lets the line shrink to 40 in a narrow cell instead of holding the cell as wide as the
        // full names.
        names->setMinimumWidth(40);
        names->setText(cell.names);
        // The full text stays within reach when the line is cut.
        names->setToolTip(cell.names);
        texts->addWidget(names);
        auto *position = new QLabel(cell.position);
        position->setObjectName(u"legendPosition"_s);
        position->setFont(figureFont(9));
        setTextRole(position, Theme::secondaryLabel);
        texts->addWidget(position);
        row->addLayout(texts, 1);
    }
    void setColor(const std::optional<RGB> &color) { m_swatch->setColor(color); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The same palette role that Swatch fills behind its disc. With two different colours a
        // square would stand out around the disc.
        painter.setBrush(palette().color(QPalette::AlternateBase));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    // Owned by the cell as its Qt parent once the layout has taken it in.
    Swatch *m_swatch = nullptr;
};

}

// Icon and texts are set once from the banner given, so another message needs a new PlayBanner.
// The copy in m_banner is kept for the tint that paintEvent() uses.
PlayBanner::PlayBanner(const EntertainmentBanner &banner, QWidget *parent)
    : QFrame(parent)
    , m_banner(banner)
{
    setObjectName(u"playBanner"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(symbolPixmap(banner.symbol, QSize(18, 18), Theme::color(banner.tint, palette()), 2));
    icon->setFixedSize(18, 18);
    // At the top, so the icon stays beside the title when the message wraps over several lines.
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = new QLabel(banner.title);
    title->setObjectName(u"bannerTitle"_s);
    title->setFont(textFont(TextStyle::headline, QFont::DemiBold));
    texts->addWidget(title);
    auto *message = new QLabel(banner.message);
    message->setObjectName(u"bannerMessage"_s);
    message->setWordWrap(true);
    message->setFont(textFont(TextStyle::callout));
    setTextRole(message, Theme::secondaryLabel);
    texts->addWidget(message);
    row->addLayout(texts, 1);
}

void PlayBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = Theme::color(m_banner.tint, palette());
    painter.setBrush(withAlpha(tint, 0.10));
    painter.setPen(QPen(withAlpha(tint, 0.25), 1));
    // A pen 1 wide straddles its path. Moved in by half, the line of a banner 100 wide covers 0 to
    // 1 and 99 to 100; on the bare edge its outer half would be cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

StatsStrip::StatsStrip(EntertainmentController &controller, QWidget *parent)
    : QFrame(parent)
    , m_controller(controller)
{
    setObjectName(u"statsStrip"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(0);
    connect(&controller.session(), &pellanor::EntertainmentSession::changed, this, [this] { refresh(); });
    connect(&controller, &EntertainmentController::prefsChanged, this, [this] { refresh(); });
    auto *clock = new QTimer(this);
    // The figures are worked out against the current time, so they can change without any signal;
    // a tick each second keeps them up.
    clock->start(1000);
    connect(clock, &QTimer::timeout, this, [this] { refresh(); });
    refresh();
}

// Takes one of three ways: nothing when the figures equal those shown, new texts in the old labels
// when their number is the same, or a rebuild of the whole row. The second is the usual one while
// the clock ticks, and it spares creating widgets every second.
void StatsStrip::refresh()
{
    const pellanor::EntertainmentSession &session = m_controller.session();
    std::vector<StatFigure> figures = statFigures(StreamFigures { .phase = session.phase(),
                                                      .stats = session.stats(),
                                                      .handshakeMs = session.handshakeMs(),
                                                      .reconnects = session.reconnects(),
                                                      .startedAt = session.startedAt() },
        m_controller.prefs().mode, QDateTime::currentDateTime());
    if (figures == m_figures) {
        return;
    }
    QLayout *row = layout();
    // The labels are found again by object name, so the names given below are part of how this
    // works. Both lists follow the order in which the cells were added, which is why index i means
    // the same figure in each.
    const QList<QLabel *> values = findChildren<QLabel *>(u"statValue"_s);
    const QList<QLabel *> labels = findChildren<QLabel *>(u"statLabel"_s);
    // The label counts are checked as well as the figures, so the indexing below cannot run past a
    // list.
    if (figures.size() == m_figures.size() && values.size() == qsizetype(figures.size())
        && labels.size() == values.size()) {
        // The same figures with new values: the labels stay.
        for (std::size_t i = 0; i < figures.size(); ++i) {
            values[qsizetype(i)]->setText(figures[i].value);
            labels[qsizetype(i)]->setText(figures[i].label);
            // Set again each time, since a figure may begin or cease to warn while the count stays
            // the same.
            setTextRole(values[qsizetype(i)], figures[i].warn ? Theme::orange : Theme::label);
        }
        m_figures = std::move(figures);
        return;
    }
    m_figures = std::move(figures);
    while (QLayoutItem *item = row->takeAt(0)) {
        // Deleted at once, not with deleteLater(): a label still waiting to go would be found by
        // name at the next refresh and upset the counts. The layout item does not own its widget,
        // so both are deleted.
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < m_figures.size(); ++i) {
        // Dividers stand only between figures: four figures get three.
        if (i > 0) {
            auto *divider = separatorLine(Qt::Vertical);
            divider->setFixedHeight(26);
            // The cast holds because the constructor installs a QHBoxLayout and nothing here
            // replaces it.
            static_cast<QHBoxLayout *>(row)->addWidget(divider, 0, Qt::AlignVCenter);
        }
        auto *cell = new QWidget;
        auto *stack = new QVBoxLayout(cell);
        stack->setContentsMargins(4, 0, 4, 0);
        stack->setSpacing(2);
        auto *value = new QLabel(m_figures[i].value);
        value->setObjectName(u"statValue"_s);
        value->setAlignment(Qt::AlignCenter);
        value->setFont(textFont(TextStyle::callout, QFont::DemiBold));
        setTextRole(value, m_figures[i].warn ? Theme::orange : Theme::label);
        auto *label = new QLabel(m_figures[i].label);
        label->setObjectName(u"statLabel"_s);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(sizedFont(9));
        // Small, so in the label's colour: a secondary grey's thin stems read under the least at this size.
        setTextRole(label, Theme::label);
        stack->addWidget(value);
        stack->addWidget(label);
        // The cells share the stretch evenly while the dividers get none.
        static_cast<QHBoxLayout *>(row)->addWidget(cell, 1);
    }
}

// Read from the stored figures, not from the labels: a value "3" with the label "Lost" comes out
// as "3 Lost".
QStringList StatsStrip::shownTexts() const
{
    QStringList texts;
    for (const StatFigure &figure : m_figures) {
        texts.append(figure.value + u' ' + figure.label);
    }
    return texts;
}

void StatsStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

ChannelLegend::ChannelLegend(EntertainmentController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
{
    setObjectName(u"channelLegend"_s);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    auto *title = new QLabel(u"Channels"_s);
    title->setFont(textFont(TextStyle::headline, QFont::DemiBold));
    stack->addWidget(title);
    auto *host = new QWidget;
    m_grid = new AdaptiveGridLayout(220, 100000, 8, host);
    m_grid->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(host);
    const auto follow = [this] { refresh(); };
    connect(&controller.session(), &pellanor::EntertainmentSession::changed, this, follow);
    // Preview colours come many times a second, so they take the short path; the other signals may
    // change which channels there are or what they are called.
    connect(&controller, &EntertainmentController::previewColorsChanged, this, [this] { refreshColors(); });
    connect(&controller, &EntertainmentController::prefsChanged, this, follow);
    connect(&controller, &EntertainmentController::areasChanged, this, follow);
    // No signal need come soon after construction, so the legend fills itself once here.
    refresh();
}

// Colours only, compared cell by cell so that swatches whose colour stayed are left alone.
void ChannelLegend::refreshColors()
{
    // A preview round moves only the colours of the channels shown: the cells' texts are not worked out again.
    const pellanor::EntertainmentSession &session = m_controller.session();
    const auto &colors = shownColors(session.phase(), session.liveColors(), m_controller.previewColors());
    // Past this check each cell has a colour and a place in the grid, so at() cannot throw and
    // itemAt() cannot return null. With colours for no channel yet, or for another area's
    // channels, refresh() sorts it out.
    if (!sameChannels(m_cells, colors) || m_grid->count() != int(m_cells.size())) {
        refresh();
        return;
    }
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const std::optional<RGB> color = colors.at(m_cells[i].id);
        if (color != m_cells[i].color) {
            // Recorded along with the swatch, since refresh() compares against m_cells to decide
            // whether there is anything to do.
            m_cells[i].color = color;
            // The grid holds nothing but LegendCellView, added in the order of m_cells, so the
            // cast and the shared index hold.
            static_cast<LegendCellView *>(m_grid->itemAt(int(i))->widget())->setColor(color);
        }
    }
}

// Works out the cells afresh and does as little as the difference asks for: nothing, new colours
// in the existing cells, or a new grid.
void ChannelLegend::refresh()
{
    const pellanor::EntertainmentSession &session = m_controller.session();
    const auto &colors = shownColors(session.phase(), session.liveColors(), m_controller.previewColors());
    std::vector<LegendCell> cells;
    for (const pellanor::EntertainmentChannelGeometry &channel : m_controller.channels()) {
        cells.push_back(legendCell(channel, m_controller.lightNames(channel), colors));
    }
    if (cells == m_cells) {
        return;
    }
    // Only the colours moved (every preview round, every streamed frame): the cells stay, their swatches follow.
    const bool sameCells = cells.size() == m_cells.size() && m_grid->count() == int(cells.size())
        && std::equal(cells.begin(), cells.end(), m_cells.begin(), [](const LegendCell &a, const LegendCell &b) {
               return a.id == b.id && a.names == b.names && a.position == b.position;
           });
    if (sameCells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            // Called for all the cells, changed or not; the swatch itself skips the repaint when
            // its ink is the same.
            static_cast<LegendCellView *>(m_grid->itemAt(int(i))->widget())->setColor(cells[i].color);
        }
        m_cells = std::move(cells);
        return;
    }
    // Stored before the grid is rebuilt, because the loop below makes the cells from it in this
    // order.
    m_cells = std::move(cells);
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const LegendCell &cell : m_cells) {
        m_grid->addWidget(new LegendCellView(cell));
    }
}

// The layout view fills the widget, and picker, badge and hint float over it. No Qt layout could
// stack them like that here, so place() positions them by hand.
EntertainmentVisualiser::EntertainmentVisualiser(EntertainmentController &controller, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_layout(new ChannelLayoutView(this))
    , m_picker(new QWidget(this))
    , m_top(new SegmentButton(rawValue(LayoutProjection::top), QString(), true))
    , m_perspective(new SegmentButton(rawValue(LayoutProjection::perspective), QString(), true))
    , m_badge(new StatusBadge)
    , m_hint(new QLabel(u"Drag to orbit"_s))
{
    setObjectName(u"visualiser"_s);
    setFixedHeight(380);
    setMinimumWidth(380);
    m_picker->setObjectName(u"projectionPicker"_s);
    m_picker->setAccessibleName(u"View"_s);
    m_picker->setFixedWidth(90);
    auto *pickerRow = new QHBoxLayout(m_picker);
    pickerRow->setContentsMargins(0, 0, 0, 0);
    pickerRow->setSpacing(0);
    for (const auto &[button, projection] :
        { std::pair { m_top, LayoutProjection::top }, std::pair { m_perspective, LayoutProjection::perspective } }) {
        button->setObjectName(u"projection-"_s + rawValue(projection));
        button->setMinimumWidth(10);
        pickerRow->addWidget(button);
        connect(button, &QAbstractButton::clicked, this, [this, projection] { setProjection(projection); });
    }
    // Badge and hint were made without a parent; this makes them children of the stage, which then
    // shows and deletes them.
    m_badge->setParent(this);
    m_hint->setParent(this);
    m_hint->setObjectName(u"orbitHint"_s);
    m_hint->setFont(sizedFont(9));
    QPalette hint = m_hint->palette();
    // Faint white over the stage, as strong as it must be to read there: at its small size with a margin, since its
    // glyphs' thin stems never reach their colour.
    hint.setColor(QPalette::WindowText,
        readableOn(withAlpha(Theme::color(Theme::labelOnPicture, hint), 0.35),
            std::vector { Theme::color(Theme::stageBackdrop, hint) }, Theme::minimumTextContrast + 1.5));
    m_hint->setPalette(hint);

    const auto follow = [this] { refresh(); };
    connect(&controller.session(), &pellanor::EntertainmentSession::changed, this, follow);
    connect(&controller, &EntertainmentController::previewColorsChanged, this, [this] { refreshColors(); });
    connect(&controller, &EntertainmentController::prefsChanged, this, follow);
    connect(&controller, &EntertainmentController::areasChanged, this, follow);
    // Last, because it runs refresh() and place(), which need the buttons, the badge and the hint
    // set up.
    setProjection(LayoutProjection::perspective);
}

// Serves the picker's clicks and the constructor alike. Checking a button from code does not emit
// clicked(), so this does not call itself again.
void EntertainmentVisualiser::setProjection(LayoutProjection projection)
{
    (projection == LayoutProjection::top ? m_top : m_perspective)->setChecked(true);
    // Before refresh(), which asks the layout view for its projection to decide whether the
    // channels get labels.
    m_layout->setProjection(projection);
    // Dragging to orbit is offered in the perspective view only.
    m_hint->setVisible(projection == LayoutProjection::perspective);
    refresh();
    place();
}

bool EntertainmentVisualiser::isLive() const
{
    return m_controller.session().isStreaming();
}

void EntertainmentVisualiser::refresh()
{
    const pellanor::EntertainmentSession &session = m_controller.session();
    std::vector<pellanor::EntertainmentChannelGeometry> channels = m_controller.channels();
    std::map<std::int64_t, QString> labels;
    // Only the top view names its channels. In perspective the map stays empty, and handing it
    // over clears the labels left from before.
    if (m_layout->projection() == LayoutProjection::top) {
        for (const auto &channel : channels) {
            const QStringList names = m_controller.lightNames(channel);
            // A channel may have several lights; the first one stands for it, and a channel
            // without lights gets an empty label.
            labels[channel.id] = names.isEmpty() ? QString() : names.first();
        }
    }
    const std::optional<pellanor::EntertainmentConfiguration> area = m_controller.selectedArea();
    m_layout->setChannels(std::move(channels));
    m_layout->setColors(shownColors(session.phase(), session.liveColors(), m_controller.previewColors()));
    // Without a selected area this is false.
    m_layout->setScreenArea(area && area->configurationType == "screen");
    m_layout->setLabels(std::move(labels));
    m_layout->setAutoRotate(m_controller.isShownInWindow() && isActiveWindow());
    // Every preview round and streamed frame comes here: the overlays are laid out again only when the badge's
    // word changes.
    auto *badge = static_cast<StatusBadge *>(m_badge);
    // Read before setLive() changes it. On the first call it is still empty, so the badge is sized
    // and placed then too.
    const QString word = badge->text();
    badge->setLive(session.isStreaming());
    if (badge->text() != word) {
        m_badge->adjustSize();
        place();
    }
}

void EntertainmentVisualiser::refreshColors()
{
    const pellanor::EntertainmentSession &session = m_controller.session();
    const auto &colors = shownColors(session.phase(), session.liveColors(), m_controller.previewColors());
    // Measured against the channels the layout view holds now, so colours for a newly chosen area
    // lead to a full refresh() that brings in its channels.
    if (!sameChannels(m_layout->channels(), colors)) {
        refresh();
        return;
    }
    m_layout->setColors(colors);
    // No signal connected here tells when the window stops showing this controller, so it is asked
    // again with each round of colours.
    m_layout->setAutoRotate(m_controller.isShownInWindow() && isActiveWindow());
}

// With a width of 600, the picker, 90 wide, sits at x = 500, 10 from the right edge. The badge
// takes the top left corner and the hint the bottom left, each 10 from the edges.
void EntertainmentVisualiser::place()
{
    m_layout->setGeometry(rect());
    m_picker->adjustSize();
    m_picker->move(width() - 10 - m_picker->width(), 10);
    m_badge->resize(m_badge->sizeHint());
    m_badge->move(10, 10);
    m_hint->adjustSize();
    m_hint->move(10, height() - 10 - m_hint->height());
    // The layout view covers the whole widget, so the overlays have to be above it to be seen and
    // clicked.
    m_picker->raise();
    m_badge->raise();
    m_hint->raise();
}

void EntertainmentVisualiser::resizeEvent(QResizeEvent *)
{
    // Children placed by hand do not follow a new size by themselves.
    place();
}

void EntertainmentVisualiser::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Whether the window is active decides whether the view turns by itself, so the change is
    // passed on at once, even when no colours are coming in.
    if (event->type() == QEvent::ActivationChange) {
        refresh();
    }
}

}
