/*
 * Builds the sheet that confirms a device's deletion and runs the request. Store changes reach it
 * through a watcher, which has the consequence lines worked out again. Edits to the name field
 * decide whether the delete button is enabled. The button and the Return key both lead to
 * deleteDevice, which hands a coroutine to PageWrite. The outcome is split: the coroutine itself
 * calls onDeleted, while a second callback updates or closes the sheet.
 */
#include "features/system/devices/SysDeleteDeviceSheet.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "features/system/devices/SysDeleteDevice.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/Theme.h"
#include "shell/PageWrite.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

constexpr int sheetWidth = 500;
constexpr int padding = 24;

QLabel *wrappingLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Device and room names end up in these labels. With QLabel's automatic format, a name that
    // looks like HTML would be rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}

// The device is taken by value and moved into the member, so the title, the name to type and the
// id to remove stay those the sheet was opened with, even if the store renames or drops the device
// meanwhile. The sheet and bridge pointers are tested before each later use.
SysDeleteDeviceSheet::SysDeleteDeviceSheet(QDialog &sheet, pellanor::Device device, std::function<void()> onDeleted,
    BridgeConnection &bridge, QWidget *parent)
    : QWidget(parent)
    , m_sheet(&sheet)
    , m_bridge(&bridge)
    , m_device(std::move(device))
    , m_onDeleted(std::move(onDeleted))
{
    setFixedWidth(sheetWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *icon = new QLabel(this);
    icon->setObjectName(u"icon"_s);
    icon->setPixmap(symbolPixmap(u"trash.circle.fill", QSize(40, 40), Theme::color(Theme::red, palette()),
        devicePixelRatioF()));
    icon->setFixedSize(40, 40);
    header->addWidget(icon);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = wrappingLabel(sysDeleteTitle(m_device), this);
    title->setObjectName(u"title"_s);
    title->setFont(textFont(TextStyle::title2, QFont::Bold));
    titles->addWidget(title);
    // Both the product data and the name inside it are optional. If either is missing, the label
    // is still created, with empty text.
    const std::optional<std::string> product = m_device.productData ? m_device.productData->productName : std::nullopt;
    auto *productLine = wrappingLabel(product ? pellanor::toQString(*product) : QString(), this);
    productLine->setObjectName(u"product"_s);
    setTextRole(productLine, Theme::secondaryLabel);
    titles->addWidget(productLine);
    header->addLayout(titles, 1);
    column->addLayout(header);

    auto *consequences = new QVBoxLayout;
    consequences->setSpacing(6);
    auto *lead = wrappingLabel(u"This permanently removes the device from the bridge:"_s, this);
    lead->setFont(textFont(TextStyle::callout, QFont::Bold));
    consequences->addWidget(lead);
    // Stays empty here; refreshConsequences fills it at the end of the constructor and again
    // whenever the lines change.
    m_bullets = new QVBoxLayout;
    m_bullets->setSpacing(6);
    consequences->addLayout(m_bullets);
    column->addLayout(consequences);

    auto *prompt = wrappingLabel(u"Type the device name to confirm:"_s, this);
    prompt->setFont(textFont(TextStyle::callout));
    column->addWidget(prompt);
    m_confirm = new QLineEdit(this);
    m_confirm->setObjectName(u"confirm"_s);
    m_confirm->setPlaceholderText(pellanor::toQString(m_device.name()));
    column->addWidget(m_confirm);

    m_error = wrappingLabel({}, this);
    m_error->setObjectName(u"error"_s);
    m_error->setFont(textFont(TextStyle::callout));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setTextRole(m_error, Theme::red);
    m_error->hide();
    column->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(u"Cancel"_s, this);
    cancel->setObjectName(u"cancel"_s);
    // Push buttons in a QDialog are auto-default, so without this Return in the name field could
    // also press Cancel.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    m_delete = new QPushButton(u"Delete Device"_s, this);
    m_delete->setObjectName(u"delete"_s);
    m_delete->setAutoDefault(false); // Return deletes only from the confirmation field
    setTextRole(m_delete, Theme::red);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, [this] {
        if (m_sheet) {
            m_sheet->reject(); // a running request goes on and still reports a deletion
        }
    });
    // Escape goes through the Cancel button's click, so both ways of closing share one path. The
    // shortcut's context limits it to times when the focus is on this widget or one of its
    // children.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, cancel, &QPushButton::click);
    connect(m_delete, &QPushButton::clicked, this, &SysDeleteDeviceSheet::deleteDevice);
    // Return arrives here whether or not the button is enabled, which is why deleteDevice repeats
    // the checks itself.
    connect(m_confirm, &QLineEdit::returnPressed, this, &SysDeleteDeviceSheet::deleteDevice);
    connect(m_confirm, &QLineEdit::textChanged, this, &SysDeleteDeviceSheet::updateDeleteEnabled);
    // A reference can sit in any resource, so any change may change the lines.
    const std::vector<ResourceType> &types = ResourceType::allCases();
    auto *watcher = new pellanor::ConnectionWatcher(bridge, types, {}, this);
    connect(watcher, &pellanor::ConnectionWatcher::changed, this, &SysDeleteDeviceSheet::refreshConsequences);

    // These calls use m_bullets, m_confirm and m_delete, so they have to follow the creation of
    // all three.
    refreshConsequences();
    updateDeleteEnabled();
}

QString SysDeleteDeviceSheet::errorText() const
{
    // isHidden reports only an explicit hide. isVisible would also be false while the sheet itself
    // isn't on screen, and an existing error would then read as empty.
    return m_error->isHidden() ? QString() : m_error->text();
}

QStringList SysDeleteDeviceSheet::consequenceLines() const
{
    return m_lines;
}

void SysDeleteDeviceSheet::refreshConsequences()
{
    if (!m_bridge) {
        return;
    }
    const QStringList lines = sysDeleteLines(sysDeleteConsequences(*m_bridge, m_device));
    // The watcher fires for any resource, so most of the work is skipped when the text comes out
    // the same, and the labels stay in place. The first call gets past this because sysDeleteLines
    // never returns an empty list.
    if (lines == m_lines) {
        return;
    }
    m_lines = lines;
    // takeAt passes ownership of the item to the caller. The labels are children of this widget
    // and not of the row, so deleting the row alone would leave them on screen; they go first,
    // then their items. The row layout is its own item, so deleting item destroys it.
    while (QLayoutItem *item = m_bullets->takeAt(0)) {
        if (QLayout *row = item->layout()) {
            while (QLayoutItem *part = row->takeAt(0)) {
                delete part->widget();
                delete part;
            }
        }
        delete item;
    }
    for (const QString &line : m_lines) {
        auto *row = new QHBoxLayout;
        row->setSpacing(6);
        auto *dot = new QLabel(u"•"_s, this);
        dot->setFont(textFont(TextStyle::callout));
        // Top alignment keeps the dot beside the first line when the text wraps.
        row->addWidget(dot, 0, Qt::AlignTop);
        auto *text = wrappingLabel(line, this);
        text->setObjectName(u"consequence"_s);
        text->setFont(textFont(TextStyle::callout));
        row->addWidget(text, 1, Qt::AlignTop);
        m_bullets->addLayout(row);
    }
}

void SysDeleteDeviceSheet::updateDeleteEnabled()
{
    // Evaluated afresh on each edit and each change of m_working, so changing the name during a
    // request can't enable the button early.
    m_delete->setEnabled(!m_working && sysDeleteNameMatches(m_confirm->text(), m_device));
}

void SysDeleteDeviceSheet::setWorking(bool working)
{
    m_working = working;
    updateDeleteEnabled();
}

void SysDeleteDeviceSheet::setError(const QString &text)
{
    m_error->setText(text);
    // Empty text hides the label, which also makes errorText return an empty string.
    m_error->setVisible(!text.isEmpty());
}

void SysDeleteDeviceSheet::deleteDevice()
{
    if (!sysDeleteNameMatches(m_confirm->text(), m_device) || m_working || !m_bridge) {
        return;
    }
    // Set before the request starts, so a second Return or click is turned away by the check
    // above.
    setWorking(true);
    // The request completes when the sheet closes first; a failure then is told in the recent errors.
    PageWrite::start(*m_bridge, *this, u"Delete device \u201C"_s + pellanor::toQString(m_device.name()) + u"\u201D"_s,
        [bridge = m_bridge, id = m_device.id, onDeleted = m_onDeleted]() -> QCoro::Task<std::optional<QString>> {
            try {
                // The coroutine works on captured copies and not on this, since the sheet may be
                // gone before it finishes. Captures live in the lambda object and not in the
                // coroutine frame, so that object has to outlast the co_await.
                if (!bridge) {
                    co_return std::nullopt;
                }
                co_await bridge->remove(ResourceType::device, id);
            } catch (...) {
                co_return pellanor::describeError(std::current_exception());
            }
            // Placed after the try block, so an exception from the callback isn't described as a
            // failed removal. Calling it here, and not in the completion callback below, keeps it
            // independent of the sheet.
            if (onDeleted) {
                onDeleted();
            }
            co_return std::nullopt;
        },
        [this](const std::optional<QString> &failure) {
            // Clearing the flag first enables the button again if the name still matches, so after
            // a failure the sheet stays open with the message and the user can retry.
            setWorking(false);
            if (failure) {
                setError(*failure);
            } else if (m_sheet) {
                m_sheet->accept();
            }
        });
}

}
