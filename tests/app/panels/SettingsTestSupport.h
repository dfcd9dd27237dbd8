#pragma once

#include "app/panels/VI_ChoiceRows.h"
#include "app/panels/ViewItem.h"
#include "tests/app/panels/PanelTestSupport.h"
#include "tests/app/support/MouseEvents.h"
#include "tests/app/support/Snapshot.h"
#include "tests/support/ScopedTimeZone.h"

#include <memory>

/** Fixture of the settings rows: a page in the fake host (a window on the
    test's display, so fields take the focus), the rows built into it. */
class SettingsRowTest : public PanelTest
{
  protected:
    SettingsRowTest()
    {
        host.addAndMakeVisible(page);
        host.addAndMakeVisible(elsewhere);
        elsewhere.setWantsKeyboardFocus(true);
        elsewhere.setBounds(0, 880, 10, 10);
    }
    ~SettingsRowTest() override
    {
        host.removeFromDesktop();
    }

    /** Adds `row` to the page and lays the page out `width` wide. */
    template <typename Row>
    Row& Add(Row* row, int width = 1000)
    {
        page.addAndMakeVisible(row);
        page.LayoutForWidth(width);
        return *row;
    }

    /** Puts the host into a window of the test's display. */
    void ShowInWindow()
    {
        host.addToDesktop(0);
        host.setVisible(true);
    }

    /** Picks the item with `id` with the arrow keys, as a person would. */
    static void PickWithKeys(juce::ComboBox& box, int id)
    {
        const int target = box.indexOfItemId(id);
        ASSERT_GE(target, 0) << "no item " << id;
        for (int step = 0; step < 64 && box.getSelectedItemIndex() != target; ++step)
            box.keyPressed(juce::KeyPress(box.getSelectedItemIndex() < target ? juce::KeyPress::downKey
                                                                              : juce::KeyPress::upKey));
        ASSERT_EQ(box.getSelectedItemIndex(), target);
    }

    /** Types `text` into `editor` (which has the focus), replacing its text. */
    static void Type(juce::TextEditor& editor, const juce::String& text)
    {
        editor.keyPressed(juce::KeyPress('a', juce::ModifierKeys::commandModifier, 0));
        if (text.isEmpty())
            editor.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey));
        for (const auto c : text)
            editor.keyPressed(juce::KeyPress(0, 0, c));
    }

    /** The commands `setter` makes on a model of its own. */
    static std::vector<Morvik::Command> Expected(const std::function<void(Morvik&)>& setter)
    {
        FakeViewHost reference;
        setter(reference.model);
        return reference.sink.commands;
    }

    ViewItem page{"Page"};
    juce::Component elsewhere;
};

/** Compares commands field by field. */
inline bool SameCommands(const std::vector<Morvik::Command>& a, const std::vector<Morvik::Command>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].number != b[i].number || a[i].kind != b[i].kind || a[i].value != b[i].value ||
            a[i].text != b[i].text)
            return false;
    return true;
}

/** "0xB102 selector 4, ..." for messages. */
inline std::string Describe(const std::vector<Morvik::Command>& commands)
{
    juce::String text;
    for (const auto& c : commands)
        text << "0x" << juce::String::toHexString(c.number).toUpperCase() << " kind "
             << static_cast<int>(c.kind) << " value " << static_cast<int>(c.value) << " '" << c.text << "'; ";
    return text.toStdString();
}
