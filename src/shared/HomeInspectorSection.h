#pragma once

#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QPointer>
#include <QSettings>
#include <QWidget>

#include "pellanor/core/Setting.h"
#include "pellanor/model/Light.h"
#include "pellanor/model/ResourceType.h"
#include "shared/Theme.h"

class QLabel;
class QScrollArea;

namespace pellanor
{
class BridgeConnection;
}
class QVBoxLayout;

namespace vantrelisk
{

// The title row of an inspector section: chevron, symbol and title across the whole width.
class HomeInspectorSectionHeader final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeInspectorSectionHeader)

public:
    HomeInspectorSectionHeader(QString title, QString symbol, QWidget *parent = nullptr);
    QString title() const { return m_title; } // as shown; text() doubles its "&"
    void setExpanded(bool expanded);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title; // as drawn; text() holds it as a button's text
    QString m_symbol;
    bool m_expanded = false;
};

// A collapsible section of the light inspector. Whether it is collapsed is stored under the caller's key, shared by
// every light; the accessory shows at the end of the title row while the section is open.
class HomeInspectorSection final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeInspectorSection)

public:
    // Takes ownership of `content` and `accessory` (which may be null).
    HomeInspectorSection(const QString &title, const QString &symbol, pellanor::Setting<bool> collapsed,
        QSettings &settings, QWidget *content, QWidget *accessory = nullptr, QWidget *parent = nullptr);

    bool isCollapsed() const { return m_collapsedNow; }
    void toggle(); // flips and stores the flag
    QWidget *content() const { return m_content; }
    HomeInspectorSectionHeader *header() const { return m_header; }

private:
    void apply();

    QString m_title;
    pellanor::Setting<bool> m_collapsed;
    QSettings &m_settings;
    bool m_collapsedNow = false;
    HomeInspectorSectionHeader *m_header = nullptr;
    QWidget *m_accessory = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_content = nullptr;
};

// A short tinted notice: a symbol and a wrapping caption on the tint at low strength.
class HomeBanner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeBanner)

public:
    HomeBanner(QString symbol, Theme::Role tint, const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshIcon();

    QString m_symbol;
    Theme::Role m_tint;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
};

// The scrolling page an inspector lays its sections on: no frame, no sideways scrolling, margins of 16. Returns
// the page's column; `scroll` is the area, for the caller's layout.
QVBoxLayout *homeInspectorPage(QWidget *owner, QScrollArea *&scroll);

// Follows one light for an editor: once per burst of changes to `types`, `light` takes the stored copy (while the
// bridge still holds it) and `refresh` runs. Both live as long as `owner`.
void homeFollowLight(QWidget *owner, pellanor::BridgeConnection &bridge,
    const std::vector<pellanor::ResourceType> &types, pellanor::Light &light, std::function<void()> refresh);

}
