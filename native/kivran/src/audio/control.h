// What the main thread and the audio output thread share besides the decoded track: the control
// record of relaxed atomics and the bounded, lock-free command channel.
#pragma once
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// A 64-bit float read and written whole, by its bit pattern, with no ordering.
struct AtomicF64 {
  std::atomic<uint64_t> bits;
  explicit AtomicF64(double v) : bits(std::bit_cast<uint64_t>(v)) {}
  double load() const { return std::bit_cast<double>(bits.load(std::memory_order_relaxed)); }
  void store(double v) { bits.store(std::bit_cast<uint64_t>(v), std::memory_order_relaxed); }
};

struct AudioControl {
  AtomicF64 cutoff{20000.0};             // main thread: music low-pass target (Hz)
  std::atomic<uint64_t> frames{0};       // audio thread: frames rendered, after each buffer
  AtomicF64 gain{0.0};                   // main thread: output gain target
  AtomicF64 whoosh_frequency{300.0};     // main thread: whoosh band-pass centre (Hz)
  AtomicF64 whoosh_gain{0.0};            // main thread: whoosh level
  std::atomic<uint8_t> failed{0};        // audio error callback: the output is gone

  uint64_t load_frames() const { return frames.load(std::memory_order_relaxed); }
  void store_frames(uint64_t n) { frames.store(n, std::memory_order_relaxed); }
  bool load_failed() const { return failed.load(std::memory_order_relaxed) != 0; }
  void store_failed() { failed.store(1, std::memory_order_relaxed); }
};
static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<uint8_t>::is_always_lock_free);

enum class AudioCommandKind { Trigger = 0, Whoosh = 1 };

// tag 0 (Trigger): a = start time (s). tag 1 (Whoosh): a = frequency (Hz), b = gain, c = time (s).
// Any tag other than 1 is applied as a Trigger.
struct AudioCommand {
  uint32_t tag = 0;
  double a = 0.0, b = 0.0, c = 0.0;

  static AudioCommand trigger(double time) { return {0, time, 0.0, 0.0}; }
  static AudioCommand whoosh(double frequency, double gain, double time) { return {1, frequency, gain, time}; }
  AudioCommandKind kind() const { return tag == 1 ? AudioCommandKind::Whoosh : AudioCommandKind::Trigger; }
};

constexpr size_t COMMAND_SLOTS = 16;

// A single-producer single-consumer ring of 16 commands. The counters only grow; the ring is
// full when they are 16 apart.
struct CommandRing {
  std::array<AudioCommand, COMMAND_SLOTS> slots{};
  alignas(64) std::atomic<uint64_t> written{0};  // advanced by the sender
  alignas(64) std::atomic<uint64_t> read{0};     // advanced by the receiver
  std::atomic<bool> receiver_open{true};
};

// The sending end (main thread). Offers never block.
struct CommandSender {
  std::shared_ptr<CommandRing> ring;
  // False (and the command dropped) when the channel is full or its receiving end is gone.
  bool offer(const AudioCommand& command);
};

// The receiving end (audio thread). Dropping it closes the channel for the sender.
struct CommandReceiver {
  std::shared_ptr<CommandRing> ring;
  CommandReceiver() = default;
  explicit CommandReceiver(std::shared_ptr<CommandRing> r) : ring(std::move(r)) {}
  CommandReceiver(CommandReceiver&&) = default;
  CommandReceiver& operator=(CommandReceiver&& other);
  CommandReceiver(const CommandReceiver&) = delete;
  CommandReceiver& operator=(const CommandReceiver&) = delete;
  ~CommandReceiver();
  // The oldest pending command, or none when the channel is empty.
  std::optional<AudioCommand> try_receive();
};

// A new channel of 16 slots.
std::pair<CommandSender, CommandReceiver> command_channel();
