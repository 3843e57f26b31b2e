#pragma once
// Sequence numbers of the peer protocol and the replay window of a secure
// association.
#include <cstdint>

class lkSequenceNumber {
public:
    lkSequenceNumber() = default;
    explicit lkSequenceNumber(int32_t value) : m_value(value) {}

    void set(int32_t value) { m_value = value; }
    int32_t get() const { return m_value; }
    int32_t getValue() const { return m_value; }
    // The number nearest to reference whose low `bits` bits are `truncated`.
    lkSequenceNumber(const lkSequenceNumber& reference, uint32_t truncated, uint32_t bits)
        : m_value(extend(reference.m_value, truncated, bits)) {}
    lkSequenceNumber(const lkSequenceNumber&) = default;
    lkSequenceNumber& operator=(const lkSequenceNumber&) = default;
    lkSequenceNumber postIncrement() { return (*this)++; }
    static lkSequenceNumber add(lkSequenceNumber a, lkSequenceNumber b) {
        lkSequenceNumber sum = a;
        sum.add(b.m_value);
        return sum;
    }
    static int32_t difference(lkSequenceNumber a, lkSequenceNumber b) { return a.subtract(b); }
    static bool greaterThan(lkSequenceNumber a, lkSequenceNumber b) { return a > b; }
    static bool lessThan(lkSequenceNumber a, lkSequenceNumber b) { return a < b; }
    static bool lessOrEqual(lkSequenceNumber a, lkSequenceNumber b) { return a <= b; }
    static bool equals(lkSequenceNumber a, lkSequenceNumber b) { return a == b; }
    static bool notEquals(lkSequenceNumber a, lkSequenceNumber b) { return a != b; }
    // Arithmetic wraps in 32 bits.
    void add(int32_t n) { m_value = static_cast<int32_t>(static_cast<uint32_t>(m_value) + static_cast<uint32_t>(n)); }
    lkSequenceNumber operator++(int) {
        lkSequenceNumber old = *this;
        add(1);
        return old;
    }
    int32_t subtract(const lkSequenceNumber& other) const {
        return static_cast<int32_t>(static_cast<uint32_t>(m_value) - static_cast<uint32_t>(other.m_value));
    }
    friend bool operator==(lkSequenceNumber a, lkSequenceNumber b) { return a.m_value == b.m_value; }
    friend bool operator!=(lkSequenceNumber a, lkSequenceNumber b) { return a.m_value != b.m_value; }
    friend bool operator<(lkSequenceNumber a, lkSequenceNumber b) { return a.m_value < b.m_value; }
    friend bool operator<=(lkSequenceNumber a, lkSequenceNumber b) { return a.m_value <= b.m_value; }
    friend bool operator>(lkSequenceNumber a, lkSequenceNumber b) { return a.m_value > b.m_value; }
    friend bool operator>=(lkSequenceNumber a, lkSequenceNumber b) { return a.m_value >= b.m_value; }

    // The full number whose low `bits` bits are `low` and which lies nearest
    // to the reference; at a distance of exactly half the block the number
    // in the reference's own block is taken. A negative reference gives
    // `low` unchanged.
    static int32_t extend(int32_t reference, uint32_t low, uint32_t bits);

private:
    int32_t m_value = 0;
};

// Recently accepted full sequence numbers: bit d of the mask stands for
// highest - d.
class lkReplayWindow {
public:
    lkReplayWindow() = default;
    void reset() { m_mask = 0; m_highest = 0xFFFFFFFFu; }
    // Nothing seen; first is the highest.
    void init(const lkSequenceNumber& first) { m_mask = 0; m_highest = uint32_t(first.getValue()); }
    // The highest as a sequence number (signed comparisons).
    lkSequenceNumber getHighestNumber() const { return lkSequenceNumber(int32_t(m_highest)); }

    // 2 or 1 for a new highest number (2 when it jumps by more than 31),
    // -1 for a late number not seen before, 0 for a duplicate, -2 for one
    // more than 31 behind the highest.
    int32_t update(uint32_t full);
    uint32_t getHighest() const { return m_highest; }
    uint32_t getMask() const { return m_mask; }

private:
    uint32_t m_mask = 0;
    uint32_t m_highest = 0xFFFFFFFFu;
};
