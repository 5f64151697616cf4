#pragma once

#include <QStyledItemDelegate>

namespace vantrelisk
{

class SysJSONTreeModel;

// Draws one row of the JSON tree: the chevron's place, the key label, then the value or the container's summary
// with its preview or reference. The same layout answers hit tests, so clicks land where the parts are drawn.
class SysJSONTreeDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysJSONTreeDelegate)

public:
    struct Layout
    {
        QRectF chevron;
        QRectF key; // key text followed by ":"
        QRectF value; // the scalar text
        QRectF summary;
        QRectF extra; // preview, link or "→ name" text
        QRectF header; // everything the header shows, gaps included
        QStringList lines; // the scalar's lines
    };

    SysJSONTreeDelegate(const SysJSONTreeModel *model, QObject *parent);

    Layout layout(const QStyleOptionViewItem &option, const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    const SysJSONTreeModel *m_model;
};

}
