/*
 * Shows the head of the home overview: a greeting, buttons that switch all lights after a
 * question, and a row of figure tiles. The owner calls refresh, which brings the tallies up to
 * date, derives the figures once and hands them to the texts, the tiles and a question that is
 * still open. A tile reacts to mouse, keys and assistive tools only while its model opens the
 * unreachable lights, and all three ways end in the same clicked signal. The layout of the top row
 * depends on text widths and on whether the buttons are shown, so refresh arranges it last.
 */
#include "features/home/overview/HomeOverviewHeader.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "features/home/HomeSettings.h"
#include "features/home/HomeSupport.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/GroupCommands.h"
#include "shared/Buttons.h"
#include "shared/FocusRing.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// The thin bar under a figure: a faint yellow track and its filled share.
class StatBar final : public QWidget
{
public:
    explicit StatBar(QWidget *parent)
        : QWidget(parent)
    {
        // The height is taken up even when there is no fraction and nothing is drawn, so tiles
        // with and without a bar lay out alike.
        setFixedHeight(4);
    }
    void setFraction(std::optional<double> fraction)
    {
        m_fraction = fraction;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // No fraction means no bar at all, not even the track. That differs from a fill of 0,
        // which leaves the track alone.
        if (!m_fraction) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor yellow = Theme::color(Theme::yellow, palette());
        const QColor track = withAlpha(yellow, 0.2);
        painter.setBrush(track);
        painter.drawPath(capsulePath(QRectF(rect())));
        const double fill = homeStatFillWidth(*m_fraction, width());
        if (fill > 0) {
            painter.setBrush(fillOnTrack(yellow, track, palette()));
            painter.drawPath(capsulePath(QRectF(0, 0, fill, height())));
        }
    }

private:
    std::optional<double> m_fraction;
};

}

HomeStatTile::HomeStatTile(QWidget *parent)
    : QWidget(parent)
    , m_icon(new QLabel(this))
    , m_caption(new QLabel(this))
    , m_value(new QLabel(this))
    , m_detail(new QLabel(this))
    , m_bar(new StatBar(this))
{
    setObjectName(u"homeStatTile"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto *caption = new QHBoxLayout;
    caption->setSpacing(4);
    caption->addWidget(m_icon);
    m_caption->setObjectName(u"homeStatCaption"_s);
    m_caption->setFont(textFont(TextStyle::caption));
    setTextRole(m_caption, Theme::secondaryLabel);
    // The caption is elided to the tile's width, so its own width must not hold the tile open.
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    caption->addWidget(m_caption, 1);
    column->addLayout(caption);
    auto *figure = new QHBoxLayout;
    figure->setSpacing(4);
    m_value->setObjectName(u"homeStatValue"_s);
    m_value->setFont(figureFont(TextStyle::title2, QFont::DemiBold));
    m_detail->setObjectName(u"homeStatDetail"_s);
    m_detail->setFont(textFont(TextStyle::callout));
    setTextRole(m_detail, Theme::secondaryLabel);
    figure->addWidget(m_value, 0, Qt::AlignBaseline);
    figure->addWidget(m_detail, 1, Qt::AlignBaseline);
    column->addLayout(figure);
    column->addWidget(m_bar);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A tile starts as plain text outside the tab order; setModel lets it take the focus once it
    // has something to open.
    setFocusPolicy(Qt::NoFocus);
    new FocusRing(this, [this] { return FocusShape { QRectF(rect()), 10 }; });
    installControlAccessibility();
}

// Role and actions are read from the current model at each call, so a tile turns from text into a
// button and back as its model changes.
QAccessible::Role HomeStatTile::accessibleRole() const
{
    return m_model.opensUnreachable ? QAccessible::Button : QAccessible::StaticText;
}

QStringList HomeStatTile::accessibleActionNames() const
{
    return m_model.opensUnreachable ? QStringList { QAccessibleActionInterface::pressAction() } : QStringList {};
}

void HomeStatTile::doAccessibleAction(const QString &name)
{
    // The condition is checked again here because a press may be asked for by name after the model
    // has stopped offering it.
    if (m_model.opensUnreachable && name == QAccessibleActionInterface::pressAction()) {
        emit clicked();
    }
}

void HomeStatTile::setModel(const HomeStatTileModel &model)
{
    // Stored first, since fitCaption takes the label from m_model and not from the argument.
    m_model = model;
    const QColor iconColor
        = model.status ? Theme::color(*model.status, palette()) : Theme::color(Theme::secondaryLabel, palette());
    // The symbol is drawn in a fixed colour at the current pixel ratio, so it keeps both until
    // setModel runs again.
    m_icon->setPixmap(symbolPixmap(model.symbol, QSize(11, 11), iconColor, devicePixelRatioF()));
    fitCaption();
    m_value->setText(model.value);
    m_detail->setText(model.detail);
    // The constructor always puts a StatBar in m_bar, which is what makes this cast valid.
    static_cast<StatBar *>(m_bar)->setFraction(model.fraction);
    setAccessibleName(homeStatAccessibleLabel(model));
    setToolTip(model.opensUnreachable ? u"Show unreachable lights"_s : QString());
    setCursor(model.opensUnreachable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(model.opensUnreachable ? Qt::StrongFocus : Qt::NoFocus);
}

void HomeStatTile::fitCaption()
{
    // A narrow window shares little width among the tiles: the caption is shortened rather than cut.
    const int room = width() - 24 - 11 - 4;
    m_caption->setText(
        room > 0 ? QFontMetrics(m_caption->font()).elidedText(m_model.label, Qt::ElideRight, room) : m_model.label);
}

void HomeStatTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitCaption();
}

void HomeStatTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.setPen(QPen(withAlpha(Theme::color(Theme::separator, palette()), 0.6), 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

void HomeStatTile::mouseReleaseEvent(QMouseEvent *event)
{
    // Acts on release and only inside the tile, so a press can still be called off by sliding away
    // before letting go.
    if (event->button() == Qt::LeftButton && m_model.opensUnreachable && rect().contains(event->position().toPoint())) {
        emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void HomeStatTile::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (m_model.opensUnreachable && isPlainKey(*event)
        && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        // A held key emits clicked once; its repeats are swallowed and not passed on to the
        // parent.
        if (!event->isAutoRepeat()) {
            emit clicked();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

HomeOverviewHeader::HomeOverviewHeader(const ScreenContext &context, HomeLightTally &tally, QWidget *parent)
    : QWidget(parent)
    , m_connection(context.connection)
    , m_model(context.model)
    , m_settings(context.settings)
    , m_tally(tally)
    , m_rooms(context.connection)
    , m_hour([] { return QTime::currentTime().hour(); })
    , m_greetingBlock(new QWidget(this))
    , m_greeting(new QLabel(m_greetingBlock))
    , m_subtitle(new QLabel(m_greetingBlock))
    , m_controls(new QWidget(this))
    , m_allOn(new QPushButton(symbolIcon(u"lightbulb.fill"_s), u"All On"_s, m_controls))
    , m_allOff(new QPushButton(symbolIcon(u"power"_s), u"All Off"_s, m_controls))
    , m_top(new QBoxLayout(QBoxLayout::LeftToRight))
{
    setObjectName(u"homeOverviewHeader"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto *greeting = new QVBoxLayout(m_greetingBlock);
    greeting->setContentsMargins(0, 0, 0, 0);
    greeting->setSpacing(4);
    m_greeting->setObjectName(u"homeGreeting"_s);
    m_greeting->setFont(textFont(TextStyle::largeTitle, QFont::Bold));
    m_subtitle->setObjectName(u"homeSubtitle"_s);
    m_subtitle->setFont(textFont(TextStyle::title3));
    setTextRole(m_subtitle, Theme::secondaryLabel);
    greeting->addWidget(m_greeting);
    greeting->addWidget(m_subtitle);
    // Both blocks keep the size of their contents, and oneRowWidth adds up those same size hints
    // to decide whether they fit side by side.
    m_greetingBlock->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    m_allOn->setObjectName(u"homeAllOn"_s);
    m_allOn->setToolTip(u"Turn every light on"_s);
    m_allOff->setObjectName(u"homeAllOff"_s);
    m_allOff->setToolTip(u"Turn every light off"_s);
    for (QPushButton *button : { m_allOn, m_allOff }) {
        button->setMinimumHeight(30);
        button->setIconSize(QSize(14, 14));
        controls->addWidget(button);
    }
    m_controls->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_allOn, &QPushButton::clicked, this, [this] { askAll(true); });
    connect(m_allOff, &QPushButton::clicked, this, [this] { askAll(false); });
    // Still empty here; arrange fills it below. It joins the column first so that it stands above
    // the tiles.
    column->addLayout(m_top);

    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    for (int index = 0; index < 4; ++index) {
        auto *tile = new HomeStatTile(this);
        // All the tiles are connected alike, because a tile emits clicked only while its model
        // opens the unreachable lights.
        connect(tile, &HomeStatTile::clicked, this, &HomeOverviewHeader::showUnreachable);
        tiles->addWidget(tile, 1);
        m_tiles.push_back(tile);
    }
    column->addLayout(tiles);
    arrange();
    refresh();
}

// Despite its look this is no plain getter: each call updates both tallies and computes the
// figures anew. Both updates must come before homeStats, which is given the two tallies. The
// reference points at m_stats, so the next call overwrites what it shows.
const HomeStats &HomeOverviewHeader::stats()
{
    m_tally.update();
    m_rooms.update();
    m_stats = homeStats(m_connection, m_tally, m_rooms);
    return m_stats;
}

void HomeOverviewHeader::refresh()
{
    // A copy, so the texts, tiles and question below all use the same figures.
    const HomeStats stats = this->stats();
    m_greeting->setText(homeGreeting(m_hour()));
    m_subtitle->setText(homeSubtitle(pellanor::toQString(m_connection.info().name), stats.litLights, stats.lights));
    // Without a home there is nothing to switch, and the hidden buttons also drop out of
    // oneRowWidth.
    m_controls->setVisible(m_connection.home() != nullptr);
    // "All Off" stands out in the accent colour while anything is lit, grey when nothing is.
    const bool tinted = stats.litLights > 0;
    // The button is restyled only when the state flips. The property is unset at first and so
    // differs from true as well as false, which gets the button its first styling.
    if (m_allOff->property("tinted") != QVariant(tinted)) {
        prominentToolbarButton(m_allOff, tinted ? Theme::accent : Theme::gray);
        m_allOff->setProperty("tinted", tinted);
    }
    const std::vector<HomeStatTileModel> models = homeStatTiles(stats);
    // Stops at the shorter of the two lists: a tile without a model keeps what it last showed.
    for (std::size_t index = 0; index < m_tiles.size() && index < models.size(); ++index) {
        if (m_tiles[index]->model() != models[index]) {
            m_tiles[index]->setModel(models[index]); // draws its symbol anew
        }
    }
    // An open question keeps its direction, on or off, while the figures in its text follow the
    // lights.
    if (m_confirmation && m_confirmAll) {
        const HomeConfirmation texts = homeConfirmation(*m_confirmAll, stats);
        m_confirmation->setInformativeText(texts.message);
    }
    // The new texts may be wider or narrower, so the block is resized and the arrangement chosen
    // again, even though the header's own width has not changed.
    m_greetingBlock->adjustSize();
    arrange();
}

void HomeOverviewHeader::showUnreachable()
{
    // Written before the section changes, so the setting is already in place when the lights
    // section comes up.
    settings::homeLightsShowUnreachable.write(m_settings, true);
    m_model.setSelectedSection(AppSection::lights);
}

// Only asks; the lights are switched when the confirm button is clicked. At most one question
// stays current: a second click on either button closes the earlier one and asks afresh with new
// figures.
void HomeOverviewHeader::askAll(bool on)
{
    if (m_confirmation) {
        m_confirmation->close();
    }
    m_confirmAll = on;
    const HomeConfirmation texts = homeConfirmation(on, stats());
    auto *box = new QMessageBox(this);
    box->setObjectName(u"homeConfirmAll"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Question);
    box->setWindowTitle(texts.title);
    box->setText(texts.title);
    box->setInformativeText(texts.message);
    QPushButton *confirm = box->addButton(texts.button, QMessageBox::AcceptRole);
    confirm->setObjectName(u"homeConfirmButton"_s);
    box->addButton(QMessageBox::Cancel);
    connect(confirm, &QPushButton::clicked, this, [this, on] {
        // The home is looked up at the moment of confirming, not when the question was asked,
        // because it may have changed or gone in between. Without one the click does nothing.
        if (const std::shared_ptr<const pellanor::HueGroup> home = m_connection.home()) {
            pellanor::setOn(m_connection, *home, on, homeTransitionMs(m_settings));
        }
    });
    connect(box, &QObject::destroyed, this, [this, box] {
        // A closed box is deleted a little later, when m_confirmation may already hold the next
        // question. The comparison keeps the late signal of the old box from clearing the new one.
        if (m_confirmation == box) {
            m_confirmation = nullptr;
            m_confirmAll.reset();
        }
    });
    m_confirmation = box;
    // open does not wait for an answer. The header goes on refreshing meanwhile, and the answer
    // arrives through the connection above.
    box->open();
}

int HomeOverviewHeader::oneRowWidth() const
{
    // Asks whether the buttons would show within the header, not whether they are on screen, so
    // the sum is right before the window appears. A greeting of 300 and buttons of 180 need 300 +
    // 32 + 180 = 512.
    const int controls = m_controls->isVisibleTo(this) ? m_controls->sizeHint().width() : 0;
    return m_greetingBlock->sizeHint().width() + 2 * 16 + controls; // the gap between them is at least 20
}

void HomeOverviewHeader::arrange()
{
    // The first arrangement that fits: the buttons beside the greeting, else under it.
    const bool oneRow = width() <= 0 || oneRowWidth() <= width();
    // Rebuilding is skipped while the choice stays the same, which keeps resizing cheap. The count
    // lets the first call through, when the row is still empty whatever m_oneRow says.
    if (oneRow == m_oneRow && m_top->count() > 0) {
        return;
    }
    m_oneRow = oneRow;
    // Deleting a layout item does not delete its widget: the greeting and the buttons stay
    // children of the header and are added again below in the new direction.
    while (QLayoutItem *item = m_top->takeAt(0)) {
        if (QLayout *inner = item->layout()) {
            while (inner->takeAt(0)) { }
        }
        delete item;
    }
    if (oneRow) {
        m_top->setDirection(QBoxLayout::LeftToRight);
        m_top->setSpacing(16);
        m_top->addWidget(m_greetingBlock, 0, Qt::AlignVCenter);
        m_top->addStretch(1);
        m_top->addWidget(m_controls, 0, Qt::AlignVCenter);
    } else {
        m_top->setDirection(QBoxLayout::TopToBottom);
        m_top->setSpacing(12);
        m_top->addWidget(m_greetingBlock, 0, Qt::AlignLeft);
        m_top->addWidget(m_controls, 0, Qt::AlignLeft);
    }
}

void HomeOverviewHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

}
