/*
 * Shows the current bridge as a button in the main window and opens a menu to choose, repair, add
 * or remove bridges. Data flows one way: a connection is reduced to plain BridgeFacts, these
 * become the texts of a PickerFace, and refresh puts the face into the child widgets. A watcher on
 * the current connection triggers refresh, and followCurrent replaces that watcher whenever the
 * model's selection or list changes. The menu is filled anew at each opening, and its entries
 * mostly just set state on the model.
 */
#include "app/BridgePicker.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>

#include "app/AppStyle.h"
#include "app/BridgeProblemActions.h"
#include "pellanor/core/Text.h"
#include "shared/BridgeGlyph.h"
#include "shared/Buttons.h"
#include "shared/DisplayText.h"
#include "shared/ElidedLabel.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::toQString;
using Kind = BridgeConnection::Status::Kind;

namespace vantrelisk
{

namespace
{

// One bridge in the menu: a check mark, the name and a second line.
class BridgeMenuRow final : public QWidget
{
public:
    // The check mark is read from the action once, here, so the action must have its checked state
    // before the row is made.
    BridgeMenuRow(QAction *action, const QString &name, const QString &subtitle, QWidget *parent)
        : QWidget(parent)
        , m_action(action)
    {
        setMouseTracking(true);
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(8, 3, 16, 3);
        layout->setSpacing(6);
        auto *check = new QLabel(this);
        check->setFixedWidth(14);
        check->setText(action->isChecked() ? u"\u2713"_s : QString());
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *title = new QLabel(name, this);
        auto *second = new QLabel(subtitle, this);
        title->setTextFormat(Qt::PlainText);
        second->setTextFormat(Qt::PlainText);
        second->setFont(textFont(TextStyle::caption));
        setTextRole(second, Theme::secondaryLabel);
        texts->addWidget(title);
        texts->addWidget(second);
        layout->addWidget(check);
        layout->addLayout(texts, 1);
        if (auto *menu = qobject_cast<QMenu *>(parent)) {
            // Keyboard navigation moves the menu's active action without touching this row.
            connect(menu, &QMenu::hovered, this, qOverload<>(&QWidget::update));
        }
    }

protected:
    // Highlights the row for the pointer or for the keyboard, whose position only the menu's
    // active action tells.
    void paintEvent(QPaintEvent *) override
    {
        const auto *menu = qobject_cast<const QMenu *>(parentWidget());
        if (underMouse() || (menu && menu->activeAction() == m_action)) {
            QPainter painter(this);
            painter.fillRect(rect(), withAlpha(Theme::color(Theme::accent, palette()), 0.25));
        }
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
    // The row handles the release itself and does not pass it on to the menu, so it has to trigger
    // the action and close the menu on its own.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            return;
        }
        // Taken before the trigger, whose handlers may delete the menu or this row. After the
        // trigger only this local pointer is used, no member.
        QPointer<QWidget> menu = parentWidget();
        m_action->trigger();
        if (menu) {
            menu->close();
        }
    }

private:
    QAction *m_action;
};

}

// The problem matters only for a failed connection, where a rejected key asks for pairing instead
// of a plain failure. The switch has no default, so a compiler can warn about a kind that is added
// later; the empty text after it serves values outside the enum.
QString shortStatus(const BridgeConnection::Status &status, std::optional<BridgeConnection::Problem> problem)
{
    switch (status.kind()) {
    case Kind::reconnecting:
        return u"Can't connect \u00b7 retrying"_s;
    case Kind::failed:
        return problem == BridgeConnection::Problem::keyRejected ? u"Needs pairing again"_s : u"Can't connect"_s;
    case Kind::disconnected:
        return u"Disconnected"_s;
    case Kind::connecting:
        return u"Connecting\u2026"_s;
    case Kind::connected:
        return u"Connected"_s;
    }
    return {};
}

// Copies what the texts need out of the live connection, so the functions below can work on plain
// values without a bridge.
BridgeFacts bridgeFacts(BridgeConnection &bridge)
{
    return BridgeFacts { .name = toQString(bridge.info().name),
        .host = toQString(bridge.info().host),
        .status = bridge.status(),
        .problem = bridge.problem(),
        .isPro = bridge.isBridgePro(),
        // Counted, not listed: the sorted list of every light is made anew after each change of any light, and the
        // picker follows every such change.
        .lights = bridge.bucket(pellanor::ResourceType::light).count(),
        .rooms = bridge.rooms()->size() };
}

// Counts are shown only while connected, for example "12 lights · 3 rooms"; otherwise the short
// status takes their place. Without a bridge the status stays unset, which the glyph is handed as
// such.
PickerFace pickerFace(const std::optional<BridgeFacts> &current)
{
    if (!current) {
        return PickerFace { .name = u"No Bridge"_s,
            .summary = u"Add a bridge to begin"_s,
            .accessibleName = u"Bridge: none"_s,
            .status = std::nullopt,
            .isPro = false };
    }
    const QString summary = current->status.isConnected()
        ? u"%1 lights \u00b7 %2 rooms"_s.arg(current->lights).arg(current->rooms)
        : shortStatus(current->status, current->problem);
    return PickerFace { .name = current->name,
        .summary = summary,
        .accessibleName = u"Bridge: "_s + current->name,
        .status = current->status,
        .isPro = current->isPro };
}

PickerFace pickerFace(BridgeConnection *current)
{
    return pickerFace(current ? std::optional(bridgeFacts(*current)) : std::nullopt);
}

// The host is appended after arg() has run, so a percent sign in it cannot be taken for a
// placeholder. A bridge that is not connected shows the status's own label here, not the picker's
// short form.
QString bridgeMenuSubtitle(const BridgeFacts &bridge)
{
    if (bridge.status.isConnected()) {
        return u"%1 lights \u00b7 "_s.arg(bridge.lights) + bridge.host;
    }
    return bridge.status.label();
}

QString bridgeMenuSubtitle(BridgeConnection &bridge)
{
    return bridgeMenuSubtitle(bridgeFacts(bridge));
}

// Handlers run after this function has returned, perhaps after a bridge is gone. They therefore
// hold copied ids or guarded pointers, and never a plain pointer to a connection.
void fillBridgeMenu(QMenu &menu, AppModel &model)
{
    menu.clear();
    // Direct children only: a deeper submenu is deleted by its parent, and listing it too would
    // delete it twice.
    qDeleteAll(menu.findChildren<QMenu *>(Qt::FindDirectChildrenOnly)); // clear() leaves submenus behind
    menu.addSection(u"Bridges"_s);
    BridgeConnection *current = model.current();
    for (BridgeConnection *bridge : model.connections()) {
        auto *item = new QWidgetAction(&menu);
        item->setText(menuText(toQString(bridge->info().name)));
        item->setToolTip(bridgeMenuSubtitle(*bridge));
        item->setCheckable(true);
        item->setChecked(current && bridge->id() == current->id());
        // Must follow the calls that set the tool tip and the checked state, because the row reads
        // both while it is built.
        item->setDefaultWidget(new BridgeMenuRow(item, toQString(bridge->info().name), item->toolTip(), &menu));
        const std::string id = bridge->id();
        QObject::connect(item, &QAction::triggered, &model, [&model, id] { model.chooseBridge(id); });
        menu.addAction(item);
    }
    menu.addSeparator();
    if (current) {
        // The entries from here on stay with the bridge that was current when the menu was filled,
        // even if the selection changes while it is open.
        const std::string id = current->id();
        QObject::connect(menu.addAction(u"Bridge Settings\u2026"_s), &QAction::triggered, &model,
            [&model] { model.setSelectedSection(AppSection::bridge); });
        if (!current->status().isConnected()) {
            const QPointer<BridgeConnection> bridge(current);
            QObject::connect(menu.addAction(u"Reconnect"_s), &QAction::triggered, &model, [bridge] {
                if (bridge) {
                    tryAgain(*bridge);
                }
            });
        }
        QMenu *troubleshoot
            = menu.addMenu(menuText(u"Troubleshoot \u201c"_s + toQString(current->info().name) + u"\u201d"_s));
        if (current->problem() == BridgeConnection::Problem::certificateChanged) {
            const QPointer<BridgeConnection> bridge(current);
            // The picker's window, not the menu, becomes the parent of the question, as the menu
            // closes when an entry is chosen. It is null for a menu without a parent.
            const QPointer<QWidget> parent(menu.parentWidget() ? menu.parentWidget()->window() : nullptr);
            QObject::connect(troubleshoot->addAction(problemButtonTitle(ProblemButton::trustCertificate)),
                &QAction::triggered, &model, [&model, bridge, parent] {
                    if (bridge) {
                        askToTrustCertificate(model, *bridge, parent);
                    }
                });
        }
        QObject::connect(troubleshoot->addAction(u"Change Address\u2026"_s), &QAction::triggered, &model,
            [&model, id] { model.setBridgeRepair(BridgeRepair::changeAddress(id)); });
        QObject::connect(troubleshoot->addAction(u"Pair Again\u2026"_s), &QAction::triggered, &model,
            [&model, id] { model.setBridgeRepair(BridgeRepair::pairAgain(id)); });
        troubleshoot->addSeparator();
        QAction *remove = troubleshoot->addAction(u"Remove Bridge\u2026"_s);
        markDestructive(remove);
        // Only records which bridge is to go; nothing is removed here.
        QObject::connect(remove, &QAction::triggered, &model, [&model, id] { model.setPendingBridgeRemoval(id); });
    }
    // Outside the test for a current bridge, so it is offered with an empty list too.
    QObject::connect(
        menu.addAction(u"Add Bridge\u2026"_s), &QAction::triggered, &model, [&model] { model.setAddingBridge(true); });
}

// One menu object serves for the picker's whole life. The closing call to followCurrent gives the
// widgets their first texts, since the signals report only later changes.
BridgePicker::BridgePicker(AppModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_glyph(new BridgeGlyph(30, this))
    , m_name(new ElidedLabel(this))
    , m_summary(new ElidedLabel(this))
    , m_menu(new QMenu(this))
    , m_hover(new QVariantAnimation(this))
{
    installControlAccessibility();
    setObjectName(u"bridgePicker"_s);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    m_menu->setObjectName(u"bridgeMenu"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 7, 8, 7);
    layout->setSpacing(9);
    layout->addWidget(m_glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    m_name->setObjectName(u"pickerName"_s);
    m_name->setFont(textFont(TextStyle::body, QFont::DemiBold));
    m_summary->setObjectName(u"pickerSummary"_s);
    m_summary->setFont(textFont(TextStyle::subheadline));
    setTextRole(m_summary, Theme::secondaryLabel);
    texts->addWidget(m_name);
    texts->addWidget(m_summary);
    layout->addLayout(texts, 1);
    layout->addSpacing(4);
    auto *chevron = new SymbolView(u"chevron.up.chevron.down"_s, QSize(10, 10), Theme::secondaryLabel, this);
    layout->addWidget(chevron);

    m_hover->setDuration(120);
    m_hover->setEasingCurve(QEasingCurve::OutCubic);
    // The animation writes the opacity that paintEvent reads, so each step needs a repaint.
    connect(m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_fill = value.toDouble();
        update();
    });
    connect(&m_model, &AppModel::connectionsChanged, this, &BridgePicker::followCurrent);
    connect(&m_model, &AppModel::selectedBridgeIDChanged, this, &BridgePicker::followCurrent);
    followCurrent();
}

// The old watcher goes first, so a bridge that is no longer current stops causing refreshes.
// Lights and rooms are watched because the summary counts them. Without a current bridge there is
// no watcher, and refresh shows the "No Bridge" face.
void BridgePicker::followCurrent()
{
    m_watcher.reset();
    m_current = m_model.current();
    if (m_current) {
        using Aspect = pellanor::ConnectionWatcher::Aspect;
        m_watcher = std::make_unique<pellanor::ConnectionWatcher>(*m_current,
            std::vector<pellanor::ResourceType> { pellanor::ResourceType::light, pellanor::ResourceType::room },
            Aspect::status | Aspect::problem | Aspect::info | Aspect::lastFullSync);
        connect(m_watcher.get(), &pellanor::ConnectionWatcher::changed, this, &BridgePicker::refresh);
    }
    refresh();
}

// Computes the whole face again whatever changed, so the name, summary, glyph and accessible name
// cannot drift apart.
void BridgePicker::refresh()
{
    m_face = pickerFace(m_current.data());
    m_glyph->setStatus(m_face.status);
    m_glyph->setPro(m_face.isPro);
    m_name->setText(m_face.name);
    m_summary->setText(m_face.summary);
    m_summary->setToolTip(m_face.summary); // whole where a narrow sidebar cuts it
    setAccessibleName(m_face.accessibleName);
}

QStringList BridgePicker::accessibleActionNames() const
{
    return { QAccessibleActionInterface::showMenuAction(), QAccessibleActionInterface::pressAction() };
}

// The action's name is ignored because both offered actions open the menu.
void BridgePicker::doAccessibleAction(const QString &)
{
    openMenu();
}

// Filled before it is shown, so popup can place it by its final size. Popup returns at once and
// does not wait for a choice. The point (0, height) is the picker's lower left corner.
void BridgePicker::openMenu()
{
    fillBridgeMenu(*m_menu, m_model);
    m_menu->popup(mapToGlobal(QPoint(0, height())));
}

void BridgePicker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The window's text colour at low opacity darkens a light theme and lightens a dark one.
    painter.setBrush(withAlpha(palette().color(QPalette::WindowText), m_fill));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

void BridgePicker::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the picker before the release opens nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        openMenu();
    }
}

void BridgePicker::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Down) {
        openMenu();
        return;
    }
    // Other keys go to the base class, which leaves them to the parent widget.
    QWidget::keyPressEvent(event);
}

void BridgePicker::enterEvent(QEnterEvent *)
{
    animateHover(true);
}

void BridgePicker::leaveEvent(QEvent *)
{
    animateHover(false);
}

// Starts from the opacity shown at the moment, not from a fixed end. If the pointer leaves while
// the fill is at 0.06, it fades from 0.06 to 0.045 without first jumping to 0.08.
void BridgePicker::animateHover(bool hovering)
{
    m_hover->stop();
    m_hover->setStartValue(m_fill);
    m_hover->setEndValue(hovering ? 0.08 : 0.045);
    m_hover->start();
}

}
