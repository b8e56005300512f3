// Decoding through libsndfile. Both sources (a file descriptor and a copy of
// some bytes) go through its virtual I/O interface, so that this code owns
// every descriptor and the texts of opening errors.
#include <sndfile.h>
#ifdef _WIN32
#include <windows.h>

#include "internal/platform/win32.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "internal/errors/error.h"
#include "internal/platform/audio/decode.h"
#include "internal/platform/shared_library.h"

namespace pomly::audio {

namespace {

// Where libsndfile reads from.
class Source {
 public:
  virtual ~Source() = default;
  virtual sf_count_t Length() = 0;
  virtual sf_count_t Read(void* dst, sf_count_t count) = 0;
  sf_count_t Seek(sf_count_t offset, int whence) {
    sf_count_t base = whence == SEEK_CUR ? pos_ : whence == SEEK_END ? Length() : 0;
    sf_count_t target = base + offset;
    if (target < 0) return -1;
    pos_ = target;
    return pos_;
  }
  sf_count_t Tell() const { return pos_; }

 protected:
  sf_count_t pos_ = 0;
};

#ifdef _WIN32
// A file opened with the wide calls; reads give their position, like pread.
class HandleSource final : public Source {
 public:
  explicit HandleSource(HANDLE handle) : handle_(handle) {}
  ~HandleSource() override { CloseHandle(handle_); }
  HandleSource(const HandleSource&) = delete;
  HandleSource& operator=(const HandleSource&) = delete;

  sf_count_t Length() override {
    LARGE_INTEGER size{};
    return GetFileSizeEx(handle_, &size) ? size.QuadPart : 0;
  }
  sf_count_t Read(void* dst, sf_count_t count) override {
    sf_count_t total = 0;
    auto* out = static_cast<char*>(dst);
    while (total < count) {
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(pos_);
      at.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(pos_) >> 32);
      DWORD n = 0;
      const auto want = static_cast<DWORD>(std::min<sf_count_t>(count - total, 1 << 30));
      if (!ReadFile(handle_, out + total, want, &n, &at) || n == 0) break;
      total += n;
      pos_ += n;
    }
    return total;
  }

 private:
  HANDLE handle_;
};
#else
class FdSource final : public Source {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  ~FdSource() override { close(fd_); }
  FdSource(const FdSource&) = delete;
  FdSource& operator=(const FdSource&) = delete;

  sf_count_t Length() override {
    off_t end = lseek(fd_, 0, SEEK_END);
    return end < 0 ? 0 : end;
  }
  sf_count_t Read(void* dst, sf_count_t count) override {
    sf_count_t total = 0;
    auto* out = static_cast<char*>(dst);
    while (total < count) {
      ssize_t n = pread(fd_, out + total, static_cast<size_t>(count - total), pos_);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      total += n;
      pos_ += n;
    }
    return total;
  }

 private:
  int fd_;
};
#endif

class MemorySource final : public Source {
 public:
  explicit MemorySource(std::span<const std::byte> bytes) : bytes_(bytes.begin(), bytes.end()) {}

  sf_count_t Length() override { return static_cast<sf_count_t>(bytes_.size()); }
  sf_count_t Read(void* dst, sf_count_t count) override {
    const auto size = static_cast<sf_count_t>(bytes_.size());
    if (pos_ >= size) return 0;
    const sf_count_t n = std::min(count, size - pos_);
    std::memcpy(dst, bytes_.data() + pos_, static_cast<size_t>(n));
    pos_ += n;
    return n;
  }

 private:
  std::vector<std::byte> bytes_;
};

sf_count_t vioLength(void* user) { return static_cast<Source*>(user)->Length(); }
sf_count_t vioSeek(sf_count_t offset, int whence, void* user) {
  return static_cast<Source*>(user)->Seek(offset, whence);
}
sf_count_t vioRead(void* dst, sf_count_t count, void* user) {
  return static_cast<Source*>(user)->Read(dst, count);
}
sf_count_t vioWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t vioTell(void* user) { return static_cast<Source*>(user)->Tell(); }

SF_VIRTUAL_IO virtualIo = {vioLength, vioSeek, vioRead, vioWrite, vioTell};

// libsndfile and its codecs are loaded on first use, so that runs of the
// program that play nothing don't pay for loading them. The Windows program
// has them linked in.
#ifdef _WIN32
#define POMLY_SNDFILE_FUNCTION(lib, fn) &::fn
#else
#define POMLY_SNDFILE_FUNCTION(lib, fn) POMLY_LIBRARY_FUNCTION(lib, fn)
#endif
struct SndfileApi {
#ifndef _WIN32
  platform::SharedLibrary lib{"libsndfile.so.1", "libsndfile.so"};
#endif
  decltype(&::sf_open_virtual) open_virtual = POMLY_SNDFILE_FUNCTION(lib, sf_open_virtual);
  decltype(&::sf_strerror) strerror = POMLY_SNDFILE_FUNCTION(lib, sf_strerror);
  decltype(&::sf_close) close = POMLY_SNDFILE_FUNCTION(lib, sf_close);
  decltype(&::sf_seek) seek = POMLY_SNDFILE_FUNCTION(lib, sf_seek);
  decltype(&::sf_readf_float) readf_float = POMLY_SNDFILE_FUNCTION(lib, sf_readf_float);
};

// Throws when libsndfile can't be loaded; a later call tries again.
const SndfileApi& sndfile() {
  static const SndfileApi* api = new SndfileApi;  // never destroyed, like the library
  return *api;
}

// True when libsndfile's idea of the content matches the format the name chose.
bool formatMatches(int sf_format, Format format) {
  const int major = sf_format & SF_FORMAT_TYPEMASK;
  const int sub = sf_format & SF_FORMAT_SUBMASK;
  switch (format) {
    case Format::kMp3:
      return major == SF_FORMAT_MPEG;
    case Format::kOggVorbis:
      return major == SF_FORMAT_OGG && sub == SF_FORMAT_VORBIS;
    case Format::kFlac:
      return major == SF_FORMAT_FLAC;
    case Format::kWav:
      return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
  }
  return false;
}

class SndfileStream final : public SeekableStream {
 public:
  SndfileStream(std::unique_ptr<Source> source, const std::string& name, Format format)
      : source_(std::move(source)) {
    try {
      sf_ = sndfile().open_virtual(&virtualIo, SFM_READ, &info_, source_.get());
    } catch (const Error& e) {
      throw decodeError(name, format, e.what());
    }
    if (sf_ == nullptr) throw decodeError(name, format, sndfile().strerror(nullptr));
    if (!formatMatches(info_.format, format)) {
      sndfile().close(sf_);
      throw decodeError(name, format, "the file holds sound of another format");
    }
    if (info_.channels < 1 || info_.samplerate < 1) {
      sndfile().close(sf_);
      throw decodeError(name, format, "the file has no channels or no sample rate");
    }
  }
  ~SndfileStream() override { sndfile().close(sf_); }
  SndfileStream(const SndfileStream&) = delete;
  SndfileStream& operator=(const SndfileStream&) = delete;

  int sample_rate() const override { return info_.samplerate; }
  int64_t position() const override { return position_; }

  void Seek(int64_t frame) override {
    if (frame < 0) throw Errorf(Code::kInvalid, "unable to seek to frame {}", frame);
    // libsndfile lands on the exact frame in every format but Ogg Vorbis,
    // where it stops up to a few hundred frames short of a target other than
    // the start. There we rewind and decode our way to the frame instead.
    const bool exact = (info_.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_OGG || frame == 0;
    if (sndfile().seek(sf_, exact ? frame : 0, SEEK_SET) < 0) {
      throw Errorf(Code::kIo, "unable to seek to frame {}: {}", frame, sndfile().strerror(sf_));
    }
    position_ = exact ? frame : 0;
    drained_ = false;
    if (!exact) skip(frame);
  }

  size_t Stream(std::span<float> out) override {
    const size_t want = out.size() / kChannels;
    const auto channels = static_cast<size_t>(info_.channels);
    size_t done = 0;
    while (done < want && !drained_) {
      const size_t chunk = std::min(want - done, kChunkFrames);
      scratch_.resize(chunk * channels);
      // Read until libsndfile gives 0 frames: the frame count in a header
      // (or an MP3 estimate) is not trusted to mark the end.
      const sf_count_t got =
          sndfile().readf_float(sf_, scratch_.data(), static_cast<sf_count_t>(chunk));
      if (got <= 0) {
        drained_ = true;
        break;
      }
      for (sf_count_t f = 0; f < got; ++f) {
        const float* in = &scratch_[static_cast<size_t>(f) * channels];
        float* dst = &out[(done + static_cast<size_t>(f)) * kChannels];
        dst[0] = in[0];
        dst[1] = channels > 1 ? in[1] : in[0];
      }
      done += static_cast<size_t>(got);
      position_ += got;
    }
    return done;
  }

 private:
  // Reads and drops frames up to the target frame (or the end).
  void skip(int64_t target) {
    const auto channels = static_cast<size_t>(info_.channels);
    while (position_ < target) {
      const size_t chunk = std::min<size_t>(static_cast<size_t>(target - position_), kChunkFrames);
      scratch_.resize(chunk * channels);
      const sf_count_t got =
          sndfile().readf_float(sf_, scratch_.data(), static_cast<sf_count_t>(chunk));
      if (got <= 0) {
        drained_ = true;
        return;
      }
      position_ += got;
    }
  }

  static Error decodeError(const std::string& name, Format format, std::string_view reason) {
    return Errorf(Code::kInvalid, "unable to decode {} as {}: {}", name, FormatName(format),
                  reason);
  }

  static constexpr size_t kChunkFrames = 4096;
  std::unique_ptr<Source> source_;  // must outlive sf_
  SF_INFO info_{};
  SNDFILE* sf_ = nullptr;
  int64_t position_ = 0;
  bool drained_ = false;
  std::vector<float> scratch_;
};

}  // namespace

std::optional<Format> FormatFromExtension(std::string_view extension) {
  if (extension == ".mp3") return Format::kMp3;
  if (extension == ".ogg") return Format::kOggVorbis;
  if (extension == ".flac") return Format::kFlac;
  if (extension == ".wav") return Format::kWav;
  return std::nullopt;
}

std::string_view FormatName(Format format) {
  switch (format) {
    case Format::kMp3:
      return "MP3";
    case Format::kOggVorbis:
      return "Ogg Vorbis";
    case Format::kFlac:
      return "FLAC";
    case Format::kWav:
      return "WAV";
  }
  return "unknown";
}

std::shared_ptr<SeekableStream> DecodeFile(const std::filesystem::path& path, Format format) {
#ifdef _WIN32
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    throw Errorf(platform::win32::ErrorCode(err), "open {}: {}",
                 platform::win32::Narrow(path.wstring()), platform::win32::ErrorText(err));
  }
  // From here the source owns the handle.
  auto source = std::make_unique<HandleSource>(handle);
#else
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    throw Errorf(err == ENOENT ? Code::kNotFound : Code::kIo, "open {}: {}", path.string(),
                 std::strerror(err));
  }
  // From here the source owns the descriptor.
  auto source = std::make_unique<FdSource>(fd);
#endif
  return std::make_shared<SndfileStream>(std::move(source), path.string(), format);
}

std::shared_ptr<SeekableStream> DecodeBytes(std::string_view name, std::span<const std::byte> bytes,
                                            Format format) {
  return std::make_shared<SndfileStream>(std::make_unique<MemorySource>(bytes), std::string(name),
                                         format);
}

}  // namespace pomly::audio
