/*
 * Builds and runs the sheet in which a bridge searches for new devices and shows those found as
 * cards to name, place in a room and try out. The constructor lays out five stacked areas;
 * refresh() then derives what is shown from the connection, m_model and a few flags, and the
 * watcher, the countdown timer and the controls call it again. devicesChanged() stamps newcomers
 * and places lights in the chosen room. Renames, room changes and discovery writes go through
 * RoomMoves, which can outlive the sheet, so their callbacks check for the sheet and look cards up
 * by id.
 */
#include "features/replace/AddDevicesSheet.h"

#include <deque>
#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QGraphicsOpacityEffect>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "features/system/SystemRequests.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/HueGroup.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "pellanor/store/DeviceCommands.h"
#include "pellanor/store/LightCommands.h"
#include "pellanor/store/ResourceBucket.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/FooterMessage.h"
#include "shared/Separator.h"
#include "shared/SettingsForm.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shared/PowerToggle.h"
#include "shell/AppModel.h"
#include "shell/PageJob.h"
#include "symbols/HueSymbols.h"
#include "symbols/LightBadge.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

// Wrapping is on from the start, so a caller that needs a single line must turn it off, as the
// captions on the cards do. A null parent is passed for labels that a settings section takes in.
QLabel *addLabel(const QString &text, TextStyle style, Theme::Role role, QWidget *parent,
    QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text, parent);
    label->setFont(textFont(style, weight));
    label->setWordWrap(true);
    setTextRole(label, role);
    return label;
}

QString qstr(const std::string &text)
{
    return QString::fromStdString(text);
}

// The gap between the columns inside a card. The gap between the cards is set apart from it in the
// sheet's constructor, so changing this one doesn't move the cards.
constexpr int cardSpacing = 10;

// The body carries the room's whole list of children, not a change to it, so the caller must pass
// the devices that stay as well as the one that joins.
JSONValue childrenBody(const std::vector<ResourceRef> &children)
{
    pellanor::JSONArray list;
    for (const ResourceRef &child : children) {
        list.push_back(child.json());
    }
    return JSONValue::object({ { "children", JSONValue(std::move(list)) } });
}

}

// The search emblem: a disc with the bulb symbol and, while the bridge searches, three rings growing and fading on
// the clock alone, so a redraw never restarts them.
class SearchPulse final : public QWidget
{
public:
    explicit SearchPulse(QWidget *parent)
        : QWidget(parent)
        , m_frames(new QTimer(this))
    {
        setObjectName(u"pulse"_s);
        setFixedSize(52, 52);
        m_frames->setObjectName(u"pulseFrames"_s);
        m_frames->setTimerType(Qt::PreciseTimer);
        m_frames->setInterval(16); // every frame of a 60 Hz screen
        connect(m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }

    // refresh() calls this again and again with the same value; only a change touches the timer.
    // The update() after stopping paints once more, as otherwise the last rings would stay on
    // screen.
    void setActive(bool active)
    {
        if (active != m_frames->isActive()) {
            active ? m_frames->start() : m_frames->stop();
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Theme::color(Theme::accent, palette());
        const QPointF centre = QRectF(rect()).center();
        const double radius = std::min(width(), height()) / 2.0 - 1; // a whole ring's stroke stays inside
        if (m_frames->isActive()) {
            // The phase counts from the start of 2001, as the rings did wherever this emblem was first drawn.
            const double seconds = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978'307'200.0;
            painter.setBrush(Qt::NoBrush);
            for (int ring = 0; ring < 3; ++ring) {
                const AddDevicesModel::PulseRing drawn = AddDevicesModel::pulseRing(seconds, ring);
                // The stroke grows with the ring. At full scale the radius is 25 and the pen 2
                // wide, so the outer edge reaches 26, half of the 52-point widget; at 0.45 the
                // radius is 11.25 and the pen 0.9.
                painter.setPen(QPen(withAlpha(accent, drawn.opacity), 2 * drawn.scale));
                painter.drawEllipse(centre, radius * drawn.scale, radius * drawn.scale);
            }
        }
        painter.setPen(Qt::NoPen);
        const QColor discColor = withAlpha(accent, 0.14);
        painter.setBrush(discColor);
        // The disc has a radius of about 20.3. It is painted over the rings but is mostly
        // transparent, so a ring still inside it shows through.
        const double disc = std::min(width(), height()) / 2.0 * 0.78;
        painter.drawEllipse(centre, disc, disc);
        // The symbol's colour is worked out against the disc's faint fill, so the alpha handed
        // over must be the one the disc was painted with.
        const QColor bulbColor = symbolOnFaintFill(accent, discColor.alphaF(), palette());
        const QSize symbol(22, 22); // the symbol at a 19-point font
        const QPixmap bulb = symbolPixmap(u"lightbulb.led.wide.fill", symbol, bulbColor, devicePixelRatioF());
        painter.drawPixmap(QPointF(centre.x() - symbol.width() / 2.0, centre.y() - symbol.height() / 2.0), bulb);
    }

private:
    QTimer *m_frames;
};

namespace
{

// A step's number, in white on an accent circle.
class StepNumber final : public QWidget
{
public:
    // The C locale keeps the digits the same in all languages. The number is only painted, so the
    // accessible name is what a screen reader has to go by.
    StepNumber(int number, QWidget *parent)
        : QWidget(parent)
        , m_text(QLocale::c().toString(number))
    {
        setObjectName(u"stepNumber"_s);
        setFixedSize(22, 22);
        setAccessibleName(m_text);
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // White on the accent, deepened where white would not read on it.
        const QColor white(255, 255, 255);
        // The fill depends on the palette and is worked out at each paint, so a change of theme
        // needs no extra handling here.
        painter.setBrush(fillUnder(Theme::color(Theme::accent, palette()), white));
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(figureFont(TextStyle::callout, QFont::DemiBold));
        painter.setPen(white);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
};

// Wrapped text that asks for no more than one line at least: its height for the width it gets is what it needs,
// where a plain label's least height is that of the narrowest wrap, two lines for one.
class WrappedText final : public QLabel
{
public:
    // Plain text is set so that a title or detail with angle brackets is shown as it is; QLabel
    // would otherwise guess whether it is rich text.
    WrappedText(const QString &text, TextStyle style, QFont::Weight weight, Theme::Role role, QWidget *parent)
        : QLabel(text, parent)
    {
        setFont(textFont(style, weight));
        setWordWrap(true);
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTextRole(this, role);
    }
    // The width of 0 lets the row's layout make the text as narrow as it must; the wrapped height
    // then comes from QLabel's height for width.
    QSize minimumSizeHint() const override { return { 0, fontMetrics().height() }; }
};

// The title and the detail under it of a step or a tip.
QVBoxLayout *hintTexts(const QString &title, const QString &detail, QWidget *row)
{
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *heading = new WrappedText(title, TextStyle::body, QFont::Medium, Theme::label, row);
    heading->setObjectName(u"hintTitle"_s);
    texts->addWidget(heading);
    auto *line = new WrappedText(detail, TextStyle::callout, QFont::Normal, Theme::secondaryLabel, row);
    line->setObjectName(u"hintDetail"_s);
    texts->addWidget(line);
    return texts;
}

// A numbered step: the number's circle sits with its centre 5 points above the title's first baseline.
QWidget *stepRow(int number, const QString &title, const QString &detail, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"step"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto *badge = new StepNumber(number, row);
    const int baseline = QFontMetrics(textFont(TextStyle::body, QFont::Medium)).ascent();
    // With an ascent of 14 this is 14 - 5 - 11 = -2: the circle would start above the title, so
    // the text moves down by 2 instead. With an ascent of 18 it is 2, and the circle moves down.
    // At most one of the two margins below is not zero.
    const int badgeTop = baseline - 5 - badge->height() / 2; // where the circle's top falls against the title's
    auto *badgeColumn = new QVBoxLayout;
    badgeColumn->setContentsMargins(0, std::max(badgeTop, 0), 0, 0);
    badgeColumn->addWidget(badge);
    badgeColumn->addStretch(1);
    line->addLayout(badgeColumn);
    QVBoxLayout *texts = hintTexts(title, detail, row);
    texts->setContentsMargins(0, std::max(-badgeTop, 0), 0, 0);
    line->addLayout(texts, 1);
    return row;
}

// A tip: its symbol at the text's size in a 22-point column, level with the title's top.
QWidget *tipRow(const QString &symbol, const QString &title, const QString &detail, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"tip"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    // The icon is 3 pixels larger than the body font, so it follows the text size the user has
    // set.
    const int side = QFontInfo(textFont(TextStyle::body)).pixelSize() + 3;
    auto *icon = new SymbolView(symbol, QSize(side, side), Theme::secondaryLabel, row);
    icon->setObjectName(u"tipSymbol"_s);
    auto *frame = new QWidget(row);
    // The column is as wide as a step's circle and the spacing is the same, so titles of tips and
    // steps start at the same distance from the edge.
    frame->setFixedWidth(22);
    auto *centre = new QHBoxLayout(frame);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(icon, 0, Qt::AlignHCenter | Qt::AlignTop);
    line->addWidget(frame, 0, Qt::AlignTop);
    line->addLayout(hintTexts(title, detail, row), 1);
    return row;
}

// A found device's card: a faint fill of the text colour and a faint line just inside its rounded edge.
class DeviceCard final : public QFrame
{
public:
    using QFrame::QFrame;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = Theme::color(Theme::label, palette());
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(ink, 0.04));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        painter.setPen(QPen(withAlpha(ink, 0.06), 1));
        painter.setBrush(Qt::NoBrush);
        // The line is 1 wide and centred on its path. Moving the path in by half a point puts the
        // stroke wholly inside the card, and the radius shrinks from 12 to 11.5 to stay parallel
        // to the fill's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);
    }
};

// A symbol on the faint circle of a device the connection knows no light of.
class DeviceSymbol final : public QWidget
{
public:
    DeviceSymbol(const QString &symbol, QWidget *parent)
        : QWidget(parent)
        , m_symbol(symbol)
    {
        setObjectName(u"symbol"_s);
        setProperty("symbol", symbol); // what it draws, for whoever reads the card
        setFixedSize(44, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const QColor disc = Theme::color(Theme::quaternaryLabel, palette());
        painter.setBrush(disc);
        painter.drawEllipse(QRectF(rect()));
        // 11 + 22 + 11 makes the 44 of the widget, so the symbol is centred; both have to change
        // together.
        const QRectF box(11, 11, 22, 22); // the symbol at a 19-point font
        paintSymbol(painter, m_symbol, box,
            symbolOnFaintFill(Theme::color(Theme::secondaryLabel, palette()), disc.alphaF(), palette()));
    }

private:
    QString m_symbol;
};

}

// Where a found device's card sits in the list. A card that joins while the list shows moves in from the slot's
// top edge as it fades in, and the slot opens to its height on the list's spring, moving the cards under it down.
class CardSlot final : public QWidget
{
public:
    CardSlot(QWidget *card, bool entering, QWidget *parent)
        : QWidget(parent)
        , m_card(card)
    {
        setObjectName(u"cardSlot"_s);
        card->setParent(this);
        // Without an entrance m_shown keeps its defaults, open 1 and offset 0, so the slot has the
        // card's full height from the first layout.
        if (!entering) {
            return;
        }
        m_fade = new QGraphicsOpacityEffect(card);
        m_fade->setOpacity(0);
        card->setGraphicsEffect(m_fade);
        m_entrance = new QVariantAnimation(this);
        // The animation runs from 0 to its own length in milliseconds with the default linear
        // curve, so its value is simply the time passed. The spring's shape comes from
        // cardEntrance(): a value of 325 asks for the state at 0.325 s.
        m_entrance->setStartValue(0);
        m_entrance->setEndValue(AddDevicesModel::cardEntranceMs);
        m_entrance->setDuration(AddDevicesModel::cardEntranceMs);
        m_shown = AddDevicesModel::cardEntrance(0, 0);
        connect(m_entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            // The card's height is read again at each step, so an error line that appears during
            // the entrance is allowed for.
            m_shown = AddDevicesModel::cardEntrance(value.toInt() / 1000.0, cardHeight());
            if (m_fade) {
                m_fade->setOpacity(m_shown.opacity);
            }
            // The list's layout must hear of the new height to move the cards below; place() then
            // sets the card inside this slot, which no layout does.
            updateGeometry();
            place();
        });
        // The last state is set outright. Taking the effect off the card also deletes it, which is
        // why m_fade is a QPointer and is tested before use.
        connect(m_entrance, &QVariantAnimation::finished, this, [this] {
            m_shown = {};
            m_card->setGraphicsEffect(nullptr); // drawn plainly once it is in
            m_fade = nullptr;
            updateGeometry();
            place();
        });
        // The animation deletes itself when it stops, and the QPointer turns null with it.
        m_entrance->start(QAbstractAnimation::DeleteWhenStopped);
    }

    QWidget *card() const { return m_card; }
    // Both are asked because the animation is deleted a little after it has finished, while m_fade
    // is already cleared in the finished handler.
    bool isEntering() const { return m_entrance != nullptr && m_fade != nullptr; }

    QSize sizeHint() const override
    {
        // Rounded up so that an opening slot is never short by a fraction: a card of 68 at open
        // 0.3 gives 20.4, so 21.
        return { m_card->sizeHint().width(), int(std::ceil(cardHeight() * m_shown.open)) };
    }
    // The least height equals the wanted one, so a crowded list scrolls rather than squeezing the
    // cards.
    QSize minimumSizeHint() const override { return { m_card->minimumSizeHint().width(), sizeHint().height() }; }

protected:
    // The slot has no layout of its own, so a change of the card's size reaches it as a
    // LayoutRequest event and has to be handled by hand.
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest) {
            updateGeometry(); // the card grew or shrank (its error line)
            place();
        }
        return QWidget::event(event);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }

private:
    int cardHeight() const
    {
        // Before the first layout the width is 0 and a height for it would mean nothing, so the
        // card's own size hint stands in.
        return m_card->hasHeightForWidth() && width() > 0 ? m_card->heightForWidth(width()) : m_card->sizeHint().height();
    }
    void place()
    {
        // The offset is zero or negative. A card of 60 at open 0.5 lies at -30 in a slot 30 high,
        // and as Qt clips children to their parent, its lower half is what shows.
        m_card->setGeometry(0, int(std::round(m_shown.offset)), width(), cardHeight());
    }

    QWidget *m_card;
    QPointer<QGraphicsOpacityEffect> m_fade;
    QPointer<QVariantAnimation> m_entrance;
    AddDevicesModel::CardEntrance m_shown;
};

// Room changes of this sheet, one at a time: each reads the children the last PUT to that room wrote (until the
// bridge's events bring that list back), so lights joining together all land in the room. Renames and the search's
// writes go through it too. It lives under the connection, so what the sheet started finishes after it closes, and
// a failure then is still told.
class RoomMoves final : public PageJob
{
public:
    // An empty roomID means that the device leaves its room and joins none. `done` gets the
    // failure's sentence, or an empty text after success.
    struct Move
    {
        std::string deviceID;
        std::optional<std::string> roomID;
        std::function<void(QString)> done;
    };

    explicit RoomMoves(BridgeConnection &connection)
        : PageJob(&connection)
        , m_connection(&connection)
    {
    }

    // Static with a QPointer, since the job can go away while a write is under way. A move that
    // arrives during a drain is only appended, as the running loop picks it up; a second drain
    // would let two writes to one room overlap.
    static void queue(QPointer<RoomMoves> self, Move move)
    {
        if (!self) {
            return;
        }
        self->m_queue.push_back(std::move(move));
        if (!self->m_draining) {
            drain(std::move(self));
        }
    }

    // Renames don't wait in the queue, because they write to the device and leave the rooms'
    // children alone.
    static QCoro::Task<> rename(
        QPointer<RoomMoves> self, std::string deviceID, std::string name, std::function<void(QString)> done)
    {
        if (!self || !self->m_connection) {
            co_return;
        }
        // Held in the coroutine until it ends, so it spans the whole write along with the
        // reporting after it.
        auto running = self->begin();
        QString failure;
        try {
            co_await pellanor::rename(*self->m_connection, ResourceType::device, std::move(deviceID), std::move(name));
        } catch (...) {
            failure = pellanor::describeError(std::current_exception());
        }
        if (self && !failure.isEmpty()) {
            self->fail(failure, u"Rename a new device"_s); // told as a toast once the sheet went
        }
        if (self && done) {
            done(failure);
        }
    }

    // One write of the sheet's (`context` names it for a failure told once the sheet went); `done` hears the
    // failure's sentence, empty after success, and must check that the sheet is still there.
    static QCoro::Task<> send(QPointer<RoomMoves> self, QString context, std::function<QCoro::Task<>()> write,
        std::function<void(QString)> done)
    {
        if (!self || !self->m_connection) {
            co_return;
        }
        auto running = self->begin();
        QString failure;
        try {
            // A lambda coroutine reads its captures from the closure, not from its own frame.
            // `write` is a by-value parameter of this coroutine, so the closure lives until the
            // write has finished; passing it by reference would leave the captures dangling.
            co_await write();
        } catch (...) {
            failure = pellanor::describeError(std::current_exception());
        }
        if (self && !failure.isEmpty()) {
            self->fail(failure, context);
        }
        if (self && done) {
            done(failure);
        }
    }

private:
    // Say a room holds {a} and lights b and c join together. The first PUT writes {a, b}, but the
    // connection may still show {a}. The second move takes {a, b} from m_written and writes {a, b,
    // c}; working from {a} it would throw b out again.
    std::vector<ResourceRef> childrenOf(const pellanor::HueGroup &room)
    {
        auto written = m_written.find(room.id);
        if (written == m_written.end()) {
            return room.children;
        }
        if (written->second == room.children) {
            m_written.erase(written); // the bridge's events caught up
            return room.children;
        }
        return written->second;
    }

    // Works through the queue one move at a time. QCoro starts a task at once, so m_draining is
    // set before queue() returns and a move queued right after it finds the flag.
    static QCoro::Task<> drain(QPointer<RoomMoves> self)
    {
        auto running = self->begin();
        self->m_draining = true;
        while (self && !self->m_queue.empty() && self->m_connection) {
            // Taken out of the queue before the first suspension, as the deque may grow in the
            // meantime. The coroutine's frame then owns the move, and run() may refer to it.
            Move move = std::move(self->m_queue.front());
            self->m_queue.pop_front();
            QString failure;
            try {
                co_await run(self, move);
            } catch (...) {
                failure = pellanor::describeError(std::current_exception());
            }
            // `self` is asked again after each wait, since the job and its queue may be gone. A
            // failed move is told and the loop goes on, so it doesn't hold up the ones behind it.
            if (self && !failure.isEmpty()) {
                self->fail(failure, u"Move a new device to its room"_s);
            }
            if (self && move.done) {
                move.done(failure);
            }
        }
        if (self) {
            self->m_draining = false;
        }
    }

    // `self` is the caller's own: a QPointer made for the co_await could be destroyed twice by GCC.
    static QCoro::Task<> run(const QPointer<RoomMoves> &self, const Move &move)
    {
        const auto holds = [&](const std::vector<ResourceRef> &children) {
            return std::any_of(children.begin(), children.end(), [&](const auto &c) { return c.rid == move.deviceID; });
        };
        const auto rooms = self->m_connection->rooms();
        for (const pellanor::HueGroup &room : *rooms) {
            if (!self || !self->m_connection) {
                co_return;
            }
            std::vector<ResourceRef> children = self->childrenOf(room);
            // The wanted room is left alone here, and rooms without the device get no write at
            // all.
            if ((move.roomID && room.id == *move.roomID) || !holds(children)) {
                continue;
            }
            std::erase_if(children, [&](const ResourceRef &c) { return c.rid == move.deviceID; });
            // The body is built before the list is moved into m_written; the other way round it
            // would be sent empty.
            JSONValue body = childrenBody(children);
            co_await self->m_connection->put(ResourceType::room, room.id, std::move(body));
            // Noted only after the write went through, so a failed PUT leaves no list behind that
            // the bridge doesn't have.
            if (self) {
                self->m_written[room.id] = std::move(children);
            }
        }
        if (!move.roomID || !self || !self->m_connection) {
            co_return;
        }
        const auto target = self->m_connection->room(*move.roomID);
        if (!target) {
            co_return;
        }
        std::vector<ResourceRef> children = self->childrenOf(*target);
        // The device is there already, for instance when the user picks the room it is in. Going
        // on would list it twice.
        if (holds(children)) {
            co_return;
        }
        children.push_back(ResourceRef { move.deviceID, ResourceType::device });
        JSONValue body = childrenBody(children);
        co_await self->m_connection->put(ResourceType::room, *move.roomID, std::move(body));
        if (self) {
            self->m_written[*move.roomID] = std::move(children);
        }
    }

    QPointer<BridgeConnection> m_connection;
    std::deque<Move> m_queue;
    bool m_draining = false;
    std::map<std::string, std::vector<ResourceRef>> m_written;
};

AddDevicesSheet::AddDevicesSheet(QDialog &sheet, BridgeConnection &connection, AppModel *model,
    std::optional<std::string> targetRoomID, QWidget *parent)
    : QWidget(parent)
    , m_sheet(&sheet)
    , m_connection(&connection)
    , m_appModel(model)
    , m_targetRoomID(std::move(targetRoomID))
    , m_moves(new RoomMoves(connection))
{
    // The search's start and the devices' stamps are both read from this one clock, so they can be
    // compared with each other.
    m_clock.start();
    setFixedSize(640, 520);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 16, 20, 16);
    header->setSpacing(14);
    m_pulse = new SearchPulse(this);
    header->addWidget(m_pulse);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(addLabel(u"Add Lights"_s, TextStyle::title2, Theme::label, this, QFont::Bold));
    m_subtitle = addLabel({}, TextStyle::body, Theme::secondaryLabel, this);
    m_subtitle->setObjectName(u"subtitle"_s);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_rooms = new QComboBox(this);
    m_rooms->setObjectName(u"targetRoom"_s);
    m_rooms->setToolTip(u"New lights are added to this room as soon as they join"_s);
    // Rooms come after the sheet first shows: the picker widens to the longest then, not to "No room".
    m_rooms->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto *roomsLabel = addLabel(u"Put new lights in"_s, TextStyle::callout, Theme::secondaryLabel, this);
    roomsLabel->setBuddy(m_rooms);
    m_roomsLabel = roomsLabel;
    header->addWidget(roomsLabel);
    header->addWidget(m_rooms);
    stack->addLayout(header);
    auto *line = separatorLine(Qt::Horizontal, this);
    stack->addWidget(line);

    // The pages are added in the order of AddDevicesModel::Area, because refresh() uses the enum's
    // value as the page index: options 0, found 1, introduction 2, nothing found 3, searching 4. A
    // new page needs its enum value at the same place.
    m_area = new QStackedWidget(this);
    // Options form: two grouped sections.
    const auto fieldRow = [](const QString &title, QLineEdit *field) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        auto *label = new QLabel(title, row);
        label->setBuddy(field);
        line->addWidget(label);
        // The field is created without a parent and belongs to the row from here on. The
        // accessible name repeats the label's text so that the field can be told from the others.
        field->setParent(row);
        field->setAccessibleName(title);
        line->addWidget(field, 1);
        return row;
    };
    auto *serialSection = new SettingsSection(u"Lights used with another bridge"_s);
    m_serials = new QLineEdit;
    m_serials->setObjectName(u"serials"_s);
    m_serials->setPlaceholderText(u"e.g. 1A2B3C, 4D5E6F"_s);
    serialSection->addRow(fieldRow(u"Serial numbers"_s, m_serials));
    serialSection->addRow(addLabel(u"Up to 10 six-character serials, printed on the bulb or its label. The search then "
                                   u"takes those lights over."_s,
        TextStyle::caption, Theme::secondaryLabel, nullptr));
    m_invalidSerials = addLabel({}, TextStyle::caption, Theme::red, nullptr);
    m_invalidSerials->setObjectName(u"invalidSerials"_s);
    serialSection->addRow(m_invalidSerials);
    m_serialSection = serialSection;
    auto *otherSection = new SettingsSection(u"Other Zigbee devices"_s);
    m_defaultLinkKey = new QCheckBox(u"Include older and third-party devices"_s);
    m_defaultLinkKey->setObjectName(u"defaultLinkKey"_s);
    m_defaultLinkKey->setToolTip(
        u"Lets devices that use the Zigbee default link key join. Slightly less secure while the search runs."_s);
    otherSection->addRow(m_defaultLinkKey);
    m_mac = new QLineEdit;
    m_mac->setObjectName(u"mac"_s);
    m_mac->setPlaceholderText(u"00:17:88:01:02:03:04:05"_s);
    otherSection->addRow(fieldRow(u"MAC address"_s, m_mac));
    m_installCode = new QLineEdit;
    m_installCode->setObjectName(u"installCode"_s);
    m_installCode->setPlaceholderText(u"From the device or its box"_s);
    otherSection->addRow(fieldRow(u"Install code"_s, m_installCode));
    auto *install = new QWidget;
    auto *installRow = new QHBoxLayout(install);
    installRow->setContentsMargins(0, 0, 0, 0);
    installRow->addWidget(addLabel(u"Some devices ship with an install code. Add it, then search."_s, TextStyle::caption,
                              Theme::secondaryLabel, install),
        1);
    m_addInstallCode = new QPushButton(u"Add Install Code"_s, install);
    m_addInstallCode->setObjectName(u"addInstallCode"_s);
    m_addInstallCode->setAutoDefault(false);
    installRow->addWidget(m_addInstallCode);
    otherSection->addRow(install);
    m_otherSection = otherSection;
    QWidget *options = makeSettingsPage({ serialSection, otherSection }, m_area);
    options->setObjectName(u"options"_s);
    m_area->addWidget(options);

    // Found list.
    auto *scroll = new QScrollArea(m_area);
    scroll->setAccessibleName(u"Devices found"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cardsBar = scroll->verticalScrollBar();
    // eventFilter() watches the bar come and go, to take its width out of the list's right margin.
    m_cardsBar->installEventFilter(this);
    m_cards = new QWidget(scroll);
    m_cards->setObjectName(u"cards"_s);
    auto *cards = new QVBoxLayout(m_cards);
    cards->setContentsMargins(16, 16, 16, 16);
    cards->setSpacing(10);
    m_stillSearching = new QWidget(m_cards);
    m_stillSearching->setObjectName(u"stillSearching"_s);
    auto *still = new QHBoxLayout(m_stillSearching);
    still->setContentsMargins(4, 0, 4, 0);
    still->setSpacing(8);
    auto *spinner = new BusyIndicator(14, m_stillSearching);
    spinner->setObjectName(u"stillSearchingSpinner"_s);
    spinner->setRevealed(true, false);
    still->addWidget(spinner, 0, Qt::AlignVCenter);
    still->addWidget(addLabel(u"Still searching. More lights may appear."_s, TextStyle::callout, Theme::secondaryLabel,
                         m_stillSearching),
        0, Qt::AlignVCenter);
    still->addStretch(1);
    // First in the layout and followed by the stretch; rebuildCards() counts on this and inserts
    // the cards from index 1.
    cards->addWidget(m_stillSearching);
    cards->addStretch();
    scroll->setWidget(m_cards);
    m_area->addWidget(scroll);

    // Introduction.
    auto *intro = new QWidget(m_area);
    auto *introStack = new QVBoxLayout(intro);
    introStack->setContentsMargins(24, 24, 24, 24);
    introStack->setSpacing(18);
    introStack->addWidget(addLabel(u"Get your lights ready"_s, TextStyle::headline, Theme::label, intro, QFont::DemiBold));
    const std::pair<QString, QString> steps[] = {
        { u"Fit and power the light"_s,
            u"Screw in the bulb or plug in the lamp and turn it on at the wall. New lights should be on."_s },
        { u"Keep it close"_s, u"It needs to be within about 10 m of the bridge or another mains-powered Hue light."_s },
        { u"Switches and sensors"_s,
            u"Put them into pairing mode first. That's usually a long press of the setup button until the LED blinks."_s },
        { u"Search"_s, u"The bridge listens for about a minute. Lights flash briefly as they join."_s },
    };
    int number = 0;
    for (const auto &[title, detail] : steps) {
        introStack->addWidget(stepRow(++number, title, detail, intro));
    }
    introStack->addStretch(1); // all the room left goes below, none between the rows
    m_area->addWidget(intro);

    // Nothing found.
    auto *nothing = new QWidget(m_area);
    auto *nothingStack = new QVBoxLayout(nothing);
    nothingStack->setContentsMargins(24, 24, 24, 24);
    nothingStack->setSpacing(14);
    auto *nothingTitle = new QWidget(nothing);
    nothingTitle->setObjectName(u"nothingFound"_s);
    auto *nothingLine = new QHBoxLayout(nothingTitle);
    nothingLine->setContentsMargins(0, 0, 0, 0);
    nothingLine->setSpacing(6);
    const QFont titleFont = textFont(TextStyle::title3, QFont::DemiBold);
    const int titleSymbol = QFontInfo(titleFont).pixelSize() + 3;
    nothingLine->addWidget(
        new SymbolView(u"magnifyingglass"_s, QSize(titleSymbol, titleSymbol), Theme::label, nothingTitle), 0,
        Qt::AlignVCenter);
    nothingLine->addWidget(
        addLabel(u"No new lights found"_s, TextStyle::title3, Theme::label, nothingTitle, QFont::DemiBold), 1);
    nothingStack->addWidget(nothingTitle);
    const auto tip = [&](const QString &symbol, const QString &title, const QString &detail) {
        QWidget *row = tipRow(symbol, title, detail, nothing);
        nothingStack->addWidget(row);
        return row;
    };
    tip(u"number"_s, u"Light used with another bridge before?"_s,
        u"Enter the 6-character serial number from the bulb or its label under Serial Numbers & Options, then search "
        u"again. The bridge will take the light over."_s);
    tip(u"powerplug"_s, u"Power-cycle it"_s, u"Turn the light off at the wall for 5 seconds, back on, then search again."_s);
    QWidget *older = tip(u"antenna.radiowaves.left.and.right"_s, u"Older or non-Hue Zigbee light?"_s, {});
    // The detail is the last label hintTexts() makes, so it is the last one found in the row. It
    // was created empty, as refresh() fills in the text that fits what the bridge offers.
    m_defaultLinkTip = older->findChildren<QLabel *>().last();
    tip(u"app.badge"_s, u"Still nothing?"_s,
        u"Resetting a light (Touchlink, or the reset button on some fittings) is done from the Hue app or a Hue dimmer "
        u"switch. Vantrelisk doesn't do it."_s);
    nothingStack->addStretch(1);
    m_area->addWidget(nothing);

    // Searching.
    auto *searching = new QWidget(m_area);
    auto *searchingStack = new QVBoxLayout(searching);
    searchingStack->setContentsMargins(24, 24, 24, 24);
    searchingStack->setSpacing(14);
    searchingStack->addStretch();
    m_countdownBar = new QProgressBar(searching);
    // The bar takes whole numbers, so the share is shown in thousandths: 0.5 is 500, and the limit
    // of 0.97 is 970.
    m_countdownBar->setRange(0, 1000);
    m_countdownBar->setTextVisible(false);
    m_countdownBar->setFixedWidth(260);
    searchingStack->addWidget(m_countdownBar, 0, Qt::AlignHCenter);
    m_countdownText = addLabel({}, TextStyle::caption, Theme::secondaryLabel, searching);
    m_countdownText->setFont(figureFont(TextStyle::caption)); // the seconds count down in place
    m_countdownText->setObjectName(u"countdown"_s);
    m_countdownText->setAlignment(Qt::AlignCenter);
    searchingStack->addWidget(m_countdownText);
    auto *looking = addLabel(u"Looking for new lights"_s, TextStyle::title3, Theme::label, searching, QFont::DemiBold);
    looking->setAlignment(Qt::AlignCenter);
    looking->setWordWrap(false); // one line, its full width
    searchingStack->addWidget(looking);
    auto *explain = addLabel(u"New lights show up here as soon as they join. You can name them and pick a room "
                             u"straight away."_s,
        TextStyle::body, Theme::secondaryLabel, searching);
    explain->setAlignment(Qt::AlignCenter);
    // A fixed width gives the wrapped text the height it needs; a maximum alone leaves it cut.
    explain->setFixedWidth(380);
    explain->setMinimumHeight(explain->heightForWidth(380));
    searchingStack->addWidget(explain, 0, Qt::AlignHCenter);
    searchingStack->addStretch();
    m_area->addWidget(searching);
    stack->addWidget(m_area, 1);

    auto *line2 = separatorLine(Qt::Horizontal, this);
    stack->addWidget(line2);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(14, 14, 14, 14);
    footer->setSpacing(10);
    m_optionsToggle = new QPushButton(this);
    m_optionsToggle->setObjectName(u"optionsToggle"_s);
    m_optionsToggle->setFlat(true);
    m_optionsToggle->setAutoDefault(false);
    footer->addWidget(m_optionsToggle);
    m_errorLabel = new FooterMessage(TextStyle::caption, this);
    m_errorLabel->setObjectName(u"error"_s);
    footer->addWidget(m_errorLabel);
    footer->addStretch(1);
    auto *done = new QPushButton(u"Done"_s, this);
    done->setObjectName(u"done"_s);
    // Done and the other buttons give up autoDefault so that none of them becomes the dialog's
    // default by taking the focus. Return then goes to the search button.
    done->setAutoDefault(false);
    footer->addWidget(done);
    m_search = new QPushButton(this);
    m_search->setObjectName(u"search"_s);
    m_search->setDefault(true);
    makeProminent(m_search);
    footer->addWidget(m_search);
    stack->addLayout(footer);

    // Each tick runs the whole refresh(), and two a second are enough for a text that counts in
    // seconds.
    m_countdown = new QTimer(this);
    m_countdown->setInterval(500);
    connect(m_countdown, &QTimer::timeout, this, &AddDevicesSheet::refresh);
    connect(done, &QPushButton::clicked, this, [this] {
        if (m_sheet) {
            m_sheet->reject();
        }
    });
    // Escape clicks Done, so both ways of closing run the same code. The shortcut works while the
    // focus is in the sheet or one of its children.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, done, &QPushButton::click);
    connect(m_search, &QPushButton::clicked, this, &AddDevicesSheet::startSearch);
    connect(m_addInstallCode, &QPushButton::clicked, this, &AddDevicesSheet::addInstallCode);
    connect(m_optionsToggle, &QPushButton::clicked, this, [this] {
        m_showOptions = !m_showOptions;
        refresh();
    });
    // Each edit runs refresh(), which checks the serials again and decides whether the search and
    // install-code buttons are enabled.
    for (QLineEdit *field : { m_serials, m_mac, m_installCode }) {
        connect(field, &QLineEdit::textChanged, this, &AddDevicesSheet::refresh);
    }
    // activated() comes from the user's choice only, so refilling the picker in refresh() can't
    // change the target. "No room" carries an empty id, which becomes no target at all.
    connect(m_rooms, &QComboBox::activated, this, [this](int index) {
        const QString id = m_rooms->itemData(index).toString();
        m_targetRoomID = id.isEmpty() ? std::nullopt : std::optional(id.toStdString());
    });
    // Rooms and lights are watched beside the devices, since the cards show both; the discovery
    // resource tells when a search begins and ends.
    auto *watcher = new pellanor::ConnectionWatcher(
        connection, { ResourceType::device, ResourceType::room, ResourceType::light, ResourceType::fromRawValue("zigbee_device_discovery") }, {}, this);
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, &AddDevicesSheet::devicesChanged);
    refresh();
}

AddDevicesSheet::~AddDevicesSheet()
{
    // The job isn't deleted with the sheet but released, so writes already under way can finish.
    if (m_moves) {
        m_moves->release();
    }
}

void AddDevicesSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The devices present at the first show are the old ones; showing the sheet again doesn't move
    // that line. A change that arrives earlier finds no baseline and stamps nothing.
    if (m_connection && !m_model.hasAppeared()) {
        const auto ids = m_connection->bucket(ResourceType::device).ids();
        m_model.appear(ids);
        m_deviceCount = ids.size();
        refresh();
    }
}

std::optional<std::string> AddDevicesSheet::discoveryID() const
{
    if (!m_connection) {
        return std::nullopt;
    }
    const auto ids = m_connection->bucket(ResourceType::fromRawValue("zigbee_device_discovery")).ids();
    // The first id is used. Without one the bridge offers no search, and the search button stays
    // disabled.
    return ids.empty() ? std::nullopt : std::optional(ids.front());
}

bool AddDevicesSheet::isSearching() const
{
    const auto id = discoveryID();
    // An id is returned only while the connection exists, so the connection isn't tested a second
    // time here.
    const JSONValue *discovery
        = id ? m_connection->bucket(ResourceType::fromRawValue("zigbee_device_discovery")).find(*id) : nullptr;
    const JSONValue *status = discovery ? discovery->find("status") : nullptr;
    // A missing resource, a missing status or one that isn't text all count as not searching.
    return status && status->asString() && *status->asString() == "active";
}

// Asked anew each time rather than remembered, as the resource may arrive after the sheet was
// built. Without the list, or without this entry in it, the answer is no.
bool AddDevicesSheet::supportsDefaultLinkKey() const
{
    const auto id = discoveryID();
    const JSONValue *discovery
        = id ? m_connection->bucket(ResourceType::fromRawValue("zigbee_device_discovery")).find(*id) : nullptr;
    const JSONValue *values = discovery ? discovery->findPath("action.action_type_values") : nullptr;
    if (const pellanor::JSONArray *list = values ? values->asArray() : nullptr) {
        return std::any_of(list->begin(), list->end(),
            [](const JSONValue &v) { return v.asString() && *v.asString() == "search_allow_default_link_key"; });
    }
    return false;
}

QString AddDevicesSheet::subtitle() const
{
    const auto ids = m_connection ? m_connection->bucket(ResourceType::device).ids() : std::vector<std::string> {};
    return AddDevicesModel::subtitle(
        isSearching(), int(m_model.found(ids).size()), m_searchStarted.has_value(), discoveryID().has_value());
}

void AddDevicesSheet::devicesChanged()
{
    if (!m_connection) {
        return;
    }
    const auto ids = m_connection->bucket(ResourceType::device).ids();
    if (ids.size() != m_deviceCount) {
        m_deviceCount = ids.size();
        // Each new id comes back from the model once, so the automatic placement is tried once per
        // device and doesn't undo a later choice of the user.
        for (const std::string &id : m_model.noteNewDevices(ids, m_clock.elapsed() / 1000.0)) {
            const auto device = m_connection->device(id);
            // Only devices with a light service are placed; switches and sensors stay where they
            // are, and so does everything while no target is chosen.
            if (!m_targetRoomID || !device || device->serviceIds(ResourceType::light).empty()) {
                continue;
            }
            const auto rooms = m_connection->rooms();
            const bool inRoom = std::any_of(rooms->begin(), rooms->end(), [&](const pellanor::HueGroup &room) {
                return std::any_of(room.children.begin(), room.children.end(), [&](const auto &c) { return c.rid == id; });
            });
            // A light that already belongs to a room keeps it, whichever room is set as the
            // target.
            if (!inRoom) {
                move(id, m_targetRoomID); // a failure leaves it where the bridge put it
            }
        }
    }
    refresh();
}

void AddDevicesSheet::move(const std::string &deviceID, std::optional<std::string> roomID, std::function<void(QString)> done)
{
    RoomMoves::queue(m_moves, { deviceID, std::move(roomID), std::move(done) });
}

void AddDevicesSheet::startSearch()
{
    const auto id = discoveryID();
    // m_busy keeps a second write from starting before the first has answered; the search and the
    // install code share it.
    if (!id || m_busy || !m_connection) {
        return;
    }
    m_busy = true;
    m_error.clear();
    refresh();
    // The default-link-key search only when the bridge offers it and the box is ticked.
    JSONValue body = SystemRequests::zigbeeSearch(
        AddDevicesModel::serialList(m_serials->text()), supportsDefaultLinkKey() && m_defaultLinkKey->isChecked());
    // The countdown starts when the bridge has accepted the search, not at the click, so a slow
    // answer doesn't eat into it. After a failure neither line runs and the options stay open.
    sendToDiscovery(u"Search for new devices"_s, *id, std::move(body), [](AddDevicesSheet &sheet) {
        sheet.m_searchStarted = sheet.m_clock.elapsed() / 1000.0;
        sheet.m_showOptions = false;
    });
}

void AddDevicesSheet::addInstallCode()
{
    const auto id = discoveryID();
    // Without a value the two fields don't make a usable request, and nothing is sent. refresh()
    // uses the same call to enable the button.
    auto body = SystemRequests::zigbeeInstallCode(m_mac->text(), m_installCode->text());
    if (!id || !body || m_busy || !m_connection) {
        return;
    }
    m_busy = true;
    m_error.clear();
    refresh();
    sendToDiscovery(u"Add an install code"_s, *id, std::move(*body), [](AddDevicesSheet &sheet) {
        // Clearing a field runs refresh() through textChanged while m_busy is still set. The
        // refresh after this callback shows the final state.
        sheet.m_mac->clear();
        sheet.m_installCode->clear();
        sheet.m_installCodeAdded = true;
    });
}

// One write to the bridge's device discovery through the sheet's job, which outlives the sheet and tells a failure
// after it went; while the sheet is there it shows the failure, or takes the success.
void AddDevicesSheet::sendToDiscovery(
    const QString &what, const std::string &id, JSONValue body, std::function<void(AddDevicesSheet &)> succeeded)
{
    // The write holds copies of the connection pointer, the id and the body, and nothing of the
    // sheet, so it can go on after the sheet has closed.
    RoomMoves::send(m_moves, what,
        [connection = m_connection, id, body = std::move(body)]() -> QCoro::Task<> {
            if (connection) {
                co_await connection->put(ResourceType::fromRawValue("zigbee_device_discovery"), id, body);
            }
        },
        [self = QPointer(this), succeeded = std::move(succeeded)](QString failure) {
            // The sheet may be gone by the time the answer comes; RoomMoves has then reported the
            // failure already.
            if (!self) {
                return;
            }
            if (failure.isEmpty()) {
                succeeded(*self);
            } else {
                self->m_error = failure;
            }
            // Cleared after success and failure alike, and before refresh(), which would otherwise
            // leave the buttons disabled.
            self->m_busy = false;
            self->refresh();
        });
}

// Brings the whole sheet in line with the connection and the flags. It may be called at any time
// and any number of times, so the steps that would disturb the user, such as rebuilding cards or
// refilling the room picker, are guarded by a comparison.
void AddDevicesSheet::refresh()
{
    if (!m_connection) {
        return;
    }
    const auto ids = m_connection->bucket(ResourceType::device).ids();
    const auto found = m_model.found(ids);
    const bool searching = isSearching();
    m_subtitle->setText(subtitle());
    m_pulse->setActive(searching);

    const auto area = AddDevicesModel::area(m_showOptions, int(found.size()), searching, m_searchStarted.has_value());
    // Cards joining a list already on screen enter one by one; the first ones come with the list.
    const bool listShown = isVisible() && m_area->currentIndex() == int(AddDevicesModel::Area::found);
    // The page changes only after listShown was read. Read later, it would be true for the very
    // first cards as well, and they would enter one by one.
    m_area->setCurrentIndex(int(area));
    if (area == AddDevicesModel::Area::searching) {
        // A search this sheet didn't start has no start time here; it counts as 0 s elapsed, which
        // reads as 60 s left.
        const double elapsed = m_searchStarted ? m_clock.elapsed() / 1000.0 - *m_searchStarted : 0;
        m_countdownBar->setValue(int(AddDevicesModel::countdownShare(elapsed) * 1000));
        m_countdownText->setText(AddDevicesModel::countdownText(elapsed));
        if (!m_countdown->isActive()) {
            m_countdown->start(); // only while the countdown is on screen
        }
    } else {
        m_countdown->stop();
    }
    m_defaultLinkTip->setText(supportsDefaultLinkKey()
            ? u"Turn on \u201CInclude older and third-party devices\u201D under Serial Numbers & Options."_s
            : u"Some third-party devices need an install code; add it under Serial Numbers & Options."_s);
    m_stillSearching->setVisible(searching);
    // m_shownCards holds only ids that got a card. A device that couldn't be shown keeps the lists
    // different, so the next refresh tries it again.
    if (found != m_shownCards) {
        rebuildCards(listShown && area == AddDevicesModel::Area::found);
    }
    refreshCards();

    // One wrong serial disables the search until it is corrected, and the row that names it takes
    // no space while there is nothing to tell.
    const QStringList invalid = AddDevicesModel::invalidSerials(m_serials->text());
    m_invalidSerials->setText(invalid.isEmpty() ? QString() : u"Not a valid serial: "_s + invalid.join(u", "_s));
    m_serialSection->setRowVisible(m_invalidSerials, !invalid.isEmpty());
    m_otherSection->setRowVisible(m_defaultLinkKey, supportsDefaultLinkKey());
    m_addInstallCode->setText(m_installCodeAdded ? u"Added"_s : u"Add Install Code"_s);
    m_addInstallCode->setEnabled(!m_busy && SystemRequests::zigbeeInstallCode(m_mac->text(), m_installCode->text()));
    // The doubled ampersand shows as one; a single one would mark a keyboard shortcut in a
    // button's text.
    m_optionsToggle->setText(m_showOptions ? u"Back"_s : u"Serial Numbers && Options"_s);
    m_optionsToggle->setIcon(symbolIcon(m_showOptions ? u"chevron.left"_s : u"slider.horizontal.3"_s));
    m_errorLabel->setError(m_error);
    m_search->setText(m_searchStarted ? u"Search Again"_s : u"Search"_s);
    // All must hold: no write under way, no search running, a bridge that offers discovery, and no
    // wrong serial. An empty serial field is fine, as it yields no tokens.
    m_search->setEnabled(!m_busy && !searching && discoveryID() && invalid.isEmpty());

    const auto rooms = m_connection->rooms();
    m_rooms->setVisible(!rooms->empty());
    m_roomsLabel->setVisible(!rooms->empty());
    if (rooms == m_roomsFilled) {
        return; // an open picker is not refilled under the pointer
    }
    m_roomsFilled = rooms;
    // Clearing and filling moves the picker's current index, and the blocker keeps those changes
    // from being signalled.
    const QSignalBlocker blocker(m_rooms);
    m_rooms->clear();
    m_rooms->addItem(u"No room"_s, QString());
    m_rooms->insertSeparator(1);
    for (const pellanor::HueGroup &room : *rooms) {
        m_rooms->addItem(symbolIcon(groupSymbol(room)), qstr(room.name()), qstr(room.id));
        // The refill starts at "No room", so the chosen target has to be selected again; the item
        // just added is the last one.
        if (m_targetRoomID && *m_targetRoomID == room.id) {
            m_rooms->setCurrentIndex(m_rooms->count() - 1);
        }
    }
}

// Puts the cards in the order of found() without remaking those that exist. `entering` therefore
// matters only to cards created in this call.
void AddDevicesSheet::rebuildCards(bool entering)
{
    auto *layout = static_cast<QVBoxLayout *>(m_cards->layout());
    const auto ids = m_connection->bucket(ResourceType::device).ids();
    const std::vector<std::string> found = m_model.found(ids);
    // A card stays with its device, and with what is typed in it; only a device that left takes its card along.
    for (auto state = m_cardStates.begin(); state != m_cardStates.end();) {
        if (std::find(found.begin(), found.end(), state->first) == found.end()) {
            // The card is a child of its slot and goes with it, and deleting a widget also takes
            // it out of the layout. The entry must go too, or the id would be looked up with a
            // slot that no longer exists.
            delete state->second.slot;
            state = m_cardStates.erase(state);
        } else {
            ++state;
        }
    }
    // All slots leave the layout first and are put back below, because a new device sorts before
    // the older ones and shifts their places. The widgets themselves stay alive.
    for (const auto &[id, state] : m_cardStates) {
        if (state.slot) {
            layout->removeWidget(state.slot);
        }
    }
    m_shownCards.clear();
    int at = 1; // after the searching line, before the stretch
    for (const std::string &id : found) {
        const auto state = m_cardStates.find(id);
        // A known device reuses its slot; only an unknown one gets a new card.
        QWidget *slot = state != m_cardStates.end() ? state->second.slot.data() : card(id, entering);
        if (!slot) {
            continue; // not decodable (yet): asked again on the next change
        }
        layout->insertWidget(at++, slot);
        m_shownCards.push_back(id);
    }
}

void AddDevicesSheet::dropCard(const std::string &deviceID)
{
    // The id also leaves m_shownCards, which makes it differ from the found list; the next
    // refresh() then builds the card afresh. Dropping the state alone would leave a gap in the
    // list.
    if (const auto state = m_cardStates.find(deviceID); state != m_cardStates.end()) {
        delete state->second.slot;
        m_cardStates.erase(state);
    }
    std::erase(m_shownCards, deviceID);
}

bool AddDevicesSheet::cardsSettled() const
{
    // True also when there are no cards, and from the moment the last entrance has finished.
    return std::none_of(m_cardStates.begin(), m_cardStates.end(),
        [](const auto &state) { return state.second.slot && state.second.slot->isEntering(); });
}

CardSlot *AddDevicesSheet::card(const std::string &deviceID, bool entering)
{
    const auto device = m_connection->device(deviceID);
    // Returns before m_cardStates gets an entry. An empty entry would pass for an existing card,
    // and rebuildCards() would not ask again.
    if (!device) {
        return nullptr;
    }
    CardState &state = m_cardStates[deviceID];
    auto *card = new DeviceCard(m_cards);
    card->setObjectName(u"card-"_s + qstr(deviceID));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(cardSpacing);
    const auto lights = device->serviceIds(ResourceType::light);
    const auto light = lights.empty() ? nullptr : m_connection->light(lights.front());
    // Set by whether the light itself is known, not by the device naming one. refreshCards() makes
    // the same test and has the card remade once the answer changes.
    state.isLight = light != nullptr;
    if (light) {
        state.badge = new LightBadge(*light, 44, card);
        state.badge->setObjectName(u"badge"_s);
        row->addWidget(state.badge);
    } else {
        // The first kind that fits wins, so a device with both motion and button services shows
        // the sensor; "cpu" is left for all others.
        QString symbol = u"cpu"_s;
        if (!device->serviceIds(ResourceType::fromRawValue("motion")).empty()) {
            symbol = u"sensor"_s;
        } else if (!device->serviceIds(ResourceType::fromRawValue("button")).empty()) {
            symbol = u"lightswitch.on"_s;
        } else if (!device->serviceIds(ResourceType::fromRawValue("contact")).empty()) {
            symbol = u"door.left.hand.closed"_s;
        }
        row->addWidget(new DeviceSymbol(symbol, card));
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    // Remembers the bridge's name as last shown, apart from what is in the field. refreshCards()
    // compares with this and so leaves typing alone while the bridge's name stays the same.
    state.shownName = device->name();
    state.name = new QLineEdit(qstr(state.shownName), card);
    state.name->setObjectName(u"name"_s);
    state.name->setPlaceholderText(u"Name"_s);
    state.name->setFont(textFont(TextStyle::body, QFont::Medium));
    state.name->setFixedWidth(240);
    texts->addWidget(state.name);
    // Product name and model are both optional; the dot stands between them only if both are
    // there.
    QStringList product;
    if (device->productData && device->productData->productName) {
        product.append(qstr(*device->productData->productName));
    }
    if (device->productData && device->productData->modelId) {
        product.append(qstr(*device->productData->modelId));
    }
    auto *caption = addLabel(product.join(u" \u00B7 "_s), TextStyle::caption, Theme::secondaryLabel, card);
    caption->setWordWrap(false);
    caption->setFixedWidth(240);
    texts->addWidget(caption);
    state.error = addLabel({}, TextStyle::caption, Theme::red, card);
    state.error->setObjectName(u"cardError"_s);
    state.error->setFixedWidth(240);
    state.error->hide();
    texts->addWidget(state.error);
    row->addLayout(texts);
    row->addSpacerItem(new QSpacerItem(8, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    state.room = new QComboBox(card);
    state.room->setObjectName(u"room"_s);
    state.room->setAccessibleName(u"Room"_s);
    state.room->setFixedWidth(150);
    state.room->addItem(u"No room"_s, QString());
    state.room->insertSeparator(1);
    const auto rooms = m_connection->rooms();
    for (const pellanor::HueGroup &group : *rooms) {
        state.room->addItem(symbolIcon(groupSymbol(group)), qstr(group.name()), qstr(group.id));
    }
    row->addWidget(state.room);
    auto *identify = new QToolButton(card);
    identify->setObjectName(u"identify"_s);
    identify->setIcon(symbolIcon(u"wave.3.right"_s));
    setSymbolHelp(identify, u"Blink so you can find it"_s);
    row->addWidget(identify);
    // Every card keeps the replace button's and the switch's room, so the cards' columns line up.
    auto *replace = new QToolButton(card);
    replace->setObjectName(u"replace"_s);
    replace->setIcon(symbolIcon(u"arrow.triangle.2.circlepath"_s));
    replace->setToolTip(u"Use this light to replace an existing one (keeps its room, scenes and automations)"_s);
    replace->setAccessibleName(
        u"Use this light to replace an existing one (keeps its room, scenes and automations)"_s);
    QSizePolicy keep = replace->sizePolicy();
    // A hidden button normally gives up its space, which would shift the power switch on cards
    // that aren't lights.
    keep.setRetainSizeWhenHidden(true);
    replace->setSizePolicy(keep);
    replace->setVisible(state.isLight);
    row->addWidget(replace);
    auto *powerSlot = new QWidget(card);
    // The slot is made for all devices and stays empty without a light, to hold the same 44 by 24.
    powerSlot->setFixedSize(44, 24);
    auto *powerRow = new QHBoxLayout(powerSlot);
    powerRow->setContentsMargins(0, 0, 0, 0);
    powerRow->addStretch(1);
    if (light) {
        state.power = new PowerToggle(powerSlot);
        state.power->setObjectName(u"power"_s);
        state.power->setAccessibleName(qstr(device->name()) + u" power"_s);
        powerRow->addWidget(state.power, 0, Qt::AlignRight | Qt::AlignVCenter);
        // The id is copied, as the connection may hold a newer light, or none, by the time the
        // switch is used.
        const std::string lightID = light->id;
        connect(state.power, &PowerToggle::toggleRequested, this, [this, lightID](bool on) {
            if (m_connection) {
                pellanor::setOn(*m_connection, lightID, on, std::nullopt);
            }
        });
    }
    row->addWidget(powerSlot);

    connect(state.room, &QComboBox::activated, this, [this, deviceID](int index) {
        // The card is looked up by id when the signal comes. A reference to `state` kept in the
        // lambda would dangle once the card was dropped.
        const auto found = m_cardStates.find(deviceID);
        if (found == m_cardStates.end() || !found->second.room) {
            return;
        }
        const QString id = found->second.room->itemData(index).toString();
        setRoom(deviceID, id.isEmpty() ? std::nullopt : std::optional(id.toStdString()));
    });
    connect(identify, &QToolButton::clicked, this, [this, deviceID] {
        if (m_connection) {
            pellanor::identify(*m_connection, deviceID);
        }
    });
    // Return sends the name and stops there: the sheet's default button would start another search.
    state.name->installEventFilter(this);
    if (state.isLight) {
        connect(replace, &QToolButton::clicked, this, [this, deviceID] {
            if (m_sheet) {
                m_sheet->accept();
            }
            QPointer<AppModel> model = m_appModel;
            // The timer hangs on the model and not on the sheet, since the sheet is closing; the
            // replacement starts 350 ms after that.
            QTimer::singleShot(350, model, [model, deviceID] {
                if (model) {
                    model->replaceLight(std::nullopt, deviceID);
                }
            });
        });
    }
    // The slot takes the card over as its child, and it is the slot that goes into the list's
    // layout.
    state.slot = new CardSlot(card, entering, m_cards);
    return state.slot;
}

// Updates the existing cards in place and creates none. setRoom() calls it on its own, to show a
// choice before the bridge has answered.
void AddDevicesSheet::refreshCards()
{
    const auto rooms = m_connection->rooms();
    for (auto &[id, state] : m_cardStates) {
        const auto device = m_connection->device(id);
        if (!device) {
            continue;
        }
        const auto lights = device->serviceIds(ResourceType::light);
        const auto light = lights.empty() ? nullptr : m_connection->light(lights.front());
        if ((light != nullptr) != state.isLight) {
            // The connection came to know the device's light (or lost it): the card changes kind, in its place. Not
            // now: this may run inside a signal of one of the card's controls.
            QTimer::singleShot(0, this, [this, deviceID = id] {
                dropCard(deviceID);
                refresh();
            });
            // The other cards can wait: the postponed refresh() comes back here once the outdated
            // card is replaced.
            return;
        }
        // The field follows the bridge's name, also over an edit not sent.
        if (const std::string name = device->name(); name != state.shownName && state.name) {
            // Only a change on the bridge gets this far. If "Lamp" was shown and the bridge says
            // "Desk", the field turns to "Desk"; while it still says "Lamp", a half-typed name
            // stays.
            state.shownName = name;
            state.name->setText(qstr(name));
        }
        // The switch and the badge exist only on cards of lights, and both take their state from
        // the connection, so a change made elsewhere shows here too.
        if (light && state.power) {
            state.power->setOn(light->isOn());
            state.power->setTint(lightSwatch(*light, state.power->palette()));
        }
        if (light && state.badge) {
            state.badge->setLight(*light);
        }
        // The room menu follows the bridge (an automatic placement lands after the card was made), unless a change
        // of its own is on its way.
        if (!state.room) {
            continue;
        }
        QString roomID;
        // There are two levels: an outer value means that a move is on its way, and an empty inner
        // one that its goal is no room. Without this the menu would jump back to the old room
        // until the bridge had caught up.
        if (state.movingTo) {
            roomID = state.movingTo->has_value() ? qstr(**state.movingTo) : QString();
        } else {
            for (const pellanor::HueGroup &group : *rooms) {
                if (std::any_of(group.children.begin(), group.children.end(), [&](const auto &c) { return c.rid == id; })) {
                    roomID = qstr(group.id);
                }
            }
        }
        // The index is set from code here, and the blocker keeps it from being signalled as a
        // change.
        const QSignalBlocker blockRoom(state.room.data());
        // findData() gives -1 for a room the menu doesn't list, and the card then shows "No room"
        // at index 0.
        state.room->setCurrentIndex(std::max(state.room->findData(roomID), 0));
    }
}

bool AddDevicesSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cardsBar && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        // The scroll bar stands in the list's right padding, as an overlaid one would: the cards keep their width,
        // which their fixed columns fill, so none is cut once the list grows past the sheet.
        const int bar = event->type() == QEvent::Show ? m_cardsBar->sizeHint().width() : 0;
        // A bar 10 wide leaves a margin of 6; one of 14 or more leaves 2, so the cards never touch
        // it. When the bar hides, the margin is 16 again.
        m_cards->layout()->setContentsMargins(16, 16, std::max(16 - bar, 2), 16);
    }
    // Only Return and Enter in a card's name field are kept back. Other keys, and Return in other
    // fields, go on as usual, so Return in the serial field still reaches the default button.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            for (const auto &[id, state] : m_cardStates) {
                if (state.name == watched) {
                    const std::string deviceID = id; // the card may be rebuilt meanwhile
                    commitName(deviceID);
                    return true;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AddDevicesSheet::reportOnCard(const std::string &deviceID, const QString &prefix, const QString &failure)
{
    const auto found = m_cardStates.find(deviceID);
    // The answer may come after the device or its card has gone, in which case there is no line to
    // write to.
    if (found == m_cardStates.end() || !found->second.error) {
        return;
    }
    // One line for both actions: the latest outcome wins.
    found->second.error->setText(failure.isEmpty() ? QString() : prefix + failure);
    // An empty failure hides the line, so a success clears an earlier error and the card shrinks
    // back.
    found->second.error->setVisible(!failure.isEmpty());
}

void AddDevicesSheet::commitName(const std::string &deviceID)
{
    const auto found = m_cardStates.find(deviceID);
    if (found == m_cardStates.end() || !found->second.name || !m_connection) {
        return;
    }
    // Blanks at the ends go first and the cut to 32 characters comes after, so leading blanks
    // don't use up the limit.
    const QString wanted = pellanor::firstCharacters(
        pellanor::trimmed(found->second.name->text(), pellanor::Blanks::horizontalSpace), 32);
    const auto device = m_connection->device(deviceID);
    // An empty name or an unchanged one sends nothing. That lets setRoom() call this each time
    // without causing needless writes.
    if (wanted.isEmpty() || !device || wanted.toStdString() == device->name()) {
        return; // the field keeps its text; the bridge's name comes back into it when it changes
    }
    const QPointer<AddDevicesSheet> self(this);
    // The text is sent as cut, while the field keeps what was typed until the bridge reports a
    // different name.
    RoomMoves::rename(m_moves, deviceID, wanted.toStdString(), [self, deviceID](QString failure) {
        if (self) {
            self->reportOnCard(deviceID, u"Rename failed: "_s, failure);
        }
    });
}

void AddDevicesSheet::setRoom(const std::string &deviceID, std::optional<std::string> roomID)
{
    const auto found = m_cardStates.find(deviceID);
    if (found == m_cardStates.end()) {
        return;
    }
    commitName(deviceID); // a name being edited goes first
    // Set before refreshCards(), which would otherwise put the menu back to the room the
    // connection still reports.
    found->second.movingTo = roomID;
    refreshCards();
    const QPointer<AddDevicesSheet> self(this);
    move(deviceID, std::move(roomID), [self, deviceID](QString failure) {
        if (!self) {
            return;
        }
        self->reportOnCard(deviceID, u"Couldn't change room: "_s, failure);
        // Looked up again, because the card may have been remade during the move. With the mark
        // gone, the menu follows the bridge once more, and after a failure that is the room the
        // device is still in.
        if (const auto card = self->m_cardStates.find(deviceID); card != self->m_cardStates.end()) {
            card->second.movingTo.reset();
        }
        self->refreshCards();
    });
}

}
