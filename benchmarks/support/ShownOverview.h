#pragma once

#include <memory>

#include <QCoreApplication>
#include <QScrollArea>
#include <QWidget>

#include "features/home/overview/OverviewView.h"
#include "shell/ScreenContext.h"
#include "support/ScreenBench.h"

namespace vantrelisk::bench
{

// The Overview put into a shown window as the section host shows it, all its widgets included, with the first paint
// of what its viewport shows done.
struct ShownOverview
{
    QWidget window;
    std::unique_ptr<OverviewView> view;

    explicit ShownOverview(const ScreenContext &context)
    {
        window.resize(1280, 900);
        window.show();
        QCoreApplication::processEvents();
        view = std::make_unique<OverviewView>(context);
        auto *scroll = view->findChild<QScrollArea *>(QStringLiteral("overviewDashboard"));
        QWidget *page = scroll ? scroll->widget() : nullptr;
        showInWindowUntilPainted(window, *view, page ? static_cast<QObject &>(*page) : *view);
        for (int turn = 0; turn < 20; ++turn) {
            QCoreApplication::processEvents();
        }
    }
};

}
