// The player controller.
#include "audio/player.h"

#include <cstdio>
#include <thread>

#include "settings.h"
#include "util/resource.h"

Player Player::create() {
  Player p;
  p.track = std::make_shared<TrackCell>();
  std::filesystem::path path = resource("tracks/lumivasta.mp3");
  // The detached thread holds its own reference to the cell, so storing the finished track stays
  // valid whatever becomes of this Player. Until that store, the audio thread sees no track.
  std::thread(load_track_thread, std::move(path), p.track).detach();
  p.control = std::make_shared<AudioControl>();
  return p;
}

void Player::ensure_output() {
  // In the shown code nothing clears `silent`, so once output has failed every later call returns
  // here.
  if (silent) return;
  if (stream) {
    if (paused && stream->play()) paused = false;
    return;
  }
  double gain = muted ? 0.0 : settings::current().audio_volume;
  // The gain is stored before the stream opens, so the first callback already reads it.
  control->gain.store(gain);
  auto started = start_output_stream(control, gain, track);
  if (!started) {
    std::fputs("No audio output: the journey runs silent.\n", stderr);
    silent = true;
    return;
  }
  stream = std::move(started->stream);
  sender = std::move(started->sender);
  sample_rate = started->sample_rate;
}

void Player::sync() {
  // The error callback sets the failed flag; checking `silent` as well makes this report print
  // once.
  if (control->load_failed() && !silent) {
    std::fputs("The audio output failed: the journey runs silent.\n", stderr);
    silent = true;
    // The sender is dropped along with the stream; while it is empty, send drops triggers.
    sender.reset();
    stream.reset();
  }
  control->cutoff.store(cutoff);
  control->gain.store(muted ? 0.0 : settings::current().audio_volume);
}

void Player::send(const AudioCommand& command) {
  // Whooshes skip the channel and go into the control record, where fill reads them on every
  // callback.
  if (command.kind() == AudioCommandKind::Whoosh) {
    control->whoosh_frequency.store(command.a);
    control->whoosh_gain.store(command.b);
    return;
  }
  // Before the output opens, or after it has failed, there is no sender and the trigger is
  // dropped.
  if (sender) sender->offer(command);
}

void Player::pause() {
  if (stream && stream->pause()) paused = true;
}

void Player::resume() {
  if (stream && stream->play()) paused = false;
}

void Player::toggle_mute() {
  // With no running output, the icon unmutes and opens or resumes the output instead of toggling.
  if (!stream || paused || silent) {
    muted = false;
    ensure_output();
    return;
  }
  muted = !muted;
  control->gain.store(muted ? 0.0 : settings::current().audio_volume);
}

// Until an output opens, sample_rate keeps its 48000 default.
double Player::time() const { return double(control->load_frames()) / sample_rate; }
