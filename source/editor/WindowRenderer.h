#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// JUCE's software renderer, painting a window into its backing image, that
// can say where a part of the paint lies in that image. A display that works
// out every pixel of its area itself writes them there, instead of into an
// image of its own that JUCE then copies into the window pixel by pixel.
class WindowRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    WindowRenderer (const juce::Image& target, juce::Point<int> origin, const juce::RectangleList<int>& clip);

    struct Pixels
    {
        juce::Image image;              // the image being painted
        juce::Point<int> topLeft;       // where the picture's first pixel lies in it
        juce::Rectangle<int> covered;   // the picture's pixels within the image and the clip's bounds
    };

    // Where a picture of `size` pixels, drawn onto `area` (in the context's
    // present units), would lie one pixel to one in the image, as JUCE would
    // draw it; none where JUCE would scale or resample it, or where the
    // image holds other than packed RGB or ARGB pixels.
    std::optional<Pixels> pixelsUnder (juce::Rectangle<float> area, juce::Point<int> size) const;

    // Draws an opaque RGB picture onto `area` as drawImage would, straight
    // into the image, within the clip but for `leftOut` (in the picture's
    // pixels: what is painted over it later); false, drawing nothing, where
    // pixelsUnder has no place for it or the clip is not a list of rectangles.
    bool drawOpaque (const juce::Image& picture, juce::Rectangle<float> area, const juce::RectangleList<int>& leftOut);
};

// JUCE's own look, with windows painted through a WindowRenderer.
class WindowLookAndFeel : public juce::LookAndFeel_V4
{
public:
    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image&, juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& clip) override;
};

// The default look while any editor is open (held through a
// SharedResourcePointer): JUCE asks a window's own component, which is not
// the editor, for the renderer to paint the window with. When the last
// editor closes, JUCE's own default look is back (JUCE holds the default
// weakly, and lets it go).
struct DefaultWindowLook
{
    DefaultWindowLook();

    WindowLookAndFeel look;
    JUCE_DECLARE_NON_COPYABLE (DefaultWindowLook)
};
