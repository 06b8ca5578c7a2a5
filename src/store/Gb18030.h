// GB18030 at memory speed: the data file's own encoding, decoded and encoded
// through tables taken once from the system's converter, so that both agree with
// it byte for byte.
#pragma once

#include <QStringView>

#include <cstddef>
#include <memory>

namespace store::gb18030 {

struct DecodeTables;

/**
 * Decodes GB18030 that is whole and sound. At the first byte that is not (a
 * byte no character starts with, a second byte no character has, a code with no
 * character), it stops taking input and failed() tells: such a file is read
 * again by the general decoder, which knows how to show the damage. A character
 * cut by the end of one piece of input waits for the next.
 */
class Decoder
{
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    /// Decodes `size` bytes into `out`; returns the end of what it wrote. A
    /// character never gives more units than it has bytes, and the decoder writes
    /// no further than that: room for one unit per byte given since the start is
    /// enough, so a text may be decoded in two parts at once, each from its bytes'
    /// own offset.
    char16_t *decode(const char *bytes, std::size_t size, char16_t *out);
    /// The end of the input: a character cut off there fails.
    void finish();
    bool failed() const { return m_failed; }

private:
    std::shared_ptr<const DecodeTables> m_tables;
    unsigned char m_carry[4] = {};
    int m_carried = 0;
    bool m_failed = false;
};

/**
 * Encodes `text` into `out`, which has room for four bytes a unit; returns the
 * end of what it wrote, or nullptr at a unit that has no code (a lone half of a
 * surrogate pair). With `legacyEuro`, "€" is the lone byte 0x80, as the older
 * Chinese Windows code page wrote it.
 */
char *encode(QStringView text, char *out, bool legacyEuro);

} // namespace store::gb18030
