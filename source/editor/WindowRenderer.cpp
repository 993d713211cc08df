#include "WindowRenderer.h"

#include <cmath>

WindowRenderer::WindowRenderer (const juce::Image& image, juce::Point<int> origin, const juce::RectangleList<int>& clip)
    : juce::LowLevelGraphicsSoftwareRenderer (image, origin, clip), target (image)
{
}

std::optional<WindowRenderer::Pixels> WindowRenderer::pixelsUnder (juce::Rectangle<float> area, juce::Point<int> size) const
{
    const auto& state = *stack;
    if (state.clip == nullptr || size.x <= 0 || size.y <= 0 || target.isNull())
        return {};

    // Pixels packed as JUCE's own images pack them (an X image of depth 24
    // may hold RGB pixels four bytes apart).
    const juce::Image::BitmapData layout (target, 0, 0, 1, 1);
    if (! ((layout.pixelFormat == juce::Image::RGB && layout.pixelStride == 3)
           || (layout.pixelFormat == juce::Image::ARGB && layout.pixelStride == 4)))
        return {};

    // As JUCE places an image drawn onto a rectangle, and blits it where
    // that comes to a translation by nearly whole pixels.
    const auto placed = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                            .getTransformToFit ({ (float) size.x, (float) size.y }, area);
    const auto t = state.transform.getTransformWith (placed);
    constexpr float tolerance = 0.002f;
    if (std::abs (t.mat01) >= tolerance || std::abs (t.mat10) >= tolerance
        || std::abs (t.mat00 - 1.0f) >= tolerance || std::abs (t.mat11 - 1.0f) >= tolerance)
        return {};

    const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    if (((tx | ty) & 224) != 0)
        return {};

    const juce::Point<int> topLeft { (tx + 128) >> 8, (ty + 128) >> 8 };
    const auto covered = juce::Rectangle<int> (topLeft.x, topLeft.y, size.x, size.y)
                             .getIntersection (state.clip->getClipBounds())
                             .getIntersection (target.getBounds());
    return Pixels { target, topLeft, covered };
}

std::unique_ptr<juce::LowLevelGraphicsContext> WindowLookAndFeel::createGraphicsContext (const juce::Image& image, juce::Point<int> origin,
                                                                                         const juce::RectangleList<int>& clip)
{
    return std::make_unique<WindowRenderer> (image, origin, clip);
}

DefaultWindowLook::DefaultWindowLook()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
}
