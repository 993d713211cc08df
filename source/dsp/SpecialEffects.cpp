#include "SpecialEffects.h"

void SpecialEffects::prepare (double, const BlockValues&) noexcept {}

void SpecialEffects::process (juce::AudioBuffer<float>&, const BlockValues&, double) noexcept {}
