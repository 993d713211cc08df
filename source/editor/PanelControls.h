#pragma once

#include "PanelStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>

// Sizes shared by the editor and its look-and-feel.
struct PanelGeometry
{
    // Text on the panel never shrinks below this many pixels, however small the window.
    static constexpr float minimumTextPixels = 8.0f;

    // A font height given in design units, raised where the window is so small
    // that it would fall below the minimum.
    static float textHeightInDesignUnits (float height, float scale) noexcept
    {
        return std::max (height, minimumTextPixels / scale);
    }

    // A font height given in pixels at the base size, scaled with the window.
    static float textHeightInPixels (float height, float scale) noexcept
    {
        return std::max (height * scale, minimumTextPixels);
    }

    // The window's size against the base size; set by the editor's layout.
    float scale = 1.0f;
    // The band round the control's face kept for its shadow, ticks and glow.
    int outerMargin = 0;

    static PanelGeometry of (const juce::Component& component) noexcept
    {
        const auto* geometry = dynamic_cast<const PanelGeometry*> (&component);
        return geometry != nullptr ? *geometry : PanelGeometry {};
    }
};

// A text painted on the panel, in the design units of what paints it.
struct PanelText
{
    juce::String text;             // lines separated by '\n'
    juce::Rectangle<float> area;
    float height = 12.0f;          // at the base size and above
    bool bold = false;

    juce::Font fontAt (float scale) const
    {
        return juce::FontOptions (PanelGeometry::textHeightInDesignUnits (height, scale), bold ? juce::Font::bold : juce::Font::plain);
    }

    void draw (juce::Graphics& g, float scale) const
    {
        g.setFont (fontAt (scale));
        g.drawFittedText (text, area.toNearestInt(), juce::Justification::centred, juce::StringArray::fromLines (text).size(), 1.0f);
    }
};

// A control whose shadow and glow reach beyond its face: the component keeps
// a margin round the face for them, and only the face takes the mouse.
template <typename Control>
class PanelControl : public Control, public PanelGeometry
{
public:
    using Control::Control;

    void setFaceBounds (juce::Rectangle<int> face, int margin, float windowScale)
    {
        outerMargin = margin;
        scale = windowScale;
        this->setBounds (face.expanded (margin));
    }

    juce::Rectangle<int> getFaceBounds() const { return this->getBounds().reduced (outerMargin); }

    bool hitTest (int x, int y) override { return this->getLocalBounds().reduced (outerMargin).contains (x, y); }
};

using PanelButton = PanelControl<juce::TextButton>;
using PanelKnob = PanelControl<juce::Slider>;

// An amount slider. A click on its thumb leaves the value as it is, wherever
// on the thumb it lands (only a drag moves it then); a click on the track
// away from the thumb jumps there.
class AmountSlider : public juce::Slider
{
public:
    void mouseDown (const juce::MouseEvent& e) override
    {
        const auto thumbCentre = getPositionOfValue (getValue());
        const auto onThumb = std::abs (e.position.x - thumbCentre) <= (float) getLookAndFeel().getSliderThumbRadius (*this);
        setSliderSnapsToMousePosition (! onThumb);
        Slider::mouseDown (e);
    }
};

// An effect's power toggle. Its attachment also clicks it when the parameter
// changes elsewhere (automation, presets, undo); isClickedByUser tells the
// click handler whether the user's own click (the mouse, the keyboard or
// an accessibility press) is being handled.
class PowerToggle : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    bool isClickedByUser() const noexcept { return clickedByUser; }

    void mouseUp (const juce::MouseEvent& e) override
    {
        const juce::ScopedValueSetter<bool> clicking (clickedByUser, true);
        TextButton::mouseUp (e);
    }

    // A click by key or accessibility arrives as a command message.
    void handleCommandMessage (int commandId) override
    {
        const juce::ScopedValueSetter<bool> clicking (clickedByUser, true);
        TextButton::handleCommandMessage (commandId);
    }

private:
    bool clickedByUser = false;
};
