#pragma once

#include <functional>
#include <vector>

#include <QFrame>
#include <QStringList>

#include "pellanor/model/ResourceRef.h"

class QTreeWidget;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class ListFooter;

// Ticking a target appends it; unticking removes every copy of it, the rest keeping their order.
std::vector<pellanor::ResourceRef> toggledTargets(
    std::vector<pellanor::ResourceRef> selection, const pellanor::ResourceRef &target, bool on);
QString chosenText(std::size_t count); // "Nothing chosen", "3 chosen"

// The rooms, zones and lights effects can play on, each with a checkbox, and a footer to clear the choice.
class EffectTargetList final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EffectTargetList)

public:
    EffectTargetList(pellanor::BridgeConnection &bridge, std::vector<pellanor::ResourceRef> selection,
        QWidget *parent = nullptr);
    const std::vector<pellanor::ResourceRef> &selection() const { return m_selection; }
    QTreeWidget *tree() const { return m_tree; }

signals:
    void selectionEdited(const std::vector<pellanor::ResourceRef> &selection);

protected:
    void changeEvent(QEvent *event) override;

private:
    void fill();
    void refreshFooter();

    pellanor::BridgeConnection &m_bridge;
    std::vector<pellanor::ResourceRef> m_selection;
    QTreeWidget *m_tree;
    ListFooter *m_footer;
    QWidget *m_clear;
    QStringList m_shown; // the rows as listed, to rebuild only when they change
    bool m_filling = false;
};

}
