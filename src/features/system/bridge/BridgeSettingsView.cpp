/*
 * Draws one bridge's settings page as a scrolled column of cards and starts its actions, such as
 * renaming, firmware updates, removing app keys and backups. The constructor makes the widgets
 * once through the build functions; later changes of the connection, its configuration or the page
 * model lead to refresh(), which rereads their state and alters the widgets in place. Writes go
 * through the page model and come back as jobs, which the page observes while it exists and
 * releases when it goes. The connection can vanish before the page, so code that runs later asks
 * liveBridge() first.
 */
#include "features/system/bridge/BridgeSettingsView.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimeZone>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "features/system/SysBadges.h"
#include "features/system/SysFormat.h"
#include "features/system/SystemRequests.h"
#include "features/system/bridge/BridgeLatencySection.h"
#include "features/system/bridge/BridgePageModel.h"
#include "features/system/bridge/BridgeSettingsTexts.h"
#include "features/system/bridge/SysBackupDiffSheet.h"
#include "pellanor/core/Text.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/ConnectionWatcher.h"
#include "shared/BridgeGlyph.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/DateFormat.h"
#include "shared/DisplayText.h"
#include "shared/TabOrder.h"
#include "shared/FileDialogs.h"
#include "shared/KeptPlace.h"
#include "shared/NameList.h"
#include "shared/SheetDialog.h"
#include "shared/Theme.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "shell/SysScreenTime.h"
#include "symbols/Symbols.h"

namespace vantrelisk
{

using namespace Qt::StringLiterals;
using pellanor::BridgeConnection;
using pellanor::ResourceType;

namespace
{

QLabel *textLabel(const QString &text, QWidget *parent, Theme::Role role = Theme::label,
    TextStyle style = TextStyle::body, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text, parent);
    // Names come from the bridge, and a QLabel left to detect the format itself would draw a name
    // that holds HTML tags as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setFont(textFont(style, weight));
    setTextRole(label, role);
    return label;
}

QLabel *wrappedLabel(const QString &text, QWidget *parent, Theme::Role role, TextStyle style)
{
    QLabel *label = textLabel(text, parent, role, style);
    label->setWordWrap(true);
    return label;
}

// Only a text that changed is set: each set lays the page out again.
void setLabelText(QLabel *label, const QString &text)
{
    if (label->text() != text) {
        label->setText(text);
    }
}

// An absent text hides the label but leaves the old words in it; they are replaced before it shows
// again, since a present text is set first and the label made visible after.
void setShownText(QLabel *label, const std::optional<QString> &text)
{
    if (text) {
        setLabelText(label, *text);
    }
    label->setVisible(text.has_value());
}

// The layout is installed on `content`, which owns it from then on, so callers keep only a plain
// pointer. Column 0 is for the titles and column 1 for the values; a caller that wants the values
// to take the spare width sets the stretch itself.
QGridLayout *rowGrid(QWidget *content)
{
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    return grid;
}

// Title and explanation on the left, a button on the right.
QWidget *actionRow(const QString &title, const QString &explanation, QPushButton *button, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(title, row));
    texts->addWidget(wrappedLabel(explanation, row, Theme::secondaryLabel, TextStyle::caption));
    layout->addLayout(texts, 1);
    // The button may come without a parent, as those of the backup and forget cards do; from here
    // the row owns it and deletes it with itself.
    button->setParent(row);
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return row;
}

// Returns the widget rather than its layout, so a whole line can be hidden or deleted at once.
// Callers that need a stretch cast layout() back to QHBoxLayout, which holds because that is what
// is set here.
QWidget *hbox(QWidget *parent, int spacing = 6)
{
    auto *box = new QWidget(parent);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return box;
}

// A symbol and a wrapped text on one line, hidden until it has something to say.
QWidget *noticeLine(const QString &name, QWidget *parent, QLabel **symbol, QLabel **text, Theme::Role role)
{
    // Both labels are handed back through the pointers because the caller fills them later, while
    // showing and hiding is done on the returned line. The symbol has no pixmap yet: the caller
    // either sets one for good, as for the configuration warning, or a new one with each message.
    QWidget *line = hbox(parent);
    line->setObjectName(name);
    *symbol = new QLabel(line);
    line->layout()->addWidget(*symbol);
    *text = wrappedLabel(QString(), line, role, TextStyle::callout);
    (*text)->show(); // the line alone is hidden
    (*text)->setMaximumWidth(360);
    line->layout()->addWidget(*text);
    line->hide();
    return line;
}

}

// The labelled lines of a card, changed in place: a line whose label shows already keeps its widgets and takes the
// new value, so a selection, the focus or an open menu in it survives; the lines are laid out again only when which
// of them show changes.
class BridgeInfoGrid final
{
public:
    struct Line
    {
        QString label; // empty: the widget alone, in the values' column
        QWidget *widget = nullptr; // the caller's, kept across updates and shown or hidden by it; null: `value`
        QString value;
        bool mono = false;
        bool fill = true; // the value takes the row's width
    };

    explicit BridgeInfoGrid(QWidget *content)
        : m_content(content)
        , m_grid(rowGrid(content))
    {
        m_grid->setColumnStretch(1, 1);
    }

    // Each row becomes a line without a widget, so the grid makes and owns a SysInfoValue for it.
    static std::vector<Line> textLines(const std::vector<BridgeTexts::Row> &rows)
    {
        std::vector<Line> lines;
        for (const BridgeTexts::Row &row : rows) {
            lines.push_back(
                { .label = row.label, .widget = nullptr, .value = row.value, .mono = row.mono, .fill = true });
        }
        return lines;
    }

    // Finds a line whose value the grid made itself. Lines with a caller's widget are passed over,
    // since the cast would be wrong for them. The pointer holds only until a setLines() that no
    // longer lists the label deletes the value, so ask again each time, as updateLocalTime() does.
    SysInfoValue *value(const QString &label) const
    {
        for (const Shown &shown : m_shown) {
            if (shown.label == label && !shown.own) {
                return static_cast<SysInfoValue *>(shown.value);
            }
        }
        return nullptr;
    }

    // Matches the wanted lines against those shown, makes what is new, deletes what is left over,
    // and lays the grid out only if the sequence of widgets differs. With Name, Model shown and
    // Name, Software, Model wanted, Name and Model keep their widgets, Software is made, and the
    // size going from 2 to 3 forces a new layout. With the same labels in the same order just the
    // values are set.
    void setLines(const std::vector<Line> &lines)
    {
        std::vector<Shown> was = std::move(m_shown);
        // Marks the old lines already taken, so two wanted lines with the same label get two
        // different old lines and cannot share one widget. What stays unmarked is deleted below.
        std::vector<bool> kept(was.size(), false);
        std::vector<Shown> next;
        for (const Line &line : lines) {
            auto found = was.end();
            for (auto it = was.begin(); it != was.end(); ++it) {
                // A line with a caller's widget matches only that same widget, and a text line
                // only a line whose value the grid made. Going by the label alone could call
                // setValue() on a widget that is not a SysInfoValue.
                const bool same = line.widget ? it->value == line.widget : !it->own;
                if (!kept[std::size_t(it - was.begin())] && it->label == line.label && same) {
                    found = it;
                    break;
                }
            }
            if (found != was.end()) {
                kept[std::size_t(found - was.begin())] = true;
                // Only the value is carried over; `mono` and `fill` stay as they were when the
                // line was made.
                if (!found->own) {
                    static_cast<SysInfoValue *>(found->value)->setValue(line.value);
                }
                next.push_back(*found);
                continue;
            }
            Shown shown { .label = line.label,
                .title = nullptr,
                .value = line.widget,
                .own = line.widget != nullptr,
                .fill = line.fill };
            // A line without a label gets no title and leaves column 0 empty, as the name warning
            // does below the name field.
            if (!line.label.isEmpty()) {
                shown.title = textLabel(line.label, m_content, Theme::secondaryLabel);
                shown.title->setObjectName(u"infoLabel"_s);
            }
            if (!shown.value) {
                shown.value = new SysInfoValue(line.value, line.mono, true, m_content);
            }
            next.push_back(shown);
        }
        // Compared while the old widgets still exist, so a new one cannot have the address of a
        // deleted one and pass for unchanged.
        bool moved = next.size() != was.size();
        for (std::size_t i = 0; i < next.size() && !moved; ++i) {
            moved = next[i].title != was[i].title || next[i].value != was[i].value;
        }
        for (std::size_t i = 0; i < was.size(); ++i) {
            if (!kept[i]) {
                // A title belongs to the grid even beside a caller's widget, so it goes in both
                // cases; for an empty label it is null, and deleting null does nothing. A caller's
                // widget is left alive and may be listed again later.
                delete was[i].title;
                if (!was[i].own) {
                    delete was[i].value;
                }
            }
        }
        m_shown = std::move(next);
        if (!moved) {
            return;
        }
        // The kept widgets stay where they are shown: taking a widget out of a layout neither hides nor moves it.
        while (QLayoutItem *item = m_grid->takeAt(0)) {
            delete item;
        }
        for (int row = 0; row < int(m_shown.size()); ++row) {
            const Shown &shown = m_shown[std::size_t(row)];
            if (shown.title) {
                // A title sits at the top beside a value that fills the row, which may run over
                // several lines, and in the middle beside a control such as the name field with
                // its button.
                m_grid->addWidget(shown.title, row, 0, Qt::AlignRight | (shown.fill ? Qt::AlignTop : Qt::AlignVCenter));
            }
            if (shown.fill) {
                m_grid->addWidget(shown.value, row, 1);
            } else {
                m_grid->addWidget(shown.value, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
    }

private:
    // What the grid remembers of a line it has laid out, to find it again at the next setLines().
    struct Shown
    {
        QString label;
        QLabel *title = nullptr;
        QWidget *value = nullptr;
        // True for a caller's widget: the grid then neither deletes it nor treats it as a
        // SysInfoValue.
        bool own = false;
        bool fill = true;
    };

    QWidget *m_content;
    QGridLayout *m_grid;
    std::vector<Shown> m_shown;
};

// The order of the steps matters. The name field and the latency section exist before the build
// functions run; each build function appends its card to m_sections, so the order of the calls is
// the order on the page; and refresh() follows them because it touches the widgets of all of them.
// Jobs left by an earlier page are taken over at the very end, once the page is complete.
BridgeSettingsView::BridgeSettingsView(const ScreenContext &context, QWidget *parent)
    : QWidget(parent)
    , m_connection(&context.connection)
    , m_bridgeAlive(&context.connection)
    , m_appModel(context.model)
    , m_page(BridgePageModel::of(context.connection, context.clock))
    , m_time(new SysScreenTime(context.clock, this))
    , m_seconds(new SysScreenTime(context.clock, this, std::chrono::seconds(1)))
{
    // Two clocks drive the texts that age without any change on the bridge: one for wordings such
    // as "synced" with its relative time, and one every second for the bridge's local time.
    // Neither goes through refresh(), so a tick does not recompute the page.
    connect(m_time, &SysScreenTime::ticked, this, &BridgeSettingsView::updateRelativeTimes);
    connect(m_seconds, &SysScreenTime::ticked, this, &BridgeSettingsView::updateLocalTime);
    setObjectName(u"bridgeSettings"_s);
    // A change to these kinds of resource, or to the status, the info or the last full sync, calls
    // refresh(). A value drawn from another kind of resource needs that kind added here, or it may
    // go stale. The v1 configuration and the page model have signals of their own, connected below
    // to the same function.
    m_watcher = new pellanor::ConnectionWatcher(context.connection,
        { ResourceType(ResourceType::device), ResourceType(ResourceType::deviceSoftwareUpdate),
            ResourceType(ResourceType::zigbeeConnectivity), ResourceType(ResourceType::bridge),
            ResourceType(ResourceType::matter) },
        pellanor::ConnectionWatcher::Aspect::status | pellanor::ConnectionWatcher::Aspect::info
            | pellanor::ConnectionWatcher::Aspect::lastFullSync,
        this);
    connect(m_watcher, &pellanor::ConnectionWatcher::changed, this, &BridgeSettingsView::refresh);
    connect(&context.connection, &BridgeConnection::v1ConfigChanged, this, &BridgeSettingsView::refresh);
    connect(&m_page, &BridgePageModel::changed, this, &BridgeSettingsView::refresh);
    connect(&m_page, &BridgePageModel::writeFailed, this, [this](const QString &reason) {
        auto *alert = new QMessageBox(QMessageBox::Critical, u"The backup could not be saved."_s, reason,
            QMessageBox::Ok, this);
        // open() does not wait for the answer and nothing here keeps the box, so it deletes itself
        // when closed.
        alert->setAttribute(Qt::WA_DeleteOnClose);
        alert->open();
    });

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"bridgeSettingsScroll"_s);
    scroll->setAccessibleName(u"Bridge"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setObjectName(u"bridgeSettingsContent"_s);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(24, 20, 24, 24);
    m_sections = new QVBoxLayout;
    m_sections->setSpacing(18);
    contentLayout->addLayout(m_sections);
    contentLayout->addStretch();
    scroll->setWidget(content);
    outer->addWidget(scroll);

    // Made ahead of buildIdentity(), which moves it into its row, so that its signals are
    // connected before the first name is set and the width fits that name from the start.
    m_name = new QLineEdit(this);
    m_name->setObjectName(u"bridgeName"_s);
    m_name->setPlaceholderText(u"Name"_s);
    m_name->setAccessibleName(m_name->placeholderText());
    // As wide as the name it holds, whatever the bridge was called elsewhere.
    auto fitName = [this] {
        // The width is held between 220 and 420 pixels: a text 150 wide gives 174 and so 220, one
        // of 300 gives 324, and one of 500 gives 524 and so 420.
        const int text = m_name->fontMetrics().horizontalAdvance(m_name->text()) + 24;
        m_name->setFixedWidth(std::clamp(text, 220, 420));
    };
    connect(m_name, &QLineEdit::textChanged, this, fitName);
    connect(m_name, &QLineEdit::textChanged, this, &BridgeSettingsView::updateRenameControls);
    connect(m_name, &QLineEdit::returnPressed, this, &BridgeSettingsView::rename);
    // A configuration read again on its own brings the bridge's name into the field that still shows the name it
    // was paired with (the connection takes the new name only after this signal), unless the user typed another.
    connect(&context.connection, &BridgeConnection::v1ConfigChanged, m_name, [this] {
        const BridgeConnection *bridge = liveBridge();
        // isModified() turns true with the user's typing and false again with setText(), so the
        // field can go on following the bridge until someone edits it. Comparing the texts alone
        // would also overwrite a name that the user typed back to the old one on purpose.
        if (bridge && !m_name->isModified() && m_name->text() == pellanor::toQString(bridge->info().name)) {
            m_name->setText(BridgeTexts::currentName(*bridge));
        }
    });

    // The card is made now and placed between Security and Registered Apps further down. The
    // client is fetched through a function at each use rather than held as a reference.
    QPointer<BridgeConnection> bridge = this->liveBridge();
    auto *latency = new QWidget(this);
    auto *latencyLayout = new QVBoxLayout(latency);
    latencyLayout->setContentsMargins(0, 0, 0, 0);
    m_latency = new BridgeLatencySection(m_page.latency(), [bridge]() -> pellanor::HueClient & { return bridge->client(); }, latency);
    latencyLayout->addWidget(m_latency);
    Section latencySection = makeSection(u"Network Latency"_s, latency, u"latencySection"_s);
    setShownText(latencySection.footer, BridgeTexts::latencyFooter(m_page.latency().interval()));
    m_latencySection = latencySection.box;

    // askForExportFile() opens its chooser through this function instead of calling
    // chooseSaveFile() itself, so the way of asking can be swapped without touching the steps of
    // the export.
    m_saveChooser = [this](const QString &name, std::function<void(std::optional<QString>)> chosen) {
        chooseSaveFile(name, std::move(chosen));
    };
    m_name->setText(BridgeTexts::currentName(context.connection));

    buildHeader();
    buildIdentity();
    buildNetwork();
    buildSoftware();
    buildSecurity();
    m_sections->addWidget(m_latencySection);
    buildAppKeys();
    buildBackup();
    m_sections->addWidget(forgetSection());
    refresh();

    // Writes a page that went left running are this page's to hear now.
    for (BridgeWriteJob *job : m_page.runningWrites()) {
        // A job taken over here is released again by observe() when it finishes, or by the
        // destructor if the page goes first.
        job->adopt();
        observe(job);
    }
    // An export whose page went while the bridge was read still waits for its file: this page asks for it.
    if (BackupExportJob *pending = m_page.runningExport()) {
        // Queued, so the file chooser opens only after the constructor has returned. The QPointer
        // covers a job that goes before the call runs: observeExport() takes null and then has
        // nothing to ask.
        QMetaObject::invokeMethod(this, [this, job = QPointer(pending)] { observeExport(job); }, Qt::QueuedConnection);
    }
}

// m_bridgeAlive turns null by itself when the connection is deleted, whereas m_connection would
// keep the old address. Ask again after anything that waits, such as a dialog or a co_await,
// instead of keeping the result.
BridgeConnection *BridgeSettingsView::liveBridge() const
{
    return m_bridgeAlive ? m_connection : nullptr;
}

// Jobs may outlive the page. An export still waiting for its file is left for the next page to
// find through runningExport(), and unfinished writes through runningWrites(). The latency monitor
// is stopped only with a live connection, since m_page would otherwise refer to a deleted model.
BridgeSettingsView::~BridgeSettingsView()
{
    if (m_export) {
        m_export->release();
    }
    for (const QPointer<BridgeWriteJob> &job : m_writes) {
        if (job) {
            job->release(); // a failure from now on is told in the recent errors
        }
    }
    if (liveBridge()) { // the page's model goes with its connection
        m_page.latency().stop();
    }
}

// Keeps the job in m_writes so the destructor can release it if it is still running. Null is
// accepted, so callers can pass on the page model's result unchecked.
void BridgeSettingsView::observe(BridgeWriteJob *job)
{
    if (!job) {
        return;
    }
    m_writes.emplace_back(job);
    // Its failure, if any, has been told by the time it finishes: the page lets it go.
    connect(job, &PageJob::finished, this, [this, job = QPointer(job)] {
        // Taken off the list before it is released, so the destructor cannot release it a second
        // time.
        std::erase(m_writes, job);
        if (job) {
            job->release();
        }
    });
}

// Latency is measured only while the page is visible: each show starts it and hideEvent() stops
// it. The name and a missing configuration are seen to on the first show alone, so coming back to
// the page does not throw away a name being typed.
void BridgeSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!liveBridge()) {
        return;
    }
    QPointer<BridgeConnection> bridge = this->liveBridge();
    m_page.latency().start([bridge]() -> pellanor::HueClient & { return bridge->client(); });
    if (m_appeared) {
        return;
    }
    m_appeared = true;
    m_name->setText(BridgeTexts::currentName(*liveBridge()));
    if (!liveBridge()->v1Config()) {
        QPointer self(this);
        // The lambda captures nothing and takes its pointers as parameters, because a coroutine
        // copies its parameters into its own frame, while captures die with the lambda object at
        // the end of this statement. Both pointers are checked after the wait, when the page or
        // the connection may be gone.
        [](QPointer<BridgeSettingsView> self, QPointer<BridgeConnection> bridge) -> QCoro::Task<> {
            co_await bridge->refreshV1Config();
            if (self && bridge) {
                self->m_name->setText(BridgeTexts::currentName(*bridge));
            }
        }(self, liveBridge());
    }
}

void BridgeSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (liveBridge()) {
        m_page.latency().stop();
    }
}

// Builds a card with an optional title above and a footer below. The footer starts empty and
// hidden, and the refresh functions fill it through setShownText(). `title` in the result is set
// only when one is given. The box begins as a child of the page and moves into the scrolled
// content when it is added to m_sections.
BridgeSettingsView::Section BridgeSettingsView::makeSection(
    const std::optional<QString> &title, QWidget *content, const QString &name)
{
    Section made;
    made.box = new QWidget(this);
    made.box->setObjectName(name);
    auto *layout = new QVBoxLayout(made.box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (title) {
        made.title = textLabel(*title, made.box, Theme::secondaryLabel, TextStyle::headline, QFont::DemiBold);
        made.title->setObjectName(u"sectionTitle"_s);
        layout->addWidget(made.title);
    }
    layout->addWidget(new SysCard(std::nullopt, std::nullopt, content, nullptr, made.box));
    made.footer = wrappedLabel(QString(), made.box, Theme::secondaryLabel, TextStyle::caption);
    made.footer->setObjectName(u"sectionFooter"_s);
    made.footer->hide();
    layout->addWidget(made.footer);
    return made;
}

// Recomputes the whole page from the current state, whichever signal came, so it may run many
// times in a row and each part should change only what differs. The functions it calls dereference
// liveBridge() on the strength of the check made here.
void BridgeSettingsView::refresh()
{
    if (!liveBridge()) {
        return;
    }
    const KeptPlace kept(*this); // rows that open or close above leave what the user is at in place
    refreshHeader();
    refreshIdentity();
    refreshNetwork();
    refreshSoftware();
    refreshSecurity();
    refreshAppKeys();
    refreshBackup();
    updateRenameControls();
    orderTabsAsLaidOut(this); // the latency section is made before the header, and key lines come and go
    // Comes after refreshAppKeys(), which may just have deleted key lines and their date labels
    // with them; without this the list would grow with each line made again.
    std::erase_if(m_relativeTimes, [](const RelativeTime &shown) { return shown.label.isNull(); });
}

// Qt moves the focus on when the widget holding it is disabled, which would carry a keyboard user
// away from a button that is disabled only while its write runs. So the focus waits on the
// button's parent and goes back when the button is enabled, unless the user has moved it in the
// meantime.
void BridgeSettingsView::setEnabledInPlace(QWidget *control, bool enabled)
{
    if (control->isEnabled() == enabled) {
        return;
    }
    // By the window's own focus, not the application's: a file dialog on top holds that while the button turns.
    if (!enabled && control->window()->focusWidget() == control) {
        m_parkedFocus = control;
        control->parentWidget()->setFocus(Qt::OtherFocusReason);
    }
    control->setEnabled(enabled);
    if (enabled && m_parkedFocus == control) {
        // Forgotten in either case: if the user has gone elsewhere, a later enabling must not pull
        // the focus back.
        m_parkedFocus = nullptr;
        if (control->window()->focusWidget() == control->parentWidget()) {
            control->setFocus(Qt::OtherFocusReason);
        }
    }
}

void BridgeSettingsView::buildHeader()
{
    auto *box = new QWidget(this);
    box->setObjectName(u"headerSection"_s);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(14);
    m_glyph = new BridgeGlyph(52, box);
    m_glyph->setFixedSize(56, 56);
    m_glyph->setStatus(std::nullopt);
    row->addWidget(m_glyph);

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    m_headerName = textLabel(QString(), box, Theme::label, TextStyle::title2, QFont::Bold);
    m_headerName->setObjectName(u"headerName"_s);
    column->addWidget(m_headerName);
    m_headerSubtitle = textLabel(QString(), box, Theme::secondaryLabel);
    m_headerSubtitle->setObjectName(u"headerSubtitle"_s);
    column->addWidget(m_headerSubtitle);
    m_statusRow = hbox(box);
    // An empty pill to hold the place; refreshHeader() swaps it for one with the status as soon as
    // the label differs.
    m_statusPill = new SysPill(QString(), Theme::orange, u"circle.fill"_s, m_statusRow);
    m_statusRow->layout()->addWidget(m_statusPill);
    m_synced = textLabel(QString(), m_statusRow, Theme::secondaryLabel, TextStyle::caption);
    m_synced->setObjectName(u"synced"_s);
    m_statusRow->layout()->addWidget(m_synced);
    qobject_cast<QHBoxLayout *>(m_statusRow->layout())->addStretch();
    column->addWidget(m_statusRow);
    row->addLayout(column);
    row->addStretch();

    m_messageLine = noticeLine(u"statusMessage"_s, box, &m_messageSymbol, &m_messageText, Theme::label);
    m_messageText->setObjectName(u"statusText"_s);
    row->addWidget(m_messageLine);
    // Unlike the message line, whose symbol changes with success and failure, this one always
    // warns, so its symbol is set once and needs no member.
    QLabel *failureSymbol = nullptr;
    // Refresh beside it reads the configuration again.
    m_failureLine = noticeLine(u"configFailure"_s, box, &failureSymbol, &m_failureText, Theme::label);
    m_failureText->setObjectName(u"configFailureText"_s);
    failureSymbol->setPixmap(
        symbolPixmap(u"exclamationmark.triangle", QSize(14, 14), Theme::color(Theme::orange, palette())));
    row->addWidget(m_failureLine);
    // Concealed rather than hidden, so Refresh keeps its place.
    m_spinner = new BusyIndicator(16, box);
    m_spinner->setObjectName(u"working"_s);
    m_spinner->setRevealed(false, false);
    row->addWidget(m_spinner);
    auto *refresh = new QPushButton(symbolIcon(u"arrow.clockwise"), u"Refresh"_s, box);
    refresh->setObjectName(u"refresh"_s);
    refresh->setToolTip(u"Reload bridge configuration"_s);
    connect(refresh, &QPushButton::clicked, this, [this] {
        if (liveBridge()) {
            m_page.refresh();
        }
    });
    row->addWidget(refresh, 0, Qt::AlignTop);
    m_sections->addWidget(box);
}

void BridgeSettingsView::refreshHeader()
{
    BridgeConnection &bridge = *liveBridge();
    // The glyph also goes by the connection's own bridgeModelID() when neither the configuration
    // nor the record names a model. The subtitle does without that and then reads "Hue Bridge".
    std::optional<std::string> model = BridgeTexts::modelID(bridge);
    if (!model) {
        model = bridge.bridgeModelID();
    }
    m_glyph->setPro(model == "BSB003");
    setLabelText(m_headerName, BridgeTexts::currentName(bridge));
    setLabelText(m_headerSubtitle,
        BridgeTexts::modelName(BridgeTexts::modelID(bridge)) + u" \u00B7 "_s + pellanor::toQString(bridge.info().host));
    // The pill is made anew only when the wording of the status changes. replaceWidget() returns
    // the layout item of the old pill for the caller to delete and leaves the widget itself alone,
    // so both are deleted here.
    if (m_statusPill->text() != bridge.status().label()) {
        auto *pill = new SysPill(bridge.status().label(), bridge.status().isConnected() ? Theme::green : Theme::orange,
            u"circle.fill"_s, m_statusRow);
        delete m_statusRow->layout()->replaceWidget(m_statusPill, pill);
        delete m_statusPill;
        m_statusPill = pill;
    }
    // After a Refresh whose sync failed, the time is the last sync that went, and the warning says why.
    const std::optional<QString> &syncFailure = m_page.syncFailure();
    setRelative(m_synced, syncFailure ? u"last synced "_s : u"synced "_s, bridge.lastFullSync());
    // Before the first full sync there is no date; the label is registered for the clock anyway
    // and stays hidden until one comes.
    m_synced->setVisible(bridge.lastFullSync().has_value());

    const std::optional<BridgePageModel::Message> &message = m_page.message();
    if (message) {
        const Theme::Role role = message->success ? Theme::green : Theme::red;
        m_messageSymbol->setPixmap(symbolPixmap(message->success ? u"checkmark.circle" : u"exclamationmark.triangle",
            QSize(14, 14), Theme::color(role, palette())));
        setTextRole(m_messageText, role);
        // A failure names what failed above why, as its toast would.
        setLabelText(m_messageText,
            message->context.isEmpty() ? message->text : message->context + u'\n' + message->text);
    }
    m_messageLine->setVisible(message.has_value());
    const std::optional<QString> warning = BridgeTexts::headerWarning(bridge, syncFailure);
    if (warning) {
        setLabelText(m_failureText, *warning);
    }
    m_failureLine->setVisible(warning.has_value());
    // The spinner stands for a write in progress as well as for a refresh, so it rests only when
    // neither runs.
    m_spinner->setRevealed(m_page.working().has_value() || m_page.isRefreshing());
}

// The name row and the warning are not laid out here. refreshIdentity() hands them to the grid as
// lines, and because the grid keeps a caller's widget across updates, the field holds on to its
// text, cursor and focus.
void BridgeSettingsView::buildIdentity()
{
    auto *content = new QWidget(this);
    m_identityGrid = std::make_unique<BridgeInfoGrid>(content);
    m_nameRow = hbox(content);
    m_name->setParent(m_nameRow);
    m_nameRow->layout()->addWidget(m_name);
    m_renameButton = new QPushButton(u"Rename"_s, m_nameRow);
    m_renameButton->setObjectName(u"rename"_s);
    connect(m_renameButton, &QPushButton::clicked, this, &BridgeSettingsView::rename);
    m_nameRow->layout()->addWidget(m_renameButton);
    m_nameWarning = textLabel(u"Bridge names must be 4\u201316 characters."_s, content, Theme::red, TextStyle::caption);
    m_nameWarning->setObjectName(u"nameWarning"_s);
    m_nameWarning->hide();
    m_identity = makeSection(u"Bridge"_s, content, u"identitySection"_s);
    m_sections->addWidget(m_identity.box);
}

void BridgeSettingsView::refreshIdentity()
{
    BridgeConnection &bridge = *liveBridge();
    // The same two widgets come first each time, so the grid recognises them by pointer. The
    // warning's line is listed even while the warning is hidden, so updateRenameControls() can
    // show it during typing by visibility alone, without a new call to setLines().
    std::vector<BridgeInfoGrid::Line> lines {
        { .label = u"Name"_s, .widget = m_nameRow, .value = {}, .mono = false, .fill = false },
        { .label = QString(), .widget = m_nameWarning, .value = {}, .mono = false, .fill = true },
    };
    // Uses the clock that also drives updateLocalTime(), so a refresh and a tick agree on the
    // bridge's time.
    for (BridgeInfoGrid::Line &line : BridgeInfoGrid::textLines(BridgeTexts::identityRows(bridge, m_seconds->now()))) {
        lines.push_back(std::move(line));
    }
    m_identityGrid->setLines(lines);
    setShownText(m_identity.footer, BridgeTexts::configUnknownNote(bridge));
}

// Sets the text now and remembers prefix and date, so updateRelativeTimes() can word it anew at a
// later tick. There is one entry per label: a second call replaces what it held, as when "synced"
// becomes "last synced" after a sync that failed.
void BridgeSettingsView::setRelative(QLabel *label, const QString &prefix, const std::optional<QDateTime> &date)
{
    auto shown = std::find_if(m_relativeTimes.begin(), m_relativeTimes.end(),
        [label](const RelativeTime &entry) { return entry.label == label; });
    if (shown == m_relativeTimes.end()) {
        m_relativeTimes.push_back({ label, prefix, date });
    } else {
        shown->prefix = prefix;
        shown->date = date;
    }
    setLabelText(label, prefix + SysFormat::relative(date, m_time->now()));
}

void BridgeSettingsView::updateRelativeTimes()
{
    const QDateTime now = m_time->now();
    for (const RelativeTime &shown : m_relativeTimes) {
        // The label may have been deleted with its key line since refresh() last cleared the list.
        if (shown.label) {
            setLabelText(shown.label, shown.prefix + SysFormat::relative(shown.date, now));
        }
    }
}

// Sets this one value in place of a whole refresh(). It is looked up each time because the grid
// may have dropped the line or made it again. The text must equal the label identityRows() gives,
// else nothing is found and the time moves only with a refresh. A tick does not add or remove the
// line: with no time to tell, the old text stays until the next refresh().
void BridgeSettingsView::updateLocalTime()
{
    if (!liveBridge()) {
        return;
    }
    SysInfoValue *shown = m_identityGrid->value(u"Bridge local time"_s);
    const std::optional<QString> local = BridgeTexts::bridgeLocalTime(*liveBridge(), m_seconds->now());
    if (shown && local) {
        shown->setValue(*local);
    }
}

void BridgeSettingsView::updateRenameControls()
{
    // Setting the first name in the constructor fires textChanged before buildIdentity() has made
    // the button, hence the check for it.
    if (!liveBridge() || !m_renameButton) {
        return;
    }
    const QString trimmed = BridgeTexts::trimmedName(m_name->text());
    setEnabledInPlace(m_renameButton,
        BridgeTexts::canRename(m_name->text(), BridgeTexts::currentName(*liveBridge()), m_page.working().has_value()));
    // An empty field is spared the warning, a short or blank one is not: "  Bed " trims to 3
    // characters and shows it, and so does a field of spaces alone.
    m_nameWarning->setVisible(!m_name->text().isEmpty() && !BridgeTexts::isValidName(trimmed));
}

// Return in the field gets here without passing the button, so length and sameness are checked
// again rather than left to the button being disabled. The name is sent trimmed, not as typed.
void BridgeSettingsView::rename()
{
    if (!liveBridge()) {
        return;
    }
    const QString trimmed = BridgeTexts::trimmedName(m_name->text());
    if (!BridgeTexts::isValidName(trimmed)) {
        return;
    }
    const std::optional<pellanor::JSONValue> &config = liveBridge()->v1Config();
    // Only the name in the configuration counts for the comparison. While that is unread, or holds
    // no name as a string, there is nothing to compare with and the rename is sent.
    const pellanor::JSONValue *name = config ? config->find("name") : nullptr;
    if (name && name->asString() && pellanor::toQString(*name->asString()) == trimmed) {
        return;
    }
    observe(m_page.v1Put(pellanor::JSONValue::object({ { "name", pellanor::toStdString(trimmed) } }),
        u"Renamed to \u201C"_s + trimmed + u"\u201D"_s, 0.5, u"Rename the bridge to \u201C"_s + trimmed + u"\u201D"_s));
}

void BridgeSettingsView::buildNetwork()
{
    auto *content = new QWidget(this);
    m_networkGrid = std::make_unique<BridgeInfoGrid>(content);
    m_services = hbox(content);
    m_services->setObjectName(u"internetServices"_s);
    m_services->hide();
    m_network = makeSection(u"Network"_s, content, u"networkSection"_s);
    m_sections->addWidget(m_network.box);
}

void BridgeSettingsView::refreshNetwork()
{
    BridgeConnection &bridge = *liveBridge();
    std::vector<BridgeInfoGrid::Line> lines = BridgeInfoGrid::textLines(
        BridgeTexts::networkRows(BridgeTexts::config(bridge), pellanor::toQString(bridge.info().host)));
    const auto services = BridgeTexts::internetServices(BridgeTexts::config(bridge));
    // Reduced to text and state so that it can be compared with what was drawn last; the pills are
    // made again just when a name, a state or the order differs.
    std::vector<std::pair<QString, bool>> shown;
    for (const BridgeTexts::ServicePill &pill : services.value_or(std::vector<BridgeTexts::ServicePill>())) {
        shown.emplace_back(pill.text, pill.connected);
    }
    if (shown != m_shownServices) {
        // The pills take no focus: they are drawn again when a service changes.
        for (SysPill *pill : m_services->findChildren<SysPill *>(QString(), Qt::FindDirectChildrenOnly)) {
            delete pill;
        }
        for (const auto &[text, connected] : shown) {
            m_services->layout()->addWidget(new SysPill(text, connected ? Theme::green : Theme::secondaryLabel,
                connected ? u"checkmark"_s : u"xmark"_s, m_services));
        }
        m_shownServices = shown;
    }
    // Without a services object the row is hidden and its line dropped; an object that yields no
    // pills still shows the title. The grid does not delete a caller's widget or change its
    // visibility, so that has to be set here.
    m_services->setVisible(services.has_value());
    if (services) {
        lines.push_back(
            { .label = u"Internet services"_s, .widget = m_services, .value = {}, .mono = false, .fill = false });
    }
    m_networkGrid->setLines(lines);
    setShownText(m_network.footer, BridgeTexts::configUnknownNote(bridge));
}

void BridgeSettingsView::buildSoftware()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *rows = new QWidget(content);
    m_softwareGrid = std::make_unique<BridgeInfoGrid>(rows);
    // Hundreds of devices may wait: a few lines of their names, the whole list a click away.
    m_pendingDevices = new NameList(rows);
    m_pendingDevices->setObjectName(u"pendingDevices"_s);
    m_pendingDevices->label()->setFont(textFont(TextStyle::body));
    setTextRole(m_pendingDevices->label(), Theme::secondaryLabel);
    m_pendingDevices->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_pendingDevices->hide();
    layout->addWidget(rows);

    QWidget *buttons = hbox(content);
    m_check = new QPushButton(u"Check for Updates"_s, buttons);
    m_check->setObjectName(u"checkForUpdates"_s);
    connect(m_check, &QPushButton::clicked, this, [this] {
        if (liveBridge()) {
            observe(m_page.v1Put(SystemRequests::checkForUpdate, u"Checking for updates\u2026"_s, 8.0,
                u"Check the bridge for software updates"_s));
        }
    });
    buttons->layout()->addWidget(m_check);
    m_checking = textLabel(u"Checking\u2026"_s, buttons, Theme::secondaryLabel);
    m_checking->hide();
    buttons->layout()->addWidget(m_checking);
    qobject_cast<QHBoxLayout *>(buttons->layout())->addStretch();
    m_install = new QPushButton(u"Install Update\u2026"_s, buttons);
    m_install->setObjectName(u"installUpdate"_s);
    connect(m_install, &QPushButton::clicked, this, [this] {
        // The question does not block: the write starts in the callback, which may run much later,
        // so the connection is asked for again there.
        confirm(u"Install the bridge software update now?"_s,
            u"The bridge (and any devices with staged updates) will install new firmware. Lights may turn off or "
            u"become unresponsive for several minutes, and automations won't run until the bridge restarts. Don't "
            u"unplug the bridge."_s,
            u"Install Update"_s, [this] {
                if (liveBridge()) {
                    observe(m_page.v1Put(SystemRequests::installUpdate, u"Install requested"_s, 0.5,
                        u"Install the bridge software update"_s));
                }
            });
    });
    buttons->layout()->addWidget(m_install);
    layout->addWidget(buttons);
    m_software = makeSection(u"Software Update"_s, content, u"softwareSection"_s);
    m_sections->addWidget(m_software.box);
}

void BridgeSettingsView::refreshSoftware()
{
    // Rows, buttons and the device list are all taken from this one value, so they describe the
    // same moment.
    const BridgeTexts::Software software = BridgeTexts::software(*liveBridge());
    std::vector<BridgeInfoGrid::Line> lines = BridgeInfoGrid::textLines(software.rows);
    if (software.pendingDevices) {
        // Compared first, because this runs on each refresh and the list can be long.
        if (m_pendingDevices->names() != *software.pendingDevices) {
            m_pendingDevices->setNames(*software.pendingDevices);
        }
        lines.push_back({ .label = u"Devices with updates"_s,
            .widget = m_pendingDevices,
            .value = {},
            .mono = false,
            .fill = true });
    }
    m_pendingDevices->setVisible(software.pendingDevices.has_value());
    m_softwareGrid->setLines(lines);
    // Both buttons wait while a write runs; Check also waits while the bridge reports a check
    // under way, and Install until an update is ready. They are disabled in place, since the
    // button just pressed often holds the focus and its own write is what disables it.
    setEnabledInPlace(m_check, !m_page.working() && !software.checking);
    m_checking->setVisible(software.checking);
    setEnabledInPlace(m_install, software.readyToInstall && !m_page.working());
    m_install->setToolTip(
        software.readyToInstall ? u"Install the downloaded update"_s : u"No update is ready to install"_s);
    setShownText(m_software.footer, BridgeTexts::configUnknownNote(*liveBridge()));
}

// The fingerprint is one fixed row, so it sits in a plain rowGrid() without the matching that
// BridgeInfoGrid does, and refreshSecurity() changes its value directly.
void BridgeSettingsView::buildSecurity()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *rows = new QWidget(content);
    QGridLayout *grid = rowGrid(rows);
    m_fingerprint = new SysInfoValue(QString(), true, true, rows);
    m_fingerprint->setObjectName(u"fingerprint"_s);
    m_fingerprint->setFont(monospacedFont(10));
    m_fingerprint->setMaximumWidth(420);
    QLabel *title = textLabel(u"Certificate (SHA-256)"_s, rows, Theme::secondaryLabel);
    title->setObjectName(u"infoLabel"_s);
    grid->addWidget(title, 0, 0, Qt::AlignRight | Qt::AlignTop);
    grid->addWidget(m_fingerprint, 0, 1);
    grid->setColumnStretch(1, 1);
    layout->addWidget(rows);
    layout->addWidget(wrappedLabel(u"The bridge's certificate is pinned on first connection and its name must match "
                                   u"the bridge ID, so another device on your network can't impersonate the bridge."_s,
        content, Theme::secondaryLabel, TextStyle::caption));
    QWidget *buttons = hbox(content);
    auto *copy = new QPushButton(u"Copy Fingerprint"_s, buttons);
    copy->setObjectName(u"copyFingerprint"_s);
    // Reads the value at the click, so it is the one refreshSecurity() set last, in its display
    // form.
    connect(copy, &QPushButton::clicked, this, [this] { QApplication::clipboard()->setText(m_fingerprint->value()); });
    buttons->layout()->addWidget(copy);
    qobject_cast<QHBoxLayout *>(buttons->layout())->addStretch();
    auto *retrust = new QPushButton(u"Re-trust Certificate\u2026"_s, buttons);
    retrust->setObjectName(u"retrust"_s);
    connect(retrust, &QPushButton::clicked, this, [this] {
        if (!liveBridge()) {
            return;
        }
        confirm(u"Re-trust the bridge certificate?"_s,
            u"Vantrelisk pins the bridge's TLS certificate the first time it connects. Only re-trust if you know the "
            u"certificate legitimately changed (for example after a factory reset or a bridge firmware update that "
            u"replaced it). The next certificate seen at "_s
                + pellanor::toQString(liveBridge()->info().host)
                + u" will be pinned, provided its name still matches the bridge ID."_s,
            u"Re-trust Certificate"_s, [this] {
                // The connection may have gone while the question was open, so the check made
                // before asking does not cover this call.
                if (liveBridge()) {
                    liveBridge()->retrustCertificate();
                }
            });
    });
    buttons->layout()->addWidget(retrust);
    layout->addWidget(buttons);
    m_securityFailure = hbox(content);
    auto *symbol = new QLabel(m_securityFailure);
    symbol->setPixmap(
        symbolPixmap(u"lock.trianglebadge.exclamationmark", QSize(14, 14), Theme::color(Theme::red, palette())));
    m_securityFailure->layout()->addWidget(symbol);
    m_securityFailureText = wrappedLabel(QString(), m_securityFailure, Theme::red, TextStyle::body);
    m_securityFailure->layout()->addWidget(m_securityFailureText);
    m_securityFailure->hide();
    layout->addWidget(m_securityFailure);
    m_sections->addWidget(makeSection(u"Security"_s, content, u"securitySection"_s).box);
}

void BridgeSettingsView::refreshSecurity()
{
    BridgeConnection &bridge = *liveBridge();
    // An unknown certificate is passed on as absent rather than as an empty text, which leaves the
    // wording to SysFormat::fingerprint().
    m_fingerprint->setValue(SysFormat::fingerprint(bridge.info().certificateSHA256
            ? std::optional(pellanor::toQString(*bridge.info().certificateSHA256))
            : std::nullopt));
    // The line shows just for the kind `failed`, with the status's own text; with other kinds it
    // is hidden and the label keeps what it said last.
    const bool failed = bridge.status().kind() == BridgeConnection::Status::Kind::failed;
    if (failed) {
        setLabelText(m_securityFailureText, bridge.status().text());
    }
    m_securityFailure->setVisible(failed);
}

void BridgeSettingsView::buildAppKeys()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    m_keysNote = textLabel(QString(), content, Theme::secondaryLabel);
    m_keysNote->hide();
    layout->addWidget(m_keysNote);
    m_keyList = new QWidget(content);
    auto *list = new QVBoxLayout(m_keyList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    layout->addWidget(m_keyList);
    m_showAll = makeLinkButton(QString(), Theme::link, content);
    m_showAll->setObjectName(u"showAllKeys"_s);
    m_showAll->hide();
    // Only this section is brought up to date. The choice is kept in a member, so later refreshes
    // respect it and it ends with the page.
    connect(m_showAll, &QPushButton::clicked, this, [this] {
        m_showAllKeys = !m_showAllKeys;
        refreshAppKeys();
    });
    layout->addWidget(m_showAll, 0, Qt::AlignLeft);
    m_keys = makeSection(u"Registered Apps"_s, content, u"appKeysSection"_s);
    m_sections->addWidget(m_keys.box);
}

// Makes the parts of a line that depend on `own` and `removable`: the symbol, the pill and the
// remove button. They are not changed afterwards, so both flags are kept in the KeyLine and
// refreshAppKeys() makes the line again when one differs. The names and dates start empty and are
// filled there on each refresh.
BridgeSettingsView::KeyLine BridgeSettingsView::makeKeyLine(const std::string &key, bool own, bool removable)
{
    KeyLine made { .line = hbox(m_keyList, 10), .own = own, .removable = removable };
    QWidget *line = made.line;
    line->setObjectName(u"keyRow"_s);
    auto *symbol = new QLabel(line);
    symbol->setFixedWidth(18);
    symbol->setPixmap(symbolPixmap(own ? u"star.circle.fill" : u"app.badge", QSize(16, 16),
        Theme::color(own ? Theme::accent : Theme::secondaryLabel, palette())));
    line->layout()->addWidget(symbol);
    auto *names = new QVBoxLayout;
    names->setSpacing(1);
    QWidget *title = hbox(line);
    made.appName = textLabel(QString(), title);
    made.appName->setObjectName(u"appName"_s);
    title->layout()->addWidget(made.appName);
    if (own) {
        title->layout()->addWidget(new SysPill(u"This app"_s, Theme::accent, std::nullopt, title));
    }
    qobject_cast<QHBoxLayout *>(title->layout())->addStretch();
    names->addWidget(title);
    made.rawName = textLabel(QString(), line, Theme::secondaryLabel, TextStyle::caption);
    names->addWidget(made.rawName);
    qobject_cast<QHBoxLayout *>(line->layout())->addLayout(names, 1);
    auto *dates = new QVBoxLayout;
    dates->setSpacing(1);
    made.used = textLabel(QString(), line, Theme::label, TextStyle::caption);
    made.used->setAlignment(Qt::AlignRight);
    dates->addWidget(made.used);
    made.created = textLabel(QString(), line, Theme::secondaryLabel, TextStyle::caption);
    made.created->setAlignment(Qt::AlignRight);
    dates->addWidget(made.created);
    qobject_cast<QHBoxLayout *>(line->layout())->addLayout(dates);
    if (removable) {
        auto *remove
            = new QPushButton(symbolIcon(u"minus.circle", Theme::color(Theme::red, palette())), QString(), line);
        remove->setObjectName(u"removeKey"_s);
        remove->setFlat(true);
        setSymbolHelp(remove, u"Remove this app key"_s);
        // The label is read at the click, as the app's name may have changed since the line was
        // made. The name is then copied, because a refresh may delete the line while the question
        // is open; the key was copied from the start.
        QLabel *raw = made.rawName;
        connect(remove, &QPushButton::clicked, this, [this, key, raw] {
            const QString name = raw->text();
            confirm(u"Remove app key?"_s,
                u"The app using this key will lose access to the bridge and must be paired again."_s, u"Remove"_s,
                [this, key, name] {
                    if (liveBridge()) {
                        observe(m_page.deleteKey(
                            key, u"Remove the app key of \u201C"_s + BridgeTexts::appName(name) + u"\u201D"_s));
                    }
                });
        });
        line->layout()->addWidget(remove);
    }
    line->setContextMenuPolicy(Qt::CustomContextMenu);
    QLabel *raw = made.rawName;
    // `line` is also the receiver, so the connection ends with it and neither captured pointer is
    // used after its widget is gone.
    connect(line, &QWidget::customContextMenuRequested, line, [line, raw](const QPoint &at) {
        auto *menu = new QMenu(line);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(u"Copy Name"_s, menu, [name = raw->text()] { QApplication::clipboard()->setText(name); });
        menu->popup(line->mapToGlobal(at));
    });
    return made;
}

// Brings the list in line with the configuration in steps that build on each other: take over or
// make a line for each key to show, delete the lines no longer wanted, lay out again if the order
// differs, then set the button, the title and the footer.
void BridgeSettingsView::refreshAppKeys()
{
    BridgeConnection &bridge = *liveBridge();
    const std::vector<BridgeTexts::KeyRow> rows = BridgeTexts::keyRows(BridgeTexts::config(bridge));
    const bool canDelete = BridgeTexts::canDeleteKeys(bridge);
    std::optional<QString> note = BridgeTexts::configUnknownNote(bridge);
    // A failed read has its own note; this one covers the time before a configuration has been
    // loaded.
    if (!note && !bridge.v1Config()) {
        note = u"Loading\u2026"_s;
    }
    setShownText(m_keysNote, note);

    // A key keeps its line while it is listed; only a line whose kind changed is made again.
    const bool all = m_showAllKeys || rows.size() <= 8;
    std::vector<std::pair<std::string, KeyLine>> was = std::move(m_keyLines);
    std::vector<std::pair<std::string, KeyLine>> next;
    for (std::size_t i = 0; i < rows.size() && (all || i < 8); ++i) {
        const BridgeTexts::KeyRow &key = rows[i];
        // The key this app itself uses is marked and gets no remove button whatever canDelete
        // says, so the page does not offer to take away its own access.
        const bool own = key.key == bridge.credentials().appKey;
        const bool removable = canDelete && !own;
        auto found = std::find_if(was.begin(), was.end(), [&](const auto &shown) { return shown.first == key.key; });
        KeyLine line;
        if (found != was.end() && found->second.own == own && found->second.removable == removable) {
            line = found->second;
            // Nulling the pointer marks the line as taken over. What is left in `was` is to be
            // deleted: keys gone from the configuration, keys folded away beyond the first 8, and
            // lines whose kind changed. Deleting the null ones does nothing.
            found->second.line = nullptr;
        } else {
            line = makeKeyLine(key.key, own, removable);
        }
        setLabelText(line.appName, BridgeTexts::appName(key.name));
        setLabelText(line.rawName, key.name);
        if (auto *remove = line.line->findChild<QPushButton *>(u"removeKey"_s)) {
            // One of many: the help says what it does, the name which app it does it to.
            remove->setAccessibleName(u"Remove the app key of \u201C"_s + BridgeTexts::appName(key.name) + u"\u201D"_s);
        }
        setRelative(line.used, u"used "_s, key.used);
        // A key without a creation date shows a dash. The date is a plain day in the system's time
        // zone and, unlike the time of last use, does not need the clock to keep it current.
        setLabelText(line.created,
            u"created "_s
                + (key.created ? DateFormat::abbreviatedDate(*key.created, QTimeZone::systemTimeZone())
                               : SysFormat::dash));
        next.emplace_back(key.key, line);
    }
    for (auto &[key, shown] : was) {
        delete shown.line;
    }
    auto *list = qobject_cast<QVBoxLayout *>(m_keyList->layout());
    // Deleting a widget also takes it out of its layout, so `list` now holds the kept lines alone.
    // With A, B, C shown and B removed it holds A, C, which is the wanted order, and nothing is
    // laid out. A new line is not in it yet, so the counts differ and all lines are added afresh.
    bool inOrder = list->count() == int(next.size());
    for (int i = 0; i < list->count() && inOrder; ++i) {
        inOrder = list->itemAt(i)->widget() == next[std::size_t(i)].second.line;
    }
    if (!inOrder) {
        while (QLayoutItem *item = list->takeAt(0)) {
            // This deletes the layout's item, not the line, which stays a child of m_keyList and
            // is added again below.
            delete item;
        }
        for (const auto &[key, shown] : next) {
            list->addWidget(shown.line);
        }
    }
    m_keyLines = std::move(next);
    m_keyList->setVisible(!m_keyLines.empty());

    if (rows.size() >= 9) {
        m_showAll->setText(
            m_showAllKeys ? u"Show Recent Only"_s : u"Show All "_s + QString::number(rows.size()) + u" Apps"_s);
    }
    m_showAll->setVisible(rows.size() >= 9);
    setLabelText(m_keys.title, BridgeTexts::keysTitle(bridge, rows.size()));
    setShownText(m_keys.footer, BridgeTexts::keysFooter(canDelete));
}

void BridgeSettingsView::buildBackup()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    m_exportButton = new QPushButton(u"Export Backup\u2026"_s);
    m_exportButton->setObjectName(u"exportBackup"_s);
    connect(m_exportButton, &QPushButton::clicked, this, &BridgeSettingsView::exportBackup);
    layout->addWidget(actionRow(u"Export a complete snapshot"_s,
        u"All CLIP v2 resources plus v1 rules, schedules, sensors, scenes, groups, resource links and config. App "
        u"keys are redacted."_s,
        m_exportButton, content));
    auto *compare = new QPushButton(u"Compare\u2026"_s);
    compare->setObjectName(u"compareBackups"_s);
    connect(compare, &QPushButton::clicked, this, &BridgeSettingsView::openComparison);
    layout->addWidget(actionRow(u"Compare"_s,
        u"See exactly what changed between two backups, or between a backup and the bridge right now."_s, compare,
        content));
    m_lastExport = wrappedLabel(QString(), content, Theme::secondaryLabel, TextStyle::caption);
    m_lastExport->setObjectName(u"lastExport"_s);
    m_lastExport->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lastExport->hide();
    layout->addWidget(m_lastExport);
    m_sections->addWidget(makeSection(u"Backup"_s, content, u"backupSection"_s).box);
}

void BridgeSettingsView::refreshBackup()
{
    setEnabledInPlace(m_exportButton, !m_page.working());
    // The note is kept by the page model, not by the page, so a page opened later on the same
    // connection can still show it.
    const std::optional<QString> &last = m_page.lastBackup();
    setShownText(m_lastExport, last ? std::optional(u"Last export: "_s + *last) : std::nullopt);
}

QWidget *BridgeSettingsView::forgetSection()
{
    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *forget = new QPushButton(u"Forget\u2026"_s);
    forget->setObjectName(u"forget"_s);
    setTextRole(forget, Theme::red);
    connect(forget, &QPushButton::clicked, this, [this] {
        if (!liveBridge()) {
            return;
        }
        // Forgetting may take the connection and this page with it, so the callback holds just a
        // copy of the id and a guarded pointer to the app model, and uses nothing of the page.
        const std::string id = liveBridge()->id();
        QPointer<AppModel> model(&m_appModel);
        confirm(u"Forget this bridge?"_s,
            u"Vantrelisk will disconnect and remove this bridge from its list. Nothing on the bridge is changed; the "
            u"app key stays registered on the bridge. You can add it again later (pressing the link button)."_s,
            u"Forget \u201C"_s + pellanor::toQString(liveBridge()->info().name) + u"\u201D"_s, [model, id] {
                if (model) {
                    model->forget(id); // stops the bridge's sensor history first
                }
            });
    });
    layout->addWidget(actionRow(u"Forget Bridge"_s,
        u"Removes the bridge from Vantrelisk. Nothing on the bridge changes."_s, forget, content));
    return makeSection(std::nullopt, content, u"forgetSection"_s).box;
}

// Asks without blocking: open() returns at once and `confirmed` runs later, for the action's own
// button alone, so callers check inside it whether the connection is still there. Cancel is the
// default button, so pressing Return straight away changes nothing. The box is a child of the page
// and the page is the receiver, so a page that goes takes the question with it.
void BridgeSettingsView::confirm(
    const QString &title, const QString &text, const QString &action, std::function<void()> confirmed)
{
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::NoButton, this);
    box->setObjectName(u"confirmation"_s);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *go = box->addButton(menuText(action), QMessageBox::DestructiveRole); // "Forget “Bed & Study”"
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::buttonClicked, this, [box, go, confirmed = std::move(confirmed)](QAbstractButton *button) {
        if (button == go && confirmed) {
            confirmed();
        }
        (void)box;
    });
    box->open();
}

void BridgeSettingsView::exportBackup()
{
    if (!liveBridge()) {
        return;
    }
    observeExport(m_page.exportBackup());
}

// Takes up an export, whether the button just started it or an earlier page left it. The same job
// handed in twice is connected once; a different one takes the place of the old, which is
// released. The file is asked for directly as well as on `changed`, because a job already waiting
// for it may have no further change to announce.
void BridgeSettingsView::observeExport(BackupExportJob *job)
{
    if (job != m_export) {
        if (m_export) {
            m_export->release();
        }
        m_export = job;
        if (job) {
            connect(job, &PageJob::changed, this, &BridgeSettingsView::askForExportFile);
        }
    }
    askForExportFile();
}

void BridgeSettingsView::askForExportFile()
{
    // The job can change several times during an export, so most of the conditions for asking are
    // tested here and not by the callers.
    if (!m_export || !m_export->awaitsFile() || m_askingExportFile) {
        return;
    }
    // Set before the chooser opens, so a change of the job in the meantime cannot open a second
    // one.
    m_askingExportFile = true;
    // The answer goes to the job, which outlives this page; a chooser that goes with the page leaves the job
    // waiting for the next one.
    QPointer<BackupExportJob> job = m_export;
    QPointer<BridgeSettingsView> self(this);
    m_saveChooser(job->proposedName(), [job, self](std::optional<QString> path) {
        if (self) {
            // Lowered before the job gets the answer, so a change that the answer brings about can
            // ask again if the job still wants a file.
            self->m_askingExportFile = false;
        }
        if (job) {
            job->choose(path);
        }
    });
}

// `chosen` is called when the dialog finishes, with the path or, after a cancel, with nothing. If
// the dialog is destroyed before it finishes, `chosen` is not called at all, which is what leaves
// an export waiting.
void BridgeSettingsView::chooseSaveFile(const QString &proposedName, std::function<void(std::optional<QString>)> chosen)
{
    auto *dialog = fileDialog(this, m_appModel.settings(), FileKind::backup, QString());
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setMimeTypeFilters({ u"application/json"_s });
    // Completes a name typed without an ending: "home" becomes "home.json".
    dialog->setDefaultSuffix(u"json"_s);
    dialog->selectFile(proposedName);
    connect(dialog, &QFileDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
        const QStringList files = dialog->selectedFiles();
        // The result is checked first because selectedFiles() may still name a file after a
        // cancel, such as the one proposed.
        chosen(result == QDialog::Accepted && !files.isEmpty() ? std::optional(files.constFirst()) : std::nullopt);
    });
    dialog->open();
}

// One comparison at a time: a second press while the sheet is open does nothing.
void BridgeSettingsView::openComparison()
{
    if (!liveBridge() || m_comparison) {
        return;
    }
    auto *dialog = new SheetDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(u"Compare Backups"_s);
    const std::optional<QString> &last = m_page.lastBackup();
    // Sets the last export, or no source when there is none, against the bridge as it is now.
    auto *sheet = new SysBackupDiffSheet(*liveBridge(), m_appModel.splitSettings(),
        last ? SysBackupDiffModel::Source::file(*last) : SysBackupDiffModel::Source::none(),
        SysBackupDiffModel::Source::live(), false, dialog);
    dialog->setContent(sheet);
    connect(sheet, &SysBackupDiffSheet::done, dialog, &QDialog::accept);
    m_comparison = dialog;
    dialog->open();
}

}
