/*
 * Supplies content for swipe tests: a column of coloured rows as wide as the container asks for.
 * The constructor creates the rows without bounds, and LayoutForWidth later sizes the column,
 * stacks them and counts the call. Each row then places its control and inner child in resized().
 */
#pragma once

#include "app/widgets/SwipeComponent.h"

#include <memory>
#include <vector>

/** Rows of equal height for swipe tests and benchmarks; each row may hold a
    control marked "NOSWIPE" with a child of its own. */
class SwipeTestRows : public SwipeComponentContent
{
public:
    SwipeTestRows(int rowCount, int rowHeight) : height(rowHeight)
    {
        for (int i = 0; i < rowCount; ++i)
        {
            auto row = std::make_unique<Row>(i % 2 == 0);
            addAndMakeVisible(*row);
            rows.push_back(std::move(row));
        }
    }

    void LayoutForWidth(int width, int) override
    {
        ++layouts;
        setSize(width, static_cast<int>(rows.size()) * height);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i]->setBounds(0, static_cast<int>(i) * height, width, height);
    }

    struct Row : juce::Component
    {
        explicit Row(bool even) : colour(even ? 0xFF404040 : 0xFF505050)
        {
            /* Only the control carries the mark, so tests can check that its child inherits the
               ban. */
            control.getProperties().set(SwipeComponent::kNoSwipe, true);
            addAndMakeVisible(control);
            control.addAndMakeVisible(inner);
        }
        void resized() override
        {
            control.setBounds(getWidth() - 200, 2, 150, getHeight() - 4);
            inner.setBounds(10, 2, 50, control.getHeight() - 4);
        }
        void paint(juce::Graphics& g) override
        {
            g.fillAll(colour);
            g.setColour(juce::Colour(0xFF707070));
            /* Plain components paint nothing, so the row draws the control's area itself. */
            g.fillRect(control.getBounds());
        }
        juce::Colour colour;
        juce::Component control;
        juce::Component inner;
    };

    Row& GetRow(size_t index) { return *rows.at(index); }
    /* Destroys the row without a new layout: later rows drop one index but keep their bounds. The
       index must be in range, as erase() does not check it. */
    void DeleteRow(size_t index) { rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(index)); }
    int layouts = 0;

private:
    int height;
    std::vector<std::unique_ptr<Row>> rows;
};
