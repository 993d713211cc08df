#include "ComposedDisplay.h"
#include "BuiltPerProcessor.h"
#include "PixelBytes.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if ! JUCE_LITTLE_ENDIAN
 #error "The pixel blending below takes JUCE's ARGB pixels as laid out on a little-endian machine"
#endif

namespace
{
    // Four pixels' components widened, premultiplied as JUCE keeps them.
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

    // A layer under the sound's along one row of the frame: each pixel's
    // colour from the tint's table, or one colour throughout, covering each
    // pixel as far as `cover` says (255: all of it). The tint takes its
    // colours as JUCE's renderer fills a linear gradient: pixel x takes entry
    // (x scale - start) / 2^12, clamped to the table.
    struct LayerRow
    {
        const juce::PixelARGB* colours = nullptr;   // none: `colour` throughout
        int lastEntry = 0, scale = 0, start = 0;
        std::uint32_t colour = 0;
        const std::uint8_t* cover = nullptr;
    };
    constexpr int maxLayers = 2;

    using GradientAlongRows = juce::RenderingHelpers::GradientPixelIterators::Linear;

    // The frame's pixels in one row: the layers over those below, one over
    // the other, and the sound's layer over them, stored as RGB or as opaque
    // ARGB. What lies past the row is neither read nor written. `target` may
    // be `below`: a step reads its pixels before it stores them. Made for
    // each kind of row, so that no step asks how many layers there are,
    // where their colours come from or how the target holds its pixels.
    template <int numLayers, bool tinted, bool argbTarget>
    forcedinline void blendRowWith (std::uint8_t* target, const std::uint8_t* below, const std::uint8_t* sound, int width,
                                    const LayerRow* layers)
    {
        constexpr int targetStride = argbTarget ? 4 : 3;
        const auto step = [&] (std::uint8_t* targetPixels, const std::uint8_t* belowPixels, const std::uint8_t* soundPixels,
                               const std::uint8_t* const* covers, const Ints* positions)
        {
            const auto belowBytes = loadPixelBytes (belowPixels);
            auto pixels = widened (spreadRGB (belowBytes));
            for (int i = 0; i < numLayers; ++i)
            {
                std::uint32_t cover;
                std::memcpy (&cover, covers[i], sizeof (cover));
                if (cover == 0)
                    continue;

                const auto& layer = layers[i];
                Words colours = Words {} + layer.colour;
                if (tinted)
                {
                    auto entries = positions[i] >> (int) GradientAlongRows::numScaleBits;
                    entries = entries < 0 ? 0 : entries;
                    entries = entries > layer.lastEntry ? layer.lastEntry : entries;
                    colours = Words { layer.colours[entries[0]].getNativeARGB(), layer.colours[entries[1]].getNativeARGB(),
                                      layer.colours[entries[2]].getNativeARGB(), layer.colours[entries[3]].getNativeARGB() };
                }
                auto layerPixels = widened ((PixelBytes) colours);
                if (cover != 0xffffffffu)
                {
                    const auto coverBytes = (PixelBytes) Words { cover, 0, 0, 0 };
                    const auto spread = widened (__builtin_shufflevector (coverBytes, coverBytes, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3));
                    layerPixels = (layerPixels * (spread + 1)) >> 8;
                }
                pixels = over (pixels, layerPixels);
            }
            // Over a transparent pixel this changes nothing: no test is cheaper than the blend.
            pixels = over (pixels, widened (loadPixelBytes (soundPixels)));
            if (argbTarget)
            {
                const auto opaque = narrowed (pixels) | opaqueAlphas;
                std::memcpy (targetPixels, &opaque, sizeof (opaque));
            }
            else
            {
                // The four bytes past the pixels are stored as read below them:
                // the next step stores over them.
                storeRGB (targetPixels, narrowed (pixels), belowBytes);
            }
        };

        // Where each step's pixels lie along each layer's tint, in its fixed point.
        Ints positions[maxLayers] {};
        for (int i = 0; i < numLayers; ++i)
            positions[i] = Ints { 0, 1, 2, 3 } * layers[i].scale - layers[i].start;
        const auto advance = [&]
        {
            for (int i = 0; i < numLayers; ++i)
                positions[i] += pixelsPerStep * layers[i].scale;
        };
        const std::uint8_t* covers[maxLayers] {};

        // A step reads sixteen bytes of RGB: the last pixels go through a step's room.
        int x = 0;
        for (; x + 6 <= width; x += pixelsPerStep, advance())
        {
            for (int i = 0; i < numLayers; ++i)
                covers[i] = layers[i].cover + x;
            step (target + targetStride * x, below + 3 * x, sound + 4 * x, covers, positions);
        }

        for (; x < width; x += pixelsPerStep, advance())
        {
            const auto count = (size_t) std::min (pixelsPerStep, width - x);
            std::uint8_t lastTarget[16] {}, lastBelow[16] {}, lastSound[16] {}, lastCovers[maxLayers][pixelsPerStep] {};
            std::memcpy (lastBelow, below + 3 * x, 3 * count);
            std::memcpy (lastSound, sound + 4 * x, 4 * count);
            for (int i = 0; i < numLayers; ++i)
            {
                std::memcpy (lastCovers[i], layers[i].cover + x, count);
                covers[i] = lastCovers[i];
            }
            step (lastTarget, lastBelow, lastSound, covers, positions);
            std::memcpy (target + targetStride * x, lastTarget, targetStride * count);
        }
    }

    template <bool argbTarget>
    forcedinline void blendRowInto (std::uint8_t* target, const std::uint8_t* below, const std::uint8_t* sound, int width,
                                    const LayerRow* layers, int numLayers)
    {
        if (numLayers == 0)
        {
            blendRowWith<0, false, argbTarget> (target, below, sound, width, layers);
        }
        else if (layers[0].colours != nullptr)
        {
            jassert (numLayers == 1);
            blendRowWith<1, true, argbTarget> (target, below, sound, width, layers);
        }
        else
        {
            jassert (numLayers == maxLayers);
            blendRowWith<maxLayers, false, argbTarget> (target, below, sound, width, layers);
        }
    }

    // A row of the spectrum (its tint, the one layer with colours from a
    // table), of the scope (its two halos), or of a frame whose layers JUCE
    // drew, into a target of RGB or ARGB pixels.
    ORLAVENT_BUILT_PER_PROCESSOR
    void blendRow (const juce::Image::BitmapData& target, int y, const std::uint8_t* below, const std::uint8_t* sound, int width,
                   const LayerRow* layers, int numLayers)
    {
        if (target.pixelFormat == juce::Image::ARGB)
            blendRowInto<true> (target.getLinePointer (y), below, sound, width, layers, numLayers);
        else
            blendRowInto<false> (target.getLinePointer (y), below, sound, width, layers, numLayers);
    }

    // A gradient's colours as JUCE's renderer lays it over the frame's
    // pixels: the transform offset by half a pixel, a plain offset applied to
    // the gradient's ends.
    struct FrameGradient
    {
        FrameGradient (juce::ColourGradient designGradient, const juce::AffineTransform& designToFrame)
            : gradient (std::move (designGradient)), transform (designToFrame.translated (-0.5f, -0.5f))
        {
            if (transform.isOnlyTranslation())
            {
                gradient.point1.applyTransform (transform);
                gradient.point2.applyTransform (transform);
                transform = {};
            }
            numColours = gradient.createLookupTable (transform, colours);
        }

        // Where along it each pixel lies, as JUCE's filler steps (it takes the last entry's index).
        GradientAlongRows along() const { return { gradient, transform, colours, numColours - 1 }; }

        juce::ColourGradient gradient;
        juce::AffineTransform transform;
        juce::HeapBlock<juce::PixelARGB> colours;
        int numColours = 0;
    };

    // A gradient over the pixels a shape covers, blended as JUCE's filler
    // blends them, with the shape and the gradient in the frame's
    // coordinates while the pixels lie in `out`, which holds the frame's
    // rows from `origin` on.
    template <class PixelType>
    struct GradientFiller
    {
        const juce::Image::BitmapData& out;
        juce::Point<int> origin;
        GradientAlongRows along;
        PixelType* line = nullptr;

        PixelType* pixel (int x) const noexcept { return line + (x - origin.x); }
        void setEdgeTableYPos (int y) noexcept
        {
            line = reinterpret_cast<PixelType*> (out.getLinePointer (y - origin.y));
            along.setY (y);
        }
        void handleEdgeTablePixel (int x, int alpha) noexcept { pixel (x)->blend (along.getPixel (x), (juce::uint32) alpha); }
        void handleEdgeTablePixelFull (int x) noexcept { pixel (x)->blend (along.getPixel (x)); }
        void handleEdgeTableLine (int x, int width, int alpha) noexcept
        {
            for (const auto end = x + width; x < end; ++x)
                handleEdgeTablePixel (x, alpha);
        }
        void handleEdgeTableLineFull (int x, int width) noexcept
        {
            for (const auto end = x + width; x < end; ++x)
                handleEdgeTablePixelFull (x);
        }
    };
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

    // Straight into the window's image where JUCE paints a window; else into
    // the frame, which JUCE then copies there.
    if (const auto* window = dynamic_cast<const WindowRenderer*> (&g.getInternalContext()))
        if (const auto pixels = window->pixelsUnder (areaInG, { area.getWidth(), area.getHeight() }))
        {
            auto image = pixels->image;
            const auto rows = pixels->covered - pixels->topLeft;
            if (! rows.isEmpty())
                compose (juce::Image::BitmapData (image, pixels->covered.getX(), pixels->covered.getY(), rows.getWidth(),
                                                  rows.getHeight(), juce::Image::BitmapData::readWrite),
                         rows, still, area.getPosition(), values);
            return;
        }

    const auto rows = drawn - area.getPosition();
    compose (juce::Image::BitmapData (frame, rows.getX(), rows.getY(), rows.getWidth(), rows.getHeight(), juce::Image::BitmapData::readWrite),
             rows, still, area.getPosition(), values);
    g.drawImage (frame, areaInG);
}

void ComposedDisplay::compose (const juce::Image::BitmapData& out, juce::Rectangle<int> rows, const juce::Image& still,
                               juce::Point<int> stillOrigin, const DisplayValues& values)
{
    blendLayersAndSound (out, rows, still, stillOrigin, values);
    if (index != Displays::spectrum)
        return;

    // The scan light over them, as JUCE fills its gradient into a rectangle.
    juce::EdgeTable shape (SpectrumPainter::scanLightArea (values.animationPhase).transformedBy (layoutTransform)
                               .getIntersection (rows.toFloat()));
    shape.clipToRectangle (rows);
    if (shape.isEmpty())
        return;
    const FrameGradient light (SpectrumPainter::scanLight (values.animationPhase), layoutTransform);
    if (out.pixelFormat == juce::Image::ARGB)
    {
        GradientFiller<juce::PixelARGB> filler { out, rows.getPosition(), light.along() };
        shape.iterate (filler);
    }
    else
    {
        GradientFiller<juce::PixelRGB> filler { out, rows.getPosition(), light.along() };
        shape.iterate (filler);
    }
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
    for (auto& levels : haloLevels)
        levels.assign ((size_t) area.getWidth() * (size_t) area.getHeight(), 0);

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

void ComposedDisplay::blendLayersAndSound (const juce::Image::BitmapData& out, juce::Rectangle<int> rows, const juce::Image& still,
                                           juce::Point<int> stillOrigin, const DisplayValues& values)
{
    using juce::Image;
    const auto x0 = rows.getX(), y0 = rows.getY(), width = rows.getWidth(), height = rows.getHeight();
    const Image::BitmapData sound (soundLayer, x0, y0, width, height, Image::BitmapData::readOnly);
    jassert (still.getFormat() == Image::RGB && (out.pixelFormat == Image::RGB || out.pixelFormat == Image::ARGB)
             && out.width == width && out.height == height && sound.pixelFormat == Image::ARGB);

    if (index == Displays::scope)
    {
        // Gentle halos (in silence and quiet sound) are covered here, pixel
        // by pixel, as JUCE would stroke them; others JUCE strokes into the
        // frame over the still picture, and the sound is blended over them.
        LayerRow layers[2];
        auto gentle = true;
        for (const int halo : { 0, 1 })
        {
            const auto points = ScopePainter::haloPoints (values, halo);
            gentle = halos[(size_t) halo].setPath (points.data(), (int) points.size(), ScopePainter::haloWidth, layoutTransform) && gentle;
            layers[halo].colour = ScopePainter::haloColour (halo).getPixelARGB().getNativeARGB();
        }

        if (gentle)
        {
            for (const int halo : { 0, 1 })
                halos[(size_t) halo].coverArea (rows, haloLevels[(size_t) halo].data(), width);
        }
        else
        {
            juce::Graphics f (frame);
            f.reduceClipRegion (rows);
            f.drawImageAt (still, -stillOrigin.x, -stillOrigin.y);
            f.addTransform (layoutTransform);
            ScopePainter::paintHalos (f, values);
        }

        const auto numLayers = gentle ? 2 : 0;
        const Image::BitmapData under (gentle ? still : frame, gentle ? stillOrigin.x + x0 : x0, gentle ? stillOrigin.y + y0 : y0,
                                       width, height);
        for (int y = 0; y < height; ++y)
        {
            for (int halo = 0; halo < numLayers; ++halo)
                layers[halo].cover = haloLevels[(size_t) halo].data() + (size_t) y * (size_t) width;
            blendRow (out, y, under.getLinePointer (y), sound.getLinePointer (y), width, layers, numLayers);
        }
        return;
    }

    // The tint as JUCE fills its gradient into the frame.
    const FrameGradient tintGradient (SpectrumPainter::tint (values.animationPhase), layoutTransform);
    auto along = tintGradient.along();

    const Image::BitmapData below (still, stillOrigin.x + x0, stillOrigin.y + y0, width, height);
    const Image::BitmapData coverage (tintCoverage, x0, y0, width, height, Image::BitmapData::readOnly);
    for (int y = 0; y < height; ++y)
    {
        along.setY (y0 + y);
        // A row of a vertical gradient has one colour: no step along it.
        constexpr int onePlace = 1 << (int) GradientAlongRows::numScaleBits;
        const auto rowEntry = along.vertical ? ((y0 + y) * along.scale - along.start) >> (int) GradientAlongRows::numScaleBits : 0;
        const LayerRow tint { tintGradient.colours, tintGradient.numColours - 1, along.vertical ? 0 : along.scale,
                              along.vertical ? -rowEntry * onePlace : along.start - x0 * along.scale, 0, coverage.getLinePointer (y) };
        blendRow (out, y, below.getLinePointer (y), sound.getLinePointer (y), width, &tint, 1);
    }
}
