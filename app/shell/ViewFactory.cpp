#include "app/shell/ViewFactory.h"

#include "app/panels/BaseView.h"

std::unique_ptr<BaseView> CreateHomeView(ViewHost&)
{
    return std::make_unique<BaseView>(0, "Home");
}

std::unique_ptr<BaseView> CreateBrowserView(ViewHost&)
{
    return std::make_unique<BaseView>(3, "Browser");
}

std::unique_ptr<BaseView> CreateSettingsView(ViewHost&)
{
    return std::make_unique<BaseView>(4, "Settings");
}

bool BrowserGoUp(BaseView&)
{
    return false;
}

void StartSettingsRebuild(BaseView&) {}
