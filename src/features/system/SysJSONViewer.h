#pragma once

#include <QSettings>
#include <QWidget>

#include "features/system/SysJSONNode.h"
#include "pellanor/core/Setting.h"

class QStackedWidget;
class QToolButton;

namespace vantrelisk
{

class SysJSONText;
class SysJSONTree;

namespace settings
{
// "tree" shows the tree; any other value the text form. Shared by every JSON viewer, now and in later runs.
inline const pellanor::Setting<QString> jsonViewerMode { QStringLiteral("sys.jsonViewer.mode"),
    QStringLiteral("tree") };
}

// One JSON value under a toolbar that switches between the tree and the coloured text, and copies the JSON.
class SysJSONViewer final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysJSONViewer)

public:
    // `store` is the running profile's settings and must outlive the viewer.
    SysJSONViewer(pellanor::JSONValue value, SysJSONTreeContext context, QSettings &store, QWidget *parent = nullptr);
    ~SysJSONViewer() override;

    void setValue(pellanor::JSONValue value);
    QString mode() const;
    void setMode(const QString &mode); // writes the setting; every viewer on the same store follows

    SysJSONTree *tree() const { return m_tree; } // null until the tree is first shown
    SysJSONText *text() const { return m_text; } // null until the text is first shown

private:
    void showMode();

    pellanor::JSONValue m_value;
    SysJSONTreeContext m_context;
    QSettings &m_store;
    QToolButton *m_treeButton;
    QToolButton *m_textButton;
    QStackedWidget *m_stack;
    SysJSONTree *m_tree = nullptr;
    SysJSONText *m_text = nullptr;
    bool m_treeStale = false;
    bool m_textStale = false;
};

}
