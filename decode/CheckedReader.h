// The two readers of outside data in residual regions: a byte cursor and the bit register.
// Both know where their bytes end; nothing past the end is ever read.
#pragma once

#include <cstdint>

namespace mivo {

class ByteCursor {
public:
    ByteCursor(const uint8_t* begin, const uint8_t* end) : m_p(begin), m_end(end) {}

    int64_t Remaining() const { return m_end - m_p; }
    [[nodiscard]] bool Read(uint8_t& out)
    {
        if (m_p >= m_end)
            return false;
        out = *m_p++;
        return true;
    }
    [[nodiscard]] bool ReadBe16(uint16_t& out)
    {
        if (Remaining() < 2)
            return false;
        out = static_cast<uint16_t>(m_p[0] << 8 | m_p[1]);
        m_p += 2;
        return true;
    }
    const uint8_t* Position() const { return m_p; }

private:
    const uint8_t* m_p;
    const uint8_t* m_end;
};

// The bit register: its most significant bit is the next unread bit of the stream, and
// it always holds at least 16 valid bits when it is looked at. It is 64 bits wide and
// refilled eight bytes at a time while that many remain; this reads the same bits as a
// byte-at-a-time refill, with far fewer refills. Past the end of the stream it shifts in
// zero bytes and counts them, so a caller can tell real bits from filler.
class BitRegister {
public:
    BitRegister(const uint8_t* begin, const uint8_t* end) : m_p(begin), m_end(end) { Refill(); }

    uint32_t Top16() const { return static_cast<uint32_t>(m_reg >> 48); }
    uint32_t Top8() const { return static_cast<uint32_t>(m_reg >> 56); }
    uint32_t Top32() const { return static_cast<uint32_t>(m_reg >> 32); }

    void Consume(int bits)
    {
        m_reg <<= bits;
        m_n -= bits;
        if (m_n < 16)
            Refill();
    }

    // True when the next `bits` bits (at most 16) come from the stream, not filler.
    bool HasBits(int bits) const { return m_filler == 0 || m_n - 8 * m_filler >= bits; }

    // At least eight stream bytes are left to refill from, so no filler can enter.
    bool FarFromEnd() const { return m_end - m_p >= 8; }

    // The bulk refill, for a hot loop that keeps the register in locals of its own:
    // tops up reg/n from cursor p, which must have eight bytes left.
    static void RefillFast(uint64_t& reg, int& n, const uint8_t*& p)
    {
        uint64_t word = 0;
        for (int i = 0; i < 8; ++i)
            word = word << 8 | p[i];
        // Bits of a byte only partly taken are ORed in again, unchanged, next time.
        reg |= word >> n;
        const int bytes = (63 - n) >> 3;
        p += bytes;
        n += 8 * bytes;
    }

    // Lets such a loop take the register and hand it back.
    struct Raw {
        uint64_t reg;
        int n;
        const uint8_t* p;
        const uint8_t* end;
    };
    Raw Take() const { return {m_reg, m_n, m_p, m_end}; }
    void Restore(const Raw& raw)
    {
        m_reg = raw.reg;
        m_n = raw.n;
        m_p = raw.p;
    }

private:
    void Refill()
    {
        if (FarFromEnd()) {
            RefillFast(m_reg, m_n, m_p);
            return;
        }
        while (m_n < 16) {
            uint64_t byte = 0;
            if (m_p < m_end)
                byte = *m_p++;
            else
                ++m_filler;
            m_reg |= byte << (56 - m_n);
            m_n += 8;
        }
    }

    const uint8_t* m_p;
    const uint8_t* m_end;
    uint64_t m_reg = 0;
    int m_n = 0;
    int m_filler = 0;
};

} // namespace mivo
