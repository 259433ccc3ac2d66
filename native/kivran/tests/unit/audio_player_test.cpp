// The player on the real output path, through SDL's dummy and disk audio drivers (no sound
// card, no display): states, mute, pause, failure lines, and what reaches the device.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "audio/mixer.h"
#include "audio/player.h"
#include "support/support.h"

namespace fs = std::filesystem;

namespace {
void use_driver(const char* driver, const std::string& file = "") {
  setenv("SDL_AUDIODRIVER", driver, 1);
  if (!file.empty()) setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  setenv("SDL_DISKAUDIODELAY", "2", 1);  // the disk driver may run faster than real time
}

// A project root without the track, so the decode thread fails and the music stays silent.
struct NoTrack {
  test::TempDir root;
  NoTrack() { setenv("KIVRAN_ROOT", root.path.c_str(), 1); }
  ~NoTrack() { unsetenv("KIVRAN_ROOT"); }
};

template <typename F>
bool wait_for(F done, double seconds = 20.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

std::vector<float> read_floats(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> out(bytes.size() / sizeof(float));
  std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
  return out;
}

TEST(Player, BeforeAnyInteraction) {
  NoTrack none;
  Player p = Player::create();
  EXPECT_FALSE(p.stream.has_value());
  EXPECT_FALSE(p.sender.has_value());
  EXPECT_EQ(p.time(), 0.0);
  EXPECT_EQ(p.sample_rate, 48000.0);
  EXPECT_EQ(p.control->gain.load(), 0.0);
  p.cutoff = 1234.0;
  p.sync();
  EXPECT_EQ(p.control->gain.load(), 0.9);
  EXPECT_EQ(p.control->cutoff.load(), 1234.0);
  p.muted = true;
  p.sync();
  EXPECT_EQ(p.control->gain.load(), 0.0);
  // Without a stream: triggers vanish, whooshes wait in the control record, pause does nothing.
  p.send(AudioCommand::trigger(1.0));
  p.send(AudioCommand::whoosh(1800.0, 0.1, 5.0));
  EXPECT_EQ(p.control->whoosh_frequency.load(), 1800.0);
  EXPECT_EQ(p.control->whoosh_gain.load(), 0.1);
  p.pause();
  p.resume();
  EXPECT_FALSE(p.paused);
}

TEST(Player, NoOutputLineOnceAndTheJourneyGoesOn) {
  NoTrack none;
  use_driver("no-such-driver");
  Player p = Player::create();
  wait_for([] { return false; }, 0.3);  // let the decode thread report first
  testing::internal::CaptureStderr();
  p.ensure_output();
  p.ensure_output();
  p.toggle_mute();
  p.sync();
  p.send(AudioCommand::trigger(0.0));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "No audio output: the journey runs silent.\n");
  EXPECT_TRUE(p.silent);
  EXPECT_FALSE(p.stream.has_value());
  EXPECT_FALSE(p.muted);
  EXPECT_EQ(p.time(), 0.0);
}

// Whether the machine has a sound card ALSA could open.
bool sound_card_present() {
  std::ifstream cards("/proc/asound/cards");
  std::string first;
  return cards && std::getline(cards, first) && first.find("no soundcards") == std::string::npos;
}

TEST(Player, NoOutputIsTheProgramsOneLineWhateverTheDriverSays) {
  struct Case {
    const char* driver;
    bool needs_no_card;  // the driver would open a card that exists
  } cases[] = {{"bogus", false}, {"alsa", true}};
  for (const Case& c : cases) {
    if (c.needs_no_card && sound_card_present()) continue;
    NoTrack none;
    use_driver(c.driver);
    Player p = Player::create();
    wait_for([] { return false; }, 0.3);  // let the decode thread report first
    testing::internal::CaptureStderr();
    p.ensure_output();
    p.ensure_output();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "No audio output: the journey runs silent.\n") << c.driver;
    EXPECT_TRUE(p.silent) << c.driver;
  }
}

TEST(Player, IconOpensMutesUnmutesAndResumes) {
  NoTrack none;
  use_driver("dummy");
  Player p = Player::create();
  p.toggle_mute();  // first click: opens, unmuted
  ASSERT_TRUE(p.stream.has_value());
  EXPECT_FALSE(p.muted);
  EXPECT_EQ(p.control->gain.load(), 0.9);
  EXPECT_EQ(p.sample_rate, 48000.0);
  ASSERT_TRUE(wait_for([&] { return p.time() > 0.0; }));
  p.toggle_mute();
  EXPECT_TRUE(p.muted);
  EXPECT_EQ(p.control->gain.load(), 0.0);
  p.toggle_mute();
  EXPECT_FALSE(p.muted);
  EXPECT_EQ(p.control->gain.load(), 0.9);
  p.toggle_mute();  // muted again, then hidden: a click clears the mute and resumes
  p.pause();
  ASSERT_TRUE(p.paused);
  double t = p.time();
  wait_for([] { return false; }, 0.3);
  EXPECT_EQ(p.time(), t);  // the clock stops while paused
  p.toggle_mute();
  EXPECT_FALSE(p.paused);
  EXPECT_FALSE(p.muted);
  ASSERT_TRUE(wait_for([&] { return p.time() > t; }));
  p.resume();  // while not paused: a harmless play request
  p.pause();
  p.ensure_output();  // resumes too
  EXPECT_FALSE(p.paused);
}

TEST(Player, SeventeenTriggersKeepSixteen) {
  NoTrack none;
  use_driver("dummy");
  Player p = Player::create();
  p.ensure_output();
  ASSERT_TRUE(p.stream.has_value());
  p.pause();  // the audio thread no longer drains
  ASSERT_TRUE(p.paused);
  CommandRing& ring = *p.sender->ring;
  uint64_t pending = ring.written.load() - ring.read.load();
  for (int i = 0; i < 17; i++) p.send(AudioCommand::trigger(double(i)));
  EXPECT_EQ(ring.written.load() - ring.read.load(), pending + 16);
  EXPECT_EQ(ring.slots[(ring.written.load() - 1) % COMMAND_SLOTS].a, 15.0);
}

TEST(Player, FailureReportedOnceAndOutputClosed) {
  NoTrack none;
  use_driver("dummy");
  Player p = Player::create();
  p.ensure_output();
  ASSERT_TRUE(p.stream.has_value());
  p.control->store_failed();  // as the error callback does for a lost device
  wait_for([] { return false; }, 0.3);  // let the decode thread report first
  testing::internal::CaptureStderr();
  p.sync();
  p.sync();
  p.ensure_output();
  p.toggle_mute();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "The audio output failed: the journey runs silent.\n");
  EXPECT_TRUE(p.silent);
  EXPECT_FALSE(p.stream.has_value());
  EXPECT_FALSE(p.sender.has_value());
  EXPECT_EQ(p.control->gain.load(), 0.9);  // sync still copies the values
}

TEST(Player, LostDiskDeviceFailsTheOutput) {
  // The disk driver writes into a pipe whose reader goes away once the stream plays: the next
  // write fails, the driver drops the device, and the output is reported lost.
  NoTrack none;
  test::TempDir dir;
  fs::path pipe = dir.path / "pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::signal(SIGPIPE, SIG_IGN);
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    int fd = open(pipe.c_str(), O_RDONLY);
    char buffer[65536];
    while (!stop.load() && read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
  });
  use_driver("disk", pipe.string());
  Player p = Player::create();
  wait_for([] { return false; }, 0.2);
  testing::internal::CaptureStderr();
  p.ensure_output();
  bool opened = p.stream.has_value();
  stop.store(true);
  reader.join();
  bool failed = wait_for([&] { return p.control->load_failed(); }, 10.0);
  p.sync();
  std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(opened) << err;
  ASSERT_TRUE(failed) << err;
  EXPECT_NE(err.find("Audio output: The audio device is no longer available.\n"), std::string::npos) << err;
  EXPECT_NE(err.find("The audio output failed: the journey runs silent.\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("No audio output"), std::string::npos) << err;
  EXPECT_FALSE(p.stream.has_value());
}

TEST(Player, WhooshSentBeforeTheOutputIsHeardWhenItOpens) {
  NoTrack none;
  test::TempDir dir;
  for (bool whoosh : {false, true}) {
    fs::path file = dir.path / (whoosh ? "whoosh.raw" : "quiet.raw");
    use_driver("disk", file.string());
    {
      Player p = Player::create();
      if (whoosh) p.send(AudioCommand::whoosh(2000.0, 0.2, 0.0));
      p.sync();
      p.ensure_output();
      ASSERT_TRUE(p.stream.has_value());
      ASSERT_TRUE(wait_for([&] { return p.time() > 0.5; }));
    }
    double energy = 0.0;
    for (float v : read_floats(file)) energy += double(v) * v;
    if (whoosh) EXPECT_GT(energy, 10.0);
    else EXPECT_EQ(energy, 0.0);
  }
}

TEST(Player, TrackAndChordReachTheDevice) {
  test::TempDir dir;
  fs::path file = dir.path / "out.raw";
  use_driver("disk", file.string());
  uint64_t trigger_frame = 0;
  std::optional<Track> copy;
  {
    Player p = Player::create();
    ASSERT_TRUE(wait_for([&] { return p.track->get() != nullptr; }, 60.0)) << "the track did not decode";
    copy = *p.track->get();
    p.sync();
    p.ensure_output();
    ASSERT_TRUE(p.stream.has_value());
    ASSERT_EQ(p.sample_rate, 48000.0);
    ASSERT_TRUE(wait_for([&] { return p.time() > 0.5; }));
    trigger_frame = p.control->load_frames();
    p.send(AudioCommand::trigger(p.time()));
    ASSERT_TRUE(wait_for([&] { return p.control->load_frames() > trigger_frame + 48000; }));
  }
  std::vector<float> written = read_floats(file);
  // The same music rendered off-line: the device's stream must match it frame for frame
  // (after any silent buffers the driver wrote before the stream started playing).
  Mixer offline = Mixer::with_shared(48000.0, 0.9, std::move(copy));
  size_t frames = written.size() / 2;
  std::vector<float> l(frames), r(frames);
  offline.render(l, r);
  size_t lead = 0;
  while (lead < frames && written[2 * lead] == 0.0f && written[2 * lead + 1] == 0.0f) lead++;
  size_t first_music = 0;
  while (first_music < frames && l[first_music] == 0.0f && r[first_music] == 0.0f) first_music++;
  ASSERT_LT(lead, frames);
  ASSERT_GE(lead, first_music);
  size_t offset = lead - first_music;  // frames of driver silence before the stream's frame 0
  ASSERT_GT(frames, offset + trigger_frame + 48000);
  for (size_t i = 0; i < trigger_frame; i++) {
    ASSERT_EQ(written[2 * (offset + i)], std::fmin(1.0f, std::fmax(-1.0f, l[i]))) << i;
    ASSERT_EQ(written[2 * (offset + i) + 1], std::fmin(1.0f, std::fmax(-1.0f, r[i]))) << i;
  }
  // After the trigger the chord is added: the difference from the music alone is loud.
  double difference = 0.0;
  for (size_t i = trigger_frame; i < trigger_frame + 24000; i++) {
    double d = written[2 * (offset + i)] - l[i];
    difference += d * d;
  }
  EXPECT_GT(difference / 24000.0, 1e-3);
}
}  // namespace
