/*
 * Edits which actions a switch's buttons run for each gesture, and opens the sheet that holds this
 * editor. load() fills a working configuration and the original it is compared with; the regions
 * on screen are then dropped and rebuilt from the working copy. Edits to one binding go through
 * storeBinding(), while templates, copying and clearing go through setConfig(). Both end in
 * refreshOverview(), which recompiles the plan and derives the footer's state from it. A plan is
 * handed to the applier only after the review sheet asks for it, and the outcome leads back to
 * load().
 */
#include "features/automation/switches/SwitchConfigView.h"

#include <algorithm>

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "features/automation/switches/AutoSwitchDrawing.h"
#include "features/automation/AutomationTimeControls.h"
#include "features/automation/AutomationViews.h"
#include "features/automation/switches/SwitchConfigActionEditor.h"
#include "features/automation/switches/SwitchConfigApply.h"
#include "features/automation/switches/SwitchConfigReview.h"
#include "features/automation/V1Pickers.h"
#include "pellanor/core/Text.h"
#include "pellanor/model/BehaviorRecords.h"
#include "pellanor/store/BridgeConnection.h"
#include "pellanor/v1/SwitchCompiler.h"
#include "pellanor/v1/SwitchReader.h"
#include "pellanor/v1/V1IDIndex.h"
#include "shared/Buttons.h"
#include "shared/DisplayText.h"
#include "shared/Separator.h"
#include "shared/SheetDialog.h"
#include "shared/StandardKeys.h"
#include "shared/SymbolView.h"
#include "shell/AppModel.h"
#include "shell/ScreenContext.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::ButtonEventKind;
using pellanor::SwitchBinding;
using pellanor::SwitchConfiguration;
using pellanor::toQString;

namespace vantrelisk
{

namespace
{

// The drawing beside the matrix needs its 180 points, the row's spacing and the matrix's 560 inside the margins.
constexpr int drawingRowWidth = 20 + 180 + 20 + 560 + 20;

// Theme::label is not set explicitly, so such a label keeps the text colour it inherits; any other
// role goes through setTextRole().
QLabel *configText(const QString &text, const QFont &font, Theme::Role role, QWidget *parent, bool wrap = false)
{
    auto *label = new QLabel(text, parent);
    // Device, rule and scene names can hold any characters. As plain text, a name such as
    // "<b>Hall</b>" is shown literally instead of being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setWordWrap(wrap);
    if (role != Theme::label) {
        setTextRole(label, role);
    }
    return label;
}

// Empty text makes an icon-only button, which then takes "Add action" as its accessible name and
// tooltip, since nothing visible would say what it does. QToolButton::setMenu() does not take
// ownership, so the caller must give the menu a parent that lives as long as the button.
QToolButton *configMenuButton(const QString &symbol, const QString &text, QMenu *menu, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setIcon(symbolIcon(symbol));
    button->setText(text);
    button->setToolButtonStyle(text.isEmpty() ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setMenu(menu);
    button->setAccessibleName(text.isEmpty() ? u"Add action"_s : text);
    if (text.isEmpty()) {
        button->setAutoRaise(true);
        button->setToolTip(u"Add action"_s);
    }
    return button;
}

// Takes the pointer by reference so that the caller's member is null afterwards and cannot be used
// while the widget waits for its deletion. A null pointer is accepted, which lets each rebuild
// start with this call even the first time.
void dropWidget(QWidget *&widget)
{
    if (widget) {
        // The control that asked for the change may be inside: it goes once its signal has returned.
        widget->hide();
        // Losing its parent also takes the widget out of its layout at once. The rebuilds insert
        // regions by index, and a dropped region still in the column would shift those positions.
        widget->setParent(nullptr);
        widget->deleteLater();
        widget = nullptr;
    }
}

// The focus header's symbol on a faint circle.
class FocusSymbol final : public QWidget
{
public:
    FocusSymbol(QString symbol, QWidget *parent)
        : QWidget(parent)
        , m_symbol(std::move(symbol))
    {
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The colours are looked up on each paint, so a changed palette shows with the next
        // repaint and nothing has to be cached or reset.
        painter.setBrush(withAlpha(Theme::color(Theme::label, palette()), 0.06));
        painter.drawEllipse(rect());
        // An inset of 10 on each side centres the 20-point symbol in the 40-point widget: 10 + 20
        // + 10.
        paintSymbol(painter, m_symbol, QRectF(10, 10, 20, 20), Theme::color(Theme::label, palette()));
    }

private:
    QString m_symbol;
};

// A time slot's card: a faint rounded rectangle behind its rows.
class SlotCard final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, withAlpha(Theme::color(Theme::secondaryLabel, palette()), 0.06));
    }
};

}

// Creates the three labels once; setCell() later only changes their text, role and visibility. The
// button and gesture are fixed for the cell's lifetime and are what SwitchConfiguratorView::cell()
// searches by.
SwitchConfigCell::SwitchConfigCell(int button, ButtonEventKind event, QWidget *parent)
    : QAbstractButton(parent)
    , m_button(button)
    , m_event(event)
{
    setObjectName(u"cell-%1-%2"_s.arg(button).arg(toQString(pellanor::rawValue(event))));
    setAccessibleName(u"Button %1 · %2"_s.arg(button).arg(toQString(pellanor::label(event))));
    setFixedHeight(cellHeight);
    setMinimumWidth(100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    m_text = configText(QString(), textFont(TextStyle::caption), Theme::label, this);
    m_text->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    // With an ignored horizontal size hint, a long summary cannot widen its matrix column.
    // fitText() then cuts the text to whatever width the column gives.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_slots = new SwitchConfigLabel(u"clock"_s, QString(), Theme::secondaryLabel, sizedFont(9), this);
    m_foreign = new SwitchConfigLabel(u"exclamationmark.triangle.fill"_s, u"other app"_s, Theme::orange, sizedFont(9), this);
    for (QWidget *child : std::initializer_list<QWidget *> { m_text, m_slots, m_foreign }) {
        // The labels cover much of the button. Without this they would receive the clicks
        // themselves, and the cell would not be selected where there is text.
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(child);
    }
    column->addStretch(1);
}

// Picks the text in order of precedence: a summary of the configured actions, then the automatic
// dimming stop, then a dash for a gesture that does nothing. Only the first is in the normal text
// colour, so configured cells stand out. The content must be stored before fitText() runs, because
// the slot count and the other-app flag decide how many lines fit.
void SwitchConfigCell::setCell(const SwitchCellContent &content, bool selected)
{
    m_content = content;
    m_selected = selected;
    if (!content.summary.isEmpty()) {
        m_full = content.summary;
        setTextRole(m_text, Theme::label);
    } else if (content.autoStop) {
        m_full = u"stop dimming (auto)"_s;
        setTextRole(m_text, Theme::secondaryLabel);
    } else {
        m_full = u"—"_s;
        setTextRole(m_text, Theme::tertiaryLabel);
    }
    m_slots->set(u"clock"_s, QString::number(content.timedSlots) + u" time slots"_s, Theme::secondaryLabel);
    m_slots->setVisible(content.timedSlots > 0);
    m_foreign->setVisible(content.foreign);
    // The accessible description carries the complete text, even when the visible label is elided.
    setAccessibleDescription(m_full);
    fitText();
    update();
}

// Returns the whole text chosen by setCell(), not the wrapped and elided version in the label.
QString SwitchConfigCell::shownText() const
{
    return m_full;
}

void SwitchConfigCell::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    fitText();
}

void SwitchConfigCell::fitText()
{
    // Two lines at most, one when a slot or other-app label shares the cell's fixed height; the rest is elided.
    const QFontMetrics metrics(m_text->font());
    // The 16 are the layout's left and right margins of 8 each, so a cell 100 wide leaves 84 for
    // text. The lower bound of 1 keeps the width positive while the cell is still narrower than
    // its margins.
    const int width = std::max(1, this->width() - 16);
    const int extras = (m_content.timedSlots > 0 ? 1 : 0) + (m_content.foreign ? 1 : 0);
    const int lines = extras >= 1 ? 1 : 2;
    QTextLayout layout(m_full, m_text->font());
    layout.beginLayout();
    QStringList shown;
    int start = 0;
    while (start < m_full.size() && int(shown.size()) < lines) {
        // With two lines allowed, the first pass takes what QTextLayout fits on a line and moves
        // start past it; the second pass elides everything that remains. With one line allowed,
        // the first pass already elides the whole text. Text that fits comes back from
        // elidedText() unchanged.
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        line.setLineWidth(width);
        if (int(shown.size()) + 1 == lines) {
            shown << metrics.elidedText(m_full.mid(start), Qt::ElideRight, width);
            break;
        }
        // The break usually falls after a space, which still belongs to the line; trimming removes
        // it. start advances by the untrimmed length so that no character is shown twice.
        shown << m_full.mid(start, line.textLength()).trimmed();
        start += line.textLength();
    }
    layout.endLayout();
    m_text->setText(shown.join(u'\n'));
    // The height follows the number of lines actually shown. Before the first setCell() the text
    // is empty and no line is produced, so one line is reserved instead of none.
    m_text->setFixedHeight(metrics.lineSpacing() * int(std::max<qsizetype>(1, shown.size())) + 2);
}

QSize SwitchConfigCell::sizeHint() const
{
    return { 120, cellHeight };
}

QSize SwitchConfigCell::minimumSizeHint() const
{
    return { 100, cellHeight };
}

// The shape is inset by 1 on each side because the selected cell's outline is 2 wide and centred
// on the path: half of it falls outside the path and would otherwise be clipped at the widget's
// edge.
void SwitchConfigCell::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
    const QColor accent = Theme::color(Theme::accent, palette());
    painter.fillPath(shape, m_selected ? withAlpha(accent, 0.18) : withAlpha(Theme::color(Theme::secondaryLabel, palette()), 0.07));
    if (m_selected) {
        painter.setPen(QPen(accent, 2));
        painter.drawPath(shape);
    }
}

// build() has to come before load(), since load() inserts regions into the column and updates the
// footer's widgets, which build() creates.
SwitchConfiguratorView::SwitchConfiguratorView(SwitchConfiguratorInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_in(std::move(inputs))
{
    setObjectName(u"switchConfigurator"_s);
    build();
    load();
    connect(m_in.ctx.store, &pellanor::V1Datastore::readStateChanged, this, [this] {
        // A refresh never replaces the user's edits.
        if (!hasUnappliedEdits()) {
            load();
        }
    });
}

// The review sheet is a child of this view and is destroyed by the base class, after this class's
// members are gone. Disconnecting first keeps any signal it sends during that time from reaching
// handlers that use those members.
SwitchConfiguratorView::~SwitchConfiguratorView()
{
    if (m_reviewSheet) {
        m_reviewSheet->disconnect(this);
    }
}

std::string SwitchConfiguratorView::defaultGroup() const
{
    // The namespace is spelled out because the member function hides the free function of the same
    // name; without it the call would not find the three-argument version.
    return vantrelisk::defaultGroup(m_in.ctx, m_in.info, m_in.sensorID);
}

// Creates what lasts for the whole life of the view: the scroll area with its column, and the
// footer below it, which stays in place while the content scrolls. The regions themselves come
// from load(), from top to bottom: the top, the callout about other apps, the binding editor and
// the report.
void SwitchConfiguratorView::build()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_scroll = new QScrollArea(this);
    m_scroll->setAccessibleName(u"Switch set-up"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A scroll bar that is always shown keeps the viewport's width constant when rebuilt content
    // starts or stops needing one. That width also decides whether the drawing is visible.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *content = new QWidget(m_scroll);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(16);
    // The regions are rebuilt inside the scroll area: a growing minimum resizes the content, which the scroll
    // area follows.
    m_column->setSizeConstraint(QLayout::SetMinimumSize);
    // The stretch stays last in the column and takes the spare height. rebuildReport() relies on
    // this when it inserts its card just before the last item.
    m_column->addStretch(1);
    m_scroll->setWidget(content);
    layout->addWidget(m_scroll, 1);
    auto *divider = separatorLine(Qt::Horizontal, this);
    layout->addWidget(divider);
    layout->addWidget(makeFooter());
}

// Passes the present configuration and selection in with the store's snapshot, and takes all four
// values back from the result. Everything is assigned before the first rebuild, because each
// region reads these members. refreshOverview() comes last, as it fills the cells that
// rebuildTop() has just created empty.
void SwitchConfiguratorView::load()
{
    const SwitchConfigLoad loaded = loadSwitchConfig(m_in.ctx.store->snapshot(), m_in.sensorID, m_in.info.device.name(),
        m_config, m_in.startingConfig, m_in.focusButton, m_selButton, m_selEvent);
    m_config = loaded.config;
    m_original = loaded.original;
    m_selButton = loaded.selButton;
    m_selEvent = loaded.selEvent;
    rebuildTop();
    rebuildCallout();
    rebuildBinding();
    rebuildReport();
    refreshOverview();
}

// Builds either the header for a single button or the intro with the drawing and the matrix,
// depending on focusButton. The pointers cleared here refer to children of the dropped widget,
// which is about to be deleted. Members left null tell refreshOverview(), placeDrawing() and
// setStates() which of the two forms is on screen.
void SwitchConfiguratorView::rebuildTop()
{
    dropWidget(m_top);
    m_cells.clear();
    m_drawing = nullptr;
    m_focusPicker = nullptr;
    m_focusHolder = nullptr;
    m_focusTexts.clear();
    m_matrixRow = nullptr;
    m_top = new QWidget;
    auto *column = new QVBoxLayout(m_top);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    if (m_in.focusButton) {
        column->addWidget(makeFocusHeader());
    } else {
        column->addWidget(makeIntro());
        m_matrixRow = new QWidget(m_top);
        auto *row = new QHBoxLayout(m_matrixRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(20);
        m_drawing = new AutoSwitchDrawing(m_matrixRow);
        m_drawing->setModel(m_in.info.model, m_in.info.controlIDs());
        m_drawing->setScale(0.85);
        m_drawing->setStates(m_in.states);
        m_drawing->setSelected(m_selButton);
        m_drawing->setFixedWidth(180);
        // The gesture is read when the drawing is tapped, not when the connection is made, so a
        // tap changes the button and keeps the gesture selected at that moment.
        connect(m_drawing, &AutoSwitchDrawing::tapped, this, [this](int button) { select(button, m_selEvent); });
        row->addWidget(m_drawing, 0, Qt::AlignTop);
        row->addWidget(makeMatrix(), 1, Qt::AlignTop);
        column->addWidget(m_matrixRow);
    }
    m_column->insertWidget(0, m_top);
    // The drawing is new and visible by default, and a rebuild need not bring a resize event, so
    // its visibility is worked out here for the current width.
    placeDrawing();
}

QWidget *SwitchConfiguratorView::makeIntro()
{
    auto *intro = new QWidget(m_top);
    auto *row = new QHBoxLayout(intro);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(new SymbolView(u"wand.and.stars"_s, QSize(26, 26), Theme::accent, intro), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(configText(u"Set Up "_s + toQString(m_in.info.device.name()),
        textFont(TextStyle::title2, QFont::Bold), Theme::label, intro));
    texts->addWidget(configText(u"Choose what each button does. It runs on the bridge, so it works without this "
                                u"computer. Vantrelisk's rules are named “VRK:…”; rules made by other apps aren't "
                                u"changed here."_s,
        textFont(TextStyle::callout), Theme::secondaryLabel, intro, true));
    row->addLayout(texts, 1);

    m_quickMenu = new QMenu(intro);
    m_quickMenu->setObjectName(u"quickSetups"_s);
    m_quickMenu->addSection(u"Quick setups"_s);
    for (const ConfigTemplate configTemplate : allConfigTemplates) {
        QAction *action = m_quickMenu->addAction(title(configTemplate));
        action->setData(rawValue(configTemplate));
        // The template is captured by value: the loop variable is gone by the time the action is
        // triggered.
        connect(action, &QAction::triggered, this, [this, configTemplate] { applyTemplate(configTemplate); });
    }
    if (!m_in.copySources.empty()) {
        m_quickMenu->addSection(u"Copy From Another Switch"_s);
        for (std::size_t index = 0; index < m_in.copySources.size(); ++index) {
            QAction *action = m_quickMenu->addAction(menuText(toQString(m_in.copySources[index].device.name())));
            // Captures the position rather than a reference to the source, and checks it again on
            // use, so the action does nothing if the list has become shorter.
            connect(action, &QAction::triggered, this, [this, index] {
                if (index < m_in.copySources.size()) {
                    copy(m_in.copySources[index]);
                }
            });
        }
    }
    m_quickMenu->addSeparator();
    QAction *clear = m_quickMenu->addAction(u"Clear Everything"_s);
    clear->setObjectName(u"clearEverything"_s);
    markDestructive(clear);
    connect(clear, &QAction::triggered, this, &SwitchConfiguratorView::clearEverything);
    row->addWidget(configMenuButton(u"square.grid.2x2"_s, u"Quick Setups"_s, m_quickMenu, intro), 0, Qt::AlignTop);
    return intro;
}

// Holds the title now; the gesture picker is appended to the same column later by
// refreshOverview(), which casts this widget's layout to QVBoxLayout. Another kind of layout here
// would break that cast. The title uses m_selButton, so the selection must be settled before this
// runs.
QWidget *SwitchConfiguratorView::makeFocusHeader()
{
    m_focusHolder = new QWidget(m_top);
    auto *column = new QVBoxLayout(m_focusHolder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(new FocusSymbol(toQString(m_in.info.model.symbol(m_selButton)), m_focusHolder));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(configText(toQString(m_in.info.model.label(m_selButton)) + u" button"_s,
        textFont(TextStyle::title2, QFont::Bold), Theme::label, m_focusHolder));
    texts->addWidget(
        configText(toQString(m_in.info.device.name()), textFont(TextStyle::body), Theme::secondaryLabel, m_focusHolder));
    row->addLayout(texts, 1);
    column->addLayout(row);
    return m_focusHolder;
}

// Lays out a grid with the gestures' headings in row 0, the buttons' labels in column 0 and one
// cell for each pair. The cells start without content; refreshOverview() fills them through
// m_cells.
QWidget *SwitchConfiguratorView::makeMatrix()
{
    m_matrix = new QWidget(m_matrixRow);
    m_matrix->setObjectName(u"matrix"_s);
    // The same 560 is part of drawingRowWidth, so the two must change together or the drawing
    // would show when there is no room for it.
    m_matrix->setMinimumWidth(560);
    auto *grid = new QGridLayout(m_matrix);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    int column = 1;
    for (const ButtonEventKind event : pellanor::configurableButtonEvents) {
        grid->addWidget(configText(toQString(pellanor::label(event)), textFont(TextStyle::caption, QFont::DemiBold),
                            Theme::secondaryLabel, m_matrix),
            0, column++);
    }
    int row = 1;
    for (const int button : matrixButtons(m_in.info.controlIDs())) {
        auto *label = new QWidget(m_matrix);
        auto *labelRow = new QHBoxLayout(label);
        labelRow->setContentsMargins(0, 0, 0, 0);
        labelRow->setSpacing(6);
        labelRow->addWidget(
            new SymbolView(toQString(m_in.info.model.symbol(button)), QSize(16, 16), Theme::label, label));
        labelRow->addWidget(configText(
            toQString(m_in.info.model.label(button)), textFont(TextStyle::body, QFont::Medium), Theme::label, label));
        labelRow->addStretch(1);
        label->setMinimumWidth(84);
        grid->addWidget(label, row, 0);
        column = 1;
        for (const ButtonEventKind event : pellanor::configurableButtonEvents) {
            auto *cell = new SwitchConfigCell(button, event, m_matrix);
            connect(cell, &SwitchConfigCell::clicked, this, [this, button, event] { select(button, event); });
            m_cells.push_back(cell);
            grid->addWidget(cell, row, column++);
        }
        ++row;
    }
    // After the loops, column is one past the last gesture. With four gestures it ends at 5, and
    // columns 1 to 4 share the spare width equally while the label column keeps its own. Without
    // any buttons the value left by the heading loop gives the same result.
    for (int stretch = 1; stretch < column; ++stretch) {
        grid->setColumnStretch(stretch, 1);
    }
    return m_matrix;
}

// drawingRowWidth adds up to 800. The drawing shows if the viewport has at least 780, or if the
// whole view has at least 800. The second test lets a view of 800 pass even when the scroll bar
// leaves its viewport narrower than 780. Without a drawing, as in the one-button form, nothing
// happens.
void SwitchConfiguratorView::placeDrawing()
{
    if (m_drawing) {
        m_drawing->setVisible(m_scroll->viewport()->width() >= drawingRowWidth - 20 || width() >= drawingRowWidth);
    }
}

void SwitchConfiguratorView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeDrawing();
}

// Returns null for a pair that has no cell, which includes every pair in the one-button form,
// where no matrix is built.
SwitchConfigCell *SwitchConfiguratorView::cell(int button, ButtonEventKind event) const
{
    for (SwitchConfigCell *candidate : m_cells) {
        if (candidate->button() == button && candidate->event() == event) {
            return candidate;
        }
    }
    return nullptr;
}

// The callout depends on the button alone, so changing only the gesture leaves it in place. The
// binding editor is rebuilt after it in either case, because its place in the column depends on
// whether there is a callout.
void SwitchConfiguratorView::select(int button, ButtonEventKind event)
{
    const bool buttonChanged = button != m_selButton;
    m_selButton = button;
    m_selEvent = event;
    if (m_drawing) {
        m_drawing->setSelected(button);
    }
    if (buttonChanged) {
        rebuildCallout();
    }
    rebuildBinding();
    refreshOverview();
}

void SwitchConfiguratorView::setStates(const std::map<int, AutoButtonPress> &states)
{
    // The states are kept as well as shown, so that a drawing created by a later rebuildTop()
    // starts with the latest ones.
    m_in.states = states;
    if (m_drawing) {
        m_drawing->setStates(states);
    }
}

// Lists what other apps do with the selected button: rules found in the snapshot and behaviours
// found on the bridge. When there are neither, no card is made and m_callout stays null, which
// rebuildBinding() uses to choose its position. m_calloutRows keeps the same rows as plain text.
void SwitchConfiguratorView::rebuildCallout()
{
    dropWidget(m_callout);
    m_calloutRows.clear();
    const pellanor::V1Snapshot &snapshot = m_in.ctx.store->snapshot();
    const std::vector<pellanor::V1Rule> rules = conflictRules(snapshot, m_in.sensorID, m_selButton);
    // Stays null if the device has no resource for the selected control, and is passed on that
    // way. Otherwise it points into m_in.info.buttons, which is not changed while it is in use.
    const pellanor::ButtonResource *button = nullptr;
    for (const pellanor::ButtonResource &candidate : m_in.info.buttons) {
        if (candidate.controlId() == m_selButton) {
            button = &candidate;
            break;
        }
    }
    std::vector<pellanor::BehaviorInstance> behaviours;
    // Behaviours need a bridge connection; without one the callout can still list the rules, which
    // come from the store.
    if (m_in.ctx.bridge) {
        behaviours = AutoHueAppBehaviors::related(m_in.info, *m_in.ctx.bridge, button);
    }
    if (rules.empty() && behaviours.empty()) {
        return;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new SwitchConfigLabel(u"exclamationmark.triangle.fill"_s,
        toQString(m_in.info.model.label(m_selButton)) + u" is also used by other apps"_s, Theme::orange,
        textFont(TextStyle::headline, QFont::DemiBold), content));
    column->addWidget(configText(u"These keep running alongside anything you configure here. Vantrelisk won't change "
                                 u"them — disable or delete them in Rules if you want this button to only do what's "
                                 u"set below."_s,
        textFont(TextStyle::caption), Theme::secondaryLabel, content, true));
    const pellanor::V1Describer describer = m_in.ctx.describer();
    for (const pellanor::V1Rule &rule : rules) {
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new AutoStatusDot(toQString(rule.status), content));
        const QString gesture = conflictGesture(rule, m_in.sensorID);
        QLabel *gestureLabel = configText(gesture, textFont(TextStyle::caption, QFont::Bold), Theme::label, content);
        // One width for all gestures lines up the action texts of the rows below each other, as
        // each row is a layout of its own.
        gestureLabel->setFixedWidth(84);
        row->addWidget(gestureLabel);
        const pellanor::V1Phrases actions
            = pellanor::joinedPhrases({}, describer.summarize(rule).actions, ", ", std::string_view(" and "));
        row->addWidget(new AutoPhraseText(actions, textFont(TextStyle::callout), content), 1);
        const std::optional<std::string> owner
            = snapshot.ownerName(rule.owner ? std::optional<std::string>(rule.owner->str()) : std::nullopt);
        const QString ownerText = owner ? toQString(*owner) : u"Other app"_s;
        row->addWidget(new AutoChip(ownerText, QString(), Theme::secondaryLabel, content));
        const QString idText = u"#"_s + toQString(rule.id) + u' ' + toQString(rule.name);
        row->addWidget(configText(idText, textFont(TextStyle::caption), Theme::tertiaryLabel, content));
        column->addLayout(row);
        // A row reads as gesture, actions, owner and rule, separated by bars. The last part for a
        // rule with id 12 named "Hall" is "#12 Hall".
        m_calloutRows << gesture + u" | "_s + toQString(pellanor::plainText(actions)) + u" | "_s + ownerText + u" | "_s
                + idText;
    }
    for (const pellanor::BehaviorInstance &behaviour : behaviours) {
        // Both the metadata and its name are optional, and the name may be empty; each of these
        // cases falls back to "Automation", so the row never ends in a blank.
        const QString name = behaviour.metadata && behaviour.metadata->name && !behaviour.metadata->name->empty()
            ? toQString(*behaviour.metadata->name)
            : u"Automation"_s;
        column->addWidget(new SwitchConfigLabel(
            u"app.badge"_s, u"Hue app: "_s + name, Theme::label, textFont(TextStyle::callout), content));
        m_calloutRows << u"Hue app: "_s + name;
    }
    m_callout = new AutoCard(QString(), QString(), content);
    m_callout->setObjectName(u"conflictsCallout"_s);
    m_column->insertWidget(1, m_callout);
}

// Returns a copy of the selected binding, or a new one without time slots if the gesture has none
// or no configuration is loaded. Handlers change the copy and hand it to storeBinding(), so merely
// looking at an unset gesture adds nothing to the configuration.
SwitchBinding SwitchConfiguratorView::shownBinding() const
{
    if (m_config) {
        if (std::optional<SwitchBinding> binding = m_config->binding(m_selButton, m_selEvent)) {
            return *binding;
        }
    }
    return SwitchBinding { .button = m_selButton, .event = m_selEvent, .timeSlots = {} };
}

// Each action holds its own copy of the callback, so the function passed in may be a temporary.
// The menu belongs to the given parent and goes with it at the next rebuild.
QMenu *SwitchConfiguratorView::kindMenu(QWidget *parent, const std::function<void(AutoSwitchActionKind)> &chosen)
{
    auto *menu = new QMenu(parent);
    for (const AutoSwitchActionKind kind : allSwitchActionKinds) {
        QAction *action = menu->addAction(title(kind));
        action->setData(rawValue(kind));
        connect(action, &QAction::triggered, this, [chosen, kind] { chosen(kind); });
    }
    return menu;
}

// Recreates the editor card for the selected button and gesture. The lists cleared here point at
// widgets inside the dropped card or describe them, and makeSlot() fills them again, one slot at a
// time and in slot order.
void SwitchConfiguratorView::rebuildBinding()
{
    dropWidget(m_binding);
    m_slotCards.clear();
    m_slotMenus.clear();
    m_slotRemoves.clear();
    m_slotTexts.clear();
    m_actionEditors.clear();
    m_emptyNote = nullptr;
    const SwitchBinding binding = shownBinding();

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(new SymbolView(toQString(m_in.info.model.symbol(m_selButton)), QSize(20, 20), Theme::label, content));
    header->addWidget(configText(toQString(m_in.info.model.label(m_selButton)) + u" — "_s + gestureTitle(m_selEvent),
        textFont(TextStyle::title3, QFont::Bold), Theme::label, content));
    header->addStretch(1);
    // The handler asks for shownBinding() when a kind is chosen instead of using the binding this
    // card was built from. Edits inside an action are stored without a rebuild, so the earlier
    // copy could be out of date and would undo them.
    m_addMenu = kindMenu(content, [this](AutoSwitchActionKind kind) {
        storeBinding(bindingWithAction(shownBinding(), makeSwitchAction(kind, m_in.ctx, defaultGroup())), true);
    });
    m_addMenu->setObjectName(u"addActionMenu"_s);
    header->addWidget(configMenuButton(u"plus"_s, u"Add action"_s, m_addMenu, content));
    m_timeSlot = new QPushButton(symbolIcon(u"calendar.badge.plus"_s), u"Time slot"_s, content);
    connect(m_timeSlot, &QPushButton::clicked, this,
        [this] { storeBinding(bindingWithTimeSlot(shownBinding()), true); });
    header->addWidget(m_timeSlot);
    column->addLayout(header);
    column->addWidget(
        configText(gestureExplanation(m_selEvent), textFont(TextStyle::caption), Theme::secondaryLabel, content, true));
    if (binding.timeSlots.empty()) {
        m_emptyNote = configText(u"Nothing happens. Add an action, or pick a template."_s, textFont(TextStyle::body),
            Theme::secondaryLabel, content, true);
        m_emptyNote->setContentsMargins(0, 6, 0, 6);
        column->addWidget(m_emptyNote);
    }
    for (std::size_t index = 0; index < binding.timeSlots.size(); ++index) {
        QWidget *slot = makeSlot(binding, index);
        slot->setParent(content);
        column->addWidget(slot);
    }
    m_warnings = new QWidget(content);
    m_warningsLayout = new QVBoxLayout(m_warnings);
    m_warningsLayout->setContentsMargins(0, 0, 0, 0);
    m_warningsLayout->setSpacing(4);
    column->addWidget(m_warnings);
    m_binding = new AutoCard(QString(), QString(), content);
    m_binding->setObjectName(u"bindingEditor"_s);
    // The top is always at index 0 and the callout, if there is one, at 1. The editor therefore
    // goes to 2 or 1, which holds only if the callout has been rebuilt first.
    m_column->insertWidget(m_callout ? 2 : 1, m_binding);
    refreshWarnings();
}

// Builds the card for one time slot. Its handlers find the slot and its actions by position, which
// works because a change in their number or order is stored as structural, and that rebuilds all
// cards with new positions.
QWidget *SwitchConfiguratorView::makeSlot(const SwitchBinding &binding, std::size_t index)
{
    const pellanor::SwitchTimeSlot &slot = binding.timeSlots[index];
    auto *card = new SlotCard;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QString text;
    if (slot.interval) {
        row->addWidget(new SymbolView(u"clock"_s, QSize(14, 14), Theme::accent, card));
        auto *from = new AutoTimeOfDayPicker(QString(), card);
        from->setTime(slot.interval->from);
        // Only the edited end is passed; the other is left as nullopt. The change counts as
        // structural because it can add or remove the "(overnight)" label.
        connect(from, &AutoTimeOfDayPicker::timeEdited, this, [this, index](const pellanor::V1TimeOfDay &time) {
            storeBinding(bindingWithTime(shownBinding(), index, time, std::nullopt), true);
        });
        auto *to = new AutoTimeOfDayPicker(QString(), card);
        to->setTime(slot.interval->to);
        connect(to, &AutoTimeOfDayPicker::timeEdited, this, [this, index](const pellanor::V1TimeOfDay &time) {
            storeBinding(bindingWithTime(shownBinding(), index, std::nullopt, time), true);
        });
        row->addWidget(from);
        row->addWidget(configText(u"to"_s, textFont(TextStyle::body), Theme::label, card));
        row->addWidget(to);
        text = toQString(slot.interval->from.description()) + u" to "_s + toQString(slot.interval->to.description());
        // An interval that ends earlier than it starts runs past midnight, for example 22:00 to
        // 06:00. Two equal times are not marked as overnight.
        if (slot.interval->to < slot.interval->from) {
            row->addWidget(configText(u"(overnight)"_s, textFont(TextStyle::caption), Theme::secondaryLabel, card));
            text += u" (overnight)"_s;
        }
    } else {
        row->addWidget(new SymbolView(u"clock"_s, QSize(14, 14), Theme::secondaryLabel, card));
        row->addWidget(configText(u"Any time"_s, textFont(TextStyle::body), Theme::secondaryLabel, card));
        text = u"Any time"_s;
    }
    m_slotTexts << text;
    row->addStretch(1);
    QToolButton *remove = nullptr;
    // A single slot for any time cannot be removed, as it is the plain form of a binding. A timed
    // slot can, even when it is the only one.
    if (binding.timeSlots.size() > 1 || slot.interval) {
        remove = new QToolButton(card);
        remove->setAutoRaise(true);
        remove->setIcon(symbolIcon(u"trash"_s, Theme::color(Theme::red, palette())));
        setSymbolHelp(remove, u"Remove time slot"_s);
        connect(remove, &QToolButton::clicked, this,
            [this, index] { storeBinding(bindingWithoutSlot(shownBinding(), index), true); });
        row->addWidget(remove);
    }
    // Null is stored for a slot without a remove button, so that an index into this list still
    // means the same slot as in the others.
    m_slotRemoves.push_back(remove);
    // Adds the action to this slot, whereas the menu in the card's header leaves the choice of
    // slot to bindingWithAction().
    QMenu *menu = kindMenu(card, [this, index](AutoSwitchActionKind kind) {
        storeBinding(bindingWithActionInSlot(shownBinding(), index, makeSwitchAction(kind, m_in.ctx, defaultGroup())),
            true);
    });
    m_slotMenus.push_back(menu);
    row->addWidget(configMenuButton(u"plus.circle"_s, QString(), menu, card));
    column->addLayout(row);
    for (std::size_t position = 0; position < slot.actions.size(); ++position) {
        auto *editor = new AutoSwitchActionEditor(m_in.ctx, slot.actions[position], m_selEvent, card);
        // Replaces the action in the stored binding but does not rebuild, because the editor
        // sending the signal is still in use and a rebuild would replace it under the user's
        // hands. The bounds are checked against the current binding, which may differ from the one
        // this card was made for.
        connect(editor, &AutoSwitchActionEditor::actionEdited, this,
            [this, index, position](const pellanor::SwitchAction &action) {
                SwitchBinding edited = shownBinding();
                if (index < edited.timeSlots.size() && position < edited.timeSlots[index].actions.size()) {
                    edited.timeSlots[index].actions[position] = action;
                    storeBinding(std::move(edited), false);
                }
            });
        // Erasing moves the later actions up by one, so the positions held by the other editors no
        // longer fit and the card has to be rebuilt. The editor that sent this signal is dropped
        // in the process and deleted only later.
        connect(editor, &AutoSwitchActionEditor::removeRequested, this, [this, index, position] {
            SwitchBinding edited = shownBinding();
            if (index < edited.timeSlots.size() && position < edited.timeSlots[index].actions.size()) {
                auto &actions = edited.timeSlots[index].actions;
                actions.erase(actions.begin() + std::ptrdiff_t(position));
                storeBinding(std::move(edited), true);
            }
        });
        m_actionEditors.push_back(editor);
        column->addWidget(editor);
    }
    m_slotCards.push_back(card);
    return card;
}

// Writes one binding into the working configuration. Pass structural as true when widgets must
// appear, disappear or be renumbered, and false when the open editor already shows the change. The
// matrix, the warnings and the plan are brought up to date in both cases. Without a loaded
// configuration the edit is ignored.
void SwitchConfiguratorView::storeBinding(SwitchBinding binding, bool structural)
{
    if (!m_config) {
        return;
    }
    m_config->setBinding(std::move(binding));
    if (structural) {
        rebuildBinding();
    }
    refreshOverview();
}

// Replaces the notes below the slots without touching the editors above, so it can also run after
// an edit that is not structural. At most one of the first two notes appears, with gaps taking
// precedence; the note on cycling is added independently.
void SwitchConfiguratorView::refreshWarnings()
{
    if (!m_warningsLayout) {
        return;
    }
    // takeAt() hands over the layout item but not its widget, so the two are released separately.
    // The widget is hidden first because its deletion is deferred and it would stay visible until
    // then.
    while (QLayoutItem *item = m_warningsLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_warningTexts.clear();
    const SlotWarnings warnings = slotWarnings(shownBinding());
    const QFont caption = textFont(TextStyle::caption);
    if (warnings.gaps) {
        m_warningsLayout->addWidget(
            new SwitchConfigLabel(u"info.circle"_s, *warnings.gaps, Theme::secondaryLabel, caption, m_warnings, true));
        m_warningTexts << *warnings.gaps;
    } else if (warnings.anyTimeBesideTimed) {
        const QString text = u"An “any time” slot fires together with the timed ones."_s;
        m_warningsLayout->addWidget(
            new SwitchConfigLabel(u"exclamationmark.triangle"_s, text, Theme::orange, caption, m_warnings, true));
        m_warningTexts << text;
    }
    if (warnings.cycleSensor) {
        const QString text = u"Cycling uses a CLIP status sensor on the bridge to remember the step (created "
                             u"automatically, named “VRK:…”)."_s;
        m_warningsLayout->addWidget(
            new SwitchConfigLabel(u"info.circle"_s, text, Theme::secondaryLabel, caption, m_warnings, true));
        m_warningTexts << text;
    }
    // Hiding the empty container also removes the spacing the column would keep for it.
    m_warnings->setVisible(!m_warningTexts.isEmpty());
}

// Shows the outcome of the last apply, or nothing while there is no report. m_reportPlan is needed
// alongside the report, since whether changes were rolled back is judged from both.
void SwitchConfiguratorView::rebuildReport()
{
    dropWidget(m_reportCard);
    m_reportLines.clear();
    if (!m_report) {
        return;
    }
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QString counts = reportCounts(*m_report);
    column->addWidget(configText(counts, textFont(TextStyle::body), Theme::label, content, true));
    m_reportLines << counts;
    for (const std::string &error : m_report->errors) {
        column->addWidget(configText(toQString(error), textFont(TextStyle::caption), Theme::red, content, true));
        m_reportLines << toQString(error);
    }
    if (reportRolledBack(*m_report, m_reportPlan)) {
        column->addWidget(configText(rolledBackText, textFont(TextStyle::caption), Theme::label, content, true));
        m_reportLines << rolledBackText;
    }
    const bool clean = m_report->errors.empty();
    m_reportCard = new AutoCard(
        reportTitle(*m_report), clean ? u"checkmark.seal"_s : u"exclamationmark.triangle"_s, content);
    m_reportCard->setObjectName(u"reportCard"_s);
    // The last item is the stretch, so the card goes just above it. With the top, the binding
    // editor and the stretch, count() is 3 and the card lands at index 2, below the editor.
    m_column->insertWidget(m_column->count() - 1, m_reportCard);
}

// Creates the buttons and labels only; their texts and whether they are enabled come from
// refreshOverview().
QWidget *SwitchConfiguratorView::makeFooter()
{
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(12);
    m_status = new SwitchConfigLabel(
        u"checkmark.circle.fill"_s, QString(), Theme::green, textFont(TextStyle::body), footer, true);
    m_status->setObjectName(u"planStatus"_s);
    m_status->setMinimumWidth(140);
    m_limit = new SwitchConfigLabel(
        u"xmark.octagon.fill"_s, overLimitText, Theme::red, textFont(TextStyle::body), footer, true);
    m_limit->setObjectName(u"limitWarning"_s);
    // The warning follows the counts; in a narrow sheet the space after them goes first, then the status wraps.
    row->addWidget(m_status);
    row->addWidget(m_limit);
    row->addStretch(1);
    m_close = new QPushButton(u"Done"_s, footer);
    setStandardShortcut(m_close, QKeySequence::Cancel);
    // The button appears only when the host supplied a way to close. onClose must therefore be set
    // before the view is constructed.
    m_close->setVisible(bool(m_in.onClose));
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (m_in.onClose) {
            m_in.onClose();
        }
    });
    m_revert = new QPushButton(u"Revert"_s, footer);
    connect(m_revert, &QPushButton::clicked, this, &SwitchConfiguratorView::revert);
    m_remove = new QPushButton(u"Remove Vantrelisk Rules…"_s, footer);
    connect(m_remove, &QPushButton::clicked, this, [this] {
        if (m_config) {
            // Removal goes through the same review sheet as an edit, with a plan of its own made
            // from the current snapshot at the time of the click.
            review(removalPlan(*m_config, m_in.ctx.store->snapshot()));
        }
    });
    // The doubled ampersand shows as a single one; alone it would be taken as the mark for a
    // keyboard mnemonic.
    m_review = makeProminentButton(u"Review && Apply…"_s, footer);
    // In a dialog, push buttons are auto-default unless told otherwise, so Return pressed in a
    // field could open the review.
    m_review->setAutoDefault(false);
    // m_plan is read at the click, so the review gets the plan from the latest refreshOverview().
    connect(m_review, &QPushButton::clicked, this, [this] { review(m_plan); });
    row->addWidget(m_close);
    row->addWidget(m_revert);
    row->addWidget(m_remove);
    row->addWidget(m_review);
    return footer;
}

// Derives everything that depends on the configuration as a whole: the cells, the gesture picker,
// the warnings, the plan and the footer. It must follow each change to the configuration, the
// selection or m_applying. Nothing is updated until a configuration has been loaded.
void SwitchConfiguratorView::refreshOverview()
{
    if (!m_config) {
        return;
    }
    const pellanor::V1Snapshot &snapshot = m_in.ctx.store->snapshot();
    // Computed once here and shared by all cells, as it does not depend on the button or gesture.
    const std::set<std::int64_t> foreign = foreignCodes(snapshot, m_in.sensorID);
    for (SwitchConfigCell *cell : m_cells) {
        cell->setCell(cellContent(m_in.ctx, *m_config, cell->button(), cell->event(), foreign),
            cell->button() == m_selButton && cell->event() == m_selEvent);
    }
    if (m_focusHolder) {
        const auto segments = focusSegments(*m_config, m_selButton);
        QStringList texts;
        for (const auto &[text, event] : segments) {
            texts << text;
        }
        // The picker is replaced only when its texts change, so an ordinary selection keeps the
        // same control. Its own signal leads through select() back to this point, which is why the
        // old one is hidden and deleted later instead of at once.
        if (texts != m_focusTexts || !m_focusPicker) {
            if (m_focusPicker) {
                m_focusPicker->hide();
                m_focusPicker->deleteLater();
            }
            std::vector<std::pair<QString, QString>> values;
            for (const auto &[text, event] : segments) {
                values.emplace_back(text, toQString(pellanor::rawValue(event)));
            }
            m_focusPicker = new AutoSegmented(values, 0, m_focusHolder);
            m_focusPicker->setObjectName(u"focusPicker"_s);
            connect(m_focusPicker, &AutoSegmented::valueChosen, this, [this](const QString &raw) {
                if (const auto event = pellanor::buttonEventKindFromRaw(pellanor::toStdString(raw))) {
                    select(m_selButton, *event);
                }
            });
            static_cast<QVBoxLayout *>(m_focusHolder->layout())->addWidget(m_focusPicker, 0, Qt::AlignLeading);
            m_focusTexts = texts;
        }
        m_focusPicker->setValue(toQString(pellanor::rawValue(m_selEvent)));
    }
    refreshWarnings();

    m_plan = pellanor::SwitchCompiler::plan(*m_config, snapshot);
    // Looks at the rules present in the snapshot, not at the edited configuration: clearing all
    // bindings here does not mean that the bridge holds no rules of this app.
    const bool hasAppRules = !pellanor::SwitchCompiler::existing(m_in.sensorID, snapshot).rules.empty();
    m_footer = vantrelisk::footerState(m_plan, snapshot.rules.size(), *m_config, m_original, hasAppRules);
    if (m_footer.inSync) {
        m_status->set(u"checkmark.circle.fill"_s, m_footer.status, Theme::green);
    } else {
        m_status->set(u"arrow.triangle.2.circlepath"_s, m_footer.status, Theme::secondaryLabel);
    }
    m_limit->setVisible(m_footer.overLimit);
    m_close->setText(m_footer.closeTitle);
    m_revert->setEnabled(m_footer.revertEnabled);
    // While a plan is being applied, both ways to start another review stay disabled, whatever the
    // footer's state says.
    m_remove->setEnabled(m_footer.removeEnabled && !m_applying);
    m_review->setEnabled(m_footer.reviewEnabled && !m_applying);
    emit stateChanged();
}

// Replaces the whole working configuration and leaves m_original alone, so the result counts as an
// edit that Revert can undo. The callout is not rebuilt, because it depends on the selected button
// and on other apps' rules.
void SwitchConfiguratorView::setConfig(SwitchConfiguration config)
{
    m_config = std::move(config);
    rebuildBinding();
    refreshOverview();
}

void SwitchConfiguratorView::applyTemplate(ConfigTemplate configTemplate)
{
    if (!m_config) {
        return;
    }
    const std::string group = defaultGroup();
    std::vector<std::string> scenes;
    // Only the scenes listed as belonging to the default group are offered to the template, by id
    // and in the order they are listed.
    for (const pellanor::V1Scene &scene : m_in.ctx.scenes(group).in) {
        scenes.push_back(scene.id);
    }
    setConfig(templatedConfig(*m_config, configTemplate, group, scenes, m_in.info.controlIDs()));
}

// Reads the other switch's set-up from the store's snapshot, so edits not yet applied there are
// not included. This switch's control ids are passed along for fitting the result to its buttons.
// Without a v1 sensor there is nothing to read, and the configuration stays as it is.
void SwitchConfiguratorView::copy(const AutoSwitchInfo &source)
{
    if (!m_config || !source.v1SensorID) {
        return;
    }
    const pellanor::SwitchReading reading = pellanor::SwitchReader::read(*source.v1SensorID, m_in.ctx.store->snapshot());
    setConfig(copiedConfig(*m_config, reading, m_in.info.controlIDs()));
}

void SwitchConfiguratorView::clearEverything()
{
    if (!m_config) {
        return;
    }
    // Only the bindings are emptied in the copy; the configuration's other values are kept. The
    // rules on the bridge remain until the resulting plan has been applied.
    SwitchConfiguration cleared = *m_config;
    cleared.bindings.clear();
    setConfig(std::move(cleared));
}

// Goes back to the configuration of the last load and removes the report card too. The selected
// button and gesture stay as they are.
void SwitchConfiguratorView::revert()
{
    m_config = m_original;
    m_report.reset();
    rebuildReport();
    rebuildBinding();
    refreshOverview();
}

// Opens the sheet for a plan, replacing one that is already open. The old sheet is disconnected
// before it closes, so that its finished handler does not clear the state being set up for the new
// one.
void SwitchConfiguratorView::review(pellanor::SwitchPlan plan)
{
    if (m_reviewSheet) {
        m_reviewSheet->disconnect(this);
        m_reviewSheet->close();
    }
    // The reviewed plan is kept apart from m_plan, which refreshOverview() may replace while the
    // sheet is open, for instance after the store has been read again. What gets applied is the
    // plan the user was shown.
    m_reviewing = std::move(plan);
    auto *sheet = new SheetDialog(this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName(u"planReviewSheet"_s);
    auto *content = new AutoPlanReview(m_in.ctx, *m_reviewing, m_applying, sheet);
    sheet->setContent(content);
    sheet->setMinimumSize(AutoPlanReview::minimumSheetSize);
    sheet->resize(content->sizeHint());
    connect(content, &AutoPlanReview::cancelled, this, &SwitchConfiguratorView::cancelReview);
    connect(content, &AutoPlanReview::applyRequested, this, [this] {
        // A second request is ignored while the first is running, or once the review has been
        // cancelled.
        if (m_reviewing && !m_applying) {
            apply(*m_reviewing);
        }
    });
    // Closed by other means (the window's close button) it is cancelled as well.
    connect(sheet, &QDialog::finished, this, [this] {
        m_reviewSheet = nullptr;
        // If the sheet is closed during an apply, the reviewed plan is kept for now; the
        // completion callback clears it through cancelReview().
        if (!m_applying) {
            m_reviewing.reset();
            emit stateChanged();
        }
    });
    m_reviewSheet = sheet;
    sheet->open();
    emit stateChanged();
}

// Also used to close the sheet once an apply has finished. The member is cleared and the sheet
// disconnected before close(), so the finished handler does not run and stateChanged() is emitted
// once. Without a sheet only the plan is dropped.
void SwitchConfiguratorView::cancelReview()
{
    m_reviewing.reset();
    if (m_reviewSheet) {
        SheetDialog *sheet = m_reviewSheet;
        m_reviewSheet = nullptr;
        sheet->disconnect(this);
        sheet->close();
    }
    emit stateChanged();
}

SheetDialog *SwitchConfiguratorView::reviewSheet() const
{
    return m_reviewSheet;
}

AutoPlanReview *SwitchConfiguratorView::reviewContent() const
{
    return m_reviewSheet ? qobject_cast<AutoPlanReview *>(m_reviewSheet->content()) : nullptr;
}

// Takes the plan by value, because the caller passes the contents of m_reviewing, which is reset
// before the callback is done with the plan. m_applying is set before refreshOverview() so that
// the footer's buttons are disabled from the start.
void SwitchConfiguratorView::apply(pellanor::SwitchPlan plan)
{
    m_applying = true;
    if (AutoPlanReview *content = reviewContent()) {
        content->setApplying(true);
    }
    refreshOverview();
    SwitchConfigApplier::of(*m_in.ctx.store)
        .apply(plan, this, m_in.ctx.bridge, u"Switch set-up of "_s + pellanor::toQString(m_in.info.device.name()),
            [this, plan](const pellanor::V1Datastore::ApplyReport &report) {
            // Cleared before load(), whose refreshOverview() then enables the buttons again. The
            // report and its plan are stored before load() as well, since that is what rebuilds
            // the report card.
            m_applying = false;
            cancelReview();
            m_report = report;
            m_reportPlan = plan;
            // Reloaded whatever the edits: the bridge now holds what was applied.
            load();
            // With errors the configurator stays open so that the report can be read. Closing
            // comes last, when no more members are used.
            if (report.errors.empty() && m_in.onClose) {
                m_in.onClose();
            }
        });
}

// A negative index or one past the last slot gives null.
QMenu *SwitchConfiguratorView::slotMenu(int slot) const
{
    return slot >= 0 && std::size_t(slot) < m_slotMenus.size() ? m_slotMenus[std::size_t(slot)] : nullptr;
}

// Null means either that the index is out of range or that the slot has no remove button, as with
// a single slot for any time.
QToolButton *SwitchConfiguratorView::slotRemoveButton(int slot) const
{
    return slot >= 0 && std::size_t(slot) < m_slotRemoves.size() ? m_slotRemoves[std::size_t(slot)] : nullptr;
}

QStringList SwitchConfiguratorView::slotTexts() const
{
    return m_slotTexts;
}

std::vector<AutoSwitchActionEditor *> SwitchConfiguratorView::actionEditors() const
{
    return m_actionEditors;
}

QStringList SwitchConfiguratorView::warnings() const
{
    return m_warningTexts;
}

// Opens the configurator for one device in a sheet that deletes itself when closed. Returns null
// and opens nothing if the device is not among the connection's switches or has no v1 sensor. With
// focusButton set, the smaller one-button form is used.
SheetDialog *openSwitchConfigurator(const ScreenContext &context, const std::string &deviceID, QWidget *parent,
    std::optional<int> focusButton, std::optional<SwitchConfiguration> startingConfig,
    std::map<int, AutoButtonPress> states)
{
    const std::vector<AutoSwitchInfo> all = AutoSwitchInfo::all(context.connection);
    const auto found
        = std::find_if(all.begin(), all.end(), [&deviceID](const AutoSwitchInfo &info) { return info.id() == deviceID; });
    if (found == all.end() || !found->v1SensorID) {
        return nullptr;
    }
    SwitchConfiguratorInputs inputs;
    inputs.ctx.bridge = &context.connection;
    // The view uses the store through this address for as long as it exists and does not check it
    // for null, so the store must outlive the sheet.
    inputs.ctx.store = &context.model.v1Stores().store(context.connection.id());
    inputs.ctx.index = pellanor::makeV1IDIndex(context.connection);
    // Copied, because found points into the local list, which ends with this function.
    inputs.info = *found;
    inputs.sensorID = *found->v1SensorID;
    inputs.states = std::move(states);
    inputs.focusButton = focusButton;
    inputs.startingConfig = std::move(startingConfig);
    for (const AutoSwitchInfo &other : all) {
        // The switch itself and any without a v1 sensor are left out, since copy() could do
        // nothing useful with them.
        if (other.id() != deviceID && other.v1SensorID) {
            inputs.copySources.push_back(other);
        }
    }
    auto *sheet = new SheetDialog(parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setObjectName(u"switchConfiguratorSheet"_s);
    // An apply may finish after the user has closed the sheet. The guarded pointer turns null when
    // the sheet is deleted, so a late call to onClose does nothing.
    QPointer<SheetDialog> guard(sheet);
    inputs.onClose = [guard] {
        if (guard) {
            guard->close();
        }
    };
    auto *view = new SwitchConfiguratorView(std::move(inputs), sheet);
    sheet->setContent(view);
    sheet->resize(focusButton ? SwitchConfiguratorView::oneButtonSize : SwitchConfiguratorView::allButtonsSize);
    sheet->open();
    return sheet;
}

}
