/*
 * Turns a paused timer into its JSON record and back, leaving the nested settings under opts to
 * TimerConfig's own functions, which work on the same writer and the same parsed document.
 */
#include "internal/models/timer.h"

#include "internal/models/session.h"

namespace pomly::models {

void Encode(json::Writer& w, const Timer& t) {
  w.BeginObject();
  w.Key("opts");
  if (t.opts) {
    Encode(w, *t.opts);
  } else {
    w.Null();
  }
  w.Key("paused_time");
  EncodeTime(w, t.paused_time);
  w.Key("start_time");
  EncodeTime(w, t.start_time);
  w.Key("session_key");
  EncodeTime(w, t.session_key);
  w.Key("work_cycle");
  w.Int(t.work_cycle);
  w.EndObject();
}

std::string EncodeTimer(const Timer& t) {
  json::Writer w;
  Encode(w, t);
  return w.Take();
}

Timer DecodeTimer(std::string_view text) {
  Timer t;
  json::ParseObject(text, [&](std::string_view key, json::Value& value) {
    if (key == "opts") {
      // Null has to be caught here: DecodeTimerConfig would turn it into an empty config, so a
      // timer stored without settings would come back with some.
      if (json::IsNull(value)) {
        t.opts.reset();
      } else {
        t.opts = DecodeTimerConfig(value);
      }
    } else if (key == "paused_time") {
      t.paused_time = DecodeTime(value);
    } else if (key == "start_time") {
      t.start_time = DecodeTime(value);
    } else if (key == "session_key") {
      t.session_key = DecodeTime(value);
    } else if (key == "work_cycle") {
      t.work_cycle = json::GetInt(value);
    }
  });
  return t;
}

}  // namespace pomly::models
