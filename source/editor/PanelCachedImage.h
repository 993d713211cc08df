#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A control's picture cached as JUCE caches it (its own drawing, with
// transparency), and a second time already laid over the panel beneath it:
// a repaint of the window copies that opaque picture instead of blending the
// transparent one pixel by pixel. Only for controls over the still panel,
// which nothing else draws on.
class PanelCachedImage : public juce::CachedComponentImage
{
public:
    // panel: the editor's still panel, at the window's physical pixel scale, in the control's parent's coordinates.
    PanelCachedImage (juce::Component& control, const juce::Image& stillPanel) noexcept : owner (control), panel (stillPanel) {}

    void paint (juce::Graphics&) override;
    bool invalidateAll() override;
    bool invalidate (const juce::Rectangle<int>&) override;
    void releaseResources() override;

private:
    void paintOwner (float scale);
    void layOverPanel (float scale);

    juce::Component& owner;
    const juce::Image& panel;
    juce::Image picture, overPanel, panelUsed;
    juce::RectangleList<int> validArea;
    float alphaUsed = 1.0f;
    bool overPanelValid = false;
};
