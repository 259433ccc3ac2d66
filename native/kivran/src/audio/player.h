// The main thread's handle on the sound: decodes the track at start-up, opens the output on the
// first interaction, mutes, pauses with the window, passes the journey's steering to the audio
// thread and falls silent for good when no output can be had. Every operation is safe in every state.
#pragma once
#include <memory>
#include <optional>

#include "audio/control.h"
#include "audio/output.h"
#include "audio/track.h"

struct Player {
  std::optional<CommandSender> sender;
  std::optional<OutputStream> stream;
  std::shared_ptr<AudioControl> control;
  std::shared_ptr<TrackCell> track;
  double cutoff = 20000.0;  // Hz; the shell writes it every frame before `sync`
  double sample_rate = 48000.0;
  bool silent = false;
  bool muted = false;
  bool paused = false;

  // Starts the decode thread; no output is open yet.
  static Player create();
  // Opens the output if it was never opened, or resumes it when paused.
  void ensure_output();
  // Once per frame: reports an output failure once, then copies the cutoff and the gain.
  void sync();
  // A Whoosh goes into the control record; a Trigger is offered to the channel (never blocks).
  void send(const AudioCommand& command);
  void pause();
  void resume();
  // The sound icon's action.
  void toggle_mute();
  // The audio clock in seconds.
  double time() const;
};
