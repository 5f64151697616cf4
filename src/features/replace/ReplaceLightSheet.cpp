/*
 * Builds the replace wizard as one fixed-size page over a controller that holds all of its state.
 * The widgets are made once, in the constructor; from then on each changed signal runs refresh(),
 * which reads the controller afresh and sets the page, the footer buttons and the content of the
 * current phase. Clicks travel the other way, into the controller's setters and its static
 * coroutines, and the page shows their effect when changed comes back. The two light lists share
 * their row vectors with the delegates that paint them, so an item's stored row number has to
 * match the vector's current order. The review and progress pages are torn down and rebuilt on
 * every refresh, so no pointer to a widget inside them may be kept.
 */
#include "features/replace/ReplaceLightSheet.h"

#include <array>

#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "shared/BusyIndicator.h"
#include "shared/Buttons.h"
#include "shared/CapsuleLabel.h"
#include "shared/DisplayText.h"
#include "shared/ElidedLabel.h"
#include "shared/FileDialogs.h"
#include "shared/FooterMessage.h"
#include "shared/Separator.h"
#include "shared/SymbolDisc.h"
#include "shared/SymbolView.h"
#include "shared/Theme.h"
#include "symbols/LightBadge.h"
#include "symbols/Symbols.h"

using namespace Qt::StringLiterals;
using pellanor::ReplacementChange;

namespace vantrelisk
{

namespace
{

using Phase = ReplaceLightController::Phase;

// Wraps, so a long text grows downwards and doesn't ask for more width than the fixed-size page
// has. oneLine() is the counterpart for text that must keep to a single line.
QLabel *wizardLabel(const QString &text, TextStyle style, Theme::Role role, QWidget *parent,
    QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text, parent);
    label->setFont(textFont(style, weight));
    label->setWordWrap(true);
    setTextRole(label, role);
    return label;
}

// The symbol is aligned to the top so that it stays beside the first line when the text wraps. The
// text's stretch of 1 gives it all the width the symbol leaves.
QWidget *symbolLine(const QString &symbol, const QString &text, TextStyle style, Theme::Role role, QWidget *parent,
    QFont::Weight weight = QFont::Normal)
{
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new SymbolView(symbol, QSize(14, 14), role, line), 0, Qt::AlignTop);
    row->addWidget(wizardLabel(text, style, role, line, weight), 1);
    return line;
}

QFrame *divider(QWidget *parent)
{
    auto *line = separatorLine(Qt::Horizontal, parent);
    return line;
}

// The content is resized to the viewport's width, which is what makes its labels wrap and lets the
// horizontal bar stay off. The scroll area takes ownership of the content; callers keep their
// pointer only to refill it.
QScrollArea *scrolling(QWidget *content, QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setAccessibleName(u"Replace Light"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    return scroll;
}

// Empties a page for a rebuild. The layout goes first because a widget holds one layout at a time
// and the rebuild installs a new one; on the first run there is none, and deleting null does
// nothing. Deleting a layout leaves its widgets alive, so they are deleted separately. Only direct
// children are listed: each takes its own children with it, and a deeper search would delete those
// twice.
void clear(QWidget *content)
{
    delete content->layout();
    // A copy: each deletion takes the child out of the list it would otherwise be read from.
    const QList<QWidget *> children = content->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    qDeleteAll(children);
}

// Qt::UserRole itself holds the light's ID, so the delegate's own roles start one above it.
constexpr int detailRole = Qt::UserRole + 1;
constexpr int rowRole = Qt::UserRole + 2; // the row's place in the list's candidates

// A light row: its badge (or, from a backup, its archetype's symbol), its name, and under it the room, product and
// kind in the secondary colour, each elided; "Unreachable" at the end for a light that no longer answers.
class CandidateDelegate final : public QStyledItemDelegate
{
public:
    // Keeps a reference to the sheet's vector, not a copy, so whatever refreshLists() puts there
    // later is painted without telling the delegate. The vector object has to stay the same one;
    // only its contents may change.
    CandidateDelegate(const std::vector<ReplaceLightController::Candidate> &rows, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_rows(rows)
    {
    }

    // The floor of 30 is the 26 pixel icon with 2 above and below; otherwise the height is the
    // text lines plus a margin of 5 at each end. With a line spacing of 17, one line asks for 27
    // and gets 30, and two lines get 44. Both lines are measured in the body font, although the
    // detail is drawn in the callout font.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const int lines = index.data(detailRole).toString().isEmpty() ? 1 : 2;
        return { option.rect.width(),
            std::max(26 + 4, 10 + lines * QFontMetrics(textFont(TextStyle::body)).lineSpacing()) };
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        // The style draws the row's background and selection only; with its text left in, the name
        // would appear twice, once from the style and once from the drawing below.
        plain.text.clear();
        QStyle *style = plain.widget ? plain.widget->style() : nullptr;
        if (style) {
            style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        }
        const bool selected = option.state & QStyle::State_Selected;
        // Everything below takes its colours from this palette, so the badge, the chip and both
        // texts change together when the row is selected.
        const QPalette palette = selected ? chosenRowPalette(option.palette) : option.palette;
        const QRect box = option.rect.adjusted(8, 5, -8, -5);
        painter->save();
        // Null for the "No lights" placeholder, which carries no row number. Such a row skips the
        // icon and the badge, and its text starts at the left edge of the box.
        const ReplaceLightController::Candidate *row = candidate(index);
        QRect texts = box;
        if (row) {
            // The icon, then 10 between the parts of the row.
            const QRectF icon(box.left(), option.rect.center().y() - 13 + 0.5, 26, 26);
            // A live light gets its full badge; a light from a backup has no live state to show,
            // so its archetype symbol is drawn on a plain disc. Insets of 7 leave the symbol 12 of
            // the disc's 26 pixels.
            if (row->light) {
                paintLightBadge(*painter, icon, *row->light, palette, painter->device()->devicePixelRatioF());
            } else {
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(Theme::color(Theme::quaternaryLabel, palette));
                painter->drawEllipse(icon);
                paintSymbol(*painter, row->symbol, icon.adjusted(7, 7, -7, -7),
                    selected ? palette.color(QPalette::HighlightedText) : Theme::color(Theme::secondaryLabel, palette));
            }
            texts.setLeft(box.left() + 26 + 10);
            if (!row->reachable) {
                const QFont badgeFont = textFont(TextStyle::caption, QFont::DemiBold);
                const QString word = u"Unreachable"_s;
                const QFontMetrics metrics(badgeFont);
                // The capsule is 6 wider than the word on each side and ends flush with the box.
                // The added 1 is there because QRect::right() is the last pixel inside, not the
                // edge: with box.right() at 399 and a word 60 wide, the capsule is 72 wide, starts
                // at 328 and ends at 400.
                const QRectF badge(box.right() - metrics.horizontalAdvance(word) - 12 + 1,
                    option.rect.center().y() - (metrics.height() + 4) / 2.0 + 0.5, metrics.horizontalAdvance(word) + 12,
                    metrics.height() + 4);
                const ChipColors colors = chipColors(Theme::color(Theme::orange, palette), palette);
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(colors.fill);
                painter->drawPath(capsulePath(badge));
                painter->setFont(badgeFont);
                painter->setPen(colors.text);
                painter->drawText(badge, Qt::AlignCenter, word);
                // Shortens the text area before anything is drawn in it, so name and detail are
                // elided 4 pixels short of the badge and don't run under it.
                texts.setRight(int(badge.left()) - 4);
            }
        }
        const QFont nameFont = textFont(TextStyle::body, QFont::Medium);
        const QFont detailFont = textFont(TextStyle::callout);
        painter->setFont(nameFont);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : Theme::color(Theme::label, palette));
        const int nameHeight = QFontMetrics(nameFont).lineSpacing();
        const bool twoLines = !index.data(detailRole).toString().isEmpty();
        // With a detail the name starts at the top of the box and the detail takes the rest;
        // without one the name is centred on the row by itself.
        const int top = twoLines ? texts.top() : option.rect.center().y() - nameHeight / 2;
        painter->drawText(QRect(texts.left(), top, texts.width(), nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, texts.width()));
        painter->setFont(detailFont);
        painter->setPen(selected ? palette.color(QPalette::HighlightedText) : Theme::color(Theme::secondaryLabel, palette));
        painter->drawText(QRect(texts.left(), top + nameHeight, texts.width(), texts.bottom() - top - nameHeight),
            Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(detailFont).elidedText(index.data(detailRole).toString(), Qt::ElideRight, texts.width()));
        painter->restore();
    }

private:
    // Turns the item's stored row number into a pointer into the shared vector. A missing number,
    // a negative one or one past the end gives null, so an item painted while the vector is
    // shorter than the list loses its icon and nothing worse. The pointer holds only until the
    // vector is next changed, so it must not outlast the paint call.
    const ReplaceLightController::Candidate *candidate(const QModelIndex &index) const
    {
        bool ok = false;
        const int place = index.data(rowRole).toInt(&ok);
        return ok && place >= 0 && std::size_t(place) < m_rows.size() ? &m_rows[std::size_t(place)] : nullptr;
    }

    const std::vector<ReplaceLightController::Candidate> &m_rows;
};

QString qs(const std::string &text)
{
    return QString::fromStdString(text);
}

// One line of text in a style, cut with an ellipsis rather than wrapped.
ElidedLabel *oneLine(const QString &text, TextStyle style, Theme::Role role, QWidget *parent,
    QFont::Weight weight = QFont::Normal)
{
    auto *label = new ElidedLabel(parent);
    label->setFont(textFont(style, weight));
    label->setText(text);
    setTextRole(label, role);
    return label;
}

// A block on a faint rounded fill of a theme colour: the light cards, the warnings.
class TintedBox final : public QWidget
{
public:
    TintedBox(Theme::Role role, double alpha, QWidget *parent)
        : QWidget(parent)
        , m_role(role)
        , m_alpha(alpha)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The role is turned into a colour at each paint, not in the constructor, so a changed
        // palette takes effect with the next repaint.
        painter.setBrush(withAlpha(Theme::color(m_role, palette()), m_alpha));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    Theme::Role m_role;
    double m_alpha;
};

// The badge of a sheet that writes nothing: "Dry run" with its symbol on a faint orange capsule.
class DryRunBadge final : public QWidget
{
public:
    explicit DryRunBadge(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(u"dryRun"_s);
        // Fixed both ways so the header's layout can't stretch the capsule, whose shape is painted
        // over the whole widget.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(6, 6, 6, 6);
        row->setSpacing(4);
        const QFont font = textFont(TextStyle::caption, QFont::Bold);
        // The symbol follows the caption font, two pixels larger than its pixel size: a font of 11
        // gives a symbol of 13.
        const int side = QFontInfo(font).pixelSize() + 2;
        row->addWidget(new SymbolView(u"eye"_s, QSize(side, side), Theme::label, this), 0, Qt::AlignVCenter);
        auto *text = new QLabel(u"Dry run"_s, this);
        text->setFont(font);
        setTextRole(text, Theme::label);
        row->addWidget(text, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(Theme::color(Theme::orange, palette()), 0.2));
        painter.drawPath(capsulePath(QRectF(rect())));
    }
};

// A light's card in the review: which side, its name, its product and model, what it can do.
QWidget *lightCard(const QString &side, const pellanor::ReplacementLight &light, QWidget *parent)
{
    auto *card = new TintedBox(Theme::label, 0.04, parent);
    card->setObjectName(u"lightCard"_s);
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(12, 12, 12, 12);
    stack->setSpacing(4);
    stack->addWidget(oneLine(side.toUpper(), TextStyle::caption, Theme::secondaryLabel, card, QFont::DemiBold));
    stack->addWidget(oneLine(qs(light.name), TextStyle::title3, Theme::label, card, QFont::DemiBold));
    // Product name and model are both optional. Only those present are collected before joining,
    // so a light with just one of them shows no stray separator, and one with neither shows an
    // empty line.
    QStringList detail;
    if (light.productName) {
        detail.append(qs(*light.productName));
    }
    if (light.modelID) {
        detail.append(qs(*light.modelID));
    }
    stack->addWidget(oneLine(detail.join(u" \u00B7 "_s), TextStyle::caption, Theme::secondaryLabel, card));
    if (light.capabilities) {
        stack->addWidget(oneLine(qs(light.capabilities->summary()), TextStyle::caption, Theme::secondaryLabel, card));
    }
    return card;
}


}

// Everything refresh() touches, on the choose page and in the footer, must exist before the call
// at the end, so new widgets have to be created above it. The controller is not owned here and the
// settings are the caller's object; the settings are used whenever the backup dialog is opened, so
// they have to live as long as the sheet.
ReplaceLightSheet::ReplaceLightSheet(
    QDialog &sheet, ReplaceLightController &controller, bool autoPlan, QSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_sheet(&sheet)
    , m_controller(&controller)
    , m_settings(settings)
    , m_autoPlan(autoPlan)
{
    setFixedSize(860, 640);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 14, 20, 14);
    header->setSpacing(14);
    auto *emblem = new SymbolDisc(u"arrow.triangle.2.circlepath"_s, 48, 24, Theme::accent, 0.14, this);
    emblem->setObjectName(u"emblem"_s);
    header->addWidget(emblem);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = wizardLabel(u"Replace Light"_s, TextStyle::title2, Theme::label, this, QFont::Bold);
    title->setObjectName(u"title"_s);
    titles->addWidget(title);
    m_subtitle = wizardLabel({}, TextStyle::body, Theme::secondaryLabel, this);
    m_subtitle->setObjectName(u"subtitle"_s);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    // Decided once, here: the controller takes readOnly in its constructor and offers no setter,
    // so refresh() needn't look after the badge.
    if (m_controller->readOnly()) {
        header->addWidget(new DryRunBadge(this));
    }
    stack->addLayout(header);
    stack->addWidget(divider(this));

    // The order in which pages are added is a contract with refresh(), which selects by number: 0
    // choose, 1 planning, 2 review, 3 progress. A page inserted in between shifts the later ones
    // and needs the same change there.
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildChoose());
    auto *planning = new QWidget(this);
    auto *planningStack = new QVBoxLayout(planning);
    planningStack->addStretch();
    auto *busy = new QProgressBar(planning);
    // A range of 0 to 0 turns a QProgressBar into a moving busy bar; reading the bridge reports no
    // share of work done.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(200);
    planningStack->addWidget(busy, 0, Qt::AlignHCenter);
    planningStack->addWidget(wizardLabel(u"Reading everything on the bridge\u2026"_s, TextStyle::body,
                                 Theme::secondaryLabel, planning),
        0, Qt::AlignHCenter);
    planningStack->addStretch();
    m_pages->addWidget(planning);
    m_reviewContent = new QWidget(this);
    m_reviewContent->setObjectName(u"review"_s);
    m_pages->addWidget(scrolling(m_reviewContent, this));
    m_progressContent = new QWidget(this);
    m_progressContent->setObjectName(u"progress"_s);
    m_pages->addWidget(scrolling(m_progressContent, this));
    stack->addWidget(m_pages, 1);
    stack->addWidget(divider(this));

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(14, 14, 14, 14);
    footer->setSpacing(10);
    m_recent = new QToolButton(this);
    m_recent->setObjectName(u"recent"_s);
    m_recent->setText(u"Recent"_s);
    m_recent->setIcon(symbolIcon(u"clock.arrow.circlepath"_s));
    m_recent->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_recent->setPopupMode(QToolButton::InstantPopup);
    // The menu is made once and kept; refresh() clears and refills it.
    m_recent->setMenu(new QMenu(m_recent));
    footer->addWidget(m_recent);
    m_error = new FooterMessage(TextStyle::caption, this);
    m_error->setObjectName(u"error"_s);
    footer->addWidget(m_error);
    footer->addStretch(1);
    m_applying = new QProgressBar(this);
    static_cast<QProgressBar *>(m_applying)->setRange(0, 0);
    static_cast<QProgressBar *>(m_applying)->setTextVisible(false);
    m_applying->setFixedSize(48, 10);
    footer->addWidget(m_applying);
    // The buttons stand from left to right in the order of these calls. Auto-default is off
    // because inside a dialog a focused auto-default button takes over the Enter key; which button
    // answers Enter is decided by refresh() alone.
    const auto button = [&](const QString &text, const char *name) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        footer->addWidget(b);
        return b;
    };
    m_back = button(u"Back"_s, "back");
    m_undoAll = button(u"Undo All"_s, "undoAll");
    m_deleteOld = button(u"Delete Old Light\u2026"_s, "deleteOld");
    m_cancel = button(u"Cancel"_s, "cancel");
    m_review = button(u"Review Changes"_s, "reviewChanges");
    m_replace = button(u"Replace Light\u2026"_s, "replaceLight");
    m_done = button(u"Done"_s, "done");
    for (QPushButton *main : { m_review, m_replace, m_done }) {
        makeProminent(main);
    }
    stack->addLayout(footer);

    const auto close = [this] {
        if (m_sheet) {
            m_sheet->reject(); // anything running goes on in the controller
        }
    };
    connect(m_cancel, &QPushButton::clicked, this, close);
    connect(m_done, &QPushButton::clicked, this, close);
    // Covers Escape while the focus is anywhere in the sheet; the shortcut gets the key before the
    // dialog's own handling, which would reject it. It goes through Cancel, which is hidden while
    // applying and when done, so in those phases Escape closes nothing.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_cancel->isVisible()) {
            m_cancel->click();
        }
    });
    connect(m_review, &QPushButton::clicked, this, &ReplaceLightSheet::reviewChanges);
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_controller) {
            m_controller->back();
        }
    });
    connect(m_replace, &QPushButton::clicked, this, &ReplaceLightSheet::askReplace);
    connect(m_undoAll, &QPushButton::clicked, this, &ReplaceLightSheet::undoAll);
    connect(m_deleteOld, &QPushButton::clicked, this, &ReplaceLightSheet::askDelete);
    // The one route from the controller to the screen. The click handlers change no widgets
    // themselves; they call the controller and wait for this signal.
    connect(m_controller, &ReplaceLightController::changed, this, &ReplaceLightSheet::refresh);
    refresh();
}

// Releases rather than deletes, since an apply or undo may still be running. The pointer is tested
// because the controller belongs to the connection and can be gone before the sheet.
ReplaceLightSheet::~ReplaceLightSheet()
{
    if (m_controller) {
        m_controller->release();
    }
}

// Creates the choose page and wires it, but sets no state: the checked source, the backup row, the
// options and the lists are all filled by refresh(). The two columns are built row for row, so
// that search fields and lists end up level.
QWidget *ReplaceLightSheet::buildChoose()
{
    auto *page = new QWidget(this);
    auto *stack = new QVBoxLayout(page);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(0);
    stack->addLayout(columns, 1);

    auto *left = new QVBoxLayout;
    left->setContentsMargins(16, 16, 16, 16);
    left->setSpacing(10);
    left->addWidget(wizardLabel(u"Replace"_s, TextStyle::headline, Theme::label, page, QFont::DemiBold));
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_fromBridge = new QPushButton(u"A light on the bridge"_s, page);
    m_fromBridge->setObjectName(u"sourceBridge"_s);
    m_fromBackup = new QPushButton(u"A deleted light (from a backup)"_s, page);
    m_fromBackup->setObjectName(u"sourceBackup"_s);
    for (QPushButton *segment : { m_fromBridge, m_fromBackup }) {
        // In the page's own text size: the two share the column's width, which a larger desktop font overruns.
        segment->setFont(textFont(TextStyle::callout));
        // No button group ties the two together; refresh() checks one and unchecks the other from
        // the controller's source().
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segments->addWidget(segment);
    }
    left->addLayout(segments);
    m_backupRow = new QWidget(page);
    auto *backupRow = new QHBoxLayout(m_backupRow);
    backupRow->setContentsMargins(0, 0, 0, 0);
    m_chooseBackup = new QPushButton(m_backupRow);
    m_chooseBackup->setObjectName(u"chooseBackup"_s);
    m_chooseBackup->setAutoDefault(false);
    backupRow->addWidget(m_chooseBackup);
    m_backupName = oneLine({}, TextStyle::caption, Theme::secondaryLabel, m_backupRow);
    m_backupName->setObjectName(u"backupName"_s);
    // Cut in the middle, so both the start of the file name and its end stay readable.
    m_backupName->setElideMode(Qt::ElideMiddle);
    backupRow->addWidget(m_backupName, 1);
    left->addWidget(m_backupRow);
    m_backupHint = wizardLabel(u"Pick a Vantrelisk backup taken while the old light was still set up "
                               u"(Bridge \u2192 Backup)."_s,
        TextStyle::caption, Theme::secondaryLabel, page);
    m_backupHint->setObjectName(u"backupHint"_s);
    left->addWidget(m_backupHint);
    m_oldSearch = new QLineEdit(page);
    m_oldSearch->setObjectName(u"oldSearch"_s);
    m_oldSearch->setPlaceholderText(u"Search lights"_s);
    left->addWidget(m_oldSearch);
    m_oldList = new QListWidget(page);
    m_oldList->setObjectName(u"oldList"_s);
    // setItemDelegate() doesn't take ownership, so the list is also passed as the delegate's
    // parent to have it deleted along with the list.
    m_oldList->setItemDelegate(new CandidateDelegate(m_oldRows, m_oldList));
    m_oldList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left->addWidget(m_oldList, 1);
    columns->addLayout(left, 1);

    auto *arrow = new SymbolView(u"arrow.right"_s, QSize(20, 20), Theme::tertiaryLabel, page);
    // Level with the lists' tops, not the middle of the page.
    auto *arrowColumn = new QVBoxLayout;
    arrowColumn->setContentsMargins(0, 60, 0, 0);
    arrowColumn->addWidget(arrow);
    arrowColumn->addStretch(1);
    columns->addLayout(arrowColumn);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(16, 16, 16, 16);
    right->setSpacing(10);
    right->addWidget(wizardLabel(u"With"_s, TextStyle::headline, Theme::label, page, QFont::DemiBold));
    auto *hint = wizardLabel(u"Lights that aren't in a room (like newly added ones) are listed first."_s,
        TextStyle::caption, Theme::secondaryLabel, page);
    hint->setMinimumHeight(22);
    right->addWidget(hint);
    // Keeps the two lists level while the left column shows its backup row.
    m_backupGap = new QWidget(page);
    // Shown and hidden together with the backup row, and the counterpart of that row's height. If
    // the row on the left grows, this number has to follow or the right-hand list sits higher.
    m_backupGap->setFixedHeight(22);
    right->addWidget(m_backupGap);
    m_newSearch = new QLineEdit(page);
    m_newSearch->setObjectName(u"newSearch"_s);
    m_newSearch->setPlaceholderText(u"Search lights"_s);
    right->addWidget(m_newSearch);
    m_newList = new QListWidget(page);
    m_newList->setObjectName(u"newList"_s);
    m_newList->setItemDelegate(new CandidateDelegate(m_newRows, m_newList));
    m_newList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    right->addWidget(m_newList, 1);
    columns->addLayout(right, 1);

    auto *options = new QVBoxLayout;
    options->setContentsMargins(0, 0, 0, 0);
    options->setSpacing(6);
    m_copyName = new QCheckBox(u"Give it the old light's name"_s, page);
    m_copySettings = new QCheckBox(u"Copy icon, function and power-on behaviour"_s, page);
    m_renameOld = new QCheckBox(u"Rename the old light to \u201COld \u2013 \u2026\u201D"_s, page);
    for (QCheckBox *box : { m_copyName, m_copySettings, m_renameOld }) {
        options->addWidget(box);
        // Sends all three options together, read from the boxes, whichever one was toggled. The
        // braces fill ReplacementOptions by position, so their order has to follow its fields. The
        // signal also fires for setChecked() in code, which is why refresh() blocks it.
        connect(box, &QCheckBox::toggled, this, [this] {
            if (m_controller) {
                m_controller->setOptions(
                    { m_copyName->isChecked(), m_copySettings->isChecked(), m_renameOld->isChecked() });
            }
        });
    }
    right->addLayout(options);

    connect(m_fromBridge, &QPushButton::clicked, this,
        [this] { m_controller ? m_controller->setSource(ReplaceLightController::Source::bridge) : void(); });
    connect(m_fromBackup, &QPushButton::clicked, this,
        [this] { m_controller ? m_controller->setSource(ReplaceLightController::Source::backup) : void(); });
    // The dialog is opened without blocking, so this handler returns before a file is chosen. The
    // controller is tested again in the inner handler because it may have gone while the dialog
    // was open.
    connect(m_chooseBackup, &QPushButton::clicked, this, [this] {
        auto *panel = fileDialog(this, m_settings, FileKind::backup, u"Choose a Vantrelisk backup"_s);
        panel->setObjectName(u"backupDialog"_s);
        panel->setNameFilter(u"Backups (*.json)"_s);
        panel->setFileMode(QFileDialog::ExistingFile);
        connect(panel, &QFileDialog::fileSelected, this, [this](const QString &path) {
            if (!path.isEmpty() && m_controller) {
                m_controller->loadBackup(path);
            }
        });
        panel->open();
    });
    // Typing only filters what is shown; it goes straight to refreshLists() and leaves the
    // controller's choice alone, even when the chosen light is filtered out.
    connect(m_oldSearch, &QLineEdit::textChanged, this, &ReplaceLightSheet::refreshLists);
    connect(m_newSearch, &QLineEdit::textChanged, this, &ReplaceLightSheet::refreshLists);
    const auto picked = [this](QListWidget *list, bool old) {
        connect(list, &QListWidget::itemClicked, this, [this, old](QListWidgetItem *item) {
            // The ID is copied out before the controller is called: a changed signal leads to
            // refreshLists(), which clears the list and deletes this very item.
            std::string id = item->data(Qt::UserRole).toString().toStdString();
            if (!m_controller) {
                return;
            }
            old ? m_controller->setOldID(std::move(id)) : m_controller->setNewID(std::move(id));
        });
    };
    picked(m_oldList, true);
    picked(m_newList, false);
    return page;
}

// A widget can be shown more than once, for instance after being hidden, so m_appeared limits the
// start-up work to the first time. appear() has to run before the IDs are tested, since it is what
// takes over the lights named in the request; tested earlier they could still be empty and the
// automatic plan would not start.
void ReplaceLightSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_appeared) {
        return;
    }
    m_appeared = true;
    if (!m_controller) {
        return;
    }
    m_controller->appear();
    if (m_autoPlan && m_controller->oldID() && m_controller->newID()) {
        // The returned task is dropped on purpose. A QCoro task starts as soon as it is called and
        // goes on without its handle, and progress arrives through the changed signal, not through
        // a result.
        ReplaceLightController::makePlan(m_controller);
    }
}

void ReplaceLightSheet::reviewChanges()
{
    if (m_controller && m_controller->canReview()) {
        ReplaceLightController::makePlan(m_controller);
    }
}

// The second half of askReplace(), run from its Replace button once the user has agreed.
void ReplaceLightSheet::confirmReplace()
{
    ReplaceLightController::apply(m_controller);
}

void ReplaceLightSheet::confirmDelete()
{
    ReplaceLightController::deleteOld(m_controller);
}

// Undoes the record of the replacement made here; the Recent menu calls the same coroutine with
// older records. undo() takes the record by value, so its copy stays valid across suspensions even
// if the controller replaces its own.
void ReplaceLightSheet::undoAll()
{
    if (!m_controller) {
        return;
    }
    if (const auto &record = m_controller->record(); record && m_controller->offersUndoAll()) {
        ReplaceLightController::undo(m_controller, *record);
    }
}

// Asks first and writes nothing itself. The box is window-modal and opened without blocking, so
// this returns at once and the box deletes itself on closing. Only the Replace button is
// connected: Cancel, or closing the box, leaves everything as it was.
void ReplaceLightSheet::askReplace()
{
    if (!m_controller || !m_controller->canReplace()) {
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, m_controller->applyQuestion(), m_controller->applyMessage(),
        QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *replace = box->addButton(u"Replace"_s, QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(replace);
    connect(replace, &QPushButton::clicked, this, &ReplaceLightSheet::confirmReplace);
    box->open();
}

// Same pattern as askReplace(), but with a warning icon and a destructive button, and no default
// button is named, since this step can't be taken back.
void ReplaceLightSheet::askDelete()
{
    if (!m_controller || !m_controller->offersDeleteOld()) {
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Warning, m_controller->deleteQuestion(),
        u"Removes the old light from the bridge for good. After this, Undo can't put it back in its room and scenes."_s,
        QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *remove = box->addButton(u"Delete"_s, QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    connect(remove, &QPushButton::clicked, this, &ReplaceLightSheet::confirmDelete);
    box->open();
}

// Sets the whole page from the controller's current state and remembers nothing about the previous
// one, so it may run at any time and any number of times. Content is refreshed only for the phase
// being shown: during planning the choose page keeps its last state, ready for when it is shown
// again.
void ReplaceLightSheet::refresh()
{
    if (!m_controller) {
        return;
    }
    const ReplaceLightController &c = *m_controller;
    const Phase phase = c.phase();
    m_subtitle->setText(c.subtitle());
    // Applying and done share page 3, so the rows stay in place when the run ends and only the
    // summary and the closing notes are added.
    m_pages->setCurrentIndex(phase == Phase::choose ? 0 : phase == Phase::planning ? 1 : phase == Phase::review ? 2 : 3);
    m_error->setError(c.error());

    // Planning counts as choosing for the footer, which keeps Cancel and Review Changes in place
    // while the bridge is read and doesn't make the buttons jump.
    const bool choosing = phase == Phase::choose || phase == Phase::planning;
    m_cancel->setVisible(choosing || phase == Phase::review);
    m_review->setVisible(choosing);
    m_review->setEnabled(c.canReview());
    // Together with the two setDefault() calls below, this gives Enter one target per phase:
    // Review Changes, then Replace Light, then Done. While applying all three are off.
    m_review->setDefault(choosing);
    m_back->setVisible(phase == Phase::review);
    m_replace->setVisible(phase == Phase::review);
    m_replace->setEnabled(c.canReplace());
    m_replace->setDefault(phase == Phase::review);
    m_replace->setToolTip(c.readOnly() ? u"Dry run: nothing will be written"_s : QString());
    m_applying->setVisible(phase == Phase::applying);
    m_undoAll->setVisible(phase == Phase::done && c.offersUndoAll());
    m_deleteOld->setVisible(phase == Phase::done && c.offersDeleteOld());
    m_undoAll->setEnabled(!c.working());
    m_deleteOld->setEnabled(!c.working());
    m_done->setVisible(phase == Phase::done);
    m_done->setDefault(phase == Phase::done);

    const auto recent = c.recent();
    m_recent->setVisible(phase == Phase::choose && !recent.empty());
    QMenu *menu = m_recent->menu();
    // Clearing also deletes the actions the menu owns, and their connections with them, so old
    // entries can't fire for records that are no longer listed.
    menu->clear();
    for (const pellanor::ReplacementRecord &record : recent) {
        QAction *item = menu->addAction(menuText(ReplaceLightController::recentItemText(record)));
        // An undone replacement stays in the list as history but can't be chosen. A dry run
        // disables every entry, and so does work in progress.
        item->setEnabled(!record.undone && !c.readOnly() && !c.working());
        // The record is captured by value: the vector it comes from is local to refresh(), while
        // the menu entry is clicked long afterwards.
        connect(item, &QAction::triggered, this,
            [this, record] { ReplaceLightController::undo(m_controller, record); });
    }

    if (phase == Phase::choose) {
        const bool backup = c.source() == ReplaceLightController::Source::backup;
        m_fromBridge->setChecked(!backup);
        m_fromBackup->setChecked(backup);
        // The row and the gap follow the source. The hint is narrower: it goes once a backup has
        // been loaded, when its name takes over.
        m_backupRow->setVisible(backup);
        m_backupHint->setVisible(backup && !c.backup());
        m_backupGap->setVisible(backup);
        m_chooseBackup->setText(c.backup() ? u"Change Backup\u2026"_s : u"Choose Backup\u2026"_s);
        m_backupName->setText(c.backupName());
        // Without the blockers each setChecked() would fire toggled and send the boxes back half
        // updated. With all boxes off and options of true, false, true, the first call would send
        // true, false, false and lose the rename. They hold until the end of this block.
        const QSignalBlocker a(m_copyName), b(m_copySettings), d(m_renameOld);
        m_copyName->setChecked(c.options().copyName);
        m_copySettings->setChecked(c.options().copySettings);
        m_renameOld->setChecked(c.options().renameOld);
        // Renaming the old light makes sense only when the new one takes its name, and only when
        // the old one is on the bridge; a light known from a backup isn't there to be renamed.
        m_renameOld->setEnabled(c.options().copyName && !backup);
        refreshLists();
    }
    if (phase == Phase::review) {
        rebuildReview();
    }
    if (phase == Phase::applying || phase == Phase::done) {
        rebuildProgress();
    }
}

// Refills both lists from the controller, filtered by their search fields. It runs on every
// refresh and on every keystroke in either field, so whatever should survive, such as the
// selection and the scroll bookkeeping, has to be restored or kept outside the items.
void ReplaceLightSheet::refreshLists()
{
    if (!m_controller) {
        return;
    }
    const ReplaceLightController &c = *m_controller;
    const auto fill = [&](QListWidget *list, bool old, const QString &search, const QString &empty) {
        // Keeps the list from reporting the clearing and the selection made below as if the user
        // had done them.
        const QSignalBlocker blocker(list);
        list->clear();
        // The very vector the list's delegate refers to, so it has to be cleared and refilled in
        // place and in step with the items.
        std::vector<ReplaceLightController::Candidate> &rows = old ? m_oldRows : m_newRows;
        rows.clear();
        const std::optional<std::string> &selected = old ? c.oldID() : c.newID();
        QListWidgetItem *chosen = nullptr;
        for (auto &candidate : c.candidates(old)) {
            if (!ReplaceLightController::matches(candidate, search)) {
                continue;
            }
            auto *item = new QListWidgetItem(candidate.name, list);
            item->setData(Qt::UserRole, qs(candidate.id));
            item->setData(detailRole, candidate.detail);
            // The size before the push is the index this candidate is about to get. It counts only
            // rows that match: of A, B and C with B filtered out, A gets 0 and C gets 1. The
            // push_back at the end of the loop must therefore follow for each item made here.
            item->setData(rowRole, int(rows.size()));
            item->setToolTip(candidate.name + u"\n"_s + candidate.detail);
            if (selected && *selected == candidate.id) {
                // The chosen row is the current one too, so the keys go on from where the click left them; the list
                // keeps the user's scroll (it is brought into view once, below).
                list->setAutoScroll(false);
                list->setCurrentItem(item);
                list->setAutoScroll(true);
                chosen = item;
            }
            rows.push_back(std::move(candidate));
        }
        // A light chosen before the list showed it (the light the sheet was opened for) is scrolled into view once;
        // after that the list keeps the user's scroll.
        std::optional<std::string> &scrolled = old ? m_oldScrolledTo : m_newScrolledTo;
        // The ID is noted only once its row is really in the list, so a chosen light hidden by the
        // search is scrolled to when it first appears. Choosing another light makes the two differ
        // again, and the new row gets its one scroll.
        if (chosen && scrolled != selected) {
            scrolled = selected;
            const QString id = qs(*selected);
            // Put off to the next turn of the event loop, when the new items can be laid out. The
            // row is looked up again by ID because another refill may have deleted the item by
            // then, and finding none does nothing. With the list as context, the call is dropped
            // if the list is destroyed first.
            QTimer::singleShot(0, list, [list, id] {
                for (int row = 0; row < list->count(); ++row) {
                    if (list->item(row)->data(Qt::UserRole).toString() == id) {
                        list->scrollToItem(list->item(row), QAbstractItemView::EnsureVisible);
                        return;
                    }
                }
            });
        }
        if (list->count() == 0) {
            // An item without flags can't be selected. It also has no ID and no row number, so the
            // delegate draws it as bare text.
            auto *item = new QListWidgetItem(empty, list);
            item->setFlags(Qt::NoItemFlags);
        }
    };
    const bool backup = c.source() == ReplaceLightController::Source::backup;
    fill(m_oldList, true, m_oldSearch->text(),
        backup && c.backup() ? u"No deleted lights in this backup"_s : u"No lights"_s);
    fill(m_newList, false, m_newSearch->text(), u"No other lights"_s);
}

// Rebuilds the review from the plan alone. Called only from refresh(), which has already tested
// the controller. The old content is cleared before the plan is looked at, so with no plan the
// page is empty and not out of date.
void ReplaceLightSheet::rebuildReview()
{
    clear(m_reviewContent);
    const auto &plan = m_controller->plan();
    if (!plan) {
        return;
    }
    auto *stack = new QVBoxLayout(m_reviewContent);
    stack->setContentsMargins(20, 16, 20, 16);
    stack->setSpacing(14);
    auto *lights = new QHBoxLayout;
    lights->setSpacing(12);
    // Equal stretch gives both cards the same width whatever their names, since their lines elide;
    // the arrow between them keeps its own size.
    lights->addWidget(lightCard(plan->fromBackup ? u"Old (from backup)"_s : u"Old"_s, plan->old, m_reviewContent), 1);
    lights->addWidget(new SymbolView(u"arrow.right"_s, QSize(18, 18), Theme::tertiaryLabel, m_reviewContent));
    lights->addWidget(lightCard(u"New"_s, plan->replacement, m_reviewContent), 1);
    stack->addLayout(lights);
    if (!plan->warnings.empty()) {
        auto *box = new TintedBox(Theme::orange, 0.08, m_reviewContent);
        box->setObjectName(u"warnings"_s);
        auto *lines = new QVBoxLayout(box);
        lines->setContentsMargins(12, 12, 12, 12);
        lines->setSpacing(6);
        for (const std::string &warning : plan->warnings) {
            lines->addWidget(
                symbolLine(u"exclamationmark.triangle.fill"_s, qs(warning), TextStyle::callout, Theme::orange, box));
        }
        stack->addWidget(box);
    }
    auto *count = wizardLabel(QString::number(plan->changes.size()) + u" changes"_s, TextStyle::headline, Theme::label,
        m_reviewContent, QFont::DemiBold);
    count->setObjectName(u"changeCount"_s);
    stack->addWidget(count);
    // Sections follow the order of allCategories(), not the order of the changes in the plan, and
    // a category without changes gets no heading.
    for (ReplacementChange::Category category : ReplacementChange::allCategories()) {
        const auto changes = plan->changesIn(category);
        if (changes.empty()) {
            continue;
        }
        auto *section = new QWidget(m_reviewContent);
        section->setObjectName(u"changeSection"_s);
        auto *rows = new QVBoxLayout(section);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        auto *heading = wizardLabel(QString::fromUtf8(ReplacementChange::sectionTitle(category)) + u" \u00B7 "_s
                + QString::number(changes.size()),
            TextStyle::subheadline, Theme::secondaryLabel, section, QFont::DemiBold);
        heading->setObjectName(u"sectionHeading"_s);
        heading->setContentsMargins(0, 0, 0, 6);
        rows->addWidget(heading);
        for (const ReplacementChange &change : changes) {
            auto *row = new QWidget(section);
            row->setObjectName(u"changeRow"_s);
            auto *rowStack = new QVBoxLayout(row);
            rowStack->setContentsMargins(0, 6, 0, 6);
            rowStack->setSpacing(2);
            // Title and summary get half the width each and are cut with an ellipsis, which keeps
            // a change to one line. Notes go underneath and wrap, as a note has to be readable in
            // full.
            auto *line = new QHBoxLayout;
            line->setSpacing(6);
            line->addWidget(oneLine(qs(change.title), TextStyle::body, Theme::label, row), 1);
            if (change.fromBackup) {
                auto *tag = new CapsuleLabel(u"from backup"_s, textFont(TextStyle::caption), row);
                tag->setObjectName(u"fromBackup"_s);
                setTextRole(tag, Theme::secondaryLabel);
                line->addWidget(tag);
            }
            auto *summary = oneLine(qs(change.summary), TextStyle::callout, Theme::secondaryLabel, row);
            summary->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            line->addWidget(summary, 1);
            rowStack->addLayout(line);
            for (const std::string &note : change.notes) {
                rowStack->addWidget(wizardLabel(qs(note), TextStyle::caption, Theme::orange, row));
            }
            rows->addWidget(row);
            rows->addWidget(divider(section));
        }
        stack->addWidget(section);
    }
    // References the plan found but has no change for. They are named with their type and the
    // paths at which they mention the old light, as in "Name (type): first, second", so the user
    // can deal with them by hand.
    if (!plan->unhandled.empty()) {
        stack->addWidget(symbolLine(u"questionmark.circle"_s,
            u"Also refers to "_s + qs(plan->old.name) + u", not changed automatically"_s, TextStyle::subheadline,
            Theme::orange, m_reviewContent, QFont::DemiBold));
        for (const auto &reference : plan->unhandled) {
            QStringList paths;
            for (const std::string &path : reference.paths) {
                paths.append(qs(path));
            }
            auto *line = wizardLabel(qs(reference.name) + u" ("_s + qs(reference.type) + u"): "_s + paths.join(u", "_s),
                TextStyle::caption, Theme::secondaryLabel, m_reviewContent);
            line->setFont(monospacedFont(11));
            stack->addWidget(line);
        }
    }
    stack->addWidget(integrations(*plan, m_reviewContent));
    stack->addStretch();
}

// Draws the run while it is going and its result afterwards. Everything is rebuilt at each changed
// signal, so a new outcome shows up simply because it is in the controller's list. Like
// rebuildReview(), it relies on refresh() having tested the controller.
void ReplaceLightSheet::rebuildProgress()
{
    const ReplaceLightController &c = *m_controller;
    clear(m_progressContent);
    const auto &plan = c.plan();
    if (!plan) {
        return;
    }
    auto *stack = new QVBoxLayout(m_progressContent);
    stack->setContentsMargins(20, 16, 20, 16);
    stack->setSpacing(8);
    const auto &outcomes = c.outcomes();
    const auto &record = c.record();
    const bool undone = record && record->undone;
    if (c.phase() == Phase::done) {
        auto *summary = new QWidget(m_progressContent);
        summary->setObjectName(u"summary"_s);
        auto *lines = new QVBoxLayout(summary);
        lines->setContentsMargins(0, 0, 0, 8);
        lines->setSpacing(4);
        const auto failed = std::find_if(outcomes.begin(), outcomes.end(), [](const auto &o) { return !o.succeeded(); });
        // The order of these branches matters. Outcomes stay in the list after an undo, so a run
        // that failed and was then undone would still read "Stopped at" if the failure were tested
        // first. This branch takes an undo that left something behind or whose record isn't marked
        // undone; a complete one falls through to the next.
        if (c.undoRan() && !(undone && c.undoLeft().isEmpty())) {
            // Once an undo has run the page reports it, and names everything it left as it was.
            lines->addWidget(symbolLine(u"arrow.uturn.backward.circle.fill"_s, u"Put back, except:"_s,
                TextStyle::headline, undone ? Theme::secondaryLabel : Theme::orange, summary, QFont::DemiBold));
            for (const QString &left : c.undoLeft()) {
                lines->addWidget(symbolLine(u"info.circle"_s, left, TextStyle::callout, Theme::secondaryLabel, summary));
            }
        } else if (undone) {
            lines->addWidget(symbolLine(u"arrow.uturn.backward.circle.fill"_s,
                u"Undone. Everything that was changed has been put back."_s, TextStyle::headline, Theme::secondaryLabel,
                summary, QFont::DemiBold));
        } else if (failed != outcomes.end()) {
            lines->addWidget(symbolLine(u"exclamationmark.triangle.fill"_s,
                u"Stopped at \u201C"_s + qs(failed->change.title) + u"\u201D"_s, TextStyle::headline, Theme::red, summary,
                QFont::DemiBold));
            // The failed change has an outcome of its own, which is taken off the count: five
            // outcomes with one failure, in a plan of twelve, read "4 of 12". This counts on a run
            // ending at its first failure.
            lines->addWidget(wizardLabel(u"%1 of %2 changes were made before the error. Undo All puts them back."_s
                                             .arg(outcomes.size() - 1)
                                             .arg(plan->changes.size()),
                TextStyle::body, Theme::secondaryLabel, summary));
        } else if (c.applyStop()) {
            // Every write made succeeded, but the journal that lets them be undone could not be kept: a stop too.
            lines->addWidget(symbolLine(u"exclamationmark.triangle.fill"_s,
                u"Stopped: the replacement journal couldn't be saved"_s, TextStyle::headline, Theme::red, summary,
                QFont::DemiBold));
            // No outcomes means the journal failed before the first write, so there is nothing to
            // undo and the text doesn't mention it. Here no outcome is a failure, so the full size
            // is the number of changes made.
            lines->addWidget(wizardLabel(outcomes.empty()
                    ? u"0 of %1 changes were made. Nothing on the bridge was changed."_s.arg(plan->changes.size())
                    : u"%1 of %2 changes were made before the journal couldn't be saved. Undo All puts them back."_s
                          .arg(outcomes.size())
                          .arg(plan->changes.size()),
                TextStyle::body, Theme::secondaryLabel, summary));
            auto *reason = wizardLabel(*c.applyStop(), TextStyle::callout, Theme::secondaryLabel, summary);
            reason->setObjectName(u"stopReason"_s);
            // Lets the user select and copy the reason, which is the controller's own text and
            // can't be foreseen here.
            reason->setTextInteractionFlags(Qt::TextSelectableByMouse);
            lines->addWidget(reason);
        } else {
            lines->addWidget(symbolLine(u"checkmark.seal.fill"_s,
                qs(plan->replacement.name) + u" has replaced "_s + qs(plan->old.name), TextStyle::headline, Theme::green,
                summary, QFont::DemiBold));
            QString second;
            // Deletion is tested first because it outdates the line about the old light still
            // being on the bridge. A plan from a backup has no such light, so it gets the count
            // alone.
            if (c.oldDeleted()) {
                second = u"The old light has been deleted."_s;
            } else if (plan->fromBackup) {
                second = u"All %1 changes made."_s.arg(plan->changes.size());
            } else {
                second = u"All %1 changes made. The old light is still on the bridge, out of its room and scenes; "
                         u"delete it when you're ready."_s.arg(plan->changes.size());
            }
            lines->addWidget(wizardLabel(second, TextStyle::body, Theme::secondaryLabel, summary));
        }
        stack->addWidget(summary);
    }
    // The change being written: the first without an outcome while the run goes on.
    const ReplacementChange *writing = nullptr;
    if (c.phase() == Phase::applying) {
        for (const ReplacementChange &change : plan->changes) {
            // Matched by ID, not by position. With three changes and an outcome for the first, the
            // second is the one being written; once all have outcomes none is, although the phase
            // may still be applying.
            if (std::none_of(outcomes.begin(), outcomes.end(), [&](const auto &o) { return o.change.id == change.id; })) {
                writing = &change;
                break;
            }
        }
    }
    auto *rows = new QVBoxLayout;
    rows->setSpacing(0);
    for (const ReplacementChange &change : plan->changes) {
        const auto outcome = std::find_if(
            outcomes.begin(), outcomes.end(), [&](const auto &o) { return o.change.id == change.id; });
        // The look of a change not reached yet. It also stays on the rows after the point where a
        // run stopped, which shows that they were never tried.
        QString symbol = u"circle"_s;
        Theme::Role role = Theme::tertiaryLabel;
        if (outcome != outcomes.end()) {
            if (outcome->succeeded()) {
                symbol = u"checkmark.circle.fill"_s;
                // A change that was put back keeps its tick but loses its green. An undone record
                // greys every successful row; after a partial undo only the changes reported by
                // putBack() turn grey.
                role = undone || c.putBack(change.id) ? Theme::secondaryLabel : Theme::green;
            } else {
                symbol = u"xmark.octagon.fill"_s;
                role = Theme::red;
            }
        }
        auto *row = new QWidget(m_progressContent);
        row->setObjectName(u"progressRow"_s);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 5, 0, 5);
        line->setSpacing(10);
        QWidget *status = nullptr;
        // Compares addresses, which works because both loops refer to the plan's own elements;
        // iterating over copies would never match. Outside the applying phase the pointer is null,
        // so no row spins.
        if (&change == writing) {
            auto *busy = new BusyIndicator(14, row);
            busy->setObjectName(u"writing"_s);
            busy->setRevealed(true, false);
            status = busy;
        } else {
            status = new SymbolView(symbol, QSize(14, 14), role, row);
            status->setObjectName(u"status"_s);
        }
        // The spinner and the symbol get the same column width, so the text doesn't shift when one
        // takes the other's place.
        status->setFixedWidth(18);
        line->addWidget(status, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(oneLine(QString::fromUtf8(ReplacementChange::sectionTitle(change.category)) + u": "_s
                + qs(change.title),
            TextStyle::body, Theme::label, row));
        if (outcome != outcomes.end() && outcome->error) {
            texts->addWidget(wizardLabel(*outcome->error, TextStyle::caption, Theme::red, row));
        }
        line->addLayout(texts, 1);
        // What it changes, at the trailing edge: what tells apart two changes of one light (its name, its settings).
        auto *what = oneLine(qs(change.summary), TextStyle::caption, Theme::secondaryLabel, row);
        what->setObjectName(u"changeSummary"_s);
        what->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        line->addWidget(what, 1);
        rows->addWidget(row);
    }
    stack->addLayout(rows);
    // Left out while the run is going, when the rows are what matters. The review page has already
    // shown the same block.
    if (c.phase() == Phase::done) {
        stack->addSpacing(6);
        stack->addWidget(integrations(*plan, m_progressContent));
    }
    stack->addStretch();
}

// What the bridge can't carry over: advice for other systems and the old and new IDs side by side.
// It reads only the plan, so the review can show it before anything is written and the progress
// page again at the end.
QWidget *ReplaceLightSheet::integrations(const pellanor::ReplacementPlan &plan, QWidget *parent)
{
    auto *block = new QWidget(parent);
    block->setObjectName(u"outsideTheBridge"_s);
    auto *stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    stack->addWidget(wizardLabel(u"Outside the bridge"_s, TextStyle::headline, Theme::label, block, QFont::DemiBold));
    stack->addWidget(wizardLabel(u"The bridge gives every light its own IDs and they can't be reused, so apps that "
                                 u"remember the old light by ID will see a new light."_s,
        TextStyle::callout, Theme::secondaryLabel, block));
    // Each entry is symbol, title, detail, in the order the loop below unpacks them. A further tip
    // needs the outer count raised too.
    const std::array<std::array<QString, 3>, 3> tips { {
        { u"house"_s, u"Apple Home and Matter"_s,
            u"The new light shows up as a new accessory. Put it in its Home room and swap it into any Home scenes or "
            u"automations, then remove the old accessory."_s },
        { u"mic"_s, u"Alexa and Google Home"_s,
            u"Ask them to discover devices. Voice commands work if the new light has the old name; routines need the "
            u"new light picked."_s },
        { u"house.lodge"_s, u"Home Assistant"_s,
            u"A new entity appears. Give it the old entity ID (Settings \u2192 Entities) and dashboards and "
            u"automations carry on."_s },
    } };
    for (const auto &[symbol, title, detail] : tips) {
        auto *tip = new QWidget(block);
        auto *row = new QHBoxLayout(tip);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto *icon = new SymbolView(symbol, QSize(16, 16), Theme::secondaryLabel, tip);
        icon->setFixedWidth(20);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(wizardLabel(title, TextStyle::callout, Theme::label, tip, QFont::Medium));
        texts->addWidget(wizardLabel(detail, TextStyle::callout, Theme::secondaryLabel, tip));
        row->addLayout(texts, 1);
        stack->addWidget(tip);
    }

    auto *ids = new QVBoxLayout;
    // The indent of 30 is the tips' icon column of 20 plus their spacing of 10, which lines the
    // IDs up with the tips' texts.
    ids->setContentsMargins(30, 0, 0, 0);
    ids->setSpacing(4);
    ids->addWidget(wizardLabel(u"IDs for anything else"_s, TextStyle::callout, Theme::label, block, QFont::Medium));
    // One labelled pair with a button that copies both. The fixed label width of 60 makes the old
    // IDs start at the same place in every row.
    const auto idRow = [&](const QString &label, const QString &old, const QString &replacement) {
        auto *line = new QWidget(block);
        line->setObjectName(u"idRow"_s);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        auto *name = wizardLabel(label, TextStyle::caption, Theme::secondaryLabel, line);
        name->setWordWrap(false);
        name->setFixedWidth(60);
        row->addWidget(name);
        const auto value = [&](const QString &text) {
            auto *field = new QLabel(text, line);
            field->setFont(monospacedFont(11));
            // QLabel guesses the format by default and could take an ID for rich text; plain text
            // shows it character for character.
            field->setTextFormat(Qt::PlainText);
            field->setTextInteractionFlags(Qt::TextSelectableByMouse);
            setTextRole(field, Theme::label);
            return field;
        };
        row->addWidget(value(old));
        row->addWidget(new SymbolView(u"arrow.right"_s, QSize(10, 10), Theme::tertiaryLabel, line));
        row->addWidget(value(replacement));
        auto *copy = new QToolButton(line);
        copy->setObjectName(u"copy"_s);
        copy->setAutoRaise(true);
        copy->setIcon(symbolIcon(u"doc.on.doc"_s));
        copy->setToolTip(u"Copy"_s);
        copy->setAccessibleName(u"Copy "_s + label);
        // Built now and captured by value, because the parameters refer to temporaries that are
        // gone when this row is finished. An old ID of a and a new one of b are copied as "a → b".
        const QString both = old + u" \u2192 "_s + replacement;
        connect(copy, &QToolButton::clicked, line, [both] {
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(both);
        });
        row->addWidget(copy);
        row->addStretch(1);
        ids->addWidget(line);
    };
    idRow(u"Device"_s, qs(plan.old.deviceID), qs(plan.replacement.deviceID));
    const auto oldLights = plan.old.lightServices();
    const auto newLights = plan.replacement.lightServices();
    // front() on an empty vector is undefined, so the row is left out unless both lights have a
    // light service. Only the first of each is shown, even when a device has several.
    if (!oldLights.empty() && !newLights.empty()) {
        idRow(u"Light"_s, qs(oldLights.front().rid), qs(newLights.front().rid));
    }
    // Both lights need a v1 ID for this row; with one missing there would be no pair to show.
    if (plan.old.v1ID && plan.replacement.v1ID) {
        idRow(u"v1 light"_s, u"/lights/"_s + qs(*plan.old.v1ID), u"/lights/"_s + qs(*plan.replacement.v1ID));
    }
    stack->addLayout(ids);
    return block;
}

}
