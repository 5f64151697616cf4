#pragma once

#include <any>
#include <functional>
#include <map>
#include <string>
#include <utility>

class QWidget;

namespace vantrelisk
{

// What the user chose on a page (its filters, its search, its selection), kept by the application model for the
// run under the bridge and the page's name, so a page made again when the user comes back shows it as it was left.
// Each page keeps one value of its own type. Main thread.
class PageMemory final
{
public:
    // The value the page kept for this bridge, if it kept one of this type.
    template <typename T> const T *recall(const std::string &bridgeID, const std::string &page) const
    {
        const auto found = m_kept.find({ bridgeID, page });
        return found == m_kept.end() ? nullptr : std::any_cast<T>(&found->second);
    }

    template <typename T> void keep(const std::string &bridgeID, const std::string &page, T value)
    {
        m_kept.insert_or_assign({ bridgeID, page }, std::any(std::move(value)));
    }

    void forget(const std::string &bridgeID); // the bridge went: what its pages kept goes too

private:
    std::map<std::pair<std::string, std::string>, std::any> m_kept;
};

// Calls `keep` each time `page` is hidden: leaving a section hides its page before the next one is made. Called from
// the page's own constructor, the most derived one.
void keepOnLeaving(QWidget *page, std::function<void()> keep);

}
