/*
 * Draws the small pieces the automation views are built from and keeps them current. Most widgets
 * hold plain values, size themselves from these and paint with theme colours looked up from the
 * palette at that moment, so a palette change needs no stored colours renewed; rich text is the
 * exception and is rendered again. Other helpers follow the datastore or the clock for as long as
 * a given widget or object lives. The texts for unread lists and the failure bar both ask the
 * store for its read state each time.
 */
#include "features/automation/AutomationViews.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "pellanor/core/Text.h"
#include "pellanor/v1/V1Datastore.h"
#include "shared/Buttons.h"
#include "shared/KeptPlace.h"
#include "shared/SymbolView.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::V1Issue;
using pellanor::V1Phrase;

namespace vantrelisk
{

namespace
{

// Books a single call one step ahead, and each call books the next, so the chain goes on only
// while the context lives. The clock is held by reference and must outlive the calls booked on it.
void tickAfterStep(pellanor::Clock &clock, QPointer<QObject> context, std::shared_ptr<std::function<void()>> tick)
{
    clock.callAt(clock.now() + relativeTimeStep, context, [&clock, context, tick] {
        (*tick)();
        // Looked at after the tick, since the tick itself may have deleted the context; the
        // guarded pointer is then null and the chain ends.
        if (context) {
            tickAfterStep(clock, context, tick);
        }
    });
}

}

namespace
{

// Flattens what the pickers depend on into one string, so two snapshots can be compared with a
// single test. Anything not added here, however it changes, doesn't cause a remake; a picker that
// shows another field needs it added. A change of order counts as a change too.
std::string pickerLists(const pellanor::V1Snapshot &snapshot)
{
    std::string lists;
    const auto add = [&lists](std::string_view text) {
        lists += text;
        // A mark after each field keeps the borders: without it, "ab" then "c" would read the same
        // as "a" then "bc". A second mark keeps the four lists apart.
        lists += '\x1f';
    };
    for (const pellanor::V1Sensor &sensor : snapshot.sensors) {
        add(sensor.id);
        add(sensor.name.view());
        add(sensor.type.view());
    }
    lists += '\x1e';
    for (const pellanor::V1Group &group : snapshot.groups) {
        add(group.id);
        add(group.name);
        add(group.type);
        for (const std::string &light : group.lights) {
            add(light);
        }
    }
    lists += '\x1e';
    for (const pellanor::V1Scene &scene : snapshot.scenes) {
        add(scene.id);
        add(scene.name);
        // A scene without a group still adds an empty field, so the fields after it keep their
        // places.
        add(scene.group.value_or(std::string()));
    }
    lists += '\x1e';
    for (const pellanor::V1Light &light : snapshot.lights) {
        add(light.id);
        add(light.name);
    }
    return lists;
}

// Decides on each snapshot whether an editor needs only its light update or a full remake of its
// pickers. It is shared by the store's connection and any pending timer, which is why follow is
// handed the pointer to itself.
struct StoreFollower
{
    QPointer<QWidget> editor;
    QPointer<pellanor::V1Datastore> store;
    std::function<void()> always;
    std::function<void()> remake;
    std::string lists;
    bool waiting = false;

    void follow(const std::shared_ptr<StoreFollower> &self)
    {
        if (!editor || !store) {
            return;
        }
        // While a remake waits for a popup, the light update is held back too; the timer clears
        // the flag before it calls again, so the update then runs once for all the snapshots in
        // between.
        if (!waiting) {
            always();
        }
        std::string now = pickerLists(store->snapshot());
        if (now == lists) {
            return;
        }
        // A remake would replace controls under an open menu, so it is put off and tried again
        // every 250 ms until no popup is open. The flag keeps this to one timer at a time. The old
        // lists stay stored meanwhile, so if the change is undone before the popup closes, no
        // remake follows.
        if (QApplication::activePopupWidget()) {
            if (!waiting) {
                waiting = true;
                QTimer::singleShot(popupWait, editor, [self] {
                    self->waiting = false;
                    self->follow(self);
                });
            }
            return;
        }
        // Stored before the call, so a snapshot that arrives during the remake is compared with
        // the new lists.
        lists = std::move(now);
        remake();
    }

    static constexpr std::chrono::milliseconds popupWait { 250 };
};

}

void followStoreInPlace(
    QWidget *editor, pellanor::V1Datastore &store, std::function<void()> always, std::function<void()> remake)
{
    // The lists are taken now as the starting point, so call this while the editor's pickers still
    // match the store's current snapshot; a difference from before this call would go unseen.
    auto follower = std::make_shared<StoreFollower>(StoreFollower { .editor = editor,
        .store = &store,
        .always = std::move(always),
        .remake = std::move(remake),
        .lists = pickerLists(store.snapshot()),
        .waiting = false });
    // The editor is the connection's context, so Qt drops the connection, and its hold on the
    // follower, when the editor is deleted.
    QObject::connect(
        &store, &pellanor::V1Datastore::snapshotChanged, editor, [follower] { follower->follow(follower); });
}

void tickWithClock(pellanor::Clock &clock, QObject *context, std::function<void()> tick)
{
    // One function serves both the jump handler and the chain of steps, so it is shared, not
    // copied. The first regular tick comes a step from now; the caller shows the starting state
    // itself.
    auto shared = std::make_shared<std::function<void()>>(std::move(tick));
    clock.whenWallJumps(context, [shared] { (*shared)(); });
    tickAfterStep(clock, QPointer(context), shared);
}

QColor phraseColor(V1Phrase::Kind kind, const QPalette &palette)
{
    // Phrases stand on a card, or on an action's faint box over it, which lifts the face a little: held on both.
    const QColor box = withAlpha(Theme::color(Theme::secondaryLabel, palette), 0.06);
    switch (kind) {
    // Text and names leave the switch and take the label's ink at the end; a name is set apart by
    // its weight in phrasesHtml.
    case V1Phrase::Kind::text:
    case V1Phrase::Kind::name:
        break;
    case V1Phrase::Kind::value:
        // The accent is a fill colour; on a dark grey face it reads about 1.6:1.
        return inkOnFaintFill(Theme::color(Theme::link, palette), box, palette);
    case V1Phrase::Kind::warning:
        return inkOnFaintFill(Theme::color(Theme::orange, palette), box, palette);
    }
    return inkOnFaintFill(Theme::color(Theme::label, palette), box, palette);
}

QString phrasesHtml(const pellanor::V1Phrases &phrases, const QPalette &palette)
{
    QString html;
    for (const V1Phrase &phrase : phrases) {
        if (phrase.string.empty()) {
            continue;
        }
        // Names may hold markup characters: "Hall & Stairs" has to become "Hall &amp; Stairs"
        // before it goes into HTML.
        const QString text = pellanor::toQString(phrase.string).toHtmlEscaped();
        const QString color = phraseColor(phrase.kind, palette).name(QColor::HexArgb);
        if (phrase.kind == V1Phrase::Kind::name) {
            // Both arguments go into one arg call, which fills the places in a single pass. Two
            // calls in a row would replace a "%2" that happened to stand in the first text.
            html += u"<span style=\"font-weight:600; color:%1\">%2</span>"_s.arg(color, text);
        } else if (phrase.kind == V1Phrase::Kind::text) {
            // Plain text gets no span and is drawn in the widget's own text colour.
            html += text;
        } else {
            html += u"<span style=\"color:%1\">%2</span>"_s.arg(color, text);
        }
    }
    return html;
}

AutoPhraseText::AutoPhraseText(pellanor::V1Phrases phrases, const QFont &font, QWidget *parent)
    : QLabel(parent)
    , m_phrases(std::move(phrases))
{
    setFont(font);
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    render();
}

void AutoPhraseText::setPhrases(pellanor::V1Phrases phrases)
{
    m_phrases = std::move(phrases);
    render();
}

// The colours are written into the HTML, so the label can't follow a new palette by itself and has
// to be rendered again.
void AutoPhraseText::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        render();
    }
}

void AutoPhraseText::render()
{
    const QString html = phrasesHtml(m_phrases, palette());
    // Unchanged HTML is not set again, which spares the label a new layout.
    if (html != text()) {
        setText(html);
    }
}

AutoCard::AutoCard(const QString &title, const QString &symbol, QWidget *content, QWidget *parent)
    : QWidget(parent)
    , m_content(content)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    // The symbol belongs to the header, so a card without a title shows no symbol either.
    if (!title.isEmpty()) {
        m_header = new QWidget(this);
        auto *row = new QHBoxLayout(m_header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        if (!symbol.isEmpty()) {
            auto *icon = new SymbolView(symbol, QSize(14, 14), Theme::secondaryLabel, m_header);
            row->addWidget(icon);
        }
        auto *label = new QLabel(title, m_header);
        label->setTextFormat(Qt::PlainText);
        label->setFont(textFont(TextStyle::headline, QFont::DemiBold));
        row->addWidget(label, 1);
        layout->addWidget(m_header);
    }
    if (m_content) {
        // The card becomes the content's parent and deletes it along with itself. Null content
        // gives a card with at most a header.
        m_content->setParent(this);
        layout->addWidget(m_content);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void AutoCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, a pen 1 wide covers exactly the outermost pixel and the
    // straight edges stay sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.setPen(QPen(
        withAlpha(Theme::color(Theme::separator, palette()), 0.6),
        1));
    painter.drawRoundedRect(box, radius, radius);
}

namespace
{

constexpr int chipPadX = 6;
constexpr int chipPadY = 2;
constexpr int chipSpacing = 3;

QFont chipFont()
{
    return textFont(TextStyle::caption, QFont::Medium);
}

}

AutoChip::AutoChip(const QString &text, const QString &symbol, Theme::Role tint, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_symbol(symbol)
    , m_tint(tint)
{
    setFont(chipFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Adds up what paintEvent lays out, so the two must change together. For text 40 wide in a font 14
// high, with a symbol: 40 + 12 + 1 + 14 + 3 = 70 wide and 14 + 4 = 18 high.
QSize AutoChip::sizeHint() const
{
    const QFontMetricsF metrics(font());
    double width = metrics.horizontalAdvance(m_text) + 2 * chipPadX + 1; // a pixel so rounding never elides
    if (!m_symbol.isEmpty()) {
        width += metrics.height() + chipSpacing;
    }
    return { int(std::ceil(width)), int(std::ceil(metrics.height())) + 2 * chipPadY };
}

void AutoChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ChipColors colors = chipColors(Theme::color(m_tint, palette()), palette());
    const QColor tint = colors.text;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.fill);
    painter.drawPath(capsulePath(QRectF(rect())));
    const QFontMetricsF metrics(font());
    double x = chipPadX;
    if (!m_symbol.isEmpty()) {
        const double side = metrics.height();
        paintSymbol(painter, m_symbol, QRectF(x, (height() - side) / 2.0, side, side), tint);
        x += side + chipSpacing;
    }
    painter.setPen(tint);
    painter.setFont(font());
    // The text gets what is left after the symbol and the right padding: in a chip 70 wide with a
    // symbol 14 wide, x is 23 and the box is 41, enough for text of 40. A narrower chip cuts the
    // text short with an ellipsis.
    const QRectF textBox(x, 0, width() - x - chipPadX, height());
    painter.drawText(
        textBox, Qt::AlignVCenter | Qt::AlignLeft, metrics.elidedText(m_text, Qt::ElideRight, textBox.width() + 0.5));
}

// Any status other than these two, an empty one included, is shown in red.
Theme::Role statusDotRole(const QString &status)
{
    if (status == u"enabled"_s) {
        return Theme::green;
    }
    if (status == u"disabled"_s) {
        return Theme::gray;
    }
    return Theme::red;
}

AutoStatusDot::AutoStatusDot(const QString &status, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
{
    setSymbolHelp(this, status.isEmpty() ? QString() : status);
    setFixedSize(8, 8);
}

void AutoStatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(role(), palette()));
    painter.drawEllipse(QRectF(rect()));
}

bool capacityIsHigh(std::int64_t used, std::int64_t limit)
{
    // Exactly 85 percent is not high: 170 of 200 is not, 171 is. With a limit of 0 and something
    // used, the quotient is infinite and counts as high.
    const double quotient = double(used) / double(limit); // 0 / 0 is no number, and no number is not above 0.85
    return quotient > 0.85;
}

AutoCapacityGauge::AutoCapacityGauge(std::int64_t used, std::int64_t limit, const QString &label, QWidget *parent)
    : QWidget(parent)
    , m_used(used)
    , m_limit(std::max<std::int64_t>(limit, 0))
    , m_label(label)
{
    setFont(textFont(TextStyle::caption));
    setToolTip(u"The bridge allows up to %1 %2."_s.arg(m_limit).arg(m_label));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text()); // the drawn text, for those who cannot see it
}

// A new number can change the width of the text, as from 99 to 100, so the layout is told as well
// as the painter, and the accessible name is kept equal to the drawn text.
void AutoCapacityGauge::setUsed(std::int64_t used)
{
    if (used != m_used) {
        m_used = used;
        setAccessibleName(text());
        updateGeometry();
        update();
    }
}

QString AutoCapacityGauge::text() const
{
    return u"%1 / %2 %3"_s.arg(m_used).arg(m_limit).arg(m_label);
}

// Share of the bar to fill, from 0 to 1. Without a limit the bar is full as soon as anything is
// used, which also avoids dividing by 0. Use beyond the limit stays at 1, so 250 of 200 fills the
// bar and no more, while the text still says 250.
double AutoCapacityGauge::fraction() const
{
    if (m_limit <= 0) {
        return m_used > 0 ? 1.0 : 0.0;
    }
    return std::clamp(double(std::min(m_used, m_limit)) / double(m_limit), 0.0, 1.0);
}

namespace
{

constexpr int gaugeSpacing = 6;
constexpr double gaugeBarHeight = 6;

QFont tabularFont(const QFont &font)
{
    return figureFontLike(font);
}

}

QSize AutoCapacityGauge::sizeHint() const
{
    // Measured in the same font that paintEvent draws with; a different one here could cut the
    // text off.
    const QFontMetrics metrics(tabularFont(font()));
    return { barWidth + gaugeSpacing + metrics.horizontalAdvance(text()) + 2, std::max(metrics.height(), 12) };
}

void AutoCapacityGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar(0, (height() - gaugeBarHeight) / 2.0, barWidth, gaugeBarHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::color(Theme::quaternaryLabel, palette()));
    painter.drawPath(capsulePath(bar));
    if (fraction() > 0) {
        QRectF filled = bar;
        // The filled part is never narrower than the bar is high, 6, so the smallest use still
        // shows as a round dot. At 0 nothing is filled.
        filled.setWidth(std::max(bar.height(), bar.width() * fraction()));
        painter.setBrush(Theme::color(tint(), palette()));
        painter.drawPath(capsulePath(filled));
    }
    painter.setFont(tabularFont(font()));
    painter.setPen(Theme::color(Theme::secondaryLabel, palette()));
    painter.drawText(QRectF(barWidth + gaugeSpacing, 0, width() - barWidth - gaugeSpacing, height()),
        Qt::AlignVCenter | Qt::AlignLeft, text());
}

std::vector<V1Issue> orderedIssues(std::vector<V1Issue> issues)
{
    // Higher severity comes first, by the order of the enumerators. The sort is stable, so issues
    // of equal severity keep the order they were given in.
    std::ranges::stable_sort(issues, [](const V1Issue &a, const V1Issue &b) { return a.severity > b.severity; });
    return issues;
}

AutoIssuesList::AutoIssuesList(std::vector<V1Issue> issues, QWidget *parent)
    : QWidget(parent)
    , m_rows(new QVBoxLayout(this))
{
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    setIssues(std::move(issues));
}

void AutoIssuesList::setIssues(std::vector<V1Issue> issues)
{
    issues = orderedIssues(std::move(issues));
    // Compared after sorting, so the same issues don't rebuild the rows just because those of
    // different severity arrived in another order.
    if (issues == m_issues && (m_rows->count() > 0 || issues.empty())) {
        return;
    }
    // Made before the first row goes and destroyed on return, so it spans the whole rebuild.
    const KeptPlace kept(*this);
    m_issues = std::move(issues);
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // A layout item doesn't own its widget, so after takeAt both have to be deleted, the
        // widget first, while the item can still name it.
        delete item->widget();
        delete item;
    }
    for (const V1Issue &issue : m_issues) {
        const bool error = issue.severity == V1Issue::Severity::error;
        const Theme::Role role = error ? Theme::red : Theme::orange;
        auto *row = new QWidget(this);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        auto *icon = new SymbolView(
            error ? u"xmark.octagon.fill"_s : u"exclamationmark.triangle.fill"_s, QSize(12, 12), role, row);
        auto *text = new QLabel(pellanor::toQString(issue.message), row);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setFont(textFont(TextStyle::caption));
        setTextRole(text, role);
        // Held at the top, the icon stays beside the first line when a long message wraps.
        layout->addWidget(icon, 0, Qt::AlignTop);
        layout->addWidget(text, 1);
        m_rows->addWidget(row);
    }
    // An emptied list is hidden, so the layout around it leaves no gap.
    setVisible(!m_issues.empty());
}

AutoPaletteDots::AutoPaletteDots(std::vector<QColor> colors, QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setColors(std::move(colors));
}

void AutoPaletteDots::setColors(std::vector<QColor> colors)
{
    // Colours past the limit are dropped here, so the size and the painting need no check of their
    // own.
    if (colors.size() > maxDots) {
        colors.resize(maxDots);
    }
    m_colors = std::move(colors);
    updateGeometry();
    update();
}

QSize AutoPaletteDots::sizeHint() const
{
    const int count = int(m_colors.size());
    // Each dot after the first covers part of the one before, so three dots take three widths less
    // two overlaps. Without the case for none, the formula would give one overlap of width for an
    // empty row.
    return { count == 0 ? 0 : count * dotSize - (count - 1) * overlap, dotSize };
}

void AutoPaletteDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double top = (height() - dotSize) / 2.0;
    for (std::size_t i = 0; i < m_colors.size(); ++i) {
        // Dots start one width less an overlap apart, which makes the last one end just where
        // sizeHint says. Later dots are painted over earlier ones.
        const QRectF circle(double(i) * (dotSize - overlap), top, dotSize, dotSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colors[i]);
        painter.drawEllipse(circle);
        painter.setPen(QPen(withAlpha(Theme::color(Theme::shadow, palette()), 0.15), 1.0)); // the dots' faint rim
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

AutoSymbolTile::AutoSymbolTile(QString symbol, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
{
    setFixedSize(36, 36);
}

void AutoSymbolTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(square, withAlpha(Theme::color(Theme::label, palette()), 0.06));
    // Inset by 9 on each side, the 36 wide tile leaves an 18 by 18 square for the symbol.
    paintSymbol(
        painter, m_symbol, QRectF(rect()).adjusted(9, 9, -9, -9), Theme::color(Theme::secondaryLabel, palette()));
}

bool v1StateUnknown(const pellanor::V1Datastore &store, unsigned lists)
{
    return !store.wasRead(lists);
}

namespace
{

// What the sentences call the first list of `lists` that was never read (with none, the first of `lists`); `brief`
// for a row's one line.
QString unreadListName(const pellanor::V1Datastore &store, unsigned lists, bool brief = false)
{
    using Store = pellanor::V1Datastore;
    unsigned unread = 0;
    // The order here decides which list is named when several are unread; the search stops at the
    // first.
    for (const Store::List list :
        { Store::rulesList, Store::schedulesList, Store::sensorsList, Store::linksList, Store::restList }) {
        if ((lists & list) && !store.wasRead(list)) {
            unread = list;
            break;
        }
    }
    // With nothing unread, x & (~x + 1) keeps the lowest set bit: 6 gives 2. Rules have no case of
    // their own and are covered by the default, as is an empty set of lists.
    switch (unread ? unread : lists & (~lists + 1)) {
    case Store::schedulesList:
        return u"schedules"_s;
    case Store::sensorsList:
        return u"sensors"_s;
    case Store::linksList:
        return brief ? u"links"_s : u"resource links"_s;
    case Store::restList:
        return brief ? u"rooms"_s : u"rooms, lights and scenes"_s;
    default:
        return u"rules"_s;
    }
}

QString capitalised(QString text)
{
    // Guards the access to the first character, which an empty string doesn't have.
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

}

QString v1UnknownText(const pellanor::V1Datastore &store, unsigned lists)
{
    const QString name = unreadListName(store, lists);
    // The failure is told only while no read is under way. During a retry an error may still be
    // stored, and the text goes back to saying that the list is being read.
    if (store.readError(lists) && !store.isLoading()) {
        return u"Not known: the bridge's "_s + name + u" couldn't be read."_s;
    }
    return u"Reading the bridge's "_s + name + u"\u2026"_s;
}

QString v1UnknownShortText(const pellanor::V1Datastore &store, unsigned lists)
{
    const QString name = unreadListName(store, lists, true);
    if (store.readError(lists) && !store.isLoading()) {
        return capitalised(name) + u" couldn't be read"_s;
    }
    return u"Reading "_s + name + u"\u2026"_s;
}

// A bar with the read error of the given lists and a button to try again. It keeps a reference to
// the store, which must outlive it.
AutoLoadFailure::AutoLoadFailure(pellanor::V1Datastore &store, unsigned lists, QString what, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_lists(lists)
    , m_what(std::move(what))
{
    setObjectName(u"autoLoadFailure"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    row->addWidget(new SymbolView(u"exclamationmark.triangle"_s, QSize(14, 14), Theme::orange, this), 0, Qt::AlignTop);
    m_text = new QLabel(this);
    m_text->setObjectName(u"autoLoadFailureText"_s);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(textFont(TextStyle::caption));
    setTextRole(m_text, Theme::label);
    row->addWidget(m_text, 1);
    m_retry = new QPushButton(u"Retry"_s, this);
    m_retry->setObjectName(u"autoLoadRetry"_s);
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    connect(m_retry, &QPushButton::clicked, this, [this] { m_store.refresh(); });
    // Both signals lead to the same slot, which asks the store for everything anew, so the order
    // in which they arrive doesn't matter.
    connect(&m_store, &pellanor::V1Datastore::readStateChanged, this, &AutoLoadFailure::follow);
    connect(&m_store, &pellanor::V1Datastore::isLoadingChanged, this, &AutoLoadFailure::follow);
    // Sets the starting state, since a failure from before this bar was made sends no further
    // signal.
    follow();
}

void AutoLoadFailure::follow()
{
    const std::optional<QString> error = m_store.readError(m_lists);
    m_text->setText(error ? m_what + u' ' + *error : QString());
    // Retry is off while a load runs, so a second click can't ask for another. If the error
    // remains stored meanwhile, the bar stays in view with its button disabled, and it hides once
    // the store reports no error.
    m_retry->setEnabled(!m_store.isLoading());
    setVisible(error.has_value());
}

}
