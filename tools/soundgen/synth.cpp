/*
 * Mixes sound into a float buffer whose length the caller has already set, then shapes it and
 * converts it to integers. AddNote, AddNoise and AddNoiseBed add to what the buffer holds, so
 * layers pile up, while Tremolo, Saturate, LowPass and Normalize rewrite all of it and so affect
 * only what was added before them. Noise layers draw from the caller's Rng, so reordering them
 * changes the result. Normalize belongs just before ToPcm16, which clips whatever lies outside
 * -1..1.
 */
#include "tools/soundgen/synth.h"

#include <algorithm>
#include <cmath>

namespace bf::soundgen {

namespace {
constexpr double kTwoPi = 6.283185307179586;

// Smooth 0..1 ramp without corners, so fades do not click.
float Smooth(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3 - 2 * x);
}

// The parts multiply: the fall starts where the attack ends and leaves about 37% after `decay`
// seconds, and the release counts back from the end. If attack and release overlap, the gain never
// reaches 1.
float Envelope(float t, float duration, float attack, float decay, float release) {
    float g = attack > 0 ? Smooth(t / attack) : 1.0f;
    if (decay > 0 && t > attack) g *= std::exp(-(t - attack) / decay);
    if (release > 0) g *= Smooth((duration - t) / release);
    return g;
}

// Geometric glide between two cut-offs or pitches; `to` 0 holds `from`.
float Glide(float from, float to, float x) {
    // Keeps the ratio below positive and finite. From 400 to 100, x = 0.5 gives 200, the same
    // musical interval from both ends.
    if (to <= 0 || from <= 0) return from;
    return from * std::pow(to / from, x);
}

// The share of the remaining distance a one-pole filter covers per sample: about 0.25 for 1000 Hz
// at 22050.
float OnePoleCoefficient(float hz) {
    return 1.0f - static_cast<float>(std::exp(-kTwoPi * hz / kSampleRate));
}

// Where frame `i` of an event lands, or -1 when it falls outside a non-wrapping signal.
long Place(long i, size_t size, bool wrap) {
    const long n = static_cast<long>(size);
    if (n == 0) return -1;
    // % keeps the sign of a negative index, hence the second step: -3 in 10 frames gives -3, then
    // 7.
    if (wrap) return ((i % n) + n) % n;
    return (i >= 0 && i < n) ? i : -1;
}
}  // namespace

size_t FramesOf(float seconds) {
    return static_cast<size_t>(std::lround(static_cast<double>(seconds) * kSampleRate));
}

float NoteHz(int note) {
    return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f);
}

float LoopHz(float hz, float seconds) {
    // 100.3 Hz over 2 s is 200.6 periods, rounded to 201, so 100.5 Hz. The minimum of one period
    // keeps very low tones from becoming 0 Hz.
    return std::max(1.0f, std::round(hz * seconds)) / seconds;
}

float Rng::Bipolar() {
    // Xorshift would stay at zero forever once there, which is why the constructor replaces a zero
    // seed.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<float>(static_cast<double>(state_) / 4294967295.0 * 2.0 - 1.0);
}

float Rng::Uniform(float lo, float hi) {
    return lo + (hi - lo) * (Bipolar() * 0.5f + 0.5f);
}

uint32_t SeedOf(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) {
        // FNV-1a; the cast gives the same seed whether char is signed or not.
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

void AddNote(Signal& s, const Note& n, bool wrap) {
    const long first = static_cast<long>(std::lround(static_cast<double>(n.start) * kSampleRate));
    const size_t frames = FramesOf(n.duration);
    // Each partial's phase is summed step by step rather than computed from t, so a glide or
    // vibrato bends the pitch without a jump in the wave.
    std::vector<double> phase(n.partials.size(), 0.0);
    double vibratoPhase = 0;
    for (size_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        // Dividing by frames - 1 makes the last frame land on x = 1, the end pitch; a single frame
        // would divide by zero.
        const float x = frames > 1 ? static_cast<float>(i) / static_cast<float>(frames - 1) : 0.0f;
        double hz = Glide(n.freq, n.freqEnd, x);
        if (n.vibratoDepth > 0) {
            hz *= 1.0 + n.vibratoDepth * std::sin(vibratoPhase);
            vibratoPhase += kTwoPi * n.vibratoHz / kSampleRate;
        }
        double v = 0;
        for (size_t p = 0; p < n.partials.size(); ++p) {
            v += n.partials[p].amp * std::sin(phase[p]);
            phase[p] += kTwoPi * hz * n.partials[p].ratio / kSampleRate;
        }
        const long at = Place(first + static_cast<long>(i), s.size(), wrap);
        if (at >= 0)
            s[at] += static_cast<float>(v) * n.amp * Envelope(t, n.duration, n.attack, n.decay, n.release);
    }
}

void AddNoise(Signal& s, const NoiseBurst& n, Rng& rng, bool wrap) {
    const long first = static_cast<long>(std::lround(static_cast<double>(n.start) * kSampleRate));
    const size_t frames = FramesOf(n.duration);
    float low = 0, highState = 0;
    for (size_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / kSampleRate;
        const float x = frames > 1 ? static_cast<float>(i) / static_cast<float>(frames - 1) : 0.0f;
        // Drawn even for frames that are dropped below, so the random sequence does not depend on
        // where the burst lies.
        float v = rng.Bipolar();
        if (n.lowpass > 0) {
            low += OnePoleCoefficient(Glide(n.lowpass, n.lowpassEnd, x)) * (v - low);
            v = low;
        }
        if (n.highpass > 0) {
            // The high-pass is the input minus its own low-passed copy; after the low-pass above,
            // a band remains.
            highState += OnePoleCoefficient(Glide(n.highpass, n.highpassEnd, x)) * (v - highState);
            v -= highState;
        }
        const long at = Place(first + static_cast<long>(i), s.size(), wrap);
        if (at >= 0) s[at] += v * n.amp * Envelope(t, n.duration, n.attack, n.decay, n.release);
    }
}

namespace {
// A one-pole low-pass run twice round the signal: the second lap starts from the state the
// first one ended in, so the output joins itself where the loop wraps.
Signal CircularLowPass(const Signal& in, float hz) {
    Signal out(in.size());
    const float a = OnePoleCoefficient(hz);
    float y = 0;
    for (int lap = 0; lap < 2; ++lap)
        for (size_t i = 0; i < in.size(); ++i) {
            // y carries over between laps, and the second lap overwrites the first one's output.
            y += a * (in[i] - y);
            out[i] = y;
        }
    return out;
}
}  // namespace

void AddNoiseBed(Signal& s, Rng& rng, float amp, float lowpassHz, float highpassHz) {
    Signal noise(s.size());
    for (float& v : noise)
        v = rng.Bipolar();
    if (lowpassHz > 0) noise = CircularLowPass(noise, lowpassHz);
    if (highpassHz > 0) {
        const Signal lows = CircularLowPass(noise, highpassHz);
        for (size_t i = 0; i < noise.size(); ++i)
            noise[i] -= lows[i];
    }
    for (size_t i = 0; i < s.size(); ++i)
        s[i] += amp * noise[i];
}

void Tremolo(Signal& s, int cycles, float depth) {
    const double n = static_cast<double>(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        s[i] *= 1.0f + depth * static_cast<float>(std::sin(kTwoPi * cycles * static_cast<double>(i) / n));
}

void Saturate(Signal& s, float drive) {
    // Dividing by tanh(drive) keeps full scale at 1, so `drive` must not be 0. With drive 2, 0.5
    // rises to about 0.79.
    const float norm = std::tanh(drive);
    for (float& v : s)
        v = std::tanh(v * drive) / norm;
}

void LowPass(Signal& s, float hz) {
    const float a = OnePoleCoefficient(hz);
    // Starts from silence and runs once, unlike CircularLowPass, so the end of the signal does not
    // feed into its start.
    float y = 0;
    for (float& v : s) {
        y += a * (v - y);
        v = y;
    }
}

void Normalize(Signal& s, float peak) {
    float loudest = 0;
    for (float v : s)
        loudest = std::max(loudest, std::fabs(v));
    // A silent signal has nothing to scale and would divide by zero.
    if (loudest <= 0) return;
    const float k = peak / loudest;
    for (float& v : s)
        v *= k;
}

std::vector<int16_t> ToPcm16(const Signal& s) {
    std::vector<int16_t> out(s.size());
    // Scaling by 32767 keeps both signs symmetric: -1 becomes -32767, and 0.5 becomes 16384.
    for (size_t i = 0; i < s.size(); ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(s[i], -1.0f, 1.0f) * 32767.0f));
    return out;
}

}  // namespace bf::soundgen
