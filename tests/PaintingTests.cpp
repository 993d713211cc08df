#include "EditorFixture.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    struct PaintFixture : EditorFixture
    {
        // The editor's own painting, without its children.
        juce::Image paintBackground()
        {
            juce::Image image (juce::Image::RGB, editor->getWidth(), editor->getHeight(), true);
            juce::Graphics g (image);
            editor->paint (g);
            return image;
        }
    };

    bool isGreenish (juce::Colour c) { return c.getGreen() > c.getRed() + 60 && c.getGreen() > 150; }
}

TEST (Painting, EffectReadoutAndMeterScale)
{
    EXPECT_EQ (EffectReadoutPainter::readoutText (0.0f), "100%");
    EXPECT_EQ (EffectReadoutPainter::readoutText (0.37f), "163%");
    EXPECT_EQ (EffectReadoutPainter::readoutText (1.0f), "340%");

    struct Case { float db; int segments; };
    for (const auto& c : { Case { 6.0f, 18 }, Case { 3.0f, 18 }, Case { -60.0f, 0 }, Case { -56.5f, 1 }, Case { -61.0f, 0 },
                           Case { std::numeric_limits<float>::quiet_NaN(), 0 } })
        EXPECT_EQ (MeterPainter::litSegments (c.db), c.segments) << c.db;
}

TEST (Painting, MeterLightsItsSegmentsOnPixels)
{
    const juce::Rectangle<float> area (10, 10, 11, 91);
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
            const auto centreY = area.getBottom() - (float) i * (h + 2.2f) - 0.5f * h;
            litOnPixels += isGreenish (image.getPixelAt (15, juce::roundToInt (centreY))) ? 1 : 0;
        }
        EXPECT_EQ (litOnPixels, std::min (lit, 15)) << db;
    }
}

TEST (Painting, SilenceDrawsFlatDisplays)
{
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
    EXPECT_GT (brightnessAt (silent, 1150, 583), brightnessAt (silent, 1150, 560) + 0.2f);

    for (auto& point : processor.scopeLeft)
        point.store (0.5f);
    for (auto& point : processor.scopeRight)
        point.store (0.5f);
    auto raised = paintBackground();
    const auto y = juce::roundToInt (ScopePainter::traceY (0.5f));
    EXPECT_GT (brightnessAt (raised, 1150, y), brightnessAt (raised, 1150, 583) + 0.2f);
}

TEST_F (PaintFixture, PictureDecodesAndPanelsSurviveWithoutIt)
{
    ASSERT_TRUE (view().backgroundImage.isValid());
    EXPECT_EQ (view().backgroundImage.getWidth(), 1448);
    EXPECT_EQ (view().backgroundImage.getHeight(), 1051);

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
