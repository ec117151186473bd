/*
 * Synthesises the game's sound effects and music from pitched notes and filtered noise. A recipe
 * function adds its layers to a Signal that already has the clip's length, draws noise and random
 * values from the Rng it is given, and may then treat the whole mix with an effect such as
 * Saturate or Tremolo. Such effects act on what has been added so far, so their place in the order
 * matters. The last parameter says whether sound past the end wraps round to the start; the
 * looping recipes pass it on. Clips() gives callers the table that ties functions to names and
 * lengths.
 */
#include "tools/soundgen/clips.h"

#include <array>

namespace bf::soundgen {

namespace {

// A pair is a multiple of the note's frequency and its strength. The 4.2 is deliberately not a
// whole number: an overtone out of line with the others gives a metallic ring.
const std::vector<Partial> kBell{{1, 1}, {2, 0.4f}, {3, 0.15f}, {4.2f, 0.08f}};
const std::vector<Partial> kSoft{{1, 1}, {2, 0.25f}, {3, 0.08f}};
const std::vector<Partial> kBrass{{1, 1}, {2, 0.5f}, {3, 0.3f}, {4, 0.15f}};
// Strengths fall as 1/n, the start of a sawtooth's series. kHollow keeps just the odd members, as
// a square wave does.
const std::vector<Partial> kSaw{{1, 1}, {2, 0.5f}, {3, 0.33f}, {4, 0.25f}, {5, 0.2f}};
const std::vector<Partial> kHollow{{1, 1}, {3, 0.33f}, {5, 0.2f}};
const std::vector<Partial> kPluck{{1, 1}, {2, 0.12f}, {4, 0.04f}};

// A bubble: a short sine whose pitch rises as it closes.
Note Bubble(float start, float hz, float amp, float duration) {
    // The pitch ends at 1.8 times its start, so 250 Hz rises to 450. Decay is a share of the
    // duration, which keeps the same outline for short and long bubbles.
    return {.start = start,
            .duration = duration,
            .freq = hz,
            .freqEnd = hz * 1.8f,
            .amp = amp,
            .attack = 0.003f,
            .decay = duration * 0.35f,
            .release = 0.01f};
}

// A short crunch of filtered noise.
NoiseBurst Crunch(float start, float amp, float lowFrom, float lowTo, float high, float decay) {
    // Length follows from the decay: 0.025 gives a burst of 0.125 s, 0.04 one of 0.2 s. Callers
    // must leave that much room after `start`. The low-pass cutoff moves from `lowFrom` to `lowTo`
    // while the high-pass cutoff is given once.
    return {.start = start,
            .duration = decay * 5,
            .amp = amp,
            .attack = 0.001f,
            .decay = decay,
            .release = 0.01f,
            .lowpass = lowFrom,
            .lowpassEnd = lowTo,
            .highpass = high};
}

void ButtonDown(Signal& s, Rng& rng, bool) {
    AddNote(s, {.duration = 0.06f,
                .freq = 2200,
                .freqEnd = 1400,
                .attack = 0.0008f,
                .decay = 0.012f,
                .partials = {{1, 1}, {2.3f, 0.3f}}});
    AddNoise(s,
             {.duration = 0.008f,
              .amp = 0.5f,
              .attack = 0.0005f,
              .decay = 0.002f,
              .release = 0.002f,
              .highpass = 2000},
             rng);
}

// Two bright bell notes a fourth apart.
void Event(Signal& s, Rng&, bool) {
    AddNote(s, {.duration = 0.5f,
                .freq = NoteHz(88),
                .attack = 0.002f,
                .decay = 0.2f,
                .release = 0.1f,
                .partials = kBell});
    AddNote(s, {.start = 0.11f,
                .duration = 0.69f,
                .freq = NoteHz(93),
                .attack = 0.002f,
                .decay = 0.28f,
                .release = 0.2f,
                .partials = kBell});
    // An octave, 12 semitones, below the second bell and starting with it at a quarter strength,
    // so it adds body without being heard as a third note.
    AddNote(s, {.start = 0.11f,
                .duration = 0.6f,
                .freq = NoteHz(81),
                .amp = 0.25f,
                .attack = 0.004f,
                .decay = 0.25f,
                .release = 0.2f});
}

void Bite(Signal& s, Rng& rng, bool) {
    AddNoise(s, Crunch(0, 1, 5000, 1500, 800, 0.025f), rng);
    // Starts before the first crunch ends at 0.125 s, and ends itself at 0.06 + 0.125 = 0.185 s,
    // inside the 0.25 s clip.
    AddNoise(s, Crunch(0.06f, 0.8f, 4500, 1200, 800, 0.025f), rng);
    AddNote(s,
            {.duration = 0.15f, .freq = 150, .freqEnd = 70, .amp = 0.8f, .attack = 0.002f, .decay = 0.05f});
}

void Eat(Signal& s, Rng& rng, bool) {
    AddNoise(s, Crunch(0, 0.9f, 1800, 1200, 200, 0.04f), rng);
    AddNoise(s, Crunch(0.12f, 0.8f, 1800, 1200, 200, 0.04f), rng);
    // The swallow: a falling tone that starts while the second crunch still sounds and ends at
    // 0.38 s of 0.4.
    AddNote(s, {.start = 0.22f,
                .duration = 0.16f,
                .freq = 420,
                .freqEnd = 160,
                .amp = 0.9f,
                .attack = 0.01f,
                .decay = 0.06f,
                .release = 0.03f,
                .partials = {{1, 1}, {2, 0.2f}}});
}

void Drink(Signal& s, Rng& rng, bool) {
    // Three gulps 0.15 s apart. The first two last 0.09 s, which leaves short pauses that the
    // quiet noise below fills.
    AddNote(s, Bubble(0, 250, 0.9f, 0.09f));
    AddNote(s, Bubble(0.15f, 270, 0.8f, 0.09f));
    AddNote(s, Bubble(0.3f, 240, 0.7f, 0.1f));
    AddNoise(s, {.duration = 0.45f, .amp = 0.15f, .attack = 0.05f, .release = 0.15f, .lowpass = 900}, rng);
}

// Two slow swishes over a quiet wash of water.
void Swim(Signal& s, Rng& rng, bool wrap) {
    // The swishes start one second apart in a two-second loop, so the next pass, at 2.1 s, keeps
    // the same rhythm across the seam. The second ends exactly at 2.0.
    for (float start : {0.1f, 1.1f})
        AddNoise(s,
                 {.start = start,
                  .duration = 0.9f,
                  .attack = 0.35f,
                  .release = 0.5f,
                  .lowpass = 700,
                  .lowpassEnd = 1400,
                  .highpass = 150},
                 rng, wrap);
    AddNoiseBed(s, rng, 0.25f, 400, 60);
}

void Jump(Signal& s, Rng& rng, bool) {
    // Both cutoffs climb, so the band of noise itself moves up, from 300-500 Hz to 1200-3000 Hz.
    AddNoise(s,
             {.duration = 0.45f,
              .attack = 0.2f,
              .release = 0.2f,
              .lowpass = 500,
              .lowpassEnd = 3000,
              .highpass = 300,
              .highpassEnd = 1200},
             rng);
    AddNote(s,
            {.duration = 0.4f, .freq = 300, .freqEnd = 700, .amp = 0.2f, .attack = 0.15f, .release = 0.2f});
}

void Splash(Signal& s, Rng& rng, bool) {
    AddNoise(s,
             {.duration = 0.7f,
              .attack = 0.005f,
              .decay = 0.18f,
              .release = 0.1f,
              .lowpass = 6000,
              .lowpassEnd = 800,
              .highpass = 100},
             rng);
    AddNote(s, {.duration = 0.3f, .freq = 110, .freqEnd = 60, .amp = 0.6f, .attack = 0.003f, .decay = 0.08f});
    // Droplets scattered after the impact. The latest possible one ends at 0.6 + 0.05 = 0.65 s,
    // inside the 0.8 s clip.
    for (int i = 0; i < 6; ++i)
        AddNote(s, Bubble(rng.Uniform(0.08f, 0.6f), rng.Uniform(900, 2000), rng.Uniform(0.15f, 0.3f), 0.05f));
}

void Dash(Signal& s, Rng& rng, bool) {
    AddNoise(s,
             {.duration = 0.35f,
              .attack = 0.04f,
              .decay = 0.12f,
              .release = 0.05f,
              .lowpass = 4000,
              .lowpassEnd = 900,
              .highpass = 400},
             rng);
    AddNote(s,
            {.duration = 0.3f, .freq = 500, .freqEnd = 250, .amp = 0.15f, .attack = 0.03f, .release = 0.1f});
}

void Hurt(Signal& s, Rng&, bool) {
    AddNote(s, {.duration = 0.3f, .freq = 100, .freqEnd = 55, .attack = 0.002f, .decay = 0.09f});
    AddNote(s, {.duration = 0.25f,
                .freq = 520,
                .freqEnd = 260,
                .amp = 0.5f,
                .attack = 0.004f,
                .decay = 0.1f,
                .release = 0.05f,
                .partials = kHollow});
    // Comes last so that thud and cry are distorted together as one sound.
    Saturate(s, 2);
}

// A falling minor arpeggio over a sinking drone.
void Death(Signal& s, Rng&, bool) {
    const int notes[] = {69, 65, 62, 57};
    for (int i = 0; i < 4; ++i) {
        const float hz = NoteHz(notes[i]);
        // Starts are 0.25 s apart and the first three notes last 0.4 s, so they overlap. The last
        // begins at 0.75 and lasts 0.65 to end with the clip at 1.4. The factor 0.97 lets the
        // pitch sag by about half a semitone.
        AddNote(s, {.start = 0.25f * i,
                    .duration = i == 3 ? 0.65f : 0.4f,
                    .freq = hz,
                    .freqEnd = hz * 0.97f,
                    .amp = 0.6f,
                    .attack = 0.01f,
                    .decay = 0.35f,
                    .release = 0.1f,
                    .partials = kSoft});
    }
    AddNote(s, {.duration = 1.4f, .freq = 110, .freqEnd = 80, .amp = 0.3f, .attack = 0.2f, .release = 0.5f});
}

void LevelUp(Signal& s, Rng& rng, bool) {
    const int notes[] = {72, 76, 79, 84};
    for (int i = 0; i < 4; ++i)
        AddNote(s, {.start = 0.08f * i,
                    .duration = i == 3 ? 0.6f : 0.3f,
                    .freq = NoteHz(notes[i]),
                    .amp = 0.6f,
                    .attack = 0.002f,
                    .decay = i == 3 ? 0.3f : 0.15f,
                    .release = 0.1f,
                    .partials = kBell});
    AddNoise(
        s, {.start = 0.24f, .duration = 0.6f, .amp = 0.1f, .decay = 0.2f, .release = 0.2f, .highpass = 5000},
        rng);
}

// Three rising notes and a held major chord.
void MissionComplete(Signal& s, Rng&, bool) {
    const int lead[] = {67, 72, 76};
    for (int i = 0; i < 3; ++i)
        AddNote(s, {.start = 0.15f * i,
                    .duration = 0.15f,
                    .freq = NoteHz(lead[i]),
                    .amp = 0.5f,
                    .attack = 0.005f,
                    .release = 0.03f,
                    .partials = kBrass});
    // The chord enters at 3 * 0.15 = 0.45 s, just as the last lead note ends, and fills the clip
    // to 1.6 s.
    for (int note : {72, 76, 79, 84})
        AddNote(s, {.start = 0.45f,
                    .duration = 1.15f,
                    .freq = NoteHz(note),
                    .amp = 0.35f,
                    .attack = 0.01f,
                    .decay = 0.6f,
                    .release = 0.3f,
                    .partials = kBrass});
}

// A dolphin's whistle: up, then down.
void Tame(Signal& s, Rng&, bool) {
    AddNote(s, {.duration = 0.35f,
                .freq = 1300,
                .freqEnd = 2600,
                .attack = 0.02f,
                .release = 0.03f,
                .vibratoHz = 7,
                .vibratoDepth = 0.02f,
                .partials = {{1, 1}, {2, 0.1f}}});
    // A second note is needed because one note glides between just two pitches. It begins at the
    // time and the 2600 Hz where the first ends, so the whistle sounds continuous.
    AddNote(s, {.start = 0.35f,
                .duration = 0.45f,
                .freq = 2600,
                .freqEnd = 1600,
                .attack = 0.02f,
                .release = 0.08f,
                .vibratoHz = 7,
                .vibratoDepth = 0.02f,
                .partials = {{1, 1}, {2, 0.1f}}});
}

void Upgrade(Signal& s, Rng&, bool) {
    AddNote(s, {.duration = 0.08f,
                .freq = NoteHz(83),
                .amp = 0.6f,
                .attack = 0.002f,
                .release = 0.01f,
                .partials = {{1, 1}, {3, 0.2f}}});
    AddNote(s, {.start = 0.08f,
                .duration = 0.37f,
                .freq = NoteHz(88),
                .amp = 0.6f,
                .attack = 0.002f,
                .decay = 0.12f,
                .release = 0.1f,
                .partials = {{1, 1}, {3, 0.2f}}});
}

void CreatureBite(Signal& s, Rng& rng, bool) {
    AddNoise(s, Crunch(0, 1, 2500, 800, 150, 0.04f), rng);
    AddNoise(s, Crunch(0.08f, 0.8f, 2500, 800, 150, 0.04f), rng);
    AddNote(s, {.duration = 0.25f, .freq = 90, .freqEnd = 45, .attack = 0.002f, .decay = 0.07f});
    Saturate(s, 1.5f);
}

void CreatureHit(Signal& s, Rng& rng, bool) {
    AddNote(s, {.duration = 0.22f, .freq = 130, .freqEnd = 70, .attack = 0.002f, .decay = 0.06f});
    AddNoise(s, Crunch(0, 0.6f, 1200, 1200, 0, 0.03f), rng);
}

void CreatureDie(Signal& s, Rng&, bool) {
    AddNote(s, {.duration = 0.95f,
                .freq = 220,
                .freqEnd = 70,
                .attack = 0.03f,
                .release = 0.3f,
                .vibratoHz = 5,
                .vibratoDepth = 0.03f,
                .partials = kSaw});
    // Filters the finished growl, overtones included, so it must follow AddNote.
    LowPass(s, 1200);
}

// Above-water music: four gentle chords in D major with a plucked pentatonic line. Every note
// is written round the loop, so the end flows into the start.
void Music(Signal& s, Rng& rng, bool wrap) {
    // Four bars of 3 s make the 12 s given for this clip in kClips; change the two together.
    const float bar = 3.0f;
    const int chords[4][4] = {{50, 54, 57, 61}, {47, 54, 57, 62}, {43, 50, 54, 59}, {45, 52, 57, 61}};
    const int melody[16] = {74, 78, 76, 81, 78, 74, 71, 74, 83, 78, 79, 74, 76, 81, 73, 76};
    for (int c = 0; c < 4; ++c) {
        // A chord starts 0.4 s before its bar and ends 0.4 s after it, so neighbours crossfade for
        // 0.8 s. The first therefore starts at -0.4 and the last ends at 12.4, which works only
        // because `wrap` carries them round the loop.
        for (int note : chords[c])
            AddNote(s,
                    {.start = c * bar - 0.4f,
                     .duration = bar + 0.8f,
                     .freq = NoteHz(note),
                     .amp = 0.18f,
                     .attack = 1.0f,
                     .release = 1.0f,
                     .partials = kSoft},
                    wrap);
        // The first number in a chord's row is its root; 12 semitones less puts the bass an octave
        // below.
        AddNote(s,
                {.start = c * bar,
                 .duration = bar - 0.1f,
                 .freq = NoteHz(chords[c][0] - 12),
                 .amp = 0.25f,
                 .attack = 0.05f,
                 .decay = 1.5f,
                 .release = 0.3f,
                 .partials = {{1, 1}, {2, 0.15f}}},
                wrap);
    }
    // Sixteen steps of 0.75 s fill the 12 s, four to a bar. The last note starts at 11.25 and
    // rings until 12.65, so 0.65 s of it lands on the start.
    for (int i = 0; i < 16; ++i)
        AddNote(s,
                {.start = 0.75f * i,
                 .duration = 1.4f,
                 .freq = NoteHz(melody[i]),
                 .amp = 0.12f,
                 .attack = 0.004f,
                 .decay = 0.45f,
                 .release = 0.3f,
                 .partials = kPluck},
                wrap);
    // Applied before the noise bed, so the notes waver and the bed stays steady. Underwater() puts
    // it last and its noise wavers too.
    Tremolo(s, 3, 0.06f);
    AddNoiseBed(s, rng, 0.05f, 500, 0);
}

// Under-water ambience: a deep drone, a rumble and scattered bubbles.
void Underwater(Signal& s, Rng& rng, bool wrap) {
    // The length is read from the signal, so drones and bubbles follow a change in the table.
    const float seconds = static_cast<float>(s.size()) / kSampleRate;
    const std::pair<float, float> drones[] = {{73.42f, 0.5f}, {110.0f, 0.25f}, {146.83f, 0.1f}};
    // A steady tone meets itself at the seam only if whole cycles fit the loop. 73.42 Hz over 12 s
    // makes 881.04, so the pitch goes through LoopHz with the length. Attack and release are 0
    // because a fade would be heard as a dip on every pass.
    for (auto [hz, amp] : drones)
        AddNote(s,
                {.duration = seconds,
                 .freq = LoopHz(hz, seconds),
                 .amp = amp,
                 .attack = 0,
                 .release = 0,
                 .partials = {{1, 1}, {2, 0.3f}, {3, 0.1f}}},
                wrap);
    AddNoiseBed(s, rng, 0.6f, 250, 0);
    // A bubble may start right up to the end; its tail, at most 0.09 s, then wraps round.
    for (int i = 0; i < 18; ++i)
        AddNote(s,
                Bubble(rng.Uniform(0, seconds), rng.Uniform(400, 1100), rng.Uniform(0.1f, 0.25f),
                       rng.Uniform(0.04f, 0.09f)),
                wrap);
    Tremolo(s, 2, 0.15f);
}

// A row's length must reach the end of its function's last note, as in "event": 0.11 + 0.69 = 0.8.
// The flag is true for the three clips whose functions pass `wrap` on. The array's size is
// deduced, so a new clip needs just a function and a row.
const std::array kClips{
    ClipRecipe{"BtnDown", 0.07f, false, 0.7f, "UI buttons (sound player's button sound)", ButtonDown},
    ClipRecipe{"event", 0.8f, false, 0.85f, "kill reward and win screen", Event},
    ClipRecipe{"bite", 0.25f, false, 0.9f, "player's attack clip", Bite},
    ClipRecipe{"eat", 0.4f, false, 0.85f, "player's eat clip", Eat},
    ClipRecipe{"drink", 0.5f, false, 0.8f, "player's drink clip", Drink},
    ClipRecipe{"swim", 2.0f, true, 0.45f, "player's swimming source", Swim},
    ClipRecipe{"jump", 0.45f, false, 0.8f, "leaving the water", Jump},
    ClipRecipe{"splash", 0.8f, false, 0.9f, "falling back into the water", Splash},
    ClipRecipe{"dash", 0.35f, false, 0.8f, "dash button", Dash},
    ClipRecipe{"hurt", 0.35f, false, 0.85f, "player bitten", Hurt},
    ClipRecipe{"death", 1.4f, false, 0.8f, "player's death", Death},
    ClipRecipe{"levelup", 0.9f, false, 0.85f, "player level reached", LevelUp},
    ClipRecipe{"mission_complete", 1.6f, false, 0.85f, "mission completed", MissionComplete},
    ClipRecipe{"tame", 0.9f, false, 0.6f, "dolphin tamed or baby born", Tame},
    ClipRecipe{"upgrade", 0.45f, false, 0.85f, "stat upgrade bought", Upgrade},
    ClipRecipe{"creature_bite", 0.3f, false, 0.9f, "creature's attack sound", CreatureBite},
    ClipRecipe{"creature_hit", 0.25f, false, 0.85f, "creature's hit sound", CreatureHit},
    ClipRecipe{"creature_die", 1.0f, false, 0.8f, "creature's death sound", CreatureDie},
    ClipRecipe{"music", 12.0f, true, 0.5f, "above-water music track", Music},
    ClipRecipe{"underwater", 12.0f, true, 0.55f, "under-water music track", Underwater},
};

}  // namespace

// A view of the static table, not a copy, so it stays valid while the program runs.
std::span<const ClipRecipe> Clips() {
    return kClips;
}

}  // namespace bf::soundgen
