#pragma once

#include "DisplayPainters.h"
#include "GentleStroke.h"
#include "WindowRenderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <vector>

// The spectrum or the scope as the editor paints it. The animation changes
// each on every tick, while what it shows of the sound often stays (always,
// in silence). So the sound's part is drawn once into a layer that is kept
// until the sound or the window's size changes, and each paint puts the
// display's pixels together from the still picture, the animation under the
// sound's layer (the spectrum's breathing tint and the scope's halos), that
// layer, and the animation over it (the spectrum's scan light), all worked
// out here pixel by pixel as JUCE would draw them. Where JUCE paints a
// window, they go straight into the window's image; elsewhere into a frame
// that JUCE draws in one piece.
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
    // The display's pixels in `rows` of the frame, put together into `out`
    // (RGB or ARGB, those rows only): those of `still` from stillOrigin on,
    // the animation under the sound over them (the spectrum's tint, the
    // scope's two halos), the sound's layer over that.
    void blendLayersAndSound (const juce::Image::BitmapData& out, juce::Rectangle<int> rows, const juce::Image& still,
                              juce::Point<int> stillOrigin, const DisplayValues&);
    // Those pixels with the scan light over them, where the display has one.
    void compose (const juce::Image::BitmapData& out, juce::Rectangle<int> rows, const juce::Image& still,
                  juce::Point<int> stillOrigin, const DisplayValues&);

    const int index;
    const juce::Rectangle<float> designArea;
    juce::Rectangle<int> layoutArea;
    juce::AffineTransform layoutTransform;
    juce::Image frame, soundLayer, tintCoverage;
    bool soundLayerDrawn = false;
    DisplayValues soundLayerValues;
    std::array<GentleStroke, 2> halos;
    std::array<std::vector<std::uint8_t>, 2> haloLevels;   // each halo's coverage of the pixels a paint blends
};
