// The sound generator's instruments: tones with partials, glides and envelopes, filtered noise,
// and the finishing steps that turn a float signal into 16-bit samples. Everything is
// deterministic: noise comes from a seeded generator, so every build writes the same bytes.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace bf::soundgen {

constexpr int kSampleRate = 22050;

// A mono signal, nominally within -1..1.
using Signal = std::vector<float>;

size_t FramesOf(float seconds);
// Equal-tempered pitch of a note number (69 is A4 at 440 Hz).
float NoteHz(int note);
// The nearest frequency that fits a whole number of periods into `seconds`: a tone held
// through a loop then joins itself without a click.
float LoopHz(float hz, float seconds);

class Rng {
public:
    explicit Rng(uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    float Bipolar();  // -1..1
    float Uniform(float lo, float hi);

private:
    uint32_t state_;
};
// A seed from the clip's name, so that adding a clip leaves the others unchanged.
uint32_t SeedOf(std::string_view name);

struct Partial {
    float ratio;
    float amp;
};

struct Note {
    float start = 0;  // seconds
    float duration = 0.1f;
    float freq = 440;   // Hz at the start
    float freqEnd = 0;  // Hz at the end, reached by a geometric glide; 0 holds `freq`
    float amp = 1;
    float attack = 0.005f;  // seconds of smooth fade-in
    float decay = 0;        // time constant of the exponential fall after the attack; 0 holds
    float release = 0.01f;  // seconds of smooth fade-out before the end
    float vibratoHz = 0;
    float vibratoDepth = 0;  // fraction of the frequency
    std::vector<Partial> partials{{1, 1}};
};

struct NoiseBurst {
    float start = 0;
    float duration = 0.1f;
    float amp = 1;
    float attack = 0.002f;
    float decay = 0;
    float release = 0.01f;
    float lowpass = 0;      // Hz at the start; 0 for none
    float lowpassEnd = 0;   // Hz at the end; 0 holds `lowpass`
    float highpass = 0;     // Hz at the start; 0 for none
    float highpassEnd = 0;  // Hz at the end; 0 holds `highpass`
};

// Events may run past the end of the signal. With `wrap` (looping clips) that part continues
// from the start, which keeps the loop seamless; otherwise it is dropped.
void AddNote(Signal& s, const Note& n, bool wrap = false);
void AddNoise(Signal& s, const NoiseBurst& n, Rng& rng, bool wrap = false);
// Noise through the whole signal, filtered as if the signal repeated forever.
void AddNoiseBed(Signal& s, Rng& rng, float amp, float lowpassHz, float highpassHz);

// Multiplies by 1 + depth * sin(2 pi cycles t / length): whole cycles keep a loop seamless.
void Tremolo(Signal& s, int cycles, float depth);
void Saturate(Signal& s, float drive);
void LowPass(Signal& s, float hz);
// Scales so that the loudest sample reaches `peak`.
void Normalize(Signal& s, float peak);
std::vector<int16_t> ToPcm16(const Signal& s);

}  // namespace bf::soundgen
