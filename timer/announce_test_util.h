// Helpers for the tests of announcing: sound files with known samples, an
// output that records what it was asked and what it really played through
// SDL's disk driver, and fakes for the notifier and the program runner.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "internal/platform/audio/output.h"
#include "internal/platform/audio/test_streams.h"
#include "internal/platform/notify/notify.h"
#include "internal/platform/process/process.h"
#include "internal/testing/test_util.h"

namespace pomly::timer::testing {

// Writes a mono 16-bit WAV file whose frame i holds the sample value
// first + i (as a fraction of 32768), so every frame that is played can be
// told apart and traced back to its file.
inline void WriteRampWav(const std::filesystem::path& path, int frames, int rate, int first) {
  auto le = [](std::ofstream& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  std::ofstream out(path, std::ios::binary);
  const auto data_bytes = static_cast<uint32_t>(frames * 2);
  out.write("RIFF", 4);
  le(out, 36 + data_bytes, 4);
  out.write("WAVEfmt ", 8);
  le(out, 16, 4);
  le(out, 1, 2);  // PCM
  le(out, 1, 2);  // mono
  le(out, static_cast<uint32_t>(rate), 4);
  le(out, static_cast<uint32_t>(rate * 2), 4);
  le(out, 2, 2);
  le(out, 16, 2);
  out.write("data", 4);
  le(out, data_bytes, 4);
  for (int i = 0; i < frames; ++i) le(out, static_cast<uint32_t>(first + i), 2);
}

// The sample values of a ramp, as ReadPlayed gives them back.
inline std::vector<int> Ramp(int frames, int first) {
  std::vector<int> values;
  for (int i = 0; i < frames; ++i) values.push_back(first + i);
  return values;
}

// A real SDL output on the disk driver that writes what each opening of the
// device plays to a file of its own (played-1.raw, played-2.raw, ...) and
// records the calls made to it.
class RecordingOutput final : public audio::Output {
 public:
  explicit RecordingOutput(std::filesystem::path dir)
      : dir_(std::move(dir)), inner_(audio::NewSdlOutput()) {}

  void Open(int sample_rate, int buffer_frames) override {
    ++opens_;
    calls_.push_back("open " + std::to_string(sample_rate) + " " + std::to_string(buffer_frames));
    // The disk driver reads its file name at every opening.
#ifdef _WIN32
    _putenv_s("SDL_DISKAUDIOFILE", file(opens_).c_str());
#else
    setenv("SDL_DISKAUDIOFILE", file(opens_).c_str(), 1);
#endif
    inner_->Open(sample_rate, buffer_frames);
  }
  void Add(std::shared_ptr<audio::Streamer> stream) override {
    calls_.push_back("add");
    tap_ = std::make_shared<audio::testing::Tap>(std::move(stream));
    inner_->Add(tap_);
  }
  void Clear() override {
    calls_.push_back("clear");
    inner_->Clear();
  }
  void Close() override {
    calls_.push_back("close");
    inner_->Close();
  }
  int sample_rate() const override { return inner_->sample_rate(); }
  int buffer_frames() const override { return inner_->buffer_frames(); }

  // The calls so far, as "open <rate> <frames>", "add", "clear", "close".
  [[nodiscard]] const std::vector<std::string>& calls() const { return calls_; }
  [[nodiscard]] int opens() const { return opens_; }

  // Waits until the device has pulled frames of the stream added last.
  [[nodiscard]] bool WaitPlayed(int64_t frames) { return tap_ != nullptr && tap_->WaitFor(frames); }

  // The non-silent frames the n-th opening played, as sample values of a
  // 16-bit ramp (see WriteRampWav), after checking both channels agree.
  [[nodiscard]] std::vector<int> Played(int n) const {
    std::ifstream in(file(n), std::ios::binary);
    std::vector<int> values;
    float pair[audio::kChannels];
    while (in.read(reinterpret_cast<char*>(pair), sizeof pair)) {
      EXPECT_EQ(pair[0], pair[1]);
      if (pair[0] != 0.0f) values.push_back(static_cast<int>(std::lround(pair[0] * 32768.0f)));
    }
    return values;
  }

 private:
  [[nodiscard]] std::string file(int n) const {
    return (dir_ / ("played-" + std::to_string(n) + ".raw")).string();
  }

  std::filesystem::path dir_;
  std::unique_ptr<audio::Output> inner_;
  std::shared_ptr<audio::testing::Tap> tap_;
  std::vector<std::string> calls_;
  int opens_ = 0;
};

// A notifier that records what it was asked to show, or fails with error.
class FakeNotifier final : public notify::Notifier {
 public:
  struct Shown {
    std::string title;
    std::string message;
    std::string icon;
  };
  void Show(std::string_view title, std::string_view message,
            const std::filesystem::path& icon) override {
    shown.push_back({std::string(title), std::string(message), icon.string()});
    if (!error.empty()) throw Error(error, Code::kIo);
  }
  std::vector<Shown> shown;
  std::string error;  // thrown by Show when not empty
};

// A runner that records the programs it was asked to run.
class FakeRunner final : public process::Runner {
 public:
  void Run(const std::string& program, const std::vector<std::string>& args, process::Stdio stdio,
           const process::ExtraEnv& extra) override {
    std::vector<std::string> call{program};
    call.insert(call.end(), args.begin(), args.end());
    calls.push_back(call);
    stdios.push_back(stdio);
    envs.push_back(extra);
    if (on_run) on_run();
  }
  std::function<void()> on_run;  // called after each call is recorded
  std::vector<std::vector<std::string>> calls;
  std::vector<process::Stdio> stdios;
  std::vector<process::ExtraEnv> envs;  // the variables each call added
};

// Makes dir the current folder while the object lives.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::filesystem::path& dir)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCurrentDir() { std::filesystem::current_path(old_); }
  ScopedCurrentDir(const ScopedCurrentDir&) = delete;
  ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

 private:
  std::filesystem::path old_;
};

}  // namespace pomly::timer::testing
