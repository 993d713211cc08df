#include "ComposedDisplay.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#if ! JUCE_LITTLE_ENDIAN
 #error "The pixel pairs below take JUCE's ARGB pixels as laid out on a little-endian machine"
#endif

namespace
{
    // Two pixels' eight components side by side: B, G, R, A, B, G, R, A as
    // JUCE lays out an ARGB pixel in memory, premultiplied. An RGB pixel is
    // its first three bytes.
    using PixelPairBytes = std::uint8_t __attribute__ ((vector_size (8)));
    using PixelPair = std::uint16_t __attribute__ ((vector_size (16)));
    using TwoWords = std::uint32_t __attribute__ ((vector_size (8)));

    // Built in registers: stores read back by a wider load would stall.
    PixelPair pairOf (std::uint32_t first, std::uint32_t second) noexcept
    {
        return __builtin_convertvector ((PixelPairBytes) TwoWords { first, second }, PixelPair);
    }

    PixelPair loadARGBPair (const std::uint8_t* pixels) noexcept
    {
        PixelPairBytes bytes;
        std::memcpy (&bytes, pixels, sizeof (bytes));
        return __builtin_convertvector (bytes, PixelPair);
    }

    // Two RGB pixels: eight bytes read, of which the two after them are left out.
    PixelPair loadRGBPair (const std::uint8_t* pixels) noexcept
    {
        std::uint64_t bytes;
        std::memcpy (&bytes, pixels, sizeof (bytes));
        return pairOf ((std::uint32_t) bytes & 0xffffffu, (std::uint32_t) (bytes >> 24) & 0xffffffu);
    }

    void storeRGBPair (std::uint8_t* pixels, PixelPair pair) noexcept
    {
        std::uint64_t bytes;
        const auto narrowed = __builtin_convertvector (pair, PixelPairBytes);
        std::memcpy (&bytes, &narrowed, sizeof (bytes));
        const auto packed = (bytes & 0xffffffu) | ((bytes >> 32) & 0xffffffu) << 24;
        std::memcpy (pixels, &packed, 6);
    }

    PixelPair alphasOf (PixelPair pair) noexcept
    {
       #if defined (__clang__)
        return __builtin_shufflevector (pair, pair, 3, 3, 3, 3, 7, 7, 7, 7);
       #else
        return __builtin_shuffle (pair, PixelPair { 3, 3, 3, 3, 7, 7, 7, 7 });
       #endif
    }

    // src over dst as JUCE blends them: src + dst (256 - src's alpha) / 256,
    // component by component (never above 255 for premultiplied colours).
    PixelPair over (PixelPair dst, PixelPair src) noexcept
    {
        return src + ((dst * (256 - alphasOf (src))) >> 8);
    }
}

ComposedDisplay::ComposedDisplay (int displayIndex, juce::Rectangle<float> area)
    : index (displayIndex), designArea (area)
{
    jassert (index == Displays::spectrum || index == Displays::scope);
}

juce::Rectangle<int> ComposedDisplay::pixelArea (const juce::AffineTransform& designToPixels) const
{
    return designArea.transformedBy (designToPixels).getSmallestIntegerContainer();
}

void ComposedDisplay::paint (juce::Graphics& g, const juce::Image& still, const juce::AffineTransform& designToPixels,
                             float pixelScale, const DisplayValues& values)
{
    const auto area = pixelArea (designToPixels).getIntersection (still.getBounds());
    juce::Graphics::ScopedSaveState saved (g);
    // The clip's part over the display (its bounds alone would span every display being repainted).
    const auto areaInG = area.toFloat() / pixelScale;
    if (! g.reduceClipRegion (areaInG.getSmallestIntegerContainer()))
        return;
    const auto drawn = (g.getClipBounds().toFloat() * pixelScale).getSmallestIntegerContainer().getIntersection (area);
    if (drawn.isEmpty())
        return;

    prepareLayout (area, designToPixels.translated ((float) -area.getX(), (float) -area.getY()));
    drawSoundLayer (values);

    // The scope's halos lie between the still picture and the sound's layer;
    // the spectrum's tint is blended straight from the still picture.
    const auto rows = drawn - area.getPosition();
    if (index == Displays::scope)
    {
        {
            juce::Graphics f (frame);
            f.reduceClipRegion (rows);
            f.drawImageAt (still, -area.getX(), -area.getY());
            f.addTransform (layoutTransform);
            ScopePainter::paintHalos (f, values);
        }
        blendTintAndSound (frame, {}, rows, values.animationPhase);
    }
    else
    {
        blendTintAndSound (still, area.getPosition(), rows, values.animationPhase);
        juce::Graphics f (frame);
        f.reduceClipRegion (rows);
        f.addTransform (layoutTransform);
        SpectrumPainter::paintScanLight (f, values.animationPhase);
    }

    g.drawImage (frame, areaInG);
}

void ComposedDisplay::prepareLayout (juce::Rectangle<int> area, const juce::AffineTransform& designToFrame)
{
    if (frame.isValid() && area == layoutArea && designToFrame == layoutTransform)
        return;

    layoutArea = area;
    layoutTransform = designToFrame;
    frame = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    soundLayer = juce::Image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    soundLayerDrawn = false;

    if (index == Displays::spectrum)
    {
        // How much of each pixel the tint covers (its corners are rounded), as JUCE would fill it.
        tintCoverage = juce::Image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        juce::Graphics g (tintCoverage);
        g.addTransform (layoutTransform);
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (SpectrumPainter::glass(), SpectrumPainter::tintCorner);
    }
}

void ComposedDisplay::drawSoundLayer (const DisplayValues& values)
{
    if (soundLayerDrawn && Displays::showSameSound (index, values, soundLayerValues))
        return;

    soundLayer.clear (soundLayer.getBounds());
    juce::Graphics g (soundLayer);
    g.addTransform (layoutTransform);
    if (index == Displays::spectrum)
        SpectrumPainter::paintSound (g, values);
    else
        ScopePainter::paintSound (g, values);

    soundLayerValues = values;
    soundLayerDrawn = true;
}

void ComposedDisplay::blendTintAndSound (juce::Image under, juce::Point<int> underOrigin, juce::Rectangle<int> rows, float phase)
{
    using juce::Image;
    const auto x0 = rows.getX(), y0 = rows.getY(), width = rows.getWidth(), height = rows.getHeight();
    const Image::BitmapData below (under, underOrigin.x + x0, underOrigin.y + y0, width, height, Image::BitmapData::readOnly);
    const Image::BitmapData out (frame, x0, y0, width, height, Image::BitmapData::readWrite);
    const Image::BitmapData sound (soundLayer, x0, y0, width, height, Image::BitmapData::readOnly);
    jassert (below.pixelFormat == Image::RGB && out.pixelFormat == Image::RGB && sound.pixelFormat == Image::ARGB);
    const bool tinted = index == Displays::spectrum;

    // The tint's colours, and where in them each pixel lies: the pixel's
    // place along the gradient in design units, an affine function of its
    // position in the frame, as JUCE takes it (at the pixel's corner).
    constexpr int tableSize = 512;
    juce::PixelARGB table[tableSize];
    float step = 0.0f, rowStep = 0.0f, origin = 0.0f;
    std::optional<Image::BitmapData> coverage;
    if (tinted)
    {
        const auto gradient = SpectrumPainter::tint (phase);
        gradient.createLookupTable (table);
        const auto toDesign = layoutTransform.inverted();
        const auto along = gradient.point2 - gradient.point1;
        const auto perUnit = (float) (tableSize - 1) / along.getDistanceSquaredFromOrigin();
        step = (toDesign.mat00 * along.x + toDesign.mat10 * along.y) * perUnit;
        rowStep = (toDesign.mat01 * along.x + toDesign.mat11 * along.y) * perUnit;
        origin = ((toDesign.mat02 - gradient.point1.x) * along.x + (toDesign.mat12 - gradient.point1.y) * along.y) * perUnit;
        coverage.emplace (tintCoverage, x0, y0, width, height, Image::BitmapData::readOnly);
    }

    const auto tintAt = [&table] (float position)
    {
        return table[std::clamp ((int) position, 0, tableSize - 1)].getNativeARGB();
    };

    // Two pixels of a row: the tint over those below, the sound's layer over that.
    const auto blendPair = [&] (std::uint8_t* target, const std::uint8_t* belowPixels, const std::uint8_t* soundPixels,
                                const std::uint8_t* covered, float position)
    {
        std::uint64_t soundBits;
        std::memcpy (&soundBits, soundPixels, sizeof (soundBits));
        if (! tinted && soundBits == 0)
            return;   // the scope blends in place: nothing to change

        auto pair = loadRGBPair (belowPixels);
        if (tinted)
        {
            auto tint = pairOf (tintAt (position), tintAt (position + step));
            if ((covered[0] & covered[1]) != 255)
                tint = (tint * (PixelPair { covered[0], covered[0], covered[0], covered[0], covered[1], covered[1], covered[1], covered[1] } + 1)) >> 8;
            pair = over (pair, tint);
        }
        if (soundBits != 0)
            pair = over (pair, loadARGBPair (soundPixels));
        storeRGBPair (target, pair);
    };

    const std::uint8_t fullCover[2] { 255, 255 };
    for (int y = 0; y < height; ++y)
    {
        auto* target = out.getLinePointer (y);
        const auto* belowPixels = below.getLinePointer (y);
        const auto* soundPixels = sound.getLinePointer (y);
        const auto* covered = tinted ? coverage->getLinePointer (y) : fullCover;
        const auto coverStride = tinted ? 1 : 0;
        const auto rowOrigin = origin + rowStep * (float) (y0 + y) + step * (float) x0;

        // Each pair reads eight bytes of RGB: the last pixels of a row go one by one through a pair's room.
        int x = 0;
        for (; x + 3 <= width; x += 2)
            blendPair (target + 3 * x, belowPixels + 3 * x, soundPixels + 4 * x, covered + coverStride * x, rowOrigin + step * (float) x);

        for (; x < width; ++x)
        {
            std::uint8_t lastTarget[8] {}, lastBelow[8] {}, lastSound[8] {}, lastCover[2] { covered[coverStride * x], 255 };
            std::memcpy (lastTarget, target + 3 * x, 3);
            std::memcpy (lastBelow, belowPixels + 3 * x, 3);
            std::memcpy (lastSound, soundPixels + 4 * x, 4);
            blendPair (lastTarget, lastBelow, lastSound, lastCover, rowOrigin + step * (float) x);
            std::memcpy (target + 3 * x, lastTarget, 3);
        }
    }
}
