/*
 * Walks the visible widgets under a root and gathers each piece of text they hold or draw into one
 * flat list of PageText entries. Stored texts come from the widgets' properties and item models.
 * Drawn texts come from rendering a widget into a device whose paint engine keeps text runs
 * instead of painting, then sorting and joining those runs into lines. Menus are really opened,
 * read by an application-wide event filter as they appear, and closed again, which can run the
 * page's own handlers. For that reason the walk keeps guarded pointers and checks them again after
 * menus were asked for.
 */
#include "PageTexts.h"

#include <algorithm>
#include <cxxabi.h>
#include <map>
#include <set>
#include <typeinfo>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QPushButton>
#include <QTextItem>
#include <QToolButton>

#include "shared/ElidedLabel.h"
#include "shared/LineLimitedLabel.h"
#include "support/ShownText.h"

namespace vrktest
{

namespace
{

// A paint engine that draws nothing and keeps every run of text handed to it, where it lands on the device.
class TextRecordingEngine final : public QPaintEngine
{
public:
    // Claiming every feature keeps QPainter from emulating what the engine would otherwise lack.
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    struct Run
    {
        QString text;
        QRectF box;
        QFont font;
    };
    std::vector<Run> runs;

    // QPainter gives up on a device whose engine fails to begin, so this must return true although
    // there is nothing to set up.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override { }
    Type type() const override { return QPaintEngine::User; }
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override { }
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override { }
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override { }
    void drawPath(const QPainterPath &) override { }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override { }
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override { }

    // Runs of white space alone are dropped here, so later steps can rely on each run having a
    // visible character.
    void drawTextItem(const QPointF &baseline, const QTextItem &item) override
    {
        if (item.text().trimmed().isEmpty()) {
            return;
        }
        // The run arrives in the painter's logical coordinates. Mapping it through the device
        // transform makes runs drawn under different translations or scales comparable.
        const QTransform toDevice = painter()->deviceTransform();
        // The position is the left end of the baseline, so the box starts one ascent above it:
        // baseline (10, 20), ascent 12, descent 4 and width 50 give a box from (10, 8), 50 wide
        // and 16 high.
        const QRectF logical(baseline.x(), baseline.y() - item.ascent(), item.width(), item.ascent() + item.descent());
        runs.push_back({ item.text(), toDevice.mapRect(logical), item.font() });
    }
};

// The device the widget is rendered into: the widget's size and resolution, the recording engine behind it.
class TextRecordingDevice final : public QPaintDevice
{
public:
    explicit TextRecordingDevice(const QWidget &widget)
        : m_size(widget.size())
        , m_dpiX(widget.logicalDpiX())
        , m_dpiY(widget.logicalDpiY())
    {
    }
    QPaintEngine *paintEngine() const override { return &m_engine; }
    TextRecordingEngine &engine() { return m_engine; }

protected:
    // Answers what QPainter and the font code ask about the device. Using the widget's own size
    // and resolution makes text lay out as it does in the widget, and sizes are kept at 1 or more
    // so that the device is never empty.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return std::max(1, m_size.width());
        case PdmHeight:
            return std::max(1, m_size.height());
        case PdmWidthMM:
            // Pixels to millimetres at 25.4 mm per inch, cut to a whole number: 192 pixels at 96
            // dpi are 50.8 mm, reported as 50.
            return std::max(1, int(m_size.width() * 25.4 / m_dpiX));
        case PdmHeightMM:
            return std::max(1, int(m_size.height() * 25.4 / m_dpiY));
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmPhysicalDpiX:
            return m_dpiX;
        case PdmDpiY:
        case PdmPhysicalDpiY:
            return m_dpiY;
        // With a ratio of 1, device coordinates equal the widget's logical ones, so recorded boxes
        // need no scaling back.
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // The same ratio of 1 in Qt's scaled integer form; it has to agree with the case
            // above.
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QSize m_size;
    int m_dpiX;
    int m_dpiY;
    // Mutable because paintEngine() is const but must hand out an engine that can be written to.
    mutable TextRecordingEngine m_engine;
};

// Two boxes share a line when their vertical centres differ by less than half the smaller height,
// with a floor of 2 for tiny text. For heights 16 and 12 the limit is 6: centres 5 apart match,
// centres 6 apart do not.
bool sameLine(const QRectF &a, const QRectF &b)
{
    return std::abs(a.center().y() - b.center().y()) < std::max(2.0, std::min(a.height(), b.height()) / 2);
}

// Reads the items of every menu shown while it lives, and closes each unchosen: a menu opened with exec() ends its
// loop, one opened with popup() is closed once the request that opened it returns.
class MenuReader final : public QObject
{
public:
    MenuReader() { qApp->installEventFilter(this); }
    ~MenuReader() override { qApp->removeEventFilter(this); }

    // Asks `ask` for a menu on behalf of `owner` and keeps what every menu shown meanwhile holds.
    template <typename Ask> void read(QWidget *owner, std::vector<PageText> &into, Ask &&ask)
    {
        // The event filter files menus under these two fields, so they must be set before the menu
        // is asked for. There is one pair only, so reads must not be nested.
        m_owner = owner;
        m_into = &into;
        ask();
        // Catches menus opened without a loop of their own, which are still up when the request
        // returns.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *menu = qobject_cast<QMenu *>(top); menu && menu->isVisible()) {
                menu->close();
            }
        }
        m_owner = nullptr;
        // Without a list to fill, the filter ignores menus shown outside a read, and no pointer to
        // the caller's vector is left behind.
        m_into = nullptr;
    }

    // Adds a menu's items and then, right after each item, those of its submenu. The row is 1000
    // times the depth plus the place counted from 1, so the second item of a first-level submenu
    // gets 1002. Column -3 sets menu entries apart from cells (0 and up) and plain widget texts
    // (-1).
    static void keep(const QMenu &menu, QWidget *owner, std::vector<PageText> &into, int depth = 0)
    {
        int place = 0;
        for (const QAction *action : menu.actions()) {
            // Counted before anything is skipped, so separators and hidden items use up a place
            // and the others keep their position in the menu.
            ++place;
            if (action->isSeparator() || !action->isVisible()) {
                continue;
            }
            const QString text = shownText(action->text()).trimmed();
            if (!text.isEmpty()) {
                into.push_back({ .kind = PageText::Kind::menu,
                    .text = text,
                    .where = owner,
                    .row = 1000 * depth + place,
                    .column = -3,
                    .box = {},
                    .enabled = action->isEnabled(),
                    .font = {} });
            }
            const QString tip = action->toolTip().trimmed();
            // QAction answers with its own text when no tooltip was set; such a tip would only
            // repeat the item.
            if (!tip.isEmpty() && tip != text && tip != shownText(action->text()).trimmed()) {
                into.push_back({ .kind = PageText::Kind::tooltip,
                    .text = tip,
                    .where = owner,
                    .row = 1000 * depth + place,
                    .column = -3,
                    .box = {},
                    .enabled = true,
                    .font = {} });
            }
            // Goes at most three levels below the top menu, which also ends the walk if menus
            // contain each other.
            if (action->menu() && depth < 3) {
                keep(*action->menu(), owner, into, depth + 1);
            }
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && m_into) {
            if (auto *menu = qobject_cast<QMenu *>(watched); menu && menu->isWindow()) {
                keep(*menu, m_owner, *m_into);
                // Show arrives before exec() has entered its loop, so the close is queued for that
                // loop to run. The items are already copied by then.
                QMetaObject::invokeMethod(menu, &QMenu::close, Qt::QueuedConnection);
            }
        }
        // The event is passed on in every case, so the menu still shows as usual.
        return false;
    }

private:
    // Guarded, because a handler may delete the owner while its menu is open.
    QPointer<QWidget> m_owner;
    std::vector<PageText> *m_into = nullptr;
};

// The widget's own type, Q_OBJECT or not.
QByteArray typeName(const QWidget &widget)
{
    // Taken through a reference to a polymorphic class, typeid gives the dynamic type, in its
    // mangled form.
    return QByteArray(typeid(widget).name());
}

// Whether the widget is one of ours, which may answer a right click with a menu of its own.
bool oneOfOurs(const QWidget &widget)
{
    // Mangled names put a name's length before it, so the namespace appears as 10 followed by its
    // ten letters, as in N10vantrelisk11ElidedLabelE. This relies on the Itanium C++ naming that
    // GCC and Clang use.
    return typeName(widget).contains("10vantrelisk");
}

// Reads an item view through its model rather than its painting, so cells scrolled out of sight or
// cut short are found whole, up to the limits.
void cellTexts(QAbstractItemView &view, const PageTextLimits &limits, std::vector<PageText> &into)
{
    const QAbstractItemModel *model = view.model();
    if (!model) {
        return;
    }
    const auto add = [&](PageText::Kind kind, const QVariant &value, int row, int column) {
        const QString text = value.toString().trimmed();
        if (!text.isEmpty()) {
            into.push_back({ .kind = kind,
                .text = text,
                .where = &view,
                .row = row,
                .column = column,
                .box = {},
                .enabled = true,
                .font = {} });
        }
    };
    // A header is an item view too, and shares its table's model. It must be handled first and
    // return, or the table's cells would be read a second time under the header.
    if (auto *header = qobject_cast<QHeaderView *>(&view)) {
        const int sections = std::min(header->count(), limits.columns);
        for (int section = 0; section < sections; ++section) {
            if (!header->isSectionHidden(section)) {
                add(PageText::Kind::cell, model->headerData(section, header->orientation(), Qt::DisplayRole), -1,
                    section);
                add(PageText::Kind::tooltip, model->headerData(section, header->orientation(), Qt::ToolTipRole), -1,
                    section);
            }
        }
        return;
    }
    const QModelIndex root = view.rootIndex();
    const int columns = std::min(model->columnCount(root), limits.columns);
    const int rows = std::min(model->rowCount(root), limits.rows);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QModelIndex index = model->index(row, column, root);
            add(PageText::Kind::cell, index.data(Qt::DisplayRole), row, column);
            add(PageText::Kind::tooltip, index.data(Qt::ToolTipRole), row, column);
            const int children = std::min(model->rowCount(index), limits.children);
            for (int child = 0; child < children; ++child) {
                const QModelIndex inner = model->index(child, column, index);
                // Children get rows from 1000 up, clear of top-level rows under the default
                // limits: the second child of row 0 is 1001, the first child of row 2 is 3000.
                add(PageText::Kind::cell, inner.data(Qt::DisplayRole), 1000 * (row + 1) + child, column);
                add(PageText::Kind::tooltip, inner.data(Qt::ToolTipRole), 1000 * (row + 1) + child, column);
            }
        }
    }
}

// Where a right click on the widget lands: on a list, its first row, in its viewport.
std::pair<QWidget *, QPoint> rightClickPlace(QWidget &widget)
{
    // Views come before plain scroll areas because they are scroll areas as well. An empty list,
    // or a first cell with no rectangle, falls back to the middle of the viewport. The point is in
    // the coordinates of the widget returned with it.
    if (auto *view = qobject_cast<QAbstractItemView *>(&widget); view && view->model()) {
        const QModelIndex first = view->model()->index(0, 0, view->rootIndex());
        const QRect cell = first.isValid() ? view->visualRect(first) : QRect();
        return { view->viewport(), cell.isValid() ? cell.center() : view->viewport()->rect().center() };
    }
    if (auto *area = qobject_cast<QAbstractScrollArea *>(&widget)) {
        return { area->viewport(), area->viewport()->rect().center() };
    }
    return { &widget, widget.rect().center() };
}

bool isViewport(const QWidget &widget)
{
    const auto *area = qobject_cast<const QAbstractScrollArea *>(widget.parentWidget());
    return area && area->viewport() == &widget;
}

}

// An entry whose widget is gone matches nothing, not even another such entry. Painted texts must
// truly overlap: spans 10 to 50 and 50 to 80 only touch and are different places. Labels and
// buttons have row and column -1, so for them widget and kind decide.
bool PageText::samePlace(const PageText &other) const
{
    if (!where || where != other.where || kind != other.kind) {
        return false;
    }
    if (kind == Kind::painted) {
        return sameLine(box, other.box) && box.left() < other.box.right() && other.box.left() < box.right();
    }
    return row == other.row && column == other.column;
}

QString kindName(PageText::Kind kind)
{
    // There is no default case, so a compiler that checks enum switches can point out a kind added
    // later.
    switch (kind) {
    case PageText::Kind::label:
        return QStringLiteral("label");
    case PageText::Kind::button:
        return QStringLiteral("button");
    case PageText::Kind::accessible:
        return QStringLiteral("accessible name");
    case PageText::Kind::tooltip:
        return QStringLiteral("tooltip");
    case PageText::Kind::cell:
        return QStringLiteral("cell");
    case PageText::Kind::menu:
        return QStringLiteral("menu item");
    case PageText::Kind::painted:
        return QStringLiteral("painted text");
    }
    return {};
}

QString placeName(const PageText &text)
{
    QString name = kindName(text.kind);
    const QWidget *widget = text.where.data();
    if (!widget) {
        return name + QStringLiteral(" of a widget since gone");
    }
    const bool viewport = isViewport(*widget);
    const QWidget *named = viewport ? widget->parentWidget() : widget;
    int status = 0;
    char *demangled = abi::__cxa_demangle(typeid(*named).name(), nullptr, nullptr, &status);
    // Demangling returns null on failure; the Qt class name then stands in, which for a class
    // without Q_OBJECT is that of its nearest base that has it.
    name += QStringLiteral(" of ") + QString::fromUtf8(status == 0 ? demangled : named->metaObject()->className());
    // The demangler allocates with malloc, so the name is released with free, which accepts null.
    std::free(demangled);
    if (!named->objectName().isEmpty()) {
        name += QStringLiteral(" \u201C") + named->objectName() + QStringLiteral("\u201D");
    }
    if (viewport) {
        name += QStringLiteral("'s viewport");
    }
    // Tooltips of widgets have column -1 and those of menu items -3, so only tooltips of cells and
    // headers get a position.
    if (text.kind == PageText::Kind::cell || (text.kind == PageText::Kind::tooltip && text.column >= 0)) {
        name += text.row < 0 ? QStringLiteral(", header %1").arg(text.column)
                             : QStringLiteral(", row %1, column %2").arg(text.row).arg(text.column);
    }
    return name;
}

std::vector<PageText> paintedTexts(QWidget &widget)
{
    if (widget.width() <= 0 || widget.height() <= 0) {
        return {};
    }
    TextRecordingDevice device(widget);
    // Empty render flags leave out DrawChildren, so the text of child widgets is not credited to
    // this one.
    widget.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    std::vector<TextRecordingEngine::Run> runs = std::move(device.engine().runs);
    // Reading order: line by line, left to right; a run that starts where the last one ended continues it (a name
    // set off as an isolated run, a font change for one glyph).
    std::stable_sort(runs.begin(), runs.end(), [](const auto &a, const auto &b) {
        if (!sameLine(a.box, b.box)) {
            return a.box.center().y() < b.box.center().y();
        }
        return a.box.left() < b.box.left();
    });
    std::vector<PageText> texts;
    const auto *button = qobject_cast<const QAbstractButton *>(&widget);
    const bool enabled = widget.isEnabled();
    for (const auto &run : runs) {
        // Runs join when the gap is under 1.5 pixels either way: after a text ending at 100, a run
        // starting at 101 continues it and one at 102 starts a new entry. The joined text keeps
        // the first run's font.
        if (!texts.empty() && sameLine(texts.back().box, run.box)
            && std::abs(texts.back().box.right() - run.box.left()) < 1.5) {
            texts.back().text += run.text;
            texts.back().box |= run.box;
            continue;
        }
        texts.push_back({ .kind = PageText::Kind::painted,
            .text = run.text,
            .where = &widget,
            .row = -1,
            .column = -1,
            .box = run.box,
            .enabled = button ? enabled : true,
            .font = run.font });
    }
    // Trimmed only after joining, so that "Open " and "file" become "Open file" and not
    // "Openfile".
    for (PageText &text : texts) {
        text.text = text.text.trimmed();
    }
    return texts;
}

std::vector<PageText> pageTexts(QWidget &root, const PageTextLimits &limits)
{
    std::vector<PageText> texts;
    const auto add = [&texts](PageText::Kind kind, const QString &text, QWidget *where, bool enabled = true) {
        if (!text.trimmed().isEmpty()) {
            texts.push_back({ .kind = kind,
                .text = text.trimmed(),
                .where = where,
                .row = -1,
                .column = -1,
                .box = {},
                .enabled = enabled,
                .font = {} });
        }
    };
    QList<QWidget *> widgets = root.findChildren<QWidget *>();
    widgets.prepend(&root);
    QList<QPointer<QWidget>> shown;
    for (QWidget *widget : widgets) {
        // Visibility is judged relative to the root, so a page that is not on screen can be read
        // too. Child windows such as dialogs are left out, while the root is taken whatever its
        // state.
        if (widget == &root || (widget->isVisibleTo(&root) && !widget->isWindow())) {
            shown << widget;
        }
    }

    // Created after the widgets are listed and kept for the whole walk; it only collects during a
    // read() call.
    MenuReader menus;
    std::map<QByteArray, int> askedOfClass;
    for (const QPointer<QWidget> &widget : shown) {
        if (!widget) {
            continue; // a menu asked for before rebuilt the page
        }
        if (auto *label = qobject_cast<QLabel *>(widget.data())) {
            add(PageText::Kind::label, label->text(), label);
        } else if (auto *elided = qobject_cast<vantrelisk::ElidedLabel *>(widget.data())) {
            add(PageText::Kind::label, elided->text(), elided);
        } else if (auto *limited = qobject_cast<vantrelisk::LineLimitedLabel *>(widget.data())) {
            add(PageText::Kind::label, limited->text(), limited);
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget.data())) {
            add(PageText::Kind::button, shownText(button->text()), button, button->isEnabled());
        }
        add(PageText::Kind::accessible, widget->accessibleName(), widget);
        add(PageText::Kind::tooltip, widget->toolTip(), widget);
        if (auto *view = qobject_cast<QAbstractItemView *>(widget.data())) {
            cellTexts(*view, limits, texts);
        }
        // A label's text is read whole above; what it paints is the same, cut into its lines.
        if (!qobject_cast<QLabel *>(widget.data())) {
            for (PageText &painted : paintedTexts(*widget)) {
                texts.push_back(std::move(painted));
            }
        }

        // Its menus: the one its button opens, the actions it offers on a right click, the menu it answers one with.
        if (!widget->isEnabled()) {
            // A disabled widget still gives its texts above, but it takes no input, so its menus
            // are not asked for.
            continue;
        }
        if (auto *push = qobject_cast<QPushButton *>(widget.data()); push && push->menu()) {
            menus.read(push, texts, [&] { push->showMenu(); });
        } else if (auto *tool = qobject_cast<QToolButton *>(widget.data()); tool && tool->menu()) {
            menus.read(tool, texts, [&] { tool->showMenu(); });
        }
        // Opening the button's menu may have run code that deleted the widget.
        if (!widget) {
            continue;
        }
        const Qt::ContextMenuPolicy policy = widget->contextMenuPolicy();
        if (policy == Qt::ActionsContextMenu) {
            // Qt would build this menu from the widget's actions, so it can be read without being
            // shown. addActions() does not take ownership, and the actions outlive the temporary
            // menu.
            QMenu offered;
            offered.addActions(widget->actions());
            MenuReader::keep(offered, widget, texts);
        }
        const bool asks = policy == Qt::CustomContextMenu || (policy == Qt::DefaultContextMenu && oneOfOurs(*widget));
        // The count comes last, so only widgets that would really be asked use up the allowance.
        // With a limit of 3, the counter reads 0, 1 and 2 for the first three of a class and stops
        // the fourth.
        if (asks && !isViewport(*widget) && askedOfClass[typeName(*widget)]++ < limits.contextMenusPerClass) {
            const auto [target, at] = rightClickPlace(*widget);
            menus.read(widget, texts, [target, at] {
                // Sent directly rather than posted, so the handler has run by the time read()
                // looks for menus left open.
                QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
                QCoreApplication::sendEvent(target, &click);
            });
        }
    }
    return texts;
}

}
