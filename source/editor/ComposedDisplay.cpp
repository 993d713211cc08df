#include "ComposedDisplay.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if ! JUCE_LITTLE_ENDIAN
 #error "The pixel blending below takes JUCE's ARGB pixels as laid out on a little-endian machine"
#endif

// The blending of a row is built for the processor it runs on: on x86 the
// baseline lacks a byte shuffle, which the RGB pixels need at every step.
#if defined (__x86_64__) && defined (__ELF__) && ! defined (__clang__)
 #define ORLAVENT_BUILT_PER_PROCESSOR __attribute__ ((target_clones ("avx2", "sse4.1", "default")))
#else
 #define ORLAVENT_BUILT_PER_PROCESSOR
#endif

// The blending works on four pixels in sixteen lanes; what is wider than the
// baseline's registers is never passed between functions.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace
{
    // Four pixels' sixteen components: B, G, R, A each, as JUCE lays out an
    // ARGB pixel in memory, premultiplied. An RGB pixel is its first three bytes.
    using PixelBytes = std::uint8_t __attribute__ ((vector_size (16)));
    using Pixels = std::uint16_t __attribute__ ((vector_size (32)));
    using Words = std::uint32_t __attribute__ ((vector_size (16)));
    using Ints = std::int32_t __attribute__ ((vector_size (16)));
    constexpr int pixelsPerStep = 4;

    // Each byte followed by a zero byte: the one form compilers turn into a single widening.
    forcedinline Pixels widened (PixelBytes bytes) noexcept
    {
        const PixelBytes zero {};
        return (Pixels) __builtin_shufflevector (bytes, zero, 0, 16, 1, 16, 2, 16, 3, 16, 4, 16, 5, 16, 6, 16,
                                                 7, 16, 8, 16, 9, 16, 10, 16, 11, 16, 12, 16, 13, 16, 14, 16, 15, 16);
    }
    forcedinline PixelBytes narrowed (Pixels pixels) noexcept { return __builtin_convertvector (pixels, PixelBytes); }

    forcedinline PixelBytes loadARGB (const std::uint8_t* pixels) noexcept
    {
        PixelBytes bytes;
        std::memcpy (&bytes, pixels, sizeof (bytes));
        return bytes;
    }

    // Four RGB pixels from the twelve bytes they take; their alpha bytes hold
    // whatever, as nothing that is stored reads them.
    forcedinline PixelBytes spreadRGB (PixelBytes bytes) noexcept
    {
        return __builtin_shufflevector (bytes, bytes, 0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11);
    }

    // Sixteen bytes: the four RGB pixels, and after them the last four bytes of `after`.
    forcedinline void storeRGB (std::uint8_t* pixels, PixelBytes bytes, PixelBytes after) noexcept
    {
        const auto packed = __builtin_shufflevector (bytes, after, 0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 28, 29, 30, 31);
        std::memcpy (pixels, &packed, sizeof (packed));
    }

    forcedinline Pixels alphasOf (Pixels pixels) noexcept
    {
        return __builtin_shufflevector (pixels, pixels, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    }

    // src over dst as JUCE blends them: src + dst (256 - src's alpha) / 256,
    // component by component (never above 255 for premultiplied colours).
    forcedinline Pixels over (Pixels dst, Pixels src) noexcept
    {
        return src + ((dst * (256 - alphasOf (src))) >> 8);
    }

    forcedinline bool anyBitSet (PixelBytes bytes) noexcept
    {
        std::uint64_t halves[2];
        std::memcpy (halves, &bytes, sizeof (halves));
        return (halves[0] | halves[1]) != 0;
    }

    // The spectrum's tint along one row of the frame, as JUCE's renderer
    // fills a linear gradient: pixel x takes entry (x scale - start) / 2^12
    // of the colours, clamped to them.
    struct TintRow
    {
        const juce::PixelARGB* colours = nullptr;   // none: no tint
        int lastEntry = 0, scale = 0, start = 0;
    };

    using GradientAlongRows = juce::RenderingHelpers::GradientPixelIterators::Linear;

    // The frame's pixels in one row: the tint over those below (covering each
    // as far as `covered` says), the sound's layer over that. Without a tint
    // nothing is covered. `target` may be `below`. What lies past the row is
    // neither read nor written.
    ORLAVENT_BUILT_PER_PROCESSOR
    void blendRow (std::uint8_t* target, const std::uint8_t* below, const std::uint8_t* sound, const std::uint8_t* covered,
                   int width, TintRow tint)
    {
        const auto tinted = tint.colours != nullptr;
        const Ints lastEntries = Ints {} + tint.lastEntry;
        const auto step = [&] (std::uint8_t* targetPixels, const std::uint8_t* belowPixels, const std::uint8_t* soundPixels,
                               const std::uint8_t* coveredPixels, Ints entries)
        {
            // Without a tint the target is what lies below: a step without sound changes nothing.
            const auto soundBytes = loadARGB (soundPixels);
            if (! tinted && ! anyBitSet (soundBytes))
                return;

            const auto belowBytes = loadARGB (belowPixels);
            auto pixels = widened (spreadRGB (belowBytes));
            if (tinted)
            {
                entries = entries < 0 ? 0 : entries;
                entries = entries > lastEntries ? lastEntries : entries;
                const Words colours { tint.colours[entries[0]].getNativeARGB(), tint.colours[entries[1]].getNativeARGB(),
                                      tint.colours[entries[2]].getNativeARGB(), tint.colours[entries[3]].getNativeARGB() };
                auto tintPixels = widened ((PixelBytes) colours);

                std::uint32_t covers;
                std::memcpy (&covers, coveredPixels, sizeof (covers));
                if (covers != 0xffffffffu)
                {
                    const auto coverBytes = (PixelBytes) Words { covers, 0, 0, 0 };
                    const auto cover = widened (__builtin_shufflevector (coverBytes, coverBytes, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3));
                    tintPixels = (tintPixels * (cover + 1)) >> 8;
                }
                pixels = over (pixels, tintPixels);
            }
            // Over a transparent pixel this changes nothing: no test is cheaper than the blend.
            pixels = over (pixels, widened (soundBytes));
            // The four bytes past the pixels are stored as read below them: where
            // the target is below they stay as they were, and elsewhere (the
            // spectrum, whose every step stores) the next step stores over them.
            storeRGB (targetPixels, narrowed (pixels), belowBytes);
        };

        // Where the step's pixels lie along the tint, in its fixed point.
        auto positions = Ints { 0, 1, 2, 3 } * tint.scale - tint.start;
        const auto stepAlong = pixelsPerStep * tint.scale;

        // A step reads sixteen bytes of RGB: the last pixels go through a step's room.
        int x = 0;
        for (; x + 6 <= width; x += pixelsPerStep, positions += stepAlong)
            step (target + 3 * x, below + 3 * x, sound + 4 * x, tinted ? covered + x : nullptr, positions >> (int) GradientAlongRows::numScaleBits);

        for (; x < width; x += pixelsPerStep, positions += stepAlong)
        {
            const auto count = (size_t) std::min (pixelsPerStep, width - x);
            std::uint8_t lastTarget[16] {}, lastBelow[16] {}, lastSound[16] {}, lastCover[pixelsPerStep] { 255, 255, 255, 255 };
            std::memcpy (lastTarget, target + 3 * x, 3 * count);
            std::memcpy (lastBelow, below + 3 * x, 3 * count);
            std::memcpy (lastSound, sound + 4 * x, 4 * count);
            if (tinted)
                std::memcpy (lastCover, covered + x, count);
            step (lastTarget, lastBelow, lastSound, lastCover, positions >> (int) GradientAlongRows::numScaleBits);
            std::memcpy (target + 3 * x, lastTarget, 3 * count);
        }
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

    if (index != Displays::spectrum)
    {
        for (int y = 0; y < height; ++y)
            blendRow (out.getLinePointer (y), below.getLinePointer (y), sound.getLinePointer (y), nullptr, width, {});
        return;
    }

    // The tint as JUCE fills its gradient into the frame: the transform
    // offset by half a pixel, a plain offset applied to the gradient's ends.
    auto gradient = SpectrumPainter::tint (phase);
    auto transform = layoutTransform.translated (-0.5f, -0.5f);
    if (transform.isOnlyTranslation())
    {
        gradient.point1.applyTransform (transform);
        gradient.point2.applyTransform (transform);
        transform = {};
    }
    juce::HeapBlock<juce::PixelARGB> colours;
    const auto numColours = gradient.createLookupTable (transform, colours);
    GradientAlongRows along (gradient, transform, colours, numColours);

    const Image::BitmapData coverage (tintCoverage, x0, y0, width, height, Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
    {
        along.setY (y0 + y);
        // A row of a vertical gradient has one colour: no step along it.
        constexpr int onePlace = 1 << (int) GradientAlongRows::numScaleBits;
        const auto rowEntry = along.vertical ? ((y0 + y) * along.scale - along.start) >> (int) GradientAlongRows::numScaleBits : 0;
        const TintRow tint { colours, numColours - 1, along.vertical ? 0 : along.scale,
                             along.vertical ? -rowEntry * onePlace : along.start - x0 * along.scale };
        blendRow (out.getLinePointer (y), below.getLinePointer (y), sound.getLinePointer (y), coverage.getLinePointer (y), width, tint);
    }
}
