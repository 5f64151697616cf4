/*
 * Builds the two-column frame in two stages. The constructor makes the bar's layout and two
 * columns that have no parent yet, so a page can fill them through the accessors at its own pace.
 * `finish` then makes the composer, nests the columns in a scroll area under the bar and returns
 * the composer for the page to wire up. It has to run once for each frame: before it the columns
 * belong to no widget, and a second call would try to lay out the same page again.
 */
#include "features/scenes/create/SceneComposerPage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "features/scenes/ScenePageParts.h"
#include "features/scenes/ScenesModel.h"
#include "features/scenes/create/ScenePaletteComposer.h"
#include "shared/Theme.h"

using namespace Qt::StringLiterals;

namespace vantrelisk
{

namespace
{

QVBoxLayout *column(QWidget *widget, int minimumWidth, int maximumWidth, int spacing)
{
    // The layout is installed on `widget`, which then owns it, so the caller can keep the plain
    // pointer as long as the widget lives.
    widget->setMinimumWidth(minimumWidth);
    widget->setMaximumWidth(maximumWidth);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}

SceneComposerPage::SceneComposerPage(QWidget &page, ScenesModel &model, pellanor::BridgeConnection &bridge,
    const QString &title, int controlsMaximumWidth, int controlsSpacing)
    : m_page(page)
    , m_model(model)
    , m_bridge(bridge)
{
    // Nothing joins the page before `finish`: widgets join it in the order they are put on it.
    // These pages have always had Back right against the title.
    m_bar = sceneTopBar(page, model, title, 0).layout;

    m_left = new QWidget;
    m_controls = column(m_left, 320, controlsMaximumWidth, controlsSpacing);

    m_right = new QWidget;
    m_scene = column(m_right, 360, 560, 14);
    auto *sceneHeading = new QLabel(u"Scene"_s);
    sceneHeading->setFont(textFont(TextStyle::title3, QFont::Bold));
    m_scene->addWidget(sceneHeading);
}

ScenePaletteComposer *SceneComposerPage::finish()
{
    auto *outer = new QVBoxLayout(&m_page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(m_bar);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(24);
    // The stretch goes in after the page's own widgets and holds them at the top; a widget added
    // to the column later would land below it.
    m_controls->addStretch(1);
    row->addWidget(m_left, 0);
    auto *composer = new ScenePaletteComposer(m_model, m_bridge);
    m_scene->addWidget(composer);
    m_scene->addStretch(1);
    // Spare width goes to this column, the only one with a stretch factor, until it reaches its
    // maximum of 560.
    row->addWidget(m_right, 1);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    return composer;
}

}
