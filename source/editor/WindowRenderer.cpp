/*
 * Lets a window paint write an opaque RGB picture straight into the window's backing image. JUCE
 * gets this renderer from WindowLookAndFeel, which DefaultWindowLook makes the default look.
 * pixelsUnder works out where JUCE would place a picture drawn onto an area. It gives that place
 * in the image only when the current transform comes to a plain whole-pixel translation and the
 * image holds packed RGB or ARGB pixels. drawOpaque takes that place and the rectangle-list clip,
 * and copies rows into the image, leaving out what the caller says will be painted over.
 */
#include "WindowRenderer.h"
#include "BuiltPerProcessor.h"
#include "PixelBytes.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
    // A row of RGB pixels into opaque ARGB ones, four a step (JUCE's own
    // copy takes them one at a time).
    ORLAVENT_BUILT_PER_PROCESSOR
    void copyOpaqueRow (std::uint8_t* target, const std::uint8_t* rgb, int width)
    {
        int x = 0;
        // A step reads sixteen bytes of RGB: the last pixels go one by one.
        for (; x + 6 <= width; x += 4)
        {
            const auto argb = spreadRGB (loadPixelBytes (rgb + 3 * x)) | opaqueAlphas;
            std::memcpy (target + 4 * x, &argb, sizeof (argb));
        }
        // The limit x + 6 keeps the sixteen-byte read at byte 3x inside the row's 3·width bytes,
        // since 3x + 16 ≤ 3·width rounds up to six pixels. For width 9, only x = 0 is a four-pixel
        // step, and pixels 4 to 8 come here.
        for (; x < width; ++x)
            reinterpret_cast<juce::PixelARGB*> (target)[x].set (reinterpret_cast<const juce::PixelRGB*> (rgb)[x]);
    }
}

WindowRenderer::WindowRenderer (const juce::Image& target, juce::Point<int> origin, const juce::RectangleList<int>& clip)
    : juce::LowLevelGraphicsSoftwareRenderer (target, origin, clip)
{
}

std::optional<WindowRenderer::Pixels> WindowRenderer::pixelsUnder (juce::Rectangle<float> area, juce::Point<int> size) const
{
    // The top of the saved-state stack holds the clip, target image and transform now in effect.
    const auto& state = *stack;
    const auto& target = state.image;
    // A null clip means nothing can be drawn. An empty size or a null image has no pixels to
    // place.
    if (state.clip == nullptr || size.x <= 0 || size.y <= 0 || target.isNull())
        return {};

    // Pixels packed as JUCE's own images pack them (an X image of depth 24
    // may hold RGB pixels four bytes apart).
    const juce::Image::BitmapData layout (target, 0, 0, 1, 1);
    // The 1×1 BitmapData is read only for its format and stride. The copies in drawOpaque assume
    // rows of 3-byte RGB or 4-byte ARGB pixels.
    if (! ((layout.pixelFormat == juce::Image::RGB && layout.pixelStride == 3)
           || (layout.pixelFormat == juce::Image::ARGB && layout.pixelStride == 4)))
        return {};

    // As JUCE places an image drawn onto a rectangle, and blits it where
    // that comes to a translation by nearly whole pixels.
    const auto placed = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                            .getTransformToFit ({ (float) size.x, (float) size.y }, area);
    // This maps picture pixels onto `area`, then through the context's transform. Its 2×2 part
    // must be within 0.002 of the identity, or JUCE would scale or shear the picture.
    const auto t = state.transform.getTransformWith (placed);
    constexpr float tolerance = 0.002f;
    if (std::abs (t.mat01) >= tolerance || std::abs (t.mat10) >= tolerance
        || std::abs (t.mat00 - 1.0f) >= tolerance || std::abs (t.mat11 - 1.0f) >= tolerance)
        return {};

    // The translation is taken in 1/256 pixel, and mask 224 tests bits 5 to 7 of the fraction, so
    // only a fraction below 32/256 passes. For example, 10.05 px gives 2572 with fraction 12/256
    // and is accepted, while 10.2 px gives 2611 with fraction 51/256 and is refused.
    const auto tx = (int) (t.getTranslationX() * 256.0f), ty = (int) (t.getTranslationY() * 256.0f);
    if (((tx | ty) & 224) != 0)
        return {};

    // Adding 128 before the shift rounds to the nearest pixel; with a fraction this small, that is
    // the pixel below. For example, (2572 + 128) >> 8 = 10.
    const juce::Point<int> topLeft { (tx + 128) >> 8, (ty + 128) >> 8 };
    // The result may be empty and is still returned.
    const auto covered = juce::Rectangle<int> (topLeft.x, topLeft.y, size.x, size.y)
                             .getIntersection (state.clip->getClipBounds())
                             .getIntersection (target.getBounds());
    return Pixels { target, topLeft, covered };
}

bool WindowRenderer::drawOpaque (const juce::Image& picture, juce::Rectangle<float> area, const juce::RectangleList<int>& leftOut)
{
    using RectangleClip = juce::RenderingHelpers::ClipRegions::RectangleListRegion<juce::RenderingHelpers::SoftwareRendererSavedState>;
    jassert (picture.getFormat() == juce::Image::RGB);
    const auto pixels = pixelsUnder (area, { picture.getWidth(), picture.getHeight() });
    // Only a list of rectangles can be walked here; any other kind of clip gives false, and
    // nothing is drawn.
    const auto* clip = dynamic_cast<const RectangleClip*> (stack->clip.get());
    if (! pixels || clip == nullptr)
        return false;

    // `leftOut` is in picture pixels, so each rectangle is shifted by topLeft into image pixels
    // before it is removed. A left-out rectangle at (0,0) with topLeft (10,20) removes image area
    // at (10,20).
    auto drawn = clip->clip;
    drawn.clipTo (pixels->covered);
    for (const auto& r : leftOut)
        drawn.subtract (r + pixels->topLeft);

    // This copy of the Image handle shares its pixels; a writeOnly BitmapData needs a non-const
    // image.
    auto image = stack->image;
    for (const auto& r : drawn)
    {
        // Image point (r.x, r.y) is picture pixel (r.x − topLeft.x, r.y − topLeft.y).
        const juce::Image::BitmapData from (picture, r.getX() - pixels->topLeft.x, r.getY() - pixels->topLeft.y, r.getWidth(), r.getHeight());
        const juce::Image::BitmapData to (image, r.getX(), r.getY(), r.getWidth(), r.getHeight(), juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < r.getHeight(); ++y)
        {
            // pixelsUnder has checked the stride, so an RGB target takes the rows byte for byte,
            // and an ARGB target has them widened with opaque alpha.
            if (to.pixelFormat == juce::Image::RGB)
                std::memcpy (to.getLinePointer (y), from.getLinePointer (y), 3 * (size_t) r.getWidth());
            else
                copyOpaqueRow (to.getLinePointer (y), from.getLinePointer (y), r.getWidth());
        }
    }
    return true;
}

// Every context this look makes is a WindowRenderer, so a window's paint code can reach
// pixelsUnder and drawOpaque.
std::unique_ptr<juce::LowLevelGraphicsContext> WindowLookAndFeel::createGraphicsContext (const juce::Image& image, juce::Point<int> origin,
                                                                                         const juce::RectangleList<int>& clip)
{
    return std::make_unique<WindowRenderer> (image, origin, clip);
}

DefaultWindowLook::DefaultWindowLook()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
}
