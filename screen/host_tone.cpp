// Where the tone is made: a sine of the asked pitch and length, with short ramps at both
// ends, queued to an SDL audio device opened for it alone.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "screen/host_platform.h"
#include "screen/host_sdl.h"

namespace {

constexpr int32_t AUDIO_RATE = 48000;
constexpr int32_t FADE_MS = 5;  // ramps at both ends of a tone keep it from clicking
constexpr double TONE_AMPLITUDE = 0.25 * 32767.0;

enum class AudioState : int32_t { Untried, Ready, Unavailable };

AudioState audioState = AudioState::Untried;
SDL_AudioDeviceID audioDevice = 0;
int32_t deviceBufferMs = 0;  // how long the device's own buffer plays
int64_t toneStartMs = 0;
int32_t toneMs = 0;
int64_t queueEmptyMs = -1;  // when the device took the tone's last samples; -1 before

// The device is open only while a tone plays: an open device keeps SDL's audio thread
// running, which an idle game must not pay for.
bool openAudioDevice() {
    if (audioState == AudioState::Untried) {
        platform::quietAudioLibraries();
        audioState =
            SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 ? AudioState::Ready : AudioState::Unavailable;
    }
    if (audioState != AudioState::Ready) {
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = AUDIO_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 1024;
    SDL_AudioSpec obtained{};
    audioDevice = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (audioDevice == 0) {
        // No device now means none later either: stop trying, and stay quiet.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        audioState = AudioState::Unavailable;
        return false;
    }
    deviceBufferMs = obtained.freq > 0 ? obtained.samples * 1000 / obtained.freq : 0;
    return true;
}

void closeAudioDevice() {
    if (audioDevice != 0) {
        SDL_CloseAudioDevice(audioDevice);
        audioDevice = 0;
    }
}

std::vector<int16_t> toneSamples(int32_t hertz, int32_t ms) {
    const int64_t count = static_cast<int64_t>(AUDIO_RATE) * std::max(ms, 0) / 1000;
    const int64_t fade = std::min<int64_t>(AUDIO_RATE * FADE_MS / 1000, count / 2);
    std::vector<int16_t> samples(static_cast<size_t>(count));
    const double step = 2.0 * std::numbers::pi * static_cast<double>(hertz) / AUDIO_RATE;
    for (int64_t i = 0; i < count; ++i) {
        double gain = 1.0;
        const int64_t fromEdge = std::min(i, count - 1 - i);
        if (fromEdge < fade) {
            gain = static_cast<double>(fromEdge) / static_cast<double>(fade);
        }
        samples[static_cast<size_t>(i)] = static_cast<int16_t>(
            std::lround(TONE_AMPLITUDE * gain * std::sin(step * static_cast<double>(i))));
    }
    return samples;
}

}  // namespace

namespace host {

bool startTone(int32_t hertz, int32_t ms) {
    toneStartMs = monotonicMs();
    queueEmptyMs = -1;
    toneMs = ms;
    closeAudioDevice();
    if (!openAudioDevice()) {
        return false;
    }
    const std::vector<int16_t> samples = toneSamples(hertz, ms);
    SDL_QueueAudio(audioDevice, samples.data(),
                   static_cast<Uint32>(samples.size() * sizeof(int16_t)));
    SDL_PauseAudioDevice(audioDevice, 0);
    return true;
}

// The tone has ended once its samples have left the queue and the device's own buffer has
// had time to play them; then the device is closed again.
bool toneFinished() {
    if (audioDevice == 0) {
        return true;
    }
    // Audio that cannot play is no sound device: the beep lasts no longer than its tone.
    if (platform::toneHeldBack() && monotonicMs() - toneStartMs >= toneMs) {
        closeAudioDevice();
        return true;
    }
    if (SDL_GetQueuedAudioSize(audioDevice) != 0) {
        return false;
    }
    // The last samples still pass the device's buffer and whatever the system has after
    // it; a device that started late took them late.
    const int64_t now = monotonicMs();
    if (queueEmptyMs < 0) {
        queueEmptyMs = now;
    }
    const int32_t tailMs = deviceBufferMs + platform::outputLatencyMs();
    if (now - toneStartMs < toneMs + deviceBufferMs || now - queueEmptyMs < tailMs) {
        return false;
    }
    closeAudioDevice();
    return true;
}

}  // namespace host
