#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPointF>
#include <QRect>
#include <QTextLayout>
#include <QStyledItemDelegate>
#include <QUuid>

namespace vantrelisk
{

// Draws the event table's cells as the style draws them, but shapes each cell's text once: a busy log moves every
// shown row down a few times a second, and laying their texts out again on every move cost more than all else the
// screen does; and a row new to the screen is shaped once, not measured, cut and drawn apart. A cell's text, font, colour and symbol are read from the model the first time it is drawn and kept
// until the model says its row changed; its laid-out line is kept until the column's width changes. Rows are told
// apart by `key`, so a kept line follows its row as rows come and go above it.
class EventLogDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EventLogDelegate)

public:
    using Key = std::function<QUuid(const QModelIndex &)>;

    EventLogDelegate(QAbstractItemModel &model, Key key, QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Forgets every kept cell: the view's font, palette, style or locale changed.
    void forget();
    // Forgets the kept cells of the row told apart by `key`.
    void forgetRow(const QUuid &key) { m_rows.erase(key); }
    // How many cell texts have been laid out so far.
    std::int64_t layouts() const { return m_layouts; }
    // The text the cell was last drawn with (cut short with an ellipsis where it did not fit); empty when it was not.
    QString drawnText(const QModelIndex &index) const;

private:
    struct Cell
    {
        bool read = false;
        QString text;
        QFont font;
        QColor foreground; // invalid: the palette's text colour
        QIcon icon;
        int width = -1; // of the text's area the line was laid out for
        QString shown;
        std::unique_ptr<QTextLayout> line; // shaped once: drawing it again shapes nothing
    };
    struct Hash
    {
        std::size_t operator()(const QUuid &id) const { return qHash(id); }
    };

    void forgetRows(int first, int last);

    QAbstractItemModel &m_model;
    Key m_key;
    mutable std::unordered_map<QUuid, std::vector<Cell>, Hash> m_rows;
    mutable std::int64_t m_layouts = 0;
};

}
