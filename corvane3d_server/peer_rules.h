// What the server lets one peer do: its budgets and the checks on what it relays for a member.
#pragma once

#include <cstddef>
#include <cstdint>

// A bucket of tokens: burst at once, refilled at perSecond by a millisecond clock.
class RateLimit {
  public:
    constexpr RateLimit(double burst, double perSecond)
        : burst_(burst), perSecond_(perSecond), tokens_(burst) {}

    // Takes one token at nowMs; false (nothing taken) when the bucket is empty.
    bool take(int64_t nowMs);
    // True when a token taken at nowMs would be there; takes nothing.
    bool hasRoom(int64_t nowMs) const;

  private:
    double burst_;
    double perSecond_;
    double tokens_;
    int64_t lastMs_ = 0;
    bool started_ = false;
};

// A connection's messages: a real client sends about 25 moves a second and a few events; a bomb's
// flames may add a few dozen at once.
class MessageBudget : public RateLimit {
  public:
    static constexpr double kBurst = 512;
    static constexpr double kPerSecond = 256;
    // Milliseconds until the bucket refills enough for one message.
    static constexpr int kRefillMs = static_cast<int>(1000 / kPerSecond) + 1;
    constexpr MessageBudget() : RateLimit(kBurst, kPerSecond) {}
};

// A member's chat lines: a line a second with a burst of three.
class ChatBudget : public RateLimit {
  public:
    constexpr ChatBudget() : RateLimit(3, 1) {}
};

// True when a message of a type the server relays may go to the other members on behalf of the
// member memberId, as the wire table says: a type the table does not know, or a relayed type at
// its exact length whose sender fields (player id, bomb owner) name memberId and whose relay
// ranges (a bomb's flame range) hold.
bool mayRelay(const uint8_t* message, size_t length, int32_t memberId);

// Turns a received ChatLine (112 bytes) into the one relayed: the member's id and nick, the
// text with only shown characters kept (proto::isShownCharacter) and then cut at 60, every other
// byte zero.
void rewriteChatLine(uint8_t* message, int32_t memberId, const char* nick);

// Writes into out (32 bytes) the nick wanted cut to leave room for a number, followed by n (n 2
// and up; n <= 1 copies wanted unchanged): "BOB" and 2 give "BOB2".
void numberedNick(const char* wanted, int n, char* out);

// True when two nicks read the same on a screen that shows letters upper-cased.
bool sameNick(const char* a, const char* b);
