#pragma once

#include "DisplayPainters.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The spectrum or the scope as the editor paints it. The animation changes
// each on every tick, while what it shows of the sound often stays (always,
// in silence). So the sound's part is drawn once into a layer that is kept
// until the sound or the window's size changes, and each paint puts a frame
// together from the still picture, the animation under the sound's layer
// (the spectrum's breathing tint, worked out here pixel by pixel; the scope's
// halos), that layer, and the animation over it (the spectrum's scan light),
// and draws the frame in one piece.
class ComposedDisplay
{
public:
    // Displays::spectrum or Displays::scope, drawn within `designArea` (design units).
    ComposedDisplay (int displayIndex, juce::Rectangle<float> designArea);

    // Where the display draws, in the pixels of the window's still picture.
    juce::Rectangle<int> pixelArea (const juce::AffineTransform& designToPixels) const;

    // Covers the display's pixel area, as far as g's clip reaches, opaquely.
    // `still` is the window's still picture, which designToPixels maps design
    // units onto; g's unit is 1 / pixelScale of its pixels.
    void paint (juce::Graphics& g, const juce::Image& still, const juce::AffineTransform& designToPixels, float pixelScale,
                const DisplayValues&);

private:
    void prepareLayout (juce::Rectangle<int> area, const juce::AffineTransform& designToFrame);
    void drawSoundLayer (const DisplayValues&);
    // The frame's pixels in `rows`: those of `under` from underOrigin on, the
    // tint over them (the spectrum's), the sound's layer over that.
    void blendTintAndSound (juce::Image under, juce::Point<int> underOrigin, juce::Rectangle<int> rows, float phase);

    const int index;
    const juce::Rectangle<float> designArea;
    juce::Rectangle<int> layoutArea;
    juce::AffineTransform layoutTransform;
    juce::Image frame, soundLayer, tintCoverage;
    bool soundLayerDrawn = false;
    DisplayValues soundLayerValues;
};
