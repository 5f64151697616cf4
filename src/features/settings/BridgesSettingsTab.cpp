/*
 * Shows the paired bridges as a striped list of rows, with a button below to add another. The tab
 * makes all rows anew from the model whenever the connections or the selected bridge change, while
 * each row follows its own connection through a watcher and refreshes its texts in place. A row's
 * buttons for choosing and removing run callbacks that carry the bridge's id back to the tab,
 * which passes them to the model, for a removal only after a question. No click handler edits the
 * list itself; that is left to the model's signals.
 */
#include "features/settings/BridgesSettingsTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/BridgeGlyph.h"
#include "shared/Buttons.h"
#include "shared/CapsuleLabel.h"
#include "shared/ElidedLabel.h"
#include "shared/KeptPlace.h"
#include "shared/SettingsForm.h"
#include "shell/AppModel.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;

namespace vantrelisk
{

namespace
{

// Has no signals or slots of its own and is local to this file, so the row keeps it under a more
// general type and casts back in refresh().
class StatusDot final : public QWidget
{
public:
    explicit StatusDot(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(7, 7);
    }
    void setRole(Theme::Role role)
    {
        m_role = role;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colour is looked up at each paint, so a palette change shows without another
        // setRole().
        painter.setBrush(Theme::color(m_role, palette()));
        painter.drawEllipse(QRectF(rect()));
    }

private:
    Theme::Role m_role = Theme::gray;
};

// Rows in turn on the content colour and the alternate one, as a list draws them.
class StripedList final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Runs before the rows paint, so the stripes lie behind them. Children come in the order they
    // were made, which matches the layout because rebuild() appends each row as it creates it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        int index = 0;
        for (QObject *child : children()) {
            auto *row = qobject_cast<QWidget *>(child);
            // Passes over the layout, which is a child object too, the label of an empty list, and
            // old rows hidden while they wait for deletion. The class is matched by its name as
            // text: renaming or moving BridgeSettingsRow would end the stripes without a compile
            // error.
            if (!row || row->isHidden() || !row->inherits("vantrelisk::BridgeSettingsRow")) {
                continue;
            }
            // Only visible rows are counted, from 0: of three rows, the second gets the alternate
            // colour.
            if (index++ % 2 == 1) {
                painter.fillRect(row->geometry(), palette().color(QPalette::AlternateBase));
            }
        }
    }
};

QPushButton *smallButton(const QString &title, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setObjectName(name);
    setControlSize(button, ControlSize::small);
    return button;
}

}

QString bridgeDetailLine(const pellanor::BridgeInfo &info)
{
    return pellanor::toQString(info.modelName()) + u" \u00b7 "_s + pellanor::toQString(info.host) + u" \u00b7 "_s
        + pellanor::toQString(info.id);
}

// Empty before the first full sync, when the sizes would not yet be real counts. With 12 lights
// and 3 rooms it gives "· 12 lights · 3 rooms"; the leading dot parts it from the status text on
// its left.
QString bridgeCountsText(const std::optional<QDateTime> &lastFullSync, qsizetype lights, qsizetype rooms)
{
    if (!lastFullSync) {
        return {};
    }
    return u"\u00b7 %1 lights \u00b7 %2 rooms"_s.arg(lights).arg(rooms);
}

QString removeBridgeTitle(const std::optional<QString> &name)
{
    // Without a name the title reads "Remove bridge?".
    return u"Remove "_s + name.value_or(u"bridge"_s) + u"?"_s;
}

// The row does not own the bridge. `isCurrent` is read only here, to choose between the badge and
// the Make Current button, so a change of selection needs a new row, not a refresh().
BridgeSettingsRow::BridgeSettingsRow(BridgeConnection &bridge, bool isCurrent, std::function<void()> makeCurrent,
    std::function<void()> forget, QWidget *parent)
    : QWidget(parent)
    , m_bridge(&bridge)
    , m_watcher(std::make_unique<pellanor::ConnectionWatcher>(bridge,
          std::vector<pellanor::ResourceType> {
              pellanor::ResourceType::light, pellanor::ResourceType::room, pellanor::ResourceType::bridge },
          pellanor::ConnectionWatcher::Aspect::status | pellanor::ConnectionWatcher::Aspect::info
              | pellanor::ConnectionWatcher::Aspect::lastFullSync))
    , m_glyph(new BridgeGlyph(30, this))
    , m_name(styledLabel({}, TextStyle::headline, Theme::label, this))
    , m_detail(styledLabel({}, TextStyle::caption, Theme::secondaryLabel, this))
    , m_dot(new StatusDot(this))
    , m_status(new ElidedLabel(this))
    , m_counts(styledLabel({}, TextStyle::caption, Theme::secondaryLabel, this))
{
    setObjectName(u"bridgeRow"_s);
    m_name->setObjectName(u"bridgeName"_s);
    m_detail->setObjectName(u"bridgeDetail"_s);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setObjectName(u"bridgeStatus"_s);
    // A long failure message must not push the buttons out of the row.
    m_status->setFont(textFont(TextStyle::caption));
    setTextRole(m_status, Theme::secondaryLabel);
    m_status->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // With the width ignored, a long host or model name cannot widen the row; the label takes
    // whatever room is left.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_counts->setObjectName(u"bridgeCounts"_s);

    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(10, 4, 10, 4);
    line->setSpacing(12);
    auto *glyphFrame = new QWidget(this);
    // A fixed column around the 30-pixel glyph makes the text of all rows start at the same place.
    glyphFrame->setFixedWidth(34);
    auto *glyphBox = new QHBoxLayout(glyphFrame);
    glyphBox->setContentsMargins(0, 0, 0, 0);
    glyphBox->addWidget(m_glyph, 0, Qt::AlignCenter);
    line->addWidget(glyphFrame);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    auto *title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(m_name);
    if (isCurrent) {
        auto *badge = new CapsuleLabel(u"Current"_s, textFont(TextStyle::caption, QFont::Bold), this);
        badge->setObjectName(u"currentBadge"_s);
        title->addWidget(badge);
    }
    title->addStretch(1);
    text->addLayout(title);
    text->addWidget(m_detail);
    auto *status = new QHBoxLayout;
    status->setSpacing(5);
    status->addWidget(m_dot, 0, Qt::AlignVCenter);
    status->addWidget(m_status, 0);
    status->addWidget(m_counts);
    // Takes the spare width, so that the counts stay right beside the status instead of drifting
    // apart from it.
    status->addStretch(1);
    text->addLayout(status);
    // The only stretching part of the row, which pushes the buttons to the right edge.
    line->addLayout(text, 1);

    if (!isCurrent) {
        QPushButton *current = smallButton(u"Make Current"_s, u"makeCurrent"_s, this);
        connect(current, &QPushButton::clicked, this, [makeCurrent] { makeCurrent(); });
        line->addWidget(current);
    }
    QPushButton *reconnect = smallButton(u"Reconnect"_s, u"reconnect"_s, this);
    connect(reconnect, &QPushButton::clicked, this, [this] {
        if (m_bridge) {
            // Disconnects first, so that the connection starts over even when it is still up or in
            // the middle of an attempt.
            m_bridge->disconnectFromBridge();
            m_bridge->connectToBridge();
        }
    });
    line->addWidget(reconnect);
    QPushButton *remove = smallButton(u"Remove\u2026"_s, u"remove"_s, this);
    setTextRole(remove, Theme::red);
    // Removes nothing yet: the tab's callback opens the question.
    connect(remove, &QPushButton::clicked, this, [forget] { forget(); });
    line->addWidget(remove);

    // The watcher is set up for what refresh() reads: status, info, last full sync, lights and
    // rooms. Anything else shown in the row has to be added to its lists as well, or it goes
    // stale.
    connect(m_watcher.get(), &pellanor::ConnectionWatcher::changed, this, &BridgeSettingsRow::refresh);
    // The labels were made empty, so they are filled once without waiting for a change.
    refresh();
}

// Defined here, where ConnectionWatcher is a complete type, as destroying the pointer to it
// requires.
BridgeSettingsRow::~BridgeSettingsRow() = default;

BridgeConnection *BridgeSettingsRow::bridge() const
{
    return m_bridge;
}

// Writes every text again from the bridge's present state, so it can run at any time and any
// number of times. Without a bridge the last texts stay.
void BridgeSettingsRow::refresh()
{
    if (!m_bridge) {
        return;
    }
    m_glyph->setPro(m_bridge->isBridgePro());
    m_name->setText(pellanor::toQString(m_bridge->info().name));
    m_detail->setText(bridgeDetailLine(m_bridge->info()));
    // Sound because the constructor always makes m_dot a StatusDot.
    static_cast<StatusDot *>(m_dot)->setRole(statusRole(m_bridge->status()));
    m_status->setText(m_bridge->status().label());
    const QString counts = bridgeCountsText(
        m_bridge->lastFullSync(), qsizetype(m_bridge->lights()->size()), qsizetype(m_bridge->rooms()->size()));
    m_counts->setText(counts);
    // A hidden label takes no space in the layout, while an empty one would still add its spacing.
    m_counts->setVisible(!counts.isEmpty());
}

BridgesSettingsTab::BridgesSettingsTab(AppModel &model, std::function<void()> openMain, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_openMain(std::move(openMain))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *scroll = new QScrollArea(this);
    // The list follows the width of the view, so with the horizontal bar off the rows shrink to
    // fit.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *list = new StripedList(scroll);
    list->setObjectName(u"bridgeList"_s);
    // Installed on the list, which is how rebuild() finds the list again through parentWidget().
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 4, 0, 4);
    m_rows->setSpacing(0);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto *footer = new QWidget(this);
    auto *bar = new QHBoxLayout(footer);
    bar->setContentsMargins(12, 12, 12, 12);
    auto *add = new QPushButton(symbolIcon(u"plus"), u"Add Bridge\u2026"_s, footer);
    add->setObjectName(u"addBridge"_s);
    connect(add, &QPushButton::clicked, this, [this] {
        // Set first, so that whatever m_openMain brings up finds the flag already in place.
        m_model.setAddingBridge(true);
        if (m_openMain) {
            m_openMain();
        }
    });
    bar->addWidget(add);
    bar->addStretch(1);
    QLabel *note = styledLabel(u"Credentials live in your keyring. Nothing leaves your network."_s, TextStyle::caption,
        Theme::secondaryLabel, footer);
    note->setObjectName(u"bridgesFooter"_s);
    bar->addWidget(note);
    column->addWidget(footer);

    connect(&m_model, &AppModel::connectionsChanged, this, &BridgesSettingsTab::rebuild);
    // The selection matters too: the badge and the Make Current button are fixed when a row is
    // made.
    connect(&m_model, &AppModel::selectedBridgeIDChanged, this, &BridgesSettingsTab::rebuild);
    rebuild();
}

// Empties the layout and fills it again from the model; no row is reused.
void BridgesSettingsTab::rebuild()
{
    // Lives to the end of the function, so it spans both the removal and the refill.
    const KeptPlace kept(*this);
    // Later, not now: a row's own button may be what changed the list.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // The old row stays a child of the list until the event loop deletes it; hidden, it is
            // neither seen beside the new rows nor counted for the stripes.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting it does not delete its widget.
        // The final stretch is an item without a widget.
        delete item;
    }
    m_rowWidgets.clear();
    m_emptyText = nullptr;
    QWidget *list = m_rows->parentWidget();
    const std::vector<BridgeConnection *> connections = m_model.connections();
    BridgeConnection *current = m_model.current();
    for (BridgeConnection *connection : connections) {
        // The callbacks keep a copy of the id, not the pointer, so a click looks the bridge up
        // afresh.
        const std::string id = connection->id();
        auto *row = new BridgeSettingsRow(
            *connection, current && current->id() == id, [this, id] { m_model.chooseBridge(id); },
            [this, id] { askToForget(id); }, list);
        m_rows->addWidget(row);
        m_rowWidgets.push_back(row);
    }
    if (connections.empty()) {
        QLabel *empty = styledLabel(u"No bridges paired yet."_s, TextStyle::body, Theme::secondaryLabel, list);
        empty->setObjectName(u"noBridges"_s);
        empty->setContentsMargins(14, 10, 14, 10);
        m_emptyText = empty;
        m_rows->addWidget(empty);
    }
    // The loop above took the old stretch out with the rows; without a new one, a few rows would
    // spread over the whole height.
    m_rows->addStretch(1);
    list->update();
}

QMessageBox *BridgesSettingsTab::pendingQuestion() const
{
    return m_question;
}

// Returns as soon as the question is shown; the answer arrives later in the `finished` handler,
// which therefore captures its own copy of the id.
void BridgesSettingsTab::askToForget(const std::string &bridgeID)
{
    // An earlier question goes first, so two never stand open together.
    delete m_question;
    BridgeConnection *bridge = m_model.connection(bridgeID);
    auto *question = new QMessageBox(this);
    question->setObjectName(u"removeBridgeQuestion"_s);
    question->setWindowModality(Qt::WindowModal);
    question->setIcon(QMessageBox::Warning);
    question->setText(
        removeBridgeTitle(bridge ? std::optional(pellanor::toQString(bridge->info().name)) : std::optional<QString>()));
    question->setInformativeText(u"Vantrelisk stops using this bridge and deletes its key from this computer. "
                                 "Nothing on the bridge changes, and you can pair it again later."_s);
    QPushButton *remove = question->addButton(u"Remove Bridge"_s, QMessageBox::DestructiveRole);
    remove->setObjectName(u"removeBridgeConfirm"_s);
    question->addButton(QMessageBox::Cancel);
    // Pressing Enter right away cancels instead of removing.
    question->setDefaultButton(QMessageBox::Cancel);
    connect(question, &QMessageBox::finished, this, [this, question, remove, bridgeID] {
        // The clicked button is compared because the result code does not identify a button added
        // by text. Closing the box with Escape counts as Cancel.
        const bool confirmed = question->clickedButton() == remove;
        // The question is still sending its signal here, so it cannot be deleted on the spot.
        question->deleteLater();
        if (confirmed) {
            m_model.forget(bridgeID);
        }
    });
    m_question = question;
    question->open();
}

}
