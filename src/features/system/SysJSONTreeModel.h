#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QAbstractItemModel>

#include "features/system/SysJSONNode.h"

namespace vantrelisk
{

// The nodes of one JSON value as a one-column tree, built lazily as they are asked for. Each node keeps its own
// expanded flag, which starts as depth < expandDepth; the view follows the flags.
class SysJSONTreeModel final : public QAbstractItemModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysJSONTreeModel)

public:
    enum Role
    {
        KeyRole = Qt::UserRole + 1, // QString, null for the root
        PathRole,
        DepthRole,
        ContainerRole,
        ExpandedRole,
        SummaryRole,
        PreviewRole, // QString, null when there is none
    };

    explicit SysJSONTreeModel(QObject *parent = nullptr);
    ~SysJSONTreeModel() override;

    // A node whose parent still shows a child with the same label keeps its expanded flag.
    void setValue(pellanor::JSONValue value);
    const pellanor::JSONValue &value() const { return *m_value; }
    void setContext(SysJSONTreeContext context);
    const SysJSONTreeContext &context() const { return m_context; }

    bool isExpanded(const QModelIndex &index) const;
    // Collapsing forgets the flags below: expanded again, the descendants start afresh from the depth rule.
    void setExpanded(const QModelIndex &index, bool expanded);

    const pellanor::JSONValue *nodeValue(const QModelIndex &index) const;
    std::optional<pellanor::ResourceRef> reference(const QModelIndex &index) const;
    std::optional<SysJSONNode::RefLink> refLink(const QModelIndex &index) const;
    std::optional<SysJSONNode::Scalar> scalar(const QModelIndex &index) const;
    std::vector<SysJSONNode::MenuEntry> menu(const QModelIndex &index) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    struct Node;

    Node *node(const QModelIndex &index) const;
    void build(Node &node) const;
    void resetBelow(Node &node);
    static void carry(const Node &old, Node &fresh, const SysJSONTreeModel &model);
    std::unique_ptr<Node> makeRoot() const;

    std::unique_ptr<const pellanor::JSONValue> m_value;
    SysJSONTreeContext m_context;
    std::unique_ptr<Node> m_top; // holds the root node as its only child
};

}
