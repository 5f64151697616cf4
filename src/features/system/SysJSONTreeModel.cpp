/*
 * Serves a JSON value to a view as a tree of nodes, each created when its parent is first asked
 * for rows. Indexes carry raw node pointers, and nodes point into the JSON value held by the
 * model, so replacing either happens inside a model reset. An unseen top node stands for the
 * invalid index and holds the root as its one child, which lets index() and rowCount() treat the
 * root like other rows. Expansion lives in the nodes; the view reads it through ExpandedRole or
 * isExpanded().
 */
#include "features/system/SysJSONTreeModel.h"

#include <QHash>

#include "features/system/SysJSON.h"

using namespace Qt::StringLiterals;
using pellanor::JSONValue;

namespace vantrelisk
{

struct SysJSONTreeModel::Node
{
    Node *parent = nullptr;
    int row = 0;
    int depth = 0;
    std::optional<QString> key;
    QString path;
    // Points into the model's value and isn't owned; null only in the unseen top node, so code
    // that reads it must rule out the invalid index first.
    const JSONValue *value = nullptr;
    bool expanded = false;
    // Tells a node whose children were already made from one not asked yet; an empty child list
    // alone can't.
    bool built = false;
    std::vector<std::unique_ptr<Node>> children;
};

SysJSONTreeModel::SysJSONTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_value(std::make_unique<const JSONValue>())
{
    m_top = makeRoot();
}

SysJSONTreeModel::~SysJSONTreeModel() = default;

// The top is marked built so that build() never touches its null value. The root gets the depth
// rule by hand at depth 0: with expandDepth 2, depths 0 and 1 start open and depth 2 closed.
std::unique_ptr<SysJSONTreeModel::Node> SysJSONTreeModel::makeRoot() const
{
    auto top = std::make_unique<Node>();
    top->built = true;
    top->expanded = true;
    top->depth = -1;
    auto root = std::make_unique<Node>();
    root->parent = top.get();
    root->value = m_value.get();
    root->expanded = 0 < m_context.expandDepth;
    top->children.push_back(std::move(root));
    return top;
}

// Copies flags from the old tree to the new one, pairing children by label, not by row, so a key
// that moved keeps its state. It descends only through old nodes that were open and built; below
// the others, new nodes keep the depth rule. If old siblings share a label, the last one counts.
void SysJSONTreeModel::carry(const Node &old, Node &fresh, const SysJSONTreeModel &model)
{
    fresh.expanded = old.expanded;
    if (!old.expanded || !old.built || !SysJSONNode::isContainer(*fresh.value)) {
        return;
    }
    // The children must exist before flags can be copied to them; build() gives them the depth
    // rule, which stays where no label matches.
    model.build(fresh);
    QHash<QString, const Node *> byLabel;
    for (const auto &child : old.children) {
        byLabel.insert(*child->key, child.get());
    }
    for (const auto &child : fresh.children) {
        if (const Node *match = byLabel.value(*child->key)) {
            carry(*match, *child, model);
        }
    }
}

// The old tree and value are held in locals until carry() has read the flags. The JSON value sits
// on the heap, so its address stays fixed while nodes point into it.
void SysJSONTreeModel::setValue(JSONValue value)
{
    beginResetModel();
    const std::unique_ptr<Node> oldTop = std::move(m_top);
    const std::unique_ptr<const JSONValue> oldValue = std::move(m_value); // old nodes point into it
    m_value = std::make_unique<const JSONValue>(std::move(value));
    m_top = makeRoot();
    carry(*oldTop->children.front(), *m_top->children.front(), *this);
    endResetModel();
}

// Unlike setValue(), this carries no flags over: a new context may bring a new expandDepth, so
// expansion starts afresh.
void SysJSONTreeModel::setContext(SysJSONTreeContext context)
{
    beginResetModel();
    m_context = std::move(context);
    m_top = makeRoot();
    endResetModel();
}

// Makes one level of children and runs once per node. It is const, yet changes the node, because
// const methods such as rowCount() trigger it.
void SysJSONTreeModel::build(Node &node) const
{
    if (node.built) {
        return;
    }
    node.built = true;
    int row = 0;
    for (SysJSONNode::Child &child : SysJSONNode::children(*node.value, node.path)) {
        auto created = std::make_unique<Node>();
        created->parent = &node;
        created->row = row++;
        created->depth = node.depth + 1;
        created->key = std::move(child.label);
        created->path = std::move(child.path);
        created->value = child.value;
        created->expanded = created->depth < m_context.expandDepth;
        node.children.push_back(std::move(created));
    }
}

SysJSONTreeModel::Node *SysJSONTreeModel::node(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_top.get();
}

bool SysJSONTreeModel::isExpanded(const QModelIndex &index) const
{
    return index.isValid() && node(index)->expanded;
}

// Visits only nodes already built; those built later get the same rule from build().
void SysJSONTreeModel::resetBelow(Node &node)
{
    for (const auto &child : node.children) {
        child->expanded = child->depth < m_context.expandDepth;
        resetBelow(*child);
    }
}

void SysJSONTreeModel::setExpanded(const QModelIndex &index, bool expanded)
{
    Node *target = node(index);
    if (!index.isValid() || target->expanded == expanded) {
        return;
    }
    target->expanded = expanded;
    if (!expanded) {
        resetBelow(*target);
    }
    // Announces this row alone. Descendants whose flags were reset are not reported, so a view has
    // to read them again when the row reopens.
    emit dataChanged(index, index, { ExpandedRole });
}

const JSONValue *SysJSONTreeModel::nodeValue(const QModelIndex &index) const
{
    return index.isValid() ? node(index)->value : nullptr;
}

std::optional<pellanor::ResourceRef> SysJSONTreeModel::reference(const QModelIndex &index) const
{
    const JSONValue *value = nodeValue(index);
    return value ? SysJSON::ref(*value) : std::nullopt;
}

std::optional<SysJSONNode::RefLink> SysJSONTreeModel::refLink(const QModelIndex &index) const
{
    const auto ref = reference(index);
    return ref ? SysJSONNode::refLink(*ref, m_context) : std::nullopt;
}

std::optional<SysJSONNode::Scalar> SysJSONTreeModel::scalar(const QModelIndex &index) const
{
    const JSONValue *value = nodeValue(index);
    return value ? SysJSONNode::scalar(*value) : std::nullopt;
}

std::vector<SysJSONNode::MenuEntry> SysJSONTreeModel::menu(const QModelIndex &index) const
{
    const Node *target = node(index);
    return index.isValid() ? SysJSONNode::menu(*target->value, target->path, m_context)
                           : std::vector<SysJSONNode::MenuEntry> {};
}

QModelIndex SysJSONTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0) {
        return {};
    }
    // An invalid parent gives the unseen top node here, whose only row is the root.
    Node *owner = node(parent);
    build(*owner);
    if (row >= int(owner->children.size())) {
        return {};
    }
    return createIndex(row, 0, owner->children[std::size_t(row)].get());
}

QModelIndex SysJSONTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid()) {
        return {};
    }
    Node *owner = node(child)->parent;
    // The top node must never leak out as an index; the root reports no parent instead.
    if (owner == m_top.get()) {
        return {};
    }
    return createIndex(owner->row, 0, owner);
}

int SysJSONTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0) {
        return 0;
    }
    Node *owner = node(parent);
    build(*owner);
    return int(owner->children.size());
}

int SysJSONTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// Answers from the JSON itself, so asking whether a row can open doesn't build its children.
bool SysJSONTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (parent.column() > 0) {
        return false;
    }
    if (!parent.isValid()) {
        return true;
    }
    const JSONValue *value = node(parent)->value;
    if (const auto *array = value->asArray()) {
        return !array->empty();
    }
    const auto *object = value->asObject();
    return object && !object->empty();
}

// The display text joins the same pieces the delegate paints, in the same order: key, then scalar,
// or summary with a link or preview. A reference without a link gets no preview in either place.
// PreviewRole itself makes no such check, so its callers must.
QVariant SysJSONTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    const Node *target = node(index);
    const JSONValue &value = *target->value;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        QString text = target->key ? *target->key + u": "_s : QString();
        if (const auto scalarValue = SysJSONNode::scalar(value)) {
            return QString(text + scalarValue->text);
        }
        text += SysJSONNode::summary(value);
        if (const auto link = refLink(index)) {
            text += u' ' + link->text;
        } else if (!reference(index)) {
            if (const auto preview = SysJSONNode::preview(value, m_context)) {
                text += u' ' + *preview;
            }
        }
        return text;
    }
    case KeyRole:
        return target->key ? QVariant(*target->key) : QVariant();
    case PathRole:
        return target->path;
    case DepthRole:
        return target->depth;
    case ContainerRole:
        return SysJSONNode::isContainer(value);
    case ExpandedRole:
        return target->expanded;
    case SummaryRole:
        return SysJSONNode::summary(value);
    case PreviewRole: {
        const auto preview = SysJSONNode::preview(value, m_context);
        return preview ? QVariant(*preview) : QVariant();
    }
    default:
        return {};
    }
}

Qt::ItemFlags SysJSONTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    Qt::ItemFlags result = Qt::ItemIsEnabled;
    if (!SysJSONNode::isContainer(*node(index)->value)) {
        result |= Qt::ItemIsEditable; // a read-only field over the value lets the user select its text
    }
    return result;
}

}
