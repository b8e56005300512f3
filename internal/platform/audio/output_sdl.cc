// The audio output over SDL2: SDL's playback thread pulls buffers through our
// callback, which fills them from the Mixer. Only the audio subsystem of SDL
// is started, and only while an output is open.
// The program has its own main, also where SDL is linked in (Windows).
#define SDL_MAIN_HANDLED
#include <SDL.h>
#ifndef _WIN32
#include <dlfcn.h>
#endif

#include <future>
#include <mutex>
#include <string>

#include "internal/errors/error.h"
#include "internal/platform/audio/mixer.h"
#include "internal/platform/audio/output.h"
#include "internal/platform/shared_library.h"

namespace pomly::audio {

namespace {

// SDL is loaded on first use, so that runs of the program that play nothing
// don't pay for loading it.
// The Windows program has it linked in.
#ifdef _WIN32
#define POMLY_SDL_FUNCTION(lib, fn) &::fn
#else
#define POMLY_SDL_FUNCTION(lib, fn) POMLY_LIBRARY_FUNCTION(lib, fn)
#endif
struct SdlApi {
#ifndef _WIN32
  platform::SharedLibrary lib{"libSDL2-2.0.so.0", "libSDL2.so"};
#endif
  decltype(&::SDL_SetHint) SetHint = POMLY_SDL_FUNCTION(lib, SDL_SetHint);
  decltype(&::SDL_InitSubSystem) InitSubSystem = POMLY_SDL_FUNCTION(lib, SDL_InitSubSystem);
  decltype(&::SDL_QuitSubSystem) QuitSubSystem = POMLY_SDL_FUNCTION(lib, SDL_QuitSubSystem);
  decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = POMLY_SDL_FUNCTION(lib, SDL_OpenAudioDevice);
  decltype(&::SDL_PauseAudioDevice) PauseAudioDevice =
      POMLY_SDL_FUNCTION(lib, SDL_PauseAudioDevice);
  decltype(&::SDL_CloseAudioDevice) CloseAudioDevice =
      POMLY_SDL_FUNCTION(lib, SDL_CloseAudioDevice);
  decltype(&::SDL_GetError) GetError = POMLY_SDL_FUNCTION(lib, SDL_GetError);
};

// Throws when SDL can't be loaded; a later call tries again.
const SdlApi& sdl() {
  static const SdlApi* api = new SdlApi;  // never destroyed: SDL's thread may outlive main
  return *api;
}

#ifdef _WIN32
void silenceAlsa() {}  // no ALSA on Windows
#else
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// SDL's ALSA driver loads libasound, which prints its complaints (no sound
// card, say) straight to standard error, in the middle of the timer's
// display. Failures reach us through SDL's error text anyway, so when SDL has
// loaded the library, its printing is switched off.
void silenceAlsa() {
  void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);
  if (lib == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(lib, "snd_lib_error_set_handler"))) {
    set(&ignoreAlsaError);
  }
  dlclose(lib);
}
#endif

class SdlOutput final : public Output {
 public:
  SdlOutput() = default;
  ~SdlOutput() override { Close(); }
  SdlOutput(const SdlOutput&) = delete;
  SdlOutput& operator=(const SdlOutput&) = delete;

  void Open(int sample_rate, int buffer_frames) override {
    std::lock_guard device_lock(device_mu_);
    closeDevice();
    if (sample_rate <= 0 || buffer_frames <= 0 || buffer_frames > 0xFFFF) {
      throw Errorf(Code::kInvalid, "failed to initialize speaker: invalid rate {} or buffer {}",
                   sample_rate, buffer_frames);
    }
    const SdlApi* api = nullptr;
    try {
      api = &sdl();
    } catch (const Error& e) {
      throw Errorf(Code::kIo, "failed to initialize speaker: {}", e.what());
    }
    // The program routes SIGINT and SIGTERM itself; SDL must not hook them.
    api->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (api->InitSubSystem(SDL_INIT_AUDIO) != 0) throw speakerError();
    silenceAlsa();

    SDL_AudioSpec want{};
    want.freq = sample_rate;
    want.format = AUDIO_F32SYS;
    want.channels = kChannels;
    want.samples = static_cast<Uint16>(buffer_frames);
    want.callback = &SdlOutput::fill;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts our format, rate and buffer size to
    // whatever the device really uses.
    const SDL_AudioDeviceID device = api->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
      Error err = speakerError();
      api->QuitSubSystem(SDL_INIT_AUDIO);
      throw err;
    }
    {
      std::lock_guard lock(state_mu_);
      device_ = device;
      rate_ = sample_rate;
      frames_ = buffer_frames;
    }
    api->PauseAudioDevice(device, 0);
  }

  void Add(std::shared_ptr<Streamer> stream) override {
    std::lock_guard lock(state_mu_);
    if (device_ == 0) throw Error("audio output is not open", Code::kNotOpen);
    mixer_.Add(std::move(stream));
  }

  void Clear() override { mixer_.Clear(); }

  void Close() override {
    std::lock_guard device_lock(device_mu_);
    closeDevice();
  }

  int sample_rate() const override {
    std::lock_guard lock(state_mu_);
    return rate_;
  }

  int buffer_frames() const override {
    std::lock_guard lock(state_mu_);
    return frames_;
  }

 private:
  static Error speakerError() {
    return Errorf(Code::kIo, "failed to initialize speaker: {}", sdl().GetError());
  }

  // Called with device_mu_ held. SDL_CloseAudioDevice waits for the playback
  // thread, so no lock that fill() takes may be held across it.
  void closeDevice() {
    SDL_AudioDeviceID device = 0;
    {
      std::lock_guard lock(state_mu_);
      device = device_;
      device_ = 0;
      rate_ = 0;
      frames_ = 0;
    }
    if (device != 0) {
      // A device was opened, so SDL is loaded.
      sdl().CloseAudioDevice(device);
      sdl().QuitSubSystem(SDL_INIT_AUDIO);
    }
    mixer_.Clear();
  }

  // SDL's playback thread.
  static void fill(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlOutput*>(user);
    const size_t samples = static_cast<size_t>(len) / sizeof(float);
    self->mixer_.Fill(std::span<float>(reinterpret_cast<float*>(stream), samples));
  }

  std::mutex device_mu_;          // serialises Open and Close; never taken by fill()
  mutable std::mutex state_mu_;   // guards the fields below; never held across SDL calls
  SDL_AudioDeviceID device_ = 0;  // 0 while closed
  int rate_ = 0;
  int frames_ = 0;
  Mixer mixer_;
};

// The last part of a PlayToEnd sequence: it keeps the promise when it is
// reached, and breaks it when the sequence is dropped before that.
class Completion final : public Streamer {
 public:
  std::future<void> future() { return promise_.get_future(); }
  size_t Stream(std::span<float>) override {
    if (!done_) {
      done_ = true;
      promise_.set_value();
    }
    return 0;
  }

 private:
  std::promise<void> promise_;
  bool done_ = false;
};

}  // namespace

std::unique_ptr<Output> NewSdlOutput() { return std::make_unique<SdlOutput>(); }

void PlayToEnd(Output& output, std::shared_ptr<Streamer> sound) {
  std::future<void> done;
  {
    auto completion = std::make_shared<Completion>();
    done = completion->future();
    // Two buffers of silence after the sound: when the completion is reached
    // the device has already been handed, and has mostly played, the buffer
    // holding the sound's last frame, so closing the output right after this
    // call does not cut the sound's tail.
    output.Add(Seq({std::move(sound), Silence(2 * static_cast<int64_t>(output.buffer_frames())),
                    std::move(completion)}));
  }
  try {
    done.get();
  } catch (const std::future_error&) {
    throw Error("sound stopped before its end", Code::kIo);
  }
}

}  // namespace pomly::audio
