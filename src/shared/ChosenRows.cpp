#include "shared/ChosenRows.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTimer>

#include "shared/Theme.h"

namespace vantrelisk
{

namespace
{

class ChosenRowKeeper final : public QObject
{
public:
    explicit ChosenRowKeeper(QAbstractItemView *view)
        : QObject(view)
        , m_view(view)
    {
        m_apply.setSingleShot(true);
        m_apply.setInterval(0);
        connect(&m_apply, &QTimer::timeout, this, &ChosenRowKeeper::apply);
        view->viewport()->installEventFilter(this);
        follow();
        apply();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded: // a row's widget, set after its row
            m_apply.start();
            break;
        case QEvent::PaletteChange: // at once, so the rows are drawn for the new palette
            apply();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The view may be handed a new model, and with it a new selection model.
    void follow()
    {
        if (m_view->selectionModel() == m_selection) {
            return;
        }
        if (m_selection) {
            disconnect(m_selection, nullptr, this, nullptr);
        }
        m_selection = m_view->selectionModel();
        if (m_selection) {
            connect(m_selection, &QItemSelectionModel::selectionChanged, this, &ChosenRowKeeper::apply);
            connect(m_selection, &QItemSelectionModel::modelChanged, this, [this] { m_apply.start(); });
        }
    }

    void apply()
    {
        follow();
        const QAbstractItemModel *model = m_view->model();
        if (!model) {
            return;
        }
        const QPalette around = m_view->viewport()->palette();
        const QPalette chosen = chosenRowPalette(around);
        const auto walk = [&](const auto &self, const QModelIndex &parent) -> void {
            for (int row = 0, rows = model->rowCount(parent); row < rows; ++row) {
                for (int column = 0, columns = model->columnCount(parent); column < columns; ++column) {
                    const QModelIndex index = model->index(row, column, parent);
                    if (QWidget *widget = m_view->indexWidget(index)) {
                        const bool selected = m_selection && m_selection->isSelected(index);
                        // Nothing of its own unchosen: the view's.
                        widget->setPalette(selected ? chosen : QPalette());
                    }
                    if (column == 0 && model->hasChildren(index)) {
                        self(self, index);
                    }
                }
            }
        };
        walk(walk, QModelIndex());
    }

    QAbstractItemView *m_view;
    QPointer<QItemSelectionModel> m_selection;
    QTimer m_apply;
};

}

void showChosen(QWidget *row, bool chosen)
{
    const QWidget *around = row->parentWidget();
    // Nothing of its own unchosen: the parent's.
    row->setPalette(chosen && around ? chosenRowPalette(around->palette()) : QPalette());
}

QColor chosenRowMark(const QColor &colour, const QPalette &palette)
{
    // A margin above the least: a symbol's thin strokes reach their full colour in few pixels.
    return readableOn(colour, selectionFill(palette), Theme::minimumSymbolContrast + 0.3);
}

QIcon chosenRowIcon(const QIcon &icon, QSize size, double devicePixelRatio, const QPalette &palette)
{
    if (icon.isNull() || size.isEmpty()) {
        return icon;
    }
    const QPixmap pixmap = icon.pixmap(size, devicePixelRatio);
    const QRgb fill = selectionFill(palette).rgba();
    // Asked on every paint of a chosen row's cells.
    static QHash<QPair<qint64, QRgb>, QIcon> known;
    const QPair<qint64, QRgb> key(pixmap.cacheKey(), fill);
    if (const auto found = known.constFind(key); found != known.constEnd()) {
        return *found;
    }
    if (known.size() >= 256) {
        known.clear();
    }
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
        }
    }
    // One colour where the picture shows (its smoothed edges aside), or it is a picture and left as it is.
    QColor ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) * 2 <= strongest) {
                continue;
            }
            const QColor here = QColor::fromRgb(qRed(pixel), qGreen(pixel), qBlue(pixel));
            if (!ink.isValid()) {
                ink = here;
            } else if (std::abs(here.red() - ink.red()) > 12 || std::abs(here.green() - ink.green()) > 12
                || std::abs(here.blue() - ink.blue()) > 12) {
                return *known.insert(key, icon);
            }
        }
    }
    if (!ink.isValid()) {
        return *known.insert(key, icon);
    }
    ink.setAlpha(strongest);
    const QColor held = chosenRowMark(ink, palette);
    // The held colour at full strength: a faint symbol on the fill is the fault being mended.
    const double lift = 255.0 / std::max(strongest, 1);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = std::min(255, int(std::lround(qAlpha(line[x]) * lift)));
            line[x] = qRgba(held.red(), held.green(), held.blue(), alpha);
        }
    }
    QPixmap recoloured = QPixmap::fromImage(image);
    recoloured.setDevicePixelRatio(pixmap.devicePixelRatio());
    // Chosen, a view draws an icon in its selected mode, which styles wash with the highlight unless it is given.
    QIcon shown;
    shown.addPixmap(recoloured, QIcon::Normal);
    shown.addPixmap(recoloured, QIcon::Selected);
    return *known.insert(key, shown);
}

void keepChosenRowWidgets(QAbstractItemView *view)
{
    // The keeper has no meta-object of its own, so a typed child search would take any child for it.
    for (QObject *child : view->children()) {
        if (dynamic_cast<ChosenRowKeeper *>(child)) {
            return;
        }
    }
    new ChosenRowKeeper(view);
}

}
