/*
 * Holds waiting bytes in one heap array between start_ and end_; consume only advances start_, and
 * append makes room at the back by sliding the waiting bytes to the front or moving them to a
 * larger array.
 */
#include "byte_queue.h"

#include <cstring>

ByteQueue::~ByteQueue() {
    delete[] buffer_;
}

void ByteQueue::append(const uint8_t* bytes, size_t n) {
    if (n == 0) return;
    if (end_ + n > capacity_) {
        size_t waiting = size();
        // Slides only when the bytes then fit and at least half the array is already consumed.
        if (waiting + n <= capacity_ && start_ >= capacity_ / 2) {
            std::memmove(buffer_, buffer_ + start_, waiting);
        } else {
            size_t grown = capacity_ ? capacity_ : 1024;
            while (grown < waiting + n)
                grown *= 2;
            auto* bigger = new uint8_t[grown];
            if (waiting) std::memcpy(bigger, buffer_ + start_, waiting);
            delete[] buffer_;
            buffer_ = bigger;
            capacity_ = grown;
        }
        start_ = 0;
        end_ = waiting;
    }
    std::memcpy(buffer_ + end_, bytes, n);
    end_ += n;
}

void ByteQueue::consume(size_t n) {
    if (n >= size()) {
        start_ = end_ = 0;
        return;
    }
    start_ += n;
}
