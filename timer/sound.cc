#include "timer/sound.h"

#include <string>

#include "internal/errors/error.h"
#include "internal/platform/audio/decode.h"
#include "internal/static/static_files.h"

namespace pomly::timer {

namespace {

// Built-in sounds are Ogg Vorbis files under files/ in the program.
constexpr std::string_view kBuiltinFolder = "files/";
constexpr std::string_view kBuiltinExtension = ".ogg";

std::shared_ptr<audio::SeekableStream> openBuiltin(std::string_view name) {
  const std::string path =
      std::string(kBuiltinFolder) + std::string(name) + std::string(kBuiltinExtension);
  const auto bytes = static_files::Read(path);
  if (!bytes) throw Errorf(Code::kNotFound, "open {}: file does not exist", path);
  return audio::DecodeBytes(path, *bytes, audio::Format::kOggVorbis);
}

std::shared_ptr<audio::SeekableStream> openUserFile(std::string_view name,
                                                    std::string_view extension) {
  const std::filesystem::path path{std::string(name)};
  if (auto format = audio::FormatFromExtension(extension)) return audio::DecodeFile(path, *format);
  // No decoder for this extension, but a file that cannot be opened is
  // reported as such first. Opening it as any format tells the two apart: a
  // decoding failure means the file itself was there.
  try {
    (void)audio::DecodeFile(path, audio::Format::kWav);
  } catch (const Error& err) {
    if (err.code() != Code::kInvalid) throw;
  }
  throw Error(std::string(kSoundFormatError), Code::kInvalid);
}

}  // namespace

std::string_view SoundExtension(std::string_view name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos) return {};
  if (name.find_first_of("/\\", dot) != std::string_view::npos) return {};
  return name.substr(dot);
}

std::shared_ptr<audio::SeekableStream> PrepSoundStream(audio::Output& output,
                                                       std::string_view name) {
  const std::string_view extension = SoundExtension(name);
  std::shared_ptr<audio::SeekableStream> stream =
      extension.empty() ? openBuiltin(name) : openUserFile(name, extension);
  const int rate = stream->sample_rate();
  output.Open(rate, audio::TenthOfASecond(rate));
  stream->Seek(0);
  return stream;
}

}  // namespace pomly::timer
