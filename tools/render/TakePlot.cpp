/*
 * Replays the MIDI events of a take and paints them as a PNG. takeColumns walks the events once,
 * keeping the lead's note and bend and one note per harmony voice, and samples that state at the
 * middle of each column. writeTakePlot chooses the number of columns, derives the range of notes
 * from the sampled values and then paints from back to front: key shading, time lines, harmony
 * notes, lead, title. The events must be in order of their frames, and no state outlives a call.
 */
#include "TakePlot.h"

#include "Font.h"
#include "PngFile.h"
#include "Raster.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace tolvane::render {

namespace {

using artwork::rgb;

// All in pixels: the margins around the grid, the height of one semitone's row and the height of
// the held/lost strip under the grid.
constexpr int kLeft = 34, kRight = 8, kTop = 18, kBottom = 30, kRow = 6, kStrip = 6;

// The label face has capitals only: "Bb minor" becomes "B FLAT MINOR".
std::string capitals(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a 'b' in second place is a flat sign; one further on is an ordinary letter.
        if (i == 1 && text[i] == 'b') {
            out += " FLAT";
        } else {
            // The cast matters because toupper is undefined for negative char values other than
            // EOF.
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        }
    }
    return out;
}

} // namespace

TakeColumns takeColumns(const TakeSummary& take, int columns) {
    TakeColumns out;
    // At least one column, so the division below cannot be by zero.
    columns = std::max(1, columns);
    out.secondsPerColumn = take.seconds / columns;
    out.lead.assign(static_cast<std::size_t>(columns), 0.0);
    for (auto& v : out.voices) v.assign(static_cast<std::size_t>(columns), -1);
    int leadNote = -1;
    double bend = 0.0;
    int voice[4] = {-1, -1, -1, -1};
    std::size_t next = 0;
    for (int c = 0; c < columns; ++c) {
        // With 10 columns over 1 s the first is sampled at 0.05 s. A note that starts and ends
        // between two such moments leaves no trace in the columns.
        const double t = (c + 0.5) * out.secondsPerColumn;
        // The index only moves forward, so each event is applied once, and one that is out of
        // order would hold back those after it.
        while (next < take.sent.size() && static_cast<double>(take.sent[next].frame) / take.rate <= t) {
            const std::uint8_t* b = take.sent[next++].bytes;
            const int channel = b[0] & 0x0F, kind = b[0] & 0xF0;
            // A note-on with velocity 0 is a note-off in MIDI, hence the two forms of off.
            const bool on = kind == 0x90 && b[2] != 0;
            const bool off = kind == 0x80 || (kind == 0x90 && b[2] == 0);
            if (channel == take.leadChannel) {
                if (on) leadNote = b[1];
                // An off for a note that has already been replaced is ignored, so overlapping
                // notes in a legato line don't silence the new one.
                if (off && b[1] == leadNote) leadNote = -1;
                // The 14-bit bend, low seven bits first, is centred on 8192 and spans two
                // semitones each way: bytes 0 and 96 give 12288, which is +1 semitone. It carries
                // over to later notes until the next bend.
                if (kind == 0xE0) bend = ((b[1] | b[2] << 7) - 8192) / 8192.0 * 2.0;
                continue;
            }
            for (int k = 0; k < 4; ++k) {
                // Channels wrap round: with the lead on 14 (counted from 0) the voices are on 15,
                // 0, 1 and 2.
                if (channel != (take.leadChannel + 1 + k) % 16) continue;
                if (on) voice[k] = b[1];
                if (off && b[1] == voice[k]) voice[k] = -1;
            }
        }
        out.lead[static_cast<std::size_t>(c)] = leadNote >= 0 ? leadNote + bend : 0.0;
        for (int k = 0; k < 4; ++k) out.voices[k][static_cast<std::size_t>(c)] = voice[k];
    }
    return out;
}

bool writeTakePlot(const std::string& path, const TakeSummary& take, std::string& error) {
    // A hundred columns a second, at most 6000 in all.
    const int columns = std::clamp(static_cast<int>(std::lround(take.seconds * 100.0)), 100, 6000);
    const TakeColumns cols = takeColumns(take, columns);
    // The range starts inverted, so lo > hi after the scan means that nothing was sounding and a
    // default range is used.
    int lo = 127, hi = 0;
    auto widen = [&](int n) {
        lo = std::min(lo, n);
        hi = std::max(hi, n);
    };
    for (double p : cols.lead) {
        if (p > 0.0) widen(static_cast<int>(std::lround(p)));
    }
    for (const auto& v : cols.voices) {
        for (int n : v) {
            if (n >= 0) widen(n);
        }
    }
    if (lo > hi) lo = 48, hi = 72;
    lo = std::max(0, lo - 2);
    // Two semitones of margin and a span of at least 24: notes 60 to 67 give 58 to 82. The limit
    // of 127 comes last, so a very high take may get fewer rows.
    hi = std::min(127, std::max(hi + 2, lo + 24));
    const int rows = hi - lo + 1;
    const int width = kLeft + columns + kRight, height = kTop + rows * kRow + kStrip + kBottom;
    artwork::Image image(width, height, rgb(250, 250, 250));
    auto rowTop = [&](int note) { return kTop + (hi - note) * kRow; };
    // The half row puts a whole-numbered pitch in the middle of its note's row; fractions from the
    // bend fall between rows.
    auto yOf = [&](double pitch) { return static_cast<float>(kTop + (hi - pitch) * kRow + kRow / 2.0); };

    // The key's notes shaded, its tonic darker; a line and a name at every C.
    static const int major[7] = {0, 2, 4, 5, 7, 9, 11}, minor[7] = {0, 2, 3, 5, 7, 8, 10};
    for (int n = lo; n <= hi; ++n) {
        if (take.keyKnown) {
            // The remainder of a negative number is negative in C++, hence the second step: note 2
            // with tonic 11 gives -9, then 3.
            const int degree = ((n - take.key.key.tonic) % 12 + 12) % 12;
            const int* scale = take.key.key.minor ? minor : major;
            if (std::find(scale, scale + 7, degree) != scale + 7) {
                image.fillRect(kLeft, rowTop(n), kLeft + columns, rowTop(n) + kRow,
                               degree == 0 ? rgb(205, 218, 238) : rgb(230, 236, 245));
            }
        }
        if (n % 12 == 0) {
            image.horizontalLine(kLeft, kLeft + columns, rowTop(n) + kRow - 1, rgb(160, 160, 160));
            // Note 60 is labelled C4, as 60 / 12 - 1 = 4.
            artwork::drawText(image, kLeft - 4, rowTop(n) + kRow - 7, "C" + std::to_string(n / 12 - 1),
                              rgb(60, 60, 60), artwork::Align::right);
        }
    }
    // Seconds along the bottom.
    const int every = take.seconds > 30.0 ? 5 : 1;
    for (int s = 0; s <= static_cast<int>(take.seconds); s += every) {
        const int x = kLeft + static_cast<int>(std::lround(s / cols.secondsPerColumn));
        if (x > kLeft + columns) break;
        image.verticalLine(x, kTop, kTop + rows * kRow, rgb(215, 215, 215));
        artwork::drawText(image, x, height - kBottom + kStrip + 6, std::to_string(s), rgb(60, 60, 60),
                          artwork::Align::centre);
    }
    // The harmony voices' notes, then the lead's pitch over them.
    const artwork::Rgb colours[4] = {rgb(230, 130, 30), rgb(40, 160, 80), rgb(150, 70, 190),
                                     rgb(150, 100, 60)};
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < columns; ++c) {
            const int n = cols.voices[k][static_cast<std::size_t>(c)];
            // Silent columns hold -1 and fail this test, because lo is never below 0.
            if (n >= lo && n <= hi)
                image.fillRect(kLeft + c, rowTop(n) + 1, kLeft + c + 1, rowTop(n) + kRow - 1, colours[k],
                               0.85f);
        }
    }
    for (int c = 0; c < columns; ++c) {
        const double p = cols.lead[static_cast<std::size_t>(c)];
        const bool held = p > 0.0;
        // The strip under the grid: where the lead was held (green) and where it was lost (red).
        image.fillRect(kLeft + c, kTop + rows * kRow + 1, kLeft + c + 1, kTop + rows * kRow + kStrip,
                       held ? rgb(80, 170, 90) : rgb(210, 70, 60));
        if (!held) continue;
        // The last column counts as followed by a lost one. Where the next column has no pitch a
        // dot is drawn instead of a line, so a lead held for a single column still shows.
        const double q = c + 1 < columns ? cols.lead[static_cast<std::size_t>(c + 1)] : 0.0;
        const float x = static_cast<float>(kLeft + c) + 0.5f;
        if (q > 0.0) {
            image.line(x, yOf(p), x + 1.0f, yOf(q), 0.9f, rgb(20, 40, 140));
        } else {
            image.disc(x, yOf(p), 1.0f, rgb(20, 40, 140));
        }
    }
    char title[96];
    if (take.keyKnown) {
        std::snprintf(title, sizeof title, "KEY HEARD: %s (%d/100)",
                      capitals(keys::keyName(take.key.key)).c_str(),
                      static_cast<int>(std::lround(100.0 * take.key.confidence)));
    } else {
        std::snprintf(title, sizeof title, "NO KEY HEARD");
    }
    artwork::drawText(image, kLeft, 5, title, rgb(30, 30, 30));
    if (!artwork::writePng(path, image.width(), image.height(), image.toBytes(false))) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace tolvane::render
