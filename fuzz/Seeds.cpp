/*
 * Writes each seed as a byte string by chaining ScriptBuilder calls, from ordinary playing to
 * calls out of order, wild numbers and damaged state. Each block has its own builder and stores
 * the bytes in a named Seed, so no script depends on another. startSession supplies the usual
 * opening calls, while before-open and opcodes place effOpen themselves. Operands follow one
 * another without labels, so their order and number must match what the script's reader takes for
 * each operation. Names must stay unique, as WriteSeeds.cpp turns them into file names.
 */
#include "Seeds.h"

#include "HostScript.h"

#include <limits>

namespace tolvane::fuzzhost {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Rate and block size are set before mains(1), since a VST 2 host changes them only while the
// plug-in is switched off. The builder is returned so that further calls can be chained, as
// regressionScripts does.
ScriptBuilder& startSession(ScriptBuilder& b, float rate = 44100.0f, std::int64_t block = 512) {
    return b.dispatchPlain(effOpen).setSampleRate(rate).setBlockSize(block).mains(1);
}

// Long enough for the ring, the tracker and the random delays to forget anything that came before.
ScriptBuilder& cleanTail(ScriptBuilder& b) {
    // Three runs of 8192 frames make 24576, a little over half a second at the default 44100.
    for (int i = 0; i < 3; ++i) {
        b.audioSine(true, 8192, 84, 0.4f);
    }
    return b;
}

} // namespace

std::vector<Seed> seedScripts() {
    std::vector<Seed> seeds;
    const auto add = [&](const char* name, const ScriptBuilder& b) { seeds.push_back({name, b.bytes()}); };

    {
        ScriptBuilder b;
        startSession(b);
        for (int i = 0; i < 8; ++i) {
            b.audioSine(true, 512, 84, 0.5f);
        }
        b.setParameter(1, 0.3f).audioSine(false, 512, 60, 0.2f);
        b.op(kOpInquiries);
        b.mains(0).dispatchPlain(effClose);
        add("session", b);
    }
    {
        // Everything before effOpen and resume, then open twice.
        ScriptBuilder b;
        b.op(kOpInquiries).audioSine(true, 256, 40, 0.5f).setParameter(5, 0.9f).programName(30, 'x', 2);
        b.dispatchPlain(effOpen).dispatchPlain(effOpen).audioSine(true, 256, 40, 0.5f).mains(1).mains(1);
        add("before-open", b);
    }
    {
        ScriptBuilder b(0); // a caller that answers version 0 first
        startSession(b);
        b.audioSine(true, 128, 50, 0.5f);
        add("version-zero", b);
    }
    {
        ScriptBuilder b;
        startSession(b);
        for (int p = 0; p < 96; ++p) {
            // As 37 and 101 share no factor, the 96 parameters get 96 different values from 0 to
            // 1: parameter 1 gets 0.37, and parameter 3 gets 111 % 101 = 10, so 0.10.
            b.setParameter(p, static_cast<float>((p * 37) % 101) / 100.0f);
        }
        b.audioSine(true, 1024, 70, 0.5f);
        // Note-ons on four channels, a program change, offsets inside, at and beyond the block, negative.
        b.events({{0, 0x90, 60, 100},
                  {10, 0x91, 64, 90},
                  {10, 0x92, 67, 80},
                  {100, 0x93, 72, 70},
                  {300, 0xC0, 2, 0},
                  {511, 0xB0, 126, 0},
                  {512, 0x90, 0, 0},
                  {-5, 0x90, 61, 1},
                  {600, 0xC0, 1, 0}});
        b.audioSine(true, 512, 70, 0.5f);
        b.events(
            {{0, 0x80, 60, 0}, {0, 0x90, 60, 0}, {0, 0xE0, 1, 2}, {0, 0xF0, 1, 2}, {0, 0xFF, 0xFF, 0xFF}});
        b.audioSine(false, 512, 70, 0.5f);
        add("midi", b);
    }
    {
        ScriptBuilder b;
        startSession(b);
        b.programName(10000, 'n', 0).programName(0, 'a', 4).programName(23, 'b', 1).programName(24, 'c', 5);
        for (int p = -1; p < 6; ++p) {
            // Both ends survive the casts: p = -1 passes 24, 'd' and 0, and p = 5 passes 30, 'j'
            // and 6.
            b.setProgram(p).programName(static_cast<std::uint16_t>(25 + p),
                                        static_cast<std::uint8_t>('d' + p + 1),
                                        static_cast<std::uint8_t>(p + 1));
        }
        b.dispatchPlain(effCopyProgram, 0, 0)
            .dispatchPlain(effCopyProgram, 3)
            .dispatchPlain(effCopyProgram, 4)
            .dispatchPlain(effCopyProgram, -1);
        add("names", b);
    }
    {
        ScriptBuilder b;
        startSession(b);
        for (float rate : {0.0f, -44100.0f, kNaN, kInf, 1e9f, 1.0f, 8000.0f, 384000.0f, 1e-30f, 44100.0f}) {
            b.setSampleRate(rate).audioSine(true, 700, 60, 0.5f);
        }
        // The low 32 bits of 1 << 40 are all zero, so a size cut to 32 bits would arrive as 0.
        // After sizes 0, -1 and 1 the run of 300 frames is longer than the block announced.
        for (std::int64_t size : {0LL, -1LL, 1LL, 8192LL, 1LL << 40, 512LL}) {
            b.setBlockSize(size).audioSine(true, 300, 60, 0.5f);
        }
        b.op(kOpRate).u8(2).value(0).real(0.0f).op(kOpRate).u8(2).value(-7).real(kNaN);
        b.op(kOpRate).u8(2).value(4096).real(96000.0f).audioSine(true, 4096, 60, 0.5f);
        add("rates", b);
    }
    {
        ScriptBuilder b;
        startSession(b);
        b.audioSine(true, 2048, 84, 0.5f);
        // 1e-40 is below the smallest normal float; 3e38 is just under the largest, so doubling it
        // overflows, and 1e30 overflows once squared. The sine after each value is finite input
        // again, where anything bad kept in the plug-in's state can show.
        for (float v : {kNaN, kInf, -kInf, 1e-40f, 3e38f, -3e38f, 1e30f}) {
            b.audioConstant(true, 1000, v).audioSine(true, 512, 84, 0.5f);
        }
        // NaN sprinkled into a voice, then denormal noise, then a long clean voice.
        b.op(kOpAudio)
            .u8(kAudioReplacing | kAudioRightAsLeft)
            .frames(4096)
            .u8(kFillSparse)
            .u8(7)
            .real(kNaN)
            .real(0.5f);
        b.op(kOpAudio).u8(kAudioReplacing | kAudioRightAsLeft).frames(4096).u8(kFillDenormal).u8(3);
        cleanTail(b);
        add("bad-audio", b);
    }
    {
        ScriptBuilder b;
        startSession(b);
        // NaN compares false with everything, so a clamp made of two comparisons can let it
        // through. Each value fills all 96 parameters before any sound is run.
        for (float v : {kNaN, kInf, -kInf, -1.0f, 2.0f, 1e30f, -0.0f}) {
            for (int p = 0; p < 96; ++p) {
                b.setParameter(p, v);
            }
            b.getParameter(0).audioSine(true, 512, 84, 0.5f);
        }
        for (int p : {-1, 96, 149, 150, 151, 152, 158, 159, 160, 161, 162, 163, 1000}) {
            b.setParameter(p, 0.5f).setParameter(p, kNaN).getParameter(p);
        }
        cleanTail(b);
        add("parameters", b);
    }
    {
        ScriptBuilder b;
        startSession(b);
        b.op(kOpEditor)
            .u8(8)
            .u8(0)
            .u8(1)
            .u8(2)
            .u8(3)
            .u8('1')
            .u8(0)
            .u8(0)
            .u8(4)
            .u8('1')
            .u8(0)
            .u8(0)
            .u8(2)
            .u8(5)
            .u8(1);
        b.op(kOpEditor).u8(6).u8(1).u8(1).u8(2).u8(0).u8(6).u8(2).u8(5);
        b.setParameter(3, 0.7f).setProgram(2).audioSine(true, 512, 84, 0.5f).op(kOpEditor).u8(2).u8(2).u8(5);
        add("editor", b);
    }
    {
        ScriptBuilder b;
        startSession(b);
        // In place, shared inputs, accumulating, zero and negative frames.
        b.op(kOpAudio)
            .u8(kAudioInPlace | kAudioReplacing)
            .frames(512)
            .u8(kFillSine)
            .u8(30)
            .real(0.5f)
            .u8(kFillNoise)
            .u8(9)
            .real(0.3f);
        // Without kAudioReplacing this is the accumulating call. Two fills are given, one for each
        // channel, and kFillZero takes no operands.
        b.op(kOpAudio).u8(kAudioInPlace).frames(512).u8(kFillSine).u8(30).real(0.5f).u8(kFillZero);
        b.op(kOpAudio)
            .u8(kAudioSameInputs | kAudioReplacing)
            .frames(333)
            .u8(kFillNoise)
            .u8(1)
            .real(0.5f)
            .u8(kFillZero);
        b.audioSine(true, 0, 1, 0.5f).audioSine(false, 0, 1, 0.5f).audioSine(true, -1, 1, 0.5f);
        // With kAudioRightAsLeft one fill serves both channels, so only one is written.
        b.op(kOpAudio)
            .u8(kAudioReplacing | kAudioRightAsLeft)
            .frames(8192)
            .u8(kFillImpulses)
            .u8(200)
            .real(0.9f);
        add("buffers", b);
    }
    {
        // A host saving and restoring the state: the bank and a program as they are, then damaged in
        // the tag, a length, a value and the size, after distinct settings in two presets.
        ScriptBuilder b;
        startSession(b);
        // Row 95 is the link switch, turned on before the linkable h2 level in row 29 is set. Row
        // 17, the h1 scale, is local and is set after the change to program 2.
        b.setParameter(95, 1.0f).setParameter(29, 0.4f).setProgram(2).setParameter(17, 0.3f);
        b.programName(40, 'n', 2).chunk(false).chunk(true).audioSine(true, 512, 84, 0.5f);
        b.chunk(false, {{0, 0x20}})
            .chunk(false, {{24, 0x01}})
            .chunk(false, {{40, 0xff}, {41, 0xff}, {42, 0xff}, {43, 0x7f}});
        b.chunk(false, {}, 3).chunk(false, {}, 133).chunk(true, {{12, 0x02}}).chunk(false, {{16, 0x80}}, 0);
        for (int i : {0, 3, 17, 95, 96, -1}) {
            b.dispatchPlain(effGetParameterProperties, i);
        }
        b.audioSine(true, 512, 84, 0.5f);
        add("state", b);
    }
    {
        // Every opcode once, with what a host passes for it, then a few that no host should send.
        ScriptBuilder b;
        for (int op = 0; op < 80; ++op) {
            // effClose is held back until after the loops: sent in its turn, it would leave the
            // later opcodes to a closed plug-in. effOpen comes from this loop.
            if (op != effClose) {
                b.dispatchPlain(op, 0, 0, 0.0f);
            }
        }
        // The lowest int is written as a subtraction because 2147483648 doesn't fit an int;
        // negating it would put a second type in the list, and the loop couldn't deduce one.
        for (int op : {-1, 80, 127, 1000, -2147483647 - 1}) {
            b.dispatchPlain(op, 5, -1, kNaN);
        }
        b.dispatchPlain(effClose).audioSine(true, 64, 20, 0.5f).dispatchPlain(effClose);
        add("opcodes", b);
    }
    return seeds;
}

std::vector<Seed> regressionScripts() {
    std::vector<Seed> scripts;
    {
        // The mono fold summed both channels before halving: two largest floats gave infinity.
        ScriptBuilder b;
        startSession(b)
            .audioConstant(true, 512, std::numeric_limits<float>::max())
            .audioSine(true, 512, 84, 0.5f);
        scripts.push_back({"largest-floats-both-channels", b.bytes()});
    }
    {
        // The same through the accumulating entry, with every voice on.
        ScriptBuilder b;
        startSession(b);
        // These are the dual voice and the on and dual switches of h1 to h4. The direct voice, row
        // 6, needs no call because its default is already on.
        for (int p : {9, 15, 16, 23, 24, 31, 32, 39, 40}) {
            b.setParameter(p, 1.0f);
        }
        b.audioConstant(false, 2048, -std::numeric_limits<float>::max()).audioSine(false, 512, 84, 0.5f);
        scripts.push_back({"largest-floats-every-voice", b.bytes()});
    }
    return scripts;
}

} // namespace tolvane::fuzzhost
