/*
 * Runs up to two channels of each block through a fixed chain in double precision and writes the
 * result back as float. process copies the block into lines and keeps a dry copy. snapshotAndGlide
 * then moves the continuous controls a step toward their targets, and the stages follow in order:
 * shape, filterTone, chorus, echo, reverb, emphasiseFocus, effects, glue, widen, matchLoudness,
 * guardPeaks, applyOutputGain, mixWithDry and crossfadeModeChange. The filter, echo, focus,
 * loudness, gain and declick state persists from block to block. Within a block, shape draws from
 * the shared generator before the effects do, so changing the stage order changes the random
 * sequence.
 */
#include "ReferenceChain.h"

#include <algorithm>
#include <cmath>

using namespace reference;

namespace
{
    // Shared by the shaper's LFO wrap and the focus filters' coefficients.
    constexpr double pi = 3.141592653589793, twoPi = 2.0 * pi;

    // Normalised saturation that maps 1 to 1, so a full-scale input stays at full scale for any
    // gain: g=2, v=0.5 gives tanh(1)/tanh(2) ≈ 0.762/0.964 ≈ 0.790. Every caller keeps g at 1 or
    // more, so the divisor is never tanh(0).
    double shapeTanh (double g, double v) { return std::tanh (g * v) / std::tanh (g); }
    // The lower bound is tested first, so a value below lo returns lo before hi is looked at.
    double clamp (double v, double lo, double hi) { return v < lo ? lo : std::min (v, hi); }
    int channelsOf (const std::vector<std::vector<double>>& lines) { return (int) lines.size(); }
    // Reads the length from the first line only, so all lines must have the same length.
    int samplesOf (const std::vector<std::vector<double>>& lines) { return lines.empty() ? 0 : (int) lines[0].size(); }

    // Continuous controls in the order they glide, by their index in the layout.
    constexpr std::array<int, 10> glideOrder { 0, 1, 2, 3, 4, 5, 8, 10, 12, 14 };

    // RMS over all channels: the mean square of each channel is averaged across channels and then
    // square-rooted. For one channel held at 0.5 and one at 0, the result is sqrt((0.25 + 0) / 2)
    // ≈ 0.354. An empty block gives 0.
    double levelOf (const std::vector<std::vector<double>>& lines)
    {
        const auto n = samplesOf (lines);
        if (n == 0)
            return 0.0;
        double sumOfSquares = 0.0;
        for (const auto& line : lines)
        {
            double sum = 0.0;
            for (auto x : line)
                sum += x * x;
            sumOfSquares += sum / n;
        }
        return std::sqrt (sumOfSquares / std::max (channelsOf (lines), 1));
    }

    // Linear gain ramp that stops one step short of the target, so the next block can start
    // exactly at `to` without a jump. With from=1, to=2 and n=4, the gains are 1, 1.25, 1.5 and
    // 1.75.
    void applyRamp (std::vector<std::vector<double>>& lines, double from, double to)
    {
        const auto n = samplesOf (lines);
        for (auto& line : lines)
            for (int i = 0; i < n; ++i)
                line[(size_t) i] *= from + (to - from) * i / n;
    }
}

// Copies the lines into a JUCE buffer of the given sample type, runs the stage on it and copies
// the result back. With float, the lines come back rounded to single precision. With double, the
// values pass through unchanged.
template <typename Sample, typename Run>
void ReferenceChain::throughBuffer (Lines& lines, Run&& run)
{
    juce::AudioBuffer<Sample> buffer (channelsOf (lines), samplesOf (lines));
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (Sample) lines[(size_t) c][(size_t) i]);
    run (buffer);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            lines[(size_t) c][(size_t) i] = buffer.getSample (c, i);
}

// effects holds a reference to random, and random is declared before effects, so the generator
// already exists when effects is built. Only the three switches in the start Values are read
// there, to preset the effects' ramps.
ReferenceChain::ReferenceChain (double rate, int maximumBlock, juce::int64 seed, const Controls& atStart)
    : sampleRate (rate), maximumBlockSize (maximumBlock), random (seed), target (atStart),
      effects (rate, random, Values { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, atStart["reverseGrain"] > 0.5f,
                                      atStart["glitch"] > 0.5f, atStart["microLoop"] > 0.5f })
{
    // Starts the glide from the stored starting values, so the first block does not sweep up from
    // zero.
    for (size_t k = 0; k < glideOrder.size(); ++k)
        smoothed[k] = atStart.stored ((size_t) glideOrder[k]);
    // Matching the starting choices means the first block does not trigger a declick.
    lastCharacter = (int) atStart["character"];
    lastFocus = (int) atStart["focus"];
    // 8 ms in samples, at least 1. At 48 kHz this is 384.
    declickLength = std::max (1, (int) std::round (rate * 0.008));
    // smoothed[5] is the output control in dB, so the first block ramps from the starting gain
    // itself. For example, 6 dB gives about 1.995.
    outputGainLinear = std::pow (10.0, smoothed[5] / 20.0);

    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) maximumBlock, 2 };
    motionChorus.prepare (spec);
    // The chorus feedback set here only holds until the first block, because chorus() sets it
    // again every block.
    motionChorus.setCentreDelay (7.5f);
    motionChorus.setFeedback (0.06f);

    spaceReverb.setSampleRate (rate);
    spaceReverb.reset();

    // Two seconds of echo ring per channel, at least one sample. At 48 kHz this is 96000 samples.
    echoLine.assign (2, std::vector<double> ((size_t) std::max (1, (int) std::ceil (2.0 * rate)), 0.0));

    glueCompressor.prepare (spec);
    // glue() sets the attack and release again every block, so these values only stand until the
    // first block.
    glueCompressor.setAttack (18.0f);
    glueCompressor.setRelease (130.0f);
}

// One-pole glide per block with a 35 ms time constant: a = 1 - exp(-t / 0.035). For 512 samples at
// 48 kHz, t ≈ 10.67 ms and a ≈ 0.263, so each glided control moves about 26% of the way to its
// stored target. The choices and switches are taken from the target without gliding.
Values ReferenceChain::snapshotAndGlide (int numSamples)
{
    // The elapsed time in double precision, the rest of the glide in single.
    const auto a = 1.0f - std::exp ((float) ((double) numSamples / std::max (sampleRate, 1.0)) / -0.035f);
    for (size_t k = 0; k < glideOrder.size(); ++k)
        smoothed[k] = smoothed[k] + (target.stored ((size_t) glideOrder[k]) - smoothed[k]) * a;

    // The positional order follows glideOrder: layout indices 8, 10, 12 and 14 are mix,
    // reverseAmount, glitchAmount and microAmount, matching the Values field order.
    return { smoothed[0], smoothed[1], smoothed[2], smoothed[3], smoothed[4], smoothed[5], smoothed[6],
             smoothed[7], smoothed[8], smoothed[9],
             (int) target["character"], (int) target["focus"],
             target["reverseGrain"] > 0.5f, target["glitch"] > 0.5f, target["microLoop"] > 0.5f };
}

void ReferenceChain::process (juce::AudioBuffer<float>& block)
{
    // Only the first two channels are processed. Any further channels leave the block untouched.
    const auto channels = std::min (block.getNumChannels(), 2);
    const auto n = block.getNumSamples();

    // Clamped to 30–300 BPM. Without a reported tempo, hostBpm keeps its previous value, which
    // starts at 120.
    if (hostTempo)
        hostBpm = clamp (*hostTempo, 30.0, 300.0);

    Lines lines ((size_t) channels, std::vector<double> ((size_t) n));
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            lines[(size_t) c][(size_t) i] = block.getSample (c, i);
    // Taken before any stage runs. Both matchLoudness and mixWithDry compare against or blend with
    // this unprocessed signal.
    const auto dry = lines;

    const auto v = snapshotAndGlide (n);
    // A change of character or focus starts an 8 ms crossfade from the last sample already output
    // into the new output, which crossfadeModeChange carries out.
    if (v.character != lastCharacter || v.focus != lastFocus)
    {
        declickLength = declickRemaining = std::max (1, (int) std::round (sampleRate * 0.008));
        declickHeld = lastOutputSample;
        lastCharacter = v.character;
        lastFocus = v.focus;
    }
    blockEffort = v.effort;

    // The stage order is fixed. shape's Dusty noise consumes random numbers before the effects
    // draw their events, and the effects' own order follows from there.
    shape (lines, v);
    filterTone (lines, v);
    chorus (lines, v);
    echo (lines, v);
    reverb (lines, v);
    emphasiseFocus (lines, v);
    // The effects run in double precision, so their output is not rounded to float the way the
    // JUCE stages' output is. Empty blocks skip them, and no random numbers are drawn.
    if (channels > 0 && n > 0)
        throughBuffer<double> (lines, [&] (juce::AudioBuffer<double>& buffer) { effects.process (buffer, v, hostBpm); });
    glue (lines, v);
    widen (lines, v);
    matchLoudness (lines, dry);
    guardPeaks (lines);
    applyOutputGain (lines, v);
    mixWithDry (lines, dry, v);
    crossfadeModeChange (lines);

    // Converted to float only here, at the very end of the chain.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
            block.setSample (c, i, (float) lines[(size_t) c][(size_t) i]);
}

// Waveshapes each sample according to the character. Drive grows with effort: at effort 0.5, D =
// 0.62 + 0.43 = 1.05 and e2 = 0, so the Warm gain is 1 + 2.45 × 1.05 ≈ 3.57.
void ReferenceChain::shape (Lines& lines, const Values& v)
{
    const double E = v.effort, D = v.drive(), e1 = v.effortMid(), e2 = v.effortHigh(), M = v.motion;

    const auto gWarm = std::max (1.0, 1.0 + 2.45 * D + 1.55 * e2), cWarm = 0.105 * D;
    const auto gWide = std::max (1.0, 1.0 + 0.66 * D);
    const auto gDeep = std::max (1.0, 1.0 + 1.42 * D + 1.02 * e1), kDeep = 1.0 + 0.38 * D;
    const auto gAlive = std::max (1.0, 1.0 + 0.78 * D), depthAlive = 0.085 + 0.3 * M;
    const auto lfoIncrement = (0.025 + 0.22 * M) * twoPi / sampleRate;
    const auto gDusty = std::max (1.0, 1.0 + 1.42 * D + 0.25 * e2);
    // Computed in single precision because it is truncated to whole samples. At effort 1 it is 10
    // + 5.92 = 15.92, truncated to 15, plus 2, giving a 17-sample hold.
    const auto holdDusty = (int) (10.0f * v.effortHighSingle() + 4.0f * v.driveSingle()) + 2;
    const auto blendDusty = clamp (0.28 * D + 0.5 * e2, 0.0, 0.86);
    // The number of quantisation steps per unit. With effort 0 it is 2^10.6 ≈ 1552. With effort
    // and e2 both at 1 it drops to 2^7 = 128, which is coarser.
    const auto levels = std::pow (2.0, 11.5 - 4.5 * clamp01 (0.2 + 0.44 * E + 0.36 * e2));
    // Dither of up to a fifth of one quantisation step, added before rounding.
    const auto noisePre = 0.2 / levels;
    const auto noisePost = 0.00045 + 0.00125 * D + 0.0014 * e2;
    const auto gPre = std::max (1.0, 1.0 + 0.48 * D), foldStrange = 1.15 + 2.6 * D + 1.6 * e2;
    const auto mixStrange = clamp (0.28 * e2 + 0.1 * D, 0.0, 0.3), gStrange = std::max (1.0, 1.0 + 0.22 * e2);

    // The loop runs channel by channel, so the LFO phase and the hold counter continue into the
    // second channel's pass from where the first left them.
    const auto channels = channelsOf (lines), n = samplesOf (lines);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < n; ++i)
        {
            auto& x = lines[(size_t) c][(size_t) i];
            // Any character past dusty falls to the default branch, which is Strange.
            switch (v.character)
            {
                case warm: x = shapeTanh (gWarm, x + cWarm * x * x); break;
                case wide: x = shapeTanh (gWide, x); break;
                case deep: x = shapeTanh (gDeep, kDeep * x); break;
                case alive:
                {
                    // The phase is rounded to float before the sine. The second channel is offset
                    // by 1.57 rad.
                    const auto phi = (double) (float) characterLfoPhase;
                    x = shapeTanh (gAlive, x * (1.0 + D * depthAlive * 0.5 * std::sin (phi + 1.57 * c)));
                    break;
                }
                case dusty:
                {
                    // When the hold expires, both held values are refreshed at the current sample
                    // index and the hold restarts for holdDusty samples. A mono block reads
                    // channel 0 for both held values.
                    if (dustyHoldCounter <= 0)
                    {
                        dustyHeld[0] = lines[0][(size_t) i];
                        dustyHeld[1] = lines[channels > 1 ? 1 : 0][(size_t) i];
                        dustyHoldCounter = holdDusty;
                    }
                    const auto h = dustyHeld[c == 0 ? 0 : 1];
                    auto s = x + blendDusty * (h - x);
                    // Each Dusty sample draws two random floats, before and after quantisation, on
                    // every channel.
                    s += noisePre * (2.0 * random.nextFloat() - 1.0);
                    // Rounds to the nearest multiple of 1/levels.
                    s = std::round (levels * s) / levels;
                    s += noisePost * (2.0 * random.nextFloat() - 1.0);
                    x = shapeTanh (gDusty, s);
                    break;
                }
                default:
                {
                    // Pre-saturates, then blends at most 30% of the way toward a sine fold of that
                    // value.
                    const auto u = shapeTanh (gPre, x);
                    x = shapeTanh (gStrange, u + mixStrange * (std::sin (foldStrange * u) - u));
                    break;
                }
            }

            characterLfoPhase += lfoIncrement;
            if (characterLfoPhase > twoPi)
                characterLfoPhase -= twoPi;
            // The hold counter only counts down while the character is Dusty.
            if (v.character == dusty && dustyHoldCounter > 0)
                --dustyHoldCounter;
        }
}

// The low-pass corner comes from a base frequency chosen by character, scaled by focus. Deep at
// effort 0.5 gives a base of 8650 Hz, and the Body focus turns that into 8650 × 0.82 ≈ 7093 Hz.
// The result is limited to 2500–19000 Hz.
void ReferenceChain::filterTone (Lines& lines, const Values& v)
{
    const double E = v.effort;
    const double bases[] { 6200.0 + 3200.0 * E, 17200.0, 7600.0 + 2100.0 * E, 15800.0, 3000.0 + 1500.0 * E, 10800.0 + 3700.0 * E };
    const auto base = bases[v.character];
    const double lowPass[] { base * 0.92, base * 0.82, std::max (base, 15500.0), base };
    const double highPass[] { 45.0, 30.0, 70.0, 24.0 };
    auto lowCorner = lowPass[v.focus];
    lowCorner = lowCorner < 2500.0 ? 2500.0 : std::min (lowCorner, 19000.0);

    // JUCE's filters in single precision, as the definitions name them, with
    // coefficients worked out here in single precision. Near a 24 Hz corner the
    // coefficients' rounding alone moves the response by a percent, and the
    // filter's own rounding is heard at -55 dB: both belong to the sound.
    const auto sqrt2 = std::sqrt (2.0f), piF = (float) pi, rate = (float) sampleRate;
    // Second-order Butterworth low-pass from the bilinear transform with a pre-warped corner, K =
    // 1/tan(π·fc/fs), with a0 already normalised to 1.
    const auto lowK = 1.0f / std::tan (piF * (float) lowCorner / rate), lowC = 1.0f / (1.0f + sqrt2 * lowK + lowK * lowK);
    // The matching high-pass uses K = tan(π·fc/fs). Its corner comes only from the focus.
    const auto highK = std::tan (piF * (float) highPass[v.focus] / rate), highC = 1.0f / (1.0f + sqrt2 * highK + highK * highK);
    const juce::dsp::IIR::Coefficients<float>::Ptr lowPassCoefficients (new juce::dsp::IIR::Coefficients<float> (
        lowC, 2.0f * lowC, lowC, 1.0f, 2.0f * lowC * (1.0f - lowK * lowK), lowC * (1.0f - sqrt2 * lowK + lowK * lowK)));
    const juce::dsp::IIR::Coefficients<float>::Ptr highPassCoefficients (new juce::dsp::IIR::Coefficients<float> (
        highC, -2.0f * highC, highC, 1.0f, 2.0f * highC * (highK * highK - 1.0f), highC * (1.0f - sqrt2 * highK + highK * highK)));

    for (int c = 0; c < channelsOf (lines); ++c)
    {
        auto& highPassFilter = toneHighPass[(size_t) c];
        auto& lowPassFilter = toneLowPass[(size_t) c];
        // The coefficients are replaced every block, but each channel's filter keeps its state
        // across blocks. Only two channel slots exist.
        highPassFilter.coefficients = highPassCoefficients;
        lowPassFilter.coefficients = lowPassCoefficients;
        for (auto& x : lines[(size_t) c])
            x = lowPassFilter.processSample (highPassFilter.processSample ((float) x));
    }
}

// The chorus amount grows with motion and effort. At motion 0.42 and effort 0.5, e1 ≈ 0.595 and
// the base is about 0.080, which Warm uses as is. Wide and Alive boost it, Deep and Dusty cut it
// by 40%, and the mix is limited to 0.6.
void ReferenceChain::chorus (Lines& lines, const Values& v)
{
    const double M = v.motion, D = v.drive(), e1 = v.effortMid(), e2 = v.effortHigh();
    const auto base = 0.32 * e1 * M;
    auto amount = v.character == wide ? 2.15 * base + 0.22 * D : base;
    if (v.character == alive)
        amount = 2.0 * amount + 0.18 * D;
    if (v.character == deep || v.character == dusty)
        amount *= 0.6;

    motionChorus.setRate ((float) (0.035 + M * (v.character == alive ? 0.85 : 0.42)));
    motionChorus.setDepth ((float) (0.08 + M * (v.character == wide ? 0.9 : 0.62)));
    // This replaces the constructor's feedback on every block.
    motionChorus.setFeedback ((float) (v.character == strange ? 0.18 * e2 : 0.05 + 0.05 * e1));
    motionChorus.setMix ((float) clamp (amount, 0.0, 0.6));

    throughBuffer<float> (lines, [this] (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        motionChorus.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

// Ping-pong echo used only for Deep, Alive and Strange. Any other character returns before
// touching the ring or the write index, so earlier echoes stay in the ring for when such a
// character returns.
void ReferenceChain::echo (Lines& lines, const Values& v)
{
    const double D = v.drive(), e1 = v.effortMid(), e2 = v.effortHigh();
    double mix, feedback, cross;
    float timeMs;
    switch (v.character)
    {
        case deep: mix = 0.17 * e1 + 0.13 * D + 0.18 * e2; feedback = 0.24 + 0.22 * e2; timeMs = 145.0f + 165.0f * v.space; cross = 0.32; break;
        case alive: mix = 0.14 * e1 + 0.10 * D + 0.17 * e2; feedback = 0.18 + 0.18 * e2; timeMs = 58.0f + 120.0f * v.motion; cross = 0.62; break;
        case strange: mix = 0.12 * e1 + 0.09 * D + 0.20 * e2; feedback = 0.20 + 0.22 * e2; timeMs = 110.0f + 360.0f * v.effortHighSingle(); cross = 0.72; break;
        default: return;
    }

    if (mix <= 0.0001)
        return;
    const auto L = (int) echoLine[0].size();
    // Truncated to whole samples. For example, 145 ms at 48 kHz gives 6960.
    const auto truncated = (int) (sampleRate * timeMs * 0.001);
    // Keeps the delay between 1 and L−1, so the read slot is never the slot being written.
    const auto d = truncated < 1 ? 1 : std::min (L - 1, truncated);
    const auto channels = channelsOf (lines), n = samplesOf (lines);
    if (n == 0)
        return;

    for (int i = 0; i < n; ++i)
    {
        const auto w = echoWriteIndex;
        const auto r = w - d < 0 ? w - d + L : w - d;
        const auto tL = echoLine[0][(size_t) r];
        const auto tR = channels >= 2 ? echoLine[1][(size_t) r] : 0.0;

        const auto x0 = lines[0][(size_t) i];
        // Each side hears a cross-blended mix of both delayed taps. With one channel, the tap is
        // blended with itself.
        const auto mL = tL * (1.0 - cross) + (channels >= 2 ? tR : tL) * cross;
        lines[0][(size_t) i] = x0 + mL * mix;
        // The ring stores the dry input plus the fed-back tap. feedback stays below 0.5, so
        // repeats decay.
        echoLine[0][(size_t) w] = x0 + mL * feedback;

        if (channels >= 2)
        {
            const auto x1 = lines[1][(size_t) i];
            const auto mR = tR * (1.0 - cross) + tL * cross;
            lines[1][(size_t) i] = x1 + mR * mix;
            echoLine[1][(size_t) w] = x1 + mR * feedback;
        }
        // A single write index serves both channels and advances once per sample.
        echoWriteIndex = w + 1 == L ? 0 : w + 1;
    }
}

// The room size grows with space and effort and is limited to 0.05–0.96. At space 0.28 and e2 = 0
// it is 0.14 + 0.154 = 0.294. The dry level stays at 1, so the reverb only adds its wet part.
void ReferenceChain::reverb (Lines& lines, const Values& v)
{
    const double S = v.space, e1 = v.effortMid(), e2 = v.effortHigh();
    juce::Reverb::Parameters p;
    const auto room = 0.14 + 0.55 * S + 0.22 * e2;
    p.roomSize = (float) (room < 0.05 ? 0.05 : std::min (room, 0.96));
    p.damping = v.character == deep ? 0.62f : v.character == warm || v.character == dusty ? 0.72f : 0.5f;
    p.wetLevel = (float) clamp (S * (0.04 + 0.19 * e1 + 0.2 * e2), 0.0, 0.46);
    p.dryLevel = 1.0f;
    p.width = v.character == wide ? 1.0f : (float) (0.78 + 0.2 * e1);
    p.freezeMode = 0.0f;
    spaceReverb.setParameters (p);

    throughBuffer<float> (lines, [this] (juce::AudioBuffer<float>& buffer)
    {
        // A stereo buffer goes through the stereo path, a single channel through the mono path,
        // and an empty stereo buffer is skipped.
        if (buffer.getNumChannels() >= 2 && buffer.getNumSamples() > 0)
            spaceReverb.processStereo (buffer.getWritePointer (0), buffer.getWritePointer (1), buffer.getNumSamples());
        else if (buffer.getNumChannels() == 1)
            spaceReverb.processMono (buffer.getWritePointer (0), buffer.getNumSamples());
    });
}

// Full focus returns before the filters run, so their state only advances while another focus is
// active.
void ReferenceChain::emphasiseFocus (Lines& lines, const Values& v)
{
    if (v.focus == full)
        return;
    // One-pole low-pass coefficients a = exp(−2π·fc/fs). At 48 kHz, a900 ≈ 0.889.
    const auto a900 = std::exp (-twoPi * 900.0 / sampleRate), a4200 = std::exp (-twoPi * 4200.0 / sampleRate);
    const auto amount = 0.46 + 0.36 * v.effort;

    for (int c = 0; c < channelsOf (lines); ++c)
        for (auto& x : lines[(size_t) c])
        {
            auto& low900 = focusLow900[(size_t) c];
            auto& low4200 = focusLow4200[(size_t) c];
            low900 = a900 * low900 + (1.0 - a900) * x;
            low4200 = a4200 * low4200 + (1.0 - a4200) * x;
            // Transient adds the part above 900 Hz, Body adds the part below 900 Hz, and the
            // remaining focus adds the part above 4200 Hz while trimming the part below 900 Hz.
            if (v.focus == transient)
                x = x + 0.68 * amount * (x - low900);
            else if (v.focus == body)
                x = x + 0.56 * amount * low900;
            else
                x = x + 0.86 * amount * (x - low4200) - 0.12 * amount * low900;
        }
}

void ReferenceChain::glue (Lines& lines, const Values& v)
{
    // The compression depth is glue scaled by effort. At glue 0.56 and effort 0.37, g ≈ 0.313,
    // which gives a threshold of about −10.3 dB and a ratio of about 2.24.
    const double G = v.glue, g = G * (0.3 + 0.7 * v.effort);
    glueCompressor.setThreshold ((float) (-5.0 - 17.0 * g));
    glueCompressor.setRatio ((float) (1.05 + 3.8 * g));
    glueCompressor.setAttack (v.focus == transient ? 38.0f : v.focus == body ? 10.0f : 18.0f);
    glueCompressor.setRelease ((float) (90.0 + 100.0 * (1.0 - G)));

    throughBuffer<float> (lines, [this] (juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        glueCompressor.process (juce::dsp::ProcessContextReplacing<float> (block));
    });
}

void ReferenceChain::widen (Lines& lines, const Values& v)
{
    if (channelsOf (lines) < 2)
        return;
    const double E = v.effort;
    const double factors[] { 1.0, 1.42 + 0.52 * E, 0.72, 1.18 + 0.24 * E, 0.8, 1.22 + 0.34 * E };
    // side = 1 leaves the pair unchanged: m + s = l and m − s = r. The width is scaled per
    // character and limited to 0–2.
    const auto side = clamp (v.width * factors[v.character], 0.0, 2.0);

    for (int i = 0; i < samplesOf (lines); ++i)
    {
        auto& l = lines[0][(size_t) i];
        auto& r = lines[1][(size_t) i];
        const auto m = 0.5 * (l + r), s = 0.5 * (l - r) * side;
        l = m + s;
        r = m - s;
    }
}

void ReferenceChain::matchLoudness (Lines& lines, const Lines& dry)
{
    double aim = 1.0;
    // Aims for the dry RMS only when both the dry and wet signals are above their floors.
    // Otherwise the aim is unity gain. The ratio is limited to 0.56–1.72.
    if (const auto dryLevel = levelOf (dry); dryLevel > 0.0015)
        if (const auto wetLevel = levelOf (lines); wetLevel > 0.00005)
            aim = clamp (dryLevel / wetLevel, 0.56, 1.72);

    // Moves 28% toward the aim each block and ramps across the block. For dry 0.2 and wet 0.1, the
    // ratio 2 is limited to 1.72, and a gain of 1 becomes 0.72 + 0.28 × 1.72 ≈ 1.20.
    const auto next = 0.72 * loudnessGain + 0.28 * aim;
    applyRamp (lines, loudnessGain, next);
    loudnessGain = next;
}

void ReferenceChain::guardPeaks (Lines& lines)
{
    double peak = 0.0;
    for (const auto& line : lines)
        for (auto x : line)
            peak = std::max (peak, std::abs (x));
    // Scales the whole block at once, with no ramp, so the highest peak lands at 1.1. A peak of
    // 2.2 halves every sample.
    if (peak > 1.1)
        for (auto& line : lines)
            for (auto& x : line)
                x *= 1.1 / peak;
}

void ReferenceChain::applyOutputGain (Lines& lines, const Values& v)
{
    // The target gain comes from the glided output dB. The ramp runs from the previous block's
    // gain so that consecutive blocks join without a step.
    const auto aim = std::pow (10.0, v.outputDb / 20.0);
    applyRamp (lines, outputGainLinear, aim);
    outputGainLinear = aim;
}

void ReferenceChain::mixWithDry (Lines& lines, const Lines& dry, const Values& v)
{
    // The dry signal joins after the output gain, so mix 0 returns the input at its original
    // level.
    const double X = v.mix;
    for (size_t c = 0; c < lines.size(); ++c)
        for (size_t i = 0; i < lines[c].size(); ++i)
            lines[c][i] = X * lines[c][i] + (1.0 - X) * dry[c][i];
}

void ReferenceChain::crossfadeModeChange (Lines& lines)
{
    const auto n = samplesOf (lines);
    // Blends from the held last sample into the new output along a smoothstep. k counts from 1, so
    // the last sample of the fade gets s = 1. With a length of 384 and 256-sample blocks, the
    // first block covers k = 1–256 and the next covers 257–384.
    if (declickRemaining > 0)
    {
        const auto count = std::min (declickRemaining, n);
        for (int c = 0; c < channelsOf (lines); ++c)
            for (int i = 0; i < count; ++i)
            {
                const auto k = declickLength - declickRemaining + i + 1;
                const auto s = smoothStep (clamp01 ((double) k / declickLength));
                auto& y = lines[(size_t) c][(size_t) i];
                y = declickHeld[(size_t) c] + (y - declickHeld[(size_t) c]) * s;
            }
        declickRemaining -= count;
    }

    // The final output sample of each channel is recorded after the declick, so that a later
    // change fades from what was actually output. An empty block keeps the previous values.
    if (n > 0)
        for (int c = 0; c < channelsOf (lines); ++c)
            lastOutputSample[(size_t) c] = lines[(size_t) c][(size_t) (n - 1)];
}
