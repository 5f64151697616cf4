/*
 * Supplies the building blocks of an inspector page: a collapsible section with its clickable
 * title row, a tinted notice, a scrolling column to lay them on, and a helper that keeps an
 * editor's light current. In a section the collapsed flag is read once at construction; after that
 * a click on the title row flips it, writes it to the settings and lets apply() push it to the
 * header, the body and the accessory together. The painted parts take their colours from the
 * palette when they draw, while the notice's icon is a finished pixmap that has to be made again
 * when the palette changes.
 */
#include "shared/HomeInspectorSection.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/DisplayText.h"
#include "shared/Separator.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

constexpr int rowPadding = 9;
// This width, symbolWidth and spacing are used by both sizeHint() and paintEvent(), so a change
// moves the drawing and the requested width together.
constexpr int chevronWidth = 10;
constexpr int symbolWidth = 18;
constexpr int spacing = 6;

}

HomeInspectorSectionHeader::HomeInspectorSectionHeader(QString title, QString symbol, QWidget *parent)
    : QAbstractButton(parent)
    , m_title(std::move(title))
    , m_symbol(std::move(symbol))
{
    // Reads m_title because the parameter has already been moved from.
    setText(menuText(m_title)); // an "&" in a title ("Signal & identify") marks no mnemonic
    setFont(textFont(TextStyle::headline));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// On screen the state shows only in the chevron's rotation, so the accessible name spells it out,
// as in "Signal & identify, collapsed". It uses the undoubled title.
void HomeInspectorSectionHeader::setExpanded(bool expanded)
{
    m_expanded = expanded;
    setAccessibleName(m_title + (expanded ? u", expanded"_s : u", collapsed"_s));
    update();
}

QSize HomeInspectorSectionHeader::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The parts before the title add up to 10 + 6 + 18 + 6 = 40, which is where paintEvent()
    // starts the text.
    const int width = chevronWidth + spacing + symbolWidth + spacing + metrics.horizontalAdvance(m_title);
    return { width, std::max(22, metrics.height()) };
}

// Equal to the hint, so a layout that respects minimum sizes does not squeeze the title.
QSize HomeInspectorSectionHeader::minimumSizeHint() const
{
    return sizeHint();
}

void HomeInspectorSectionHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    const QRectF chevron(0, (area.height() - chevronWidth) / 2, chevronWidth, chevronWidth);
    painter.save();
    // With the origin at the chevron's centre the rotation turns it in place, from pointing right
    // to pointing down. The restore below keeps the transform away from the symbol and title.
    painter.translate(chevron.center());
    painter.rotate(m_expanded ? 90 : 0);
    paintSymbol(painter, u"chevron.right", QRectF(-chevronWidth / 2.0, -chevronWidth / 2.0, chevronWidth, chevronWidth),
        Theme::color(Theme::tertiaryLabel, palette()));
    painter.restore();
    const QRectF symbol(chevronWidth + spacing, (area.height() - 16) / 2, symbolWidth, 16);
    paintSymbol(painter, m_symbol, symbol, Theme::color(Theme::secondaryLabel, palette()));
    const QRectF title(symbol.right() + spacing, 0, area.width() - symbol.right() - spacing, area.height());
    painter.setPen(Theme::color(Theme::label, palette()));
    painter.setFont(font());
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, m_title);
}

// The settings object is held by reference and written on each toggle, so it must outlive the
// section.
HomeInspectorSection::HomeInspectorSection(const QString &title, const QString &symbol,
    pellanor::Setting<bool> collapsed, QSettings &settings, QWidget *content, QWidget *accessory, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_collapsed(std::move(collapsed))
    , m_settings(settings)
    , m_accessory(accessory)
    , m_content(content)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto *divider = separatorLine(Qt::Horizontal, this);
    stack->addWidget(divider);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, rowPadding, 0, rowPadding);
    row->setSpacing(spacing);
    m_header = new HomeInspectorSectionHeader(title, symbol, this);
    m_header->setObjectName(u"sectionHeader"_s);
    row->addWidget(m_header, 1);
    if (m_accessory) {
        m_accessory->setParent(this);
        row->addWidget(m_accessory);
    }
    stack->addLayout(row);

    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    // The gap below the content belongs to the body, so it disappears with the body when the
    // section collapses.
    body->setContentsMargins(0, 0, 0, 14);
    body->setSpacing(10);
    if (m_content) {
        body->addWidget(m_content);
    }
    stack->addWidget(m_body);

    connect(m_header, &QAbstractButton::clicked, this, &HomeInspectorSection::toggle);
    // Comes last because apply() uses the header and body without checking that they exist.
    m_collapsedNow = m_collapsed.read(m_settings);
    apply();
}

// Other sections already built on the same key keep their state, since the stored flag is read
// only in the constructor.
void HomeInspectorSection::toggle()
{
    m_collapsedNow = !m_collapsedNow;
    m_collapsed.write(m_settings, m_collapsedNow);
    apply();
}

void HomeInspectorSection::apply()
{
    m_header->setExpanded(!m_collapsedNow);
    // A hidden widget takes no room in the layout, so a collapsed section shrinks to its divider
    // and title row.
    m_body->setVisible(!m_collapsedNow);
    if (m_accessory) {
        m_accessory->setVisible(!m_collapsedNow);
    }
}

HomeBanner::HomeBanner(QString symbol, Theme::Role tint, const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_symbol(std::move(symbol))
    , m_tint(tint)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(14, 14);
    row->addWidget(m_icon, 0, Qt::AlignTop);
    m_text = new QLabel(text, this);
    m_text->setObjectName(u"bannerText"_s);
    m_text->setWordWrap(true);
    // Plain text shows characters such as "<" as they are instead of reading them as markup.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(textFont(TextStyle::caption));
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(m_text, 1, Qt::AlignTop);
    refreshIcon();
}

void HomeBanner::setText(const QString &text)
{
    m_text->setText(text);
}

QString HomeBanner::text() const
{
    return m_text->text();
}

// The tint is baked into the pixmap, unlike the background, which paintEvent() colours afresh each
// time.
void HomeBanner::refreshIcon()
{
    m_icon->setPixmap(symbolPixmap(m_symbol, QSize(14, 14), Theme::color(m_tint, palette()), devicePixelRatioF()));
}

void HomeBanner::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        refreshIcon();
    }
}

void HomeBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(Theme::color(m_tint, palette()), 0.12));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

QVBoxLayout *homeInspectorPage(QWidget *owner, QScrollArea *&scroll)
{
    scroll = new QScrollArea(owner);
    scroll->setAccessibleName(QStringLiteral("Inspector")); // a caller may name what it inspects
    // The page follows the viewport's width, so wrapping captions reflow; this matters because
    // there is no horizontal scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *page = new QWidget(scroll);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    // The page gets its layout before it is handed over, as QScrollArea requires.
    scroll->setWidget(page);
    return column;
}

// The light is captured by reference and overwritten in place, so it must stay valid as long as
// the owner can receive the signal. The QPointer covers a bridge destroyed earlier. When the
// bridge or its copy of the light is gone, the last values stay and the refresh still runs.
void homeFollowLight(QWidget *owner, pellanor::BridgeConnection &bridge,
    const std::vector<pellanor::ResourceType> &types, pellanor::Light &light, std::function<void()> refresh)
{
    auto *watcher = new pellanor::ConnectionWatcher(bridge, types, {}, owner);
    QObject::connect(watcher, &pellanor::ConnectionWatcher::changed, owner,
        [bridge = QPointer<pellanor::BridgeConnection>(&bridge), &light, refresh = std::move(refresh)] {
            if (bridge) {
                if (const auto stored = bridge->light(light.id)) {
                    light = *stored;
                }
            }
            refresh();
        });
}

}
