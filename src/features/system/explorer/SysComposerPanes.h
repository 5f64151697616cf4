#pragma once

#include <optional>

#include <QString>
#include <QWidget>

#include "shared/Theme.h"

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QStackedWidget;
class QStandardItemModel;
class QTableWidget;
class QToolButton;

namespace vantrelisk
{

class AppModel;
class BusyIndicator;
class MoreMenu;
class SysCodeView;
class SysJSONText;
class SysJSONViewer;
class SysRequestComposer;
struct SysAPIResponse;

// "/clip/v2", "/api/‹key›" (never the key itself) or nothing for Raw.
QString sysPathPrefix(int apiIndex);
Theme::Role sysStatusRole(int status);
// "1 item", "0 items", "12 items"; absent unless the answer has a "data" array.
std::optional<QString> sysItemCount(const SysAPIResponse &response);
// Levels the tree opens: 2 for a list or a "data" list of more than one, else 4.
int sysExpandDepth(const SysAPIResponse &response);

// The composer's upper right pane: interface, method, path with completion, Send, the More menu and the body.
class SysRequestPane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysRequestPane)

public:
    explicit SysRequestPane(SysRequestComposer &composer, QWidget *parent = nullptr);

    QComboBox *apiPicker() const { return m_api; }
    QComboBox *methodPicker() const { return m_method; }
    QLineEdit *pathField() const { return m_path; }
    QLabel *prefix() const { return m_prefix; }
    QPushButton *sendButton() const { return m_send; }
    QCompleter *completer() const { return m_completer; }
    QStandardItemModel *completions() const { return m_completions; }
    QWidget *bodySection() const { return m_bodySection; }
    QLabel *bodyStatus() const { return m_bodyStatus; }
    QPushButton *formatButton() const { return m_format; }
    SysCodeView *bodyEditor() const { return m_body; }
    MoreMenu *moreMenu() const { return m_more; }
    QToolButton *templatesButton() const { return m_templates; }

    void copyCurl(bool includeKey);
    void refillCompletions(const QString &path);

signals:
    void saveRequested();

private:
    void showDraft();
    void showSending();
    void fillTemplates();

    SysRequestComposer &m_composer;
    QComboBox *m_api;
    QComboBox *m_method;
    QLabel *m_prefix;
    QLineEdit *m_path;
    QCompleter *m_completer;
    QStandardItemModel *m_completions;
    QPushButton *m_send;
    BusyIndicator *m_busy;
    QStackedWidget *m_sendStack;
    MoreMenu *m_more;
    QWidget *m_bodySection;
    QLabel *m_bodyStatus;
    QToolButton *m_templates;
    QPushButton *m_format;
    SysCodeView *m_body;
    bool m_showing = false;
};

// The composer's lower right pane: the answer's status, time, size, items, errors and body or headers; the failure
// of the last send; or an invitation to compose.
class SysResponsePane final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SysResponsePane)

public:
    SysResponsePane(SysRequestComposer &composer, AppModel &model, QSettings &settings, QWidget *parent = nullptr);

    enum class Content
    {
        compose,
        failure,
        answer
    };
    Content content() const;
    QWidget *answer() const { return m_answer; }
    bool showsHeaders() const { return m_headersTab; }
    void setShowsHeaders(bool headers);
    QTableWidget *headerTable() const { return m_headerTable; }
    SysJSONViewer *viewer() const { return m_viewer; }
    SysJSONText *textView() const { return m_text; }
    // Writes the body as received to `path`; the reason on failure.
    std::optional<QString> saveBody(const QString &path) const;

private:
    void showResponse();
    void showTab();
    void askWhereToSave();

    SysRequestComposer &m_composer;
    AppModel &m_model;
    QSettings &m_settings;
    QStackedWidget *m_stack;
    QWidget *m_compose;
    QWidget *m_failure = nullptr;
    QWidget *m_answer = nullptr;
    QTableWidget *m_headerTable = nullptr;
    SysJSONViewer *m_viewer = nullptr;
    SysJSONText *m_text = nullptr;
    QStackedWidget *m_body = nullptr;
    QToolButton *m_bodyTab = nullptr;
    QToolButton *m_headerTab = nullptr;
    bool m_headersTab = false;
};

}
