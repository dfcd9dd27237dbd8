#pragma once

#include "app/model/Morvik.h"
#include "app/panels/BaseView.h"
#include "app/widgets/PushButton.h"
#include "app/widgets/SwipeComponent.h"

#include <vector>

class ViewHost;
class ViewItemElement;

/** The Settings view (view 4): a scrolled stack of settings pages chosen by
    the selected recorder's kind and whether it reported a MADI configuration,
    rebuilt 100 ms after either changes (and after every selection, when the
    host starts the timer), refreshed from the model's reports. Message thread
    only; registers with the model's settings and status listeners for its
    lifetime. */
class MenusPanel : public BaseView,
                   public Morvik::SettingsListener,
                   public Morvik::StatusListener,
                   public PushButton::Listener,
                   public juce::Timer
{
  public:
    /** The pages' container inside the swipe container; owns the pages. */
    class View : public SwipeComponentContent
    {
      public:
        ~View() override;
        /** Refreshes every row of every page, in child order. */
        void RefreshAll();
        /** Stacks the pages one margin apart. */
        void LayoutForWidth(int width, int height) override;
    };

    /** The rebuild delay, ms. */
    static constexpr int kRebuildMilliseconds = 100;

    /** `owner` (not owned) gives the model and outlives the menu. */
    explicit MenusPanel(ViewHost& owner);
    ~MenusPanel() override;

    /** Starts (or restarts) the rebuild timer, unless `force` is false and
        the built pages still match the recorder kind and MADI presence. */
    void ScheduleRebuild(bool force);

    void timerCallback() override;
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void OnPushButton_Clicked(PushButton* button) override;
    void OnSettingsChanged() override;
    void OnNetworkInfoChanged() override;
    void OnStatusChanged() override;
    void OnDeviceInfoChanged() override;
    void OnOperationStatusChanged() override;
    void OnMADIConfigurationChanged() override;

    /** The pages' container. */
    View& GetContent() noexcept { return content; }
    /** The swipe container showing the pages. */
    SwipeComponent& GetSwipe() noexcept { return swipe; }
    PushButton closeButton;
    /** Rows refreshed on a device-information change (not owned). */
    std::vector<ViewItemElement*> deviceItems;
    /** Rows refreshed on a network-information change (not owned). */
    std::vector<ViewItemElement*> networkItems;
    bool fullMenu = false;
    bool madiShown = false;

  private:
    bool IsFullMenu() const;
    /** Lets a pending edit go, moves the focus out of the menu and unpins. */
    void ReleaseFocus();
    void Rebuild();
    static void Refresh(const std::vector<ViewItemElement*>& rows);

    View content;
    SwipeComponent swipe;
    juce::Font titleFont;
    ViewHost& owner;
    Morvik& model;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MenusPanel)
};
