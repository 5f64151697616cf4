#pragma once

#include <vector>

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

// What the user is at while a view empties and refills `root`: the scroll of every scroll area around it and in
// it (itself included), the focused control in it and the text typed there, each found again by its place when it was
// made anew. Taken when made, put back when it goes and once more when the new contents are shown and laid out.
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
    };
    struct Held
    {
        std::vector<Scroll> scrolls;
        QPointer<QWidget> focus;
        QStringList focusPath;
        bool typing = false; // the focus was a field the user had typed in
        QString typed;
        int cursor = 0;
    };

    // `left` are scroll areas something else scrolled since the place was taken: they stay where that put them.
    static void putBack(
        QWidget &root, const Held &held, const std::vector<QAbstractScrollArea *> &left = {}, bool focusLeft = false);

    QPointer<QWidget> m_root;
    QPointer<QObject> m_pending; // an earlier rebuild's of this turn, while this one runs
    Held m_held;
};

}
