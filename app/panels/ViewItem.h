#pragma once

#include "app/widgets/MySlider.h"
#include "app/widgets/SwitchButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A page of the settings menu: a rounded panel with its title (the component
    name) above a column of rows. Owns its children (the rows) and deletes them.
    Message thread only. */
class ViewItem : public juce::Component
{
  public:
    explicit ViewItem(const juce::String& title);
    ~ViewItem() override;

    /** Lays every row out for `width` (hidden ones keep their band) and sets
        the page's size below its header. */
    void LayoutForWidth(int width);

    void paint(juce::Graphics& g) override;

  private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ViewItem)
};

/** A row of a settings page: its label (the component name) and a control for
    one recorder setting. The label takes a quarter of the row when it fits,
    else a line of its own above the control. Disabled, the row is veiled and
    ignores input. Message thread only. */
class ViewItemElement : public juce::Component
{
  public:
    explicit ViewItemElement(const juce::String& label);

    /** Re-reads the row's value from the model and shows it, sending nothing. */
    virtual void Refresh() = 0;

    /** Chooses the label placement for `width` and sets the row's size. */
    void LayoutForWidth(int width);

    void paint(juce::Graphics& g) override;
    void paintOverChildren(juce::Graphics& g) override;

    int controlLeft = 0;
    int controlTop = 0;
    bool labelOnOwnLine = false;

  protected:
    /** The band's control rectangle: c high (80 % of the band), `width` wide,
        centred vertically in the band. */
    juce::Rectangle<int> ControlBand(int width) const;
    /** The control band height H of the row. */
    int BandHeight() const;
    /** The width of a box control: the row less two margins on its own line,
        else a quarter of the row. */
    int BoxWidth() const;
    /** Marks `control` "NOSWIPE" and adds it as a visible child. */
    void AddControl(juce::Component& control);

  private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ViewItemElement)
};

/** A row with a value slider. */
class ViewItemElementSlider : public ViewItemElement, public MySlider::Listener
{
  public:
    ViewItemElementSlider(const juce::String& label, float minimum, float maximum, float interval,
                          const juce::String& suffix);
    void resized() override;

    MySlider slider;
};

/** A row with an on/off switch (off at first). */
class ViewItemElementSwitch : public ViewItemElement, public SwitchButton::Listener
{
  public:
    explicit ViewItemElementSwitch(const juce::String& label);
    void resized() override;

    SwitchButton switchButton;
};

/** A row with a drop-down list (empty at first). */
class ViewItemElementCombo : public ViewItemElement, public juce::ComboBox::Listener
{
  public:
    explicit ViewItemElementCombo(const juce::String& label);
    void resized() override;

    juce::ComboBox comboBox;
};

/** A row with one push button and an orange status text beside it. */
class ViewItemElementButton : public ViewItemElement, public juce::Button::Listener
{
  public:
    ViewItemElementButton(const juce::String& label, const juce::String& buttonText);
    void resized() override;
    void buttonStateChanged(juce::Button*) override {}

    juce::TextButton button;
    juce::Label statusLabel;
};

/** A row with two push buttons. */
class ViewItemElement2Buttons : public ViewItemElement, public juce::Button::Listener
{
  public:
    ViewItemElement2Buttons(const juce::String& label, const juce::String& firstText,
                            const juce::String& secondText);
    void resized() override;
    void buttonStateChanged(juce::Button*) override {}

    juce::TextButton firstButton;
    juce::TextButton secondButton;
};
