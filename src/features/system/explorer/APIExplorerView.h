#pragma once

#include <QWidget>

#include "shell/ScreenContext.h"

class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace vantrelisk
{

class SysExplorerStore;
class SysRequestComposerView;
class SysResourceBrowser;

// The API explorer section: a tool row with the title, the Request/Resources control and the search field, over
// the request composer or the resource browser. Switching modes builds the other view afresh.
class APIExplorerView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(APIExplorerView)

public:
    APIExplorerView(const ScreenContext &context, SysExplorerStore &store, QWidget *parent = nullptr);

    QLineEdit *searchField() const { return m_search; }
    QToolButton *requestMode() const { return m_request; }
    QToolButton *resourcesMode() const { return m_resources; }
    SysRequestComposerView *composer() const { return m_composer; } // null in resources mode
    SysResourceBrowser *browser() const { return m_browser; } // null in request mode

private:
    void showMode();

    ScreenContext m_context;
    SysExplorerStore &m_store;
    QLineEdit *m_search;
    QToolButton *m_request;
    QToolButton *m_resources;
    QVBoxLayout *m_layout;
    QWidget *m_content = nullptr;
    SysRequestComposerView *m_composer = nullptr;
    SysResourceBrowser *m_browser = nullptr;
};

}
