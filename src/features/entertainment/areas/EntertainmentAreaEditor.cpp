/*
 * Builds the sheet in which an entertainment area is created, changed or deleted, and the plan on
 * which its lights are dragged. The editor holds a working draft beside the draft as loaded; input
 * changes the draft or the selection, and refresh then writes the result back into the widgets.
 * The list rows and the plan call back into the editor instead of changing anything themselves.
 * Saving and deleting run in a job owned by the bridge connection, so a request can outlive the
 * sheet, and the job's finished signal brings the result back while the editor exists. Bridge
 * changes renew the lights and the streaming state, not the draft.
 */
#include "features/entertainment/areas/EntertainmentAreaEditor.h"

#include <cmath>
#include <map>

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include "features/entertainment/PlayControls.h"
#include "pellanor/core/Text.h"
#include "pellanor/network/ClientErrors.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/store/LightCommands.h"
#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/ElidedLabel.h"
#include "shared/FooterMessage.h"
#include "shared/KeptPlace.h"
#include "shared/Separator.h"
#include "shared/SheetDialog.h"
#include "shared/Theme.h"
#include "symbols/LightBadge.h"
#include "symbols/LightSwatch.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::EntertainmentAreaDraft;
using pellanor::Position3D;
using Kind = pellanor::EntertainmentAreaDraft::Kind;

namespace vantrelisk
{

namespace
{

const QString streamingNotice = u"This area is streaming. Stop it to save changes."_s;

QLabel *sectionLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setFont(textFont(TextStyle::subheadline, QFont::DemiBold));
    setTextRole(label, Theme::secondaryLabel);
    return label;
}

QString qs(std::string_view text)
{
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A kind of area: its symbol above its title, filled in the accent colour when chosen.
class KindTile final : public QAbstractButton
{
public:
    KindTile(Kind kind)
        : m_kind(kind)
    {
        setText(qs(EntertainmentAreaDraft::title(kind)));
        setAccessibleName(text());
        setCheckable(true);
        // Qt applies this among buttons with the same parent widget, so the tiles must stay
        // together in the sidebar's column to exclude each other.
        setAutoExclusive(true);
        setFont(textFont(TextStyle::caption));
        setObjectName(u"kind-"_s + qs(EntertainmentAreaDraft::rawValue(kind)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // Padding of 8, the 15 pixel symbol, a gap of 4, the title's line and 8 again, but at least
    // 46. A title line of 14 gives 49; one of 10 would give 45 and is raised to 46. paintEvent
    // uses the same 15 and 4, so change them together.
    QSize sizeHint() const override { return QSize(80, std::max(46, 8 + 15 + 4 + fontMetrics().height() + 8)); }
    Kind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Theme::color(Theme::accent, palette());
        // The half pixel inset puts the one pixel outline on whole pixels and keeps it inside the
        // widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor wash
            = isChecked() ? withAlpha(accent, 0.16) : withAlpha(Theme::color(Theme::label, palette()), 0.04);
        painter.setBrush(wash);
        // Being chosen wins over having the focus: a checked tile keeps its full accent outline,
        // and only an unchecked one shows the fainter focus ring.
        painter.setPen(isChecked() ? QPen(accent, 1) : hasFocus() ? QPen(withAlpha(accent, 0.5), 1) : QPen(Qt::NoPen));
        painter.drawRoundedRect(box, 8, 8);
        const QColor ink = inkOnFaintFill(Theme::color(Theme::label, palette()), wash, palette());
        // Centres symbol, gap and title as one block. A height of 49 with a title line of 14
        // leaves 49 - 33 = 16, so the symbol starts at 8 and the title 19 further down.
        const double top = (height() - (15 + 4 + fontMetrics().height())) / 2.0;
        paintSymbol(painter, qs(EntertainmentAreaDraft::symbol(m_kind)), QRectF(width() / 2.0 - 7.5, top, 15, 15), ink);
        painter.setPen(ink);
        painter.setFont(font());
        painter.drawText(QRectF(0, top + 19, width(), fontMetrics().height()), Qt::AlignCenter, text());
    }

private:
    Kind m_kind;
};

// A light's number in the area, as its dot on the plan carries it, on a faint disc.
class NumberDisc final : public QLabel
{
public:
    explicit NumberDisc(int number)
        : QLabel(QString::number(number))
    {
        setObjectName(u"lightNumber"_s);
        setAlignment(Qt::AlignCenter);
        setFixedSize(22, 22);
        setFont(figureFont(TextStyle::caption, QFont::Bold));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::color(Theme::label, palette()), 0.08));
        painter.drawEllipse(QRectF(rect()));
        // QLabel opens a painter of its own on this widget, and Qt allows one active painter per
        // device, so this one has to end before the label draws the number over the disc.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// One light of the list: checkbox, number or badge, name and segments; clicking selects a light in the area.
class LightRow final : public QWidget
{
public:
    // A row is a snapshot: whether its light is in the area and whether it is selected are read
    // once here. It never updates itself; refreshList replaces it when either changes.
    LightRow(EntertainmentAreaEditor &editor, const AreaLight &light, std::optional<int> number, bool selected)
        : m_editor(editor)
        , m_serviceID(light.serviceID)
        , m_inArea(editor.draft().contains(light.serviceID))
        , m_selected(selected)
    {
        setObjectName(u"lightRow"_s);
        setAccessibleName(light.name);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 3, 6, 3);
        row->setSpacing(8);
        auto *tick = new QCheckBox;
        tick->setObjectName(u"lightTick"_s);
        tick->setAccessibleName(light.name);
        tick->setChecked(m_inArea);
        connect(tick, &QCheckBox::toggled, this, [this] {
            // Any change toggles; the sheet rebuilds this row afterwards.
            QPointer<EntertainmentAreaEditor> editorRef(&m_editor);
            const std::string service = m_serviceID;
            // Queued because toggleLight rebuilds the list and deletes this row together with the
            // checkbox that is still sending the signal. The id is copied since the row is gone or
            // about to go when the call runs, and with the editor as context the call is dropped
            // if the editor is deleted first.
            QMetaObject::invokeMethod(
                editorRef, [editorRef, service] { editorRef->toggleLight(service); }, Qt::QueuedConnection);
        });
        row->addWidget(tick);
        // A light in the area shows its number; one that can still be added shows its badge, or
        // nothing in front of its name when it comes without a light resource.
        if (number) {
            row->addWidget(new NumberDisc(*number));
        } else if (light.light) {
            row->addWidget(new LightBadge(*light.light, 22));
        }
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        // One line, cut only where the row has no more room.
        auto *name = new ElidedLabel;
        name->setObjectName(u"lightName"_s);
        name->setText(light.name);
        name->setToolTip(light.name);
        name->setMinimumWidth(40);
        texts->addWidget(name);
        // A light with a single segment gets no second line, as the count would say nothing.
        if (light.segments >= 2) {
            auto *segments = new QLabel(QString::number(light.segments) + u" segments"_s);
            segments->setFont(sizedFont(9));
            setTextRole(segments, Theme::secondaryLabel);
            texts->addWidget(segments);
        }
        row->addLayout(texts, 1);
        row->addSpacing(4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_selected) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::color(Theme::accent, palette()), 0.14));
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only lights in the area can be selected; a press on an addable light's row does nothing,
        // and its checkbox is the way in. The call is queued for the same reason as the
        // checkbox's: selecting rebuilds the list and would delete this row inside its own event
        // handler.
        if (m_inArea && event->button() == Qt::LeftButton) {
            const QPointer<EntertainmentAreaEditor> editorRef(&m_editor);
            const std::string service = m_serviceID;
            QMetaObject::invokeMethod(
                editorRef, [editorRef, service] { editorRef->select(service); }, Qt::QueuedConnection);
        }
    }

private:
    EntertainmentAreaEditor &m_editor;
    std::string m_serviceID;
    bool m_inArea;
    bool m_selected;
};

// The kind's symbol on a rounded square of the accent colour, light or dark.
class KindBadge final : public QLabel
{
protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::color(Theme::accent, palette()), 0.12));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        painter.end();
        QLabel::paintEvent(event);
    }
};

// Empties a layout at once, not through deleteLater, so it must not run from a handler of a widget
// inside it. It deletes the widgets that are direct items; the widgets of a nested layout would
// stay behind, so the layouts given here hold plain widgets only.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

// The job's coroutines hold the job, never the editor, and check it after every wait: deleting the connection
// deletes the job with it.
QCoro::Task<> runSave(QPointer<AreaSaveJob> job, pellanor::BridgeConnection *bridge, std::optional<std::string> areaID,
    pellanor::JSONValue body, EntertainmentAreaEditor::OnSaved onSaved,
    std::function<void(std::optional<QString>)> finish)
{
    // Held in a local so that it lives until the coroutine ends, on the early returns too. The
    // arguments are taken by value because the caller has returned long before the bridge answers.
    auto running = job->begin();
    std::optional<QString> error;
    std::optional<std::string> savedID;
    try {
        if (!areaID) {
            const pellanor::HueResponse answer
                = co_await bridge->create(pellanor::ResourceType::entertainmentConfiguration, std::move(body));
            // The job may have been deleted during the wait. An exception skips this check, which
            // is why the same test stands again after the catch block.
            if (!job) {
                co_return;
            }
            const auto refs = answer.refs();
            // The bridge names the new area in the first reference of its answer. Without one
            // there is no id to hand on: onSaved is then not called, but the save still counts as
            // done.
            if (!refs.empty()) {
                savedID = refs.front().rid;
            }
        } else {
            co_await bridge->put(pellanor::ResourceType::entertainmentConfiguration, *areaID, std::move(body));
            savedID = areaID;
        }
    } catch (...) {
        // The exception has to be turned into text here, as current_exception yields it only while
        // it is being handled.
        error = pellanor::describeError(std::current_exception());
    }
    if (!job) {
        co_return;
    }
    // The new area becomes the selected one also when the sheet was closed meanwhile.
    if (!error && savedID && onSaved) {
        // onSaved is the coroutine's own copy and may run after the editor is gone, so it must not
        // rely on the editor. It comes before finish, so the caller knows the new id before the
        // outcome is recorded in the job.
        onSaved(*savedID);
    }
    finish(std::move(error));
}

QCoro::Task<> runDelete(QPointer<AreaSaveJob> job, pellanor::BridgeConnection *bridge, std::string areaID,
    std::function<void(std::optional<QString>)> finish)
{
    auto running = job->begin();
    std::optional<QString> error;
    try {
        co_await bridge->remove(pellanor::ResourceType::entertainmentConfiguration, areaID);
    } catch (...) {
        error = pellanor::describeError(std::current_exception());
    }
    // One check serves both outcomes, since success and failure alike arrive here straight after
    // the wait.
    if (job) {
        finish(std::move(error));
    }
}

}

// The connection is the job's parent, so the job lives on when the sheet closes and goes when the
// connection does.
AreaSaveJob::AreaSaveJob(pellanor::BridgeConnection &bridge)
    : PageJob(&bridge)
    , m_bridge(bridge)
{
}

void AreaSaveJob::save(
    std::optional<std::string> areaID, pellanor::JSONValue body, EntertainmentAreaEditor::OnSaved onSaved)
{
    m_error.reset();
    // The task is not kept: a QCoro task starts at once and runs on by itself. The closure can
    // hold a plain this because runSave calls it only after finding the job still alive.
    runSave(QPointer<AreaSaveJob>(this), &m_bridge, std::move(areaID), std::move(body), std::move(onSaved),
        [this](std::optional<QString> error) {
            m_error = std::move(error);
            if (m_error) {
                fail(*m_error, u"Save entertainment area"_s);
            }
        });
}

void AreaSaveJob::remove(std::string areaID)
{
    // An earlier failure is cleared first, so that error() speaks of this run alone.
    m_error.reset();
    runDelete(QPointer<AreaSaveJob>(this), &m_bridge, std::move(areaID), [this](std::optional<QString> error) {
        m_error = std::move(error);
        if (m_error) {
            fail(*m_error, u"Delete entertainment area"_s);
        }
    });
}

EntertainmentAreaEditor::EntertainmentAreaEditor(QDialog &sheet, pellanor::BridgeConnection &bridge,
    std::optional<std::string> areaID, OnSaved onSaved, QWidget *parent)
    : QWidget(parent)
    , m_sheet(sheet)
    , m_bridge(bridge)
    , m_areaID(std::move(areaID))
    , m_onSaved(std::move(onSaved))
{
    setObjectName(u"areaEditor"_s);
    // Loaded once: later changes of the area on the bridge do not replace the user's edits.
    if (const auto loaded = area()) {
        m_draft = EntertainmentAreaDraft(*loaded);
    }
    // Kept unchanged for the whole life of the sheet: canSave compares the draft with it, and the
    // title and the delete question take the name from it, so they do not follow what is being
    // typed.
    m_original = m_draft;
    m_lights = areaLights(m_bridge);
    if (!m_draft.placements.empty()) {
        // Starts with the first light selected, so an existing area opens with the height panel
        // filled. A new area has no placements, and the panel shows its hint.
        m_selected = m_draft.placements.front().serviceID;
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    auto *line = separatorLine(Qt::Horizontal);
    layout->addWidget(line);
    auto *body = new QHBoxLayout;
    body->setSpacing(0);
    body->addWidget(makeSidebar());
    auto *divider = separatorLine(Qt::Vertical);
    body->addWidget(divider);
    auto *right = new QVBoxLayout;
    right->setSpacing(0);
    right->addWidget(makeToolbar());
    m_planStack = new QStackedWidget;
    m_canvas = new AreaPlanCanvas(*this);
    m_layout = new ChannelLayoutView;
    m_layout->setProjection(LayoutProjection::perspective);
    // The order of the pages counts: refresh shows index 0 for the plan and 1 for the 3D view.
    m_planStack->addWidget(m_canvas);
    m_planStack->addWidget(m_layout);
    auto *planHost = new QWidget;
    auto *planPad = new QVBoxLayout(planHost);
    planPad->setContentsMargins(16, 0, 16, 0);
    planPad->addWidget(m_planStack);
    right->addWidget(planHost, 1);
    right->addWidget(makePanel());
    body->addLayout(right, 1);
    layout->addLayout(body, 1);
    auto *line2 = separatorLine(Qt::Horizontal);
    layout->addWidget(line2);
    layout->addWidget(makeFooter());

    // The area's status and the lights follow the bridge while the sheet is open.
    for (const auto type : { pellanor::ResourceType::entertainmentConfiguration, pellanor::ResourceType::entertainment,
             pellanor::ResourceType::device, pellanor::ResourceType::light, pellanor::ResourceType::room }) {
        // These revisions are what tells an open sheet that its area started or stopped streaming,
        // or that a light was renamed, moved to another room or removed. Passing true reads the
        // lights afresh and rebuilds the list even if the draft is the same.
        connect(&m_bridge.bucket(type), &pellanor::ResourceBucket::revisionChanged, this, [this] { refresh(true); });
    }
    // The make functions leave most labels, lists and button states empty, and this first refresh
    // fills them. It has to come last, since refresh uses the widgets without checking for null,
    // apart from the delete button.
    refresh(true);
}

// Looks the area up anew at each call and returns a copy, so the caller holds nothing that points
// into the bridge's list. The result is empty for a new area and also for one that has vanished
// from the bridge.
std::optional<pellanor::EntertainmentConfiguration> EntertainmentAreaEditor::area() const
{
    if (!m_areaID) {
        return std::nullopt;
    }
    for (const auto &candidate : *m_bridge.entertainmentConfigurations()) {
        if (candidate.id == *m_areaID) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool EntertainmentAreaEditor::isStreaming() const
{
    // Asks the bridge's current state, not the draft, so streaming started by another app counts
    // as well. A new area is never streaming, as it has no id to look up.
    const auto current = area();
    return current && current->status == "active";
}

bool EntertainmentAreaEditor::canSave() const
{
    // The namespace is needed: inside this method the bare name would find the member itself, not
    // the free function that holds the rule.
    return vantrelisk::canSave(
        AreaSaveState { .saving = m_saving, .streaming = isStreaming(), .creating = !m_areaID }, m_draft, m_original);
}

QString EntertainmentAreaEditor::title() const
{
    return m_areaID ? u"Edit “"_s + pellanor::toQString(m_original.name) + u"”"_s : u"New Entertainment Area"_s;
}

QWidget *EntertainmentAreaEditor::makeHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 20, 14);
    row->setSpacing(12);
    // Left without a picture here; refresh draws the symbol for the draft's kind and again
    // whenever the kind changes.
    m_kindSymbol = new KindBadge;
    m_kindSymbol->setFixedSize(40, 40);
    m_kindSymbol->setAlignment(Qt::AlignCenter);
    row->addWidget(m_kindSymbol);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    // The this is needed because the local variable hides the method of the same name. The text is
    // read once, so m_original must be set before the header is made.
    auto *title = new QLabel(this->title());
    title->setObjectName(u"editorTitle"_s);
    title->setFont(textFont(TextStyle::title3, QFont::Bold));
    texts->addWidget(title);
    auto *subtitle = new QLabel(u"Choose colour lights, then place them where they are in the room."_s);
    subtitle->setFont(textFont(TextStyle::callout));
    setTextRole(subtitle, Theme::secondaryLabel);
    texts->addWidget(subtitle);
    row->addLayout(texts);
    row->addStretch(1);
    return header;
}

QWidget *EntertainmentAreaEditor::makeSidebar()
{
    auto *scroll = new QScrollArea;
    scroll->setAccessibleName(u"Entertainment area"_s);
    scroll->setObjectName(u"areaLightList"_s);
    scroll->setFixedWidth(300);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the rows at one width while lights are added and removed.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The under-page face, as the scene editor's light list has it.
    scroll->setBackgroundRole(QPalette::AlternateBase);
    auto *column = new QWidget;
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(18);

    auto *nameSection = new QVBoxLayout;
    nameSection->setSpacing(6);
    nameSection->addWidget(sectionLabel(u"Name"_s));
    m_name = new QLineEdit(pellanor::toQString(m_draft.name));
    m_name->setObjectName(u"areaName"_s);
    m_name->setAccessibleName(u"Name"_s);
    m_name->setPlaceholderText(u"Living room TV"_s);
    // textEdited reports typing only. With textChanged, the setText in refresh would come back
    // here as another edit. The text can be captured by reference because editDraft runs the edit
    // before it returns.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString &text) {
        editDraft([&text](EntertainmentAreaDraft &draft) { draft.name = text.toStdString(); });
    });
    nameSection->addWidget(m_name);
    stack->addLayout(nameSection);

    auto *kindSection = new QVBoxLayout;
    kindSection->setSpacing(6);
    kindSection->addWidget(sectionLabel(u"Used for"_s));
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    int index = 0;
    for (const Kind kind : EntertainmentAreaDraft::allKinds()) {
        auto *tile = new KindTile(kind);
        // Fills rows of three from the left: the fifth kind has index 4 and lands in row 1, column
        // 1.
        grid->addWidget(tile, index / 3, index % 3);
        connect(tile, &QAbstractButton::clicked, this,
            [this, kind] { editDraft([kind](EntertainmentAreaDraft &draft) { draft.kind = kind; }); });
        m_kindTiles.push_back(tile);
        ++index;
    }
    for (int c = 0; c < 3; ++c) {
        grid->setColumnStretch(c, 1);
    }
    kindSection->addLayout(grid);
    stack->addLayout(kindSection);

    auto *inSection = new QVBoxLayout;
    inSection->setSpacing(6);
    auto *inHeader = new QHBoxLayout;
    inHeader->addWidget(sectionLabel(u"In this area"_s));
    inHeader->addStretch(1);
    m_count = new QLabel;
    m_count->setObjectName(u"areaCount"_s);
    m_count->setFont(figureFont(TextStyle::caption));
    setTextRole(m_count, Theme::secondaryLabel);
    inHeader->addWidget(m_count);
    inSection->addLayout(inHeader);
    // This layout and m_addable stay empty here; refreshList owns their contents and clears and
    // refills both together.
    m_inArea = new QVBoxLayout;
    m_inArea->setSpacing(2);
    inSection->addLayout(m_inArea);
    stack->addLayout(inSection);

    auto *addSection = new QVBoxLayout;
    addSection->setSpacing(6);
    addSection->addWidget(sectionLabel(u"Add lights"_s));
    m_addable = new QVBoxLayout;
    m_addable->setSpacing(2);
    addSection->addLayout(m_addable);
    stack->addLayout(addSection);
    stack->addStretch(1);
    scroll->setWidget(column);
    return scroll;
}

QWidget *EntertainmentAreaEditor::makeToolbar()
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 10, 16, 10);
    auto *picker = new QWidget;
    picker->setToolTip(u"Drag lights on the plan; use 3D to check their heights"_s);
    auto *segments = new QHBoxLayout(picker);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(2);
    m_plan = new SegmentButton(u"Plan"_s, QString());
    m_plan->setObjectName(u"planView"_s);
    m_preview = new SegmentButton(u"3D"_s, QString());
    m_preview->setObjectName(u"previewView"_s);
    segments->addWidget(m_plan);
    segments->addWidget(m_preview);
    // The buttons do not decide which one looks chosen: setProjection stores the view, and refresh
    // checks the button that matches it.
    connect(m_plan, &QAbstractButton::clicked, this, [this] { setProjection(LayoutProjection::top); });
    connect(m_preview, &QAbstractButton::clicked, this, [this] { setProjection(LayoutProjection::perspective); });
    row->addWidget(picker);
    row->addStretch(1);
    m_arrange = new QToolButton;
    m_arrange->setObjectName(u"autoArrange"_s);
    m_arrange->setText(u"Auto-Arrange"_s);
    m_arrange->setIcon(symbolIcon(u"circle.dotted.and.circle"));
    m_arrange->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(m_arrange, &QToolButton::clicked, this,
        [this] { editDraft([](EntertainmentAreaDraft &draft) { draft.autoArrange(); }); });
    row->addWidget(m_arrange);
    return bar;
}

QWidget *EntertainmentAreaEditor::makePanel()
{
    // Page 0 is the hint and page 1 the controls for the selected light; refreshPanel picks
    // between them by these indexes, so the hint has to be added first.
    m_panelStack = new QStackedWidget;
    m_panelStack->setObjectName(u"selectedPanel"_s);
    m_hint = new QLabel;
    m_hint->setObjectName(u"selectedHint"_s);
    m_hint->setAlignment(Qt::AlignCenter);
    m_hint->setMinimumHeight(62);
    m_hint->setFont(textFont(TextStyle::callout));
    setTextRole(m_hint, Theme::secondaryLabel);
    m_panelStack->addWidget(m_hint);

    auto *panel = new QWidget;
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    auto *identity = new QWidget;
    identity->setFixedWidth(210);
    auto *idStack = new QVBoxLayout(identity);
    idStack->setContentsMargins(0, 0, 0, 0);
    idStack->setSpacing(2);
    m_lightName = new QLabel;
    m_lightName->setObjectName(u"selectedName"_s);
    m_lightName->setFont(textFont(TextStyle::headline, QFont::DemiBold));
    idStack->addWidget(m_lightName);
    m_position = new QLabel;
    m_position->setObjectName(u"selectedPosition"_s);
    m_position->setFont(figureFont(TextStyle::caption));
    setTextRole(m_position, Theme::secondaryLabel);
    idStack->addWidget(m_position);
    row->addWidget(identity);

    auto *heightColumn = new QVBoxLayout;
    heightColumn->setSpacing(2);
    auto *heightRow = new QHBoxLayout;
    auto *heightLabel = new QLabel(u"Height"_s);
    heightLabel->setFont(textFont(TextStyle::caption));
    setTextRole(heightLabel, Theme::secondaryLabel);
    heightRow->addWidget(heightLabel);
    heightRow->addStretch(1);
    m_heightWord = new QLabel;
    m_heightWord->setObjectName(u"heightWord"_s);
    m_heightWord->setFont(textFont(TextStyle::caption));
    setTextRole(m_heightWord, Theme::secondaryLabel);
    heightRow->addWidget(m_heightWord);
    heightColumn->addLayout(heightRow);
    auto *sliderRow = new QHBoxLayout;
    auto *low = new QLabel;
    low->setPixmap(symbolPixmap(u"arrow.down.to.line", QSize(12, 12), Theme::color(Theme::secondaryLabel, palette()), 2));
    sliderRow->addWidget(low);
    m_height = new QSlider(Qt::Horizontal);
    m_height->setObjectName(u"heightSlider"_s);
    m_height->setAccessibleName(u"Height"_s);
    PlaySlider::setSteps(m_height);
    // Every movement (a drag, a key, a click on the groove) writes the height; showing a light's height does not.
    connect(m_height, &QSlider::valueChanged, this, [this](int position) {
        // refreshPanel sets this flag while it moves the slider to show a stored height, so that
        // showing a light is not taken for an edit of it.
        if (m_showingHeight) {
            return;
        }
        // Maps the slider onto heights from -1 to 1: position 0 gives -1, half of the steps gives
        // 0 and all of them give 1. refreshPanel goes the other way with the same range, so both
        // must change together.
        const double z = -1 + 2.0 * position / PlaySlider::steps;
        const std::optional<std::string> selected = m_selected;
        editDraft([&](EntertainmentAreaDraft &draft) {
            for (auto &placement : draft.placements) {
                if (placement.serviceID == selected) {
                    // Only the height changes here; x and y are written back as they were, because
                    // setPosition takes all three.
                    const Position3D at = placement.position();
                    placement.setPosition({ at.x, at.y, z });
                    return;
                }
            }
        });
    });
    sliderRow->addWidget(m_height, 1);
    auto *high = new QLabel;
    high->setPixmap(symbolPixmap(u"arrow.up.to.line", QSize(12, 12), Theme::color(Theme::secondaryLabel, palette()), 2));
    sliderRow->addWidget(high);
    heightColumn->addLayout(sliderRow);
    row->addLayout(heightColumn, 1);

    auto *flash = new QPushButton(symbolIcon(u"light.max"), u"Flash"_s);
    flash->setObjectName(u"flash"_s);
    flash->setToolTip(u"Blink this light so you can see which one it is"_s);
    connect(flash, &QPushButton::clicked, this, [this] { flashSelected(); });
    row->addWidget(flash);
    auto *remove = new QToolButton;
    remove->setObjectName(u"removeLight"_s);
    remove->setIcon(symbolIcon(u"minus.circle", Theme::color(Theme::red, palette())));
    setSymbolHelp(remove, u"Remove from area"_s);
    connect(remove, &QToolButton::clicked, this, [this] {
        // The selection is copied first, since select clears it. The panel shows only while the
        // selected light is in the draft, so toggle here takes it out. Between the two calls the
        // selection names a light that has gone, a state refreshPanel answers with the hint.
        if (const std::optional<std::string> selected = m_selected) {
            editDraft([&](EntertainmentAreaDraft &draft) { draft.toggle(*selected); });
            select(std::nullopt);
        }
    });
    row->addWidget(remove);
    m_panelStack->addWidget(panel);
    return m_panelStack;
}

QWidget *EntertainmentAreaEditor::makeFooter()
{
    auto *footer = new QWidget;
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    // A new area has nothing to delete, so m_delete remains null and refreshFooter tests it before
    // use.
    if (m_areaID) {
        m_delete = new QPushButton(u"Delete Area…"_s);
        m_delete->setObjectName(u"deleteArea"_s);
        setTextRole(m_delete, Theme::red);
        connect(m_delete, &QPushButton::clicked, this, [this] { askToDelete(); });
        row->addWidget(m_delete);
    }
    m_status = new FooterMessage(TextStyle::callout);
    m_status->setObjectName(u"editorStatus"_s);
    row->addWidget(m_status);
    row->addStretch(1);
    auto *cancel = new QPushButton(u"Cancel"_s);
    cancel->setObjectName(u"cancel"_s);
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    // Cancelling rejects the sheet at any time, also while a save is running; the job then goes on
    // without the editor.
    connect(cancel, &QPushButton::clicked, &m_sheet, &QDialog::reject);
    row->addWidget(cancel);
    m_save = makeProminentButton(m_areaID ? u"Save"_s : u"Create Area"_s);
    m_save->setObjectName(u"save"_s);
    m_save->setShortcut(QKeySequence(Qt::Key_Return));
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    // While the save runs, the button's label gives way to the spinner.
    auto *inside = new QHBoxLayout(m_save);
    inside->setContentsMargins(0, 0, 0, 0);
    m_saveSpinner = new BusyIndicator(14, m_save);
    m_saveSpinner->setObjectName(u"saveSpinner"_s);
    m_saveSpinner->hide();
    inside->addWidget(m_saveSpinner, 0, Qt::AlignCenter);
    row->addWidget(m_save);
    return footer;
}

// The way in for changes to the draft from the controls and the plan. The edit runs at once, so it
// may capture locals by reference, and the refresh that follows can delete list rows: a row must
// queue its call instead of making it directly.
void EntertainmentAreaEditor::editDraft(const std::function<void(EntertainmentAreaDraft &)> &edit)
{
    edit(m_draft);
    refresh();
}

// Does not check that the light is in the draft. An id that is not there shows as no selection,
// because refreshPanel looks for its placement.
void EntertainmentAreaEditor::select(std::optional<std::string> serviceID)
{
    m_selected = std::move(serviceID);
    refresh();
}

void EntertainmentAreaEditor::toggleLight(const std::string &serviceID)
{
    // The id must not refer to a string inside the draft's placements: toggle can remove that
    // entry, and the id is read again on the next lines.
    m_draft.toggle(serviceID);
    if (m_draft.contains(serviceID)) {
        m_selected = serviceID; // a newly added light becomes the selected one
    } else if (m_selected == serviceID) {
        // Only taking out the selected light clears the selection. With A selected, unticking B
        // leaves A selected, while ticking C moves the selection to C.
        m_selected.reset();
    }
    refresh();
}

void EntertainmentAreaEditor::setProjection(LayoutProjection projection)
{
    m_projection = projection;
    refresh();
}

// Brings the widgets in line with the draft, the selection and the view. It can be called after
// any change, since the writes it makes are held back from counting as new edits. It also runs on
// each step of a drag, which is why the costlier parts below check first whether anything changed.
void EntertainmentAreaEditor::refresh(bool bridgeChanged)
{
    if (bridgeChanged) {
        // Comes first because the 3D view, the list and the panel all read m_lights further down.
        m_lights = areaLights(m_bridge);
    }
    // The kind drawn last is kept as a property, so the symbol is not rendered again at each
    // refresh. It is stored plus one because a property not yet set reads as 0, which would
    // otherwise look like a kind of value 0 already drawn.
    if (m_kindSymbol->property("kind").toInt() != int(m_draft.kind) + 1) {
        m_kindSymbol->setProperty("kind", int(m_draft.kind) + 1);
        m_kindSymbol->setPixmap(symbolPixmap(qs(EntertainmentAreaDraft::symbol(m_draft.kind)), QSize(20, 20),
            Theme::color(Theme::accent, palette()), 2));
    }
    // Setting the text would move the cursor to the end, so while the user types in the middle of
    // the name it must be left alone. In that case the two already agree.
    if (m_name->text() != pellanor::toQString(m_draft.name)) {
        m_name->setText(pellanor::toQString(m_draft.name));
    }
    for (QWidget *tile : m_kindTiles) {
        // The cast holds because makeSidebar puts nothing but KindTile objects into this list.
        auto *kindTile = static_cast<KindTile *>(tile);
        // The order of the tiles does not matter: Qt refuses to uncheck the chosen button of an
        // exclusive group, and checking the new one releases the old one.
        kindTile->setChecked(kindTile->kind() == m_draft.kind);
    }
    (m_projection == LayoutProjection::top ? m_plan : m_preview)->setChecked(true);
    m_arrange->setEnabled(!m_draft.placements.empty());
    m_arrange->setToolTip(EntertainmentAreaDraft::hasScreen(m_draft.kind) ? u"Spread the lights around the screen"_s
                                                                         : u"Spread the lights around the room"_s);
    const std::vector<AreaLight> &lights = m_lights;
    m_planStack->setCurrentIndex(m_projection == LayoutProjection::top ? 0 : 1);
    // The 3D view is filled only while it is shown. Switching to it goes through setProjection and
    // so through here, which means it never appears with old contents.
    if (m_projection == LayoutProjection::perspective) {
        m_layout->setChannels(m_draft.previewGeometry());
        m_layout->setColors(areaPreviewColors(m_draft, lights, m_selected));
        m_layout->setScreenArea(EntertainmentAreaDraft::hasScreen(m_draft.kind));
        std::map<std::int64_t, QString> labels;
        for (std::size_t i = 0; i < m_draft.placements.size(); ++i) {
            const auto found = std::find_if(lights.begin(), lights.end(),
                [&](const AreaLight &light) { return light.serviceID == m_draft.placements[i].serviceID; });
            // Labels are keyed by the placement's index in the draft. A light that is no longer on
            // the bridge keeps its entry with an empty label, so the others do not shift.
            labels[std::int64_t(i)] = found == lights.end() ? QString() : found->name;
        }
        m_layout->setLabels(std::move(labels));
    }
    // Only asks for a repaint; the plan reads draft, lights and selection from the editor when it
    // paints.
    m_canvas->update();
    refreshList(bridgeChanged);
    refreshPanel();
    refreshFooter();
}

void EntertainmentAreaEditor::refreshList(bool force)
{
    // A drag moves lights without changing the list: it is rebuilt only when what it shows changed.
    QString shows = pellanor::toQString(m_selected.value_or(""));
    for (const auto &placement : m_draft.placements) {
        // The selection, then each light in order: with B selected among A and B the text is
        // B|A|B, and with none selected it is |A|B. Names and rooms are not part of it, which is
        // why a bridge change has to force the rebuild.
        shows += u'|' + pellanor::toQString(placement.serviceID);
    }
    if (!force && shows == m_listShows) {
        return;
    }
    // Must stay a named local: it is made before the old rows are deleted and ends when the
    // function returns, after the new rows are in place. A temporary would end on this very line.
    const KeptPlace kept(*this);
    m_listShows = shows;
    const std::vector<AreaLight> &lights = m_lights;
    m_count->setText(QString::number(m_draft.placements.size()));
    clearLayout(m_inArea);
    if (m_draft.placements.empty()) {
        auto *empty = new QLabel(u"No lights yet. Tick some below."_s);
        empty->setObjectName(u"noLightsYet"_s);
        empty->setContentsMargins(0, 4, 0, 4);
        empty->setFont(textFont(TextStyle::callout));
        setTextRole(empty, Theme::tertiaryLabel);
        m_inArea->addWidget(empty);
    }
    for (std::size_t i = 0; i < m_draft.placements.size(); ++i) {
        const auto found = std::find_if(lights.begin(), lights.end(),
            [&](const AreaLight &light) { return light.serviceID == m_draft.placements[i].serviceID; });
        if (found != lights.end()) {
            // The number is the place in the draft, the same as on the plan's dot. A light that
            // has left the bridge gets no row but still takes its number: if the second of three
            // is gone, the rows show 1 and 3 while the count says 3.
            m_inArea->addWidget(new LightRow(*this, *found, int(i) + 1, m_selected == found->serviceID));
        }
    }
    clearLayout(m_addable);
    if (lights.empty()) {
        auto *none = new QLabel(
            u"No lights on this bridge can be used for entertainment. Only colour lights can join an area."_s);
        none->setWordWrap(true);
        none->setFont(textFont(TextStyle::callout));
        setTextRole(none, Theme::secondaryLabel);
        m_addable->addWidget(none);
    }
    for (const auto &[room, members] : lightsByRoom(lights)) {
        std::vector<const AreaLight *> shown;
        for (const AreaLight &light : members) {
            if (!m_draft.contains(light.serviceID)) {
                shown.push_back(&light);
            }
        }
        // A room whose lights are all in the area gets no heading either.
        if (shown.empty()) {
            continue;
        }
        auto *heading = new QLabel(room.toUpper());
        heading->setObjectName(u"roomHeading"_s);
        heading->setFont(sizedFont(9, QFont::DemiBold));
        heading->setContentsMargins(0, 6, 0, 0);
        setTextRole(heading, Theme::tertiaryLabel);
        m_addable->addWidget(heading);
        for (const AreaLight *light : shown) {
            m_addable->addWidget(new LightRow(*this, *light, std::nullopt, false));
        }
    }
}

void EntertainmentAreaEditor::refreshPanel()
{
    const auto placement = std::find_if(m_draft.placements.begin(), m_draft.placements.end(),
        [this](const auto &p) { return p.serviceID == m_selected; });
    // Covers an empty selection as well as a selected light that is no longer in the draft; the
    // placement must not be used past this point without the check.
    if (!m_selected || placement == m_draft.placements.end()) {
        m_hint->setText(m_draft.placements.empty() ? u"Tick lights on the left to add them."_s
                                                   : u"Click a light to set its height, or drag it to where it is in the room."_s);
        m_panelStack->setCurrentIndex(0);
        return;
    }
    const std::vector<AreaLight> &lights = m_lights;
    const auto light = std::find_if(
        lights.begin(), lights.end(), [this](const AreaLight &entry) { return entry.serviceID == m_selected; });
    const QString name = light == lights.end() ? u"Light"_s : light->name;
    // The 210 is the fixed width of the name's column in makePanel; a longer name ends in an
    // ellipsis there instead of being cut off.
    m_lightName->setText(m_lightName->fontMetrics().elidedText(name, Qt::ElideRight, 210));
    const Position3D at = placement->position();
    m_position->setText(positionText(at));
    m_heightWord->setText(heightWord(at.z));
    // While the user holds the handle, the slider leads and the draft follows, so it is not
    // written back. Otherwise the flag has to surround setValue, which sends valueChanged before
    // it returns: a stored height between two steps would be replaced by the rounded one merely by
    // being shown.
    if (!m_height->isSliderDown()) {
        m_showingHeight = true;
        m_height->setValue(PlaySlider::position(at.z, -1, 1));
        m_showingHeight = false;
    }
    m_panelStack->setCurrentIndex(1);
}

void EntertainmentAreaEditor::refreshFooter()
{
    const bool streaming = isStreaming();
    if (m_delete) {
        m_delete->setEnabled(!streaming && !m_saving);
    }
    // A failed save or deletion takes precedence over the streaming notice, and the empty error
    // clears the line when there is neither.
    if (m_error) {
        m_status->setError(*m_error);
    } else if (streaming) {
        m_status->setMessage(u"dot.radiowaves.left.and.right"_s, Theme::orange, streamingNotice);
    } else {
        m_status->setError({});
    }
    const QString title = m_areaID ? u"Save"_s : u"Create Area"_s;
    // The width has to be taken while the button still has its words, so before setText below. A
    // later refresh during the same save finds the text empty and skips this, or the button would
    // shrink around the spinner.
    if (m_saving && !m_save->text().isEmpty()) {
        m_save->setMinimumWidth(m_save->sizeHint().width()); // keeps its place without the words
    } else if (!m_saving) {
        m_save->setMinimumWidth(0);
    }
    m_save->setText(m_saving ? QString() : title);
    // Set separately because the visible text is empty during a save, and a screen reader would
    // have no name for the button.
    m_save->setAccessibleName(title);
    m_saveSpinner->setVisible(m_saving);
    m_save->setEnabled(canSave());
}

void EntertainmentAreaEditor::save()
{
    // Asked again although the button is disabled when saving is not possible: the answer depends
    // on the bridge's current state and on a save already running.
    if (!canSave()) {
        return;
    }
    // Set before the job starts, so the footer switches to the spinner and a second request is
    // turned away. saved and failed are the two places that clear it.
    m_saving = true;
    m_error.reset();
    refreshFooter();
    startJob()->save(m_areaID, m_areaID ? m_draft.updateBody() : m_draft.createBody(), m_onSaved);
}

AreaSaveJob *EntertainmentAreaEditor::startJob()
{
    if (m_job) {
        // Lets go of a previous job before its pointer is replaced.
        m_job->release();
    }
    auto *job = new AreaSaveJob(m_bridge);
    m_job = job;
    // Connected before the caller starts the request, so no result can be missed. With the editor
    // as context, the connection ends with it.
    connect(job, &PageJob::finished, this, [this, job] {
        // A job that has been replaced may still finish; its result must not close the sheet or
        // show an error for the newer one.
        if (job != m_job) {
            return;
        }
        if (const std::optional<QString> error = job->error()) {
            failed(*error);
        } else {
            saved();
        }
    });
    return job;
}

EntertainmentAreaEditor::~EntertainmentAreaEditor()
{
    // A save under way finishes without the sheet.
    if (m_job) {
        m_job->release();
    }
}

void EntertainmentAreaEditor::saved()
{
    m_saving = false;
    // Reached after a deletion as well as a save. The sheet deletes itself on closing and takes
    // the editor along, so nothing should follow this call.
    m_sheet.accept();
}

void EntertainmentAreaEditor::failed(const QString &message)
{
    m_saving = false;
    // The sheet stays open with the draft untouched, so the user can try again. The message
    // remains in the footer until the next save starts.
    m_error = message;
    refreshFooter();
}

void EntertainmentAreaEditor::askToDelete()
{
    if (!m_areaID || isStreaming() || m_saving) {
        return;
    }
    // Asks with the name the area had when the sheet opened, not with one typed since but not
    // saved.
    auto *confirm = new QMessageBox(QMessageBox::Warning, u"Delete “"_s + pellanor::toQString(m_original.name) + u"”?"_s,
        u"Delete “"_s + pellanor::toQString(m_original.name) + u"”?"_s, QMessageBox::Cancel, window());
    confirm->setObjectName(u"confirmDelete"_s);
    confirm->setInformativeText(u"Apps that stream to this area, like Hue Sync or a Sync Box, will stop working with "
                                u"it. The lights themselves aren't changed."_s);
    QPushButton *remove = confirm->addButton(u"Delete Area"_s, QMessageBox::DestructiveRole);
    remove->setObjectName(u"confirmDeleteArea"_s);
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    confirm->setWindowModality(Qt::WindowModal);
    connect(remove, &QPushButton::clicked, this, [this] { deleteArea(); });
    // Returns at once instead of waiting for an answer. The box is modal to this window and
    // deletes itself; Cancel needs no handler because closing the box is all it does.
    confirm->open();
}

void EntertainmentAreaEditor::deleteArea()
{
    if (!m_areaID) {
        return;
    }
    // Deleting shares the saving state, so both the save and the delete button are held back until
    // the bridge has answered.
    m_saving = true;
    refreshFooter();
    startJob()->remove(*m_areaID);
}

void EntertainmentAreaEditor::flashSelected()
{
    if (!m_selected) {
        return;
    }
    const std::vector<AreaLight> &lights = m_lights;
    const auto light = std::find_if(
        lights.begin(), lights.end(), [this](const AreaLight &entry) { return entry.serviceID == m_selected; });
    // The light must be in the list, have a light resource and still be known to the bridge;
    // otherwise the click does nothing.
    if (light != lights.end() && light->light && m_bridge.light(light->light->id)) {
        pellanor::signal(m_bridge, light->light->id, "on_off", 2000);
    }
}

// The reference to the editor holds for the plan's whole life, because the layouts make the plan a
// child of that editor.
AreaPlanCanvas::AreaPlanCanvas(EntertainmentAreaEditor &editor, QWidget *parent)
    : QWidget(parent)
    , m_editor(editor)
{
    setObjectName(u"areaPlan"_s);
    setMinimumSize(300, 240);
}

namespace
{

// The gap between a dot's disc and the name below it. Painting and hit testing both use it, so the
// clickable area follows when it changes.
constexpr double dotSpacing = 3;

QFont dotLabelFont()
{
    return sizedFont(10, QFont::DemiBold);
}

double labelHeight()
{
    // Measured once, on the first call, which therefore needs a running application. The 4 leaves
    // two pixels above and two below the text.
    static const double height = QFontMetricsF(dotLabelFont()).height() + 4;
    return height;
}

void centredLabel(QPainter &painter, const QPointF &at, const QString &shown, const QFont &font, const QColor &color)
{
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    // The box is 4 wider than the measured text, because drawText cuts off whatever falls outside
    // its rectangle.
    const double width = metrics.horizontalAdvance(shown) + 4;
    painter.drawText(
        QRectF(at.x() - width / 2, at.y() - metrics.height() / 2, width, metrics.height()), Qt::AlignCenter, shown);
}

// A dot's soft shadow, drawn once per diameter and reused: a plan of many lights repaints at every drag move.
const QImage &dotShadow(double diameter)
{
    static std::map<int, QImage> made;
    // Diameters are told apart to a quarter of a pixel: 20 and 20.1 both give the key 80 and share
    // an image. The returned reference stays valid when others are added, as a map does not move
    // its entries.
    const int key = int(std::lround(diameter * 4));
    auto found = made.find(key);
    if (found == made.end()) {
        // Room for the blur on all four sides: a dot of 20 gets an image of 32 by 32 with the
        // circle in the middle.
        const double margin = 6;
        QImage image(QSize(int(std::ceil(diameter + 2 * margin)), int(std::ceil(diameter + 2 * margin))),
            QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintCircleShadow(painter, QRectF(margin, margin, diameter, diameter), 3, withAlpha(Theme::color(Theme::shadow, QGuiApplication::palette()), 0.4));
        painter.end();
        found = made.emplace(key, std::move(image)).first;
    }
    return found->second;
}

}

std::optional<std::size_t> AreaPlanCanvas::dotAt(const QPointF &point) const
{
    const auto &placements = m_editor.draft().placements;
    const std::vector<AreaLight> &lights = m_editor.lights();
    // Runs from the last dot to the first, because later dots are painted over earlier ones and
    // the topmost should take the click. Testing before decrementing keeps the unsigned index from
    // wrapping and handles an empty draft.
    for (std::size_t i = placements.size(); i-- > 0;) {
        const Position3D at = placements[i].position();
        const QPointF centre = areaplan::canvasPoint(plan(), at);
        const double diameter = areaplan::dotDiameter(at.z);
        const auto light = std::find_if(lights.begin(), lights.end(),
            [&](const AreaLight &entry) { return entry.serviceID == placements[i].serviceID; });
        const double labelWidth = light == lights.end()
            ? 12
            : QFontMetricsF(dotLabelFont()).horizontalAdvance(light->name) + 12;
        // The circle covers disc and name together but is no wider than the two are high. With a
        // disc of 24, a label height of 17 and a name 80 wide, it is min(80, 24 + 3 + 17) / 2 =
        // 22. Without that limit a long name would take clicks meant for its neighbours.
        const double radius = std::min(std::max(diameter, labelWidth), diameter + dotSpacing + labelHeight()) / 2;
        if (std::hypot(point.x() - centre.x(), point.y() - centre.y()) <= radius) {
            return i;
        }
    }
    return std::nullopt;
}

void AreaPlanCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    QLinearGradient backdrop(bounds.topLeft(), bounds.bottomLeft());
    // From a grey of 0.11 at the top to 0.05 at the bottom, about the stage's own 0.09.
    const QColor stage = Theme::color(Theme::stageBackdrop, palette());
    backdrop.setColorAt(0, stage.lighter(122));
    backdrop.setColorAt(1, stage.darker(180));
    painter.fillRect(bounds, backdrop);

    const QRectF room = plan();
    const auto white
        = [this](double alpha) { return withAlpha(Theme::color(Theme::labelOnPicture, palette()), alpha); };
    const auto text = [&](const QPointF &at, const QString &shown, const QFont &font, const QColor &color) {
        centredLabel(painter, at, shown, font, color);
    };
    // A widget too small to leave any room inside its margins gets only the backdrop and the dots.
    if (room.width() > 0 && room.height() > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(white(0.2), 1.5));
        painter.drawRoundedRect(room, 10, 10);
        painter.setPen(QPen(white(0.06), 1));
        for (const double f : { 0.25, 0.5, 0.75 }) {
            painter.drawLine(QPointF(room.left() + room.width() * f, room.top()),
                QPointF(room.left() + room.width() * f, room.bottom()));
            painter.drawLine(QPointF(room.left(), room.top() + room.height() * f),
                QPointF(room.right(), room.top() + room.height() * f));
        }
        const Kind kind = m_editor.draft().kind;
        const QFont mark = sizedFont(9, QFont::DemiBold);
        if (EntertainmentAreaDraft::hasScreen(kind)) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(white(0.6));
            // The screen is a bar 40 percent as wide as the room, centred just outside its front
            // edge. A room 400 wide gets a bar of 160, whose lower side ends 3 above the outline.
            painter.drawRoundedRect(QRectF(room.center().x() - 0.2 * room.width(), room.top() - 9, 0.4 * room.width(), 6), 3, 3);
            text(QPointF(room.center().x(), room.top() - 22), kind == Kind::monitor ? u"MONITOR"_s : u"TV"_s, mark,
                white(0.5));
        } else {
            text(QPointF(room.center().x(), room.top() - 16), u"FRONT"_s, mark, white(0.4));
        }
        text(QPointF(room.left() - 22, room.center().y()), u"LEFT"_s, mark, white(0.3));
        text(QPointF(room.right() + 24, room.center().y()), u"RIGHT"_s, mark, white(0.3));
        paintSymbol(painter, u"sofa.fill", QRectF(room.center().x() - 10, room.center().y() - 10, 20, 20), white(0.22));
        text(QPointF(room.center().x(), room.center().y() + 18), u"YOU"_s, sizedFont(8, QFont::DemiBold), white(0.22));
    }

    const auto &placements = m_editor.draft().placements;
    const std::vector<AreaLight> &lights = m_editor.lights();
    const QColor accent = Theme::color(Theme::accent, palette());
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const Position3D at = placements[i].position();
        const QPointF point = areaplan::canvasPoint(room, at);
        const double diameter = areaplan::dotDiameter(at.z);
        const auto light = std::find_if(lights.begin(), lights.end(),
            [&](const AreaLight &entry) { return entry.serviceID == placements[i].serviceID; });
        const bool selected = m_editor.selected() == placements[i].serviceID;
        // The light's point is the middle of disc, gap and name taken together, so the disc sits
        // above it by half of gap and name. dotAt measures from the same point.
        const QPointF disc(point.x(), point.y() - (dotSpacing + labelHeight()) / 2);
        const QImage &shadow = dotShadow(diameter);
        // Centred on the disc but one pixel lower, so the shadow shows below it.
        painter.drawImage(QPointF(disc.x() - shadow.width() / 2.0, disc.y() + 1 - shadow.height() / 2.0), shadow);
        const pellanor::RGB fill = areaplan::dotFill(light == lights.end() ? std::nullopt : light->light);
        drawDot(painter, disc, diameter, colorFromRGB(fill),
            selected ? accent : white(0.85), selected ? 3 : 1.5, int(i + 1));
        // Only the selected light shows its name, though the space for it is kept under each dot;
        // that way a disc does not jump when it is selected.
        if (selected && light != lights.end()) {
            const QFont font = dotLabelFont();
            const double width = QFontMetricsF(font).horizontalAdvance(light->name) + 12;
            const QRectF capsule(point.x() - width / 2, disc.y() + diameter / 2 + dotSpacing, width, labelHeight());
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawPath(capsulePath(capsule));
            text(capsule.center(), light->name, font, Theme::color(Theme::labelOnFill, palette()));
        }
    }
    // The window's colour outside the rounded outline, in place of a clip path, which would slow every fill.
    QPainterPath rounded;
    rounded.addRoundedRect(bounds, 14, 14);
    QPainterPath whole;
    whole.addRect(bounds);
    // Has to come after the dots, so that one close to a corner is cut off by the rounding too.
    painter.fillPath(whole.subtracted(rounded), palette().color(QPalette::Window));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(white(0.08), 1));
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

// Each dot is copied from an image of its look drawn once, placed to a quarter of a device pixel: drawn afresh, the
// disc and ring of every light made the raster engine hand their spans to worker threads at each move of a drag.
void AreaPlanCanvas::drawDot(QPainter &painter, const QPointF &centre, double diameter, const QColor &fill,
    const QColor &ring, double ringWidth, int number)
{
    const qreal ratio = devicePixelRatioF();
    const QPointF device = centre * ratio;
    const QPointF whole(std::floor(device.x()), std::floor(device.y()));
    // Splits the place into a whole device pixel and quarters of one. At a ratio of 2, an x of
    // 10.3 becomes 20.6, thus pixel 20 and 2 quarters, drawn at 20.5. A remainder of 0.9 rounds to
    // 4 quarters, which is simply the next pixel.
    const qint64 quarterX = std::lround((device.x() - whole.x()) * 4);
    const qint64 quarterY = std::lround((device.y() - whole.y()) * 4);
    // Holds the values that tell one dot's look from another's. If the drawing below comes to
    // depend on a further argument, it must be added here, or an image made for another dot would
    // be reused.
    const std::array<qint64, 8> key { std::llround(diameter * 16), quarterX, quarterY, qint64(fill.rgba()),
        qint64(ring.rgba()), std::llround(ringWidth * 4), number, std::llround(ratio * 100) };
    // The disc, its ring and 4 spare pixels, in device pixels, plus 2 for the shift by quarters. A
    // diameter of 20 with a ring of 3 at a ratio of 2 gives 60 + 2 = 62, and a half of 31.
    const int side = int(std::ceil((diameter + 2 * ringWidth + 4) * ratio)) + 2;
    const int half = side / 2;
    auto found = m_dots.find(key);
    if (found == m_dots.end()) {
        // Each new place within a pixel adds an image, so the store would grow without end during
        // drags. It is emptied as a whole at the limit, and the dots still in view are drawn again
        // on demand.
        if (m_dots.size() >= 512) {
            m_dots.clear(); // looks and places of long gone drags
        }
        QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
        // Must be set before the painter opens: from then on it draws in logical pixels, which is
        // why the centre below is divided by the ratio.
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter dot(&image);
        dot.setRenderHint(QPainter::Antialiasing);
        const QPointF at((half + double(quarterX) / 4) / ratio, (half + double(quarterY) / 4) / ratio);
        dot.setPen(Qt::NoPen);
        dot.setBrush(fill);
        dot.drawEllipse(at, diameter / 2, diameter / 2);
        dot.setBrush(Qt::NoBrush);
        dot.setPen(QPen(ring, ringWidth));
        // Pulled in by half the ring's width, so that its outer edge meets the rim of the disc:
        // with a diameter of 20 and a ring of 3, the line runs at 8.5 and covers 7 to 10.
        dot.drawEllipse(at, diameter / 2 - ringWidth / 2, diameter / 2 - ringWidth / 2);
        static const QFont numberFont = figureFont(12, QFont::Bold);
        centredLabel(dot, at, QString::number(number), numberFont,
            withAlpha(Theme::color(Theme::labelOnTint, palette()), 0.65));
        dot.end();
        found = m_dots.emplace(key, std::move(image)).first;
    }
    // The image is placed by whole device pixels, since the fraction is already drawn into it.
    painter.drawImage(QPointF((whole.x() - half) / ratio, (whole.y() - half) / ratio), found->second);
}

QString AreaPlanCanvas::lightNameAt(const QPointF &point) const
{
    // An empty answer means either that no dot is there or that the dot's light is unknown; the
    // tooltip treats both alike.
    const std::optional<std::size_t> index = dotAt(point);
    if (!index) {
        return {};
    }
    const std::string &service = m_editor.draft().placements[*index].serviceID;
    const std::vector<AreaLight> &lights = m_editor.lights();
    const auto light
        = std::find_if(lights.begin(), lights.end(), [&](const AreaLight &entry) { return entry.serviceID == service; });
    return light == lights.end() ? QString() : light->name; // a light gone from the list has no name to show
}

bool AreaPlanCanvas::event(QEvent *event)
{
    // The text depends on which dot is under the pointer, so one fixed tooltip for the widget
    // would not do. Between the dots a tooltip still showing is hidden.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString name = lightNameAt(help->pos());
        if (name.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), name, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void AreaPlanCanvas::drag(const std::string &serviceID, const QPointF &point)
{
    if (m_editor.selected() != serviceID) {
        // Selected only when it is not already, because each select refreshes the whole editor and
        // this runs at every move of the mouse.
        m_editor.select(serviceID);
    }
    m_editor.editDraft([&](EntertainmentAreaDraft &draft) {
        for (auto &placement : draft.placements) {
            if (placement.serviceID == serviceID) {
                // A drag on the plan sets where the light stands in the room and passes its height
                // through unchanged; the height belongs to the slider.
                placement.setPosition(areaplan::position(point, plan(), placement.position().z));
                return;
            }
        }
    });
}

void AreaPlanCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    if (const auto index = dotAt(event->position())) {
        // The light is remembered by its id, not its index, so the drag keeps to the same light
        // even if the order of the placements changes.
        m_dragging = m_editor.draft().placements[*index].serviceID;
        // The press itself already moves the light to the pointer, before any movement, so a click
        // off its centre shifts it slightly.
        drag(*m_dragging, event->position());
    } else {
        m_dragging.reset();
        // A press beside all dots ends the selection, and the panel returns to its hint.
        m_editor.select(std::nullopt);
    }
}

void AreaPlanCanvas::mouseMoveEvent(QMouseEvent *event)
{
    // The held button is checked as well, so a release that never reached this widget does not
    // leave the light following the pointer.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        drag(*m_dragging, event->position());
    }
}

void AreaPlanCanvas::mouseReleaseEvent(QMouseEvent *)
{
    m_dragging.reset();
}

void openAreaEditor(QWidget &over, pellanor::BridgeConnection &bridge, std::optional<std::string> areaID,
    EntertainmentAreaEditor::OnSaved onSaved)
{
    // The sheet belongs to the window and deletes itself on closing, along with the editor inside
    // it. The editor gets the sheet by reference so that it can accept or reject it.
    auto *sheet = new SheetDialog(over.window());
    sheet->setObjectName(u"areaEditorSheet"_s);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto *editor = new EntertainmentAreaEditor(*sheet, bridge, std::move(areaID), std::move(onSaved));
    sheet->setContent(editor);
    sheet->setFixedSize(EntertainmentAreaEditor::sheetSize);
    // Returns at once, so the caller learns of a save through onSaved only. The bridge is held by
    // reference and must outlive the sheet.
    sheet->open();
}

}
