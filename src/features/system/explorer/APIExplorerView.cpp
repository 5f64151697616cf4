/*
 * Builds the explorer page: a tool row whose mode buttons and search field stay for the page's
 * life, over one pane that is replaced whenever the mode changes. The mode is held by the
 * navigator: the buttons only set it there, and showMode() reads it back when the navigator
 * reports a change. Text typed in the search field goes to whichever pane exists, and the resource
 * browser can write its own search back into the field. The page memory keeps the text under the
 * connection's id from one visit to the next.
 */
#include "features/system/explorer/APIExplorerView.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/system/explorer/SysRequestComposerView.h"
#include "features/system/explorer/SysResourceBrowser.h"
#include "pellanor/store/BridgeConnection.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/PageMemory.h"
#include "shell/SystemNavigator.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

APIExplorerView::APIExplorerView(const ScreenContext &context, SysExplorerStore &store, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_store(store)
    , m_search(new QLineEdit)
    , m_request(new QToolButton)
    , m_resources(new QToolButton)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(u"apiExplorer"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // No toolbar in this shell: the tool row holds the title, the mode control and the search field.
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto *title = new QLabel(u"API Explorer"_s);
    title->setFont(textFont(TextStyle::headline));
    row->addWidget(title);
    row->addStretch(1);
    auto *modes = new QButtonGroup(this);
    auto *modeBox = new QFrame;
    modeBox->setObjectName(u"modePicker"_s);
    modeBox->setAccessibleName(u"Mode"_s);
    auto *modeRow = new QHBoxLayout(modeBox);
    modeRow->setContentsMargins(0, 0, 0, 0);
    modeRow->setSpacing(0);
    // A button group is exclusive unless told otherwise, so one of the two stays checked and a
    // click on the checked one leaves it checked.
    for (QToolButton *button : { m_request, m_resources }) {
        button->setCheckable(true);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        modes->addButton(button);
        modeRow->addWidget(button);
    }
    m_request->setObjectName(u"requestMode"_s);
    m_request->setText(SystemNavigator::rawValue(SystemNavigator::ExplorerMode::request));
    m_resources->setObjectName(u"resourcesMode"_s);
    m_resources->setText(SystemNavigator::rawValue(SystemNavigator::ExplorerMode::resources));
    row->addWidget(modeBox);
    row->addStretch(1);
    m_search->setObjectName(u"explorerSearch"_s);
    m_search->setProperty("searchField", true);
    m_search->setClearButtonEnabled(true);
    m_search->setFixedWidth(240);
    row->addWidget(m_search);
    m_layout->addLayout(row);
    auto *divider = separatorLine(Qt::Horizontal);
    m_layout->addWidget(divider);

    SystemNavigator &navigator = context.model.systemNavigator();
    connect(m_request, &QToolButton::clicked, this,
        [&navigator] { navigator.setExplorerMode(SystemNavigator::ExplorerMode::request); });
    connect(m_resources, &QToolButton::clicked, this,
        [&navigator] { navigator.setExplorerMode(SystemNavigator::ExplorerMode::resources); });
    connect(&navigator, &SystemNavigator::explorerModeChanged, this, &APIExplorerView::showMode);
    // At most one of the two pointers is set at a time, as showMode() clears both before it builds
    // a pane.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_composer) {
            m_composer->setFilter(text);
        }
        if (m_browser) {
            m_browser->setSearch(text);
        }
    });
    // The first pane has to exist before the kept search is put back: showMode() empties the
    // field, and the text reaches the pane through the textChanged handler above.
    showMode();
    // The search the user left the page with, in the pane it was typed in.
    if (const auto *kept = m_context.model.pageMemory().recall<QString>(m_context.connection.id(), "explorer")) {
        m_search->setText(*kept);
    }
    keepOnLeaving(
        this, [this] { m_context.model.pageMemory().keep(m_context.connection.id(), "explorer", m_search->text()); });
}

void APIExplorerView::showMode()
{
    const bool resources
        = m_context.model.systemNavigator().explorerMode() == SystemNavigator::ExplorerMode::resources;
    // The pane for this mode is already there: it stays, with its state and the search text.
    if (m_content && (resources ? m_browser != nullptr : m_composer != nullptr)) {
        return;
    }
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
    }
    // The old pane lives on until the event loop deletes it, so both pointers are dropped now and
    // the text handler can no longer reach it.
    m_composer = nullptr;
    m_browser = nullptr;
    {
        const QSignalBlocker quiet(m_search);
        m_search->clear();
    }
    // setChecked() does not emit clicked(), so marking the buttons does not set the mode again.
    m_request->setChecked(!resources);
    m_resources->setChecked(resources);
    if (resources) {
        m_search->setPlaceholderText(u"Name, id or /lights/3"_s);
        m_search->setAccessibleName(m_search->placeholderText()); // no label beside it: its prompt names it
        m_browser = new SysResourceBrowser(m_context.connection, m_context.model, m_context.settings);
        connect(m_browser, &SysResourceBrowser::searchChanged, this, [this](const QString &text) {
            if (m_search->text() != text) {
                // The text came from the browser; without the blocker textChanged would hand it
                // straight back through setSearch().
                const QSignalBlocker quiet(m_search);
                m_search->setText(text);
            }
        });
        m_content = m_browser;
    } else {
        m_search->setPlaceholderText(u"Filter saved and history"_s);
        m_search->setAccessibleName(m_search->placeholderText());
        m_composer = new SysRequestComposerView(
            m_context.connection, m_context.model, m_store, m_context.clock, m_context.settings);
        m_content = m_composer;
    }
    m_layout->addWidget(m_content, 1);
}

}
