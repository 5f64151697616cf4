/*
 * Shows a JSON value as either a tree or text, with buttons to switch and to copy. The mode isn't
 * kept in the widget: setMode() writes it to the settings, and showMode() reads it back and brings
 * buttons and page in line. Each page is created when first shown, and a new value reaches a
 * hidden page only once it is shown again.
 */
#include "features/system/SysJSONViewer.h"

#include <algorithm>
#include <vector>

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/system/SysCodeView.h"
#include "features/system/SysJSON.h"
#include "features/system/SysJSONTree.h"
#include "pellanor/core/Text.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

// The live viewers, so a mode chosen in one shows in every viewer on the same settings store at once.
std::vector<SysJSONViewer *> &liveViewers()
{
    static std::vector<SysJSONViewer *> viewers;
    return viewers;
}

QToolButton *segment(const QString &title, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(title);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setAutoRaise(false);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

}

SysJSONViewer::SysJSONViewer(pellanor::JSONValue value, SysJSONTreeContext context, QSettings &store, QWidget *parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_context(std::move(context))
    , m_store(store)
    , m_treeButton(segment(u"Tree"_s, u"treeSegment"_s, this))
    , m_textButton(segment(u"Text"_s, u"textSegment"_s, this))
    , m_stack(new QStackedWidget(this))
{
    auto *picker = new QWidget(this);
    picker->setObjectName(u"modePicker"_s);
    auto *pickerLayout = new QHBoxLayout(picker);
    pickerLayout->setContentsMargins(0, 0, 0, 0);
    pickerLayout->setSpacing(0);
    pickerLayout->addWidget(m_treeButton);
    pickerLayout->addWidget(m_textButton);
    picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto *copy = new QToolButton(this);
    copy->setObjectName(u"copyJSON"_s);
    copy->setText(u"Copy JSON"_s);
    copy->setIcon(symbolIcon(QStringView(u"doc.on.doc")));
    copy->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    copy->setAutoRaise(true);

    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(10, 6, 10, 6);
    toolbar->addWidget(picker);
    toolbar->addStretch(1);
    toolbar->addWidget(copy);

    auto *divider = separatorLine(Qt::Horizontal, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(toolbar);
    layout->addWidget(divider);
    layout->addWidget(m_stack, 1);

    // A click flips a checkable button by itself, so clicking the chosen segment would uncheck it;
    // setMode() leads to showMode(), which sets both buttons from the stored mode. setChecked()
    // doesn't emit clicked, so this can't loop.
    connect(m_treeButton, &QToolButton::clicked, this, [this] { setMode(u"tree"_s); });
    connect(m_textButton, &QToolButton::clicked, this, [this] { setMode(u"text"_s); });
    // Reads the value at click time, so a copy after setValue() gives the new JSON, whichever page
    // is shown.
    connect(copy, &QToolButton::clicked, this,
        [this] { QGuiApplication::clipboard()->setText(pellanor::toQString(m_value.prettyString())); });

    // Needs the buttons and the stack to exist, as showMode() fills them at once.
    liveViewers().push_back(this);
    showMode();
}

// Leaves the list so that a later setMode() in another viewer doesn't call a destroyed one.
SysJSONViewer::~SysJSONViewer()
{
    auto &viewers = liveViewers();
    viewers.erase(std::remove(viewers.begin(), viewers.end(), this), viewers.end());
}

QString SysJSONViewer::mode() const
{
    return settings::jsonViewerMode.read(m_store);
}

// The write comes first because each viewer reads the mode back from its store. Stores are matched
// by file name, as two viewers may hold separate QSettings objects on one file; this viewer is in
// the list too and updates itself here.
void SysJSONViewer::setMode(const QString &mode)
{
    settings::jsonViewerMode.write(m_store, mode);
    const QString file = m_store.fileName();
    for (SysJSONViewer *viewer : liveViewers()) {
        if (viewer->m_store.fileName() == file) {
            viewer->showMode();
        }
    }
}

// Only pages that exist are marked stale, since one not yet created will take the new value when
// it is made. showMode() then refreshes the visible page alone.
void SysJSONViewer::setValue(pellanor::JSONValue value)
{
    m_value = std::move(value);
    m_treeStale = m_tree != nullptr;
    m_textStale = m_text != nullptr;
    showMode();
}

void SysJSONViewer::showMode()
{
    const QString current = mode();
    const bool tree = current == u"tree"_s;
    m_treeButton->setChecked(tree);
    m_textButton->setChecked(current == u"text"_s); // another stored word shows the text with no segment chosen
    if (tree) {
        if (!m_tree) {
            m_tree = new SysJSONTree(m_value, m_context, true, m_stack);
            m_stack->addWidget(m_tree);
        } else if (m_treeStale) {
            // Updates the existing tree instead of making another, which keeps the rows the user
            // opened.
            m_tree->setValue(m_value);
        }
        m_treeStale = false;
        m_stack->setCurrentWidget(m_tree);
    } else {
        if (!m_text) {
            m_text = new SysJSONText(QString(), m_stack);
            m_text->setUtf8(SysJSON::prettyUTF8(m_value));
            m_stack->addWidget(m_text);
        } else if (m_textStale) {
            m_text->setUtf8(SysJSON::prettyUTF8(m_value));
        }
        m_textStale = false;
        m_stack->setCurrentWidget(m_text);
    }
}

}
