// Sounds by name: the bells that end a session and the ambient loop. A name
// whose last path element has no extension is one of the sounds built into
// the program ("rain" is files/rain.ogg); any other name is the path of a
// sound file of the user's, decoded by its extension.
#pragma once

#include <memory>
#include <string_view>

#include "internal/platform/audio/output.h"
#include "internal/platform/audio/stream.h"

namespace pomly::timer {

// The refusal of a user file whose extension names no decoder.
inline constexpr std::string_view kSoundFormatError =
    "sound file must be in mp3, ogg, flac, or wav format";

// The extension of a sound name: the part from its last "." to the end, unless
// a "/" or "\" follows that dot; empty when there is none.
[[nodiscard]] std::string_view SoundExtension(std::string_view name);

// Opens the sound called name, ready to play from its first frame, and opens
// output at its sample rate with a buffer of a tenth of a second; whatever the
// output was playing stops. A user file is opened first and only then judged
// by its extension, compared exactly (".MP3" is refused). Relative paths are
// relative to the current folder. On failure the file is closed again, and
// output may have been closed (a failed opening). Throws pomly::Error:
//   - the opening error of the file, unchanged ("open <path>: <system text>");
//   - "open files/<name>.ogg: file does not exist" (Code::kNotFound) for a
//     built-in name that the program does not have;
//   - kSoundFormatError (Code::kInvalid) for any other extension;
//   - the decoder's error ("unable to decode <path> as <format>: ...");
//   - "failed to initialize speaker: <device's text>" when output cannot open.
// The caller owns the stream; dropping it closes the file.
[[nodiscard]] std::shared_ptr<audio::SeekableStream> PrepSoundStream(audio::Output& output,
                                                                     std::string_view name);

}  // namespace pomly::timer
