// Decoding of sound files (MP3, Ogg Vorbis, FLAC, WAV) into seekable stereo
// streams, from a file on disk or from bytes built into the program.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "internal/platform/audio/stream.h"

namespace pomly::audio {

enum class Format { kMp3, kOggVorbis, kFlac, kWav };

// The format for a file-name extension with its dot: ".mp3", ".ogg", ".flac"
// or ".wav", compared exactly (".MP3" has none). nullopt for any other.
[[nodiscard]] std::optional<Format> FormatFromExtension(std::string_view extension);

// A short name of the format for messages ("MP3", "Ogg Vorbis", ...).
[[nodiscard]] std::string_view FormatName(Format format);

// Opens the file at path and decodes it as format. The returned stream keeps
// the file open until it is destroyed (destroying it closes the file) and
// reads it as it plays, so long files cost no memory. Mono sounds play on
// both channels; of more than two channels the first two are played.
// Throws pomly::Error:
//   - "open <path>: <system text>" when the file cannot be opened
//     (Code::kNotFound when it does not exist, else Code::kIo);
//   - "unable to decode <path> as <format>: <reason>" (Code::kInvalid) when its
//     content is not a readable sound of that format.
[[nodiscard]] std::shared_ptr<SeekableStream> DecodeFile(const std::filesystem::path& path,
                                                         Format format);

// Decodes a sound held in memory; name only serves the error texts, which are
// those of DecodeFile. The bytes are copied, so they need not outlive the call.
[[nodiscard]] std::shared_ptr<SeekableStream> DecodeBytes(std::string_view name,
                                                          std::span<const std::byte> bytes,
                                                          Format format);

}  // namespace pomly::audio
