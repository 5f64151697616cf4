/*
 * Shows the two halves of the request composer: the pane where a request is put together and the
 * pane that shows what came back. The request pane keeps no request of its own: an edit copies the
 * composer's draft, changes one field and hands it back with setDraft(), and draftChanged brings
 * showDraft() to redraw the controls from it. The response pane rebuilds its answer or failure
 * page from the composer on responseChanged, while its placeholder page stays. The free functions
 * turn a response or an API index into the texts, colours and depths the panes show.
 */
#include "features/system/explorer/SysComposerPanes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/system/SysAPIResponse.h"
#include "features/system/SysBadges.h"
#include "features/system/SysCodeView.h"
#include "features/system/explorer/SysComposerSidebar.h"
#include "features/system/explorer/SysExplorerTexts.h"
#include "features/system/SysFormat.h"
#include "features/system/SysJSON.h"
#include "features/system/SysJSONViewer.h"
#include "features/system/explorer/SysPathSuggestions.h"
#include "features/system/explorer/SysRequestComposer.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/AtomicFile.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/Relations.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/EmptyState.h"
#include "shared/FileDialogs.h"
#include "shared/MoreMenu.h"
#include "shared/Separator.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/SystemNavigator.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;

namespace vantrelisk
{

namespace
{

// Where refillCompletions() puts a suggestion's note on its item and the delegate reads it; a
// suggestion without a note has an empty string there.
constexpr int suggestionNoteRole = Qt::UserRole + 1;
// The order is that of the method box, and showDraft() relies on the count: an item from index 4
// on is a stored method outside this list.
const QStringList paneMethods { u"GET"_s, u"PUT"_s, u"POST"_s, u"DELETE"_s };

// A completion: icon, the path in the monospaced font, then its note.
class PathSuggestionDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The style draws the row's background and selection only, then the icon, the path and the
    // note are painted over it from left to right, the left edge of the box moving on for the next
    // part.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        // initStyleOption() has just filled in the text and icon; left there, the style would draw
        // them a second time under the ones painted below.
        plain.text.clear();
        plain.icon = QIcon();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, option.widget);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette palette = selected ? chosenRowPalette(option.palette) : option.palette;
        QRect box = option.rect.adjusted(6, 0, -6, 0);
        const int iconSize = 14;
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        // Centred on the row: for a row 22 pixels high from y 0 the centre is 10, so the 14 pixel
        // icon starts at y 3.
        icon.paint(painter, QRect(box.left(), box.center().y() - iconSize / 2, iconSize, iconSize));
        box.setLeft(box.left() + iconSize + 6);
        const QFont mono = monospacedFont(12);
        painter->setFont(mono);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text));
        const QString path = index.data(Qt::DisplayRole).toString();
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter, path);
        const QString note = index.data(suggestionNoteRole).toString();
        if (!note.isEmpty()) {
            // The note starts 10 pixels after the path, measured in the font the path was drawn
            // in, and is cut with an ellipsis to the width that is left.
            box.setLeft(box.left() + QFontMetrics(mono).horizontalAdvance(path) + 10);
            painter->setFont(textFont(TextStyle::callout));
            painter->setPen(selected ? palette.color(QPalette::HighlightedText)
                                     : Theme::color(Theme::secondaryLabel, palette));
            painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(painter->font()).elidedText(note, Qt::ElideRight, box.width()));
        }
    }

    // An estimate of the width: path, four spaces and note, all measured in the path's font
    // although the note is drawn in another. The 40 pixels cover the margins of 6 on both sides,
    // the icon of 14 and its gap of 6, which make 32, and leave 8 over.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString text = index.data(Qt::DisplayRole).toString() + u"    "_s + index.data(suggestionNoteRole).toString();
        return { QFontMetrics(monospacedFont(12)).horizontalAdvance(text) + 40,
            qMax(22, option.fontMetrics.height() + 8) };
    }
};

QLabel *paneCaption(const QString &text, Theme::Role role, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setFont(textFont(TextStyle::caption));
    setTextRole(label, role);
    return label;
}

// A caption with a symbol before it.
QWidget *paneSymbolCaption(const QString &symbol, const QString &text, Theme::Role role, const QString &name)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    auto *icon = new QLabel;
    icon->setPixmap(symbolPixmap(symbol, QSize(12, 12), Theme::color(role, box->palette())));
    row->addWidget(icon);
    auto *label = paneCaption(text, role);
    // The box has the plain name and its label the name with "Text" added: "duration" gives
    // "durationText".
    label->setObjectName(name + u"Text"_s);
    row->addWidget(label);
    return box;
}

QFrame *paneDivider(Qt::Orientation orientation = Qt::Horizontal)
{
    return separatorLine(orientation);
}

}

// The index is the position in allSysAPIKinds(). The prefix is for show only, as the draft's path
// is kept without it, and the key's place is marked rather than filled in. An empty result makes
// showDraft() hide the label.
QString sysPathPrefix(int apiIndex)
{
    switch (apiIndex) {
    case 0:
        return u"/clip/v2"_s;
    case 1:
        return u"/api/\u2039key\u203A"_s;
    default:
        return {};
    }
}

// Everything up to 299 is green, 300 to 499 orange and the rest red: 204 is green, 301 and 404 are
// both orange, 503 is red.
Theme::Role sysStatusRole(int status)
{
    if (status <= 299) {
        return Theme::green;
    }
    return status <= 499 ? Theme::orange : Theme::red;
}

// Nothing when the response is not JSON, has no `data` or has one that is not an array, so the
// caller leaves the caption out. An empty array still counts: 0 gives "0 items", 1 gives "1 item".
std::optional<QString> sysItemCount(const SysAPIResponse &response)
{
    const JSONValue *data = response.json ? response.json->find("data") : nullptr;
    if (!data || !data->asArray()) {
        return std::nullopt;
    }
    const qsizetype count = qsizetype(data->asArray()->size());
    return QString::number(count) + u" item"_s + (count == 1 ? QString() : u"s"_s);
}

// Lists open less deep than single things: a top-level array or a `data` array of two or more
// gives 2, while a `data` array of one or none, and anything else, gives 4.
int sysExpandDepth(const SysAPIResponse &response)
{
    if (!response.json) {
        return 4;
    }
    if (response.json->asArray()) {
        return 2;
    }
    const JSONValue *data = response.json->find("data");
    return data && data->asArray() && data->asArray()->size() > 1 ? 2 : 4;
}

// Builds the controls, connects them to the composer and ends by showing the current draft. The
// connections are made before showDraft() runs, so a path set there already emits textChanged,
// which m_showing holds back.
SysRequestPane::SysRequestPane(SysRequestComposer &composer, QWidget *parent)
    : QWidget(parent)
    , m_composer(composer)
    , m_api(new QComboBox)
    , m_method(new QComboBox)
    , m_prefix(new QLabel)
    , m_path(new QLineEdit)
    , m_completer(new QCompleter(this))
    , m_completions(new QStandardItemModel(this))
    , m_send(new QPushButton(symbolIcon(u"paperplane.fill"), u"Send"_s))
    , m_busy(new BusyIndicator(16))
    , m_sendStack(new QStackedWidget)
    , m_more(new MoreMenu(u"More"_s))
    , m_bodySection(new QWidget)
    , m_bodyStatus(new QLabel)
    , m_templates(new QToolButton)
    , m_format(new QPushButton(u"Format"_s))
    , m_body(new SysCodeView(QString(), true, true, true, [&composer] { composer.send(); }))
{
    setObjectName(u"requestPane"_s);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(8);
    m_api->setObjectName(u"apiPicker"_s);
    m_api->setAccessibleName(u"API"_s);
    m_api->setToolTip(u"CLIP v2 paths are relative to /clip/v2, v1 paths to /api/<key>; Raw paths are absolute"_s);
    // The items follow allSysAPIKinds(), so an item's index is the kind's index there, both when
    // the user picks one and when showDraft() looks one up.
    for (SysAPIKind kind : allSysAPIKinds()) {
        m_api->addItem(rawValue(kind));
    }
    row->addWidget(m_api);
    m_method->setObjectName(u"methodPicker"_s);
    m_method->setAccessibleName(u"Method"_s);
    m_method->addItems(paneMethods);
    row->addWidget(m_method);

    auto *pathBox = new QFrame;
    pathBox->setObjectName(u"pathBox"_s);
    pathBox->setFrameShape(QFrame::StyledPanel);
    pathBox->setBackgroundRole(QPalette::Base);
    pathBox->setAutoFillBackground(true);
    auto *pathRow = new QHBoxLayout(pathBox);
    pathRow->setContentsMargins(6, 4, 4, 4);
    pathRow->setSpacing(0);
    m_prefix->setObjectName(u"pathPrefix"_s);
    m_prefix->setFont(monospacedFont(13));
    setTextRole(m_prefix, Theme::tertiaryLabel);
    pathRow->addWidget(m_prefix);
    m_path->setObjectName(u"pathField"_s);
    m_path->setPlaceholderText(u"Path"_s);
    m_path->setAccessibleName(m_path->placeholderText()); // the prefix beside it is no label
    m_path->setFrame(false);
    m_path->setFont(monospacedFont(13));
    m_path->setTextMargins(4, 0, 4, 0);
    pathRow->addWidget(m_path, 1);
    row->addWidget(pathBox, 1);

    m_completer->setModel(m_completions);
    // refillCompletions() has already chosen the suggestions for the typed text, so the completer
    // lists them as they are and does not filter them again.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseSensitive);
    m_completer->setMaxVisibleItems(12);
    m_completer->popup()->setItemDelegate(new PathSuggestionDelegate(m_completer->popup()));
    m_path->setCompleter(m_completer);

    m_send->setObjectName(u"sendButton"_s);
    m_send->setDefault(true);
    m_send->setToolTip(u"Send (Ctrl+Return)"_s);
    m_sendStack->addWidget(m_send);
    auto *busyBox = new QWidget;
    auto *busyRow = new QHBoxLayout(busyBox);
    busyRow->setContentsMargins(0, 0, 0, 0);
    busyRow->addWidget(m_busy, 0, Qt::AlignCenter);
    busyBox->setFixedWidth(40);
    m_sendStack->addWidget(busyBox);
    // A stacked widget asks for the size of its largest page, so with a fixed policy the row does
    // not shift when the button gives way to the busy indicator.
    m_sendStack->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_sendStack);

    m_more->setObjectName(u"moreMenu"_s);
    QMenu *more = m_more->content();
    more->addAction(u"Copy as curl"_s, this, [this] { copyCurl(false); });
    more->addAction(u"Copy as curl (Include App Key)"_s, this, [this] { copyCurl(true); });
    more->addSeparator();
    more->addAction(u"Save Request…"_s, this, &SysRequestPane::saveRequested);
    more->addAction(u"New Request"_s, this, [this] { m_composer.newRequest(); });
    row->addWidget(m_more);
    layout->addLayout(row);

    m_bodySection->setObjectName(u"bodySection"_s);
    auto *body = new QVBoxLayout(m_bodySection);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(paneDivider());
    auto *header = new QHBoxLayout;
    header->setContentsMargins(10, 5, 10, 5);
    header->setSpacing(8);
    auto *title = paneCaption(u"Body"_s, Theme::secondaryLabel);
    title->setFont(textFont(TextStyle::caption, QFont::Bold));
    header->addWidget(title);
    m_bodyStatus->setObjectName(u"bodyStatus"_s);
    m_bodyStatus->setFont(textFont(TextStyle::caption));
    // With the Ignored policy a long parse error cannot widen the pane; the label takes the space
    // it gets and the tooltip has the whole message.
    m_bodyStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    header->addWidget(m_bodyStatus, 1);
    m_templates->setObjectName(u"templatesMenu"_s);
    m_templates->setText(u"Templates"_s);
    m_templates->setFont(textFont(TextStyle::caption));
    m_templates->setAutoRaise(true);
    m_templates->setPopupMode(QToolButton::InstantPopup);
    m_templates->setMenu(new QMenu(m_templates));
    header->addWidget(m_templates);
    m_format->setObjectName(u"formatButton"_s);
    m_format->setFlat(true);
    m_format->setFont(textFont(TextStyle::caption));
    header->addWidget(m_format);
    body->addLayout(header);
    m_body->setObjectName(u"bodyEditor"_s);
    body->addWidget(m_body, 1);
    layout->addWidget(m_bodySection, 1);

    // activated() is emitted for a choice by the user and not for setCurrentIndex(), so
    // showDraft() can set this box and the method box without coming back here.
    connect(m_api, &QComboBox::activated, this, [this](int index) {
        SysRequestDraft draft = m_composer.draft();
        draft.api = allSysAPIKinds().at(std::size_t(index));
        m_composer.setDraft(draft);
    });
    connect(m_method, &QComboBox::activated, this, [this](int index) {
        SysRequestDraft draft = m_composer.draft();
        draft.method = m_method->itemText(index);
        m_composer.setDraft(draft);
    });
    // textChanged rather than textEdited: a chosen completion is put in with setText(), which
    // emits only the former, and must reach the draft too. The text showDraft() sets also arrives
    // here, but it is already the draft's and is dropped by m_showing.
    connect(m_path, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_showing) {
            return;
        }
        SysRequestDraft draft = m_composer.draft();
        draft.path = text;
        m_composer.setDraft(draft);
    });
    connect(m_path, &QLineEdit::textEdited, this, &SysRequestPane::refillCompletions);
    // While the list of suggestions is open, Return is meant for it and sends nothing.
    connect(m_path, &QLineEdit::returnPressed, this, [this] {
        if (!m_completer->popup()->isVisible()) {
            m_composer.send();
        }
    });
    connect(m_send, &QPushButton::clicked, this, [this] { m_composer.send(); });
    connect(m_body, &SysCodeView::textEdited, this, [this](const QString &text) {
        SysRequestDraft draft = m_composer.draft();
        draft.body = text;
        m_composer.setDraft(draft);
    });
    connect(m_format, &QPushButton::clicked, this, [this] {
        SysJSONResult parsed = SysJSON::parse(m_composer.draft().body);
        // A body that does not parse is left as it is. The draft is changed, not the editor:
        // showDraft() then puts the formatted text there.
        if (const auto *value = std::get_if<JSONValue>(&parsed)) {
            SysRequestDraft draft = m_composer.draft();
            draft.body = pellanor::toQString(value->prettyString());
            m_composer.setDraft(draft);
        }
    });
    connect(&composer, &SysRequestComposer::draftChanged, this, &SysRequestPane::showDraft);
    connect(&composer, &SysRequestComposer::sendingChanged, this, &SysRequestPane::showSending);
    showDraft();
    showSending();
}

// Runs on draftChanged, thus also as a result of the user's own typing, so the path field and the
// body editor are left alone when they already show the draft's text.
void SysRequestPane::showDraft()
{
    // Held until the end, so that the path's textChanged does not start another setDraft() from
    // inside this call.
    m_showing = true;
    const SysRequestDraft &draft = m_composer.draft();
    const int apiIndex = int(std::find(allSysAPIKinds().begin(), allSysAPIKinds().end(), draft.api)
        - allSysAPIKinds().begin());
    m_api->setCurrentIndex(apiIndex);
    // A stored method outside the four is shown as it is; send() refuses what is no method.
    while (m_method->count() > paneMethods.size()) {
        // Drops a method added for an earlier draft: with PATCH stored the box has five items, and
        // the next draft with GET brings it back to four.
        m_method->removeItem(paneMethods.size());
    }
    if (!paneMethods.contains(draft.method)) {
        m_method->addItem(draft.method);
    }
    m_method->setCurrentText(draft.method);
    setTextRole(m_method, sysMethodRole(draft.method));
    const QString prefix = sysPathPrefix(apiIndex);
    m_prefix->setText(prefix);
    m_prefix->setVisible(!prefix.isEmpty());
    // setText() moves the cursor to the end and clears the undo history even when the text is the
    // same, so a path being edited in the middle must not be set again.
    if (m_path->text() != draft.path) {
        m_path->setText(draft.path);
    }
    const bool hasBody = SysRequestComposer::methodHasBody(draft.method);
    m_bodySection->setVisible(hasBody);
    if (hasBody) {
        // setFixedHeight() sets both the minimum and the maximum, so both have to be set again
        // when a body comes back; otherwise the limit of 64 would remain.
        setMinimumHeight(200);
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setFixedHeight(64);
    }
    if (m_body->text() != draft.body) {
        m_body->setText(draft.body);
    }
    const std::optional<QString> error = m_composer.bodyError();
    // Asked before the error, so a body of nothing but white space reads "empty" whatever
    // bodyError() says.
    if (draft.body.trimmed().isEmpty()) {
        m_bodyStatus->setText(u"empty"_s);
        setTextRole(m_bodyStatus, Theme::tertiaryLabel);
    } else if (!error) {
        m_bodyStatus->setText(u"\u2713 Valid JSON"_s);
        setTextRole(m_bodyStatus, Theme::green);
    } else {
        m_bodyStatus->setText(u"\u2717 "_s + *error);
        setTextRole(m_bodyStatus, Theme::red);
    }
    m_bodyStatus->setToolTip(error.value_or(QString()));
    m_format->setEnabled(!error);
    fillTemplates();
    // Send depends on the body as well as on a running request, so a changed draft can enable or
    // disable it.
    showSending();
    m_showing = false;
}

// Page 0 of the stack is the button and page 1 the busy indicator, in the order the constructor
// added them.
void SysRequestPane::showSending()
{
    const bool sending = m_composer.isSending();
    m_sendStack->setCurrentIndex(sending ? 1 : 0);
    m_busy->setRevealed(sending, false);
    m_send->setEnabled(!sending && !m_composer.bodyError());
}

// The templates depend on the draft, so the menu is emptied and filled afresh whenever the draft
// is shown.
void SysRequestPane::fillTemplates()
{
    QMenu *menu = m_templates->menu();
    menu->clear();
    for (const auto &[name, body] : SysBodyTemplates::templates(m_composer.draft())) {
        // The action keeps a copy of the template's body but takes the draft at the moment of the
        // click, so only the body is replaced.
        menu->addAction(name, this, [this, text = body] {
            SysRequestDraft draft = m_composer.draft();
            draft.body = text;
            m_composer.setDraft(draft);
        });
    }
}

void SysRequestPane::refillCompletions(const QString &path)
{
    // The field reports an edit before it reports the change that updates the draft, so the draft may still hold
    // the path one keystroke earlier: suggest for the text the edit carries.
    SysRequestDraft draft = m_composer.draft();
    draft.path = path;
    m_completions->clear();
    for (const SysPathSuggestion &suggestion : SysPathSuggestions::suggestions(draft, m_composer.bridge())) {
        auto *item = new QStandardItem(symbolIcon(suggestion.symbol), suggestion.path);
        item->setData(suggestion.note.value_or(QString()), suggestionNoteRole);
        m_completions->appendRow(item);
    }
    if (m_path->hasFocus() && m_completions->rowCount() > 0) {
        m_completer->complete();
    }
}

void SysRequestPane::copyCurl(bool includeKey)
{
    const std::optional<QString> command = m_composer.curl(includeKey);
    // Without a command the clipboard ends up with an empty text; what it held before is gone
    // either way.
    QClipboard *clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(command.value_or(QString()));
}

// The placeholder is the one page that lives as long as the pane; showResponse() makes the failure
// and answer pages and takes them away again.
SysResponsePane::SysResponsePane(SysRequestComposer &composer, AppModel &model, QSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_composer(composer)
    , m_model(model)
    , m_settings(settings)
    , m_stack(new QStackedWidget)
    , m_compose(new EmptyState(u"Compose a Request"_s, u"paperplane"_s,
          u"Pick an API and method, type a path (suggestions complete resource types and IDs), then press "
          "Ctrl+Return."_s,
          EmptyState::Style::placeholder))
{
    setObjectName(u"responsePane"_s);
    setMinimumHeight(240);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(paneDivider());
    layout->addWidget(m_stack, 1);
    m_compose->setObjectName(u"composePlaceholder"_s);
    m_stack->addWidget(m_compose);
    connect(&composer, &SysRequestComposer::responseChanged, this, &SysResponsePane::showResponse);
    showResponse();
}

// Told from the page on show, not from the composer. The pointers are null while there is no such
// page, hence the tests before the comparisons.
SysResponsePane::Content SysResponsePane::content() const
{
    if (m_answer && m_stack->currentWidget() == m_answer) {
        return Content::answer;
    }
    if (m_failure && m_stack->currentWidget() == m_failure) {
        return Content::failure;
    }
    return Content::compose;
}

// Three outcomes: an error with no response gives the failure page, neither gives the placeholder,
// and a response gives the answer page even if an error is set too. The answer page is built new
// each time, but the choice between body and headers is kept in m_headersTab.
void SysResponsePane::showResponse()
{
    const std::optional<SysAPIResponse> &response = m_composer.response();
    for (QWidget **old : { &m_failure, &m_answer }) {
        if (*old) {
            // removeWidget() only takes the page out of the stack; deleteLater() waits until
            // control is back in the event loop, so a signal still being delivered from the old
            // page can finish.
            m_stack->removeWidget(*old);
            (*old)->deleteLater();
            *old = nullptr;
        }
    }
    // These belonged to the answer page just given up and would point to deleted widgets; a new
    // answer sets the table again and one of the other two.
    m_headerTable = nullptr;
    m_viewer = nullptr;
    m_text = nullptr;
    if (!response && m_composer.sendError()) {
        m_failure = new EmptyState(
            u"Request Failed"_s, u"bolt.horizontal.circle"_s, *m_composer.sendError(), EmptyState::Style::placeholder);
        m_failure->setObjectName(u"failurePlaceholder"_s);
        m_stack->addWidget(m_failure);
        m_stack->setCurrentWidget(m_failure);
        return;
    }
    if (!response) {
        m_stack->setCurrentWidget(m_compose);
        return;
    }
    m_answer = new QWidget;
    m_answer->setObjectName(u"answer"_s);
    auto *column = new QVBoxLayout(m_answer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *summary = new QHBoxLayout;
    summary->setContentsMargins(10, 6, 10, 6);
    summary->setSpacing(10);
    auto *pill = new SysPill(SysHTTPStatus::text(response->status), sysStatusRole(response->status));
    pill->setObjectName(u"statusPill"_s);
    summary->addWidget(pill);
    summary->addWidget(
        paneSymbolCaption(u"stopwatch"_s, SysFormat::ms(response->durationMs), Theme::secondaryLabel, u"duration"_s));
    // SI units with one decimal, in the user's locale: 1500 bytes read "1.5 kB" in English.
    summary->addWidget(paneSymbolCaption(u"doc"_s,
        QLocale().formattedDataSize(response->data.size(), 1, QLocale::DataSizeSIFormat), Theme::secondaryLabel,
        u"size"_s));
    if (const auto items = sysItemCount(*response)) {
        auto *count = paneCaption(*items, Theme::secondaryLabel);
        count->setObjectName(u"itemCount"_s);
        summary->addWidget(count);
    }
    summary->addStretch(1);
    m_bodyTab = new QToolButton;
    m_bodyTab->setObjectName(u"bodyTab"_s);
    m_bodyTab->setText(u"Body"_s);
    m_headerTab = new QToolButton;
    m_headerTab->setObjectName(u"headersTab"_s);
    m_headerTab->setText(u"Headers ("_s + QString::number(response->headers.size()) + u")"_s);
    for (QToolButton *tab : { m_bodyTab, m_headerTab }) {
        tab->setCheckable(true);
        tab->setAutoRaise(true);
        tab->setFont(textFont(TextStyle::callout));
        summary->addWidget(tab);
    }
    summary->addSpacing(0);
    connect(m_bodyTab, &QToolButton::clicked, this, [this] { setShowsHeaders(false); });
    connect(m_headerTab, &QToolButton::clicked, this, [this] { setShowsHeaders(true); });
    auto *save = new QToolButton;
    save->setObjectName(u"saveResponse"_s);
    save->setIcon(symbolIcon(u"square.and.arrow.down"));
    save->setAutoRaise(true);
    setSymbolHelp(save, u"Save response…"_s);
    connect(save, &QToolButton::clicked, this, &SysResponsePane::askWhereToSave);
    summary->addWidget(save);
    column->addLayout(summary);

    const QStringList errors = response->errors();
    // The status is not asked here: whatever errors() returns is listed, one label each, and the
    // text can be selected for copying.
    if (!errors.isEmpty()) {
        auto *list = new QWidget;
        list->setObjectName(u"errorList"_s);
        list->setAutoFillBackground(true);
        QPalette palette = list->palette();
        palette.setColor(QPalette::Window,
            withAlpha(Theme::color(Theme::red, palette), 0.08)); // a tint of the role, as the error band is drawn
        list->setPalette(palette);
        auto *lines = new QVBoxLayout(list);
        lines->setContentsMargins(8, 8, 8, 8);
        lines->setSpacing(2);
        for (const QString &error : errors) {
            auto *line = new QLabel(u"\u26A0 "_s + error);
            line->setFont(textFont(TextStyle::callout));
            line->setWordWrap(true);
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            setTextRole(line, Theme::red);
            lines->addWidget(line);
        }
        column->addWidget(list);
    }
    column->addWidget(paneDivider());

    // showTab() picks pages by index: the header table has to be added first (0) and the tree or
    // the plain text second (1).
    m_body = new QStackedWidget;
    m_headerTable = new QTableWidget(int(response->headers.size()), 2);
    m_headerTable->setObjectName(u"headerTable"_s);
    m_headerTable->setHorizontalHeaderLabels({ u"Header"_s, u"Value"_s });
    m_headerTable->verticalHeader()->hide();
    m_headerTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_headerTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_headerTable->horizontalHeader()->setStretchLastSection(true);
    m_headerTable->horizontalHeader()->setMinimumSectionSize(120);
    m_headerTable->setColumnWidth(0, 200);
    for (int i = 0; i < response->headers.size(); ++i) {
        const SysHeader header { response->headers[i].first, response->headers[i].second };
        m_headerTable->setItem(i, 0, new QTableWidgetItem(header.name));
        m_headerTable->setItem(i, 1, new QTableWidgetItem(header.value));
    }
    m_body->addWidget(m_headerTable);
    if (response->json) {
        SysJSONTreeContext context;
        context.expandDepth = sysExpandDepth(*response);
        // The viewer is given this function and could call it after the connection is gone; the
        // QPointer is null by then and the name comes back empty.
        QPointer<pellanor::BridgeConnection> bridge(&m_composer.bridge());
        context.nameForRef = [bridge](const pellanor::ResourceRef &ref) {
            return bridge ? pellanor::toQString(pellanor::resourceName(*bridge, ref)) : QString();
        };
        AppModel *model = &m_model;
        context.openRef = [model](const pellanor::ResourceRef &ref) { model->systemNavigator().reveal(ref, *model); };
        m_viewer = new SysJSONViewer(*response->json, std::move(context), m_settings);
        m_viewer->setObjectName(u"jsonViewer"_s);
        m_body->addWidget(m_viewer);
    } else {
        // Bytes that are not UTF-8 show as replacement characters.
        m_text = new SysJSONText(QString());
        m_text->setUtf8(response->data);
        m_text->setObjectName(u"bodyText"_s);
        m_body->addWidget(m_text);
    }
    column->addWidget(m_body, 1);
    m_stack->addWidget(m_answer);
    m_stack->setCurrentWidget(m_answer);
    // The new tabs start unchecked, so the kept choice is applied last, once both pages are in
    // place.
    showTab();
}

// With no answer on show only the flag changes; the next answer then opens on the chosen tab.
void SysResponsePane::setShowsHeaders(bool headers)
{
    m_headersTab = headers;
    showTab();
}

void SysResponsePane::showTab()
{
    if (!m_body) {
        return;
    }
    if (m_answer) {
        // Both checks are set by hand: the tabs are in no button group, and a click on a checkable
        // button turns it round, so a click on the open tab would otherwise leave it unchecked.
        m_bodyTab->setChecked(!m_headersTab);
        m_headerTab->setChecked(m_headersTab);
        m_body->setCurrentIndex(m_headersTab ? 0 : 1);
    }
}

// Returns the reason of a failure and nothing on success. The bytes are written as they came, not
// as the viewer lays them out.
std::optional<QString> SysResponsePane::saveBody(const QString &path) const
{
    if (!m_composer.response()) {
        return u"There is no response to save."_s;
    }
    return pellanor::writeFileAtomically(path, m_composer.response()->data);
}

// open() returns at once, so the file is written from the handler. saveBody() takes the response
// the composer holds at that moment, which may be a newer one than when the dialog appeared.
void SysResponsePane::askWhereToSave()
{
    auto *dialog = fileDialog(this, m_settings, FileKind::response, u"Save response…"_s);
    dialog->setNameFilter(u"JSON (*.json)"_s);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an ending gets this one: "lamp" is saved as "lamp.json".
    dialog->setDefaultSuffix(u"json"_s);
    dialog->selectFile(u"response.json"_s);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        if (const auto failure = saveBody(path)) {
            auto *alert = new QMessageBox(QMessageBox::Warning, u"The response could not be saved."_s, *failure,
                QMessageBox::Ok, this);
            // The alert is shown without waiting for it, and deletes itself when closed rather
            // than staying a child of the pane.
            alert->setAttribute(Qt::WA_DeleteOnClose);
            alert->open();
        }
    });
    dialog->open();
}

}
