#include "shell/PageMemory.h"

#include <typeindex>
#include <typeinfo>

#include <QEvent>
#include <QWidget>

namespace vantrelisk
{

namespace
{

class LeavingWatch final : public QObject
{
public:
    LeavingWatch(QWidget *page, std::function<void()> keep)
        : QObject(page)
        , m_keep(std::move(keep))
        , m_pageType(typeid(*page))
    {
        page->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A window deleted while shown is hidden by QWidget's destructor, when the page's own members are gone:
        // its type then reads as a base, and there is nothing left to keep.
        if (event->type() == QEvent::Hide && watched == parent() && std::type_index(typeid(*watched)) == m_pageType) {
            m_keep();
        }
        return false;
    }

private:
    std::function<void()> m_keep;
    const std::type_index m_pageType;
};

}

void PageMemory::forget(const std::string &bridgeID)
{
    std::erase_if(m_kept, [&](const auto &kept) { return kept.first.first == bridgeID; });
}

void keepOnLeaving(QWidget *page, std::function<void()> keep)
{
    new LeavingWatch(page, std::move(keep));
}

}
