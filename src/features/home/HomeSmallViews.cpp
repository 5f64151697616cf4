#include "features/home/HomeSmallViews.h"

#include <array>

#include <QActionGroup>
#include <QClipboard>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QVBoxLayout>

#include "features/home/HomeSettings.h"
#include "features/home/HomeSupport.h"
#include "pellanor/model/HueGroup.h"
#include "shared/DisplayText.h"
#include "shared/Theme.h"
#include "symbols/HueSymbols.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

HomeCard::HomeCard(const QString &title, const QString &symbol, QWidget *parent)
    : QFrame(parent)
    , m_titleLine(new QHBoxLayout)
    , m_column(new QVBoxLayout(this))
    , m_title(new QLabel(title, this))
{
    setObjectName(u"homeCard"_s);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(12);
    m_titleLine->setSpacing(6);
    if (!symbol.isEmpty()) {
        auto *icon = new QLabel(this);
        icon->setObjectName(u"homeCardSymbol"_s);
        icon->setPixmap(
            symbolPixmap(symbol, QSize(14, 14), Theme::color(Theme::secondaryLabel, palette()), devicePixelRatioF()));
        m_titleLine->addWidget(icon);
    }
    m_title->setObjectName(u"homeCardTitle"_s);
    m_title->setFont(textFont(TextStyle::headline, QFont::DemiBold));
    m_titleLine->addWidget(m_title);
    m_titleLine->addStretch(1);
    m_column->addLayout(m_titleLine);
}

void HomeCard::setAccessory(QWidget *accessory)
{
    delete m_accessory;
    m_accessory = accessory;
    if (accessory) {
        m_titleLine->addWidget(accessory);
    }
}

void HomeCard::setContent(QWidget *content)
{
    delete m_content;
    m_content = content;
    if (content) {
        m_column->addWidget(content);
    }
}

void HomeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setBrush(palette().color(QPalette::AlternateBase));
    painter.setPen(QPen(withAlpha(Theme::color(Theme::separator, palette()), 0.6), 1));
    painter.drawRoundedRect(box, 12, 12);
}

namespace HomeInfoRow
{

bool isShown(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

QString copyTitle(const QString &label)
{
    return u"Copy "_s + label;
}

QMenu *makeMenu(const QString &label, const QString &value, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QObject::connect(menu->addAction(menuText(copyTitle(label))), &QAction::triggered, menu,
        [value] { QGuiApplication::clipboard()->setText(value); });
    return menu;
}

bool add(QGridLayout &grid, int row, const QString &label, const std::optional<QString> &value, bool monospaced)
{
    if (!isShown(value)) {
        return false;
    }
    auto *name = new QLabel(label);
    name->setObjectName(u"homeInfoLabel"_s);
    name->setFont(textFont(TextStyle::callout));
    setTextRole(name, Theme::secondaryLabel);
    auto *text = new QLabel(*value);
    text->setObjectName(u"homeInfoValue"_s);
    text->setFont(monospaced ? monospacedFont(10) : textFont(TextStyle::callout));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->setWordWrap(true);
    for (QLabel *part : { name, text }) {
        part->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(part, &QWidget::customContextMenuRequested, part, [part, label, value = *value](QPoint at) {
            QMenu *menu = makeMenu(label, value, part);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(part->mapToGlobal(at));
        });
    }
    grid.addWidget(name, row, 0, Qt::AlignRight | Qt::AlignTop);
    // The whole column's width, so a wrapped value gets the height the row gives it.
    grid.addWidget(text, row, 1, Qt::AlignTop);
    return true;
}

}

std::pair<QColor, QColor> homeGroupIconColors(std::span<const QColor> colors)
{
    if (colors.empty()) {
        return { HomeNamedColors::yellow, HomeNamedColors::yellow };
    }
    return { colors.front(), colors.back() };
}

HomeGroupIcon::HomeGroupIcon(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    installControlAccessibility();
    setFixedSize(size, size);
}

void HomeGroupIcon::setGroup(const pellanor::HueGroup &group)
{
    const QString symbol = groupSymbol(group);
    if (symbol != m_symbol) {
        m_symbol = symbol;
        update();
    }
}

void HomeGroupIcon::setColors(std::vector<QColor> colors)
{
    if (colors != m_colors) {
        m_colors = std::move(colors);
        update();
    }
}

void HomeGroupIcon::setOn(bool on)
{
    if (on != m_on) {
        m_on = on;
        update();
    }
}

void HomeGroupIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, m_size, m_size);
    const double radius = 0.28 * m_size;
    painter.setPen(Qt::NoPen);
    QColor color = Theme::color(m_on ? Theme::labelOnTint : Theme::secondaryLabel, palette());
    if (m_on) {
        const auto [first, last] = homeGroupIconColors(m_colors);
        // Dark on the room's colours; on a deep or dim one, the least lighter mark that shows. A dim room's colours
        // are see-through, so the mark is held on them as they show over each face the icon may stand on.
        std::vector<QColor> shown;
        for (const QColor &face : controlFaces(palette())) {
            for (const QColor &tint : { first, last, mixed(first, last, 0.5) }) {
                shown.push_back(mixed(face, opaque(tint), tint.alphaF()));
            }
        }
        color = readableOn(color, shown, Theme::minimumSymbolContrast + 0.3);
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, first);
        fill.setColorAt(1, last);
        painter.setBrush(fill);
    } else {
        painter.setBrush(Theme::color(Theme::quaternaryLabel, palette()));
    }
    painter.drawRoundedRect(box, radius, radius);
    const double side = 0.44 * m_size;
    const QRectF glyph(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    paintSymbol(painter, m_symbol, glyph, color);
}

namespace HomeTransition
{

std::span<const Option> options()
{
    static const std::array<Option, 10> rows { {
        { -1, u"Default"_s },
        { 0, u"Instant"_s },
        { 400, u"0.4 s"_s },
        { 1000, u"1 s"_s },
        { 2000, u"2 s"_s },
        { 5000, u"5 s"_s },
        { 10000, u"10 s"_s },
        { 30000, u"30 s"_s },
        { 60000, u"1 min"_s },
        { 300000, u"5 min"_s },
    } };
    return rows;
}

QString label(int milliseconds)
{
    for (const Option &option : options()) {
        if (option.milliseconds == milliseconds) {
            return option.label;
        }
    }
    return QString::number(milliseconds) + u" ms"_s;
}

}

HomeTransitionMenu::HomeTransitionMenu(QSettings &settings, QWidget *parent)
    : QToolButton(parent)
    , m_settings(settings)
    , m_menu(new QMenu(this))
{
    setObjectName(u"homeTransitionMenu"_s);
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setFont(textFont(TextStyle::caption));
    setIcon(symbolIcon(u"timer"_s));
    setToolTip(u"Transition time used for brightness and colour changes"_s);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &HomeTransitionMenu::rebuildMenu);
    rebuildMenu();
}

void HomeTransitionMenu::refresh()
{
    setText(HomeTransition::label(settings::storedHomeTransitionMs(m_settings)));
}

void HomeTransitionMenu::rebuildMenu()
{
    m_menu->clear();
    m_menu->addSection(u"Transition"_s);
    auto *group = new QActionGroup(m_menu);
    group->setExclusive(true);
    const int stored = settings::storedHomeTransitionMs(m_settings);
    for (const HomeTransition::Option &option : HomeTransition::options()) {
        QAction *action = m_menu->addAction(menuText(option.label));
        action->setCheckable(true);
        action->setChecked(option.milliseconds == stored);
        action->setData(option.milliseconds);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, ms = option.milliseconds] {
            settings::homeTransitionMs.write(m_settings, ms);
            refresh();
        });
    }
    refresh();
}

}
