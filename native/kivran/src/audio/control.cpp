// The command channel.
#include "audio/control.h"

bool CommandSender::offer(const AudioCommand& command) {
  if (!ring || !ring->receiver_open.load(std::memory_order_acquire)) return false;
  uint64_t w = ring->written.load(std::memory_order_relaxed);
  // The acquire load pairs with the receiver's release, so a slot is reused only after it has been
  // read. For example, written 20 and read 4 means the ring is full.
  uint64_t r = ring->read.load(std::memory_order_acquire);
  if (w - r >= COMMAND_SLOTS) return false;
  ring->slots[w % COMMAND_SLOTS] = command;
  // The release store publishes the slot's contents before the new count.
  ring->written.store(w + 1, std::memory_order_release);
  return true;
}

CommandReceiver& CommandReceiver::operator=(CommandReceiver&& other) {
  if (this != &other) {
    // The channel this receiver held is closed before it takes over the other ring.
    if (ring) ring->receiver_open.store(false, std::memory_order_release);
    ring = std::move(other.ring);
  }
  return *this;
}

CommandReceiver::~CommandReceiver() {
  if (ring) ring->receiver_open.store(false, std::memory_order_release);
}

std::optional<AudioCommand> CommandReceiver::try_receive() {
  if (!ring) return std::nullopt;
  uint64_t r = ring->read.load(std::memory_order_relaxed);
  // The acquire load pairs with the sender's release, so the slot copied next is complete.
  uint64_t w = ring->written.load(std::memory_order_acquire);
  if (r == w) return std::nullopt;
  AudioCommand command = ring->slots[r % COMMAND_SLOTS];
  ring->read.store(r + 1, std::memory_order_release);
  return command;
}

std::pair<CommandSender, CommandReceiver> command_channel() {
  auto ring = std::make_shared<CommandRing>();
  // Both ends share the one ring.
  return {CommandSender{ring}, CommandReceiver(ring)};
}
