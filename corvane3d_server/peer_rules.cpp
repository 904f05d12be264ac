/*
 * Implements the per-peer rules: a token bucket that take spends and hasRoom only previews, a
 * check that a relayed message matches the wire table and names its sender, the rewrite of a chat
 * line before it is relayed, and the building and comparing of nicks. The bucket keeps its token
 * count and the clock time of its last refill, and the first take sets that time. The other
 * functions keep no state.
 */
#include "peer_rules.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "protocol.h"

// Refills before spending. With a burst of 3 and 1 per second, a bucket emptied at 1000 ms holds
// 0.5 at 1500 ms, so take refuses. At 2000 ms it holds 1.0, so take passes.
bool RateLimit::take(int64_t nowMs) {
    // The first call only sets the clock base, so time before it adds nothing; the constructor has
    // already filled the bucket.
    if (!started_) {
        started_ = true;
        lastMs_ = nowMs;
    }
    // A clock that stands still or goes back adds nothing and keeps lastMs_, so the same span is
    // never counted twice.
    if (nowMs > lastMs_) {
        tokens_ += (nowMs - lastMs_) * perSecond_ / 1000.0;
        if (tokens_ > burst_) tokens_ = burst_;
        lastMs_ = nowMs;
    }
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

bool RateLimit::hasRoom(int64_t nowMs) const {
    if (!started_ || tokens_ >= 1) return true;
    // Works out the refill that take would make, without storing it, so the answer matches a take
    // at the same nowMs.
    return nowMs > lastMs_ && tokens_ + (nowMs - lastMs_) * perSecond_ / 1000.0 >= 1;
}

bool mayRelay(const uint8_t* message, size_t length, int32_t memberId) {
    const proto::MessageLayout* layout =
        proto::messageLayout(proto::getU32(message, proto::fields::kType));
    if (!layout) return true;
    // A known type must be routed for relaying and have exactly its table length; any other route
    // or length is refused.
    if (layout->route != proto::Route::kRelayed || length != layout->length) return false;
    for (size_t i = 0; i < layout->fieldCount; ++i) {
        const proto::Field& f = layout->fields[i];
        if (f.check == proto::FieldCheck::kSender && proto::getI32(message, f) != memberId)
            return false;
    }
    // The sender fields have passed; last, the field ranges checked in the relayed case must hold.
    return proto::fieldsInRange(message, *layout, true);
}

void rewriteChatLine(uint8_t* message, int32_t memberId, const char* nick) {
    namespace C = proto::fields::chat_line;
    proto::ChatLine line;
    // The whole field, NUL or not, is filtered first; only then is the line cut.
    char text[proto::kChatTextSize + 1] = {};
    // text is one byte longer than the field, so the copy stays NUL-ended even when the client
    // filled the whole field.
    std::memcpy(text, message + C::kText.offset, proto::kChatTextSize);
    proto::keepShownCharacters(text, line.text, proto::kChatTextLimit + 1);
    line.playerId = memberId;
    std::memcpy(line.nick, nick, sizeof line.nick);
    // The last byte is forced to NUL, so a nick filling the whole field is cut rather than left
    // unended.
    line.nick[sizeof line.nick - 1] = '\0';
    proto::encodeChatLine(message, line);
}

void numberedNick(const char* wanted, int n, char* out) {
    if (n <= 1) {
        std::snprintf(out, proto::kTextSize, "%s", wanted);
        return;
    }
    char number[12];
    int digits = std::snprintf(number, sizeof number, "%d", n);
    // room leaves space for the digits and the NUL. With the 32-byte field and n = 12, room is 29:
    // "BOB" becomes "BOB12", and a 31-character nick is cut to 29 characters before the number.
    int room = static_cast<int>(proto::kTextSize) - 1 - digits;
    std::snprintf(out, proto::kTextSize, "%.*s%s", room, wanted, number);
}

bool sameNick(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (std::toupper(static_cast<unsigned char>(*a)) !=
            std::toupper(static_cast<unsigned char>(*b)))
            return false;
    }
    // The loop stops at the end of either string, and they are equal only when both end together,
    // so "bob" and "BOBBY" differ.
    return *a == *b;
}
