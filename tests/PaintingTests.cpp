/*
 * Tests the editor's painting. It covers readout text, meter segments, spectrum and scope
 * geometry, the background the editor paints itself, and the two display and stroke routines that
 * must match JUCE's own drawing. `PaintFixture` paints only the editor's own layer into an image.
 * Coordinates are in the 1448 x 1051 design size unless a test scales them. `ComposedDisplay` is
 * checked against drawing its layers one at a time with JUCE over the same picture.
 * `GentleStroke`'s coverage is checked against JUCE's `strokePath`, and paths it must refuse are
 * checked too.
 */
#include "EditorFixture.h"
#include "editor/ComposedDisplay.h"
#include "editor/GentleStroke.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace testing_support;

namespace
{
    struct PaintFixture : EditorFixture
    {
        // The editor's own painting, without its children.
        juce::Image paintBackground()
        {
            // Calling the editor's `paint` directly draws its background and panels without any
            // child component.
            juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paint (g);
            return image;
        }
    };

    // Green must exceed red by more than 60 and also be above 150. This separates a lit green
    // segment from an unlit or amber one.
    bool isGreenish (juce::Colour c) { return c.getGreen() > c.getRed() + 60 && c.getGreen() > 150; }
}

TEST (Painting, EffectReadoutAndMeterScale)
{
    // The readout maps 0 to "100%", 0.37 to "163%" and 1 to "340%".
    EXPECT_EQ (EffectReadoutPainter::readoutText (0.0f), "100%");
    EXPECT_EQ (EffectReadoutPainter::readoutText (0.37f), "163%");
    EXPECT_EQ (EffectReadoutPainter::readoutText (1.0f), "340%");

    struct Case { float db; int segments; };
    // Meter levels of +3 dB and above light all 18 segments. -56.5 dB lights one. -60 dB, anything
    // below it and NaN light none.
    for (const auto& c : { Case { 6.0f, 18 }, Case { 3.0f, 18 }, Case { -60.0f, 0 }, Case { -56.5f, 1 }, Case { -61.0f, 0 },
                           Case { std::numeric_limits<float>::quiet_NaN(), 0 } })
        EXPECT_EQ (MeterPainter::litSegments (c.db), c.segments) << c.db;
}

TEST (Painting, MeterLightsItsSegmentsOnPixels)
{
    const juce::Rectangle<float> area (10, 10, 11, 91);
    // h is the segment height. Eighteen segments and seventeen gaps of 2.2 fill the 91-pixel
    // meter: (91 - 17 * 2.2) / 18, about 2.978.
    const auto h = (91.0f - 37.4f) / 18.0f;

    for (const auto& [db, lit] : { std::pair { 6.0f, 18 }, { -60.0f, 0 }, { -56.5f, 1 } })
    {
        juce::Image image (juce::Image::RGB, 40, 120, true);
        {
            juce::Graphics g (image);
            MeterPainter::drawMeter (g, area, db);
        }

        int litOnPixels = 0;
        for (int i = 0; i < 15; ++i)   // the green segments, sampled at their centres
        {
            // Segment i counts up from the bottom. Its centre is i steps of segment plus gap
            // (about 5.178) above the bottom edge at 101, less half a segment. Segment 0 is
            // therefore near y = 99.5. Sampling at x = 15 reads the middle of the 10-to-21 wide
            // meter.
            const auto centreY = area.getBottom() - (float) i * (h + 2.2f) - 0.5f * h;
            litOnPixels += isGreenish (image.getPixelAt (15, juce::roundToInt (centreY))) ? 1 : 0;
        }
        EXPECT_EQ (litOnPixels, std::min (lit, 15)) << db;
    }
}

TEST (Painting, SilenceDrawsFlatDisplays)
{
    // A bar's top runs from 636 at level 0 up to 530 at level 1, and stays at 530 above that. A
    // bar gets a cap only strictly above 0.12. The scope trace sits at 583 for silence and moves
    // 48.8 pixels for a full-scale sample. Input is held within plus or minus 1, so -7 lands at
    // 583 + 48.8.
    EXPECT_EQ (SpectrumPainter::barTop (0.0f), 636.0f);
    EXPECT_EQ (SpectrumPainter::barTop (1.0f), 530.0f);
    EXPECT_EQ (SpectrumPainter::barTop (3.0f), 530.0f);
    EXPECT_FALSE (SpectrumPainter::barHasCap (0.0f));
    EXPECT_FALSE (SpectrumPainter::barHasCap (0.12f));
    EXPECT_TRUE (SpectrumPainter::barHasCap (std::nextafter (0.12f, 1.0f)));
    EXPECT_EQ (ScopePainter::traceY (0.0f), 583.0f);
    EXPECT_NEAR (ScopePainter::traceY (1.0f), 583.0f - 48.8f, 1e-4f);
    EXPECT_NEAR (ScopePainter::traceY (-7.0f), 583.0f + 48.8f, 1e-4f);
}

TEST_F (PaintFixture, ScopeTraceFollowsTheSamplesOnPixels)
{
    const auto brightnessAt = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getBrightness(); };

    auto silent = paintBackground();
    // With the scope silent, the trace line at y = 583 must be clearly brighter than a row 23
    // pixels above it at the same x.
    EXPECT_GT (brightnessAt (silent, 1150, 583), brightnessAt (silent, 1150, 560) + 0.2f);

    for (auto& point : processor.scopeLeft)
        point.store (0.5f);
    for (auto& point : processor.scopeRight)
        point.store (0.5f);
    auto raised = paintBackground();
    // With every scope point at 0.5 on both channels, the bright line moves up to `traceY (0.5)`
    // and the silent row at 583 goes darker.
    const auto y = juce::roundToInt (ScopePainter::traceY (0.5f));
    EXPECT_GT (brightnessAt (raised, 1150, y), brightnessAt (raised, 1150, 583) + 0.2f);
}

TEST_F (PaintFixture, PictureDecodesAndPanelsSurviveWithoutIt)
{
    ASSERT_TRUE (view().backgroundImage.isValid());
    EXPECT_EQ (view().backgroundImage.getWidth(), 1448);
    EXPECT_EQ (view().backgroundImage.getHeight(), 1051);

    // With the picture cleared, the slot panel, EFFECT box and meter housing must still be painted
    // over the base colour, while a corner covered only by the picture shows the bare base.
    view().backgroundImage = juce::Image();
    const auto bare = paintBackground();
    const auto base = juce::Colour (0xff021010);

    // Inside a slot panel, the EFFECT box and the meter housing: painted over the base fill.
    EXPECT_NE (bare.getPixelAt (300, 720), base);
    EXPECT_NE (bare.getPixelAt (960, 380), base);
    EXPECT_NE (bare.getPixelAt (950, 640), base);
    EXPECT_EQ (bare.getPixelAt (30, 1000), base);   // where only the picture would be
}

TEST_F (PaintFixture, ScalesToTheWindow)
{
    for (const auto& [w, h] : { std::pair { 900, 653 }, { 2172, 1577 } })
    {
        editor->setSize (w, h);
        const auto image = paintBackground();
        // The centre of the EFFECT box, scaled.
        const auto box = image.getPixelAt (juce::roundToInt (962.0f * (float) w / 1448.0f), juce::roundToInt (290.0f * (float) h / 1051.0f));
        EXPECT_NE (box, juce::Colour (0xff021010)) << w;
    }
}

namespace
{
    // A still picture with something in every pixel, to be drawn over.
    juce::Image stillPicture (int width, int height)
    {
        // Each pixel's colour is worked out from its x and y, with the byte casts wrapping, so any
        // pixel drawn over shows a change.
        juce::Image still (juce::Image::RGB, width, height, false);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                still.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 3), (juce::uint8) (x + y)));
        return still;
    }

    // Spectrum bars and peaks rise band by band, with each peak above its bar. The two scope
    // channels are sinusoids of different speeds and sizes. The phase sets the animation.
    DisplayValues soundValues (float phase)
    {
        DisplayValues values;
        for (size_t band = 0; band < values.spectrum.size(); ++band)
        {
            values.spectrum[band] = 0.03f * (float) band;
            values.spectrumPeaks[band] = 0.04f * (float) band;
        }
        for (size_t point = 0; point < values.scopeLeft.size(); ++point)
        {
            values.scopeLeft[point] = 0.6f * std::sin (0.2f * (float) point);
            values.scopeRight[point] = -0.4f * std::cos (0.13f * (float) point);
        }
        values.animationPhase = phase;
        return values;
    }

    // The display drawn by JUCE straight over the still picture, layer by layer.
    void drawStraight (juce::Graphics& g, int index, const DisplayValues& values)
    {
        // The spectrum is the tint fill on the glass, then the sound, then the scan light. The
        // scope is its halos, then the sound. This order is what `ComposedDisplay` must reproduce.
        if (index == Displays::spectrum)
        {
            g.setGradientFill (SpectrumPainter::tint (values.animationPhase));
            g.fillRoundedRectangle (SpectrumPainter::glass(), SpectrumPainter::tintCorner);
            SpectrumPainter::paintSound (g, values);
            SpectrumPainter::paintScanLight (g, values.animationPhase);
        }
        else
        {
            ScopePainter::paintHalos (g, values);
            ScopePainter::paintSound (g, values);
        }
    }

    // The largest difference of a component, and how many pixels differ by more than one level.
    std::pair<int, int> differences (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        // For each pixel it takes the largest difference across red, green and blue. It returns
        // the largest such difference in the area and the count of pixels that differ by more than
        // one level.
        int largest = 0, offByMoreThanOne = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                const auto difference = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                                    std::abs (p.getBlue() - q.getBlue()) });
                largest = std::max (largest, difference);
                offByMoreThanOne += difference > 1 ? 1 : 0;
            }
        return { largest, offByMoreThanOne };
    }
}

// The composed spectrum and scope look as JUCE draws their layers one over
// the other, whatever the window's size and pixel scale, as the sound and
// the animation move on and the window is resized under the same display.
TEST (Painting, ComposedDisplaysLookAsDrawnLayerByLayer)
{
    for (const int index : { Displays::spectrum, Displays::scope })
    {
        // One display per index is reused through every case. Its painting is tested after size,
        // pixel scale and values have changed under it.
        ComposedDisplay display (index, OrlaventAudioProcessorEditor::displayAreas()[(size_t) index]);

        struct Case { int width, height; float pixelScale; DisplayValues values; };
        const Case cases[] { { 1448, 1051, 1.0f, DisplayValues {} }, { 1448, 1051, 1.0f, soundValues (1.3f) },
                             { 1448, 1051, 1.0f, soundValues (4.0f) }, { 1001, 727, 1.0f, soundValues (4.0f) },
                             { 1001, 727, 1.0f, DisplayValues {} }, { 2172, 1577, 2.0f, soundValues (5.5f) } };
        for (const auto& c : cases)
        {
            // This maps design units to device pixels: the window's share of 1448 x 1051, times
            // the pixel scale. For 2172 x 1577 at scale 2, that is 1.5 then 2, so 3 in all.
            const auto designToPixels = juce::AffineTransform::scale ((float) c.width / 1448.0f, (float) c.height / 1051.0f)
                                            .scaled (c.pixelScale);
            const auto still = stillPicture (juce::roundToInt ((float) c.width * c.pixelScale), juce::roundToInt ((float) c.height * c.pixelScale));

            auto straight = still.createCopy();
            {
                juce::Graphics g (straight);
                g.addTransform (designToPixels);
                drawStraight (g, index, c.values);
            }

            auto composed = still.createCopy();
            {
                juce::Graphics g (composed);
                g.addTransform (juce::AffineTransform::scale (c.pixelScale));
                // The composed path gets only the pixel scale on the graphics context. It is also
                // given the still picture and the full transform, which it must apply itself.
                display.paint (g, still, designToPixels, c.pixelScale, c.values);
            }

            // Differences are counted only inside the display's area, converted to pixels. The
            // area must have at most 4 levels of difference anywhere and under 1% of pixels off by
            // more than one.
            const auto area = display.pixelArea (designToPixels);
            // Rounding apart (the sound's layer is blended as a whole): a level or two at scattered edges.
            const auto [largest, offByMoreThanOne] = differences (straight, composed, area);
            EXPECT_LE (largest, 4) << index << " at " << c.width << " x " << c.height;
            EXPECT_LT (offByMoreThanOne, area.getWidth() * area.getHeight() / 100) << index << " at " << c.width << " x " << c.height;
            // Every pixel below the display's area must match the still picture exactly, so the
            // display draws nothing outside its rows.
            EXPECT_EQ (differences (still, composed, still.getBounds().withTrimmedTop (area.getBottom())).first, 0);
        }
    }
}

// A gentle stroke's coverage, pixel by pixel, as JUCE fills the same stroke,
// at window scales even and uneven, with its ends cut square; a path too
// steep or too sharply bent is left to JUCE.
TEST (Painting, GentleStrokesCoverPixelsAsJuceFillsThem)
{
    // Builds 96 points, 3.76 units apart, from x = 20 to x = 377.2, on a sine of the given
    // amplitude about y = 60.
    const auto wave = [] (float amplitude, float period, float phase)
    {
        std::vector<juce::Point<float>> points;
        for (int k = 0; k < 96; ++k)
            points.push_back ({ 20.0f + 3.76f * (float) k, 60.0f + amplitude * std::sin (phase + (float) k / period) });
        return points;
    };
    // This is JUCE's reference coverage: the same points stroked at the halo width with curved
    // joins and butt ends, into a single-channel image whose alpha is the coverage.
    const auto stroked = [] (const std::vector<juce::Point<float>>& points, const juce::AffineTransform& designToPixels,
                             juce::Rectangle<int> area)
    {
        juce::Path path;
        path.startNewSubPath (points.front());
        for (size_t k = 1; k < points.size(); ++k)
            path.lineTo (points[k]);
        juce::Image coverage (juce::Image::SingleChannel, area.getRight(), area.getBottom(), true);
        juce::Graphics g (coverage);
        g.addTransform (designToPixels);
        g.setColour (juce::Colours::white);
        g.strokePath (path, { ScopePainter::haloWidth, juce::PathStrokeType::curved, juce::PathStrokeType::butt });
        return coverage;
    };

    struct Case { std::vector<juce::Point<float>> points; juce::AffineTransform designToPixels; };
    // The transforms are identity, an uneven scale with an offset, 1.5, and a near-3 scale whose
    // axes differ slightly, with an offset.
    const Case cases[] { { wave (1.2f, 12.0f, 0.0f), {} },
                         { wave (3.0f, 9.0f, 1.0f), juce::AffineTransform::scale (0.69f, 0.7f).translated (3.0f, 1.0f) },
                         { wave (2.0f, 15.0f, 2.0f), juce::AffineTransform::scale (1.5f) },
                         { wave (1.0f, 12.0f, 4.0f), juce::AffineTransform::scale (3.0f, 3.002f).translated (-40.0f, -100.0f) } };
    for (const auto& c : cases)
    {
        const juce::Rectangle<int> area (5, 10, 1150, 230);
        const auto expected = stroked (c.points, c.designToPixels, area);
        GentleStroke stroke;
        // Each of these gentle waves must be accepted. `coverArea` then writes one coverage byte
        // per pixel of the area, row by row, with the area's width as the stride.
        ASSERT_TRUE (stroke.setPath (c.points.data(), (int) c.points.size(), ScopePainter::haloWidth, c.designToPixels));
        std::vector<std::uint8_t> levels ((size_t) area.getWidth() * (size_t) area.getHeight());
        stroke.coverArea (area, levels.data(), area.getWidth());

        int largest = 0, covered = 0;
        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
            {
                const int level = expected.getPixelAt (area.getX() + x, area.getY() + y).getAlpha();
                largest = std::max (largest, std::abs (level - (int) levels[(size_t) (y * area.getWidth() + x)]));
                covered += level > 0 ? 1 : 0;
            }
        // More than 2000 covered pixels ensures the stroke really falls in the area. Without that,
        // the comparison of levels would pass on an empty image.
        EXPECT_GT (covered, 2000);
        EXPECT_LE (largest, 4) << c.designToPixels.mat00;
    }

    GentleStroke stroke;
    const auto notANumber = std::numeric_limits<float>::quiet_NaN();
    // `setPath` must refuse a tall, fast wave, a corner between two straight runs, a segment with
    // no horizontal advance, and a point holding NaN.
    for (const auto& rough : { wave (30.0f, 4.0f, 0.0f), std::vector<juce::Point<float>> { { 10, 50 }, { 40, 50 }, { 70, 54 } },
                               std::vector<juce::Point<float>> { { 10, 50 }, { 10, 52 }, { 40, 52 } },
                               std::vector<juce::Point<float>> { { 10, 50 }, { 40, notANumber }, { 70, 50 } } })
        EXPECT_FALSE (stroke.setPath (rough.data(), (int) rough.size(), ScopePainter::haloWidth, {}));
}
