/*
 * Keeps the concrete panel classes away from callers: three functions build pages as BaseView, and
 * two reach panel-specific operations by casting back. Those two need the page built by the
 * matching function; with another page, debug builds assert and nothing is done.
 */
#include "app/shell/ViewFactory.h"

#include "app/panels/FilePanel.h"
#include "app/panels/HomePanel.h"
#include "app/panels/MenusPanel.h"

std::unique_ptr<BaseView> CreateHomeView(ViewHost& host)
{
    return std::make_unique<HomePanel>(host);
}

std::unique_ptr<BaseView> CreateBrowserView(ViewHost& host)
{
    return std::make_unique<FilePanel>(host);
}

std::unique_ptr<BaseView> CreateSettingsView(ViewHost& host)
{
    return std::make_unique<MenusPanel>(host);
}

bool BrowserGoUp(BaseView& browser)
{
    auto* files = dynamic_cast<FilePanel*>(&browser);
    jassert(files != nullptr);
    return files != nullptr && files->GoUp();
}

void StartSettingsRebuild(BaseView& settings)
{
    auto* menu = dynamic_cast<MenusPanel*>(&settings);
    jassert(menu != nullptr);
    if (menu != nullptr)
        menu->startTimer(MenusPanel::kRebuildMilliseconds);
}
