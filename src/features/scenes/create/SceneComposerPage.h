#pragma once

class QHBoxLayout;
class QString;
class QVBoxLayout;
class QWidget;

namespace pellanor
{
class BridgeConnection;
}

namespace vantrelisk
{

class ScenePaletteComposer;
class ScenesModel;

// The frame of the pages whose lower half is the palette composer (the harmony and image pages): a bar with Back
// (Close in a sheet) and the title, then, scrolling, the page's own column beside the "Scene" column, which ends
// in the composer. The page fills the three places it hands out, then calls `finish`, which puts the frame on
// the page in reading order, so the keyboard goes through the bar, the page's column and then the composer.
class SceneComposerPage final
{
public:
    // The page's column is at least 320 points wide and at most `controlsMaximumWidth`.
    SceneComposerPage(QWidget &page, ScenesModel &model, pellanor::BridgeConnection &bridge, const QString &title,
        int controlsMaximumWidth, int controlsSpacing);

    QHBoxLayout *bar() const { return m_bar; } // the page's own buttons go after the title
    QVBoxLayout *controls() const { return m_controls; } // the page's column, top down
    QVBoxLayout *scene() const { return m_scene; } // under the "Scene" heading, above the composer

    ScenePaletteComposer *finish();

private:
    QWidget &m_page;
    ScenesModel &m_model;
    pellanor::BridgeConnection &m_bridge;
    QHBoxLayout *m_bar = nullptr;
    QWidget *m_left = nullptr;
    QVBoxLayout *m_controls = nullptr;
    QWidget *m_right = nullptr;
    QVBoxLayout *m_scene = nullptr;
};

}
