#pragma once

#include <optional>
#include <vector>

#include <QPersistentModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAbstractScrollArea;
class QScrollBar;
class QWidget;

namespace vantrelisk
{

// A widget's place below `root`, one step per level: its object name, or its class and its rank among the
// siblings of that class. A widget made again in the same place has the same path.
QStringList placePath(const QWidget &root, const QWidget &widget);
// The visible widget at that place below `root`, or null.
QWidget *widgetAtPlace(QWidget &root, const QStringList &path);

// What the user is at in a scroll area: the focused control where it shows, else the deepest widget at the top edge
// (each of its ancestors in the scrolled content too, outermost first, for when the deeper ones are made anew), or a
// list's row at its top, and how far below that edge each starts. Places are below `root`.
struct ScrollAnchor
{
    struct Step
    {
        QPointer<QWidget> widget;
        QStringList path;
        int offset = 0;
    };
    std::vector<Step> steps;
    QPersistentModelIndex row;
    QStringList rowKey; // its texts and its parents', for finding it again once the list was reset
    int rowNumber = 0; // where it was, for a list that scrolls by rows
    int rowOffset = 0;
};
ScrollAnchor anchorOf(QWidget &root, QAbstractScrollArea &area);
// The vertical scroll that puts the anchor's deepest widget still there (or its row) where it was, or none.
std::optional<int> anchoredScroll(QWidget &root, QAbstractScrollArea &area, const ScrollAnchor &anchor);

// What the user is at while a view empties, refills or changes `root` in place: the scroll of every scroll area around
// it and in it (itself included), held by what shows at its top edge so that content coming or going above stays out
// of the user's way, the focused control in it and the text typed there, each found again by its place when it was
// made anew, or the control after it when it went. Taken when made, put back when it goes and once more when the new contents are shown and laid out.
// Rebuilds one after another in one turn keep what the user was at before the first. A view that is not shown keeps
// nothing.
class KeptPlace final
{
public:
    explicit KeptPlace(QWidget &root);
    ~KeptPlace();
    KeptPlace(const KeptPlace &) = delete;
    KeptPlace &operator=(const KeptPlace &) = delete;

private:
    class Pending;
    struct Scroll
    {
        QPointer<QAbstractScrollArea> area; // one around `root`, which the rebuild leaves
        QStringList path; // one inside it, which the rebuild may make again
        int vertical = 0;
        int horizontal = 0;
        ScrollAnchor anchor;
    };
    struct Held
    {
        std::vector<Scroll> scrolls;
        QPointer<QWidget> focus;
        QStringList focusPath;
        std::vector<QStringList> successors; // the controls after it, then the one before, for when it went
        bool typing = false; // the focus was a field the user had typed in
        QString typed;
        int cursor = 0;
    };

    // `left` are scroll areas something else scrolled since the place was taken: they stay where that put them.
    // `laidOut`: the new contents have their places, so what the user read can be found there.
    static void putBack(QWidget &root, const Held &held, const std::vector<QAbstractScrollArea *> &left = {},
        bool focusLeft = false, bool laidOut = false);

    QPointer<QWidget> m_root;
    QPointer<QObject> m_pending; // an earlier rebuild's of this turn, while this one runs
    Held m_held;
};

}
