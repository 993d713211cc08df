/*
 * Checks CharacterShaper, ToneFilters and FocusEmphasis against references rebuilt inside each
 * test, mostly in double precision, or against JUCE's own Butterworth designs and IIR filters.
 * valuesAt turns an effort, character and focus into settled block values, each processor's
 * settingsFor turns those into settings, and shapeOne runs a single sample through a fresh shaper.
 * Several tests then override settings fields such as noise, quantisation levels or blend to
 * expose one behaviour at a time. State carried from block to block, such as the LFO phase,
 * Dusty's hold counter and the filter memories, is modelled in the test beside the processor, so
 * block lengths and block order are part of what is checked.
 */
#include "TestHelpers.h"
#include "dsp/FastMath.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    // Character and focus are whole-number indices but are stored as floats in the snapshot, as
    // parameter values are.
    BlockValues valuesAt (float effort, int character = Characters::warm, int focus = Focuses::body)
    {
        return settledValues ([&] (ControlSnapshot& s)
        {
            s.effort = effort;
            s.character = (float) character;
            s.focus = (float) focus;
        });
    }

    // A fixed seed makes any random use in the shaper repeatable; a one-sample mono buffer at 48
    // kHz isolates the static curve.
    float shapeOne (int character, float effort, float x)
    {
        juce::Random random (7);
        CharacterShaper shaper (random);
        juce::AudioBuffer<float> buffer (1, 1);
        buffer.setSample (0, 0, x);
        shaper.process (buffer, CharacterShaper::settingsFor (valuesAt (effort, character), 48000.0));
        return buffer.getSample (0, 0);
    }
}

TEST (CharacterShaper, CurvesKeepTheirDocumentedShape)
{
    for (const float effort : { 0.0f, 0.5f, 1.0f })
    {
        // Wide is a normalised tanh curve, so ±1 maps to ±1 at every effort.
        EXPECT_NEAR (shapeOne (Characters::wide, effort, 1.0f), 1.0f, 1e-6f);
        EXPECT_NEAR (shapeOne (Characters::wide, effort, -1.0f), -1.0f, 1e-6f);

        const auto s = CharacterShaper::settingsFor (valuesAt (effort, Characters::deep), 48000.0);
        // Deep scales the input by kDeep before a curve normalised at 1, so a full-scale input
        // reaches tanh(g·kDeep)/tanh(g); with kDeep above 1 that ratio exceeds 1, which the check
        // below requires.
        const auto deepBound = std::tanh (s.deep.gain * s.kDeep) / std::tanh (s.deep.gain);
        EXPECT_NEAR (shapeOne (Characters::deep, effort, 1.0f), deepBound, 1e-6f);
        EXPECT_NEAR (shapeOne (Characters::deep, effort, -1.0f), -deepBound, 1e-6f);
        EXPECT_GT (deepBound, 1.0f);

        // Warm keeps zero at zero, while comparing +0.5 with the negated −0.5 shows the positive
        // half coming out larger.
        EXPECT_EQ (shapeOne (Characters::warm, effort, 0.0f), 0.0f);
        EXPECT_GT (shapeOne (Characters::warm, effort, 0.5f), -shapeOne (Characters::warm, effort, -0.5f));
    }
}

TEST (CharacterShaper, FastCurveMatchesTanhRatioToFloatRounding)
{
    for (const float g : { 1.0f, 1.53f, 2.7f, 4.6f })
    {
        // Curve(g) is the reference tanh(g·v)/tanh(g); the tolerance is 4e-7 relative to the
        // result, or absolute when the result is below 1.
        const CharacterShaper::Curve curve (g);
        for (float v = -3.0f; v <= 3.0f; v += 0.00137f)
        {
            const auto reference = (float) (std::tanh ((double) g * v) / std::tanh ((double) g));
            ASSERT_NEAR (curve (v), reference, 4e-7f * std::max (1.0f, std::abs (reference))) << g << ", " << v;
        }
        // The normalisation point: an input of 1 gives 1 to within about one float rounding.
        EXPECT_NEAR (curve (1.0f), 1.0f, 2e-7f);
    }

    // Values just either side of 0.3 check both sides of a seam; the 1e-6 floor holds tiny inputs
    // such as 1e-30 to an absolute error of 1.5e-13.
    for (const float x : { 1e-30f, -1e-6f, 0.29999f, 0.30001f, -5.0f, 12.0f })
        EXPECT_NEAR (fastTanh (x), std::tanh (x), 1.5e-7f * std::max (1e-6f, std::abs (std::tanh (x)))) << x;

    // The recursion's form, through its seam at 2 and beyond: a few float roundings.
    for (float x = -12.0f; x <= 12.0f; x += 0.000731f)
        ASSERT_NEAR (fastTanhInRecursion (x), std::tanh ((double) x), 3.5e-7f * std::max (1e-6f, std::abs (std::tanh (x)))) << x;

    // Four lanes give exactly what one value gives, also at the seams of the series and the saturation.
    for (const float x : { 0.0f, -0.0f, 1e-30f, 0.3f, -0.3f, 0.29999f, 0.30001f, 1.7f, -4.2f, 9.0f, -9.0f, 9.0001f, -40.0f })
    {
        // Each lane holds a different input, for example 9.0001, −9.0001, 4.50005 and 18.0002;
        // EXPECT_EQ demands bit equality with the single-value path, not nearness.
        const auto lanes = fastTanh (FloatLanes { x, -x, 0.5f * x, 2.0f * x });
        EXPECT_EQ (lanes[0], fastTanh (x)) << x;
        EXPECT_EQ (lanes[1], fastTanh (-x)) << x;
        EXPECT_EQ (lanes[2], fastTanh (0.5f * x)) << x;
        EXPECT_EQ (lanes[3], fastTanh (2.0f * x)) << x;
    }
}

TEST (CharacterShaper, StatelessCharactersFollowTheirCurvesAtAnyBlockLength)
{
    // Warm, Wide, Deep and Strange shape four samples at a time; blocks of any
    // length, tails included, must still follow the curves computed in double.
    const auto curve = [] (const CharacterShaper::Curve& c, double v) { return std::tanh ((double) c.gain * v) / std::tanh ((double) c.gain); };

    for (const int character : { Characters::warm, Characters::wide, Characters::deep, Characters::strange })
    {
        const auto s = CharacterShaper::settingsFor (valuesAt (0.8f, character), 48000.0);
        // Each case restates its character's definition: Warm adds cWarm·x² before the curve, Deep
        // scales by kDeep, and Strange pre-curves, moves mixStrange of the way towards a sine fold
        // of the result, then curves again.
        const auto expected = [&] (double x)
        {
            switch (character)
            {
                case Characters::warm: return curve (s.warm, x + s.cWarm * x * x);
                case Characters::wide: return curve (s.wide, x);
                case Characters::deep: return curve (s.deep, s.kDeep * x);
                default:
                {
                    const auto u = curve (s.pre, x);
                    return curve (s.strange, u + s.mixStrange * (std::sin (s.foldStrange * u) - u));
                }
            }
        };

        // Lengths below four, exactly four, and with tails: 67 is sixteen groups of four plus
        // three.
        for (const int length : { 1, 3, 4, 7, 67 })
        {
            // A fresh shaper for each length keeps any state from the previous length out of the
            // comparison.
            juce::Random random (5);
            CharacterShaper shaper (random);
            juce::AudioBuffer<float> buffer (2, length), input;
            fillMusicLike (buffer, 48000.0, 1000);
            // A gain of 3 drives samples well into the curves' saturating region.
            buffer.applyGain (3.0f);
            input.makeCopyOf (buffer);
            shaper.process (buffer, s);

            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < length; ++i)
                {
                    const auto reference = expected ((double) input.getSample (channel, i));
                    ASSERT_NEAR (buffer.getSample (channel, i), reference, 1e-6 * std::max (1.0, std::abs (reference)))
                        << character << ", length " << length << ", sample " << i;
                }
        }
    }
}

// Thirty silent blocks of 700 samples (21,000 per channel) under the given character, then one
// Alive block of music; Wide and Alive must leave the same phase behind.
TEST (CharacterShaper, AliveLfoRunsOnUnderTheOtherCharacters)
{
    // Silence under Alive and silence under Wide must leave the LFO at the same
    // phase: the next Alive block sounds the same after either.
    const auto aliveAfter = [] (int character)
    {
        juce::Random random (9);
        CharacterShaper shaper (random);
        juce::AudioBuffer<float> buffer (2, 700);
        for (int block = 0; block < 30; ++block)
        {
            buffer.clear();
            shaper.process (buffer, CharacterShaper::settingsFor (valuesAt (0.7f, character), 48000.0));
        }

        fillMusicLike (buffer, 48000.0);
        shaper.process (buffer, CharacterShaper::settingsFor (valuesAt (0.7f, Characters::alive), 48000.0));
        return buffer;
    };

    const auto continued = aliveAfter (Characters::wide), reference = aliveAfter (Characters::alive);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 700; ++i)
            ASSERT_NEAR (continued.getSample (channel, i), reference.getSample (channel, i), 1e-6f) << channel << ", " << i;
}

TEST (CharacterShaper, AliveAndDustyWorkPerChannelAsDefined)
{
    // Alive and Dusty from their definitions in double precision, sample by
    // sample over a few blocks: Alive's LFO reads each channel a quarter turn
    // apart and runs on from channel 0's pass into channel 1's; Dusty's pair is
    // taken across both channels (channel 0 already shaped) and each channel
    // blends towards its own held sample. Noise and quantisation are set to
    // nothing so that the hold itself shows.
    constexpr double sampleRate = 48000.0;
    // The normalised tanh curve in double, the same shape CharacterShaper::Curve approximates.
    const auto shapeTanh = [] (double g, double v) { return std::tanh (g * v) / std::tanh (g); };

    for (const int character : { Characters::alive, Characters::dusty })
        for (const int channels : { 2, 1 })
            for (const float effort : { 0.3f, 0.9f })
            {
                juce::Random random (11);
                CharacterShaper shaper (random);
                auto s = CharacterShaper::settingsFor (valuesAt (effort, character), sampleRate);
                // Zero noise and a step of 1e-6 in quantisation leave the blend towards the held
                // sample as the only Dusty effect, below the 1e-5 tolerance.
                s.noisePre = s.noisePost = 0.0f;
                s.levels = 1.0e6f;

                // The reference's own copy of the shaper's running state, carried across the three
                // blocks just as the shaper carries its own.
                double phase = 0.0, held[2] {};
                int holdCounter = 0;
                juce::int64 start = 0;

                // Odd block sizes make the hold counter and phase cross block boundaries at
                // differing points.
                for (const int blockSize : { 37, 512, 5 })
                {
                    juce::AudioBuffer<float> buffer (channels, blockSize);
                    fillMusicLike (buffer, sampleRate, start);
                    start += blockSize;
                    auto expected = buffer;
                    shaper.process (buffer, s);

                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < blockSize; ++i)
                        {
                            const double x = expected.getSample (c, i);
                            double y;

                            if (character == Characters::alive)
                            {
                                // The phase is rounded through float before the sine, so the
                                // reference matches a phase held in single precision; 1.57 offsets
                                // channel 1 by about a quarter turn.
                                const auto lfo = std::sin ((double) (float) phase + 1.57 * c);
                                y = shapeTanh (s.alive.gain, x * (1.0 + s.drive * s.depthAlive * 0.5 * lfo));
                            }
                            else
                            {
                                if (holdCounter <= 0)
                                {
                                    // Expected channel 0 has already been overwritten with shaped
                                    // output by this point, so the held pair takes channel 0
                                    // shaped and channel 1 raw; with one channel, channels − 1 is
                                    // 0 and both come from channel 0.
                                    held[0] = expected.getSample (0, i);
                                    held[1] = expected.getSample (channels - 1, i);
                                    holdCounter = s.holdDusty;
                                }
                                const auto v = x + s.blendDusty * (held[c == 0 ? 0 : 1] - x);
                                // Rounding to 1/levels steps before the curve models the
                                // quantisation, negligible here at a step of 1e-6.
                                y = shapeTanh (s.dusty.gain, std::round (s.levels * v) / s.levels);
                            }

                            expected.setSample (c, i, (float) y);
                            // The phase and hold counter advance once for each sample of each
                            // channel, so both run on from channel 0's pass into channel 1's.
                            phase += s.lfoIncrement;
                            if (phase > juce::MathConstants<double>::twoPi)
                                phase -= juce::MathConstants<double>::twoPi;
                            if (character == Characters::dusty && holdCounter != 0)
                                --holdCounter;

                            ASSERT_NEAR (buffer.getSample (c, i), y, 1e-5 * std::max (1.0, std::abs (y)))
                                << characterNames[character] << ", " << channels << " channels, effort " << effort
                                << ", channel " << c << ", sample " << start - blockSize + i;
                        }
                }
            }
}

TEST (CharacterShaper, DustyHoldAndQuantisationFollowEffort)
{
    const auto atZero = CharacterShaper::settingsFor (valuesAt (0.0f, Characters::dusty), 48000.0);
    // At effort 0 the hold is 4 samples, the blend 0.28 × 0.62 = 0.1736 and the levels 2^10.6 ≈
    // 1552 steps.
    EXPECT_EQ (atZero.holdDusty, 4);
    EXPECT_NEAR (atZero.blendDusty, 0.28f * 0.62f, 1e-6f);
    EXPECT_NEAR (atZero.levels, std::exp2 (10.6f), 0.01f);

    const auto atOne = CharacterShaper::settingsFor (valuesAt (1.0f, Characters::dusty), 48000.0);
    // At effort 1 the hold grows to 17 samples and the levels fall to 2^7 = 128.
    EXPECT_EQ (atOne.holdDusty, 17);
    EXPECT_NEAR (atOne.levels, 128.0f, 1e-3f);
}

TEST (CharacterShaper, DustyHoldsEachPairForItsHoldLength)
{
    // A pure blend towards the held sample shows the hold grid: with noise and
    // quantisation at their tiniest the output steps every holdDusty samples.
    juce::Random random (3);
    CharacterShaper shaper (random);
    auto s = CharacterShaper::settingsFor (valuesAt (0.0f, Characters::dusty), 48000.0);
    // A full blend makes each output equal the curve of its held sample.
    s.blendDusty = 1.0f;
    s.noisePre = s.noisePost = 0.0f;
    s.levels = 1.0e6f;

    juce::AudioBuffer<float> buffer (1, 12);
    for (int i = 0; i < 12; ++i)
        buffer.setSample (0, i, 0.01f * (float) (i + 1));
    shaper.process (buffer, s);

    for (int i = 0; i < 12; ++i)
        EXPECT_NEAR (buffer.getSample (0, i), s.dusty (0.01f * (float) (i / 4 * 4 + 1)), 1e-5f) << i;
}

TEST (CharacterShaper, SilenceStaysSilentExceptForDustysNoise)
{
    // Every one of the six characters is run over silence.
    for (int character = 0; character < 6; ++character)
    {
        juce::Random random (11);
        CharacterShaper shaper (random);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        const auto settings = CharacterShaper::settingsFor (valuesAt (0.6f, character), 48000.0);
        shaper.process (buffer, settings);

        const auto peak = std::max (buffer.getMagnitude (0, 0, 256), buffer.getMagnitude (1, 0, 256));
        if (character == Characters::dusty)
        {
            // Only the noise after quantisation remains, a few steps at most.
            EXPECT_GT (peak, 0.0f);
            // The bound allows a few quantisation steps; at effort 0.6 Dusty's levels lie between
            // 128 and about 1552.
            EXPECT_LT (peak, 0.02f);
        }
        else
        {
            EXPECT_EQ (peak, 0.0f) << character;
        }
    }
}

TEST (ToneFilters, CornersFollowCharacterFocusAndLimits)
{
    // Expected corners in Hz, with a high-pass of 24, 30, 45 or 70 Hz depending on the focus.
    struct Case { int character, focus; float effort; double sampleRate; float lowPass, highPass; };
    const Case cases[] = {
        { Characters::warm, Focuses::transient, 0.0f, 48000.0, 6200.0f * 0.92f, 45.0f },
        { Characters::warm, Focuses::full, 1.0f, 48000.0, 9400.0f, 24.0f },
        { Characters::wide, Focuses::body, 0.5f, 48000.0, 17200.0f * 0.82f, 30.0f },
        { Characters::deep, Focuses::air, 0.0f, 48000.0, 15500.0f, 70.0f },
        { Characters::alive, Focuses::air, 0.0f, 48000.0, 15800.0f, 70.0f },
        { Characters::dusty, Focuses::body, 0.0f, 48000.0, 2500.0f, 30.0f },       // 2460 Hz raised to the floor
        { Characters::dusty, Focuses::full, 1.0f, 48000.0, 4500.0f, 24.0f },
        { Characters::strange, Focuses::full, 1.0f, 48000.0, 14500.0f, 24.0f },
        { Characters::wide, Focuses::air, 1.0f, 48000.0, 17200.0f, 70.0f },
        { Characters::wide, Focuses::full, 0.0f, 22050.0, 0.45f * 22050.0f, 24.0f }, // kept below Nyquist
        { Characters::alive, Focuses::full, 0.0f, 32000.0, 14400.0f, 24.0f },
    };

    for (const auto& c : cases)
    {
        // Low-pass corners may differ by 0.01 Hz and high-pass corners by 1e-4 Hz from the table.
        const auto corners = ToneFilters::cornersFor (c.character, c.focus, c.effort, c.sampleRate);
        EXPECT_NEAR (corners.lowPassHz, c.lowPass, 0.01f) << c.character << "/" << c.focus;
        EXPECT_NEAR (corners.highPassHz, c.highPass, 1e-4f) << c.character << "/" << c.focus;
    }
}

TEST (ToneFilters, CoefficientsMatchJucesButterworthDesigns)
{
    for (const double sampleRate : { 44100.0, 48000.0, 96000.0 })
        for (const float frequency : { 30.0f, 2500.0f, 15500.0f })
        {
            const auto jl = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, frequency);
            const auto jh = juce::dsp::IIR::Coefficients<float>::makeHighPass (sampleRate, frequency);
            const auto ol = ToneFilters::lowPassFor (frequency, sampleRate);
            const auto oh = ToneFilters::highPassFor (frequency, sampleRate);
            // JUCE's raw coefficients for a second-order filter come normalised by a0 in the order
            // b0, b1, b2, a1, a2, which is how ours are laid out here.
            const float ours[2][5] = { { ol.b0, ol.b1, ol.b2, ol.a1, ol.a2 }, { oh.b0, oh.b1, oh.b2, oh.a1, oh.a2 } };
            const float* theirs[2] = { jl->getRawCoefficients(), jh->getRawCoefficients() };

            for (int f = 0; f < 2; ++f)
                for (int i = 0; i < 5; ++i)
                    EXPECT_NEAR (ours[f][i], theirs[f][i], 2e-4f * std::max (1.0f, std::abs (theirs[f][i])));
        }
}

TEST (ToneFilters, FilterExactlyLikeJuceIirFilters)
{
    // The same coefficients through juce::dsp::IIR::Filter, high-pass then
    // low-pass per channel, while character, focus and effort change.
    for (const int channels : { 2, 1 })
    {
        ToneFilters tone;
        tone.prepare ({ 48000.0, 512, 2 });
        juce::dsp::IIR::Filter<float> highPass[2], lowPass[2];
        for (int c = 0; c < 2; ++c)
        {
            // Identity filters to begin with; each block's coefficients replace them before any
            // sample passes.
            highPass[c].coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
            lowPass[c].coefficients = new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
        }

        // Block lengths (b·157) mod 600 + 1 vary between 1 and 600, for example 158 for block 1
        // and 29 for block 4.
        const auto drift = driftFromReference (channels, 48000.0, 120, [] (int b) { return (b * 157) % 600 + 1; },
                                               [&] (int b, juce::AudioBuffer<float>& block, juce::AudioBuffer<float>& expected)
        {
            // The character changes every block, the focus every six blocks, and the effort steps
            // through 0, 0.25, 0.5, 0.75 and 1.
            const auto character = b % 6, focus = (b / 6) % 4;
            const auto effort = (float) (b % 5) / 4.0f;
            tone.updateToneFilters (character, focus, effort);
            tone.process (block);

            const auto corners = ToneFilters::cornersFor (character, focus, effort, 48000.0);
            const auto hp = ToneFilters::highPassFor (corners.highPassHz, 48000.0);
            const auto lp = ToneFilters::lowPassFor (corners.lowPassHz, 48000.0);
            for (int c = 0; c < block.getNumChannels(); ++c)
            {
                *highPass[c].coefficients = juce::dsp::IIR::Coefficients<float> (hp.b0, hp.b1, hp.b2, 1.0f, hp.a1, hp.a2);
                *lowPass[c].coefficients = juce::dsp::IIR::Coefficients<float> (lp.b0, lp.b1, lp.b2, 1.0f, lp.a1, lp.a2);
                float* samples[] { expected.getWritePointer (c) };
                juce::dsp::AudioBlock<float> channel (samples, 1, (size_t) block.getNumSamples());
                highPass[c].process (juce::dsp::ProcessContextReplacing<float> (channel));
                lowPass[c].process (juce::dsp::ProcessContextReplacing<float> (channel));
            }
        });
        // The signal must be substantial for a difference below 1e-6 to mean anything.
        EXPECT_GT (drift.largest, 0.1f);
        EXPECT_LT (drift.largestDifference, 1e-6f) << channels << " channels";
    }
}

TEST (ToneFilters, WorkAtLowSampleRates)
{
    for (const double sampleRate : { 22050.0, 32000.0 })
    {
        ToneFilters tone;
        tone.prepare ({ sampleRate, 256, 2 });
        // Wide at full focus puts the low-pass at its 0.45·rate cap, 9922.5 Hz at 22,050 Hz.
        tone.updateToneFilters (Characters::wide, Focuses::full, 1.0f);

        juce::AudioBuffer<float> buffer (2, 256);
        float last = 0.0f;
        for (int b = 0; b < 40; ++b)
        {
            // A constant 0.5 for 40 blocks of 256 samples: the output must stay finite and the DC
            // must decay.
            fill (buffer, 0.5f);
            tone.process (buffer);
            ASSERT_TRUE (allFinite (buffer));
            last = buffer.getSample (0, 255);
        }
        EXPECT_NEAR (last, 0.0f, 1e-3f) << sampleRate;   // the high-pass removes DC
    }
}

TEST (ToneFilters, StayStableAtEveryRateUpToTheHighest)
{
    // At high rates the high-pass poles lie a hair from 1; in single precision
    // some rates (675 and 700 kHz among them) tipped them over and the output
    // grew to 1e17 within a second or two. A second of music over a DC offset
    // shows it for every character and focus.
    const double rates[] { 8000, 44100, 96000, 192000, 384000, 600000, 675000, 700000, 768000 };

    for (const auto rate : rates)
        for (int character = 0; character < 6; ++character)
            for (int focus = 0; focus < 4; ++focus)
            {
                ToneFilters tone;
                tone.prepare ({ rate, 4096, 2 });
                tone.updateToneFilters (character, focus, 1.0f);

                juce::AudioBuffer<float> buffer (2, 4096);
                // About 1.5 seconds of audio: at 8,000 Hz that is only (int)(12000 / 4096) = 2
                // blocks, at 768,000 Hz 281 blocks.
                for (int block = 0; block < (int) (1.5 * rate / 4096); ++block)
                {
                    fillMusicLike (buffer, rate, block * 4096);
                    for (int channel = 0; channel < 2; ++channel)
                        juce::FloatVectorOperations::add (buffer.getWritePointer (channel), 0.3f, 4096);
                    tone.process (buffer);
                }

                const auto peak = std::max (buffer.getMagnitude (0, 0, 4096), buffer.getMagnitude (1, 0, 4096));
                ASSERT_TRUE (std::isfinite (peak) && peak < 2.0f)
                    << rate << " Hz, " << characterNames[character] << "/" << focusNames[focus] << ": " << peak;
            }
}

TEST (FocusEmphasis, DcSettlesAtEachFocussDocumentedGain)
{
    struct Case { int focus; float effort; float expected; };
    // Body lifts DC by 0.56 times a factor that rises from 0.46 to 0.82 with effort, Air lowers it
    // by 0.12 times the same factor, and Transient and Full leave it at unity.
    const Case cases[] = {
        { Focuses::body, 0.0f, 1.0f + 0.56f * 0.46f },
        { Focuses::body, 1.0f, 1.0f + 0.56f * 0.82f },
        { Focuses::transient, 0.7f, 1.0f },
        { Focuses::air, 0.0f, 1.0f - 0.12f * 0.46f },
        { Focuses::air, 1.0f, 1.0f - 0.12f * 0.82f },
        { Focuses::full, 0.5f, 1.0f },
    };

    for (const auto& c : cases)
    {
        FocusEmphasis focus;
        const auto settings = FocusEmphasis::settingsFor (valuesAt (c.effort, Characters::warm, c.focus), 48000.0);
        // 4800 samples, 0.1 s at 48 kHz, give the filters time to settle before the last sample is
        // read.
        juce::AudioBuffer<float> buffer (2, 4800);
        fill (buffer, 1.0f);
        focus.process (buffer, settings);
        EXPECT_NEAR (buffer.getSample (0, 4799), c.expected, 1e-4f) << c.focus << " @ " << c.effort;
        EXPECT_NEAR (buffer.getSample (1, 4799), c.expected, 1e-4f) << c.focus << " @ " << c.effort;
    }
}

TEST (FocusEmphasis, EachChannelKeepsItsOwnFiltersAcrossBlocks)
{
    // A stereo pass must give each channel exactly what a mono pass of that
    // channel alone gives, block after block.
    for (const auto focusMode : { Focuses::transient, Focuses::body, Focuses::air })
    {
        const auto settings = FocusEmphasis::settingsFor (valuesAt (0.8f, Characters::warm, focusMode), 48000.0);
        FocusEmphasis stereo, left, right;

        for (int block = 0; block < 3; ++block)
        {
            juce::AudioBuffer<float> both (2, 257);
            fillMusicLike (both, 48000.0, block * 257);
            juce::AudioBuffer<float> leftAlone (1, 257), rightAlone (1, 257);
            leftAlone.copyFrom (0, 0, both, 0, 0, 257);
            rightAlone.copyFrom (0, 0, both, 1, 0, 257);

            stereo.process (both, settings);
            left.process (leftAlone, settings);
            right.process (rightAlone, settings);

            // memcmp demands bit equality, so channels must share no state and a stereo pass must
            // follow the same arithmetic as a mono one.
            EXPECT_EQ (std::memcmp (both.getReadPointer (0), leftAlone.getReadPointer (0), 257 * sizeof (float)), 0) << focusMode;
            EXPECT_EQ (std::memcmp (both.getReadPointer (1), rightAlone.getReadPointer (0), 257 * sizeof (float)), 0) << focusMode;
        }
    }
}

TEST (FocusEmphasis, FullLeavesTheBlockBitIdentical)
{
    FocusEmphasis focus;
    juce::AudioBuffer<float> buffer (2, 300), original (2, 300);
    fillMusicLike (buffer, 48000.0);
    original.makeCopyOf (buffer);
    focus.process (buffer, FocusEmphasis::settingsFor (valuesAt (0.8f, Characters::warm, Focuses::full), 48000.0));

    for (int channel = 0; channel < 2; ++channel)
        EXPECT_EQ (std::memcmp (buffer.getReadPointer (channel), original.getReadPointer (channel), 300 * sizeof (float)), 0);
}
