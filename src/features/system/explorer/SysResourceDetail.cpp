#include "features/system/explorer/SysResourceDetail.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/system/SysConnectionQueries.h"
#include "features/system/SysJSON.h"
#include "features/system/SysJSONViewer.h"
#include "features/system/explorer/SysResourceBrowser.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shared/EmptyState.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/SystemNavigator.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;
using pellanor::ResourceRef;
using pellanor::ResourceType;

namespace vantrelisk
{

namespace
{

QString detailTypeName(const ResourceType &type)
{
    return pellanor::toQString(std::string(type.rawValue()));
}

void copyDetailText(const QString &text)
{
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

QLabel *detailCaption(const QString &text, Theme::Role role, bool mono = false)
{
    auto *label = new QLabel(text);
    label->setFont(mono ? monospacedFont(10) : textFont(TextStyle::caption));
    setTextRole(label, role);
    return label;
}

}

std::vector<ResourceRef> sysOutgoingRefs(const JSONValue &json, const std::string &id)
{
    std::vector<ResourceRef> refs = SysJSON::refs(json);
    std::erase_if(refs, [&](const ResourceRef &ref) { return ref.rid == id; });
    return refs;
}

SysRequestDraft sysResourceDraft(const ResourceRef &ref, const QString &method)
{
    return SysRequestDraft { .api = SysAPIKind::v2,
        .method = method,
        .path = u"/resource/"_s + detailTypeName(ref.rtype) + u'/' + pellanor::toQString(ref.rid),
        .body = method == u"PUT"_s ? u"{\n  \n}"_s : QString() };
}

SysRequestDraft sysV1Draft(const QString &idV1)
{
    return SysRequestDraft { .api = SysAPIKind::v1, .method = u"GET"_s, .path = idV1 };
}

SysResourceDetail::SysResourceDetail(
    SysResourceBrowser &browser, pellanor::BridgeConnection &bridge, AppModel &model, QSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_browser(browser)
    , m_bridge(bridge)
    , m_model(model)
    , m_settings(settings)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(u"resourceDetail"_s);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void SysResourceDetail::refresh()
{
    const SysBrowserNavigation &nav = m_browser.navigation();
    const std::optional<ResourceRef> shown = nav.shown();
    const JSONValue *json = shown ? m_bridge.bucket(shown->rtype).find(shown->rid) : nullptr;
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->deleteLater();
        m_content = nullptr;
        m_actions = nullptr;
    }
    m_incoming.clear();
    m_outgoing.clear();
    if (!shown) {
        m_state = State::none;
        m_content = new EmptyState(u"Select a Resource"_s, u"list.bullet.indent"_s,
            u"Browse every resource the bridge exposes, live. Click any {rid, rtype} reference to follow it."_s,
            EmptyState::Style::placeholder);
    } else if (!json) {
        m_state = State::removed;
        m_content = new EmptyState(u"Resource Removed"_s, u"questionmark.folder"_s,
            detailTypeName(shown->rtype) + u'/' + pellanor::toQString(shown->rid) + u" no longer exists on the bridge."_s,
            EmptyState::Style::placeholder);
    } else {
        m_state = State::resource;
        m_incoming = sysReferences(m_bridge, shown->rid);
        m_outgoing = sysOutgoingRefs(*json, shown->rid);
        m_content = makeResource(*shown, *json);
    }
    m_layout->addWidget(m_content);
}

QWidget *SysResourceDetail::makeResource(const ResourceRef &ref, const JSONValue &json)
{
    auto *view = new QWidget;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 10, 10, 10);
    header->setSpacing(8);
    const SysBrowserNavigation &nav = m_browser.navigation();
    auto *backButton = new QToolButton;
    backButton->setObjectName(u"goBack"_s);
    backButton->setIcon(symbolIcon(u"chevron.left"));
    backButton->setToolTip(u"Back"_s);
    backButton->setEnabled(!nav.back.empty());
    auto *forwardButton = new QToolButton;
    forwardButton->setObjectName(u"goForward"_s);
    forwardButton->setIcon(symbolIcon(u"chevron.right"));
    forwardButton->setToolTip(u"Forward"_s);
    forwardButton->setEnabled(!nav.forward.empty());
    SysResourceBrowser *browser = &m_browser;
    connect(backButton, &QToolButton::clicked, this,
        [browser] { QMetaObject::invokeMethod(browser, [browser] { browser->goBack(); }, Qt::QueuedConnection); });
    connect(forwardButton, &QToolButton::clicked, this,
        [browser] { QMetaObject::invokeMethod(browser, [browser] { browser->goForward(); }, Qt::QueuedConnection); });
    header->addWidget(backButton);
    header->addWidget(forwardButton);

    auto *identity = new QVBoxLayout;
    identity->setSpacing(1);
    auto *name = new QLabel(pellanor::toQString(pellanor::resourceName(m_bridge, ref)));
    name->setObjectName(u"resourceName"_s);
    name->setFont(textFont(TextStyle::headline));
    identity->addWidget(name);
    auto *ids = new QHBoxLayout;
    ids->setSpacing(6);
    ids->addWidget(detailCaption(detailTypeName(ref.rtype), Theme::accent, true));
    auto *id = detailCaption(pellanor::toQString(ref.rid), Theme::label, true);
    id->setObjectName(u"resourceID"_s);
    id->setTextInteractionFlags(Qt::TextSelectableByMouse);
    id->setToolTip(pellanor::toQString(ref.rid));
    ids->addWidget(id);
    const JSONValue *v1 = json.find("id_v1");
    const std::string *idV1 = v1 ? v1->asString() : nullptr;
    if (idV1) {
        ids->addWidget(detailCaption(pellanor::toQString(*idV1), Theme::secondaryLabel, true));
    }
    ids->addStretch(1);
    identity->addLayout(ids);
    header->addLayout(identity, 1);

    m_actions = new QToolButton;
    m_actions->setObjectName(u"resourceActions"_s);
    m_actions->setIcon(symbolIcon(u"ellipsis.circle"));
    m_actions->setText(u"Actions"_s);
    m_actions->setToolTip(u"Actions"_s);
    m_actions->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_actions);
    AppModel *model = &m_model;
    auto compose = [model](SysRequestDraft draft) {
        // Queued: composing replaces this pane's whole screen.
        QMetaObject::invokeMethod(
            model, [model, draft] { model->systemNavigator().compose(draft, *model); }, Qt::QueuedConnection);
    };
    menu->addAction(u"GET in Composer"_s, this, [compose, ref] { compose(sysResourceDraft(ref, u"GET"_s)); });
    menu->addAction(u"PUT in Composer"_s, this, [compose, ref] { compose(sysResourceDraft(ref, u"PUT"_s)); });
    if (idV1) {
        const QString path = pellanor::toQString(*idV1);
        menu->addAction(u"GET v1 "_s + path + u" in Composer"_s, this, [compose, path] { compose(sysV1Draft(path)); });
    }
    menu->addSeparator();
    menu->addAction(u"Copy ID"_s, this, [ref] { copyDetailText(pellanor::toQString(ref.rid)); });
    const QString pretty = pellanor::toQString(json.prettyString());
    menu->addAction(u"Copy JSON"_s, this, [pretty] { copyDetailText(pretty); });
    if (ref.rtype == ResourceType::device) {
        const std::string deviceID = ref.rid;
        menu->addAction(u"Show in Devices"_s, this, [model, deviceID] {
            model->systemNavigator().setDevicesSelection(deviceID);
            model->setSelectedSection(AppSection::devices);
        });
    }
    m_actions->setMenu(menu);
    header->addWidget(m_actions);
    column->addLayout(header);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(10, 0, 10, 8);
    tabs->setSpacing(0);
    auto *jsonTab = new QToolButton;
    jsonTab->setObjectName(u"jsonTab"_s);
    jsonTab->setText(u"JSON"_s);
    auto *refsTab = new QToolButton;
    refsTab->setObjectName(u"refsTab"_s);
    refsTab->setText(u"References ("_s + QString::number(m_incoming.size()) + u" in \u00B7 "_s
        + QString::number(m_outgoing.size()) + u" out)"_s);
    const bool showsRefs = m_browser.detailTab() != u"json"_s;
    for (QToolButton *tab : { jsonTab, refsTab }) {
        tab->setCheckable(true);
        tab->setAutoRaise(true);
        tabs->addWidget(tab);
    }
    jsonTab->setChecked(!showsRefs);
    refsTab->setChecked(showsRefs);
    connect(jsonTab, &QToolButton::clicked, this, [browser] {
        QMetaObject::invokeMethod(browser, [browser] { browser->setDetailTab(u"json"_s); }, Qt::QueuedConnection);
    });
    connect(refsTab, &QToolButton::clicked, this, [browser] {
        QMetaObject::invokeMethod(browser, [browser] { browser->setDetailTab(u"refs"_s); }, Qt::QueuedConnection);
    });
    tabs->addStretch(1);
    column->addLayout(tabs);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    setTextRole(line, Theme::separator);
    column->addWidget(line);

    if (!showsRefs) {
        QPointer<pellanor::BridgeConnection> bridge(&m_bridge);
        SysJSONTreeContext context;
        context.expandDepth = 3;
        context.nameForRef = [bridge](const ResourceRef &target) {
            return bridge ? pellanor::toQString(pellanor::resourceName(*bridge, target)) : QString();
        };
        context.openRef = [browser](const ResourceRef &target) {
            QMetaObject::invokeMethod(browser, [browser, target] { browser->open(target, true); }, Qt::QueuedConnection);
        };
        auto *viewer = new SysJSONViewer(json, std::move(context), m_settings);
        viewer->setObjectName(u"resourceJSON"_s);
        column->addWidget(viewer, 1);
    } else {
        column->addWidget(makeReferences(), 1);
    }
    return view;
}

QWidget *SysResourceDetail::makeReferences()
{
    auto *list = new QListWidget;
    list->setObjectName(u"referenceList"_s);
    list->setFrameShape(QFrame::NoFrame);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    SysResourceBrowser *browser = &m_browser;
    auto section = [&](const QString &title, const std::vector<ResourceRef> &refs, const QString &none) {
        auto *head = new QListWidgetItem(title, list);
        head->setFlags(Qt::ItemIsEnabled);
        head->setFont(textFont(TextStyle::caption, QFont::Bold));
        if (refs.empty()) {
            auto *item = new QListWidgetItem(list);
            item->setFlags(Qt::ItemIsEnabled);
            auto *text = new QLabel(none);
            text->setContentsMargins(10, 2, 10, 2);
            setTextRole(text, Theme::secondaryLabel);
            item->setSizeHint(text->sizeHint());
            list->setItemWidget(item, text);
            return;
        }
        for (const ResourceRef &ref : refs) {
            auto *item = new QListWidgetItem(list);
            item->setFlags(Qt::ItemIsEnabled);
            auto *button = new QPushButton;
            button->setObjectName(u"refRow"_s);
            button->setFlat(true);
            button->setProperty("ref", QString(detailTypeName(ref.rtype) + u'/' + pellanor::toQString(ref.rid)));
            auto *row = new QHBoxLayout(button);
            row->setContentsMargins(10, 3, 10, 3);
            row->addWidget(new QLabel(pellanor::toQString(pellanor::resourceName(m_bridge, ref))));
            row->addStretch(1);
            row->addWidget(detailCaption(detailTypeName(ref.rtype), Theme::secondaryLabel, true));
            auto *chevron = new QLabel;
            chevron->setPixmap(symbolPixmap(u"chevron.right", QSize(10, 10), Theme::color(Theme::tertiaryLabel, palette())));
            row->addWidget(chevron);
            button->setMinimumHeight(row->sizeHint().height());
            connect(button, &QPushButton::clicked, this, [browser, ref] {
                QMetaObject::invokeMethod(browser, [browser, ref] { browser->open(ref, true); }, Qt::QueuedConnection);
            });
            item->setSizeHint(button->minimumSizeHint().expandedTo(row->sizeHint()));
            list->setItemWidget(item, button);
        }
    };
    section(u"Referenced by ("_s + QString::number(m_incoming.size()) + u")"_s, m_incoming,
        u"Nothing references this resource"_s);
    section(u"References ("_s + QString::number(m_outgoing.size()) + u")"_s, m_outgoing,
        u"This resource doesn't reference others"_s);
    return list;
}

}
