#pragma once

#include <memory>

class BaseView;
class ViewHost;

// The pages the main component builds, one function each. Message thread.

/** View 0, "Home". `host` (not owned) outlives the page. */
std::unique_ptr<BaseView> CreateHomeView(ViewHost& host);
/** View 3, "Browser". `host` (not owned) outlives the page. */
std::unique_ptr<BaseView> CreateBrowserView(ViewHost& host);
/** View 4, "Settings". `host` (not owned) outlives the page. */
std::unique_ptr<BaseView> CreateSettingsView(ViewHost& host);

/** Escape on the browser: opens the parent folder when the browser lists one;
    false when there is none (the main component then shows the previous view). */
bool BrowserGoUp(BaseView& browser);
/** Starts the settings menu's 100 ms rebuild (after every recorder selection). */
void StartSettingsRebuild(BaseView& settings);
