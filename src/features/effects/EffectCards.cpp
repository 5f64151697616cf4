/*
 * Draws two kinds of clickable card for light effects and the small animated badge that one of
 * them carries. Both cards are QAbstractButtons that paint their own background; a click, Space or
 * Return ends in clicked, which goes out as selected, while playing and stopping have signals of
 * their own. The cards don't start or stop anything: their owner acts on the signals and calls
 * present with the new state, which is stored for later paints, menus and time updates. Between
 * those calls refreshTime moves the elapsed time on.
 */
#include "features/effects/EffectCards.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "features/effects/EffectPreview.h"
#include "pellanor/entertainment/LightEffects.h"
#include "pellanor/model/Light.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/ElidedLabel.h"
#include "shared/FocusRing.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// Return clicks a card as Space does.
bool returnClicks(QAbstractButton &card, const QKeyEvent &event)
{
    if ((event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) || !isPlainKey(event)) {
        return false;
    }
    // A held key clicks once. Its repeats still return true below, so the caller treats them as
    // handled and doesn't pass them to the base class.
    if (!event.isAutoRepeat()) {
        card.click();
    }
    return true;
}

// The keyboard's place on a card: a faint accent outline where a chosen card has its full one.
void paintKeyboardPlace(QWidget &card, bool selected)
{
    if (!card.hasFocus() || selected) {
        return;
    }
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(withAlpha(Theme::color(Theme::accent, card.palette()), 0.5), 1.5));
    painter.drawRoundedRect(QRectF(card.rect()).adjusted(0.75, 0.75, -0.75, -0.75), 12, 12);
}

void paintCard(QWidget &card, bool selected, double fill, double borderWidth, double borderAlpha)
{
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    // A stroke is centred on its path, so a 1.5 pen puts 0.75 on each side; this inset keeps all
    // of it inside the widget, where it would otherwise be cut off at the edge. A pen of 1.0
    // leaves 0.25 to spare.
    const QRectF box = QRectF(card.rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Theme::color(Theme::label, card.palette()), fill));
    painter.drawRoundedRect(box, 12, 12);
    // The outline is a pass of its own without a brush, so the see-through fill is not laid down a
    // second time and made stronger.
    if (selected) {
        painter.setPen(QPen(withAlpha(Theme::color(Theme::accent, card.palette()), borderAlpha), borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, 12, 12);
    }
}

// A symbol beside its text in the smallest caption, named `name` and `name` + "Symbol".
QHBoxLayout *symbolCaption(QWidget *symbol, QWidget *text, const QString &name, int textStretch)
{
    // Made without a parent: both callers hand it to addLayout, which takes ownership.
    auto *row = new QHBoxLayout;
    row->setSpacing(3);
    symbol->setObjectName(name + u"Symbol"_s);
    row->addWidget(symbol, 0, Qt::AlignVCenter);
    text->setObjectName(name);
    text->setFont(sizedFont(9));
    setTextRole(text, Theme::secondaryLabel);
    row->addWidget(text, textStretch);
    return row;
}

}

PlayingBadge::PlayingBadge(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    setObjectName(u"playingBadge"_s);
    setAccessibleName(u"Playing"_s);
    setFont(textFont(TextStyle::caption, QFont::Medium));
    m_timer->setInterval(stepMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Runs from 0 to steps inclusive, one more than there are bands; the last value is the
        // beat on which the whole symbol lights. If steps were 3, it would go 0, 1, 2, 3, 0.
        m_step = (m_step + 1) % (steps + 1);
        update();
    });
}

bool PlayingBadge::isAnimating() const
{
    return m_timer->isActive();
}

QSize PlayingBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    // 12 for the symbol, 4 for the gap, then the text. paintEvent places things by the same
    // numbers, so change them together.
    return QSize(12 + 4 + metrics.horizontalAdvance(u"Playing"_s), std::max(12, metrics.height()));
}

void PlayingBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor green = Theme::color(Theme::green, palette());
    const qreal ratio = devicePixelRatioF();
    const QRect symbol(0, (height() - 12) / 2, 12, 12);
    // The whole waveform dim, then one band of it at full strength: the band walks across and all of it lights
    // once before it starts again.
    painter.setOpacity(0.35);
    painter.drawPixmap(symbol, symbolPixmap(u"waveform", symbol.size(), green, ratio));
    painter.setOpacity(1);
    // The division drops its remainder, and the extra pixel makes up for it. If steps were 5, a
    // band would be 12 / 5 + 1 = 3 wide and the bands would start at 0, 2, 4, 7 and 9, so the one
    // from 4 to 6 meets the next at 7 without a gap.
    const int band = symbol.width() / steps + 1;
    painter.setClipRect(m_step == steps ? symbol : QRect(symbol.left() + m_step * symbol.width() / steps, symbol.top(), band, symbol.height()));
    painter.drawPixmap(symbol, symbolPixmap(u"waveform", symbol.size(), green, ratio));
    painter.setClipping(false);
    painter.setPen(green);
    // QRect::right() is the last pixel inside, 11 here, so the 1 leads past the symbol and the
    // text starts at 16.
    painter.drawText(QRect(symbol.right() + 1 + 4, 0, width() - symbol.width() - 4, height()),
        Qt::AlignLeft | Qt::AlignVCenter, u"Playing"_s);
}

void PlayingBadge::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The timer runs while the badge is shown, so the hidden badges of cards that aren't playing
    // cause no repaints.
    m_timer->start();
}

void PlayingBadge::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // m_step is left as it is, so the next showing goes on from the same band.
    m_timer->stop();
}

EffectCard::EffectCard(const EffectItem &item, PreviewClock *clock, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(item)
    , m_preview(new EffectPreview(item.id, 6, clock, this))
    , m_playingLabel(new PlayingBadge(this))
    , m_tagSymbol(new SymbolView(u"lightbulb"_s, QSize(10, 10), Theme::secondaryLabel, this))
    , m_tag(new ElidedLabel(this))
{
    setObjectName(QString::fromStdString("effectCard." + item.id));
    setCursor(Qt::PointingHandCursor);
    // The card's own painting doesn't draw this text; the title label below shows it.
    setText(item.title);
    setAccessibleName(item.title);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &EffectCard::selected);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    m_preview->setFixedHeight(34);
    column->addWidget(m_preview);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    auto *title = new QLabel(item.title, this);
    title->setFont(textFont(TextStyle::headline));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_playingLabel->setVisible(false);
    titleRow->addWidget(m_playingLabel);
    column->addLayout(titleRow);

    auto *summary = new QLabel(item.summary, this);
    summary->setWordWrap(true);
    summary->setFont(textFont(TextStyle::caption));
    setTextRole(summary, Theme::secondaryLabel);
    summary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for two lines is held even when one is enough, with the text at the top, so one-line
    // and two-line summaries take the same height.
    summary->setMinimumHeight(QFontMetrics(summary->font()).lineSpacing() * 2);
    column->addWidget(summary);

    // The plan's tag: its symbol and its text, in the smallest caption.
    column->addLayout(symbolCaption(m_tagSymbol, m_tag, u"effectTag"_s, 1));
}

void EffectCard::present(const EffectPlan &plan, const pellanor::EntertainmentPalette &palette,
    const pellanor::CircadianCurve &curve, bool selected, bool playing)
{
    m_preview->setLook(palette, curve);
    const auto [symbol, text] = plan.tag();
    m_tagSymbol->setSymbol(symbol);
    m_tag->setText(text);
    m_playingLabel->setVisible(playing);
    setToolTip(u"Double-click to "_s + (playing ? u"stop"_s : u"play"_s));
    // The child widgets got their values above, so the card itself is repainted just when one of
    // these flags changes. m_playing is also what the context menu reads for its wording.
    if (selected != m_selected || playing != m_playing) {
        m_selected = selected;
        m_playing = playing;
        update();
    }
}

void EffectCard::paintEvent(QPaintEvent *)
{
    paintCard(*this, m_selected, m_selected ? 0.07 : 0.035, 1.5, 1.0);
    paintKeyboardPlace(*this, m_selected);
}

void EffectCard::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second press is a click of its own too, so the card stays chosen as it plays.
    QAbstractButton::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        // Sent on the second press, before the release that makes the second click, so a
        // double-click gives selected, playToggled, selected. The signal doesn't say whether to
        // play or stop; the receiver has to know the current state.
        emit playToggled();
    }
}

void EffectCard::contextMenuEvent(QContextMenuEvent *event)
{
    // popup returns at once, so the menu can't live on the stack; it deletes itself when it
    // closes.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(m_playing ? u"Stop"_s : u"Play"_s, this, [this] { emit playToggled(); });
    menu->popup(event->globalPos());
}

void EffectCard::keyPressEvent(QKeyEvent *event)
{
    // Keys not taken here must reach the base class, which is what makes Space press the button.
    if (!returnClicks(*this, *event)) {
        QAbstractButton::keyPressEvent(event);
    }
}

NowPlayingCard::NowPlayingCard(QWidget *parent)
    : QAbstractButton(parent)
    , m_symbol(new QLabel(this))
    , m_title(new QLabel(this))
    , m_where(new ElidedLabel(this))
    , m_whoSymbol(new SymbolView(u"lightbulb"_s, QSize(10, 10), Theme::secondaryLabel, this))
    , m_who(new QLabel(this))
    , m_time(new QLabel(this))
    , m_progress(new QProgressBar(this))
    , m_stop(new QPushButton(symbolIcon(u"stop.fill"), u"Stop"_s, this))
{
    setObjectName(u"nowPlayingCard"_s);
    // A click anywhere on the card chooses its effect, on release as a button does, and so do Space and Return.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &NowPlayingCard::selected);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    m_symbol->setFixedWidth(28);
    m_symbol->setAlignment(Qt::AlignCenter);
    row->addWidget(m_symbol);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    m_title->setFont(textFont(TextStyle::headline));
    column->addWidget(m_title);
    m_where->setFont(textFont(TextStyle::caption));
    setTextRole(m_where, Theme::secondaryLabel);
    column->addWidget(m_where);
    // Who runs it, with its symbol, and the time, in the smallest caption.
    auto *status = new QHBoxLayout;
    status->setSpacing(6);
    status->addLayout(symbolCaption(m_whoSymbol, m_who, u"nowPlayingWho"_s, 0));
    m_time->setObjectName(u"nowPlayingTime"_s);
    m_time->setFont(figureFont(9));
    setTextRole(m_time, Theme::secondaryLabel);
    status->addWidget(m_time);
    status->addStretch(1);
    column->addLayout(status);
    // The bar counts in whole numbers, so a progress from 0 to 1 is spread over 1000 steps: 0.375
    // becomes 375.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(6);
    column->addWidget(m_progress);
    row->addLayout(column, 1);
    m_stop->setObjectName(u"nowPlayingStop"_s);
    m_stop->setToolTip(u"Stop and put the lights back"_s);
    // The button takes its own mouse clicks, so stopping doesn't choose the card as well.
    connect(m_stop, &QPushButton::clicked, this, &NowPlayingCard::stopped);
    row->addWidget(m_stop);
}

void NowPlayingCard::present(
    const PlayingEffect &playing, pellanor::BridgeConnection &bridge, bool selected, const QDateTime &now)
{
    // Has to be set before refreshTime below, which reads it, as do the later calls of refreshTime
    // that come without a new state.
    m_playing = playing;
    m_selected = selected;
    m_symbol->setPixmap(symbolPixmap(playing.symbol, QSize(20, 20), tintOn(Theme::color(Theme::accent, palette()), palette()),
        devicePixelRatioF()));
    m_title->setText(playing.title);
    setText(playing.title);
    setAccessibleName(playing.title);
    std::vector<pellanor::Light> lights;
    for (const std::string &id : playing.lightIDs()) {
        // An id for which the bridge gives no light is skipped, so the text is made from the
        // lights found, possibly none.
        if (const auto light = bridge.light(id)) {
            lights.push_back(*light);
        }
    }
    m_where->setText(whereText(bridge, lights));
    // With no effect of the app's own in the list, the card says that the lights run it
    // themselves, and refreshTime hides the elapsed time.
    m_whoSymbol->setSymbol(playing.appEffects.empty() ? u"lightbulb"_s : u"macwindow"_s);
    m_who->setText(playing.appEffects.empty() ? u"Running on the lights"_s : u"Vantrelisk is playing this"_s);
    const std::optional<double> progress = playing.progress();
    m_progress->setVisible(progress.has_value());
    // Without a progress the bar is hidden and put back to 0. The conversion cuts off the
    // fraction, so 0.9999 shows as 999.
    m_progress->setValue(int(progress.value_or(0) * 1000));
    refreshTime(now);
    update();
}

void NowPlayingCard::refreshTime(const QDateTime &now)
{
    m_time->setVisible(!m_playing.appEffects.empty());
    if (!m_playing.appEffects.empty()) {
        // front() needs a list that isn't empty, hence the check. With several effects the first
        // one's time is shown.
        m_time->setText(elapsedText(*m_playing.appEffects.front(), now));
    }
}

void NowPlayingCard::paintEvent(QPaintEvent *)
{
    // The fill stays the same whether chosen or not, so the outline alone marks the choice,
    // thinner and fainter than on an EffectCard.
    paintCard(*this, m_selected, 0.035, 1.0, 0.6);
    paintKeyboardPlace(*this, m_selected);
}

void NowPlayingCard::keyPressEvent(QKeyEvent *event)
{
    if (!returnClicks(*this, *event)) {
        QAbstractButton::keyPressEvent(event);
    }
}

}
