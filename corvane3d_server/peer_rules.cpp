#include "peer_rules.h"

#include <cstring>

#include "protocol.h"

bool MessageBudget::take(int64_t nowMs) {
    if (!started_) {
        started_ = true;
        lastMs_ = nowMs;
    }
    if (nowMs > lastMs_) {
        tokens_ += (nowMs - lastMs_) * kPerSecond / 1000.0;
        if (tokens_ > kBurst) tokens_ = kBurst;
        lastMs_ = nowMs;
    }
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
}

bool MessageBudget::hasRoom(int64_t nowMs) const {
    if (!started_ || tokens_ >= 1) return true;
    return nowMs > lastMs_ && tokens_ + (nowMs - lastMs_) * kPerSecond / 1000.0 >= 1;
}

bool mayRelay(const uint8_t* message, size_t length, int32_t memberId) {
    const proto::MessageSpec* spec =
        proto::messageSpec(proto::getU32(message, proto::fields::kType));
    if (!spec) return true;
    if (spec->route != proto::Route::kRelayed || length != spec->length) return false;
    for (size_t i = 0; i < spec->fieldCount; ++i) {
        const proto::Field& f = spec->fields[i];
        if (f.check == proto::FieldCheck::kSender && proto::getI32(message, f) != memberId)
            return false;
    }
    return proto::fieldsInRange(message, *spec, true);
}

void rewriteChatLine(uint8_t* message, int32_t memberId, const char* nick) {
    namespace C = proto::fields::chat_line;
    proto::ChatLine line;
    // The whole field, NUL or not, is filtered first; only then is the line cut.
    char text[proto::kChatTextSize + 1] = {};
    std::memcpy(text, message + C::kText.offset, proto::kChatTextSize);
    proto::keepShownCharacters(text, line.text, proto::kChatTextLimit + 1);
    line.playerId = memberId;
    std::memcpy(line.nick, nick, sizeof line.nick);
    line.nick[sizeof line.nick - 1] = '\0';
    proto::encodeChatLine(message, line);
}
