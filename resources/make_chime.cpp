// Synthesises the reminder sound: a soft two-note chime, 16-bit mono PCM WAV.
// Run at build time; the program ships what it writes as "提醒声音.wav".
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

void put16(std::FILE *f, std::uint16_t v)
{
    std::fputc(v & 0xff, f);
    std::fputc(v >> 8, f);
}

void put32(std::FILE *f, std::uint32_t v)
{
    put16(f, std::uint16_t(v & 0xffff));
    put16(f, std::uint16_t(v >> 16));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_chime OUT.wav\n");
        return 2;
    }
    constexpr int kRate = 44100;
    constexpr double kPi = 3.14159265358979323846;
    const double seconds = 1.6;
    std::vector<double> mix(std::size_t(kRate * seconds), 0.0);

    // Two bell-like notes (E6, then C6), each a fundamental with two softer
    // overtones and an exponential fade; a few milliseconds of attack avoid a click.
    struct Note {
        double start, frequency;
    };
    for (const Note note : {Note {0.0, 1318.51}, Note {0.32, 1046.50}}) {
        const std::size_t first = std::size_t(note.start * kRate);
        for (std::size_t i = first; i < mix.size(); ++i) {
            const double t = double(i - first) / kRate;
            const double attack = std::min(1.0, t / 0.005);
            const double fade = std::exp(-t * 3.2);
            const double tone = std::sin(2 * kPi * note.frequency * t)
                + 0.35 * std::sin(2 * kPi * 2 * note.frequency * t)
                + 0.12 * std::sin(2 * kPi * 3.01 * note.frequency * t);
            mix[i] += 0.32 * attack * fade * tone;
        }
    }

    std::FILE *f = std::fopen(argv[1], "wb");
    if (!f)
        return 1;
    const std::uint32_t dataBytes = std::uint32_t(mix.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 1); // mono
    put32(f, kRate);
    put32(f, kRate * 2);
    put16(f, 2);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    for (const double v : mix)
        put16(f, std::uint16_t(std::int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32000))));
    return std::fclose(f) == 0 ? 0 : 1;
}
