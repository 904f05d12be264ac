// A growable byte buffer for what a connection still has to send.
#pragma once

#include <cstddef>
#include <cstdint>

// An owned, growable run of bytes consumed from the front.
class ByteQueue {
  public:
    ByteQueue() = default;
    ByteQueue(const ByteQueue&) = delete;
    ByteQueue& operator=(const ByteQueue&) = delete;
    // Frees the storage.
    ~ByteQueue();

    // Number of bytes waiting.
    size_t size() const { return end_ - start_; }
    // The first waiting byte; only meaningful while size() > 0.
    const uint8_t* data() const { return buffer_ + start_; }
    // Adds n bytes at the back.
    void append(const uint8_t* bytes, size_t n);
    // Drops the first n bytes (all of them when n >= size()).
    void consume(size_t n);
    // Drops every byte and keeps the storage.
    void clear() { start_ = end_ = 0; }

  private:
    uint8_t* buffer_ = nullptr;
    size_t start_ = 0;
    size_t end_ = 0;
    size_t capacity_ = 0;
};
